# cpp-httplib, header-only, for the page host. Debian's libcpp-httplib-dev
# ships the header split into a compiled part, but the original tarball of
# its source package holds the single httplib.h. The source package comes
# from Debian 13 (0.18.7 with Debian's fixes for unbounded request lines,
# header counts and chunked bodies; the Debian 12 package predates them):
# `apt-get source` with a deb-src list and apt state of its own in the build
# tree, checked against the pinned hashes, unpacked with its patches applied
# by dpkg-source. One patch of our own follows (httplib-protected-socket.patch):
# the server's per-connection entry point becomes reachable from a subclass,
# so that the page host can cut off a client that trickles its request.
set(ZOV_HTTPLIB_VERSION 0.18.7)
set(ZOV_HTTPLIB_DEB_VERSION 0.18.7-1+deb13u1)
set(ZOV_HTTPLIB_ORIG_SHA256 c88f6495da71e778c82c22995b547a92ceb41cc4016f9028df67106a24b9210d)
set(ZOV_HTTPLIB_DEBIAN_SHA256 00ea33189a7421a434b6d9ccb431ef4debce086534d249e8efa89050e7593198)
set(ZOV_HTTPLIB_DIR ${CMAKE_BINARY_DIR}/_deps/httplib)
file(SHA256 ${CMAKE_SOURCE_DIR}/cmake/httplib-protected-socket.patch _zov_hl_patch_sha)
string(SUBSTRING "${_zov_hl_patch_sha}" 0 12 _zov_hl_patch_sha)
set(ZOV_HTTPLIB_INCLUDE ${ZOV_HTTPLIB_DIR}/include-${_zov_hl_patch_sha})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/httplib-protected-socket.patch)

if(NOT EXISTS ${ZOV_HTTPLIB_INCLUDE}/httplib.h)
  set(_zov_hl_apt ${ZOV_HTTPLIB_DIR}/apt)
  file(MAKE_DIRECTORY ${_zov_hl_apt}/lists/partial ${_zov_hl_apt}/cache/archives/partial ${ZOV_HTTPLIB_DIR}/src)
  file(WRITE ${_zov_hl_apt}/sources.list
       "deb-src http://deb.debian.org/debian trixie main\n"
       "deb-src http://deb.debian.org/debian-security trixie-security main\n")
  set(_zov_hl_opts
      -o Dir::Etc::SourceList=${_zov_hl_apt}/sources.list -o Dir::Etc::SourceParts=/nonexistent
      -o Dir::State=${_zov_hl_apt} -o Dir::State::Lists=${_zov_hl_apt}/lists
      -o Dir::State::status=/var/lib/dpkg/status -o Dir::Cache=${_zov_hl_apt}/cache
      -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)
  set(_zov_hl_orig ${ZOV_HTTPLIB_DIR}/src/cpp-httplib_${ZOV_HTTPLIB_VERSION}.orig.tar.xz)
  set(_zov_hl_debian ${ZOV_HTTPLIB_DIR}/src/cpp-httplib_${ZOV_HTTPLIB_DEB_VERSION}.debian.tar.xz)
  if(NOT EXISTS ${_zov_hl_orig} OR NOT EXISTS ${_zov_hl_debian})
    message(STATUS "Fetching the cpp-httplib ${ZOV_HTTPLIB_DEB_VERSION} source package")
    execute_process(COMMAND apt-get ${_zov_hl_opts} update
                    RESULT_VARIABLE _zov_hl_rc OUTPUT_QUIET ERROR_VARIABLE _zov_hl_err)
    if(NOT _zov_hl_rc EQUAL 0)
      message(FATAL_ERROR "apt-get update for the cpp-httplib sources failed (${_zov_hl_rc}): ${_zov_hl_err}")
    endif()
    execute_process(COMMAND apt-get ${_zov_hl_opts} source --download-only cpp-httplib=${ZOV_HTTPLIB_DEB_VERSION}
                    WORKING_DIRECTORY ${ZOV_HTTPLIB_DIR}/src RESULT_VARIABLE _zov_hl_rc
                    OUTPUT_QUIET ERROR_VARIABLE _zov_hl_err)
    if(NOT _zov_hl_rc EQUAL 0)
      message(FATAL_ERROR "apt-get source cpp-httplib=${ZOV_HTTPLIB_DEB_VERSION} failed (${_zov_hl_rc}): ${_zov_hl_err}")
    endif()
  endif()
  foreach(_zov_hl_pair "${_zov_hl_orig}=${ZOV_HTTPLIB_ORIG_SHA256}" "${_zov_hl_debian}=${ZOV_HTTPLIB_DEBIAN_SHA256}")
    string(REPLACE "=" ";" _zov_hl_pair "${_zov_hl_pair}")
    list(GET _zov_hl_pair 0 _zov_hl_file)
    list(GET _zov_hl_pair 1 _zov_hl_want)
    file(SHA256 ${_zov_hl_file} _zov_hl_got)
    if(NOT _zov_hl_got STREQUAL _zov_hl_want)
      file(REMOVE ${_zov_hl_file})
      message(FATAL_ERROR "${_zov_hl_file}: SHA-256 ${_zov_hl_got}, expected ${_zov_hl_want}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${ZOV_HTTPLIB_DIR}/unpacked)
  execute_process(COMMAND dpkg-source --no-check -x cpp-httplib_${ZOV_HTTPLIB_DEB_VERSION}.dsc ${ZOV_HTTPLIB_DIR}/unpacked
                  WORKING_DIRECTORY ${ZOV_HTTPLIB_DIR}/src RESULT_VARIABLE _zov_hl_rc
                  OUTPUT_QUIET ERROR_VARIABLE _zov_hl_err)
  if(NOT _zov_hl_rc EQUAL 0 OR NOT EXISTS ${ZOV_HTTPLIB_DIR}/unpacked/httplib.h)
    message(FATAL_ERROR "dpkg-source -x cpp-httplib failed (${_zov_hl_rc}): ${_zov_hl_err}")
  endif()
  execute_process(COMMAND patch -p1 --forward --batch -i ${CMAKE_SOURCE_DIR}/cmake/httplib-protected-socket.patch
                  WORKING_DIRECTORY ${ZOV_HTTPLIB_DIR}/unpacked RESULT_VARIABLE _zov_hl_rc
                  OUTPUT_VARIABLE _zov_hl_out ERROR_VARIABLE _zov_hl_err)
  if(NOT _zov_hl_rc EQUAL 0)
    message(FATAL_ERROR "cmake/httplib-protected-socket.patch does not apply (${_zov_hl_rc}): ${_zov_hl_out}${_zov_hl_err}")
  endif()
  file(MAKE_DIRECTORY ${ZOV_HTTPLIB_INCLUDE})
  file(COPY ${ZOV_HTTPLIB_DIR}/unpacked/httplib.h ${ZOV_HTTPLIB_DIR}/unpacked/LICENSE DESTINATION ${ZOV_HTTPLIB_INCLUDE})
endif()

add_library(zov_httplib INTERFACE)
target_include_directories(zov_httplib SYSTEM INTERFACE ${ZOV_HTTPLIB_INCLUDE})
target_link_libraries(zov_httplib INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(zov_httplib INTERFACE ws2_32)
endif()
