# The schedule editor's documents (the camera pages' popup, its error
# popups, the rule wizard's schedule tab and usage library) offscreen over
# the data service signed in to the simulator's demo server.
orv_add_gtest(serverconfig_scheduleeditor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_scheduleeditor_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
