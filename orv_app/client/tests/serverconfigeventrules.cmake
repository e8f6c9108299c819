# The event-rule documents and batch calls (pure: no data service, no server).
orv_add_gtest(serverconfig_eventrulepayloads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_eventrulepayloads_test.cpp
  LIBS orv_eventrulepayloads Qt6::Core
  LABELS serverconfig
  TIMEOUT 60)
# The event rules through the signed-in data service against the simulator's
# node store, and the camera submenu's native rows (an offscreen QML program).
find_package(spdlog REQUIRED)
orv_add_gtest(serverconfig_eventrules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_eventrules_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick spdlog::spdlog
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# Event rules on a second server: a local multi-server member's own session,
# a Center session's Bearer token (the simulator's Center scenario).
orv_add_gtest(serverconfig_eventrules_servers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_eventrules_servers_test.cpp
  LIBS orv_serverconfig orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS serverconfig
  TIMEOUT 180)
# The event-rule wizard in the real main frame (offscreen), signed in to the
# simulator: adding and editing rules, the Event URL check, the schedule step
# and the openings from the camera panel.
orv_add_gtest(serverconfig_rulewizard_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_rulewizard_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# The rule editor's Event URL form and media viewer tag offscreen, with the
# data service signed in to the simulator (an offscreen QML program).
orv_add_gtest(serverconfig_rulepopups_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_rulepopups_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# The rule editor's action forms in the wizard's form host, offscreen, with
# the data service signed in to the simulator: provider and target lists,
# child dialogs and the server's tests of the forms' settings.
orv_add_gtest(serverconfig_actionforms_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_actionforms_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS dataservice serverconfig
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
