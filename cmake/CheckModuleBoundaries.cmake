# The module boundaries, from the manifest cmake/ModuleManifest.cmake writes:
#   cmake -DMANIFEST=build/module-manifest.cmake -P cmake/CheckModuleBoundaries.cmake
#
# - A source includes a module's header only when its target links that
#   module, directly or through a link the module it links passes on (PUBLIC).
# - A module's header includes another module's header only when the module
#   links it PUBLIC: its users compile that header too.
# - A module links another PUBLIC only when one of its headers includes one
#   of the other's: else the link is its own business (PRIVATE), and its
#   users name what they include themselves.
# - No module links itself back through its links.
# Headers that no target of the build owns (the tests' support folder, the
# headers of outside libraries) are not checked. Exit 1 with every breach.

cmake_minimum_required(VERSION 3.25)

if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "CheckModuleBoundaries: pass -DMANIFEST=<the build's module-manifest.cmake>")
endif()
include("${MANIFEST}")

set(breaches)

# Header owners: the longest owned path that the header's path starts with.
set(owned_paths)
foreach(t IN LISTS ZOV_TARGETS)
  foreach(h IN LISTS ZOV_T_${t}_HEADERS)
    if(DEFINED owner_of_${h})
      list(APPEND breaches "${owner_of_${h}} and ${t} both own \"${h}\" (say which with ZOV_HEADERS)")
    endif()
    list(APPEND owned_paths "${h}")
    set(owner_of_${h} ${t})
  endforeach()
endforeach()

function(zov_owner_of include out)
  set(best "")
  set(best_len 0)
  # Only a header of the tree has an owner (the tests' own folders mirror
  # the module names).
  if(NOT EXISTS "${ZOV_SOURCE_ROOT}/${include}")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  foreach(h IN LISTS owned_paths)
    string(LENGTH "${h}" len)
    if(h MATCHES "/$")
      string(SUBSTRING "${include}" 0 ${len} head)
      set(hit FALSE)
      if(head STREQUAL h)
        set(hit TRUE)
      endif()
    else()
      set(hit FALSE)
      if(include STREQUAL h)
        set(hit TRUE)
      endif()
    endif()
    if(hit AND len GREATER best_len)
      set(best "${owner_of_${h}}")
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# What a target's users inherit: its PUBLIC links and theirs, all the way down.
function(zov_inherited t out)
  set(seen)
  set(todo ${ZOV_T_${t}_PUBLIC})
  while(todo)
    list(POP_FRONT todo next)
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    list(APPEND todo ${ZOV_T_${next}_PUBLIC})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# What a target's own sources may include: itself, what it links, and what
# those pass on.
function(zov_reach t out)
  set(reach ${t})
  foreach(d IN LISTS ZOV_T_${t}_LINKS)
    zov_inherited(${d} below)
    list(APPEND reach ${d} ${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

function(zov_includes_of file out)
  set(found)
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        list(APPEND found "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zov_shown path out)
  file(RELATIVE_PATH rel "${ZOV_SOURCE_ROOT}/.." "${path}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# Sources against their targets' reach.
foreach(t IN LISTS ZOV_TARGETS)
  if(NOT ZOV_T_${t}_SOURCES)
    continue()
  endif()
  zov_reach(${t} reach)
  foreach(src IN LISTS ZOV_T_${t}_SOURCES)
    zov_includes_of("${src}" includes)
    foreach(inc IN LISTS includes)
      zov_owner_of("${inc}" owner)
      if(owner AND NOT owner IN_LIST reach)
        zov_shown("${src}" shown)
        list(APPEND breaches "${shown} (${t}) includes \"${inc}\" of ${owner}, which ${t} does not link")
      endif()
    endforeach()
  endforeach()
endforeach()

# Owned headers against their owners' PUBLIC links.
file(GLOB_RECURSE headers LIST_DIRECTORIES false "${ZOV_SOURCE_ROOT}/*.hpp" "${ZOV_SOURCE_ROOT}/*.h")
foreach(header IN LISTS headers)
  file(RELATIVE_PATH rel "${ZOV_SOURCE_ROOT}" "${header}")
  zov_owner_of("${rel}" t)
  if(NOT t)
    continue()
  endif()
  zov_inherited(${t} passed)
  list(APPEND passed ${t})
  zov_includes_of("${header}" includes)
  foreach(inc IN LISTS includes)
    zov_owner_of("${inc}" owner)
    if(owner AND NOT owner IN_LIST passed)
      list(APPEND breaches "src/${rel} (a header of ${t}) includes \"${inc}\" of ${owner}, which ${t} does not link PUBLIC")
    endif()
    if(owner)
      list(APPEND headers_need_${t} ${owner})
    endif()
  endforeach()
endforeach()

# PUBLIC links that no header asks for.
foreach(t IN LISTS ZOV_TARGETS)
  foreach(l IN LISTS ZOV_T_${t}_PUBLIC)
    if(ZOV_T_${l}_HEADERS AND NOT l IN_LIST headers_need_${t})
      list(APPEND breaches "${t} links ${l} PUBLIC, but none of its headers includes one of ${l}'s (link it PRIVATE)")
    endif()
  endforeach()
endforeach()

# Cycles: a walk down the links that comes back to where it started.
foreach(t IN LISTS ZOV_TARGETS)
  set(seen)
  set(todo ${ZOV_T_${t}_LINKS})
  while(todo)
    list(POP_FRONT todo next)
    if(next STREQUAL t)
      list(APPEND breaches "${t} links itself back through its links")
      break()
    endif()
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${next})
    list(APPEND todo ${ZOV_T_${next}_LINKS})
  endwhile()
endforeach()

if(breaches)
  list(LENGTH breaches n)
  list(JOIN breaches "\n  " shown)
  message(FATAL_ERROR "Module boundaries broken (${n}):\n  ${shown}")
endif()
list(LENGTH ZOV_TARGETS n)
message("Module boundaries hold for ${n} targets")
