# Emscripten's toolchain with the browser dependencies' prefix searched first.
#
# deps.sh installs this file as <prefix>/share/gemwake-web/toolchain.cmake and the prefix is found
# from where it lies, so a configured build tree keeps working without any environment.
#
# Why not emscripten's toolchain alone: it searches packages only under its sysroot, and that
# sysroot carries an sdl2-config.cmake that switches on emscripten's SDL2 port, which downloads
# at build time. Putting the prefix ahead of the sysroot in CMAKE_FIND_ROOT_PATH makes
# find_package() meet our own builds first.

get_filename_component(GEMWAKE_WEB_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(_gemwake_emscripten_root "$ENV{EMSCRIPTEN_ROOT}")
else()
  set(_gemwake_emscripten_root "/usr/share/emscripten")
endif()

list(PREPEND CMAKE_FIND_ROOT_PATH "${GEMWAKE_WEB_PREFIX}")
include("${_gemwake_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
list(PREPEND CMAKE_PREFIX_PATH "${GEMWAKE_WEB_PREFIX}")

# Our own SDL2 is used, so emscripten's built-in SDL 1 must stay out: its headers (SDL.h too) on the
# include path when compiling, its JavaScript library (same function names) when linking.
set(CMAKE_C_FLAGS_INIT "-sUSE_SDL=0")
set(CMAKE_CXX_FLAGS_INIT "-sUSE_SDL=0")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sUSE_SDL=0")

# Libraries that consult pkg-config must see the browser builds, never the desktop's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${GEMWAKE_WEB_PREFIX}/lib/pkgconfig:${GEMWAKE_WEB_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
