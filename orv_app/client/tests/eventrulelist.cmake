# Qt Quick tests of the rule list page's self-contained helpers: the list logic library,
# the stepper and slider of the trigger timing dialogs, the dialogs
# themselves, the name-list cell and the saved-profile list's content reader.
# The documents come from the same folders the client program packs (common
# controls and dialogs, and the rule editor's folder); the root-context
# objects are the controls tests' doubles.
include(${CMAKE_CURRENT_LIST_DIR}/../qml/controls_resources.cmake)
if(ORV_BUILD_TESTS)
  set(_eventrule_list_tests ${CMAKE_CURRENT_LIST_DIR}/qml/eventrulelist)
  file(GLOB _eventrule_docs CONFIGURE_DEPENDS
    ${ORV_CONTROLS_QML_DIR}/dialog/eventrule/*.qml ${ORV_CONTROLS_QML_DIR}/dialog/eventrule/*.js)
  add_executable(eventrule_list_qml_test ${_eventrule_list_tests}/eventrule_list_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qml/controls/qmltestdoubles.h)
  set_target_properties(eventrule_list_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(eventrule_list_qml_test PRIVATE
    QUICK_TEST_SOURCE_DIR="${_eventrule_list_tests}"
    QUICK_TEST_DOUBLES_DIR="${CMAKE_CURRENT_LIST_DIR}/qml/controls/doubles")
  target_link_libraries(eventrule_list_qml_test PRIVATE
    Qt6::QuickTest Qt6::Test Qt6::Quick Qt6::QuickControls2 Qt6::Qml)
  orv_add_controls_resources(eventrule_list_qml_test)
  qt_add_resources(eventrule_list_qml_test "orv_eventrule_docs"
    PREFIX "/" BASE ${ORV_CONTROLS_QML_DIR} FILES ${_eventrule_docs})
  orv_add_test(NAME eventrule_list_qml_test COMMAND eventrule_list_qml_test)
  set_tests_properties(eventrule_list_qml_test PROPERTIES
    LABELS client
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()

# Figures of the rule list's view computation over 1,000 rules; prints
# figures, times nothing.
if(ORV_BUILD_BENCHMARKS)
  add_executable(eventrule_list_bench ${CMAKE_CURRENT_LIST_DIR}/eventrule_list_bench.cpp)
  target_link_libraries(eventrule_list_bench PRIVATE orv_serverobjects Qt6::Gui Qt6::Qml)
  target_include_directories(eventrule_list_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support
                             ${PROJECT_SOURCE_DIR}/orv_app/client)
  qt_add_resources(eventrule_list_bench "orv_eventrule_bench_docs"
    PREFIX "/" BASE ${ORV_CONTROLS_QML_DIR} FILES ${ORV_CONTROLS_QML_DIR}/dialog/eventrule/EventRuleDialogLogic.js)
endif()
