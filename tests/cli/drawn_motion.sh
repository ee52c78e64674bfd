#!/usr/bin/env bash
# Stepping one frame at a time with the finger lifted (time at a fifth of its speed, so a physics
# step every sixth frame), a flying bullet's drawn position changes on every frame while its
# simulated one changes only when a step runs.
set -euo pipefail
bin="$1"
# A save folder of its own: the shared default one holds whatever other runs left there (another
# start level, other obelisks), and the bullet this looks at may then not be flying yet.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
{
  echo '{"op":"step","frames":720}'
  echo '{"op":"touch","phase":"began","x":900,"y":250}'
  echo '{"op":"step","frames":1}'
  for i in $(seq 0 89); do
    echo "{\"op\":\"touch\",\"phase\":\"moved\",\"x\":$((900 + i % 20 - 10)),\"y\":250}"
    echo '{"op":"step","frames":1}'
  done
  echo '{"op":"touch","phase":"ended","x":900,"y":250}'
  echo '{"op":"step","frames":2}'
  for i in $(seq 1 12); do
    echo '{"op":"step","frames":1}'
    echo '{"op":"get","path":"BulletPool/Bullet"}'
  done
  echo '{"op":"quit"}'
} | "$bin" --drive --seed 3 --data-dir "$data" 2>/dev/null > /tmp/gemwake_drawn_motion.$$
gets=$(grep '"drawnPosition"' /tmp/gemwake_drawn_motion.$$ || true)
rm -f /tmp/gemwake_drawn_motion.$$
[ "$(echo "$gets" | wc -l)" -eq 12 ] || { echo "expected 12 answers with a drawnPosition"; exit 1; }
echo "$gets" | jq -c '{position, drawnPosition}'
drawn=$(echo "$gets" | jq -c '.drawnPosition' | uniq | wc -l)
simulated=$(echo "$gets" | jq -c '.position' | uniq | wc -l)
echo "distinct drawn: $drawn, simulated: $simulated"
[ "$drawn" -eq 12 ]
[ "$simulated" -le 3 ]
