orv_add_gtest(webengine_headerinterceptor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webengine_headerinterceptor_test.cpp
  LIBS orv_webengine
  TIMEOUT 60)
