#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, when missing.
# Idempotent and quick when everything is there; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config xz-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core libpng-dev
  clang libclang-rt-14-dev
  stockfish pgn-extract polyglot
  scid time  # peers and the timer of the import benchmark
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
