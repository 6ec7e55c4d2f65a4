# Build steps of the site, run as `cmake -P` scripts:
#   -DSTEP=bundle -DOUT=page.js -DPARTS="a.js;b.js;..."
#       the page's parts, in order, as one script: one request, one scope.
#   -DSTEP=worker -DOUT=sw.js -DIN=sw.js -DSITE=dir -DFILES="index.html;..."
#       the service worker, with the site's files and a version made of
#       their bytes, so that any change to the site is a new worker.
if(STEP STREQUAL "bundle")
  set(_out "// The page around kxapp, made of platform/web/page/*.js in order.\n(function () {\n'use strict';\n")
  foreach(_part IN LISTS PARTS)
    file(READ ${_part} _text)
    get_filename_component(_name ${_part} NAME)
    string(APPEND _out "\n// --- ${_name} ---\n${_text}")
  endforeach()
  string(APPEND _out "})();\n")
  file(WRITE ${OUT} "${_out}")
elseif(STEP STREQUAL "worker")
  set(_all "")
  set(_list "")
  foreach(_f IN LISTS FILES)
    file(SHA256 ${SITE}/${_f} _hash)
    string(APPEND _all "${_f}:${_hash}\n")
    if(_list)
      string(APPEND _list ", ")
    endif()
    string(APPEND _list "'${_f}'")
  endforeach()
  string(SHA256 _version "${_all}")
  string(SUBSTRING ${_version} 0 16 KX_SITE_VERSION)
  set(KX_SITE_FILES ${_list})
  configure_file(${IN} ${OUT} @ONLY)
else()
  message(FATAL_ERROR "site_files.cmake: no step ${STEP}")
endif()
