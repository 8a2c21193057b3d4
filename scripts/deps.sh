#!/usr/bin/env bash
# Installs what building, running and testing Pellarin needs on Debian 12.
# Idempotent and silent when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config python3
  # libraries
  libfftw3-dev libspdlog-dev libfmt-dev libpng-dev libasound2-dev
  libimgui-dev libglfw3-dev libfreetype-dev libgl-dev libx11-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing: clang's libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # headless window checks
  xvfb xauth x11-utils xdotool imagemagick tesseract-ocr libgl1-mesa-dri
  # real sound devices for the tests: ALSA's own plugins and a sound server
  alsa-utils libasound2-plugins pulseaudio pulseaudio-utils sox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
