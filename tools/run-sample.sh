#!/usr/bin/env bash
# Builds the door, makes a sample LORD directory in sample/ and runs the door there for node 1
# in local mode, on this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build
cmake -S . -B build -G Ninja
cmake --build build --target vesperal make-sample-lord
rm -rf sample
build/make-sample-lord sample
cd sample
exec ../build/vesperal /N1
