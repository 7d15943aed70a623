# SPDX-License-Identifier: BSD-2-Clause
# nlohmann-json, dtl and CLI11 are header-only: a cross build takes the build
# machine's packages, but not their include directory (/usr/include would
# put the build machine's C headers before the cross compiler's). Their
# headers are copied into the build folder and used from there.
set(cross_headers "${CMAKE_BINARY_DIR}/host-headers/include")

find_package(nlohmann_json 3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
get_target_property(host_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET host_json_include 0 host_json_include)
file(COPY "${host_json_include}/nlohmann" DESTINATION "${cross_headers}")
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${cross_headers}")

find_path(DRAVIK_HOST_DTL_INCLUDE dtl/dtl.hpp NO_CMAKE_FIND_ROOT_PATH)
if(DRAVIK_HOST_DTL_INCLUDE)
  file(COPY "${DRAVIK_HOST_DTL_INCLUDE}/dtl" DESTINATION "${cross_headers}")
  set(DTL_INCLUDE_DIR "${cross_headers}" CACHE PATH "dtl's include directory" FORCE)
endif()

find_path(DRAVIK_HOST_CLI11_INCLUDE CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
if(DRAVIK_HOST_CLI11_INCLUDE)
  file(COPY "${DRAVIK_HOST_CLI11_INCLUDE}/CLI" DESTINATION "${cross_headers}")
  set(CLI11_INCLUDE_DIR "${cross_headers}" CACHE PATH "CLI11's include directory" FORCE)
endif()
