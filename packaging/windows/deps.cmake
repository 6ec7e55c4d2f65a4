# SDL2, libpng and zlib for Windows, built from Debian's own source packages
# into the build tree when the tree is configured (static libraries, so that
# kxapp.exe needs no DLL). Each is built once; a stamp naming its source and
# its options makes a later configure skip it.
set(KX_DEPS ${PROJECT_BINARY_DIR}/deps)
set(KX_DEPS_PREFIX ${KX_DEPS}/prefix)
set(_kx_toolchain ${PROJECT_SOURCE_DIR}/packaging/windows/mingw-w64.cmake)

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/debian_source.sh ${KX_DEPS}/src libsdl2 libpng1.6 zlib
  RESULT_VARIABLE _kx_rc)
if(NOT _kx_rc EQUAL 0)
  message(FATAL_ERROR "The sources of SDL2, libpng and zlib could not be had from Debian's archive")
endif()

function(kx_source_tree package out)
  file(READ ${KX_DEPS}/src/${package}.unpacked _tree)
  string(STRIP "${_tree}" _tree)
  set(${out} ${_tree} PARENT_SCOPE)
endfunction()

# kx_dep(NAME TREE STEPS...): runs the steps (each a ;-list command, joined
# by "&&") in TREE unless the stamp holds the same tree and steps.
function(kx_dep name tree)
  set(_stamp ${KX_DEPS}/${name}.stamp)
  set(_want "${tree}\n${ARGN}\n")
  if(EXISTS ${_stamp})
    file(READ ${_stamp} _have)
    if(_have STREQUAL _want)
      return()
    endif()
  endif()
  message(STATUS "Building ${name} for Windows from ${tree}")
  # One command after the other: execute_process would pipe them.
  foreach(_step IN LISTS ARGN)
    string(REPLACE "|" ";" _argv "${_step}")
    execute_process(COMMAND ${_argv} WORKING_DIRECTORY ${tree} RESULT_VARIABLE _rc
                    OUTPUT_FILE ${KX_DEPS}/${name}.log ERROR_FILE ${KX_DEPS}/${name}.err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Building ${name} failed; see ${KX_DEPS}/${name}.log and .err")
    endif()
  endforeach()
  file(WRITE ${_stamp} "${_want}")
endfunction()

include(ProcessorCount)
ProcessorCount(_kx_jobs)
if(_kx_jobs EQUAL 0)
  set(_kx_jobs 2)
endif()
set(_kx_opt "-O2 -ffunction-sections -fdata-sections")

set(_kx_cmake_common
  "-DCMAKE_TOOLCHAIN_FILE=${_kx_toolchain}" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_INSTALL_PREFIX=${KX_DEPS_PREFIX}" "-DCMAKE_PREFIX_PATH=${KX_DEPS_PREFIX}"
  "-DCMAKE_C_FLAGS_RELEASE=${_kx_opt} -DNDEBUG" -G Ninja)
string(REPLACE ";" "|" _kx_cmake_common "${_kx_cmake_common}")

# zlib's static library alone, under the name libpng and we look for.
kx_source_tree(zlib _zlib)
kx_dep(zlib ${_zlib}
  "${CMAKE_COMMAND}|-S|.|-B|${KX_DEPS}/build-zlib|${_kx_cmake_common}"
  "${CMAKE_COMMAND}|--build|${KX_DEPS}/build-zlib|--target|zlibstatic|-j|${_kx_jobs}"
  "${CMAKE_COMMAND}|-E|make_directory|${KX_DEPS_PREFIX}/lib|${KX_DEPS_PREFIX}/include"
  "${CMAKE_COMMAND}|-E|copy|${KX_DEPS}/build-zlib/libzlibstatic.a|${KX_DEPS_PREFIX}/lib/libz.a"
  "${CMAKE_COMMAND}|-E|copy|zlib.h|${KX_DEPS}/build-zlib/zconf.h|${KX_DEPS_PREFIX}/include/")

kx_source_tree(libpng1.6 _png)
kx_dep(libpng ${_png}
  "${CMAKE_COMMAND}|-S|.|-B|${KX_DEPS}/build-libpng|${_kx_cmake_common}|-DPNG_SHARED=OFF|-DPNG_STATIC=ON|-DPNG_TESTS=OFF|-DPNG_EXECUTABLES=OFF|-DSKIP_INSTALL_PROGRAMS=ON|-DZLIB_ROOT=${KX_DEPS_PREFIX}|-DZLIB_LIBRARY=${KX_DEPS_PREFIX}/lib/libz.a|-DZLIB_INCLUDE_DIR=${KX_DEPS_PREFIX}/include"
  "${CMAKE_COMMAND}|--build|${KX_DEPS}/build-libpng|-j|${_kx_jobs}"
  "${CMAKE_COMMAND}|--install|${KX_DEPS}/build-libpng")

# Only the subsystems kxapp uses: video, events, audio, timers and threads.
kx_source_tree(libsdl2 _sdl)
kx_dep(sdl2 ${_sdl}
  "${CMAKE_COMMAND}|-S|.|-B|${KX_DEPS}/build-sdl2|${_kx_cmake_common}|-DSDL_SHARED=OFF|-DSDL_STATIC=ON|-DSDL_TEST=OFF|-DSDL2_DISABLE_SDL2MAIN=ON|-DSDL_JOYSTICK=OFF|-DSDL_HAPTIC=OFF|-DSDL_HIDAPI=OFF|-DSDL_SENSOR=OFF|-DSDL_POWER=OFF|-DSDL_RENDER=OFF|-DSDL_OPENGL=OFF|-DSDL_OPENGLES=OFF|-DSDL_VULKAN=OFF|-DSDL_RENDER_D3D=OFF|-DSDL_DIRECTX=OFF|-DSDL_XINPUT=OFF|-DSDL_LOCALE=OFF|-DSDL_MISC=OFF|-DSDL_FILESYSTEM=OFF|-DSDL_DISKAUDIO=ON|-DSDL_DUMMYAUDIO=ON|-DSDL_CCACHE=OFF"
  "${CMAKE_COMMAND}|--build|${KX_DEPS}/build-sdl2|-j|${_kx_jobs}"
  "${CMAKE_COMMAND}|--install|${KX_DEPS}/build-sdl2")

list(PREPEND CMAKE_PREFIX_PATH ${KX_DEPS_PREFIX})
# The toolchain looks for libraries only below its roots: ours is one.
list(APPEND CMAKE_FIND_ROOT_PATH ${KX_DEPS_PREFIX})
set(ZLIB_ROOT ${KX_DEPS_PREFIX})
