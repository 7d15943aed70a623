find_package(GTest REQUIRED)
include(GoogleTest)

# dravik_add_test(NAME SOURCES ... LIBRARIES ... [QT] [LABELS ...])
# One test executable; GoogleTest cases are registered one by one, Qt Test
# programs (QT) as a single test that runs on the offscreen platform.
# LABELS go on every test of the program.
function(dravik_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} dravik_warnings)
  target_compile_definitions(${name} PRIVATE
    DRAVIK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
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
    # Every parameterised case is named by its generator; without
    # NO_PRETTY_VALUES this CMake appends the printed parameter to the name,
    # which for a struct is its raw bytes and differs between builds.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES ${properties})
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
