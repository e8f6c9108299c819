# The camera configuration pages offscreen, with the data service signed in
# to the simulator's demo server: the addition wizard's scan, rows, tests,
# batch edit and Add.
orv_add_gtest(cameraconfig_pages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameraconfig_pages_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
