#!/usr/bin/env bash
# Builds Pellarin and runs every test: the whole suite, the benchmarks once
# with a short minimum time (the window benchmark for a second), the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# VARNEL_JOBS limits build and test parallelism on a shared machine.
jobs=${VARNEL_JOBS:-$(nproc)}

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

echo "== release build and tests"
configure release
cmake --build "$root/build/release" -j "$jobs"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

echo "== benchmarks (one short run each)"
for bench in "$root"/build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  "$bench" --benchmark_min_time=0.01
done

echo "== window benchmark (one short run: it must keep working)"
"$root/bench/window_bench.sh" -t 1 -c tone,silence

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure asan -DVARNEL_SANITIZE=address
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -LE e2e

echo "== ThreadSanitizer (threaded tests)"
configure tsan -DVARNEL_SANITIZE=thread
cmake --build "$root/build/tsan" -j "$jobs" --target threaded_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L threaded
