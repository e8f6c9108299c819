orv_add_gtest(diagnostics_analytics_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_analytics_test.cpp
  LIBS orv_diagnostics Qt6::Gui
  TIMEOUT 60)
