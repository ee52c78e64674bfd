#!/usr/bin/env bash
# A bad scene file stops start-up with a message naming file, object and field, and status 3.
set -uo pipefail
bin="$1"; fixtures="$2"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scenes"
echo '{"scenes": ["Broken"]}' > "$tmp/settings.json"
cp "$fixtures/scenes/Broken.json" "$tmp/scenes/Broken.json"
err=$(GEMWAKE_CONTENT_DIR="$tmp" "$bin" --headless --frames 1 2>&1 >/dev/null); status=$?
echo "$err"
[ "$status" -eq 3 ] || { echo "expected status 3 (a content error), got $status"; exit 1; }
echo "$err" | grep -q "scenes/Broken.json: object 'World/Thing': field 'scale'" || { echo "message does not name file, object and field"; exit 1; }
