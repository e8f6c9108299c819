orv_add_gtest(settings_zoltsetting_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_zoltsetting_test.cpp
  LIBS orv_settings Qt6::Gui
  TIMEOUT 60)
