#!/usr/bin/env bash
# Builds everything and runs every test, in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DVESPERAL_TESTS=ON -DVESPERAL_BENCH=ON
cmake --build build
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
