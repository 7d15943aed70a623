# SPDX-License-Identifier: BSD-2-Clause
# Cross build for Windows with Debian's MinGW-w64 (the posix thread model,
# which std::thread and std::mutex need): 64-bit here, 32-bit through
# mingw-w64-i686.cmake, which sets the triple and includes this file.
# Every program links the C, C++ and thread runtimes statically, so each
# .exe runs on its own: no MinGW DLL has to lie beside it, on Windows or
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT DRAVIK_MINGW_TRIPLE)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(DRAVIK_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
find_program(CMAKE_C_COMPILER NAMES ${DRAVIK_MINGW_TRIPLE}-gcc-posix ${DRAVIK_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${DRAVIK_MINGW_TRIPLE}-g++-posix ${DRAVIK_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${DRAVIK_MINGW_TRIPLE}-windres REQUIRED)

# Libraries and headers come from the MinGW tree only, never from the
# build machine's; programs (code generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DRAVIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Unicode everywhere: the W functions, never the ANSI code page.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)
