# The "Event Rules" tab offscreen with the real data service against the
# simulator's demo server (its node store keeps the rules).
orv_add_gtest(eventrule_tab_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventrule_tab_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
