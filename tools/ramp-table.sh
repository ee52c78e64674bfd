#!/usr/bin/env bash
# ramp-table.sh SECONDS SEED...: plays each seed with the autopilot (side by side, as many at once as
# there are cores), adds up their per-level lines and prints the ramp as a Markdown table, then the
# mean level of the runs. GEMWAKE (default build/release/gemwake) names the game to play.
#
# "± se" is the standard error of the level's mean bullets in flight across seeds (each seed's mean
# weighted by its seconds at the level): how far the mean may stray from the seeds' play alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="${GEMWAKE:-$root/build/release/gemwake}"
[ $# -ge 2 ] || { echo "usage: $0 SECONDS SEED..." >&2; exit 2; }
seconds="$1"; shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} sh -c \
    "'$game' --headless --autoplay --ramp-table --seconds '$seconds' --seed {} >'$tmp/{}.jsonl' 2>/dev/null || true"
for f in "$tmp"/*.jsonl; do jq -c --arg seed "$(basename "$f" .jsonl)" 'select(.ramp) | .ramp + {seed: $seed}' "$f"; done |
  jq -rs '
  def r1: (. * 10 | round) / 10;
  # Standard error of the seconds-weighted mean of per-seed means (0 with a single seed).
  # $t names the seconds, $v the bullet-seconds summed over them.
  def se($t; $v): map(select(.[$t] > 0)) | (map(.[$t]) | add) as $w | (map(.[$v]) | add) as $b | ($b / $w) as $m
    | length as $n
    | if $n < 2 then 0 else
        ((map(.[$t] / $w * .[$t] / $w * ((.[$v] / .[$t]) - $m) * ((.[$v] / .[$t]) - $m)) | add)
          * $n / ($n - 1) | sqrt) end;
  (group_by(.level) | map({
      level: .[0].level, runs: (map(.runs) | add), seconds: (map(.seconds) | add),
      bullets: (map(.bulletSeconds) | add), arcs: (map(.arcBulletSeconds // 0) | add),
      se: se("seconds"; "bulletSeconds"),
      settled: (map(.settledSeconds // 0) | add), settledBullets: (map(.settledBulletSeconds // 0) | add),
      settledSe: se("settledSeconds"; "settledBulletSeconds"), maxBullets: (map(.maxBullets) | max),
      speed: (map(.speedSeconds) | add), placed: (map(.gemsPlaced) | add), picked: (map(.gemsPicked) | add),
      hits: (map(.hits) | add), deaths: (map(.deaths) | add)})) as $levels
  | "| level | runs | seconds | bullets in flight (mean) | ± se | of them arcs | settled: share of time | settled: bullets in flight | ± se | bullets (max) | course speed | gems placed / min | gems picked / min | hits | deaths | hits and deaths / min |",
    "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |",
    ($levels[] | select(.seconds > 0) | "| \(.level) | \(.runs) | \(.seconds | r1) | \(.bullets / .seconds | r1) | \(.se | r1) | \(.arcs / .seconds | r1) | \(.settled / .seconds * 100 | round)% | \(if .settled > 0 then .settledBullets / .settled | r1 else "–" end) | \(.settledSe | r1) | \(.maxBullets) | \(.speed / .seconds | r1) | \(.placed / .seconds * 60 | r1) | \(.picked / .seconds * 60 | r1) | \(.hits) | \(.deaths) | \((.hits + .deaths) / .seconds * 60 | . * 100 | round / 100) |")'
cat "$tmp"/*.jsonl | jq -rs '
  def r1: (. * 10 | round) / 10;
  map(select(.meanLevel != null)) | "\nmean level by seed: \(map(.meanLevel) | map(tostring) | join(", ")); over all \(map(.runs) | add) runs: \(([.[] | .meanLevel * .runs] | add) / (map(.runs) | add) | r1)"'
