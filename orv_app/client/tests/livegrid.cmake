orv_add_gtest(livegrid_interceptor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_interceptor_test.cpp
  LIBS orv_livegrid
  TIMEOUT 60)
