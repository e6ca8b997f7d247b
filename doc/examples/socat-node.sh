#!/bin/sh
# One node of the door on a TCP port of its own, for telnet callers: socat accepts each caller
# and hands the connection to the door as its standard input and output (the door speaks
# telnet on it), one caller at a time.
#   socat-node.sh NODE PORT
# LORD_DIR is the LORD directory (default /srv/lord), VESPERAL the door program (default
# vesperal on the PATH), LISTEN_ADDRESS the address to listen on (default all of them).
# INFO.<NODE> there must say COM port 1 (line 9).
set -eu
node=$1
port=$2
cd "${LORD_DIR:-/srv/lord}"
export VESPERAL_COM1=telnet-fd:0 VESPERAL_LOCAL=socket
exec socat TCP-LISTEN:"$port",bind="${LISTEN_ADDRESS:-0.0.0.0}",reuseaddr,fork,max-children=1 \
  EXEC:"${VESPERAL:-vesperal} /N$node",nofork
