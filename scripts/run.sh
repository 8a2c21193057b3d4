#!/usr/bin/env bash
# Builds Pellarin and starts it; an optional WAV path plays in a loop as the input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" --target pellarin
exec "$root/build/release/pellarin" "$@"
