# Graphics adapter queries.
orv_add_gtest(gpu_adapters_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpu_adapters_test.cpp
  LIBS orv_platform
  TIMEOUT 60)
