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
# The mail form's Gmail sign-in runs the web engine against the simulator's
# broker and callback page: offscreen, and once more under Xvfb.
find_package(Qt6 REQUIRED COMPONENTS WebEngineQuick)
orv_add_gtest(serverconfig_actionforms_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_actionforms_test.cpp
  LIBS orv_registry orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
       Qt6::WebEngineQuick
  LABELS dataservice serverconfig
  TIMEOUT 240
  # The web engine's own teardown frees an object with a sized delete of
  # another type (inside libQt6WebEngineCore): that check is off here.
  ENV "QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1")
if(TARGET serverconfig_actionforms_test)
  orv_add_test(NAME serverconfig_actionforms_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:serverconfig_actionforms_test> --gtest_filter=GmailSignIn.*)
  set_tests_properties(serverconfig_actionforms_xvfb_test PROPERTIES TIMEOUT 240 LABELS "serverconfig;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1")
endif()
