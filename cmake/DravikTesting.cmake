find_package(GTest REQUIRED)
include(GoogleTest)

# dravik_add_test(NAME SOURCES ... LIBRARIES ... [QT])
# One test executable; GoogleTest cases are registered one by one, Qt Test
# programs (QT) as a single test that runs on the offscreen platform.
function(dravik_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} dravik_warnings)
  target_compile_definitions(${name} PRIVATE
    DRAVIK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(ARG_QT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
