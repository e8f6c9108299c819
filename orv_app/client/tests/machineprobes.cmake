orv_add_gtest(machineprobes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machineprobes_test.cpp
  LIBS orv_machineprobes
  TIMEOUT 60)
