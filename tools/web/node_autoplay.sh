#!/usr/bin/env bash
# node_autoplay.sh NATIVE_GEMWAKE WEB_BUILD_DIR: the browser build, run headless in node, must play
# the same autoplay game as the native build (same seed, same fixed steps), line for line.
# Exits 77 (skipped) when the web build or node is missing.
set -euo pipefail
native="$1"; web="$2"
if [ ! -f "$web/gemwake.js" ]; then
  echo "node_autoplay: skipped: no web build in $web (make it with tools/web.sh)"; exit 77
fi
if ! command -v node >/dev/null; then echo "node_autoplay: skipped: node is not installed"; exit 77; fi
args=(--headless --autoplay --seconds 30 --seed 1)
expected="$("$native" "${args[@]}")"
# This emscripten fetches the .wasm with fetch() whenever it exists, and node's cannot read files;
# the preloaded gemwake.data is read from the working directory.
actual="$(cd "$web" && node --no-experimental-fetch gemwake.js "${args[@]}")"
echo "native: $expected"
echo "node:   $actual"
if [ "$expected" != "$actual" ]; then
  echo "FAIL: the browser build plays a different game under node"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "node_autoplay: same summary"
