# dravik_version: an interface target whose include directory holds
# DravikVersion.h, made from project(VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/DravikVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/DravikVersion.h @ONLY)
add_library(dravik_version INTERFACE)
target_include_directories(dravik_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
