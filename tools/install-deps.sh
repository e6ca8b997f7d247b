#!/usr/bin/env bash
# Installs the Debian packages that are missing, through sudo when not run as root.
#   tools/install-deps.sh build   what building and running the door need
#   tools/install-deps.sh         that, and what the tests and benchmarks need
set -euo pipefail
build_packages=(g++ cmake ninja-build pkg-config libtelnet-dev zlib1g-dev libarchive-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime
               inetutils-telnet socat man-db dpkg-dev clang libclang-rt-dev systemd)
case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "install-deps: installing the Debian packages ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
