# Cross build for Windows with MinGW-w64 (posix threads), linked statically
# so the program needs no DLL beyond the system's own. The toolchain file
# that includes this names the target: QUILLON_MINGW_TRIPLE, such as
# i686-w64-mingw32.
if(NOT QUILLON_MINGW_TRIPLE MATCHES "^([^-]+)-w64-mingw32$")
  message(FATAL_ERROR "QUILLON_MINGW_TRIPLE: a MinGW-w64 target such as i686-w64-mingw32, "
                      "not '${QUILLON_MINGW_TRIPLE}'")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
set(CMAKE_C_COMPILER ${QUILLON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLON_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
