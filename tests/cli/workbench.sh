#!/usr/bin/env bash
# The pattern lab's workbench through the driver, as a designer uses it: a pattern file of one's
# own on show, edited on disk while the game runs. An edit is picked up within a second of real
# time and the pattern starts again from its first shot; a bad edit (broken JSON, an unknown
# field, a bullet tag that does not exist) is shown as the fault and the running version stays;
# pause holds the game still, a single step is one physics step; speed, rank and seed. No error
# line may be logged.
# Usage: workbench.sh path/to/gemwake [directory for screenshots]
set -euo pipefail
bin="$1"; shots="${2:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"; [ -n "${GW_PID:-}" ] && kill "$GW_PID" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }

coproc GW { "$bin" --drive --headless --seed 3 --scene PatternLab --data-dir "$tmp/data" 2>>"$tmp/stderr"; }
GW_PID=$GW_PID
q() {  # q <json>: one command that must succeed; the answer in $A
    echo "$1" >&"${GW[1]}"
    IFS= read -r A <&"${GW[0]}"
    [[ "$A" == '{'*'"ok":true'* ]] || fail "$1 -> $A"
}
lab=Lab/Emitter
step() { q "{\"op\":\"step\",\"frames\":$1}"; }
val() { q "{\"op\":\"get\",\"path\":\"$lab\",\"component\":\"PatternLab\",\"fields\":[\"$1\"]}"; jq -c ".values.$1" <<<"$A"; }
call() { q "{\"op\":\"call\",\"path\":\"$lab\",\"component\":\"PatternLab\",\"method\":\"$1\",\"args\":${2:-[]}}"; jq -c .result <<<"$A"; }
expect() { [ "$2" = "$3" ] || fail "$1: expected $3, got $2"; ok "$1 = $2"; }
shot() { [ -z "$shots" ] || q "{\"op\":\"screenshot\",\"file\":\"$shots/$1.png\"}"; }

# A pattern of one's own: a ring of `count` bullets every 30 frames.
pattern() {  # pattern <count> [extra fields of the bullet tag]
    cat <<JSON
{"name": "ring", "rotation": [90, 270, 0], "components": [{"type": "BulletPattern", "started": true, "waitBeforeRepeating": 0,
  "fireTags": [{"actions": [
    {"type": 3, "repeatCount": [$1, 0]},
    {"type": 1, "direction": 3, "angle": [$((360 / $1)), 0, 0], "bulletTagIndex": 1},
    {"type": 4},
    {"type": 0, "waitTime": [30, 0, 0]}]}],
  "bulletTags": [{"speed": [3, 0, 0], "templateIndex": 0 ${2:-}}]}]}
JSON
}
file="$tmp/ring.json"
pattern 8 >"$file"

step 1
expect "shown" "$(call Show "[\"$file\"]")" '"Lab/Emitter/ring"'
step 1
expect "the file on show" "$(val file)" "\"$file\""
expect "fault" "$(val fault)" '""'
step 40
expect "first ring and the second" "$(val bulletsFired)" 16

# --- an edit: within a second of real time the pattern starts again with its new ring ---------
restarts=$(val restarts)
step 1; t0=$(jq .realTime <<<"$A")
sleep 0.05  # a new modification time
pattern 12 >"$file"
reloaded=""
for _ in $(seq 1 60); do
    step 1
    if [ "$(val reloads)" = 1 ]; then reloaded=$(jq -n "$(jq .realTime <<<"$A") - $t0"); break; fi
done
[ -n "$reloaded" ] || fail "the edit was not picked up within 60 frames"
[ "$(jq -n "$reloaded <= 1.0")" = true ] || fail "reload took $reloaded s"
ok "reloaded after $reloaded s of real time"
expect "restarted" "$(val restarts)" $((restarts + 1))
q "{\"op\":\"find\",\"tag\":\"Bullet\"}"
[ "$(val bulletsFired)" = 12 ] || fail "the new version's first ring: $(val bulletsFired) shots"
ok "the new version starts with a ring of 12"
shot workbench_reloaded

# --- bad edits: the fault is shown, the running version stays -----------------------------
bad_edit() {  # bad_edit <what> <file text> <part of the fault>
    local fired
    printf '%s' "$2" >"$file"
    step 20
    fault=$(val fault)
    [[ "$fault" == *"$3"* ]] || fail "$1: fault $fault lacks $3"
    expect "$1 keeps the version on show" "$(val reloads)" 1
    fired=$(val bulletsFired); step 40
    [ "$(val bulletsFired)" -gt "$fired" ] || fail "$1: the version on show stopped firing"
    q '{"op":"call","path":"Lab/Emitter","component":"PatternLab","method":"Overlay","args":[]}'
    [[ "$(jq -r .result <<<"$A")" == *"FAULT: "* ]] || fail "$1: the overlay does not show the fault"
    ok "$1: shown as \"$(jq -r . <<<"$fault" | cut -c1-100)\""
}
bad_edit "broken JSON" '{"name": "ring", "components": [' "ring.json"
bad_edit "unknown field" "$(pattern 12 ', "colour": 3')" "colour"
bad_edit "missing bullet tag" "$(pattern 12 | sed 's/"bulletTagIndex": 1/"bulletTagIndex": 5/')" "bullet tag"
shot workbench_fault
pattern 6 >"$file"
step 20
expect "a good edit clears the fault" "$(val fault)" '""'
expect "and reloads" "$(val reloads)" 2

# --- the clock ------------------------------------------------------------------------------
call SetPaused '[true]' >/dev/null
step 1; t=$(jq .time <<<"$A")
step 30
expect "paused: game time stands" "$(jq .time <<<"$A")" "$t"
call Step >/dev/null
step 1
expect "one step" "$(jq -n "($(jq .time <<<"$A") - $t) * 1000 | round")" 20
call SetPaused '[false]' >/dev/null
call SetSpeed '[0.5]' >/dev/null
step 1; expect "half speed" "$(jq .timeScale <<<"$A")" 0.5
call Faster >/dev/null; step 1; expect "faster" "$(jq .timeScale <<<"$A")" 1
echo '{"op":"call","path":"Lab/Emitter","component":"PatternLab","method":"SetSpeed","args":[0]}' >&"${GW[1]}"
IFS= read -r A <&"${GW[0]}"
[[ "$A" == *'"ok":false'* ]] || fail "speed 0 accepted: $A"
ok "speed 0 refused"

# --- rank and seed each start the pattern again ----------------------------------------------
restarts=$(val restarts)
call SetRank '[0.5]' >/dev/null
expect "rank" "$(call Rank)" 0.5
call SetSeed '[42]' >/dev/null
expect "seed" "$(val seed)" 42
expect "restarted twice" "$(val restarts)" $((restarts + 2))

q '{"op":"log"}'
errors=$(jq -r '.lines[] | select(.level=="error") | .text' <<<"$A")
[ -z "$errors" ] || fail "errors logged: $errors"
echo '{"op":"quit"}' >&"${GW[1]}"; wait "$GW_PID" || true
echo "workbench: all passed"
