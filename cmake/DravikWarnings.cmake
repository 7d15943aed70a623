# SPDX-License-Identifier: BSD-2-Clause
# Every target links dravik_warnings, so the flags live in one place.
add_library(dravik_warnings INTERFACE)
if(MSVC)
  target_compile_options(dravik_warnings INTERFACE /W4 $<$<BOOL:${DRAVIK_WERROR}>:/WX>)
else()
  target_compile_options(dravik_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${DRAVIK_WERROR}>:-Werror>)
endif()
# GCC 12 takes a string built by "text" + std::string at -O3 for an
# overlapping memcpy (GCC bug 105329): a false alarm that would fail the
# optimised builds. Only there, so clang-tidy, which reads the debug
# builds' flags and knows no such option, never sees it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dravik_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()

# The stricter set for the code we ship: silent narrowing, mixed signs,
# shadowed names and C casts are where byte counts and positions go wrong.
# Linked by a folder once its code builds clean with it.
add_library(dravik_strict_warnings INTERFACE)
if(NOT MSVC)
  target_compile_options(dravik_strict_warnings INTERFACE
    -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast)
endif()
