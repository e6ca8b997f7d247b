#!/bin/bash
# Fails when a source includes a header of a layer above its own. The layers, lowest first:
# each may include its own headers and those of the layers before it.
set -u
src="${1:-$(dirname "$0")/../src}"
layers=(shared platform/dos platform/host/line platform/pc platform/host/console
        platform/host/loop serial door church)
# Programs of their own beside the door, on the platform and shared/ alone.
beside=(installer vespzip)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  layer=${layers[i]}
  allowed=("${layers[@]:0:i+1}")
  for file in $(find "$src/$layer" -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp'); do
    while read -r header; do
      ok=0
      for below in "${allowed[@]}"; do
        [[ "$(dirname "$header")" == "$below" ]] && ok=1
      done
      if ((!ok)); then
        echo "${file#$src/} includes $header, which is not below ${layer}" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  done
done
for program in "${beside[@]}"; do
  [[ -d "$src/$program" ]] || continue
  for file in $(find "$src/$program" -name '*.h' -o -name '*.cpp'); do
    while read -r header; do
      case "$header" in
        shared/* | platform/* | "$program"/*) ;;
        *)
          echo "${file#$src/} includes $header: $program uses only the platform and shared/" >&2
          status=1
          ;;
      esac
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  done
done
exit $status
