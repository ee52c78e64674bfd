#!/usr/bin/env bash
# build.sh PRESET [TARGET...]: configures once, then builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="$1"; shift
cd "$root"
if [ ! -f "build/$preset/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
jobs=$(nproc)
cmake --build "build/$preset" -j "$jobs" ${1:+--target "$@"} | grep -v -E '^\[[0-9]+/[0-9]+\] ' || [ "${PIPESTATUS[0]}" -eq 0 ]
