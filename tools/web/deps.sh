#!/usr/bin/env bash
# deps.sh [--refresh]: the browser build's libraries, built once into the cache (see env.sh).
#
# Installs emscripten and the header-only libraries from Debian, fetches the Debian source packages
# of the compiled ones (adding a deb-src entry when apt has none) and builds them with emcc as static
# libraries into $GEMWAKE_WEB_PREFIX. Nothing is downloaded while building: emscripten's own ports
# would fetch from the network, so none is used.
#
# Quiet and quick when everything is built already. A library is rebuilt when its recipe below,
# the compiler or a library it builds on changed; --refresh also fetches newer Debian sources.
# Build logs: $GEMWAKE_WEB_CACHE/logs/; build times: $GEMWAKE_WEB_CACHE/timings.tsv.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=env.sh
source "$here/env.sh"

refresh=0
for arg in "$@"; do
  case "$arg" in
    --refresh) refresh=1 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "deps.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done

say() { echo "web deps: $*" >&2; }
die() { say "$*"; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

cache="$GEMWAKE_WEB_CACHE"
prefix="$GEMWAKE_WEB_PREFIX"
toolchain="$GEMWAKE_WEB_TOOLCHAIN"

# The cache holds gigabytes of sources and builds: keep it out of the repository's history.
mkdir -p "$cache"
cache="$(cd "$cache" && pwd -P)"
case "$cache/" in
  "$(cd "$root" && pwd -P)/"*)
    git -C "$root" check-ignore -q "$cache" ||
      die "GEMWAKE_WEB_CACHE=$cache is inside the repository and not ignored by git; move it out" ;;
esac
mkdir -p "$cache/src" "$cache/build" "$cache/stamps" "$cache/logs" "$prefix"

# ---- Debian packages ------------------------------------------------------------------------------

packages=(emscripten cmake ninja-build pkg-config dpkg-dev xz-utils
  libglm-dev nlohmann-json3-dev libcli11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >&2
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# ---- Debian sources ----------------------------------------------------------------------------
# apt-get source needs deb-src entries. When apt has none, they go into one file of ours that
# mirrors the release's own deb entries, so removing that file (and running apt-get update) undoes
# it exactly.

srclist_dir=/etc/apt/sources.list.d
srclist="$srclist_dir/gemwake-deb-src.sources"
legacy_srclist="$srclist_dir/gemwake-deb-src.list"

apt_has_sources() {
  local out
  out="$(apt-cache showsrc zlib 2>/dev/null || true)"
  [[ "$out" == *"Package: "* ]]
}

# deb822 stanzas of the running release (their suites start with its codename), as deb-src.
mirror_deb822() {
  local codename="$1"; shift
  awk -v codename="$codename" '
    BEGIN { RS = ""; FS = "\n" }
    {
      types = ""; suites = ""; enabled = "yes"; n = 0
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/ || line !~ /^[A-Za-z-]+:/) continue
        key = tolower(substr(line, 1, index(line, ":") - 1))
        val = substr(line, index(line, ":") + 1); sub(/^[ \t]+/, "", val)
        if (key == "types") types = val
        else if (key == "enabled") enabled = tolower(val)
        else {
          if (key == "suites") suites = val
          kept[++n] = line
        }
      }
      if (enabled == "no" || (" " types " ") !~ / deb /) next
      ns = split(suites, s, /[ \t]+/)
      if (ns == 0) next
      for (j = 1; j <= ns; j++) if (index(s[j], codename) != 1) next
      if (out++) print ""
      print "Types: deb-src"
      for (j = 1; j <= n; j++) print kept[j]
    }' "$@"
}

# One-line entries of the running release, as deb-src.
mirror_legacy() {
  local codename="$1"; shift
  awk -v codename="$codename" '
    $1 != "deb" { next }
    {
      # deb [options] uri suite components...
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if (index($(i + 1), codename) != 1) next
      sub(/^deb[ \t]+/, "deb-src "); print
    }' "$@"
}

ensure_deb_src() {
  apt_has_sources && return 0
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || die "cannot tell the Debian release from /etc/os-release"
  if [ ! -e "$srclist" ] && [ ! -e "$legacy_srclist" ]; then
    local deb822=() legacy=() f body
    for f in "$srclist_dir"/*.sources; do [ -e "$f" ] && deb822+=("$f"); done
    for f in /etc/apt/sources.list "$srclist_dir"/*.list; do [ -e "$f" ] && legacy+=("$f"); done
    local header="# deb-src entries for the web build's tools/web/deps.sh, mirroring this release's deb
# entries. Remove this file and run apt-get update to undo."
    if [ ${#deb822[@]} -gt 0 ]; then
      body="$(mirror_deb822 "$codename" "${deb822[@]}")"
      if [ -n "$body" ]; then
        say "adding $srclist"
        printf '%s\n%s\n' "$header" "$body" | $sudo tee "$srclist" >/dev/null
      fi
    fi
    if [ ${#legacy[@]} -gt 0 ]; then
      body="$(mirror_legacy "$codename" "${legacy[@]}")"
      if [ -n "$body" ]; then
        say "adding $legacy_srclist"
        printf '%s\n%s\n' "$header" "$body" | $sudo tee "$legacy_srclist" >/dev/null
      fi
    fi
    [ -e "$srclist" ] || [ -e "$legacy_srclist" ] ||
      die "no apt entry for $codename found to mirror as deb-src; add a deb-src line and run again"
  fi
  $sudo apt-get update -qq >&2
  apt_has_sources || die "apt still lists no source packages after adding $srclist; see apt-get update"
}

# The versions of a source package that apt knows, newest first.
source_versions() {
  local v out=() i j
  while read -r v; do
    for i in "${out[@]+"${out[@]}"}"; do [ "$i" = "$v" ] && continue 2; done
    out+=("$v")
  done < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p')
  for ((i = 0; i < ${#out[@]}; i++)); do
    for ((j = i + 1; j < ${#out[@]}; j++)); do
      if dpkg --compare-versions "${out[j]}" gt "${out[i]}"; then
        v="${out[i]}"; out[i]="${out[j]}"; out[j]="$v"
      fi
    done
  done
  printf '%s\n' "${out[@]+"${out[@]}"}"
}

# Unpacks Debian's source package (with Debian's patches applied) into $cache/src/<name>/tree,
# once. Prints the tree. The newest version is taken; when a mirror cannot serve it (a security
# archive without sources, say), the newest one it can serve, with a warning.
fetch() {
  local pkg="$1" dir="$cache/src/$pkg"
  if [ -f "$dir/version" ] && [ "$refresh" -eq 0 ]; then
    echo "$dir/tree"; return 0
  fi
  ensure_deb_src
  local versions=() v
  while read -r v; do versions+=("$v"); done < <(source_versions "$pkg")
  [ ${#versions[@]} -gt 0 ] || die "apt has no source package $pkg"
  if [ -f "$dir/version" ] && [ "$(cat "$dir/version")" = "${versions[0]}" ]; then
    echo "$dir/tree"; return 0
  fi
  local log="$cache/logs/$pkg.fetch.log" got=""
  : >"$log"
  for v in "${versions[@]}"; do
    rm -rf "$dir.new"
    mkdir -p "$dir.new/dl"
    if (cd "$dir.new/dl" && apt-get source -qq "$pkg=$v") >>"$log" 2>&1; then got="$v"; break; fi
  done
  [ -n "$got" ] || { tail -n 20 "$log" >&2; die "apt-get source $pkg failed for every version apt lists"; }
  if [ "$got" = "${versions[0]}" ]; then
    say "fetched the source of $pkg $got"
  else
    say "warning: the source of $pkg ${versions[0]} cannot be fetched; using $got (see $log)"
  fi
  local tree
  tree="$(find "$dir.new/dl" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -n "$tree" ] || die "apt-get source $pkg unpacked nothing"
  mv "$tree" "$dir.new/tree"
  # The tarballs are not needed once unpacked; the .dsc says where the tree came from.
  find "$dir.new/dl" -maxdepth 1 -type f ! -name '*.dsc' -delete
  echo "$got" >"$dir.new/version"
  rm -rf "$dir"
  mv "$dir.new" "$dir"
  echo "$dir/tree"
}

# ---- building -------------------------------------------------------------------------------------

# The toolchain file lives in the prefix and finds the prefix from where it lies.
mkdir -p "$(dirname "$toolchain")"
cmp -s "$here/cmake/toolchain.cmake" "$toolchain" 2>/dev/null || cp "$here/cmake/toolchain.cmake" "$toolchain"

emcc_version="$(emcc -dumpversion 2>/dev/null || true)"
[ -n "$emcc_version" ] || die "emcc does not run"

# Flags for every library: optimised, and with C++ exceptions able to pass through (the game
# catches content errors), which emcc turns off by default.
common_cflags="-O2"
common_cxxflags="-O2 -fexceptions"

cmake_build() {
  local name="$1" src="$2"; shift 2
  local build="$cache/build/$name"
  rm -rf "$build"
  emcmake cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_C_FLAGS_RELEASE="$common_cflags" \
    -DCMAKE_CXX_FLAGS_RELEASE="$common_cxxflags" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" || return 1
  cmake --build "$build" || return 1
  cmake --install "$build"
}

# SDL2_image, _ttf and _mixer of this vintage export only Name::Name-static from a static build,
# while the desktop build links Name::Name: give the static build that name too, as later releases
# do. Their static targets also leave SDL2 out of what they link; the name brings it in.
add_unsuffixed_target() {
  local name="$1" config="$prefix/lib/cmake/$1/$1Config.cmake"
  [ -f "$config" ] || { echo "no $config" >&2; return 1; }
  cat >>"$config" <<EOF

# Added by gemwake's web dependency build: the unsuffixed name for a static-only install.
if(TARGET $name::$name-static AND NOT TARGET $name::$name)
  add_library($name::$name INTERFACE IMPORTED)
  set_target_properties($name::$name PROPERTIES
    INTERFACE_LINK_LIBRARIES "$name::$name-static;\$<TARGET_NAME_IF_EXISTS:SDL2::SDL2>")
endif()
EOF
}

# zlib's CMake project wants Windows files that Debian's source leaves out; Debian builds it with
# its configure script, and so do we.
recipe_zlib() {
  local build="$cache/build/zlib"
  rm -rf "$build"
  cp -a "$1" "$build"
  (cd "$build" &&
    CFLAGS="$common_cflags" emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$(nproc)" libz.a &&
    emmake make install pkgconfigdir="$prefix/lib/pkgconfig" man3dir="$build/man") || return 1
}

recipe_libpng1.6() {
  cmake_build libpng "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=OFF
}

# The game's fonts need no HarfBuzz, PNG glyphs or Brotli. zlib is taken from the prefix: without
# it FreeType compiles in a copy of its own, which clashes with the real one at link time.
recipe_freetype() {
  cmake_build freetype "$1" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
}

# SDL2's audio and event code calls two of emscripten's JavaScript helpers from inline script,
# where the linker cannot see the use; emscripten's own SDL2 port asks for them at link time, and
# so does our SDL2 target. The list is in a file: a "$" on a command line goes through CMake, Ninja
# and the shell, and does not come out whole.
recipe_libsdl2() {
  cmake_build sdl2 "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF || return 1
  local dir="$prefix/lib/cmake/SDL2"
  echo '["$autoResumeAudioContext", "$dynCall"]' >"$dir/js-library-functions.json"
  cat >>"$dir/SDL2Config.cmake" <<'EOF'

# Added by gemwake's web dependency build: JavaScript helpers SDL2 calls from inline script.
if(TARGET SDL2::SDL2-static)
  set_property(TARGET SDL2::SDL2-static APPEND PROPERTY INTERFACE_LINK_OPTIONS
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/js-library-functions.json")
endif()
EOF
}

# Sprites are SVG (SDL_image's own nanosvg) and PNG (libpng, which also writes screenshots).
recipe_libsdl2-image() {
  cmake_build sdl2_image "$1" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF || return 1
  add_unsuffixed_target SDL2_image
}

recipe_libsdl2-ttf() {
  cmake_build sdl2_ttf "$1" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF || return 1
  add_unsuffixed_target SDL2_ttf
}

# Sounds are synthesised into WAV in memory: no codec beyond WAV is needed.
recipe_libsdl2-mixer() {
  cmake_build sdl2_mixer "$1" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF || return 1
  add_unsuffixed_target SDL2_mixer
}

recipe_box2d() {
  cmake_build box2d "$1" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}

recipe_fmtlib() {
  cmake_build fmt "$1" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
}

# The BulletML importer inside the game's binary reads XML with it.
recipe_tinyxml2() {
  cmake_build tinyxml2 "$1" -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
}

# Source package and the ones it builds on, in build order.
order=(zlib libpng1.6 freetype libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer box2d fmtlib tinyxml2)
declare -A needs=(
  [zlib]="" [libpng1.6]="zlib" [freetype]="zlib" [libsdl2]=""
  [libsdl2-image]="libsdl2 libpng1.6 zlib" [libsdl2-ttf]="libsdl2 freetype zlib" [libsdl2-mixer]="libsdl2"
  [box2d]="" [fmtlib]="" [tinyxml2]="")

# What a library's build depends on: its recipe, its source version, the compiler, the shared build
# steps and what it builds on.
stamp_key() {
  local pkg="$1" dep version="none"
  [ -f "$cache/src/$pkg/version" ] && version="$(cat "$cache/src/$pkg/version")"
  {
    echo "$pkg $version emcc $emcc_version"
    declare -f "recipe_$pkg" cmake_build add_unsuffixed_target
    echo "$common_cflags|$common_cxxflags"
    cat "$here/cmake/toolchain.cmake"
    for dep in ${needs[$pkg]}; do cat "$cache/stamps/$dep" 2>/dev/null || echo "missing $dep"; done
  } | sha256sum | cut -d' ' -f1
}

for pkg in "${order[@]}"; do
  if [ "$refresh" -eq 0 ] && [ -f "$cache/stamps/$pkg" ] &&
     [ "$(cat "$cache/stamps/$pkg")" = "$(stamp_key "$pkg")" ]; then
    continue
  fi
  src="$(fetch "$pkg")"
  key="$(stamp_key "$pkg")"
  if [ -f "$cache/stamps/$pkg" ] && [ "$(cat "$cache/stamps/$pkg")" = "$key" ]; then continue; fi
  rm -f "$cache/stamps/$pkg"
  version="$(cat "$cache/src/$pkg/version")"
  log="$cache/logs/$pkg.log"
  say "building $pkg $version (log: $log)"
  start=$(date +%s)
  if ! "recipe_$pkg" "$src" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "building $pkg failed; the whole log is $log"
  fi
  seconds=$(( $(date +%s) - start ))
  printf '%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$pkg" "$version" "$seconds" >>"$cache/timings.tsv"
  say "built $pkg in ${seconds}s"
  echo "$key" >"$cache/stamps/$pkg"
done

# ---- header-only libraries -------------------------------------------------------------------------
# Copied from the Debian -dev packages into the prefix: pointing the build at /usr/include instead
# would let desktop headers leak into the browser build. Their CMake files locate the headers
# relative to themselves, so they work from the prefix unchanged.

for p in libglm-dev nlohmann-json3-dev libcli11-dev; do
  version="$(dpkg-query -W -f='${Version}' "$p")"
  [ "$(cat "$cache/stamps/$p" 2>/dev/null)" = "$version" ] && continue
  dpkg-query -L "$p" | while IFS= read -r f; do
    [ -f "$f" ] || continue
    case "$f" in
      /usr/include/*|/usr/share/cmake/*) rel="${f#/usr/}" ;;
      /usr/share/pkgconfig/*) rel="share/pkgconfig/${f#/usr/share/pkgconfig/}" ;;
      *) continue ;;
    esac
    mkdir -p "$prefix/$(dirname "$rel")"
    cp -p "$f" "$prefix/$rel"
  done
  # The .pc files name /usr; the prefix's copies must name the prefix.
  for pc in "$prefix"/share/pkgconfig/*.pc; do
    [ -e "$pc" ] && sed -i "s|^prefix=/usr\$|prefix=$prefix|" "$pc"
  done
  echo "$version" >"$cache/stamps/$p"
  say "copied $p $version"
done
