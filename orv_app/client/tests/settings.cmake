orv_add_gtest(settings_zoltsetting_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_zoltsetting_test.cpp
  LIBS orv_settings Qt6::Gui Qt6::Sql Qt6::Test
  TIMEOUT 60)
if(TARGET settings_zoltsetting_test)
  set_target_properties(settings_zoltsetting_test PROPERTIES AUTOMOC ON)
endif()
orv_add_gtest(settings_screenstate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_screenstate_test.cpp
  LIBS orv_settings Qt6::Gui Qt6::Sql
  TIMEOUT 60)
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

# The camera panel document offscreen beside the real live grid, on the data
# service signed in to the simulator's demo server.
orv_add_gtest(settings_viewlist_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_viewlist_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice
  TIMEOUT 180)
# The view panel document offscreen beside the real live grid.
orv_add_gtest(viewlist_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewlist_panel_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# The sequential, time-divided and all-camera view dialogs offscreen.
orv_add_gtest(viewdialogs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewdialogs_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
orv_add_gtest(cameralist_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameralist_panel_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
orv_add_gtest(cameratab_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameratab_panel_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET cameratab_panel_test)
  set_target_properties(cameratab_panel_test PROPERTIES AUTOMOC ON)
endif()
# The camera tab on a Center session and on the demo server's `viewer`:
# one source, built once per session.
orv_add_gtest(cameratab_center_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameratab_sessions_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
orv_add_gtest(cameratab_viewer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameratab_sessions_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET cameratab_center_test)
  target_compile_definitions(cameratab_center_test PRIVATE ORV_CAMERATAB_CENTER)
endif()
# The camera list file's export and import popups on a generated Center of
# three servers (grouping, five in flight, a silent server, the file's mode
# and secrets, the import to a chosen server).
orv_add_gtest(cameralistfile_center_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cameralistfile_center_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# Figures of the camera tab and the folder mode with many cameras (a
# generated server); see the program's head. Not a test.
if(ORV_BUILD_BENCHMARKS)
  add_executable(cameratab_bench ${CMAKE_CURRENT_LIST_DIR}/cameratab_bench.cpp)
  target_link_libraries(cameratab_bench PRIVATE orv_registry orv_dataservice orv_simfixture orv_client_testsupport
                        Qt6::Quick)
  # Export of every camera of a generated server and import of part of the
  # file: wall time, GUI stall, CSV build time; see the program's head.
  add_executable(cameralistfile_bench ${CMAKE_CURRENT_LIST_DIR}/cameralistfile_bench.cpp)
  target_link_libraries(cameralistfile_bench PRIVATE orv_registry orv_dataservice orv_simfixture orv_client_testsupport
                        Qt6::Quick)
  # Live events through the 99-entry list and two filter models in ListViews
  # (the simulator's demo server); see the program's head. Not a test.
  add_executable(liveevents_bench ${CMAKE_CURRENT_LIST_DIR}/liveevents_bench.cpp)
  target_link_libraries(liveevents_bench PRIVATE orv_registry orv_dataservice orv_simfixture orv_client_testsupport
                        Qt6::Quick)
endif()
