#!/usr/bin/env bash
# Builds Pellarin and runs every test: the whole suite, the benchmarks once
# with a short minimum time (the window benchmark for a second), the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, and a bounded run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
# VARNEL_JOBS limits build and test parallelism on a shared machine.
jobs=${VARNEL_JOBS:-$(nproc)}

# The suites run with HOME and the XDG folders pointed at empty folders that
# must stay empty: no test may write into the user's settings, caches or
# runtime folder, whatever it starts.
watch=$(mktemp -d)
trap 'rm -rf "$watch"' EXIT
mkdir -p "$watch"/{home,data,config,cache,runtime}
chmod 700 "$watch/runtime"
watched() {
  HOME="$watch/home" XDG_DATA_HOME="$watch/data" XDG_CONFIG_HOME="$watch/config" \
    XDG_CACHE_HOME="$watch/cache" XDG_RUNTIME_DIR="$watch/runtime" "$@"
}
check_watched() {
  local left
  left=$(find "$watch" -mindepth 2)
  if [ -n "$left" ]; then
    echo "tests wrote into the user's folders:" >&2
    echo "$left" >&2
    exit 1
  fi
}

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=ON "$@" >/dev/null
}

echo "== release build and tests"
configure release
cmake --build "$root/build/release" -j "$jobs"
watched ctest --test-dir "$root/build/release" --output-on-failure --no-tests=error -j "$jobs"
check_watched

echo "== benchmarks (one short run each)"
for bench in "$root"/build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  watched "$bench" --benchmark_min_time=0.01
done

echo "== window benchmark (one short run: it must keep working)"
watched "$root/bench/window_bench.sh" -t 1 -c tone,silence,pluck,xy,scope,analysis
check_watched

echo "== PipeWire benchmark (one short run: it must keep working)"
watched "$root/bench/pipewire_bench.sh" -t 1
check_watched

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure asan -DVARNEL_SANITIZE=address
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  watched ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -LE e2e
check_watched

echo "== ThreadSanitizer (threaded tests)"
configure tsan -DVARNEL_SANITIZE=thread
cmake --build "$root/build/tsan" -j "$jobs" --target threaded_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  watched ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L threaded
check_watched

echo "== fuzzing (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)"
# VARNEL_FUZZ_SECONDS shortens each target's run for a local check. An input
# that fails is kept in tests/fuzz/regressions/<target>/, which the ordinary
# suite replays and every later run starts from.
fuzz_seconds=${VARNEL_FUZZ_SECONDS:-60}
fuzz="$root/build/fuzz"
configure fuzz -DVARNEL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz" -j "$jobs"
for target in wav_reader notation_read notation_round_trip; do
  corpus="$fuzz/corpus/$target" found="$fuzz/found/$target" kept="$root/tests/fuzz/regressions/$target"
  rm -rf "$found"
  mkdir -p "$corpus" "$found" "$kept"
  "$fuzz/tests/fuzz/fuzz_write_seeds" "$target" "$corpus"
  if ! "$fuzz/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$found/" -print_final_stats=1 "$corpus" "$kept" >"$fuzz/$target.log" 2>&1; then
    cp "$found"/* "$kept"/ 2>/dev/null || true
    tail -n 40 "$fuzz/$target.log"
    echo "fuzz target $target failed; the input is kept in tests/fuzz/regressions/$target/" >&2
    exit 1
  fi
  grep -E "^Done|stat::number_of_executed_units" "$fuzz/$target.log" | sed "s/^/$target: /"
done
