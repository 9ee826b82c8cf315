# Third-party libraries, all from Debian packages installed by scripts/setup.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(Threads REQUIRED)
  # toml++ is used header-only on both systems.
  if(NOT EXISTS /usr/include/toml++/toml.h)
    message(FATAL_ERROR "/usr/include/toml++ missing: run scripts/setup")
  endif()
  add_library(zov_toml INTERFACE)
  target_compile_definitions(zov_toml INTERFACE TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=1)
  if(ZOV_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
  return()
endif()

# Cross build (Windows): the host's CMake package files would add the host's
# /usr/include to every target, so the header-only libraries are reached
# through a folder that holds only their own include directories, and
# GoogleTest is built from its sources with the cross compiler.
set(ZOV_INCLUDE_MIRROR ${CMAKE_BINARY_DIR}/include-mirror)
file(MAKE_DIRECTORY ${ZOV_INCLUDE_MIRROR})
foreach(lib nlohmann fmt toml++)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${ZOV_INCLUDE_MIRROR}/${lib} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZOV_INCLUDE_MIRROR})
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${ZOV_INCLUDE_MIRROR}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(zov_toml INTERFACE)
target_include_directories(zov_toml INTERFACE ${ZOV_INCLUDE_MIRROR})
target_compile_definitions(zov_toml INTERFACE TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=1)
# The -posix toolchain links winpthreads itself.
add_library(Threads::Threads INTERFACE IMPORTED)

if(ZOV_BUILD_TESTS)
  set(ZOV_GTEST_SOURCE /usr/src/googletest)
  if(NOT EXISTS ${ZOV_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${ZOV_GTEST_SOURCE} missing: run scripts/setup (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZOV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
