#!/usr/bin/env bash
# The load and crash runs at full size: tools/stress-long.sh [NODES VISITS CRASH_NODES KILLS]
# (default 255 nodes of 8 visits each at once, then 64 nodes and 5000 SIGKILLs). The suite runs
# the same program small (32 nodes of 2 visits; 8 nodes and 100 kills).
set -euo pipefail
cd "$(dirname "$0")/.."
nodes=${1:-255}
visits=${2:-8}
crash_nodes=${3:-64}
kills=${4:-5000}
cmake -S . -B build -G Ninja -DVESPERAL_TESTS=ON > /dev/null
cmake --build build --target stress vesperal > /dev/null
build/tests/stress load "$nodes" "$visits"
build/tests/stress crash "$crash_nodes" "$kills"
