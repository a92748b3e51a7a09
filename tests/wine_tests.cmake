# Every test under Wine runs twice: on this tree's 64-bit programs, and on
# the 32-bit ones that users get, from the windows-x86 tree (configured and
# built before this one: scripts/run-tests builds every preset in turn). The
# 32-bit run of a test is named <name>.x86 and labelled x86. Each
# architecture has sessions of its own (display, prefix and Wine server),
# and the tests of one architecture take that architecture's display lock,
# so the two runs of a test can overlap. The 32-bit sessions run Wine from
# the root that scripts/wine32-root sets up; where it is not set up, the
# 32-bit runs are skipped, except in CI, where they fail.
set(QUILLON_X86_BUILD ${PROJECT_SOURCE_DIR}/build/windows-x86
    CACHE PATH "The windows-x86 build whose programs the x86 Wine tests run")
# The exit status of a 32-bit test whose session has no 32-bit Wine.
set(quillon_wine_skipped 77)

# The programs a test is given, by the name it knows each by: the Windows
# program, quillon-cli.exe, the program built with the downgrade image
# table, and the folder of the named-pipe rig's DLLs.
set(quillon_wine_program_names QUILLON_EXE CLI_EXE DOWNGRADE_EXE RIG_DLLS)
set(quillon_wine_program_paths $<TARGET_FILE:quillon> $<TARGET_FILE:quillon-cli>
    $<TARGET_FILE:quillon_downgrade_build> $<TARGET_FILE_DIR:rig_hid>)

# The 32-bit tree writes where it built them, as quillon_x86_<name>, into
# wine_programs.cmake; the 64-bit tree, which registers the tests, reads it.
set(quillon_x86_programs_file ${QUILLON_X86_BUILD}/wine_programs.cmake)
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(content "")
  foreach(name path IN ZIP_LISTS quillon_wine_program_names quillon_wine_program_paths)
    string(APPEND content "set(quillon_x86_${name} \"${path}\")\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/wine_programs.cmake CONTENT "${content}")
elseif(EXISTS ${quillon_x86_programs_file})
  include(${quillon_x86_programs_file})
else()
  # The x86 runs fail, naming what they lack.
  message(WARNING "${quillon_x86_programs_file} is missing: configure the windows-x86 preset, "
                  "then this one again, for the x86 runs of the Wine tests")
  foreach(name IN LISTS quillon_wine_program_names)
    set(quillon_x86_${name} quillon_x86_${name}-NOTFOUND)
  endforeach()
endif()
set(quillon_wine_arches x64 x86)

# <prefix>_suffix, <prefix>_programs: the name suffix and the programs of
# one architecture, this tree's own or another's as it wrote them.
macro(quillon_wine_arch arch prefix)
  set(${prefix}_suffix "")
  set(${prefix}_programs PROGRAM_ARCH=${arch})
  if(NOT ${arch} STREQUAL x64)
    set(${prefix}_suffix .${arch})
  endif()
  foreach(name path IN ZIP_LISTS quillon_wine_program_names quillon_wine_program_paths)
    if(NOT ${arch} STREQUAL x64)
      set(path ${quillon_${arch}_${name}})
    endif()
    list(APPEND ${prefix}_programs ${name}=${path})
  endforeach()
endmacro()

# The labels of one architecture's run of the tests, and for the 32-bit
# runs the skip status.
function(quillon_wine_arch_properties arch labels)
  if(NOT arch STREQUAL x64)
    list(APPEND labels ${arch})
    set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE ${quillon_wine_skipped})
  endif()
  if(labels)
    set_tests_properties(${ARGN} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# quillon_wine_session(<session> <script> [ARGS <start arguments...>]
#                      [LABELS <labels...>] [TIMEOUT <seconds>])
# A session for tests to share: `<script> start <dir> <arguments...>` and
# `<script> stop <dir>`, as the fixture <session>_session of each
# architecture.
function(quillon_wine_session session script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARGS;LABELS")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/session)
  set_property(GLOBAL PROPERTY quillon_wine_session_${session} ${dir})
  foreach(arch IN LISTS quillon_wine_arches)
    quillon_wine_arch(${arch} this)
    set(arch_dir ${dir}${this_suffix})
    set(fixture ${session}_session${this_suffix})
    set(start ${session}.session.start${this_suffix})
    set(stop ${session}.session.stop${this_suffix})
    add_test(NAME ${start} COMMAND bash ${script} start ${arch_dir} ${arg_ARGS})
    add_test(NAME ${stop} COMMAND bash ${script} stop ${arch_dir})
    # The 32-bit Wine sees these folders at their own paths.
    set(environment WINE_ARCH=${arch} UIDRIVER_EXE=$<TARGET_FILE:quillon_ui_driver>
      "WINE_VISIBLE_FOLDERS=${PROJECT_SOURCE_DIR}:${PROJECT_BINARY_DIR}:${QUILLON_X86_BUILD}")
    set_tests_properties(${start} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "${environment}")
    set_tests_properties(${stop} PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 60)
    quillon_wine_arch_properties(${arch} "${arg_LABELS}" ${start} ${stop})
  endforeach()
endfunction()

# quillon_wine_test(<name> SESSION <session> COMMAND <command...>
#                   ARTEFACTS <folder> [LABELS <labels...>] [TIMEOUT <seconds>]
#                   [ENVIRONMENT <variable=value...>])
# One test in a session of quillon_wine_session, on each architecture's
# programs: QUILLON_EXE, CLI_EXE, DOWNGRADE_EXE and RIG_DLLS (the folder of
# the named-pipe rig's DLLs) name them, PROGRAM_ARCH says which (x64, x86); WINE_SESSION and ARTEFACTS (the
# folder given, with the suffix) are that run's own.
function(quillon_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SESSION;ARTEFACTS;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT")
  get_property(dir GLOBAL PROPERTY quillon_wine_session_${arg_SESSION})
  if(NOT dir)
    message(FATAL_ERROR "quillon_wine_test(${name}): no session ${arg_SESSION}")
  endif()
  foreach(arch IN LISTS quillon_wine_arches)
    quillon_wine_arch(${arch} this)
    set(test ${name}${this_suffix})
    add_test(NAME ${test} COMMAND ${arg_COMMAND})
    set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED ${arg_SESSION}_session${this_suffix}
      RESOURCE_LOCK wine_display${this_suffix}
      TIMEOUT ${arg_TIMEOUT}
      ENVIRONMENT "${arg_ENVIRONMENT};${this_programs};WINE_SESSION=${dir}${this_suffix};ARTEFACTS=${arg_ARTEFACTS}${this_suffix}")
    quillon_wine_arch_properties(${arch} "${arg_LABELS}" ${test})
  endforeach()
endfunction()
