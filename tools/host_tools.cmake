# The build-time tools, built for this machine rather than for the target
# (the browser, or Windows): the glyph generator and the picture tool.
# Included from the top-level CMakeLists.txt in those builds, before the
# platform and the pictures, with KX_PICTURE_DIR set to where the pictures go.
find_program(KX_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(_kx_host ${PROJECT_BINARY_DIR}/host)
set(_kx_src ${PROJECT_SOURCE_DIR})

add_custom_command(
  OUTPUT ${_kx_host}/kx_fontgen
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_host}
  COMMAND ${KX_HOST_CXX} -std=c++20 -O2 -o ${_kx_host}/kx_fontgen ${_kx_src}/platform/sdl/fontgen.cpp -lz
  DEPENDS ${_kx_src}/platform/sdl/fontgen.cpp
  COMMENT "Building the glyph generator for this machine"
  VERBATIM)
add_custom_command(
  OUTPUT ${_kx_host}/kxpic
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kx_host}
  COMMAND ${KX_HOST_CXX} -std=c++20 -O2 -I${_kx_src} "-DKX_VERSION=\"${PROJECT_VERSION}\"" -o ${_kx_host}/kxpic
          ${_kx_src}/tools/kxpic.cpp ${_kx_src}/tools/png_io.cpp ${_kx_src}/tools/icon.cpp
          ${_kx_src}/platform/planar.cpp -lpng
  DEPENDS ${_kx_src}/tools/kxpic.cpp ${_kx_src}/tools/png_io.cpp ${_kx_src}/tools/png_io.h
          ${_kx_src}/tools/icon.cpp ${_kx_src}/tools/icon.h
          ${_kx_src}/platform/planar.cpp ${_kx_src}/platform/planar.h
  COMMENT "Building the picture tool for this machine"
  VERBATIM)

set(KX_CONSOLE_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
    "PSF font with 256 glyphs of 8 x 16 in code page 437 order")
set(KX_FONT_CPP ${PROJECT_BINARY_DIR}/font8x16.cpp)
add_custom_command(
  OUTPUT ${KX_FONT_CPP}
  COMMAND ${_kx_host}/kx_fontgen ${KX_CONSOLE_FONT} ${KX_FONT_CPP}
  DEPENDS ${_kx_host}/kx_fontgen ${KX_CONSOLE_FONT}
  COMMENT "Generating the 8 x 16 glyphs from ${KX_CONSOLE_FONT}"
  VERBATIM)
set(KX_PICTURE_TOOL ${_kx_host}/kxpic)
# Targets here own the rules; the platform and the pictures wait for them.
add_custom_target(kx_host_tools DEPENDS ${KX_FONT_CPP} ${_kx_host}/kxpic)
