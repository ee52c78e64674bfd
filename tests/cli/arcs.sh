#!/usr/bin/env bash
# The arc weapon through the driver. In the pattern lab: arc sizes and angles at level 0, an enemy
# turned 90 degrees firing to the right, an enemy with 2 health firing a whole arc of 5 and gone
# at the frame's end, the firing loop's real-time pause under slow motion against the stretched
# pauses inside a pattern, bouncing bullets (two bounces survived, the third ends them, none once
# the course has run sideways), weaving and backwards curve bullets, the preview tool, the screen
# box's two queries. In the Main scene: an arc obelisk's hits take a trail of five and nothing
# else, the next hit kills; the autopilot meets both kinds of enemy. No error line may be logged.
# Usage: arcs.sh path/to/gemwake [directory for screenshots]
set -euo pipefail
bin="$1"; shots="${2:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"; [ -n "${GW_PID:-}" ] && kill "$GW_PID" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }

start() {  # start <scene>
    coproc GW { "$bin" --drive --headless --seed 5 --scene "$1" --data-dir "$tmp/data" 2>>"$tmp/stderr"; }
    GW_PID=$GW_PID
}
raw() {  # raw <json>: one command, the answer in $A whatever it says
    echo "$1" >&"${GW[1]}"
    IFS= read -r A <&"${GW[0]}"
}
q() {  # q <json>: one command that must succeed
    raw "$1"
    [[ "$A" == '{'*'"ok":true'* ]] || fail "$1 -> $A"
    if [[ "$1" == *'"op":"log"'* ]]; then jq -r '.lines[] | select(.level=="error") | .text' <<<"$A" >>"$tmp/errors"; fi
}
stop() { q '{"op":"log"}'; echo '{"op":"quit"}' >&"${GW[1]}"; wait "$GW_PID" || true; }
step() { q "{\"op\":\"step\",\"frames\":$1}"; }
val() { q "{\"op\":\"get\",\"path\":\"$1\",\"component\":\"$2\",\"fields\":[\"$3\"]}"; jq -c ".values.$3" <<<"$A"; }
set_() { q "{\"op\":\"set\",\"path\":\"$1\",\"component\":\"$2\",\"values\":$3}"; }
call() { q "{\"op\":\"call\",\"path\":\"$1\",\"component\":\"$2\",\"method\":\"$3\",\"args\":${4:-[]}}"; jq -c .result <<<"$A"; }
key() { q "{\"op\":\"key\",\"key\":\"$1\"}"; step 1; }
shot() { [ -z "$shots" ] || q "{\"op\":\"screenshot\",\"file\":\"$shots/$1.png\"}"; }
expect() { [ "$2" = "$3" ] || fail "$1: expected $3, got $2"; ok "$1 = $2"; }
near() {  # near <what> <value> <want> <tolerance>
    [ "$(jq -n "($2 - $3) | fabs <= $4")" = true ] || fail "$1: expected $3 +- $4, got $2"
    ok "$1 = $2"
}
# Bullets now standing `r` units (to 0.01) from the point, as screen headings from it, in order.
headings() {  # headings <x> <y> <r> <name>
    q '{"op":"find","tag":"Bullet"}'
    jq -c --argjson x "$1" --argjson y "$2" --argjson r "$3" --arg n "$4" '[.objects[] | select(.name == $n)
        | {dx: (.position[0] - $x), dy: (.position[1] - $y)}
        | select(((.dx * .dx + .dy * .dy) | sqrt) - $r | fabs < 0.01)
        | (atan2(.dx; .dy) * 180 / 3.14159265 | if . < 0 then . + 360 else . end | . * 10 | round / 10)] | sort' <<<"$A"
}
elapsed() { jq .realTime <<<"$A"; }

lab=Lab/ArcModes
enemy=Lab/Arcs/Spot/ArcObelisk

# A fresh arc obelisk, through its first frame; its own loop fires only radius-3 arcs, once,
# so that the arcs called below stand alone.
fresh() {
    for _ in $(seq 1 5); do
        step 1
        q '{"op":"find","tag":"Enemy"}'
        [ "$(jq '.objects | length' <<<"$A")" = 1 ] && [ "$(val "$enemy" EnemyController health)" = 50 ] && break
    done
    step 1  # its first frame: it finds its enemy controller
    set_ "$enemy" BulletSpawner '{"bulletPatterns":["SpawnDelayedArcBullets"],"radius":3,"curBulletFrequency":1000000}'
}

# ---- The pattern lab ----------------------------------------------------------------------
start PatternLab
step 1
q '{"op":"set","tag":"Player","values":{"position":[0,-5,0]}}'
# --- 1. Mode 2 from the keyboard: the arc enemy at the chosen level. Under slow motion the pause
# between patterns stays real seconds, the 0.25 s pauses inside a pattern stretch five times.
call "$lab" ArcLab SetLevel '[0]' >/dev/null
key 2
expect "arc mode" "$(val "$lab" ArcLab mode)" 2
call "$lab" ArcLab SetSlowMotion '[true]' >/dev/null
step 1
t0=$(elapsed)
since() { jq -n "$(elapsed) - $t0"; }
# Jumps `frames`, then looks every 2 frames (for up to 3 real seconds) until the pattern runs.
began() {  # began <pattern> <frames>
    step "$2"
    for _ in $(seq 1 90); do
        [ "$(call "$enemy" BulletSpawner CurrentPattern)" = "\"$1\"" ] && { since; return; }
        step 2
    done
    fail "$1 did not begin"
}
instant=$(began SpawnInstantArcBullets 540)
delayed=$(began SpawnDelayedArcBullets 30)
step 200
for _ in $(seq 1 60); do [ "$(val "$enemy" BulletSpawner shooting)" = false ] && break; step 2; done
delayedEnd=$(since)
multi=$(began SpawnMultiInstantArc 300)
near "first pattern after 2 game seconds (10 real)" "$instant" 10.0 0.1
near "second pattern one real second later" "$delayed" 11.0 0.1
near "three bullets 0.25 game seconds apart (3.75 real)" "$delayedEnd" 14.75 0.1
near "third pattern ten real seconds later, not fifty" "$multi" 21.0 0.1
shot lab_arc_spawner
call "$lab" ArcLab SetSlowMotion '[false]' >/dev/null
q '{"op":"step","frames":1}'; expect "time scale back" "$(jq .timeScale <<<"$A")" 1

# --- 2. Arc sizes and angles at level 0 (count 3), around the enemy at (0, 6).
call "$lab" ArcLab SetMode '[1]' >/dev/null
call "$lab" ArcLab SetMode '[2]' >/dev/null
fresh
set_ "$enemy" BulletSpawner '{"curBulletCount":3,"curBulletSpeed":4}'
call "$enemy" BulletSpawner SpawnInstantArcBullets >/dev/null
expect "an instant arc of 3 at 120, 180 and 240 degrees" "$(headings 0 6 2 ArcBullet)" "[120,180,240]"
step 30
call "$enemy" BulletSpawner OddEvenInstantArcs >/dev/null
expect "the odd arc" "$(headings 0 6 1 ArcBullet)" "[120,180,240]"
for _ in $(seq 1 20); do step 1; h=$(headings 0 6 1 ArcBullet); [ "$h" != "[]" ] && break; done
expect "the even arc of 2 at both ends" "$h" "[120,240]"

# --- 3. Turned 90 degrees toward a player on its right, the enemy fires its arcs to the right.
q '{"op":"set","tag":"Player","values":{"position":[9,6,0]}}'
step 300
q "{\"op\":\"get\",\"path\":\"$enemy\"}"
near "enemy turned" "$(jq '.rotation[2]' <<<"$A")" 90 1
call "$enemy" BulletSpawner SpawnMultiInstantArc >/dev/null
h=$(headings 0 6 1 ArcBullet)
near "right-hand arc, first" "$(jq '.[0]' <<<"$h")" 30 1.5
near "right-hand arc, middle" "$(jq '.[1]' <<<"$h")" 90 1.5
near "right-hand arc, last" "$(jq '.[2]' <<<"$h")" 150 1.5
q '{"op":"set","tag":"Player","values":{"position":[0,-5,0]}}'

# --- 4. With 2 health an instant arc of 5 still fires all 5; the enemy is gone at the frame's end.
five=""
for _ in $(seq 1 20); do
    call "$lab" ArcLab SetMode '[1]' >/dev/null
    call "$lab" ArcLab SetMode '[2]' >/dev/null
    fresh
    set_ "$enemy" EnemyController '{"health":2}'
    set_ "$enemy" BulletSpawner '{"curBulletCount":6,"curBulletSpeed":4}'
    call "$enemy" BulletSpawner SpawnInstantArcBullets >/dev/null
    h=$(headings 0 6 2 ArcBullet)
    n=$(jq length <<<"$h")
    if [ "$n" = 5 ]; then five=yes; break; fi
done
[ -n "$five" ] || fail "no instant arc of 5 in 20 tries"
expect "all five fired" "$n" 5
expect "health paid for each" "$(val "$enemy" EnemyController health)" -3
q "{\"op\":\"get\",\"path\":\"$enemy\"}"; expect "still there in that frame" "$(jq .activeInHierarchy <<<"$A")" true
step 1
full=$(jq '.components[] | select(.type == "EnemyController") | .health' "$(dirname "$bin")/content/templates/enemies/ArcObelisk.json")
expect "a new enemy in its place after the frame" "$(val "$enemy" EnemyController health)" "$full"

# --- 5. Bouncing: two wall bounces survived, the third ends the bullet.
call "$lab" ArcLab FireBouncingRing '[12]' >/dev/null
shot lab_bouncing
bounces=0
for _ in $(seq 1 60); do
    step 10
    raw '{"op":"get","path":"Bouncer 3","component":"OldBullet","fields":["bounceCount"]}'
    [[ "$A" == *'"ok":true'* ]] || break
    bounces=$(jq .values.bounceCount <<<"$A")
done
expect "bounces survived before the third ended it" "$bounces" 2
raw '{"op":"get","path":"Bouncer 3"}'; expect "gone" "$(jq -r .ok <<<"$A")" false
# Once the course has run sideways, none of the bullets in flight bounces again.
step 240
call "$lab" ArcLab FireBouncingRing '[12]' >/dev/null
step 2
set_ PathController ExperimentalPathing '{"curDirection":2}'
step 2
set_ PathController ExperimentalPathing '{"curDirection":0}'
step 2
expect "bouncing given up" "$(val "Bouncer 3" OldBullet canBounce)" false
q '{"op":"get","path":"Bouncer 3"}'; expect "on the layer that meets no wall" "$(jq .layer <<<"$A")" 9
for _ in $(seq 1 60); do
    step 10
    raw '{"op":"get","path":"Bouncer 3","component":"OldBullet","fields":["bounceCount"]}'
    [[ "$A" == *'"ok":true'* ]] || break
    [ "$(jq .values.bounceCount <<<"$A")" = 0 ] || fail "a bullet bounced after the course ran sideways"
done
raw '{"op":"get","path":"Bouncer 3"}'; expect "out through the wall" "$(jq -r .ok <<<"$A")" false

# --- 6. Curve bullets: StandardSin weaves about its path; Backwards flies against its up axis.
key 3
expect "curve mode" "$(val "$lab" ArcLab mode)" 3
step 40
sin=Lab/Curves/SinLane/CurveSin
back=Lab/Curves/BackwardsLane/CurveBackwards
q "{\"op\":\"get\",\"path\":\"$back\"}"; b0=$A
xs=()
for _ in $(seq 1 36); do
    step 5
    q "{\"op\":\"get\",\"path\":\"$sin\"}"; xs+=("$(jq '.position[0]' <<<"$A")")
done
q "{\"op\":\"get\",\"path\":\"$back\"}"; b1=$A
shot lab_curves
expect "backwards bullet's up axis" "$(jq '.rotation[2]' <<<"$b1")" 0
near "backwards bullet keeps its line" "$(jq '.position[0]' <<<"$b1")" 0 0.0001
[ "$(jq -n "$(jq '.position[1]' <<<"$b1") < $(jq '.position[1]' <<<"$b0") - 2")" = true ] || fail "the backwards bullet did not fly down"
ok "backwards bullet flies down, against its up axis"
# The sin lane is turned half round: its right axis is -x, so the bullet sways to x < -3 and back.
swings=$(printf '%s\n' "${xs[@]}" | jq -s '[range(1; length - 1) as $i
    | select((.[$i] - .[$i - 1]) * (.[$i + 1] - .[$i]) < 0)] | length')
widest=$(printf '%s\n' "${xs[@]}" | jq -s 'min')
[ "$swings" -ge 2 ] || fail "the sin bullet did not weave: ${xs[*]}"
near "the sin bullet's widest sway" "$widest" -3.5 0.35
ok "the sin bullet turns back $swings times"

# --- 7. The preview tool: one "Bullet Pattern" per tick, 120/180/240 degrees for three.
key 4
expect "preview mode" "$(val "$lab" ArcLab mode)" 4
set_ Lab/Preview EditorBulletPatternCreator '{"curBulletCount":3,"spawnBullets":true}'
step 1
expect "one pattern object" "$(call "$lab" ArcLab PreviewCount)" 1
expect "its bullets" "$(headings 0 0 5 PreviewMarker)" "[120,180,240]"
expect "its info" "$(val "Bullet Pattern" BulletPatternInfo BulletCount)" 3
expect "tick cleared" "$(val Lab/Preview EditorBulletPatternCreator spawnBullets)" false
key Space
step 1  # the tool looks at its flag in the next frame
expect "a further one per tick" "$(call "$lab" ArcLab PreviewCount)" 2
shot lab_preview
q '{"op":"log"}'
[ "$(jq '[.lines[] | select(.text == "SpawnInstantArcBullets")] | length' <<<"$A")" = 2 ] || fail "log lines: $A"
ok "a log line per build"

# --- 8. The screen box: outside only beyond a wall; the safe point 3 units inside, or zero past 100.
expect "inside" "$(call Walls CamColliders isOutSideBox '[[0,0,0]]')" false
expect "beyond the top wall" "$(call Walls CamColliders isOutSideBox '[[0,12,0]]')" true
p=$(call Walls CamColliders FindPointInBox '[[0,50,0]]')
expect "point inside toward the top" "$(jq -c 'map(. * 100 | round / 100)' <<<"$p")" "[0,6.6,0]"
q '{"op":"set","path":"Walls/Top","values":{"position":[0,150,0]}}'
step 1
expect "no wall within 100 units" "$(call Walls CamColliders FindPointInBox '[[0,50,0]]')" "[0,0,0]"
stop

# ---- The Main scene: an arc obelisk's hits on the real character ---------------------------
start Main
step 900
# The arc obelisk alone: it takes the pattern obelisk's place here, so no pattern fires beside it.
set_ Enemies EnemySpawner '{"obelisk":["templates/enemies/ArcObelisk.json"],"arcObeliskChance":0,"obeliskSpawnLocations":["Enemies/Spawn2"]}'
set_ DifficultyController ExperimentalDifficulty '{"curLevel":0}'
q '{"op":"touch","phase":"began","x":540,"y":600}'; step 1
expect "run started" "$(val Player DragPlayer started)" true
q '{"op":"find","tag":"Enemy"}'; expect "the obelisk is an arc obelisk" "$(jq -r '.objects[0].name' <<<"$A")" ArcObelisk
# The trail holds references to objects; five spare spawn markers stand in for five gems.
set_ Player DragPlayer '{"extraLives":0,"invincible":false,"gemsCollected":["Enemies/Spawn0","Enemies/Spawn1","Enemies/Spawn3","Enemies/Spawn4","Enemies/Spawn5"]}'
# Frame by frame from just before the first arc (2 s in): the arc's middle bullet arrives first,
# its neighbours a quarter second later.
step 90
for _ in $(seq 1 600); do step 1; [ "$(val Player DragPlayer gemsCollected)" = "[]" ] && break; done
expect "the hit took the trail of five" "$(val Player DragPlayer gemsCollected)" "[]"
expect "and no life" "$(val Player DragPlayer extraLives)" 0
expect "and not the run" "$(val Player DragPlayer dead)" false
step 1
raw '{"op":"get","path":"Enemies/Spawn4"}'; expect "each trail object destroyed" "$(jq -r .ok <<<"$A")" false
shot main_arc_obelisk
for _ in $(seq 1 90); do step 10; [ "$(val Player DragPlayer dead)" = true ] && break; done
expect "the next hit kills" "$(val Player DragPlayer dead)" true
step 70
expect "message" "$(val Canvas/DeathMenu/Panel/Message Text text)" '"You got shot!"'
stop

# The autopilot's minute and a half of Main meets both kinds of enemy and logs no error.
totals=$("$bin" --headless --autoplay --seconds 90 --seed 5 --data-dir "$tmp/auto" 2>>"$tmp/stderr" | tail -1)
[ "$(jq '.enemies.pattern > 0 and .enemies.arc > 0 and .errors == 0 and .faults == 0' <<<"$totals")" = true ] ||
    fail "autopilot: $totals"
ok "autopilot met $(jq -c .enemies <<<"$totals")"

[ ! -s "$tmp/errors" ] || { cat "$tmp/errors"; fail "error lines in the log"; }
grep -q '^error' "$tmp/stderr" && { cat "$tmp/stderr"; fail "error lines on stderr"; }
echo "arcs walkthrough passed"
