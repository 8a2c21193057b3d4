#!/usr/bin/env bash
# The tuner on PipeWire, as a Debian 12 desktop runs it: a server of the
# run's own (a session bus, pipewire, wireplumber) with a null sink that
# pw-cat plays a steady 196 Hz tone into, captured through "Default", which
# is PipeWire's ALSA PCM (the sink's monitor, chosen by PIPEWIRE_PROPS).
# Prints the CPU of each program tuning it (from /proc, in % of one core):
# the tuner's, then lingot's while the tuner goes on (where lingot is
# installed; a different tuner, as a yardstick), and then the tuner's once
# the server has been killed under it (SIGKILL, as a crash), with the count
# of its stream warnings since the kill.
#
#   bench/pipewire_bench.sh [-t SECONDS] [PROGRAM]
#
# PROGRAM defaults to build/release/pellarin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
while getopts "t:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
program=${1:-$root/build/release/pellarin}
for tool in pipewire wireplumber pw-cli pw-cat dbus-daemon Xvfb sox; do
  command -v "$tool" >/dev/null || { echo "pipewire_bench: $tool is not installed; skipped"; exit 0; }
done
ls /usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so >/dev/null 2>&1 ||
  { echo "pipewire_bench: PipeWire's ALSA plugin (pipewire-alsa) is not installed; skipped"; exit 0; }
warmup=1
tick=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{home,data,config,cache,state,runtime} && chmod 700 "$work/runtime"
run="$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$run" PIPEWIRE_RUNTIME_DIR="$run" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
# An ALSA configuration of the run's own: only "default", PipeWire's PCM.
printf 'pcm.!default { type pipewire }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf" PIPEWIRE_PROPS='{ stream.capture.sink=true target.object=tuner-sink }'

wait_for() { for _ in $(seq 300); do [ -e "$1" ] && return 0; sleep 0.1; done; echo "$2 did not start" >&2; exit 1; }
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for "$run/bus" dbus-daemon
pipewire >"$work/pipewire.log" 2>&1 &
server=$!
pids+=("$server")
wait_for "$run/pipewire-0" pipewire
# The session manager links the streams and opens none of the machine's
# devices; without Bluetooth it needs no logind.
mkdir -p "$XDG_CONFIG_HOME"/wireplumber/{main,bluetooth}.lua.d
printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
  >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-no-devices.lua"
printf 'bluez_monitor.enabled = false\n' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-no-bluetooth.lua"
wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=tuner-sink media.class=Audio/Sink
  object.linger=true audio.position=[FL FR] }' >/dev/null
# Long enough for every case.
sox -q -n -r 48000 -b 16 -c 1 "$work/tone.wav" synth $((3 * (seconds + warmup + 5))) sine 196 vol 0.5
pw-cat --playback --target tuner-sink "$work/tone.wav" >"$work/pw-cat.log" 2>&1 &
pids+=($!)

Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

# utime + stime of every thread of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
percent() { awk -v d="$1" -v tk="$tick" -v t="$seconds" 'BEGIN { printf "%.1f", 100 * d / tk / t }'; }
# The CPU of a running process over the measured time.
measure() {
  kill -0 "$1" 2>/dev/null || { echo "$2 ended early:" >&2; cat "$work/$2.log" >&2; exit 1; }
  local a0 a1
  a0=$(cpu_ticks "$1")
  sleep "$seconds"
  a1=$(cpu_ticks "$1")
  percent $((a1 - a0))
}
start() { # name, command...
  local name=$1; shift
  "$@" >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}
first_frame() { # the tuner's first presented frame, from its counters
  for _ in $(seq 300); do grep -q 'first_presented_s=[0-9]' "$work/stats" 2>/dev/null && return 0; sleep 0.1; done
}
stream_warnings() { grep -c "An error occurred on stream" "$work/$1.log" || true; }

printf "%-8s %-40s %9s %9s\n" case program "cpu %" warnings
# The tuner starts on "Default" when nothing is saved.
PELLARIN_FRAME_STATS="$work/stats" PELLARIN_LOG=varnel::audio::stream=warn start pellarin "$program"
app=$started
first_frame
sleep "$warmup"
printf "%-8s %-40s %9s %9s\n" tone "$(basename "$(dirname "$program")")/$(basename "$program")" "$(measure "$app" pellarin)" \
  "$(stream_warnings pellarin)"
if command -v lingot >/dev/null; then
  start lingot lingot
  lingot=$started
  sleep $((warmup + 2))
  printf "%-8s %-40s %9s %9s\n" tone lingot "$(measure "$lingot" lingot)" -
  kill "$lingot" 2>/dev/null || true
fi
before=$(stream_warnings pellarin)
kill -KILL "$server"
wait "$server" 2>/dev/null || true
sleep "$warmup"
cpu=$(measure "$app" pellarin)
printf "%-8s %-40s %9s %9s\n" dead "$(basename "$(dirname "$program")")/$(basename "$program")" "$cpu" \
  "$(($(stream_warnings pellarin) - before))"
