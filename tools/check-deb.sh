#!/usr/bin/env bash
# check-deb.sh [DEB]: installs the package on a clean, minimal Debian 12 and runs it there, as a new
# user would. Needs root (debootstrap and chroot) and the network (Debian's mirror). The first run
# makes build/chroot/bookworm (about 40 s and 210 MB); later runs copy it, so each check starts
# clean. In the copy, as an ordinary user, it:
#   - installs DEB (default: build/package/gemwake_*.deb) with apt-get install ./gemwake_*.deb;
#   - runs the desktop entry's command with no display (it must say so and exit 4);
#   - runs that command headless from the home folder, with a screenshot, and the pattern check;
#   - with --window, also installs Xvfb in the copy and runs the command in a window for four
#     seconds, then a few frames with a screenshot.
# Screenshots land in build/chroot/shots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
window=""
deb=""
for a in "$@"; do
    case "$a" in
        --window) window=yes ;;
        *) deb="$a" ;;
    esac
done
[ -n "$deb" ] || deb=$(ls "$root"/build/package/gemwake_*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || { echo "check-deb: no package; build one with tools/package.sh" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-deb: needs root (debootstrap, chroot)" >&2; exit 1; }

base="$root/build/chroot/bookworm"
work="$root/build/chroot/check"
shots="$root/build/chroot/shots"
if [ ! -x "$base/bin/sh" ]; then
    command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >&2
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >&2
fi
rm -rf "$work"
cp -a "$base" "$work"
mkdir -p "$shots"
cp /etc/resolv.conf "$work/etc/resolv.conf"
cp "$deb" "$work/tmp/"
mount -t proc proc "$work/proc"
trap 'umount "$work/proc" 2>/dev/null || true' EXIT
in_root() { chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() { chroot "$work" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/home/player su player -c "cd ~ && $1"; }

in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y ./$(basename "$deb")" >"$work/tmp/install.log" 2>&1 ||
    { cat "$work/tmp/install.log"; exit 1; }
grep -E '^(Need to get|After this operation)' "$work/tmp/install.log" || true
in_root useradd -m player
exec_cmd=$(sed -n 's/^Exec=//p' "$work"/usr/share/applications/*.desktop)
echo "menu command: $exec_cmd"

set +e
as_user "$exec_cmd" >"$shots/no-display.txt" 2>&1; status=$?
set -e
cat "$shots/no-display.txt"
[ "$status" -eq 4 ] && grep -q -- "--headless" "$shots/no-display.txt" ||
    { echo "check-deb: without a display: status $status"; exit 1; }
as_user "$exec_cmd --version"
as_user "$exec_cmd --headless --frames 600 --screenshot /tmp/headless.png"
as_user "$exec_cmd --check-patterns" | tail -1
cp "$work/tmp/headless.png" "$shots/"

if [ -n "$window" ]; then
    in_root apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null 2>&1
    # Xvfb's GL drawables do not follow a window's resize, so the window's own screenshot is taken
    # with SDL's software renderer; the game's window code is the same.
    as_user "xvfb-run -a -s '-screen 0 720x1280x24' sh -c 'SDL_AUDIODRIVER=dummy timeout 4 $exec_cmd; echo \"window ran until stopped: status \$?\"'"
    as_user "SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24' $exec_cmd --frames 300 --screenshot /tmp/window.png"
    as_user "SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 720x1280x24' $exec_cmd --fullscreen --frames 300 --screenshot /tmp/fullscreen.png"
    cp "$work/tmp/window.png" "$work/tmp/fullscreen.png" "$shots/"
fi
echo "check-deb: $(basename "$deb") installed and ran on a clean Debian 12; screenshots in $shots"
