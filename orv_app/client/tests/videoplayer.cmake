orv_add_gtest(videoplayer_probes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_probes_test.cpp
  LIBS orv_videoplayer
  TIMEOUT 60)
