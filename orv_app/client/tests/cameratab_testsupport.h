// What the camera tab's test programs share: the live cameras of the
// session, and the tab in an offscreen window beside a stand-in main frame
// (rule checks, the rule list confirmation, view tabs) and a network log
// sink.
#pragma once

#include "panel_testsupport.h"

#include "serverobjects/qardunaccessright.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace cameratabtest {

using paneltest::ds;

// Cameras that the signed-in user may watch live.
inline int liveCameras()
{
    int live = 0;
    for (const QString& id : ds()->channelTable().keys())
        if (QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(id); r && r->videoRight())
            ++live;
    return live;
}

// The tab in a 1300 x 800 window, its properties `tab`, `frame` and `sink`:
// the frame records the cameras whose rules were checked (`checked`), those
// the rule list confirmation was shown for (`ruleListConfirmDialog.cameras`)
// and the view tabs asked for (`addTabLoader.opened`, "type:id"); the sink
// the network log's lines. Each test opens its own, on a fresh rule and
// request log of the simulator, and unmarks every camera after it.
class TabTest : public ::testing::Test {
protected:
    void openTab(const char* url)
    {
        paneltest::g_sim->control("DELETE", "/event-rules", "{}");
        // The English catalogue names some texts apart from their sources.
        ZoltSetting::instance()->setPreferLanguage(QStringLiteral("en"));
        QQmlComponent component(paneltest::g_program.engine());
        component.setData(
            "import QtQuick\nimport QtQuick.Window\n"
            "Window { width: 1300; height: 800; visible: true; color: 'black'\n"
            "  property alias tab: tab\n  property alias frame: frame\n  property alias sink: sink\n"
            "  QtObject { id: sink; property var lines: []\n"
            "    function writeNetworkLog(server, text) { lines = lines.concat([text]) } }\n"
            "  QtObject { id: frame\n"
            "    property var noRightDeleteChList: []\n    property var deleteChRulesMap: ({})\n"
            "    property var checked: []\n"
            "    function checkRuleExisting(id, entry) { checked = checked.concat([id]) }\n"
            "    property QtObject ruleListConfirmDialog: QtObject { property var cameras: null\n"
            "      function show(rules, cams) { cameras = cams.map(function(c) { return c.channelID }) } }\n"
            "    property QtObject addTabLoader: QtObject { property int viewTabCount: 0; property int maxViewTabCount: 2\n"
            "      property var opened: []\n"
            "      function createViewTab(type, id) { opened = opened.concat([type + ':' + id]) } } }\n"
            "  CameraTab { id: tab; anchors.fill: parent; previewsEnabled: false; logSink: sink;"
            " rootMainFrame: frame; mainWin: parent } }",
            QUrl(QString::fromLatin1(url)));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        tab = window->property("tab").value<QQuickItem*>();
        frame = window->property("frame").value<QObject*>();
        sink = window->property("sink").value<QObject*>();
        ASSERT_TRUE(tab && frame && sink);
    }
    void TearDown() override
    {
        if (tab)
            eval("unmarkAll()");
        window.reset();
        orvtest::pump(50);
    }
    QVariant eval(const QString& expression) const { return orvtest::evalIn(tab, expression); }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* tab = nullptr;
    QObject* frame = nullptr;
    QObject* sink = nullptr;
};

} // namespace cameratabtest
