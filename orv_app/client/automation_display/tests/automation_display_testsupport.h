// The display tests' fixture: the real DynamicGridView.qml in an offscreen
// window registered as the main window, its frame naming the grid, and a
// QWebSocket peer on the data service's own automation endpoint.
#pragma once

#include "automation_peer.h"
#include "dataservice_testsupport.h"
#include "livegrid_testsupport.h"

#include "appstate/globaldata.h"
#include "automation/qautomationserver.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunemap.h"

#include <QPointer>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace displaytest {

using livegridtest::g_program;
using orvtest::ds;

// A frame beside the grid, as the main window's: its tab and the grid.
inline const QByteArray kFrame = "  property alias frame: frameObject\n"
                          "  QtObject { id: frameObject; objectName: 'frame'; property string activeTab: 'search';"
                          " property Item dynamicGridView: grid }\n";

class DisplayTest : public ::testing::Test {
protected:
    // The frame's members; a test program may give it more.
    virtual QByteArray frameMembers() const { return kFrame; }
    // Import lines the frame's members need.
    virtual QByteArray frameImports() const { return {}; }
    void SetUp() override
    {
        orvtest::GridSceneShape shape;
        shape.windowMembers = frameMembers();
        shape.imports = frameImports();
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/automation_display_test.qml", shape));
        grid = scene.grid;
        frame = scene.window->property("frame").value<QObject*>();
        GlobalData::instance()->setMainWindow(scene.window.get());
        // The data service's own endpoint, with its rights source.
        ds()->startAutomationServer();
        server = ds()->automationServer();
        ASSERT_TRUE(server);
        ASSERT_TRUE(peer.open(server->port()));
    }
    void TearDown() override
    {
        GlobalData::instance()->setMainWindow(nullptr);
        scene.close();
        orvtest::pump(50);
    }
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& id = QStringLiteral("1"))
    {
        return peer.call(method, params, id);
    }
    static QString codeOf(const QJsonObject& reply)
    {
        return reply.value("error").toObject().value("data").toObject().value("details").toObject().value("code").toString();
    }
    static QString messageOf(const QJsonObject& reply)
    {
        return reply.value("error").toObject().value("message").toString();
    }
    static int statusOf(const QJsonObject& reply)
    {
        return reply.value("error").toObject().value("data").toObject().value("statusHint").toInt();
    }
    QString activeTab() const { return frame->property("activeTab").toString(); }
    // The id of the session's e-map named `name`, empty when none is.
    static QString emapIdByName(const QString& name)
    {
        for (const QString& id : ds()->getEMapIdList())
            if (QArdunEMap* emap = ds()->getEMapById(id); emap && emap->name() == name)
                return id;
        return {};
    }

    orvtest::GridScene scene;
    ZoltDynamicGridView* grid = nullptr;
    QObject* frame = nullptr;
    QPointer<QAutomationServer> server;
    AutomationPeer peer;
};

} // namespace displaytest
