orv_add_gtest(serverobjects_release_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_release_test.cpp
  LIBS orv_serverobjects
  TIMEOUT 60)
