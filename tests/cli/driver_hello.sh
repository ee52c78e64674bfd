#!/usr/bin/env bash
# The driver answers hello, a one-second step and quit, each with "ok": true.
set -euo pipefail
bin="$1"
out=$(printf '{"op":"hello"}\n{"op":"step","frames":60}\n{"op":"quit"}\n' | "$bin" --drive 2>/dev/null)
echo "$out"
[ "$(echo "$out" | wc -l)" -eq 3 ]
[ "$(echo "$out" | grep -c '"ok":true')" -eq 3 ]
echo "$out" | sed -n 2p | grep -q '"time":1.0'
