#!/usr/bin/env bash
# A headless walk through the Main scene by the driver: loading and intro, the start level from a
# save, menu buttons that do not start the run, the first touch, slow motion, two obelisks at level
# 10 that sink after their patterns and are replaced, the first intermission (boat, shop panel,
# ghost), a hit that costs the trail, death menu and End Run. No error line may be logged.
# Usage: walkthrough.sh path/to/gemwake [directory for screenshots of the key moments]
set -euo pipefail
bin="$1"; shots="${2:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"; [ -n "${GW_PID:-}" ] && kill "$GW_PID" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start() {  # start <data dir>
    coproc GW { "$bin" --drive --headless --scene Main --seed 7 --data-dir "$1" 2>>"$tmp/stderr"; }
    GW_PID=$GW_PID
}
q() {  # q <json>: send one command, the answer in $A
    echo "$1" >&"${GW[1]}"
    IFS= read -r A <&"${GW[0]}"
    [ "$(jq -r .ok <<<"$A")" = true ] || fail "$1 -> $A"
    # Error lines are collected as we go; the last check looks at them.
    if [[ "$1" == *'"op":"log"'* ]]; then jq -r '.lines[] | select(.level=="error") | .text' <<<"$A" >>"$tmp/errors"; fi
}
stop() { q '{"op":"log"}'; echo '{"op":"quit"}' >&"${GW[1]}"; wait "$GW_PID" || true; }
val() { q "{\"op\":\"get\",\"component\":\"$1\",\"fields\":[\"$2\"]${3:+,\"path\":\"$3\"}}"; jq -c ".values.$2" <<<"$A"; }
active() { q "{\"op\":\"get\",\"path\":\"$1\"}"; jq -r .activeInHierarchy <<<"$A"; }
step() { q "{\"op\":\"step\",\"frames\":$1}"; }
touch_() { q "{\"op\":\"touch\",\"phase\":\"$1\",\"x\":$2,\"y\":$3}"; }
tap() { touch_ began "$1" "$2"; step 1; touch_ ended "$1" "$2"; step 1; }
enemies() { q '{"op":"find","tag":"Enemy"}'; jq '.objects | length' <<<"$A"; }
# The level's pattern obelisks, without the arc obelisk that may stand beside them.
patternObelisks() { q '{"op":"find","tag":"Enemy"}'; jq '[.objects[].path | select(endswith("/Obelisk"))] | length' <<<"$A"; }
shot() { [ -z "$shots" ] || q "{\"op\":\"screenshot\",\"file\":\"$shots/$1.png\"}"; }
expect() { [ "$2" = "$3" ] || fail "$1: expected $3, got $2"; echo "ok: $1 = $2"; }

# --- 1. No save: loading screen for 3 s of game time, then the intro; the level keeps its default.
d1="$tmp/fresh"; mkdir -p "$d1"; start "$d1"
step 1
expect "dataLoaded at start" "$(val GameData dataLoaded)" false
expect "loading screen at start" "$(active Canvas/LoadingScreen)" true
step 177
expect "dataLoaded at 2.97 s" "$(val GameData dataLoaded)" false
step 4
expect "dataLoaded after 3 s" "$(val GameData dataLoaded)" true
expect "intro after 3 s" "$(active Canvas/Intro)" true
shot intro
scene_level=$(jq '[.. | objects | select(.type? == "ExperimentalDifficulty") | .curLevel // 1][0]' \
    "$(dirname "$0")/../../content/scenes/Main.json")
expect "level without a save (the scene's start value)" "$(val ExperimentalDifficulty curLevel)" "$scene_level"
# A save with highest level 12 for the next start.
q '{"op":"set","component":"GameData","values":{"highestLevelReached":12}}'
q '{"op":"call","component":"GameData","method":"SaveGame"}'
stop

# --- 2. Highest level 12 starts at 10; menu buttons do not start the run, a tap beside them does.
start "$d1"
step 1
expect "start level from highest 12" "$(val ExperimentalDifficulty curLevel)" 10
step 900
expect "menu shown" "$(active Canvas/MainMenu)" true
shot menu
tap 444 766   # the "5" level button
expect "level button sets the level" "$(val ExperimentalDifficulty curLevel)" 5
expect "level button does not start" "$(val DragPlayer started)" false
tap 970 1796  # music switch
expect "music switch does not start" "$(val DragPlayer started)" false
tap 970 1796
tap 634 766   # the "10" level button
q '{"op":"set","component":"DragPlayer","values":{"invincible":true}}'
touch_ began 540 1250; step 1
expect "a tap beside the buttons starts" "$(val DragPlayer started)" true
expect "HUD level" "$(val Text text Canvas/HUD/Level/Value)" '"10"'
expect "course speed at level 10" "$(val ExperimentalPathing pathSpeed)" 7.5
touch_ ended 540 1250; step 1
q '{"op":"step","frames":1}'; expect "time scale lifted" "$(jq .timeScale <<<"$A")" 0.20000000298023224
touch_ began 540 1250; step 1
q '{"op":"step","frames":1}'; expect "time scale touching" "$(jq .timeScale <<<"$A")" 1
step 60
expect "pattern obelisks at level 10" "$(patternObelisks)" 2
shot level10
# Each obelisk sinks after its second pattern starts and another takes its place.
q '{"op":"find","tag":"Enemy"}'; first=$(jq -c '[.objects[].path]' <<<"$A")
sunk=""
for _ in $(seq 1 60); do
    step 30
    q '{"op":"find","tag":"Enemy"}'
    now=$(jq -c '[.objects[].path]' <<<"$A")
    if [ "$now" != "$first" ]; then sunk=yes; break; fi
done
[ -n "$sunk" ] || fail "no obelisk sank within 30 s"
echo "ok: obelisks replaced ($first -> $now)"
stop

# --- 3. From level 0 the first intermission comes on reaching level 6 (levels of 2 s here).
d2="$tmp/inter"; mkdir -p "$d2"; start "$d2"
step 900
tap 254 766   # the "0" level button
q '{"op":"set","component":"DragPlayer","values":{"invincible":true}}'
q '{"op":"set","component":"ExperimentalDifficulty","values":{"levelTimer":2.0}}'
touch_ began 540 1250; step 1
for _ in $(seq 1 40); do step 30; [ "$(val ExperimentalPathing Intermission)" = true ] && break; done
expect "intermission level" "$(val ExperimentalDifficulty curLevel)" 6
expect "obelisks leave" "$(enemies)" 0
for _ in $(seq 1 200); do step 30; [ "$(val ExperimentalPathing intermissionStarted)" = true ] && break; done
[ "$(val ExperimentalPathing intermissionStarted)" = true ] || fail "the intermission countdown did not start"
step 150
q '{"op":"find","tag":"CollectionBoat"}'
[ "$(jq '.objects | length' <<<"$A")" = 1 ] || fail "one boat expected: $A"
boat=$(jq -r '.objects[0].path' <<<"$A")
bx=$(jq '540 + .objects[0].position[0] * 100' <<<"$A"); by=$(jq '960 + .objects[0].position[1] * 100' <<<"$A")
expect "shop panel before the boat is touched" "$(active Canvas/Shop/Panel)" false
shot boat
touch_ ended 540 1250; step 1
touch_ began "$bx" "$by"; step 1
echo "boat $boat touched at $bx,$by"
expect "touching the boat opens the shop" "$(active Canvas/Shop/Panel)" true
shot shop
touch_ moved "$bx" "$by"; step 1
q '{"op":"click","path":"Canvas/Shop/Panel/Card/Close"}'
# The ghost comes in with 7 s left (8 s in) and goes with 2 s left.
q '{"op":"get","path":"Ghost"}'; gy0=$(jq '.position[1]' <<<"$A")
step 330   # 8.0 s into the countdown: 2.5 + 0.03 + 5.5
q '{"op":"get","path":"Ghost"}'; gy1=$(jq '.position[1]' <<<"$A")
[ "$(jq -n "$gy1 < $gy0")" = true ] || fail "ghost not entering at 8 s ($gy0 -> $gy1)"
echo "ok: ghost entering ($gy0 -> $gy1)"
step 330
q '{"op":"get","path":"Ghost"}'; gy2=$(jq '.position[1]' <<<"$A")
[ "$(jq -n "$gy2 < 5")" = true ] || fail "ghost not in view ($gy2)"
shot ghost
step 120
q '{"op":"get","path":"Ghost"}'; gy3=$(jq '.position[1]' <<<"$A")
[ "$(jq -n "$gy3 > $gy2")" = true ] || fail "ghost not leaving ($gy2 -> $gy3)"
echo "ok: ghost in view at $gy2, leaving at $gy3"
for _ in $(seq 1 20); do step 30; [ "$(val ExperimentalPathing Intermission)" = false ] && break; done
expect "intermission over" "$(val ExperimentalPathing Intermission)" false
expect "boat sails off" "$(val GemBoatController finished "$boat")" true
for _ in $(seq 1 10); do step 30; [ "$(active "$boat")" = false ] && break; done
expect "boat gone" "$(active "$boat")" false
expect "pattern obelisks return" "$(patternObelisks)" 1
stop

# --- 4. A hit costs a life, the next the run; death menu one real second later; End Run.
start "$d2"
step 900
touch_ began 540 1250; step 1
# --- 4. A hit costs the trail first, then a life, then the run; death menu one real second later.
q '{"op":"set","component":"DragPlayer","values":{"invincible":false,"extraLives":1}}'
q '{"op":"call","component":"DragPlayer","method":"KillPlayer","args":["Bullet"]}'; step 70
expect "a hit without a trail costs a life" "$(val DragPlayer extraLives)" 0
q '{"op":"call","component":"DragPlayer","method":"KillPlayer","args":["Bullet"]}'; step 1
expect "the last hit kills" "$(val DragPlayer dead)" true
expect "no obelisk after death" "$(enemies)" 0
step 58
expect "death menu not before a second" "$(active Canvas/DeathMenu)" false
step 3
expect "death menu after a second" "$(active Canvas/DeathMenu)" true
expect "message" "$(val Text text Canvas/DeathMenu/Panel/Message)" '"You got shot!"'
shot death_menu
dist=$(val CurrentRunMetrics distanceRan)
q '{"op":"click","path":"Canvas/DeathMenu/Panel/EndRun"}'
step 5
expect "End Run banks the distance" "$(val GameData distanceTravelled)" "$dist"
expect "End Run reloads" "$(val GameData dataLoaded)" false
step 200
expect "banked distance kept after the reload" "$(val GameData distanceTravelled)" "$dist"
stop

[ ! -s "$tmp/errors" ] || { cat "$tmp/errors"; fail "error lines in the log"; }
grep -q '^error' "$tmp/stderr" && { cat "$tmp/stderr"; fail "error lines on stderr"; }
echo "walkthrough passed"
