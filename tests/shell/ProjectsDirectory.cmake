# The projects directory lookup and the Wine registry file: no window needed.
dravik_add_test(ProjectsDirectoryTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProjectsDirectoryTest.cpp
  LIBRARIES dravik_projects)
