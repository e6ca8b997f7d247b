#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, in parallel; then builds
# everything again with clang (in build-clang), so that both compilers stay clean.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DVESPERAL_TESTS=ON -DVESPERAL_BENCH=ON -DVESPERAL_WERROR=ON
cmake --build build
CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESPERAL_TESTS=ON \
  -DVESPERAL_BENCH=ON -DVESPERAL_WERROR=ON > /dev/null
cmake --build build-clang > build-clang/build.log || { cat build-clang/build.log; exit 1; }
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
