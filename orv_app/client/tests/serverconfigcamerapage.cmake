# The camera settings page and the camera pages' helper script offscreen
# over the data service signed in to the simulator's demo server.
orv_add_gtest(serverconfig_camerapage_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_camerapage_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 300
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
