# Turns the front-end build (ui/dist) and the window icon into a C++ source:
# the page document, the one script and the one stylesheet it names, keyed by
# their absolute paths, and the script's hash-source text.
#   cmake -DUI_DIST=<dir> -DICON=<png> -DOUT=<file.cpp> -P EmbedFrontend.cmake

function(zov_hex_to_base64 hex out_var)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hex_len)
  math(EXPR byte_count "${hex_len} / 2")
  set(result "")
  set(i 0)
  while(i LESS byte_count)
    set(chunk 0)
    set(n 0)
    foreach(k RANGE 0 2)
      math(EXPR idx "${i} + ${k}")
      if(idx LESS byte_count)
        math(EXPR pos "${idx} * 2")
        string(SUBSTRING "${hex}" ${pos} 2 byte_hex)
        math(EXPR byte "0x${byte_hex}")
        math(EXPR n "${n} + 1")
      else()
        set(byte 0)
      endif()
      math(EXPR chunk "(${chunk} << 8) | ${byte}")
    endforeach()
    foreach(shift 18 12 6 0)
      math(EXPR digit "(${chunk} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${digit} 1 c)
      list(APPEND chars "${c}")
    endforeach()
    list(LENGTH chars chars_len)
    # Pad the last group: 1 byte gives 2 digits, 2 bytes give 3.
    if(n EQUAL 1)
      list(REMOVE_AT chars -1 -2)
      list(APPEND chars "=" "=")
    elseif(n EQUAL 2)
      list(REMOVE_AT chars -1)
      list(APPEND chars "=")
    endif()
    math(EXPR i "${i} + 3")
  endwhile()
  string(JOIN "" result ${chars})
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

function(zov_bytes_array file name out_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  # Keep lines short for the compiler's diagnostics.
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
  set(${out_var} "alignas(8) const unsigned char ${name}[] = {\n${body}0};\nconstexpr std::size_t ${name}_size = ${size};\n" PARENT_SCOPE)
endfunction()

if(ZOV_EMBED_FUNCTIONS_ONLY)
  return()
endif()

set(entries "")
set(arrays "")
set(script_hash "")
if(EXISTS "${UI_DIST}/index.html")
  file(READ "${UI_DIST}/index.html" page)
  string(REGEX MATCH "src=\"(/assets/[^\"]+\\.js)\"" _ "${page}")
  set(script_path "${CMAKE_MATCH_1}")
  string(REGEX MATCH "href=\"(/assets/[^\"]+\\.css)\"" _ "${page}")
  set(style_path "${CMAKE_MATCH_1}")
  if(NOT script_path OR NOT style_path)
    message(FATAL_ERROR "ui/dist/index.html does not name one script and one stylesheet under /assets/")
  endif()
  set(n 0)
  foreach(key "/index.html" "${script_path}" "${style_path}")
    zov_bytes_array("${UI_DIST}${key}" "asset_${n}" arr)
    string(APPEND arrays "${arr}")
    string(APPEND entries "    {\"${key}\", std::string_view(reinterpret_cast<const char*>(asset_${n}), asset_${n}_size)},\n")
    math(EXPR n "${n} + 1")
  endforeach()
  file(SHA256 "${UI_DIST}${script_path}" digest)
  zov_hex_to_base64("${digest}" digest64)
  set(script_hash "'sha256-${digest64}'")
endif()

zov_bytes_array("${ICON}" "app_icon" icon_arr)

set(content "// Generated from ui/dist and icons/ at build time; do not edit.
#include <cstddef>
#include <string_view>

#include \"app/frontend_assets.hpp\"

namespace zov::app {
namespace {
${arrays}${icon_arr}
const FrontendAsset kEntries[] = {
${entries}    {{}, {}},
};
}  // namespace

FrontendAssets packaged_frontend() {
  return FrontendAssets{kEntries, sizeof(kEntries) / sizeof(kEntries[0]) - 1, \"${script_hash}\"};
}

std::string_view packaged_app_icon_png() {
  return std::string_view(reinterpret_cast<const char*>(app_icon), app_icon_size);
}

}  // namespace zov::app
")
# Rewrite only on change so that a rebuild without UI changes compiles nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
