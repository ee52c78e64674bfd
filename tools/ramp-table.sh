#!/usr/bin/env bash
# ramp-table.sh SECONDS SEED...: plays each seed with the autopilot (side by side, as many at once as
# there are cores), adds up their per-level lines and prints the ramp as a Markdown table, then the
# mean level of the runs. GEMWAKE (default build/release/gemwake) names the game to play.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="${GEMWAKE:-$root/build/release/gemwake}"
[ $# -ge 2 ] || { echo "usage: $0 SECONDS SEED..." >&2; exit 2; }
seconds="$1"; shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} sh -c \
    "'$game' --headless --autoplay --ramp-table --seconds '$seconds' --seed {} >'$tmp/{}.jsonl' 2>/dev/null || true"
cat "$tmp"/*.jsonl | jq -rs '
  def r1: (. * 10 | round) / 10;
  (map(select(.ramp)) | map(.ramp) | group_by(.level) | map({
      level: .[0].level, runs: (map(.runs) | add), seconds: (map(.seconds) | add),
      bullets: (map(.bulletSeconds) | add), maxBullets: (map(.maxBullets) | max),
      speed: (map(.speedSeconds) | add), placed: (map(.gemsPlaced) | add), picked: (map(.gemsPicked) | add),
      hits: (map(.hits) | add), deaths: (map(.deaths) | add)})) as $levels
  | "| level | runs | seconds | bullets in flight (mean) | bullets (max) | course speed | gems placed / min | gems picked / min | hits | deaths | hits and deaths / min |",
    "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |",
    ($levels[] | select(.seconds > 0) | "| \(.level) | \(.runs) | \(.seconds | r1) | \(.bullets / .seconds | r1) | \(.maxBullets) | \(.speed / .seconds | r1) | \(.placed / .seconds * 60 | r1) | \(.picked / .seconds * 60 | r1) | \(.hits) | \(.deaths) | \((.hits + .deaths) / .seconds * 60 | . * 100 | round / 100) |"),
    (map(select(.meanLevel != null)) | "\nmean level by seed: \(map(.meanLevel) | map(tostring) | join(", ")); over all \(map(.runs) | add) runs: \(([.[] | .meanLevel * .runs] | add) / (map(.runs) | add) | r1)")'
