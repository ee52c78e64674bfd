#!/usr/bin/env bash
# package.sh: builds the game for /usr and makes build/package/gemwake_VERSION_ARCH.deb (stripped;
# its dependencies read off the libraries it links by dpkg-shlibdeps). Install it with
#   sudo apt-get install ./build/package/gemwake_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh" dpkg-dev file
"$root/tools/build.sh" package
cd "$root/build/package"
rm -f gemwake_*.deb
# CPack's chatter goes to a log, shown only when it fails.
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(ls gemwake_*.deb)
echo "package: $root/build/package/$deb ($(du -h "$deb" | cut -f1))"
