# SPDX-License-Identifier: BSD-2-Clause
# In a Windows cross build, CTest and test discovery run the .exe programs
# through Wine, in a Wine prefix of this build folder's own (never the
# user's ~/.wine). The first run creates the prefix, once, however many
# tests start at the same moment.
if(NOT CMAKE_CROSSCOMPILING OR NOT WIN32)
  return()
endif()
find_program(DRAVIK_WINE NAMES wine)
find_program(DRAVIK_WINEBOOT NAMES wineboot)
find_program(DRAVIK_WINESERVER NAMES wineserver)
if(NOT DRAVIK_WINE OR NOT DRAVIK_WINEBOOT OR NOT DRAVIK_WINESERVER)
  message(STATUS "Wine not found: the Windows programs build, but no test can run")
  return()
endif()

set(DRAVIK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(DRAVIK_WINE_RUNNER "${CMAKE_BINARY_DIR}/run-wine")
configure_file("${CMAKE_CURRENT_LIST_DIR}/run-wine.in" "${DRAVIK_WINE_RUNNER}"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DRAVIK_WINE_RUNNER}")
