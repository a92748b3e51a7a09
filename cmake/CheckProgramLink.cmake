# Checks a linked program against its linker map: no member of the C++
# runtime's exception support, strings, locales or streams was linked in, and
# the program is no larger than it may be. On failure it says which member
# came in, for which object and symbol, and removes the program, so that the
# next build links and checks it again.
#   cmake -DPROGRAM=<file> -DMAP=<linker map> -DMOST_BYTES=<n> -P CheckProgramLink.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable PROGRAM MAP MOST_BYTES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CheckProgramLink.cmake needs -D${variable}=")
  endif()
endforeach()

# Members of libstdc++.a, by what they bring; libgcc_eh.a is the unwinder,
# every member of it is refused.
set(refused_groups exceptions strings locales)
set(exceptions_members
    "^(eh_.*|functexcept|snprintf_lite|.*stdexcept|bad_.*|nested_exception|system_error|.*ios_failure|cp-demangle|vterminate)\\.o$")
set(strings_members "^(.*string-inst|.*string-io-inst|sso_string)\\.o$")
set(locales_members
    "^(.*locale.*|.*facets.*|ctype.*|codecvt.*|.*_members.*|ios.*|.*stream.*|globals_io|basic_file)\\.o$")

set(failures "")
macro(refuse text)
  string(APPEND failures "\n  ${text}")
endmacro()

# A refused member that another refused member wanted is only counted: the
# ones named are those that the program's own objects, or the runtime's
# allowed ones, brought in.
set(refused "")
set(pulled_in 0)
macro(refuse_member what group wanted_by)
  list(APPEND refused "${what}")
  if("${wanted_by}" MATCHES "^([^ ]*/)?([^/ ]+\\.a\\([^)]+\\))" AND CMAKE_MATCH_2 IN_LIST refused)
    math(EXPR pulled_in "${pulled_in} + 1")
  else()
    refuse("${what} [${group}], first wanted by ${wanted_by}")
  endif()
endmacro()

# The map's first part lists each archive member the link took and the first
# reference that made it: "archive(member)", then on the same line or the
# next, "object (symbol)".
file(STRINGS "${MAP}" lines)
set(in_section FALSE)
set(member_count 0)
set(pending "")
foreach(line IN LISTS lines)
  if(line STREQUAL "Archive member included to satisfy reference by file (symbol)")
    set(in_section TRUE)
  elseif(NOT in_section OR line STREQUAL "")
    # before the list, or between two of its entries
  elseif(line MATCHES "^([^ ]+\\.a)\\(([^)]+)\\)[ \t]*(.*)$")
    get_filename_component(archive "${CMAKE_MATCH_1}" NAME)
    set(member "${CMAKE_MATCH_2}")
    set(reference "${CMAKE_MATCH_3}")
    math(EXPR member_count "${member_count} + 1")
    set(pending "")
    set(group "")
    if(archive STREQUAL "libgcc_eh.a")
      set(group "exceptions")
    elseif(archive STREQUAL "libstdc++.a")
      foreach(candidate IN LISTS refused_groups)
        if(member MATCHES "${${candidate}_members}")
          set(group "${candidate}")
          break()
        endif()
      endforeach()
    endif()
    if(group)
      set(pending "${archive}(${member})")
      set(pending_group "${group}")
      if(NOT reference STREQUAL "")
        refuse_member("${pending}" "${pending_group}" "${reference}")
        set(pending "")
      endif()
    endif()
  elseif(line MATCHES "^[ \t]+(.+)$")
    if(pending)
      refuse_member("${pending}" "${pending_group}" "${CMAKE_MATCH_1}")
      set(pending "")
    endif()
  else()
    break()  # the next part of the map
  endif()
endforeach()
if(pulled_in GREATER 0)
  refuse("and ${pulled_in} more members of the runtime that those pull in")
endif()
if(member_count EQUAL 0)
  refuse("${MAP} lists no archive member: not a linker map of this program?")
endif()

file(SIZE "${PROGRAM}" bytes)
if(bytes GREATER MOST_BYTES)
  refuse("${bytes} bytes, more than the ${MOST_BYTES} it may have")
endif()

get_filename_component(name "${PROGRAM}" NAME)
if(failures)
  file(REMOVE "${PROGRAM}")
  message(FATAL_ERROR "${name} fails its link check:${failures}")
endif()
message(STATUS "${name}: ${bytes} bytes, no exception, string or locale support linked in")
