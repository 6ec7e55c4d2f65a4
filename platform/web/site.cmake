# The web build's site in build-web/site/: the page, the program's JavaScript
# and WebAssembly, and the seven pictures as files of their own. Included
# from the top-level CMakeLists.txt once the program and the pictures are
# defined.
set(KX_SITE ${PROJECT_BINARY_DIR}/site)
set(_kx_web ${PROJECT_SOURCE_DIR}/platform/web)

set_target_properties(kxapp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_SITE} SUFFIX ".js")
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
  --js-library ${_kx_web}/library.js)
set_property(TARGET kxapp APPEND PROPERTY LINK_DEPENDS ${_kx_web}/library.js)

set(_kx_site_files)
foreach(_f index.html page.js)
  add_custom_command(
    OUTPUT ${KX_SITE}/${_f}
    COMMAND ${CMAKE_COMMAND} -E copy ${_kx_web}/${_f} ${KX_SITE}/${_f}
    DEPENDS ${_kx_web}/${_f}
    VERBATIM)
  list(APPEND _kx_site_files ${KX_SITE}/${_f})
endforeach()
add_custom_target(kx_site ALL DEPENDS ${_kx_site_files} kxapp kx_pictures)
