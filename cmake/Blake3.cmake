# BLAKE3, the official C implementation. Debian 12 has no C library package;
# the sources come with librust-blake3-dev, which is fetched with
# `apt-get download` and unpacked into the build tree (installing it would
# pull in hundreds of Rust packages). The SIMD back ends are the assembly
# files: the unix ones here, the windows_gnu ones for the MinGW build.
set(ZOV_BLAKE3_DEB_DIR ${CMAKE_BINARY_DIR}/_deps/blake3)
set(ZOV_BLAKE3_VERSION 1.3.1)
set(ZOV_BLAKE3_SRC ${ZOV_BLAKE3_DEB_DIR}/root/usr/share/cargo/registry/blake3-${ZOV_BLAKE3_VERSION}/c)
if(NOT EXISTS ${ZOV_BLAKE3_SRC}/blake3.c)
  file(MAKE_DIRECTORY ${ZOV_BLAKE3_DEB_DIR})
  file(GLOB _zov_b3_debs ${ZOV_BLAKE3_DEB_DIR}/librust-blake3-dev_*.deb)
  if(NOT _zov_b3_debs)
    message(STATUS "Fetching librust-blake3-dev for the BLAKE3 C sources")
    execute_process(COMMAND apt-get download librust-blake3-dev=${ZOV_BLAKE3_VERSION}-1
                    WORKING_DIRECTORY ${ZOV_BLAKE3_DEB_DIR} RESULT_VARIABLE _zov_b3_rc
                    OUTPUT_QUIET ERROR_VARIABLE _zov_b3_err)
    file(GLOB _zov_b3_debs ${ZOV_BLAKE3_DEB_DIR}/librust-blake3-dev_*.deb)
    if(NOT _zov_b3_debs)
      message(FATAL_ERROR "apt-get download librust-blake3-dev failed (${_zov_b3_rc}): ${_zov_b3_err}")
    endif()
  endif()
  list(GET _zov_b3_debs 0 _zov_b3_deb)
  execute_process(COMMAND dpkg-deb -x ${_zov_b3_deb} ${ZOV_BLAKE3_DEB_DIR}/root RESULT_VARIABLE _zov_b3_rc)
  if(NOT EXISTS ${ZOV_BLAKE3_SRC}/blake3.c)
    message(FATAL_ERROR "dpkg-deb -x ${_zov_b3_deb} gave no ${ZOV_BLAKE3_SRC}/blake3.c (${_zov_b3_rc})")
  endif()
endif()

enable_language(ASM)
if(WIN32)
  set(_zov_b3_asm_suffix x86-64_windows_gnu.S)
else()
  set(_zov_b3_asm_suffix x86-64_unix.S)
endif()
add_library(zov_blake3 STATIC
  ${ZOV_BLAKE3_SRC}/blake3.c ${ZOV_BLAKE3_SRC}/blake3_dispatch.c ${ZOV_BLAKE3_SRC}/blake3_portable.c
  ${ZOV_BLAKE3_SRC}/blake3_sse2_${_zov_b3_asm_suffix} ${ZOV_BLAKE3_SRC}/blake3_sse41_${_zov_b3_asm_suffix}
  ${ZOV_BLAKE3_SRC}/blake3_avx2_${_zov_b3_asm_suffix} ${ZOV_BLAKE3_SRC}/blake3_avx512_${_zov_b3_asm_suffix})
target_include_directories(zov_blake3 SYSTEM PUBLIC ${ZOV_BLAKE3_SRC})
set_target_properties(zov_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The hash runs in every build at full speed; the sanitizers add nothing to
# this well-tested third-party code.
target_compile_options(zov_blake3 PRIVATE $<$<COMPILE_LANGUAGE:C>:-O3> -fno-sanitize=all)
