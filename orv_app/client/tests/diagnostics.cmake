orv_add_gtest(diagnostics_analytics_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_analytics_test.cpp
  LIBS orv_diagnostics Qt6::Gui
  TIMEOUT 60)

orv_add_gtest(diagnostics_analytics_upload_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_analytics_upload_test.cpp
  LIBS orv_diagnostics orv_simfixture Qt6::Gui Qt6::Sql
  LABELS simulator
  TIMEOUT 120)

orv_add_gtest(diagnostics_analytics_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_analytics_records_test.cpp
  LIBS orv_diagnostics orv_simfixture orv_client_testsupport Qt6::Gui Qt6::Sql
  LABELS simulator dataservice
  TIMEOUT 120)
