# The boundary check on small trees of its own: each case is a tree (files
# and their includes), the targets' links, and the breach the check must
# name, or none.
#   cmake -DCHECK=cmake/CheckModuleBoundaries.cmake -DWORK=<scratch folder> -P this file
cmake_minimum_required(VERSION 3.25)

set(failures)

# A target: NAME|SOURCES|LINKS|PUBLIC|HEADERS, lists comma-separated.
function(run_case name files targets expect)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(f IN LISTS files)
    string(REPLACE "|" ";" parts "${f}")
    list(POP_FRONT parts path)
    set(includes ${parts})
    set(body "")
    foreach(inc IN LISTS includes)
      string(APPEND body "#include \"${inc}\"\n")
    endforeach()
    file(WRITE "${root}/src/${path}" "${body}")
  endforeach()
  set(text "set(ZOV_SOURCE_ROOT \"${root}/src\")\n")
  set(names)
  foreach(t IN LISTS targets)
    string(REPLACE "|" ";" parts "${t}")
    list(GET parts 0 tname)
    list(GET parts 1 sources)
    list(GET parts 2 links)
    list(GET parts 3 public)
    list(GET parts 4 headers)
    string(REPLACE "," ";" links "${links}")
    string(REPLACE "," ";" public "${public}")
    string(REPLACE "," ";" headers "${headers}")
    string(REPLACE "," ";" sources "${sources}")
    list(TRANSFORM sources PREPEND "${root}/src/")
    list(APPEND names ${tname})
    string(APPEND text "set(ZOV_T_${tname}_SOURCES \"${sources}\")\n"
                       "set(ZOV_T_${tname}_LINKS \"${links}\")\n"
                       "set(ZOV_T_${tname}_PUBLIC \"${public}\")\n"
                       "set(ZOV_T_${tname}_HEADERS \"${headers}\")\n")
  endforeach()
  string(APPEND text "set(ZOV_TARGETS \"${names}\")\n")
  file(WRITE "${root}/manifest.cmake" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/manifest.cmake -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: the check refused a sound tree:\n${said}")
    endif()
  else()
    string(FIND "${said}" "${expect}" at)
    if(rc EQUAL 0)
      list(APPEND failures "${name}: the check passed; it should have said: ${expect}")
    elseif(at EQUAL -1)
      list(APPEND failures "${name}: the check failed without saying: ${expect}\n${said}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# low <- mid <- top, each with a header and a source.
set(tree
  "low/low.hpp"
  "low/low.cpp|low/low.hpp"
  "mid/mid.hpp|low/low.hpp"
  "mid/mid.cpp|mid/mid.hpp"
  "top/top.cpp|mid/mid.hpp|low/low.hpp")
set(low "low|low/low.cpp|||low/")

run_case(sound "${tree}" "${low};mid|mid/mid.cpp|low|low|mid/;top|top/top.cpp|mid||" "")

# The module's own test linking the whole program instead of what it uses
# would pass; one that links too little must not.
run_case(include_without_link "${tree}" "${low};mid|mid/mid.cpp|low|low|mid/;top|top/top.cpp|||"
  "src/top/top.cpp (top) includes \"mid/mid.hpp\" of mid, which top does not link")

# mid's header needs low, but mid links it PRIVATE: mid's users cannot
# compile the header, and top reaches low through nothing.
run_case(header_needs_public_link "${tree}" "${low};mid|mid/mid.cpp|low||mid/;top|top/top.cpp|mid||"
  "src/mid/mid.hpp (a header of mid) includes \"low/low.hpp\" of low, which mid does not link PUBLIC")
run_case(private_link_is_not_passed_on "${tree}" "${low};mid|mid/mid.cpp|low||mid/;top|top/top.cpp|mid||"
  "src/top/top.cpp (top) includes \"low/low.hpp\" of low, which top does not link")

# mid's header needs nothing of low, yet mid passes low on to its users.
run_case(needless_public_link
  "low/low.hpp;low/low.cpp|low/low.hpp;mid/mid.hpp;mid/mid.cpp|mid/mid.hpp|low/low.hpp;top/top.cpp|mid/mid.hpp|low/low.hpp"
  "${low};mid|mid/mid.cpp|low|low|mid/;top|top/top.cpp|mid||"
  "mid links low PUBLIC, but none of its headers includes one of low's (link it PRIVATE)")

# A header outside its target's folder, claimed by that target.
run_case(claimed_header
  "low/low.hpp;low/zone.hpp;low/zone.cpp|low/zone.hpp;base/base.cpp|low/zone.hpp"
  "low||||low/;zone|low/zone.cpp|||low/zone.hpp;base|base/base.cpp|zone||"
  "")
run_case(claimed_header_is_not_the_folders
  "low/low.hpp;low/zone.hpp;low/zone.cpp|low/zone.hpp;base/base.cpp|low/low.hpp"
  "low||||low/;zone|low/zone.cpp|||low/zone.hpp;base|base/base.cpp|zone||"
  "src/base/base.cpp (base) includes \"low/low.hpp\" of low, which base does not link")

# A tests folder that mirrors a module's name owns nothing of it.
run_case(unowned_include_is_not_checked "low/low.hpp;top/top.cpp|low/helper.hpp" "${low};top|top/top.cpp|||" "")

run_case(cycle "${tree}" "${low};mid|mid/mid.cpp|low,top|low|mid/;top|top/top.cpp|mid||"
  "mid links itself back through its links")
run_case(two_owners "${tree}" "${low};mid|mid/mid.cpp|low|low|mid/;other|||low|mid/;top|top/top.cpp|mid||"
  "both own \"mid/\"")

if(failures)
  list(JOIN failures "\n" shown)
  message(FATAL_ERROR "${shown}")
endif()
