# The projects directory lookup: plain C++, no Qt, so its tests need no window.
add_library(dravik_projects STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProjectsDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WineRegistry.cpp)
if(WIN32)
  target_sources(dravik_projects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowsRegistry.cpp)
  target_link_libraries(dravik_projects PRIVATE advapi32)
endif()
target_include_directories(dravik_projects PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dravik_projects PRIVATE dravik_warnings)
