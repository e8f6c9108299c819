# Resource list of the common controls (component/), common dialogs (dialog/),
# HistoryTextField.qml and the shared scripts layout.js, xrandr.js and
# xml_utils.js; the compatibility documents (qrc:/compat/) come with the
# orv_qt5compat library, which the tests link as the program does.
#
# The client program's resource trees (registry/resources.cmake) take these
# files up by folder already. This list builds the same paths for the
# controls' Qt Quick tests: orv_add_controls_resources(<target>) adds every
# file above to the "/" tree relative to orv_app/client/qml, so they load as
# qrc:/component/..., qrc:/dialog/..., qrc:/layout.js, as in the program.
set(ORV_CONTROLS_QML_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB ORV_CONTROLS_QML_FILES CONFIGURE_DEPENDS
  ${ORV_CONTROLS_QML_DIR}/component/*.qml
  ${ORV_CONTROLS_QML_DIR}/component/*.js
  ${ORV_CONTROLS_QML_DIR}/dialog/*.qml
  ${ORV_CONTROLS_QML_DIR}/HistoryTextField.qml
  ${ORV_CONTROLS_QML_DIR}/layout.js
  ${ORV_CONTROLS_QML_DIR}/xrandr.js
  ${ORV_CONTROLS_QML_DIR}/xml_utils.js)

function(orv_add_controls_resources target)
  qt_add_resources(${target} "orv_controls_qml"
    PREFIX "/"
    BASE ${ORV_CONTROLS_QML_DIR}
    FILES ${ORV_CONTROLS_QML_FILES})
  target_link_libraries(${target} PRIVATE orv_qt5compat)
endfunction()
