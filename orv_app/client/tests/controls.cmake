# Qt Quick tests of the common controls, dialogs and shared scripts. The
# documents are loaded from the same resource list the client program uses,
# so a file missing from it fails here.
find_package(Qt6 REQUIRED COMPONENTS QuickTest Test Quick QuickControls2 Qml)
include(${CMAKE_CURRENT_LIST_DIR}/../qml/controls_resources.cmake)

if(ORV_BUILD_TESTS)
  set(_controls_tests ${CMAKE_CURRENT_LIST_DIR}/qml/controls)
  add_executable(controls_qml_test ${_controls_tests}/controls_test_main.cpp ${_controls_tests}/qmltestdoubles.h)
  set_target_properties(controls_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(controls_qml_test PRIVATE
    QUICK_TEST_SOURCE_DIR="${_controls_tests}")
  target_link_libraries(controls_qml_test PRIVATE
    Qt6::QuickTest Qt6::Test Qt6::Quick Qt6::QuickControls2 Qt6::Qml)
  orv_add_controls_resources(controls_qml_test)
  orv_add_test(NAME controls_qml_test COMMAND controls_qml_test)
  # Label "client": the drawn controls leave Qt Quick's software textures and
  # raster engines to the process end, which the leak check reports with no
  # frame of ours (scripts/test.sh).
  set_tests_properties(controls_qml_test PROPERTIES
    LABELS client
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endif()

# The export dialogs against the real export queue and its tasks, registered
# as the client registers them; the other root-context objects are the
# controls tests' doubles.
if(ORV_BUILD_TESTS)
  set(_export_queue_tests ${CMAKE_CURRENT_LIST_DIR}/qml/exportqueue)
  add_executable(export_queue_qml_test ${_export_queue_tests}/export_queue_test_main.cpp
    ${_controls_tests}/qmltestdoubles.h)
  set_target_properties(export_queue_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(export_queue_qml_test PRIVATE
    QUICK_TEST_SOURCE_DIR="${_export_queue_tests}" QUICK_TEST_DOUBLES_DIR="${_controls_tests}/doubles")
  target_link_libraries(export_queue_qml_test PRIVATE orv_registry orv_timeline_export
    Qt6::QuickTest Qt6::Test Qt6::Quick Qt6::QuickControls2 Qt6::Qml)
  orv_add_controls_resources(export_queue_qml_test)
  orv_add_test(NAME export_queue_qml_test COMMAND export_queue_qml_test)
  set_tests_properties(export_queue_qml_test PROPERTIES
    LABELS client
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()

# The shared feature components that read the session, over a real session
# on the simulator (documents from the same resource list).
if(ORV_BUILD_TESTS)
  orv_add_gtest(components_session_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/components_session_test.cpp
    LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui Qt6::Quick
    LABELS dataservice
    ENV QT_QUICK_CONTROLS_STYLE=Basic
    TIMEOUT 180)
  if(TARGET components_session_test)
    orv_add_controls_resources(components_session_test)
  endif()
endif()
