# The web build's site in build-web/site/: the page (index.html and page.js,
# made of the parts in page/), the program's JavaScript and WebAssembly,
# the seven pictures as files of their own and gathered into one
# (pictures.pack, for a first visit's one round of requests), the web app
# manifest with its icons, and the service worker that keeps it all offline. Included from
# the top-level CMakeLists.txt once the program and the pictures are
# defined.
set(KX_SITE ${PROJECT_BINARY_DIR}/site)
set(_kx_web ${PROJECT_SOURCE_DIR}/platform/web)

# The program is linked beside the site and put on it minified.
set(_kx_linked ${PROJECT_BINARY_DIR}/program)
set_target_properties(kxapp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_kx_linked} SUFFIX ".js")
target_link_options(kxapp PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['kx_web_wait','kx_web_end']"
  # The deepest wait (a key read inside the line editor) unwinds a few
  # dozen frames.
  -sASYNCIFY_STACK_SIZE=65536
  -sTOTAL_STACK=262144
  -sINITIAL_MEMORY=4194304
  -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
  # The smaller allocator: the program takes a few blocks at a time, and
  # on a slow link every kilobyte is 20 ms of the first frame.
  -sMALLOC=emmalloc
  --js-library ${_kx_web}/library.js)
set_property(TARGET kxapp APPEND PROPERTY LINK_DEPENDS ${_kx_web}/library.js)

# The scripts minified, for the same reason (Debian's terser finds its
# modules in /usr/share/nodejs).
find_program(KX_TERSER terser REQUIRED)
set(_kx_minify ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${KX_TERSER})
add_custom_command(
  OUTPUT ${KX_SITE}/kxapp.js ${KX_SITE}/kxapp.wasm
  COMMAND ${_kx_minify} ${_kx_linked}/kxapp.js --compress --mangle -o ${KX_SITE}/kxapp.js
  COMMAND ${CMAKE_COMMAND} -E copy ${_kx_linked}/kxapp.wasm ${KX_SITE}/kxapp.wasm
  DEPENDS kxapp
  VERBATIM)

# The page's parts, each with one job, in the order they build on each other.
set(_kx_parts state faults layout screen speaker guide keys typing touch reader keep offline main)
list(TRANSFORM _kx_parts PREPEND ${_kx_web}/page/)
list(TRANSFORM _kx_parts APPEND .js)
add_custom_command(
  OUTPUT ${KX_SITE}/page.js
  COMMAND ${CMAKE_COMMAND} -DSTEP=bundle -DOUT=${PROJECT_BINARY_DIR}/page.js "-DPARTS=${_kx_parts}"
          -P ${_kx_web}/site_files.cmake
  COMMAND ${_kx_minify} ${PROJECT_BINARY_DIR}/page.js --compress --mangle -o ${KX_SITE}/page.js
  DEPENDS ${_kx_parts} ${_kx_web}/site_files.cmake
  VERBATIM)

set(_kx_site_files ${KX_SITE}/page.js ${KX_SITE}/kxapp.js ${KX_SITE}/kxapp.wasm)
foreach(_f index.html kxapp.webmanifest)
  add_custom_command(
    OUTPUT ${KX_SITE}/${_f}
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_web}/${_f} ${KX_SITE}/${_f}
    DEPENDS ${_kx_web}/${_f}
    VERBATIM)
  list(APPEND _kx_site_files ${KX_SITE}/${_f})
endforeach()

# The icons an installed page shows, drawn from the logo as the desktop's.
foreach(_size 192 512)
  add_custom_command(
    OUTPUT ${KX_SITE}/icon-${_size}.png
    COMMAND ${KX_PICTURE_TOOL} icon ${KX_SITE}/Korax.krx ${_size} ${KX_SITE}/icon-${_size}.png
    DEPENDS ${KX_PICTURE_TOOL} ${KX_SITE}/Korax.krx
    VERBATIM)
  list(APPEND _kx_site_files ${KX_SITE}/icon-${_size}.png)
endforeach()

set(_kx_pictures QUIT.krx INFO.KRX APPLY.KRX Korax.krx select.krx black.krx Arrow.krx)
set(_kx_picture_paths ${_kx_pictures})
list(TRANSFORM _kx_picture_paths PREPEND ${KX_SITE}/)
find_program(KX_NODE NAMES node nodejs REQUIRED)
add_custom_command(
  OUTPUT ${KX_SITE}/pictures.pack
  COMMAND ${KX_NODE} ${PROJECT_SOURCE_DIR}/tools/gather_pictures.mjs ${KX_SITE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gather_pictures.mjs ${_kx_picture_paths}
  VERBATIM)
list(APPEND _kx_site_files ${KX_SITE}/pictures.pack)

set(_kx_kept index.html page.js kxapp.js kxapp.wasm kxapp.webmanifest icon-192.png icon-512.png ${_kx_pictures})
set(_kx_kept_paths ${_kx_kept})
list(TRANSFORM _kx_kept_paths PREPEND ${KX_SITE}/)
add_custom_command(
  OUTPUT ${KX_SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSTEP=worker -DIN=${_kx_web}/sw.js -DOUT=${KX_SITE}/sw.js -DSITE=${KX_SITE}
          "-DFILES=${_kx_kept}" -P ${_kx_web}/site_files.cmake
  DEPENDS ${_kx_web}/sw.js ${_kx_web}/site_files.cmake ${_kx_kept_paths} kxapp
  VERBATIM)
list(APPEND _kx_site_files ${KX_SITE}/sw.js)
add_custom_target(kx_site ALL DEPENDS ${_kx_site_files} kxapp kx_pictures)
