orv_add_gtest(settings_zoltsetting_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_zoltsetting_test.cpp
  LIBS orv_settings Qt6::Gui Qt6::Sql Qt6::Test
  TIMEOUT 60)
if(TARGET settings_zoltsetting_test)
  set_target_properties(settings_zoltsetting_test PROPERTIES AUTOMOC ON)
endif()
orv_add_gtest(settings_treemodel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_treemodel_test.cpp
  LIBS orv_settings Qt6::Test
  TIMEOUT 60)
orv_add_gtest(settings_cameralist_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_cameralist_test.cpp
  LIBS orv_settings Qt6::Test
  TIMEOUT 60)
orv_add_gtest(settings_folderlist_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_folderlist_test.cpp
  LIBS orv_settings Qt6::Test
  TIMEOUT 60)
