# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)
if(ZOV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
