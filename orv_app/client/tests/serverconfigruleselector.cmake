# The rule editor's camera selector offscreen in a window, with the data
# service signed in to the simulator (an offscreen QML program).
orv_add_gtest(serverconfig_ruleselector_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_ruleselector_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# Figures of the camera selector with many cameras and alarm inputs (a
# generated server); see the program's head. Not a test.
if(ORV_BUILD_BENCHMARKS)
  add_executable(eventrule_selector_bench ${CMAKE_CURRENT_LIST_DIR}/eventrule_selector_bench.cpp)
  target_link_libraries(eventrule_selector_bench PRIVATE orv_registry orv_dataservice orv_simfixture
                        orv_client_testsupport Qt6::Quick Qt6::Test)
endif()
