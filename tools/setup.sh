#!/usr/bin/env bash
# Installs what Veltrane needs on Debian 12 (only what is missing) and builds it.
# Usage: tools/setup.sh [--target T] [preset ...]   (presets of CMakePresets.json; default: dev)
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools qtconnectivity5-dev libqcustomplot-dev
  libbenchmark-dev libboost-graph-dev libtbb-dev
  libqt5svg5-dev ffmpeg poppler-utils
  clang-14 libclang-rt-14-dev
  xvfb xauth desktop-file-utils
  fonts-urw-base35 fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "veltrane: installing ${missing[*]}" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

target=()
if [ "${1:-}" = --target ]; then
  target=(--target "$2")
  shift 2
fi
presets=("$@")
((${#presets[@]})) || presets=(dev)
cd "$top"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${target[@]}"
done
