// cameras.add against a tile that shows no camera: a web page on the grid
// (Qt's web engine, started as the client starts it) beside the data
// service's cameras on the simulator's demo server. Chosen by its cell or by
// its window index, it is refused and keeps its page; a camera still goes
// into a free cell.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"
#include "webenginetestsupport.h"

#include "automation/qautomationbridge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace displaytest;
using orvtest::idOf;
using orvtest::waitFor;

TEST_F(DisplayTest, AddCameraRefusesAWebTile)
{
    const QString page = QStringLiteral("about:blank");
    grid->addWebItem(page, false, QString(), 1.0f, true, true, 0, false, QString());
    const QList<QAutomationBridge::GridTile> before = QAutomationBridge::collectGridTiles(grid);
    ASSERT_EQ(before.size(), 1);
    ASSERT_EQ(before.at(0).itemType, "web");
    const VideoItemData* entry = grid->findVideoItemData(before.at(0).guid);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->rect, QRect(0, 0, 1, 1));
    const QJsonArray windows = call("windows.list", {}).value("result").toObject().value("windows").toArray();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.at(0).toObject().value("itemType").toString(), "web");
    EXPECT_EQ(windows.at(0).toObject().value("channelId").toString(), "");
    EXPECT_EQ(windows.at(0).toObject().value("cameraName").toString(), "");

    for (const QJsonObject& where : {QJsonObject{{"row", 1}, {"col", 1}}, QJsonObject{{"windowIndex", 1}}}) {
        SCOPED_TRACE(QJsonDocument(where).toJson(QJsonDocument::Compact).toStdString());
        QJsonObject params = where;
        params.insert("cameraName", "Entrance");
        const QJsonObject reply = call("cameras.add", params);
        EXPECT_EQ(codeOf(reply), "INVALID_TARGET_WINDOW");
        EXPECT_EQ(messageOf(reply), "Target window does not support camera assignment");
        EXPECT_EQ(statusOf(reply), 400);
        EXPECT_FALSE(reply.contains("result"));
        const QList<QAutomationBridge::GridTile> after = QAutomationBridge::collectGridTiles(grid);
        ASSERT_EQ(after.size(), 1);
        EXPECT_EQ(after.at(0).guid, before.at(0).guid);
        EXPECT_EQ(after.at(0).itemType, "web");
        EXPECT_EQ(after.at(0).channelId, "");
        QQuickItem* tile = grid->getVideoItem(before.at(0).guid);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->property("url").toUrl().toString(), page);
    }

    // The cell beside it takes the camera.
    const QJsonObject result = call("cameras.add", {{"row", 1}, {"col", 2}, {"cameraName", "Entrance"}})
                                   .value("result")
                                   .toObject();
    ASSERT_FALSE(result.isEmpty());
    const QString guid = result.value("target").toObject().value("guid").toString();
    EXPECT_NE(guid, before.at(0).guid);
    const VideoItemData* made = grid->findVideoItemData(guid);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->channelID, idOf("Entrance"));
    EXPECT_EQ(QAutomationBridge::collectGridTiles(grid).size(), 2);
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_display_web_test";
    run.scenario = std::string(std::getenv("ORV_SOURCE_DIR")) +
                   "/orv_app/client/automation_display/tests/automation_display.json";
    run.beforeStart = [] { orvtest::startWebEngineForTests(); };
    return livegridtest::runTests(argc, argv, run);
}
