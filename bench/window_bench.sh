#!/usr/bin/env bash
# Runs the real program under a private Xvfb, fed a WAV file in a loop, and
# prints what a run costs: the program's and the X server's CPU (from /proc,
# in % of one core), frames built and presented per second and the thousands
# of pixels a presented frame drew (the program's own counters,
# PELLARIN_FRAME_STATS), VmHWM, and the time from the program's
# start to its first presented frame.
#
#   bench/window_bench.sh [-t SECONDS] [-c CASES] [-s SCALES] [PROGRAM...]
#
# CASES: comma-separated, of tone (a steady 440 Hz), silence, pluck (a
# decaying guitar-like tone that sinks from 112 to 110 Hz, restarted every 2 s),
# and xy, scope, analysis (the steady tone with that view restored from the
# saved settings). PROGRAM defaults to
# build/release/pellarin; give several to compare them in one run (each case
# runs them in turn, so a busy machine weighs on all alike). SCALES:
# comma-separated display scales (default 1), each the desktop's Xft.dpi / 96
# on an Xvfb of that dpi, e.g. -s 1,2 to set scale 2 beside scale 1; every
# case runs at each scale in turn. The saved settings are written by
# build/release/bench/seed_store, built with the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seed_store=$root/build/release/bench/seed_store
[ -x "$seed_store" ] || { echo "window_bench: $seed_store is missing: build the benchmarks first" >&2; exit 1; }
seconds=20
cases=tone,silence,pluck
scales=1
while getopts "t:c:s:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    c) cases=$OPTARG ;;
    s) scales=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=("$root/build/release/pellarin")
warmup=1
tick=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sox -q -n -r 48000 -b 16 -c 1 "$work/tone.wav" synth 4 sine 440 vol 0.5
sox -q -n -r 48000 -b 16 -c 1 "$work/silence.wav" trim 0 4
# A plucked string sinks a little in pitch as it dies away: its note display
# changes with every analysis pass.
sox -q -n -r 48000 -b 16 -c 1 "$work/pluck_a.wav" synth 2 pluck 110 vol 0.6
sox -q -n -r 48000 -b 16 -c 1 "$work/pluck_b.wav" synth 2 sine 112-110 vol 0.4 fade q 0.005 2 1.9
sox -q -m "$work/pluck_a.wav" "$work/pluck_b.wav" "$work/pluck.wav"

# The view a case shows, saved in the run's store before the program starts.
view_of() { case $1 in xy) echo XY ;; scope) echo Scope ;; analysis) echo Analysis ;; *) echo None ;; esac; }
wav_of() { case $1 in xy | scope | analysis) echo tone ;; *) echo "$1" ;; esac; }

# utime + stime of every thread of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# The last whole line of the counters file, and a key's value in such a line ("-" when absent).
last_line() { grep -a 'first_presented_s=.*\.[0-9][0-9][0-9]$' "$1" 2>/dev/null | tail -n 1; }
value_of() { echo "$1" | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2; f = 1 } END { if (!f) print "-" }'; }
stat_of() { value_of "$(last_line "$1")" "$2"; }
rate() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", (b - a) / t }'; }
percent() { awk -v d="$1" -v tk="$tick" -v t="$2" 'BEGIN { printf "%.1f", 100 * d / tk / t }'; }

printf "%-8s %-5s %-40s %9s %9s %9s %11s %9s %9s %12s\n" case scale program "cpu %" "xvfb %" "built/s" "presented/s" "kpx/frame" "VmHWM MB" "first frame"
IFS=, read -ra case_list <<<"$cases"
IFS=, read -ra scale_list <<<"$scales"
for c in "${case_list[@]}"; do
  for scale in "${scale_list[@]}"; do
    dpi=$(awk -v s="$scale" 'BEGIN { printf "%d", 96 * s + 0.5 }')
    # Room for the 800 x 800 point window at that scale.
    screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%dx24", 1024 * (s > 1 ? s : 1), 900 * (s > 1 ? s : 1) }')
    for program in "${programs[@]}"; do
      run="$work/run"
      rm -rf "$run" && mkdir -p "$run"/{home,data,config,cache,runtime} && chmod 700 "$run/runtime"
      # User folders of the run's own: nothing it saves or caches lands in the user's.
      user=(HOME="$run/home" XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config"
        XDG_CACHE_HOME="$run/cache" XDG_RUNTIME_DIR="$run/runtime")
      env "${user[@]}" "$seed_store" "$(view_of "$c")"
      # The server picks a free display and writes its number once it takes clients.
      env "${user[@]}" Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$dpi" -nolisten tcp -noreset 3>"$run/display" >"$run/xvfb.log" 2>&1 &
      xvfb=$!
      pids+=("$xvfb")
      for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
      display=$(head -n 1 "$run/display")
      [ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$run/xvfb.log" >&2; exit 1; }
      # The desktop's scale as GNOME and KDE give it on X11.
      echo "Xft.dpi: $dpi" | DISPLAY=":$display" xrdb -merge
      env "${user[@]}" DISPLAY=":$display" PELLARIN_FRAME_STATS="$run/stats" \
        "$program" "$work/$(wav_of "$c").wav" >"$run/program.log" 2>&1 &
      app=$!
      pids+=("$app")
      # Measured from a second after the first frame on.
      for _ in $(seq 300); do
        case $(stat_of "$run/stats" first_presented_s) in -*) sleep 0.1 ;; *) break ;; esac
      done
      sleep "$warmup"
      kill -0 "$app" 2>/dev/null || { echo "$program ended early:" >&2; cat "$run/program.log" >&2; exit 1; }
      a0=$(cpu_ticks "$app") x0=$(cpu_ticks "$xvfb") l0=$(last_line "$run/stats")
      sleep "$seconds"
      a1=$(cpu_ticks "$app") x1=$(cpu_ticks "$xvfb") l1=$(last_line "$run/stats")
      b0=$(value_of "$l0" built) p0=$(value_of "$l0" presented) b1=$(value_of "$l1" built) p1=$(value_of "$l1" presented)
      px0=$(value_of "$l0" pixels) px1=$(value_of "$l1" pixels)
      kpx=$(awk -v a="$px0" -v b="$px1" -v f0="$p0" -v f1="$p1" 'BEGIN { if (a == "-" || b == "-" || f1 == f0) print "-"; else printf "%.0f", (b - a) / (f1 - f0) / 1000 }')
      hwm=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status")
      first=$(stat_of "$run/stats" first_presented_s)
      kill "$app" "$xvfb" 2>/dev/null || true
      wait "$app" "$xvfb" 2>/dev/null || true
      printf "%-8s %-5s %-40s %9s %9s %9s %11s %9s %9s %12s\n" "$c" "$scale" "$(basename "$(dirname "$program")")/$(basename "$program")" \
        "$(percent $((a1 - a0)) "$seconds")" "$(percent $((x1 - x0)) "$seconds")" \
        "$(rate "$b0" "$b1" "$seconds")" "$(rate "$p0" "$p1" "$seconds")" "$kpx" "$hwm" "$first"
    done
  done
done
