#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need, when missing.
# Idempotent and quick when everything is there; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config xz-utils bzip2 libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core libpng-dev
  clang libclang-rt-14-dev
  stockfish pgn-extract polyglot
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth adwaita-icon-theme
  scid time  # peers and the timer of the import benchmark
  python3-distributed  # dist/quarnbook-dask: the build on a Dask cluster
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
