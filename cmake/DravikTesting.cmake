# SPDX-License-Identifier: BSD-2-Clause
# A cross build has no GoogleTest for its compiler: it builds one from the
# sources (Debian's libgtest-dev ships them in /usr/src/googletest).
set(DRAVIK_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest sources to build instead of the installed one")
if(DRAVIK_GTEST_SOURCE_DIR)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${DRAVIK_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# dravik_add_test(NAME SOURCES ... LIBRARIES ... [QT] [LABELS ...]
#                 [LOCAL_ONLY FILTER])
# One test executable; GoogleTest cases are registered one by one (in a
# cross build the program as one test), Qt Test programs (QT) as a single
# test that runs on the offscreen platform.
# LABELS go on every test of the program; a program labelled save is also
# listed in save-test-programs in the build folder, for scripts/test to run
# once more as an ordinary user. LOCAL_ONLY names (a GoogleTest
# filter) the cases that skip themselves where they cannot prove anything,
# as when run as root: they are registered as "local-only.CASE" with the
# label local-only, so a skip in CI is plainly expected.
function(dravik_add_test name)
  cmake_parse_arguments(ARG "QT" "LOCAL_ONLY" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} dravik_warnings)
  target_compile_definitions(${name} PRIVATE
    DRAVIK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if("save" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY DRAVIK_SAVE_TEST_PROGRAMS "$<TARGET_FILE:${name}>")
  endif()
  if(ARG_QT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    set(properties)
    if(ARG_LABELS)
      set(properties PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(CMAKE_CROSSCOMPILING)
      # Under Wine every start of a program costs about a second: one CTest
      # test per program, all its cases in one run (a failure names them).
      add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
      if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
      endif()
      return()
    endif()
    # Every parameterised case is named by its generator; without
    # NO_PRETTY_VALUES this CMake appends the printed parameter to the name,
    # which for a struct is its raw bytes and differs between builds.
    if(ARG_LOCAL_ONLY)
      set(local_labels local-only ${ARG_LABELS})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                           TEST_FILTER "-${ARG_LOCAL_ONLY}" ${properties})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                           TEST_FILTER "${ARG_LOCAL_ONLY}" TEST_PREFIX local-only.
                           PROPERTIES LABELS "${local_labels}")
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES ${properties})
    endif()
  endif()
endfunction()

# dravik_absolute_sources(TARGET VARIABLE)
# The sources of TARGET as absolute paths, for tests that build their own
# copy of a library with other flags (optimised, or instrumented for fuzzing).
function(dravik_absolute_sources target variable)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  set(absolute)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${directory}/${source}")
    endif()
    list(APPEND absolute "${source}")
  endforeach()
  set(${variable} ${absolute} PARENT_SCOPE)
endfunction()
