#!/usr/bin/env bash
# Installs what Pellarin needs on Debian 12: `deps.sh` what building and
# running the tuner needs, `deps.sh test` what the tests and benchmarks need
# too. Idempotent and silent when everything is already there; it never
# removes a package (apt-get --no-remove).
set -euo pipefail

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(
  # build
  cmake ninja-build g++ pkg-config python3
  # libraries
  libfftw3-dev libspdlog-dev libfmt-dev libpng-dev libasound2-dev
  libimgui-dev libglfw3-dev libfreetype-dev libgl-dev libx11-dev fonts-dejavu-core
  # a GL driver (Mesa's, software where there is no other)
  libgl1-mesa-dri
)

if [ "${1:-}" = test ]; then
  packages+=(
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # fuzzing: clang's libFuzzer and sanitizer runtimes
    clang libclang-rt-14-dev
    # headless window checks, with and without a window manager
    xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick tesseract-ocr openbox
    # ALSA's own plugins (pulse among them) and tone files
    alsa-utils libasound2-plugins sox
  )
  # A sound server of the tests' own, started by each test. PipeWire, which
  # a Debian 12 desktop runs, where the machine does not run PulseAudio:
  # pipewire-alsa conflicts with the pulseaudio package, so a PulseAudio
  # machine keeps its daemon and the PipeWire tests skip there.
  if installed pulseaudio; then
    packages+=(pulseaudio-utils)
  else
    packages+=(pipewire pipewire-bin wireplumber pipewire-alsa pipewire-pulse dbus-daemon)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null
