# Runs the link check on a copy of a program and compares what it does with
# what is expected: it passes and keeps the copy, or it fails, says EXPECT
# (a regular expression) and removes the copy.
#   cmake -DCHECK=<CheckProgramLink.cmake> -DPROGRAM=<file> -DMAP=<map> -DMOST_BYTES=<n>
#         -DWORK=<folder> [-DEXPECT=<regex>] -P expect_check.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${PROGRAM}" NAME)
set(copy "${WORK}/${name}")
file(COPY "${PROGRAM}" DESTINATION "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${copy} -DMAP=${MAP} -DMOST_BYTES=${MOST_BYTES} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(said "${output}${errors}")
message("${said}")

if(NOT EXPECT)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused ${name}")
  endif()
  if(NOT EXISTS "${copy}")
    message(FATAL_ERROR "the check passed ${name} but removed it")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed ${name}")
endif()
if(NOT said MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check refused ${name} without saying [${EXPECT}]")
endif()
if(EXISTS "${copy}")
  message(FATAL_ERROR "the check refused ${name} but left it in place")
endif()
