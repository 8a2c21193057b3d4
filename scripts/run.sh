#!/usr/bin/env bash
# Builds Pellarin and starts it; an optional WAV path plays in a loop as the input.
# Installs only what building and running need, and builds without the tests
# in a folder of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=OFF >/dev/null
cmake --build "$root/build/run" --target pellarin
exec "$root/build/run/pellarin" "$@"
