# The build step's Base64 of a SHA-256 digest, against known digests.
set(ZOV_EMBED_FUNCTIONS_ONLY ON)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/EmbedFrontend.cmake)
set(failures 0)
foreach(case
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad|ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855|47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="
    "ff|/w=="
    "ffff|//8="
    "ffffff|////")
  string(FIND "${case}" "|" eq)
  string(SUBSTRING "${case}" 0 ${eq} hex)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${case}" ${start} -1 expected)
  zov_hex_to_base64("${hex}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "base64 of ${hex}: got ${got}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
message(STATUS "5 passed, 0 failed")
