#!/usr/bin/env bash
# Installs the build into a DESTDIR and plays the installed game from another folder, the way a
# package would run it: the desktop entry's command exists, the binary is stripped, the game finds
# its content where the install put it (nothing points it there), draws the Main scene and passes
# its pattern check. The desktop entry and the AppStream metadata validate, and the manual page
# covers every option, variable and exit code that --help lists. Then the installed tree is
# moved as a whole and the game plays again.
# Usage: installed_game.sh BUILD_DIR
set -euo pipefail
build="$1"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset GEMWAKE_CONTENT_DIR GEMWAKE_DATA_DIR XDG_DATA_HOME SDL_VIDEODRIVER
export HOME="$tmp/home" SDL_AUDIODRIVER=dummy
mkdir -p "$HOME" "$tmp/elsewhere"

DESTDIR="$tmp/root" cmake --install "$build" --strip >/dev/null
desktop=$(find "$tmp/root" -path '*/share/applications/*.desktop')
metainfo=$(find "$tmp/root" -path '*/share/metainfo/*.metainfo.xml')
manpage=$(find "$tmp/root" -path '*/man6/gemwake.6.gz')
[ -n "$desktop" ] && [ -n "$metainfo" ] && [ -n "$manpage" ] || fail "desktop entry, metadata or manual page not installed"
exec_cmd=$(sed -n 's/^Exec=//p' "$desktop")
game="$tmp/root$exec_cmd"
[ -x "$game" ] || fail "the desktop entry's command $exec_cmd is not installed"
readelf -S "$game" | grep -q '\.debug_info' && fail "the installed game is not stripped"
find "$tmp/root" -name '*.md' | grep -q . && fail "notes installed with the content"

desktop-file-validate "$desktop" || fail "desktop entry"
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.txt" 2>&1 || { cat "$tmp/appstream.txt"; fail "AppStream metadata"; }

play() {  # play <game>: from another folder, headless, with a screenshot of the Main scene
    rm -f "$tmp/shot.png"
    (cd "$tmp/elsewhere" && "$1" --headless --scene Main --frames 240 --screenshot "$tmp/shot.png") ||
        fail "$1 did not play"
    [ "$(od -An -tx1 -j16 -N8 "$tmp/shot.png" | tr -d ' \n')" = "0000021c000003c0" ] || fail "screenshot is not 540x960"
    # A blank frame packs into a few kilobytes; the Main scene's loading screen does not.
    [ "$(stat -c %s "$tmp/shot.png")" -gt 20000 ] || fail "screenshot looks blank"
    (cd "$tmp/elsewhere" && "$1" --check-patterns) >"$tmp/patterns.txt" || { cat "$tmp/patterns.txt"; fail "pattern check"; }
    grep -Eq '^[1-9][0-9]* pattern file\(s\) checked, 0 fault\(s\)$' "$tmp/patterns.txt" || fail "no patterns checked"
}
play "$game"
echo "ok: installed game played from $tmp/elsewhere"

# The manual page says what --help says.
"$game" --help >"$tmp/help.txt"
zcat "$manpage" | sed 's/\\-/-/g' >"$tmp/man.txt"
for option in $(sed '/^Environment:/,$d' "$tmp/help.txt" | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qF -- "$option" "$tmp/man.txt" || fail "the manual page does not mention $option"
done
for variable in $(sed -n '/^Environment:/,/^Exit status:/p' "$tmp/help.txt" | grep -oE '^  [A-Z_]+' ); do
    grep -q "^\.B $variable$" "$tmp/man.txt" || fail "the manual page does not describe $variable"
done
for code in $(sed -n '/^Exit status:/,$p' "$tmp/help.txt" | grep -oE '^  [0-9]+'); do
    grep -q "^\.B $code$" "$tmp/man.txt" || fail "the manual page does not describe exit status $code"
done
echo "ok: desktop entry, metadata and manual page"

# A moved installation still finds its content.
mv "$tmp/root" "$tmp/moved"
play "$tmp/moved$exec_cmd"
echo "ok: moved installation played"
