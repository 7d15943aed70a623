# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 32-bit Windows (i686) with Debian's MinGW-w64: the 64-bit
# toolchain's settings with the other compiler. The programs run on 32-bit
# Windows and, through WOW64, on 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DRAVIK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
