#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, in parallel. Then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer (GCC, in build-san), and a build with
# clang (in build-clang) with the same sanitizers and the fuzz targets, each run for a few seconds
# (tools/fuzz-long.sh runs them for longer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DVESPERAL_TESTS=ON -DVESPERAL_BENCH=ON -DVESPERAL_WERROR=ON
cmake --build build
cmake -S . -B build-san -G Ninja -DVESPERAL_TESTS=ON -DVESPERAL_WERROR=ON -DVESPERAL_SANITIZE=ON \
  > /dev/null
cmake --build build-san > build-san/build.log || { cat build-san/build.log; exit 1; }
CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESPERAL_TESTS=ON \
  -DVESPERAL_BENCH=ON -DVESPERAL_WERROR=ON -DVESPERAL_FUZZ=ON > /dev/null
cmake --build build-clang > build-clang/build.log || { cat build-clang/build.log; exit 1; }
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
# libfaketime is preloaded ahead of the sanitizer runtime in the tests of the clock.
export ASAN_OPTIONS=verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1
echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-san && ctest --output-on-failure -j "$jobs" --timeout 300)
echo "== the fuzz targets, a few seconds each"
(cd build-clang && ctest --output-on-failure -j "$jobs" --timeout 300 -R '^Fuzz\.')
