# The browser build, included by the top CMakeLists.txt when configured with emscripten
# (tools/web.sh does that against the dependency cache of tools/web/deps.sh).
#
# Compile side (here, before the targets exist): C++ exceptions on (the game catches content
# errors; emcc turns them off by default) and the compatibility headers of tools/web/compat ahead of
# emscripten's libc++. Link side (gw_web_executable, called on the game's executable): the page,
# its script, what is preloaded into the virtual file system, IndexedDB for the saves.

set(GEMWAKE_WEB_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(GEMWAKE_WEB_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH
    "Where DejaVu Sans and DejaVu Sans Bold are read from at build time (Debian's fonts-dejavu-core)")

add_compile_options(-fexceptions)
# The forwarding <coroutine> makes clang take the experimental coroutine names for the standard
# ones; it still says so at every coroutine.
add_compile_options(-Wno-deprecated-experimental-coroutine)
include_directories(BEFORE SYSTEM "${GEMWAKE_WEB_DIR}/compat")

function(gw_web_executable target)
  foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
    if(NOT EXISTS "${GEMWAKE_WEB_FONT_DIR}/${font}")
      message(FATAL_ERROR "${GEMWAKE_WEB_FONT_DIR}/${font} is missing: apt-get install fonts-dejavu-core")
    endif()
  endforeach()
  set(shell "${GEMWAKE_WEB_DIR}/shell/gemwake.html")
  set(pre "${GEMWAKE_WEB_DIR}/shell/pre.js")
  target_link_options(${target} PRIVATE
    -fexceptions
    -sALLOW_MEMORY_GROWTH=1
    # The saves' directory is an IndexedDB-backed file system (see shell/pre.js).
    -lidbfs.js
    # The page's test and timing hooks call into the game with ccall.
    -sEXPORTED_RUNTIME_METHODS=ccall
    # This emscripten's HTML minifier is broken (it passes its options wrongly).
    -sMINIFY_HTML=0
    "--shell-file=${shell}"
    "--pre-js=${pre}"
    # The content folder and the two fonts the UI asks for, at the paths the game reads them from.
    "--preload-file=${CMAKE_SOURCE_DIR}/content@/content"
    "--preload-file=${GEMWAKE_WEB_FONT_DIR}/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    "--preload-file=${GEMWAKE_WEB_FONT_DIR}/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
  # Content changes must repack the .data file: make them link inputs.
  file(GLOB_RECURSE content CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/content/*")
  set_target_properties(${target} PROPERTIES SUFFIX ".html" LINK_DEPENDS "${shell};${pre};${content}")
endfunction()
