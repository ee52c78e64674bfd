#!/usr/bin/env bash
# web.sh [--fresh] [TARGET...]: builds the game for the browser into build/web/:
# gemwake.html (the page), gemwake.js, gemwake.wasm and gemwake.data (content and fonts).
#
# On a fresh Debian 12 it first installs emscripten and builds the libraries from Debian's source
# packages into the cache (tools/web/deps.sh; about six minutes once, then instant). --fresh
# configures build/web anew. Play it: python3 -m http.server -d build/web, then open
# http://127.0.0.1:8000/gemwake.html (a phone on the same network needs the machine's address).
# Test it: ./test runs web_browser_play and web_node_autoplay once build/web exists; alone:
# python3 tools/web/play_test.py build/web --shots DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=web/env.sh
source "$root/tools/web/env.sh"

fresh=0
targets=()
for arg in "$@"; do
  case "$arg" in
    --fresh) fresh=1 ;;
    -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "web.sh: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done

"$root/tools/web/deps.sh"
# The page preloads the two DejaVu fonts the interface uses.
if ! dpkg-query -W -f='${Status}' fonts-dejavu-core 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "web.sh: installing fonts-dejavu-core" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends fonts-dejavu-core >&2
fi

build="$root/build/web"
if [ "$fresh" -eq 1 ]; then rm -rf "$build"; fi
if [ ! -f "$build/build.ninja" ]; then
  mkdir -p "$build"
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$GEMWAKE_WEB_TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"} |
  grep -v -E '^\[[0-9]+/[0-9]+\] ' || [ "${PIPESTATUS[0]}" -eq 0 ]
