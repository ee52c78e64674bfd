#!/usr/bin/env bash
# bulletml-survey.sh [FILE.xml...]: converts every BulletML file given (default: all those of
# Debian's rrootage-data, noiz2sa-data, parsec47-data, torus-trooper-data and tumiki-fighters-data,
# installed with apt-get) with `gemwake --import-bulletml`, prints how many convert wholly and the
# refusals by reason (the first reason of each refused file), then, where bulletml_crosscheck was
# built (libbulletml-dev installed), compares every converted file's bullets with libbulletml's.
# The files are test data only: they stay where the packages put them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/${PRESET:-release}"
[ -x "$bin/gemwake" ] || { echo "build first: tools/build.sh ${PRESET:-release}" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(dpkg -L rrootage-data noiz2sa-data parsec47-data torus-trooper-data tumiki-fighters-data \
    2>/dev/null | grep -i '\.xml$' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no BulletML files: apt-get install rrootage-data noiz2sa-data parsec47-data torus-trooper-data tumiki-fighters-data" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
converted=0 noted=0
: > "$tmp/reasons"
for f in "${files[@]}"; do
  if "$bin/gemwake" --import-bulletml "$f" -o "$tmp/out.json" 2> "$tmp/msg"; then
    converted=$((converted + 1))
    grep -q ': note: ' "$tmp/msg" && noted=$((noted + 1))
  else
    grep -m1 -o '\[[a-z-]*\]$' "$tmp/msg" >> "$tmp/reasons" || echo "[unknown]" >> "$tmp/reasons"
  fi
done
total=${#files[@]}
echo "BulletML files: $total; converted wholly: $converted ($noted of them with notes); refused: $((total - converted))"
echo "refused by reason (first reason of each file):"
sort "$tmp/reasons" | uniq -c | sort -rn | sed 's/^/  /'
if [ -x "$bin/bulletml_crosscheck" ]; then
  echo "trajectories against libbulletml (${FRAMES:-300} frames, rank 0 and 1, two pinned draws where random):"
  "$bin/bulletml_crosscheck" --frames "${FRAMES:-300}" "${files[@]}" | sed 's/^/  /' || true
else
  echo "no bulletml_crosscheck (install libbulletml-dev and rebuild) - trajectories not compared"
fi
