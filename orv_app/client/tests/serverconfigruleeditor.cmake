# Qt Quick tests of the rule editor: its script libraries and pages, offscreen,
# with the controls tests' doubles of the root-context objects. The editor's
# documents (dialog/eventrule/) and the common controls and dialogs load from
# the same paths as in the client program (qrc:/dialog/eventrule/...).
find_package(Qt6 REQUIRED COMPONENTS QuickTest Test Quick QuickControls2 Qml)
include(${CMAKE_CURRENT_LIST_DIR}/../qml/controls_resources.cmake)

if(ORV_BUILD_TESTS)
  set(_ruleeditor_tests ${CMAKE_CURRENT_LIST_DIR}/qml/ruleeditor)
  set(_ruleeditor_doubles ${CMAKE_CURRENT_LIST_DIR}/qml/controls/doubles)
  file(GLOB _ruleeditor_docs CONFIGURE_DEPENDS
    ${ORV_CONTROLS_QML_DIR}/dialog/eventrule/*.qml ${ORV_CONTROLS_QML_DIR}/dialog/eventrule/*.js)
  add_executable(serverconfig_ruleeditor_qml_test ${_ruleeditor_tests}/ruleeditor_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qml/controls/qmltestdoubles.h)
  set_target_properties(serverconfig_ruleeditor_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(serverconfig_ruleeditor_qml_test PRIVATE
    QUICK_TEST_SOURCE_DIR="${_ruleeditor_tests}" QUICK_TEST_DOUBLES_DIR="${_ruleeditor_doubles}")
  target_link_libraries(serverconfig_ruleeditor_qml_test PRIVATE
    Qt6::QuickTest Qt6::Test Qt6::Quick Qt6::QuickControls2 Qt6::Qml)
  qt_add_resources(serverconfig_ruleeditor_qml_test "orv_ruleeditor_qml"
    PREFIX "/" BASE ${ORV_CONTROLS_QML_DIR} FILES ${_ruleeditor_docs})
  # The editor's own icons, under their names in the images tree.
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../registry/pictures/breeze-icons.txt _ruleeditor_icons REGEX "^ic_rule_")
  set(_ruleeditor_icon_files)
  foreach(row IN LISTS _ruleeditor_icons)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(GET row 0 n)
    list(GET row 1 f)
    get_filename_component(src /usr/share/icons/breeze/${f} REALPATH)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/ruleeditor_icons/${n})
    configure_file(${src} ${out} COPYONLY)
    set_source_files_properties(${out} PROPERTIES QT_RESOURCE_ALIAS images/${n})
    list(APPEND _ruleeditor_icon_files ${out})
  endforeach()
  qt_add_resources(serverconfig_ruleeditor_qml_test "orv_ruleeditor_icons" PREFIX "/" FILES ${_ruleeditor_icon_files})
  orv_add_controls_resources(serverconfig_ruleeditor_qml_test)
  # What the schedule page and its usage library take from the camera pages:
  # their request scripts and the usage table.
  qt_add_resources(serverconfig_ruleeditor_qml_test "orv_ruleeditor_helpers"
    PREFIX "/" BASE ${ORV_CONTROLS_QML_DIR} FILES ${ORV_CONTROLS_QML_DIR}/CameraSettingsHelper.js
          ${ORV_CONTROLS_QML_DIR}/CameraRequest.js ${ORV_CONTROLS_QML_DIR}/ScheduleUsageTable.qml)
  orv_add_test(NAME serverconfig_ruleeditor_qml_test COMMAND serverconfig_ruleeditor_qml_test)
  # Label "client": Qt Quick's software textures and raster engines stay to
  # the process end, as in the controls tests (scripts/test.sh).
  set_tests_properties(serverconfig_ruleeditor_qml_test PROPERTIES
    LABELS "client;serverconfig"
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
