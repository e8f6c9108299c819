# The live grid: the real DynamicGridView.qml with its native grid and real
# tiles in an offscreen scene.
orv_add_gtest(livegrid_grid_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_grid_test.cpp
  LIBS orv_registry orv_client_testsupport Qt6::Test
  LABELS livegrid
  TIMEOUT 120)
