#!/usr/bin/env bash
# Runs every fuzz target for a long time, all at once: tools/fuzz-long.sh [SECONDS_EACH]
# (default 3600). Builds optimised with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz; each target grows its corpus in build-fuzz/corpus/<name> (seeded from
# tests/fuzz/corpus/<name>) and leaves any crashing input in build-fuzz/artifacts/<name>/.
# Copy inputs worth keeping into tests/fuzz/corpus/<name>/ (after libFuzzer's -merge=1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
bash tools/install-deps.sh
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPERAL_TESTS=ON \
  -DVESPERAL_FUZZ=ON > /dev/null
cmake --build build-fuzz > build-fuzz/build.log || { cat build-fuzz/build.log; exit 1; }
root=$(pwd)
pids=()
names=()
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name"
  "build-fuzz/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/artifacts/$name/" \
    "$root/build-fuzz/corpus/$name" "$root/$seeds" > "build-fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then result=held; else result=FAILED; failed=1; fi
  runs=$(grep -o 'Done [0-9]* runs' "build-fuzz/${names[$i]}.log" | tail -1 || true)
  echo "${names[$i]}: $result, ${runs:-no summary} in ${seconds} s (log build-fuzz/${names[$i]}.log)"
done
exit $failed
