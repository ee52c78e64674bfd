# Sourced by the web build's scripts: where the dependency cache lives and what is in it.
# The cache is outside the work tree by default, so a fresh checkout or `git clean` never costs a
# rebuild of the libraries; GEMWAKE_WEB_CACHE moves it (it must not be inside the repository).
GEMWAKE_WEB_CACHE="${GEMWAKE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gemwake-web}"
# Everything built for the browser is installed here: include/, lib/, lib/cmake/, lib/pkgconfig/.
GEMWAKE_WEB_PREFIX="$GEMWAKE_WEB_CACHE/prefix"
# Wraps emscripten's toolchain so that find_package() looks in the prefix first (see deps.sh).
GEMWAKE_WEB_TOOLCHAIN="$GEMWAKE_WEB_PREFIX/share/gemwake-web/toolchain.cmake"
# emcc's JavaScript passes need Debian's node-acorn from /usr/share/nodejs, which only Debian's
# own node searches by itself. Set whether or not the folder exists yet: on a fresh machine deps.sh
# installs emscripten and node-acorn after this file has been read.
case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
esac
