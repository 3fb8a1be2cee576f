#!/usr/bin/env bash
# Installs the Debian packages that building and running need, when missing; with --test
# also those that only the tests, the benchmarks and the fuzzing need (scripts/test.sh asks
# for them). Idempotent and quick when everything is there; uses sudo only when not root.
#   scripts/setup.sh [--test]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config libcli11-dev help2man
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core libpng-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev adwaita-icon-theme
  python3-distributed  # dist/quarnbook-dask: the build on a Dask cluster
)
# Only for the tests, the benchmarks and the fuzzing: the test frameworks, the compressors
# that make their inputs, the peers they compare with, clang for the fuzzers, the X server
# of the application's tests, man to read the manual page, and the benchmarks' timer.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xz-utils bzip2 zstd
  stockfish pgn-extract polyglot scid
  clang libclang-rt-14-dev
  xvfb xauth man-db time
)
if [ "${1:-}" = "--test" ]; then packages+=("${test_packages[@]}"); fi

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

# The board draws its pieces from the chess font "Chess Merida". Debian ships it, beside other
# chess fonts, inside the package pychess; only those font files are unpacked, into fonts/ of
# this tree (never committed), which the application and `quarnbook board` register at start.
# Without them the board draws figurines, so a failed download is reported and not fatal.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -f "$root/fonts/merida.ttf" ]; then
  work=$(mktemp -d)
  chmod 755 "$work" # apt's download user writes there
  fetch() { (cd "$work" && apt-get download -q pychess >/dev/null 2>&1); }
  if ! fetch; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -q >/dev/null 2>&1 || true
    fetch || true
  fi
  deb=$(ls "$work"/pychess_*.deb 2>/dev/null | head -n 1 || true)
  if [ -n "$deb" ] && mkdir -p "$work/x" && dpkg-deb --fsys-tarfile "$deb" |
       tar -x -C "$work/x" --wildcards './usr/share/pychess/pieces/ttf/*.ttf'; then
    mkdir -p "$root/fonts"
    cp "$work"/x/usr/share/pychess/pieces/ttf/*.ttf "$root/fonts/"
    echo "setup: chess fonts unpacked into fonts/"
  else
    echo "setup: could not fetch the chess fonts (package pychess); the board draws figurines"
  fi
  rm -rf "$work"
fi
