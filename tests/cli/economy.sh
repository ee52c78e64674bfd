#!/usr/bin/env bash
# What gems buy and what advertisements do, seen through the driver in the Main scene: the banner
# on the menu (and never after HideBanner while it waits), the shop's purchases and refusals, the
# ability slots and the three abilities, the clearing wave, the continue with every fault mode, and
# the interstitial on the fifth counted play with its count kept across a restart. No error line
# may be logged.
# Usage: economy.sh path/to/gemwake [directory for screenshots]
set -euo pipefail
bin="$1"; shots="${2:-}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"; [ -n "${GW_PID:-}" ] && kill "$GW_PID" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start() {  # start <data dir>
    coproc GW { "$bin" --drive --headless --seed 5 --data-dir "$1" 2>>"$tmp/stderr"; }
    GW_PID=$GW_PID
}
q() {  # q <json>: send one command, the answer in $A
    echo "$1" >&"${GW[1]}"
    IFS= read -r A <&"${GW[0]}"
    [ "$(jq -r .ok <<<"$A")" = true ] || fail "$1 -> $A"
    if [[ "$1" == *'"op":"log"'* ]]; then jq -r '.lines[] | select(.level=="error") | .text' <<<"$A" >>"$tmp/errors"; fi
}
stop() { q '{"op":"log"}'; echo '{"op":"quit"}' >&"${GW[1]}"; wait "$GW_PID" || true; }
val() { q "{\"op\":\"get\",\"component\":\"$1\",\"fields\":[\"$2\"]${3:+,\"path\":\"$3\"}}"; jq -c ".values.$2" <<<"$A"; }
set_() { q "{\"op\":\"set\",\"component\":\"$1\",\"values\":$2${3:+,\"path\":\"$3\"}}"; }
call() { q "{\"op\":\"call\",\"component\":\"$1\",\"method\":\"$2\",\"args\":${3:-[]}${4:+,\"path\":\"$4\"}}"; }
click() { q "{\"op\":\"click\",\"path\":\"$1\"}"; }
advert() { q "{\"op\":\"advert\"${1:+,$1}}"; }
step() { q "{\"op\":\"step\",\"frames\":$1}"; }
active() { q "{\"op\":\"get\",\"path\":\"$1\"}"; jq -r .activeInHierarchy <<<"$A"; }
touch_() { q "{\"op\":\"touch\",\"phase\":\"$1\",\"x\":$2,\"y\":$3}"; step 1; }
trail() { q '{"op":"get","component":"DragPlayer","fields":["gemsCollected"]}'; jq '.values.gemsCollected | length' <<<"$A"; }
shot() { [ -z "$shots" ] || q "{\"op\":\"screenshot\",\"file\":\"$shots/$1.png\"}"; }
expect() { [ "$2" = "$3" ] || fail "$1: expected $3, got $2"; echo "ok: $1 = $2"; }
until_() {  # until_ <max tens of frames> <jq test on the advert answer>
    for _ in $(seq 1 "$1"); do advert; [ "$(jq "$2" <<<"$A")" = true ] && return 0; step 10; done
    fail "not within $1 frames: $2"
}
shop_slot() { echo "Canvas/Shop/Panel/Card/Slots/Slot$1"; }
offer() {  # offer <slot> <item>: the slot sells this item at its next opening
    set_ PowerupListings "{\"randomizeItem\":false,\"curItemID\":$2}" "$(shop_slot "$1")"
}
open_shop() { call DeathMenuShow ShowDeathMenu '[]' Canvas/Shop; step 1; }
close_shop() { click Canvas/Shop/Panel/Card/Close; step 1; }
counter() { q '{"op":"get","path":"Canvas/Shop/Panel/Card/Gems/Value","component":"Text","fields":["text"]}'; jq -r .values.text <<<"$A"; }
icon() { q '{"op":"get","path":"Canvas/HUD/Abilities/'"$1"'/Icon","component":"Image","fields":["sprite"]}'; jq -r .values.sprite <<<"$A"; }

# --- 1. The banner: up on the menu once ready; HideBanner while it waits means it never shows.
d1="$tmp/one"; mkdir -p "$d1"; start "$d1"
advert '"configure":{"fault":"never ready"}'
step 900
expect "banner waiting on the menu" "$(advert; jq .banner.visible <<<"$A")" false
expect "the start button works without a banner" "$(val Button interactable Canvas/MainMenu/StartLevel)" true
call BannerAds HideBanner
advert '"configure":{"fault":"none","readyDelaySeconds":0.5}'
step 120
expect "the placement is ready" "$(advert; jq .ready.generalBanner <<<"$A")" true
expect "a banner hidden while it waited never shows" "$(advert; jq .banner.visible <<<"$A")" false
stop
d2="$tmp/two"; mkdir -p "$d2"; start "$d2"
step 900
expect "banner up on the menu" "$(advert; jq .banner.visible <<<"$A")" true
expect "at the bottom centre" "$(advert; jq -r .banner.position <<<"$A")" "bottom centre"
shot menu_banner

# --- 2. A run: gems into the trail (a wide pickup circle and quick gems), then the shop.
touch_ began 540 1250
expect "a tap starts the run" "$(val DragPlayer started)" true
expect "the run hides the banner" "$(advert; jq .banner.visible <<<"$A")" false
set_ DragPlayer '{"invincible":true}'
set_ GemSpawner '{"gemSpawnTimer":0.05,"spawnChance":1000,"initSpawnChance":1000}'
set_ CircleCollider2D '{"radius":80}' Player
for _ in $(seq 1 400); do n=$(trail); [ "$n" -ge 10 ] && break; step $(( n < 8 ? 3 : 1 )); done
set_ CircleCollider2D '{"radius":0.28}' Player
set_ GemSpawner '{"gemSpawnTimer":5,"spawnChance":20,"initSpawnChance":5}'
expect "trail gems" "$(trail)" 10
offer 0 1; offer 1 3; offer 2 -1
open_shop
expect "shop counter on opening" "$(counter)" 10
click "$(shop_slot 0)/Buy"
expect "trail after buying minimize for 5" "$(trail)" 5
expect "shop counter after buying" "$(counter)" 5
expect "the bought ability fills slot 0" "$(val DragPlayer storedAbilities)" "[1,-1]"
expect "HUD slot image" "$(icon Use)" "sprites/ui/ability_minimize.svg"
expect "sold out" "$(active "$(shop_slot 0)/SoldOut")" true
shot shop_sold
click "$(shop_slot 1)/Buy"
expect "20 with 5 gems buys nothing" "$(trail)/$(counter)/$(val DragPlayer storedAbilities)" "5/5/[1,-1]"
click "$(shop_slot 2)/Buy"
expect "an empty slot buys nothing" "$(trail)/$(counter)/$(val DragPlayer extraLives)" "5/5/0"
close_shop
call DragPlayer MakePurchase '[1, 9]'  # one gem spent on nothing: four left
offer 0 0
open_shop
expect "shop counter with four" "$(counter)" 4
click "$(shop_slot 0)/Buy"
expect "a life for 5 with 4 gems changes nothing" "$(trail)/$(counter)/$(val DragPlayer extraLives)" "4/4/0"
expect "still on offer" "$(val Button interactable "$(shop_slot 0)/Buy")" true
close_shop

# --- 3. The slots: buying 1, 2, 3 leaves (2, 3); using one starts it and moves the next up.
set_ DragPlayer '{"storedAbilities":[-1,-1],"abilityDuration":1}'
for a in 1 2 3; do call DragPlayer MakePurchase "[0, $a]"; done
expect "slots after buying 1, 2, 3" "$(val DragPlayer storedAbilities)" "[2,3]"
expect "HUD images" "$(icon Use) $(icon Next)" "sprites/ui/ability_slow.svg sprites/ui/ability_invincible.svg"
shot hud_slots
touch_ ended 540 1250
click Canvas/HUD/Abilities/Use
expect "slow motion started" "$(val DragPlayer slowMotion)" true
expect "slots moved up" "$(val DragPlayer storedAbilities)" "[3,-1]"
expect "HUD images moved up" "$(icon Use) $(icon Next)" "sprites/ui/ability_invincible.svg null"
touch_ began 540 1250
q '{"op":"step","frames":1}'; expect "a touch keeps slow motion" "$(jq .timeScale <<<"$A")" 0.20000000298023224
for _ in $(seq 1 400); do step 5; [ "$(val DragPlayer slowMotion)" = false ] && break; done
q '{"op":"step","frames":1}'; expect "ended with the finger down" "$(jq .timeScale <<<"$A")" 1
set_ DragPlayer '{"invincible":false}'
click Canvas/HUD/Abilities/Use
expect "invincible" "$(val DragPlayer invincible)" true
expect "gray" "$(val SpriteRenderer color Player/Skin)" "[0.5,0.5,0.5,1]"
call DragPlayer KillPlayer '["Bullet"]'
expect "a hit does nothing" "$(val DragPlayer dead)/$(val DragPlayer extraLives)" "false/0"
# Looked at as it ends: the obelisks keep firing, and a later hit would flash the skin red.
for _ in $(seq 1 40); do step 5; [ "$(val DragPlayer invincible)" = false ] && break; done
expect "white again" "$(val SpriteRenderer color Player/Skin)" "[1,1,1,1]"
call DragPlayer MakePurchase '[0, 1]'
q '{"op":"get","path":"Player"}'; scale=$(jq '.localScale[0]' <<<"$A")
click Canvas/HUD/Abilities/Use
q '{"op":"get","path":"Player"}'
expect "minimized" "$(jq -n "$(jq '.localScale[0]' <<<"$A") / $scale * 100 | round")" 60
step 90
q '{"op":"get","path":"Player"}'; expect "back to size" "$(jq '.localScale[0]' <<<"$A")" "$scale"

# --- 4. An absorbed hit starts the clearing wave; no bullet stays inside it.
set_ DragPlayer '{"extraLives":1,"invincible":false}'
call DragPlayer KillPlayer '["Bullet"]'
expect "the wave runs" "$(val BulletClear enabled Player/ClearWave)" true
step 40
r=$(val CircleCollider2D radius Player/ClearWave)
q '{"op":"get","path":"Player"}'; px=$(jq '.position[0]' <<<"$A"); py=$(jq '.position[1]' <<<"$A")
q '{"op":"find","tag":"Bullet"}'
inside=$(jq "[.objects[] | select(((.position[0]-($px))*(.position[0]-($px)) + (.position[1]-($py))*(.position[1]-($py))) < ($r - 0.5)*($r - 0.5))] | length" <<<"$A")
expect "bullets inside a wave of radius $r" "$inside" 0

# --- 5. Continue: the rewarded advertisement, the world paused under it, the revive after it.
advert '"configure":{"readyDelaySeconds":0.5,"rewardedSeconds":1.5}'
step 60
continue_with() {  # continue_with <fault> <result of the rewarded view>
    advert "\"configure\":{\"fault\":\"$1\"}"
    set_ DragPlayer '{"invincible":false,"extraLives":0,"gemsCollected":[]}'
    call DragPlayer KillPlayer '["Bullet"]'
    step 70
    expect "death menu ($1)" "$(active Canvas/DeathMenu)" true
    dist=$(val CurrentRunMetrics distanceRan)
    q '{"op":"step","frames":1}'; frame=$(jq .frame <<<"$A")
    touch_ ended 540 1250
    click Canvas/DeathMenu/Panel/Continue
    if [ "$1" = "none" ]; then
        expect "rewarded advertisement up" "$(advert; jq -r .showing.placement <<<"$A")" rewardedVideo
        shot rewarded
        q '{"op":"step","frames":60}'
        expect "no game frame under it" "$(jq .frame <<<"$A")" "$((frame + 1))"
    fi
    until_ 60 '.showing == null'
    step 2  # the service says so at the start of the next frame; the revive is one frame after the view
    expect "the view's result ($1)" "$(advert; jq -r '[.notifications[] | select(.finished == "rewardedVideo")] | last | .result' <<<"$A")" "$2"
    expect "the menu went with the continue ($1)" "$(active Canvas/DeathMenu)" false
    expect "revived ($1)" "$(val DragPlayer dead)/$(val DragPlayer started)" "false/false"
    expect "the run's distance kept ($1)" "$(val CurrentRunMetrics distanceRan)" "$dist"
    touch_ began 540 1250
    expect "the next touch runs on ($1)" "$(val DragPlayer started)" true
}
continue_with none finished
continue_with "never ready" failed
continue_with skipped skipped
continue_with error failed
continue_with failed failed
advert '"configure":{"fault":"none"}'

# --- 6. End Run; the fifth counted play shows the interstitial; the count survives a restart.
set_ DragPlayer '{"invincible":false,"extraLives":0,"gemsCollected":[]}'
call DragPlayer KillPlayer '["Bullet"]'; step 70
click Canvas/DeathMenu/Panel/EndRun; step 900
expect "one play counted" "$(val AdsManager playCounter)" 1
set_ AdsManager '{"playCounter":4}'
call GameData SaveGame
stop
start "$d2"
step 900
expect "the count after a restart" "$(val AdsManager playCounter)" 4
touch_ began 540 1250
expect "the fifth play shows the interstitial" "$(advert; jq -r .showing.placement <<<"$A")" video
expect "and starts the count again" "$(val AdsManager playCounter)" 0
shot interstitial
advert '"press":"close"'
step 1
expect "closed" "$(advert; jq .showing <<<"$A")" null
stop

[ ! -s "$tmp/errors" ] || { cat "$tmp/errors"; fail "error lines in the log"; }
grep -q '^error' "$tmp/stderr" && { cat "$tmp/stderr"; fail "error lines on stderr"; }
echo "economy passed"
