# SPDX-License-Identifier: BSD-2-Clause
# dravik_version: an interface target whose include directory holds
# DravikVersion.h, made from project(VERSION).
# Resource scripts want four numbers; "1.0" gives 1, 0, 0, 0.
set(DRAVIK_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
    ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK} 0 0 0 0)
list(SUBLIST DRAVIK_VERSION_NUMBERS 0 4 DRAVIK_VERSION_NUMBERS)
list(JOIN DRAVIK_VERSION_NUMBERS ", " DRAVIK_VERSION_NUMBERS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/DravikVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/DravikVersion.h @ONLY)
add_library(dravik_version INTERFACE)
target_include_directories(dravik_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
