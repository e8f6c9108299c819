import QtQuick
import QtTest

// Every common control and dialog document loads from the resource tree and
// builds with its defaults (a missing import, property or file breaks the
// screens that use it).
TestCase {
    id: tc
    name: "Load"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }

    function init() { globalData.reset(); setting.reset(); dataService.reset(); stage.parent = tc.parent }

    readonly property var componentNames: [
        "TransparentButton", "TransparentTextButton", "PTZTransparentButton", "SetIconSizeTransButton",
        "PanelButton", "PanelIconTextButton", "PanelTextButton", "FigmaButton", "FigmaSplitButton",
        "PillButton", "StatusButton", "SwitchButton", "SwitchThreeButton", "FigmaSwitchButton",
        "HideButton", "PanelCheckBox", "FigmaCheckBox", "PanelRadioButton", "FigmaRadioButton",
        "PanelTextField", "FigmaTextField", "PanelTextEdit", "FigmaTextArea", "PanelComboBox",
        "FigmaPanelComboBox", "PanelComboEditBox", "MultiComboBox", "ComboBoxMenu", "FigmaComboBoxMenu",
        "MultiComboBoxMenu", "ListMenu", "ZoltMenu", "ZoltMenuItem", "ZoltMenuSeparator", "ZoltTooltip",
        "TooltipArea", "ArrowToolTip", "ArrowTooltipRect", "PanelToastBoard", "FigmaSnackbar",
        "ZoltScrollView", "PanelScrollView", "FigmaScrollView", "ListScrollView", "FigmaListScrollView",
        "GridScrollView", "ScrollFadeEdge", "PanelTitleBar", "WindowTitleBar", "WindowResizeHandles",
        "ResizeArea", "ResizeRectangle", "BaseModalPopup", "ConfirmPopup", "FigmaConfirmPopup",
        "PanelCalendar", "DateEdit", "TimeEdit", "ColorPickerGrid", "PieChartIcon", "LoadingIcon",
        "AudioSlider", "VoiceInputButton", "PanelAddFileGrid", "FilterBar", "ZoltImage", "ZoltText",
        "SelectableText", "ShadowImage", "ShadowRectangle", "HandmadeIcon", "CameraSettingsTheme",
        "AutoLoginRetry"
    ]

    readonly property var otherDocuments: [
        "dialog/BaseDialog", "dialog/MessageDialog", "dialog/ConfirmDialog", "dialog/InfoDialog",
        "dialog/ErrorMessageDialog", "dialog/WaitingDialog", "dialog/MultiMessageDialog",
        "dialog/MultiConfirmDialog", "dialog/MultiConfirmMessageDialog", "dialog/CheckboxMessageDialog",
        "dialog/FinalConfirmDialog", "dialog/ElapsedTimeDialog", "dialog/RenameDialog",
        "dialog/AboutDialog", "dialog/QuickStartDialog", "dialog/SystemInfoDialog",
        "compat/ZoltColorDialog", "compat/ZoltFileDialog", "compat/ZoltFolderDialog",
        "compat/VisualDataGroup", "compat/XmlRole", "HistoryTextField"
    ]

    function test_document_data() {
        return otherDocuments.map(function (n) { return { tag: n, url: "qrc:/" + n + ".qml" } })
    }
    function test_document(d) {
        test_component(d)
    }

    function test_component_data() {
        return componentNames.map(function (n) { return { tag: n, url: "qrc:/component/" + n + ".qml" } })
    }
    function test_component(d) {
        var c = Qt.createComponent(d.url)
        compare(c.status, Component.Ready, c.errorString())
        var o = c.createObject(stage)
        verify(o !== null, "created")
        o.destroy()
    }
}
