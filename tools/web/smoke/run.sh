#!/usr/bin/env bash
# run.sh [--browser | --no-browser]: builds the smoke program against the web dependency cache,
# runs it in node, then in headless Chromium with a screenshot (build/web-smoke/smoke.png).
# Chromium is used when installed; --browser installs it when missing, --no-browser skips it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# shellcheck source=../env.sh
source "$here/../env.sh"

browser=auto
case "${1:-}" in
  --browser) browser=yes ;;
  --no-browser) browser=no ;;
  "") ;;
  *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
esac

"$here/../deps.sh"

build="$root/build/web-smoke"
if [ ! -f "$build/build.ninja" ]; then
  mkdir -p "$build"
  emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$GEMWAKE_WEB_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build" | grep -v -E '^\[[0-9]+/[0-9]+\] ' || [ "${PIPESTATUS[0]}" -eq 0 ]

# This emscripten fetches the .wasm with fetch() whenever it exists, and node's fetch cannot read
# files: node must load it from disk instead. The preloaded .data is looked for in the working
# directory.
echo "== node" >&2
(cd "$build" && node --no-experimental-fetch smoke.js) | tee "$build/node.log"
grep -qx "smoke: ok" "$build/node.log"

if [ "$browser" = yes ] && ! command -v chromium >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "run.sh: installing chromium" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends chromium >&2
fi
if [ "$browser" = no ] || ! command -v chromium >/dev/null; then
  echo "run.sh: chromium not installed; the browser run is skipped (--browser installs it)" >&2
  exit 0
fi
echo "== chromium" >&2
python3 "$here/../browser.py" "$build" smoke.html --until "smoke: ok" --until "smoke: FAILED" \
  --text log --screenshot "$build/smoke.png" --timeout 60
echo "run.sh: screenshot in $build/smoke.png" >&2
