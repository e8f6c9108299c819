find_package(Qt6 REQUIRED COMPONENTS Test)
# The background task entries: relative creation times, estimates, states.
orv_add_gtest(timeline_taskobjects_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_taskobjects_test.cpp
  LIBS orv_timeline orv_client_testsupport Qt6::Test
  LABELS timeline
  TIMEOUT 60)
