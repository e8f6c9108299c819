// The camera tile's PTZ panels, caption-bar buttons and picture overlays: the
// data service signed in to the simulator's demo server, the real
// DynamicGridView.qml in an offscreen scene, cameras dropped on it playing
// through libzplayer.so. The PTZ camera (Parking) is steered from the tile's
// own float panel and by click-to-go, whose commands the simulator's motion
// log records.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "appstate/globaldata.h"
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverautonomy/qardunautonomy.h"
#include "sessionbox/cardunreleaser.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVector3D>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace livegridtest;
constexpr int kWaitMs = 30000;
using orvtest::waitFor;

using orvtest::ds;
using orvtest::idOf;

// The simulator's motion log of one camera: {action, x, y} per command.
QJsonArray motion(const QString& channelId)
{
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops"))).object().value("motion").toObject();
    return all.value(channelId).toObject().value("events").toArray();
}

QVariant call(QObject* tile, const char* function, const QVariantList& args = {})
{
    QVariant out;
    QGenericArgument a[3];
    for (int i = 0; i < args.size() && i < 3; ++i)
        a[i] = Q_ARG(QVariant, args[i]);
    EXPECT_TRUE(QMetaObject::invokeMethod(tile, function, Q_RETURN_ARG(QVariant, out), a[0], a[1], a[2])) << function;
    return out;
}

using orvtest::evalQml;

class TileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/agent-ops");
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_tile_test.qml"));
        window = scene.window.get();
        grid = scene.grid;
    }
    void TearDown() override
    {
        scene.close();
        orvtest::pump(50);
    }
    // The camera dropped alone on the grid, once its picture has come.
    QQuickItem* drop(const char* camera)
    {
        QQuickItem* tile = orvtest::dropInMiddle(grid, idOf(camera));
        EXPECT_NE(tile, nullptr) << camera;
        if (!tile)
            return nullptr;
        // The stream stays as dropped: a later choice by size would restart
        // the player and take the picture away for a while.
        tile->setProperty("autoSelectStreamEnabled", false);
        auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
        EXPECT_TRUE(surface && waitFor([surface] { return surface->hasVideo(); }, kWaitMs)) << camera << ": no picture";
        return tile;
    }
    // Players turned to their recordings at `at`, once all of them play
    // pictures from there and the seek's buffering has ended (its end
    // resumes the play state from before the seek). A play asked while the
    // source reopens is put off: asked again until it runs.
    static ::testing::AssertionResult playRecordings(const QList<ZoltPlayer*>& players, qint64 at)
    {
        for (ZoltPlayer* p : players) {
            p->setStreamMode(ZoltPlayer::Playback);
            p->seek(at);
        }
        const bool playing = waitFor([&] {
            bool all = true;
            for (ZoltPlayer* p : players) {
                if (p->connectState() == ZoltPlayer::Connected && p->playState() != ZoltPlayer::Playing)
                    p->play();
                all = all && p->streamMode() == ZoltPlayer::Playback && p->playState() == ZoltPlayer::Playing &&
                      !p->isBuffering() && p->getTimestamp() >= at && p->getTimestamp() < at + 60000;
            }
            return all;
        }, kWaitMs);
        if (playing)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        for (ZoltPlayer* p : players)
            failure << p->channelID().toStdString() << ": connect state " << p->connectState() << ", play state "
                    << p->playState() << ", buffering " << p->isBuffering() << ", " << (p->getTimestamp() - at)
                    << " ms past the target; ";
        return failure;
    }
    static bool allIn(const QList<ZoltPlayer*>& players, ZoltPlayer::PlayState state)
    {
        return waitFor([&] {
            for (ZoltPlayer* p : players)
                if (p->playState() != state)
                    return false;
            return true;
        }, kWaitMs);
    }
    // A point on the tile's picture once the grid has stopped moving its
    // tiles (a second drop sorts and animates them).
    QPoint pictureMiddle(QQuickItem* tile)
    {
        QQuickItem* surface = part(tile, "videoSurface");
        return stillAt([&] { return surface->mapToScene(QPointF(surface->width() / 2, surface->height() * 0.6)).toPoint(); });
    }
    // The point `at` gives once the grid has stopped moving its tiles: a
    // click sent while a tile moves under the pointer is no click.
    QPoint stillAt(const std::function<QPoint()>& at)
    {
        QPoint last = at();
        EXPECT_TRUE(waitFor([&] {
            orvtest::pump(50);
            const QPoint now = at();
            const bool still = now == last && !grid->createAnimationRunning() &&
                               !grid->groupItem()->property("autoPosAnimationRunning").toBool();
            last = now;
            return still;
        }, kWaitMs));
        return last;
    }
    ZoltSyncController* syncGroup() const { return grid->findChild<ZoltSyncController*>(QStringLiteral("syncCtrl")); }
    static QQuickItem* find(QQuickItem* root, const QString& name) { return orvtest::findItem(root, name); }
    static QQuickItem* part(QQuickItem* tile, const char* name) { return find(tile, QString::fromLatin1(name)); }
    static bool shown(QQuickItem* tile, const char* name)
    {
        QQuickItem* item = part(tile, name);
        return item && item->isVisible();
    }
    QPoint centre(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    orvtest::GridScene scene;
    QQuickWindow* window = nullptr;
    ZoltDynamicGridView* grid = nullptr;
};

} // namespace

TEST_F(TileTest, PtzButtonMenuAndFloatPanelSteerThePtzCamera)
{
    QQuickItem* tile = drop("Parking");
    ASSERT_NE(tile, nullptr);
    const QString parking = idOf("Parking");
    // Shown while the pointer is on the tile.
    tile->setProperty("showToolbar", true);
    ASSERT_TRUE(waitFor([&] { return shown(tile, "captionBar"); }, 5000));
    QQuickItem* ptzButton = part(tile, "video_ptzBtn");
    ASSERT_NE(ptzButton, nullptr);
    EXPECT_TRUE(tile->property("showPTZBtn").toBool());
    EXPECT_EQ(ptzButton->property("tooltip").toString(), "PTZ controls");

    // The button opens the PTZ menu for the tile; its "PTZ controls" entry
    // shows the float panel.
    QMetaObject::invokeMethod(ptzButton, "clicked");
    QObject* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = find(window->contentItem(), "ptzMenu");
        return menu != nullptr;
    }, 5000)) << "no PTZ menu";
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_EQ(menu->property("videoItemObj").value<QObject*>(), tile);
    const QVariantList entries = evalQml(menu, "entries").toList();
    int control = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].toMap().value("key").toString() == "ptzControl")
            control = i;
    ASSERT_GE(control, 0);
    evalQml(menu, QStringLiteral("run(entries[%1])").arg(control));
    EXPECT_TRUE(tile->property("isShowPTZControl").toBool());
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = part(tile, "ptzFloatPanel");
        return panel && panel->isVisible();
    }, 5000));
    EXPECT_EQ(panel->property("channelID").toString(), parking);
    evalQml(menu, "close()");

    // A press and release on the panel's right button move the camera.
    QQuickItem* right = find(panel, "ptzFloat_right");
    ASSERT_TRUE(right && right->isEnabled());
    // The release waits for the press to arrive: a release queued behind a
    // press not yet sent takes its place.
    QTest::mousePress(window, Qt::LeftButton, {}, centre(right));
    ASSERT_TRUE(waitFor([&] { return !motion(parking).isEmpty(); }, kWaitMs));
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre(right));
    // A stepped camera logs the step ("right"), a continuous one its start.
    const QJsonObject step = motion(parking)[0].toObject();
    EXPECT_TRUE(step.value("action").toString() == "right" || step.value("direction").toString() == "right")
        << QJsonDocument(motion(parking)).toJson().toStdString();

    // Its close button hides it.
    QQuickItem* close = find(panel, "ptzFloat_close");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(close));
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    EXPECT_FALSE(panel->isVisible());

    // Click-to-go aims the camera at the clicked point of a 640 x 480 frame.
    tile->setProperty("showToolbar", false);
    ASSERT_TRUE(waitFor([&] { return !shown(tile, "captionBar"); }, 5000));
    // The panel's stop may still arrive: the set-position event is looked for.
    g_sim->control("DELETE", "/agent-ops");
    tile->setProperty("isEnableClickGo", true);
    QQuickItem* surface = part(tile, "videoSurface");
    ASSERT_NE(surface, nullptr);
    const QPointF quarter(surface->width() / 4, surface->height() / 4);
    QTest::mouseClick(window, Qt::LeftButton, {}, surface->mapToScene(quarter).toPoint());
    QJsonObject go;
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue& e : motion(parking))
            if (e.toObject().value("action").toString() == "set_pos")
                go = e.toObject();
        return !go.isEmpty();
    }, kWaitMs));
    EXPECT_NEAR(go.value("x").toInt(), 160, 2);
    EXPECT_NEAR(go.value("y").toInt(), 120, 2);

    // Losing the PTZ right hides the panel and ends click-to-go.
    tile->setProperty("isShowPTZControl", true);
    EXPECT_TRUE(panel->isVisible());
    QArdunChannelRight none;
    tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    EXPECT_FALSE(tile->property("isEnableClickGo").toBool());
    EXPECT_FALSE(tile->property("showPTZBtn").toBool());
    tile->setProperty("chAccessRight", QVariant());

    // A fisheye panel's press goes to the tile's dewarper and is reported
    // as a cell change; a release is not.
    ZoltFisheyeDewarper dewarper;
    tile->setProperty("dewarper", QVariant::fromValue<QObject*>(&dewarper));
    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    call(tile, "recvFisheyePTZCommand", {0, false});
    EXPECT_EQ(changed.size(), 0);
    call(tile, "recvFisheyePTZCommand", {0, true});
    EXPECT_EQ(changed.size(), 1);
    tile->setProperty("dewarper", QVariant());
}

TEST_F(TileTest, DigitalZoomSliderFollowsAndSetsTheZoom)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->property("showPTZBtn").toBool()) << "not a PTZ camera";
    QQuickItem* zoomButton = part(tile, "video_zoomBtn");
    ASSERT_NE(zoomButton, nullptr);
    EXPECT_EQ(part(tile, "digitalZoomPanel"), nullptr);
    QMetaObject::invokeMethod(zoomButton, "clicked");
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = part(tile, "digitalZoomPanel")) != nullptr; }, 5000));
    panel->setProperty("value", 40);
    EXPECT_EQ(tile->property("zoomFactor").toInt(), 40);
    EXPECT_EQ(tile->property("cropRect").toRectF(), QRectF(0.2, 0.2, 0.6, 0.6));
    tile->setProperty("zoomFactor", 20);
    EXPECT_EQ(panel->property("value").toInt(), 20);
    // Switching the zoom off removes the slider and the crop.
    QMetaObject::invokeMethod(zoomButton, "clicked");
    EXPECT_EQ(tile->property("zoomFactor").toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return part(tile, "digitalZoomPanel") == nullptr; }, 5000));
}

TEST_F(TileTest, CaptionButtonsShowOnlyWhenTheirConditionHolds)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    ZoltSetting* setting = ZoltSetting::instance();
    const bool intel = setting->enableAudioIntel(), stt = setting->enableAudioStt(), deep = setting->enableDeepSearch();
    QArdunChannelRight none;
    // The bar shown with its row held open, so that a button's visibility is
    // its own condition.
    tile->setProperty("showToolbar", true);
    ASSERT_TRUE(waitFor([&] { return shown(tile, "captionBar"); }, 5000));
    tile->setProperty("forceShow", true);
    struct Row {
        const char* what;
        std::function<void()> apply, undo;
        const char* button;
        bool visible;
    } rows[] = {
        {"plain live tile", [] {}, [] {}, "video_roiBtn", true},
        {"plain live tile", [] {}, [] {}, "video_subtitlesBtn", false},
        {"plain live tile", [] {}, [] {}, "video_fisheyeBtn", false},
        {"plain live tile", [] {}, [] {}, "video_360Btn", false},
        {"plain live tile", [] {}, [] {}, "video_searchByImageBtn", false},
        {"plain live tile", [] {}, [] {}, "video_vendraSnapshotBtn", false},
        {"plain live tile", [] {}, [] {}, "video_faceRecognitionBtn", false},
        {"locked tile", [&] { tile->setProperty("isParentLockDrag", true); },
         [&] { tile->setProperty("isParentLockDrag", false); }, "video_roiBtn", false},
        {"e-map event tile", [&] { tile->setProperty("isEmapEventChannel", true); },
         [&] { tile->setProperty("isEmapEventChannel", false); }, "video_roiBtn", false},
        {"no video right", [&] { tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none)); },
         [&] { tile->setProperty("chAccessRight", QVariant()); }, "video_roiBtn", false},
        {"audio intelligence and speech-to-text on",
         [&] { setting->setEnableAudioIntel(true); setting->setEnableAudioStt(true); },
         [&] { setting->setEnableAudioIntel(intel); setting->setEnableAudioStt(stt); }, "video_subtitlesBtn", true},
        {"speech-to-text off", [&] { setting->setEnableAudioIntel(true); setting->setEnableAudioStt(false); },
         [&] { setting->setEnableAudioIntel(intel); setting->setEnableAudioStt(stt); }, "video_subtitlesBtn", false},
        {"a dewarpable fisheye", [&] { tile->setProperty("isSupportedFisheye", true); },
         [&] { tile->setProperty("isSupportedFisheye", false); }, "video_fisheyeBtn", true},
        {"a dewarpable fisheye", [&] { tile->setProperty("isSupportedFisheye", true); },
         [&] { tile->setProperty("isSupportedFisheye", false); }, "video_roiBtn", false},
        // The demo's services offer no search by image.
        {"deep search on", [&] { setting->setEnableDeepSearch(true); }, [&] { setting->setEnableDeepSearch(deep); },
         "video_searchByImageBtn", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " / " + r.button);
        r.apply();
        QQuickItem* button = part(tile, r.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("visible").toBool(), r.visible);
        r.undo();
    }

    // Subtitles: enabled only on the active tile, toggled by the button and
    // off again when the tile loses focus.
    setting->setEnableAudioIntel(true);
    setting->setEnableAudioStt(true);
    QQuickItem* cc = part(tile, "video_subtitlesBtn");
    tile->setProperty("videoActived", false);
    EXPECT_FALSE(cc->isEnabled());
    tile->setProperty("videoActived", true);
    EXPECT_TRUE(cc->isEnabled());
    QMetaObject::invokeMethod(cc, "clicked");
    EXPECT_TRUE(tile->property("subtitlesEnabled").toBool());
    EXPECT_EQ(cc->property("tooltip").toString(), "Subtitles off");
    tile->setProperty("videoActived", false);
    EXPECT_FALSE(tile->property("subtitlesEnabled").toBool());
    setting->setEnableAudioIntel(intel);
    setting->setEnableAudioStt(stt);

    // The region button is disabled while the picture is cropped.
    QQuickItem* roi = part(tile, "video_roiBtn");
    tile->property("surface").value<QObject*>()->setProperty("cropEnabled", true);
    EXPECT_FALSE(roi->isEnabled());
    tile->property("surface").value<QObject*>()->setProperty("cropEnabled", false);
    EXPECT_TRUE(roi->isEnabled());
    QSignalSpy clicked(tile, SIGNAL(windowClicked(QString)));
    QMetaObject::invokeMethod(roi, "clicked");
    EXPECT_EQ(clicked.size(), 1);
}

// A tile whose channel went away with a failed-over server plays the
// channel's recordings from the start of 2020.
TEST_F(TileTest, RemovedChannelTileTurnsToItsRecordings)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    tile->setProperty("isFailoverRemovedCh", true);
    ASSERT_TRUE(waitFor([&] { return player->streamMode() == ZoltPlayer::Playback; }, 5000));
    EXPECT_EQ(player->startTimeMs(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_TRUE(tile->property("isPlayback").toBool());
    tile->setProperty("isFailoverRemovedCh", false);
}

// The surface's output size follows the picture's size on screen a second
// after it last changed.
TEST_F(TileTest, OutputSizeFollowsTheShownSizeOnceItHolds)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    ASSERT_NE(surface, nullptr);
    // The surface keeps its output size in whole blocks of 16 pixels.
    auto blocks = [](qreal v) { return (int(v) + 15) / 16 * 16; };
    auto follows = [&] {
        const qreal scale = grid->groupItem()->property("targetScale").toReal();
        const qreal w = tile->property("scaledWidth").toReal() / tile->width() * surface->width() * scale;
        const qreal h = tile->property("scaledHeight").toReal() / tile->height() * surface->height() * scale;
        const QSize out = surface->outputSize();
        return (out.width() == blocks(w) || out.width() == blocks(w + 0.5)) &&
               (out.height() == blocks(h) || out.height() == blocks(h + 0.5));
    };
    EXPECT_TRUE(waitFor(follows, 5000)) << surface->outputSize().width() << "x" << surface->outputSize().height();
    // Shown at half its size: the output size stays for a second, then follows.
    const QSize before = surface->outputSize();
    tile->setProperty("scaledWidth", tile->width() / 2);
    tile->setProperty("scaledHeight", tile->height() / 2);
    orvtest::pump(300);
    EXPECT_EQ(surface->outputSize(), before);
    EXPECT_TRUE(waitFor(follows, 5000));
    EXPECT_LT(surface->outputSize().width(), before.width());
}

// A face-recognition service's face list: a bar under the picture, shown
// while the list is switched on and the tile is tall enough, outside TV mode.
TEST_F(TileTest, FaceListBarTakesTheBottomOfATallFaceRecognitionTile)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    QQmlComponent component(g_program.engine());
    component.setData("import QtQml\nQtObject { property string type: 'FaceRecognition' }", QUrl());
    std::unique_ptr<QObject> faces(component.create());
    ASSERT_NE(faces, nullptr);
    tile->setProperty("activeAiService", QVariant::fromValue(faces.get()));
    QQuickItem* bar = part(tile, "video_faceListBar");
    QQuickItem* surface = part(tile, "videoSurface");
    ASSERT_TRUE(bar && surface);
    const qreal whole = surface->height();
    EXPECT_FALSE(bar->isVisible());

    QSignalSpy cellChanged(tile, SIGNAL(layoutCellChanged()));
    call(tile, "toggleFaceList");
    EXPECT_TRUE(tile->property("showFaceList").toBool());
    EXPECT_EQ(cellChanged.size(), 1);
    ASSERT_TRUE(bar->isVisible());
    const qreal yScale = tile->property("yScale").toReal();
    EXPECT_DOUBLE_EQ(bar->height(), 110 / yScale);
    EXPECT_DOUBLE_EQ(bar->y() + bar->height(), tile->height() - tile->property("resizeMargins").toReal());
    EXPECT_DOUBLE_EQ(surface->height(), whole - bar->height());

    struct Row {
        const char* what;
        const char* property;
        QVariant value;
    } rows[] = {
        {"TV mode", "isTVMode", true},
        {"200 screen units high or less", "yScale", 200.0 / tile->height()},
        {"no face-recognition service", "activeAiService", QVariant()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QVariant before = tile->property(r.property);
        tile->setProperty(r.property, r.value);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_DOUBLE_EQ(surface->height() + surface->y(), tile->height() - tile->property("resizeMargins").toReal());
        tile->setProperty(r.property, before);
        EXPECT_TRUE(bar->isVisible());
    }
    // Locked, the switch is the user's alone: no cell change.
    tile->setProperty("isParentLockDrag", true);
    call(tile, "toggleFaceList");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(cellChanged.size(), 1);
    tile->setProperty("isParentLockDrag", false);
    tile->setProperty("activeAiService", QVariant());
}

TEST_F(TileTest, MotionSearchRoiBadgeAndHevcOverlays)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    QQuickItem* overlay = part(tile, "motionSearchOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // Cells [column, row]: keys 10 x row + column; out-of-grid cells dropped.
    const QVariantMap task{{"grid", QVariantList{QVariantList{1, 2}, QVariantList{3, 4}, QVariantList{12, 0}}}};
    call(tile, "setMotionRegion", {task, QVariantMap{{"channelID", idOf("Entrance")}}});
    EXPECT_TRUE(overlay->isVisible());
    QQuickItem* cell = part(tile, "motionCell_21");
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(part(tile, "motionCell_43"), nullptr);
    EXPECT_EQ(evalQml(tile, "motionCells.length").toInt(), 2);
    EXPECT_NEAR(cell->x(), overlay->width() / 10, 1e-6);
    EXPECT_NEAR(cell->y(), overlay->height() * 2 / 10, 1e-6);
    EXPECT_EQ(evalQml(cell, "border.color").value<QColor>(), QColor("royalblue"));
    call(tile, "setHasMotionEvent", {true});
    EXPECT_EQ(evalQml(cell, "border.color").value<QColor>(), QColor("red"));
    // A tampering search frames the whole picture instead.
    QVariantMap tampering = task;
    tampering["tampering_detection"] = QVariantMap{{"enabled", true}};
    call(tile, "setMotionRegion", {tampering, QVariantMap{{"channelID", idOf("Entrance")}}});
    EXPECT_TRUE(shown(tile, "motionTamperingFrame"));
    EXPECT_EQ(part(tile, "motionCell_21"), nullptr);
    call(tile, "setMotionRegion", {QVariantMap(), QVariantMap()});
    EXPECT_FALSE(overlay->isVisible());

    // The ROI child badge: a child of a normal picture while its parent is
    // selected.
    QQuickItem* badge = part(tile, "roiChildBadge");
    ASSERT_NE(badge, nullptr);
    tile->setProperty("roiParentSelected", true);
    EXPECT_FALSE(badge->isVisible()) << "not a child";
    tile->setProperty("isROI_Child", true);
    tile->setProperty("roiChildIdx", 3);
    EXPECT_TRUE(badge->isVisible());
    // Under the pointer it turns orange (the window may have taken the
    // cursor anywhere, so only the pointer on the picture is asserted).
    QQuickItem* picture = part(tile, "pictureArea");
    QTest::mouseMove(window, picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)).toPoint());
    EXPECT_TRUE(waitFor([&] { return badge->property("badgeColor").value<QColor>() == QColor("#ff6400"); }, 5000));
    EXPECT_EQ(part(tile, "roiChildBadgeText")->property("text").toString(), "3");
    tile->setProperty("roiParentSelected", false);
    tile->setProperty("isROI_Child", false);
    EXPECT_FALSE(badge->isVisible());

    // In debug mode the camera menu toggles the HEVC notice and prints the
    // tile's streams.
    QObject* cameraMenu = orvtest::openTileMenu(tile, "video_moreBtn", "cameraMenu");
    ASSERT_NE(cameraMenu, nullptr);
    QObject* hevcItem = tile->findChild<QObject*>(QStringLiteral("hevcMessageItem"));
    ASSERT_NE(hevcItem, nullptr);
    GlobalData::instance()->setEnableDebug(true);
    EXPECT_TRUE(hevcItem->property("offered").toBool());
    QMetaObject::invokeMethod(hevcItem, "triggered");
    EXPECT_TRUE(tile->property("isShowHEVCMsg").toBool());
    QMetaObject::invokeMethod(hevcItem, "triggered");
    EXPECT_FALSE(tile->property("isShowHEVCMsg").toBool());
    const QStringList lines = call(tile, "printDebugMessage").toStringList();
    EXPECT_TRUE(lines.contains("ch: " + idOf("Entrance")));
    // Entrance has a main and a sub stream.
    EXPECT_EQ(lines.filter(QRegularExpression("^stream \\d+: ")).size(), 2) << lines.join('\n').toStdString();
    GlobalData::instance()->setEnableDebug(false);
    EXPECT_FALSE(hevcItem->property("offered").toBool());
    QMetaObject::invokeMethod(cameraMenu, "close");

    // The HEVC notice replaces the status overlay; "Check again" asks for
    // the dialog only while the decoder is still missing.
    tile->setProperty("isShowHEVCMsg", true);
    EXPECT_TRUE(shown(tile, "hevcOverlay"));
    EXPECT_FALSE(shown(tile, "statusOverlay"));
    QSignalSpy dialog(tile, SIGNAL(showHEVCDialog()));
    const bool present = call(tile, "checkHevcAgain").toBool();
    EXPECT_EQ(present, GlobalData::instance()->isHEVCInstalled());
    EXPECT_EQ(dialog.size(), present ? 0 : 1);
}

TEST_F(TileTest, PlaybackClickTogglesPlayAndPauseAndTheTabHidesTheToolbar)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    QQuickItem* surface = part(tile, "videoSurface");
    const QPoint middle = surface->mapToScene(QPointF(surface->width() / 2, surface->height() * 0.6)).toPoint();
    // A live click neither pauses nor shows the glyph.
    QSignalSpy glyph(part(tile, "playPauseIcon"), SIGNAL(visibleChanged()));
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    EXPECT_FALSE(tile->property("paused").toBool());
    EXPECT_EQ(glyph.size(), 0);

    // In playback each click pauses or plays, with the glyph.
    player->setStreamMode(ZoltPlayer::Playback);
    player->seek(QDateTime::currentMSecsSinceEpoch() - 120000);
    // A play asked while the source reopens is put off: asked again until it
    // runs. The clicks wait for the end of the seek's buffering, whose end
    // resumes the play state from before the seek.
    ASSERT_TRUE(waitFor([&] {
        if (player->connectState() == ZoltPlayer::Connected && player->playState() != ZoltPlayer::Playing)
            player->play();
        return tile->property("isPlayback").toBool() && player->playState() == ZoltPlayer::Playing &&
               !player->isBuffering();
    }, kWaitMs)) << "connect state " << player->connectState() << ", play state " << player->playState()
                 << ", error reason " << player->errorReason();
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Paused; }, kWaitMs));
    EXPECT_GE(glyph.size(), 1);
    EXPECT_TRUE(tile->property("clickSwitchLivePlayback").toBool());
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Playing; }, kWaitMs));
    // A synchronised tile asks the grid's sync group, which pauses it.
    player->setIsSync(true);
    ASSERT_TRUE(player->isSync());
    QSignalSpy sync(tile, SIGNAL(syncAction(QString, double)));
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync[0][0].toString(), "pause");
    EXPECT_TRUE(waitFor([&] { return player->playState() == ZoltPlayer::Paused; }, kWaitMs));
    player->setIsSync(false);

    // The tab under the bar, offered with the pointer on the bar, hides the
    // toolbar.
    tile->setProperty("showToolbar", true);
    QQuickItem* bar = part(tile, "captionBar");
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }, 5000));
    QTest::mouseMove(window, bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint());
    QQuickItem* tab = part(tile, "hideToolbarTab");
    ASSERT_TRUE(waitFor([&] { return tab->isVisible(); }, 5000));
    const QPoint onTab = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
    QTest::mouseMove(window, onTab);
    ASSERT_TRUE(tab->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, onTab);
    EXPECT_TRUE(tile->property("forceHideToolbar").toBool());
}

// The tiles in the scene that are region children of `parent`.
static QList<QQuickItem*> childrenOf(QQuickItem* root, QQuickItem* parent)
{
    QList<QQuickItem*> out;
    if (root != parent && root->property("isROI_Child").toBool()
        && root->property("parentCellGUID").toString() == parent->property("guid").toString())
        out.append(root);
    for (QQuickItem* c : root->childItems())
        out += childrenOf(c, parent);
    return out;
}

TEST_F(TileTest, RegionFramesMakeMoveAndCloseChildTiles)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    QQuickItem* canvas = part(tile, "videoitemCanvas");
    ASSERT_NE(canvas, nullptr);
    // Shown with the picture.
    EXPECT_TRUE(waitFor([&] { return canvas->isVisible(); }, kWaitMs));
    EXPECT_TRUE(canvas->property("isEmptyed").toBool());
    QQuickItem* picture = part(tile, "pictureArea");
    EXPECT_EQ(evalQml(picture, "drag.target").value<QObject*>(), tile) << "a tile without frames moves";

    // The region button proposes a frame; the grid makes its child tile,
    // which shows the framed part of the picture.
    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    QMetaObject::invokeMethod(part(tile, "video_roiBtn"), "clicked");
    QQuickItem* child = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const QList<QQuickItem*> kids = childrenOf(window->contentItem(), tile);
        child = kids.size() == 1 ? kids.first() : nullptr;
        return child != nullptr;
    }, kWaitMs));
    EXPECT_EQ(grid->getItemCount(), 2);
    EXPECT_EQ(tile->property("childItemCount").toInt(), 1);
    EXPECT_TRUE(tile->property("isEnableROI").toBool());
    EXPECT_TRUE(child->property("isEnableROI").toBool()) << "bound to its parent's";
    EXPECT_FALSE(canvas->property("isEmptyed").toBool());
    EXPECT_EQ(evalQml(tile, "getChildList()").toStringList(), QStringList{child->property("guid").toString()});
    EXPECT_EQ(child->property("roiChildIdx").toInt(), 1);
    EXPECT_EQ(evalQml(picture, "drag.target").value<QObject*>(), nullptr) << "the pointer edits the frames";
    EXPECT_FALSE(part(child, "videoitemCanvas")->isVisible()) << "a child draws no frames";
    const QRectF first = child->property("cropRect").toRectF();
    EXPECT_TRUE(child->property("surface").value<QObject*>()->property("cropEnabled").toBool());
    EXPECT_NEAR(first.width(), 0.33, 1e-6);
    EXPECT_NEAR(first.height(), 0.33, 1e-6);
    EXPECT_GE(first.x(), 0.2 - 1e-6);
    EXPECT_LE(first.x(), 0.39 + 1e-6);

    // Dragging the frame on the active parent moves the child's picture by
    // the pointer's travel and reports the cell. A click beside the frame
    // makes the parent active (the new child took the focus).
    auto at = [&](double fx, double fy) {
        return canvas->mapToScene(QPointF(canvas->width() * fx, canvas->height() * fy)).toPoint();
    };
    // The child flies in over the parent and the grid fits the two tiles in:
    // both end first.
    ASSERT_TRUE(waitFor([&] {
        return child->property("state").toString() != "animating" && tile->property("state").toString() != "animating";
    }, kWaitMs));
    QTest::mouseClick(window, Qt::LeftButton, {}, stillAt([&] { return at(0.05, 0.9); }));
    ASSERT_TRUE(waitFor([&] {
        return tile->property("videoActived").toBool() && grid->activeVideoItemID() == tile->property("guid").toString();
    }, kWaitMs));
    changed.clear();
    QSignalSpy hovered(tile, SIGNAL(parentHoverChild(QString)));
    const QPointF mid = first.center();
    QTest::mouseMove(window, at(mid.x(), mid.y()));
    ASSERT_TRUE(waitFor([&] { return !hovered.isEmpty(); }, kWaitMs)) << "the frame under the pointer";
    EXPECT_EQ(hovered.last()[0].toString(), child->property("guid").toString());
    QTest::mousePress(window, Qt::LeftButton, {}, at(mid.x(), mid.y()));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(window, at(mid.x() + 0.02 * step, mid.y()));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(mid.x() + 0.1, mid.y()));
    EXPECT_TRUE(waitFor([&] { return child->property("cropRect").toRectF().x() > first.x() + 0.05; }, kWaitMs))
        << "crop " << child->property("cropRect").toRectF().x() << " from " << first.x();
    EXPECT_NEAR(child->property("cropRect").toRectF().y(), first.y(), 0.02);
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(grid->getItemCount(), 2) << "a frame drag moves no tile";

    // Closing the child tile removes its frame from the parent.
    QMetaObject::invokeMethod(child, "closeROIChild");
    EXPECT_TRUE(waitFor([&] { return tile->property("childItemCount").toInt() == 0; }, kWaitMs));
    EXPECT_TRUE(waitFor([&] { return grid->getItemCount() == 1; }, kWaitMs));
    EXPECT_TRUE(canvas->property("isEmptyed").toBool());
    EXPECT_FALSE(tile->property("isEnableROI").toBool());
    EXPECT_EQ(evalQml(tile, "getChildList()").toStringList(), QStringList());

    // A closed parent takes its children with it.
    QMetaObject::invokeMethod(part(tile, "video_roiBtn"), "clicked");
    ASSERT_TRUE(waitFor([&] { return childrenOf(window->contentItem(), tile).size() == 1; }, kWaitMs));
    QMetaObject::invokeMethod(part(tile, "video_roiBtn"), "clicked");
    ASSERT_TRUE(waitFor([&] { return childrenOf(window->contentItem(), tile).size() == 2; }, kWaitMs));
    EXPECT_EQ(tile->property("childItemCount").toInt(), 2);
    tile->setProperty("state", "delete");
    EXPECT_TRUE(waitFor([&] { return grid->getItemCount() == 0; }, kWaitMs)) << grid->getItemCount() << " tiles left";
}

TEST_F(TileTest, VoiceBadgeFollowsTheTilesVoiceActivity)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    ZoltSetting* setting = ZoltSetting::instance();
    const bool intel = setting->enableAudioIntel(), sound = setting->enableSoundDetection();
    setting->setEnableAudioIntel(true);
    setting->setEnableSoundDetection(true);
    // The wrapper binds the tile's player, focus and subtitle switch.
    QObject* audio = nullptr;
    ASSERT_TRUE(waitFor([&] { return (audio = tile->findChild<QObject*>(QStringLiteral("liveAudioIntel"))) != nullptr; },
                        kWaitMs));
    EXPECT_EQ(audio->property("codec").value<QObject*>(), tile->property("player").value<QObject*>());
    EXPECT_TRUE(audio->property("enabled").toBool()) << "a playing player with a feature on";
    EXPECT_TRUE(audio->property("waveformEnabled").toBool());
    EXPECT_EQ(audio->property("focused").toBool(), tile->property("videoActived").toBool());

    QQuickItem* badge = part(tile, "video_voiceBadge");
    QQuickItem* frame = part(tile, "video_voiceFrame");
    ASSERT_TRUE(badge && frame);
    EXPECT_FALSE(badge->isVisible());
    QMetaObject::invokeMethod(audio, "onVoiceResult", Q_ARG(bool, true), Q_ARG(qint64, 0));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(badge->property("frame").toInt(), 1) << "starts at its middle picture";
    EXPECT_EQ(badge->property("tooltip").toString(), "Turn on audio to listen");
    EXPECT_EQ(evalQml(frame, "border.color").value<QColor>(), QColor("#00e5ff"));
    const double pictureHeight = part(tile, "video_audioLayer")->height();
    EXPECT_NEAR(badge->height(), std::max(46.0, std::min(84.0, 0.23 * pictureHeight)), 1e-6);
    // The badge's height by the picture's: 46 below 200 units, 84 at most.
    for (const auto& [picture, height] : {std::pair{150.0, 46.0}, {199.0, 46.0}, {300.0, 69.0}, {600.0, 84.0}})
        EXPECT_NEAR(call(tile, "voiceBadgeHeight", {picture}).toDouble(), height, 1e-6) << picture;
    // Its pictures swing through all three while it shows.
    QSet<int> seen;
    EXPECT_TRUE(waitFor([&] {
        seen.insert(badge->property("frame").toInt());
        return seen.size() == 3;
    }, kWaitMs));
    EXPECT_TRUE(badge->property("source").toUrl().toString().startsWith("qrc:/images/ic_audio_voice_wave_"));
    EXPECT_FALSE(evalQml(badge, "status === Image.Error").toBool()) << "the picture loads";

    // Silence hides it; so does switching the sound detection off.
    QMetaObject::invokeMethod(audio, "onVoiceResult", Q_ARG(bool, false), Q_ARG(qint64, 0));
    EXPECT_FALSE(badge->isVisible());
    QMetaObject::invokeMethod(audio, "onVoiceResult", Q_ARG(bool, true), Q_ARG(qint64, 0));
    EXPECT_TRUE(badge->isVisible());
    setting->setEnableSoundDetection(false);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(audio->property("voiceActive").toBool()) << "the waveform switched off clears the voice";
    QMetaObject::invokeMethod(audio, "onVoiceResult", Q_ARG(bool, true), Q_ARG(qint64, 0));
    EXPECT_FALSE(audio->property("voiceActive").toBool()) << "results are ignored without the waveform";
    setting->setEnableAudioIntel(intel);
    setting->setEnableSoundDetection(sound);
}

TEST_F(TileTest, StatusAndCameraIconsComeFromTheImagesTree)
{
    // Every icon the status overlay and the caption bar name is a picture
    // of the images tree.
    for (const char* name : {"ic_channel_connecting", "ic_channel_disconnected", "ic_channel_error",
                             "ic_channel_nopermission", "ic_channel_no_recording", "ic_channel_camera_removed",
                             "ic_keldrum_channel_file", "ic_security_camera", "ic_PTZ_camera", "ic_fisheye_camera",
                             "ic_360_panorama_camera"}) {
        const QString path = QStringLiteral(":/images/%1.svg").arg(QLatin1String(name));
        EXPECT_FALSE(QImage(path).isNull()) << name;
    }
    QQuickItem* tile = drop("Parking");
    ASSERT_NE(tile, nullptr);
    QQuickItem* camera = part(tile, "cameraIconImage");
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->property("source").toUrl().toString().endsWith("/ic_PTZ_camera.svg"));
    EXPECT_TRUE(waitFor([&] { return evalQml(camera, "status === Image.Ready").toBool(); }, kWaitMs));
    // Without the video right the overlay shows the lock and its text.
    QArdunChannelRight none;
    tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
    ASSERT_TRUE(waitFor([&] { return shown(tile, "statusOverlay"); }, kWaitMs));
    QQuickItem* icon = part(tile, "statusIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->property("source").toUrl().toString().endsWith("/ic_channel_nopermission.svg"));
    EXPECT_TRUE(waitFor([&] { return evalQml(icon, "status === Image.Ready").toBool(); }, kWaitMs));
    EXPECT_EQ(part(tile, "statusText")->property("text").toString(), "Access not allowed");
    tile->setProperty("chAccessRight", QVariant());
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_tile_test";
    // The rights and the PTZ record arrive with notices of their own.
    run.ready = [] {
        QArdunChannel* ch = ds()->getChannel(idOf("Parking"));
        QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(idOf("Parking"));
        return ch && ch->ptzInfo() && ch->ptzInfo()->ptzSupport() && r && r->ptzRight();
    };
    run.notReady = "no PTZ record or rights";
    return livegridtest::runTests(argc, argv, run);
}

// The transcoding service takes small outputs of the codecs it knows; a
// live tile off a standby server has no per-stream status to show.
TEST_F(TileTest, TranscodingChecksAndStreamStatusOfALiveTile)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_TRUE(surface && player);
    // The surface rounds its output size up to blocks of 16 pixels.
    const struct {
        QSize size;
        bool low;
    } cases[] = {{{640, 480}, true}, {{1184, 992}, true}, {{1200, 480}, false}, {{640, 1008}, false}, {{1920, 1080}, false}};
    for (const auto& c : cases) {
        surface->setOutputSize(c.size);
        EXPECT_EQ(call(tile, "isOutputResLowEnough").toBool(), c.low) << c.size.width() << "x" << c.size.height();
    }
    ASSERT_TRUE(waitFor([&] { return !player->videoType().isEmpty(); }, 5000));
    const QString codec = player->videoType();
    EXPECT_EQ(call(tile, "isVideoCodecSupportedByMts").toBool(), codec == "H.264" || codec == "H.265") << codec.toStdString();
    EXPECT_EQ(tile->property("cameraConnectionStatus").toInt(), 9);
    EXPECT_FALSE(tile->property("existedInLocalMultiView").toBool());
    EXPECT_FALSE(tile->property("recheckAutonomyHasReady").toBool());
}

// With several local servers a removed channel's tile waits for its server's
// readiness recheck before it turns to the recordings.
TEST_F(TileTest, RemovedChannelWaitsForItsLocalServersRecheck)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    auto* autonomy = qobject_cast<QArdunAutonomy*>(tile->property("autonomyData").value<QObject*>());
    ASSERT_NE(autonomy, nullptr);
    const bool wasReady = autonomy->hasReady();
    autonomy->setHasReady(false);
    QSignalSpy connected(tile, SIGNAL(localMutliAutonomyConnected()));
    tile->setProperty("isLocalMultiServer", true);
    tile->setProperty("recheckAutonomyHasReady", true);
    tile->setProperty("isFailoverRemovedCh", true);
    call(tile, "checkIsAutonomyHasReady");
    orvtest::pump(1000);
    EXPECT_EQ(player->streamMode(), ZoltPlayer::Live) << "the server is not ready yet";
    EXPECT_TRUE(tile->property("recheckAutonomyHasReady").toBool());
    EXPECT_EQ(connected.count(), 0);
    // The server becomes ready: the recheck ends and the switch follows.
    autonomy->setHasReady(true);
    EXPECT_FALSE(tile->property("recheckAutonomyHasReady").toBool());
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(waitFor([&] { return player->streamMode() == ZoltPlayer::Playback; }, 5000));
    EXPECT_EQ(player->startTimeMs(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());
    autonomy->setHasReady(wasReady);
    tile->setProperty("isFailoverRemovedCh", false);
    tile->setProperty("isLocalMultiServer", false);
    // A recycled tile forgets the flags.
    tile->setProperty("recheckAutonomyHasReady", true);
    call(tile, "resetStramInfos");
    EXPECT_FALSE(tile->property("recheckAutonomyHasReady").toBool());
    EXPECT_EQ(tile->property("cameraConnectionStatus").toInt(), 9);
}

// A saved 360-degree view waits for a 360-degree picture: a plain camera's
// tile keeps its pending view; once applied, the surface takes the type.
TEST_F(TileTest, Pending360ViewWaitsForA360Picture)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->distortionType(), ZoltVideoSurface::NoDistortion);
    tile->setProperty("isViewCellMode", false);
    tile->setProperty("pending360DewarpType", int(ZoltVideoSurface::Equirectangular));
    tile->setProperty("isViewCellMode", true);
    orvtest::pump(1200);
    EXPECT_EQ(surface->dewarpType(), ZoltVideoSurface::NoDewarp);
    EXPECT_EQ(tile->property("pending360DewarpType").toInt(), int(ZoltVideoSurface::Equirectangular));
    call(tile, "applyPending360Params");
    EXPECT_EQ(surface->dewarpType(), ZoltVideoSurface::Equirectangular);
    EXPECT_EQ(tile->property("pending360DewarpType").toInt(), 0);
}

// Each new tile takes the next of the four transcoding service users while
// the service is on and its picture is small; a tile gives its user back
// when its picture grows, when the service is switched off and when it
// closes. The service list names no host, so no stream goes to a service.
TEST_F(TileTest, TranscodingServiceUsersAreHandedOutAndGivenBack)
{
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setSolenUrl(QStringLiteral("http://:8080"));
    setting->setSolenUser(6);
    setting->setEnableSolen(true);
    auto open = [&](const char* camera) -> ZoltPlayer* {
        QQuickItem* tile = grid->createLiveChannelByAutoPos(idOf(camera));
        EXPECT_NE(tile, nullptr) << camera;
        ZoltPlayer* player = nullptr;
        EXPECT_TRUE(tile && waitFor([&] { return (player = tile->property("player").value<ZoltPlayer*>()); }, kWaitMs));
        return player;
    };
    ZoltPlayer* first = open("Entrance");
    ZoltPlayer* second = open("Parking");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->useSolen(), 3);
    EXPECT_EQ(second->useSolen(), 4);
    EXPECT_EQ(setting->solenUser(), 8);

    auto* firstSurface = qobject_cast<ZoltVideoSurface*>(first->output());
    ASSERT_NE(firstSurface, nullptr);
    firstSurface->setOutputSize(QSize(1920, 1080));
    EXPECT_EQ(first->useSolen(), 0);
    EXPECT_EQ(setting->solenUser(), 7);
    firstSurface->setOutputSize(QSize(640, 480));
    EXPECT_EQ(first->useSolen(), 0) << "a user is taken only when the player is made";

    setting->setEnableSolen(false);
    EXPECT_EQ(second->useSolen(), 0);
    EXPECT_EQ(setting->solenUser(), 6);
    ZoltPlayer* third = open("Lobby");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->useSolen(), 0);
    EXPECT_EQ(setting->solenUser(), 6);

    setting->setEnableSolen(true);
    grid->emptyGrid();
    orvtest::pump(50);
    ZoltPlayer* fourth = open("Lobby");
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->useSolen(), 3);
    EXPECT_EQ(setting->solenUser(), 7);
    grid->emptyGrid();
    EXPECT_TRUE(waitFor([&] { return setting->solenUser() == 6; }, kWaitMs)) << setting->solenUser();
    setting->setEnableSolen(false);
}

// A player that asks to be reset (here through `reconnect`) is closed and
// opened again by its tile: the same player object, a new generation, and
// the picture comes back from a new connection.
TEST_F(TileTest, PlayerResetReopensTheTilesStream)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    ASSERT_TRUE(waitFor([&] { return player->connectState() == ZoltPlayer::Connected; }, kWaitMs));
    const int generation = tile->property("playerResetGeneration").toInt();
    QList<int> states;
    QObject::connect(player, &ZoltPlayer::connectStateChanged, tile,
                     [&] { states.append(int(player->connectState())); });
    QMetaObject::invokeMethod(player, "reconnect");
    ASSERT_TRUE(waitFor([&] { return tile->property("playerResetGeneration").toInt() == generation + 1; }, 2000))
        << "the tile did not take the player's reset";
    ASSERT_TRUE(waitFor([&] { return states.size() >= 2 && states.last() == int(ZoltPlayer::Connected); }, kWaitMs));
    EXPECT_NE(states.first(), int(ZoltPlayer::Connected)) << "the stream was not closed first";
    EXPECT_EQ(tile->property("player").value<ZoltPlayer*>(), player);
    const qint64 shown = surface->timestamp();
    EXPECT_TRUE(waitFor([&] { return surface->timestamp() > shown; }, kWaitMs)) << "no picture after the reset";
    EXPECT_EQ(tile->property("playerResetGeneration").toInt(), generation + 1);
}

// The status overlay's states beyond the player's own, first rule first:
// standby and removed guard states, an unavailable server, a local server
// still coming up; each undone afterwards.
TEST_F(TileTest, StatusOverlayTellsServerStatesApart)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* autonomy = qobject_cast<QArdunAutonomy*>(tile->property("autonomyData").value<QObject*>());
    ASSERT_NE(autonomy, nullptr);
    const int status = autonomy->status();
    const bool ready = autonomy->hasReady();
    // A standby server that has not taken over covers the picture.
    ASSERT_TRUE(waitFor([&] { return tile->property("hasFrame").toBool(); }, kWaitMs));
    EXPECT_FALSE(call(tile, "statusVisible").toBool());
    tile->setProperty("isGuardTakeOver", false);
    const QVariant guard = tile->property("isGuard");
    tile->setProperty("isGuard", true);
    EXPECT_TRUE(call(tile, "statusVisible").toBool());
    EXPECT_EQ(call(tile, "statusIcon").toString(), "ic_channel_no_recording");
    tile->setProperty("isGuard", guard);
    struct Case {
        const char* what;
        std::function<void()> set, undo;
        const char* text;
        const char* icon; // null: not checked (depends on the session)
    } cases[] = {
        {"standby", [] { ds()->setGuardStatus(2); }, [] { ds()->setGuardStatus(0); }, "Standby", nullptr},
        {"guard not set", [] { ds()->setGuardStatus(3); }, [] { ds()->setGuardStatus(0); }, "Camera removed", nullptr},
        {"server unavailable", [&] { autonomy->setStatus(QArdunAutonomy::Disconnected); },
         [&] { autonomy->setStatus(status); }, "Server is unavailable", nullptr},
        {"local server not ready",
         [&] {
             autonomy->setHasReady(false);
             tile->setProperty("isLocalMultiServer", true);
             tile->setProperty("existedInLocalMultiView", true);
         },
         [&] {
             tile->setProperty("existedInLocalMultiView", false);
             tile->setProperty("isLocalMultiServer", false);
             autonomy->setHasReady(ready);
         },
         "Loading...\nPlease try again later.", "ic_channel_connecting"},
        // A Center session whose servers' first picture has not come yet
        // says "Connecting" even for a server it lists as unavailable.
        {"Center just after login",
         [&] {
             ds()->setIsFederate(true);
             ds()->setQuickDataReady(false);
             autonomy->setStatus(QArdunAutonomy::Disconnected);
         },
         [&] {
             autonomy->setStatus(status);
             ds()->setQuickDataReady(true);
             ds()->setIsFederate(false);
         },
         "Connecting", "ic_channel_connecting"},
        {"Center server unavailable",
         [&] {
             ds()->setIsFederate(true);
             autonomy->setStatus(QArdunAutonomy::Disconnected);
         },
         [&] {
             autonomy->setStatus(status);
             ds()->setIsFederate(false);
         },
         "Server is unavailable", "ic_channel_disconnected"},
    };
    ASSERT_TRUE(ds()->quickDataReady());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        const QString text = call(tile, "statusText").toString();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        if (c.icon) {
            EXPECT_EQ(call(tile, "statusIcon").toString(), QLatin1String(c.icon));
        }
        c.undo();
        EXPECT_EQ(call(tile, "statusText").toString(), "Connecting") << "not undone";
    }
}

// The caption's camera name: the channel name with the session's and the
// server's states around it; "--" while a Center session cannot tell.
TEST_F(TileTest, CameraNameFollowsTheSessionAndServerStates)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* autonomy = qobject_cast<QArdunAutonomy*>(tile->property("autonomyData").value<QObject*>());
    ASSERT_NE(autonomy, nullptr);
    const int status = autonomy->status();
    const QString id = tile->property("channelID").toString();
    const QString failoverName = id.contains('_') ? id.section('_', 1) : id;
    const QVariant guard = tile->property("isGuard");
    const QVariant takenOver = tile->property("isGuardTakeOver");
    // The session shows channel numbers: "<n>. " comes first.
    const QString plain = tile->property("cameraName").toString();
    ASSERT_TRUE(plain.endsWith(". Entrance")) << plain.toStdString();
    const QString number = plain.chopped(QStringLiteral("Entrance").size());
    struct Case {
        const char* what;
        std::function<void()> set, undo;
        QString name;
    } cases[] = {
        {"single server", [] {}, [] {}, plain},
        {"standby, not taken over", [&] { tile->setProperty("isGuard", true); tile->setProperty("isGuardTakeOver", false); },
         [&] { tile->setProperty("isGuard", guard); tile->setProperty("isGuardTakeOver", takenOver); },
         number + "(Standby) Entrance"},
        {"standby serving it", [&] { tile->setProperty("isGuard", true); tile->setProperty("isGuardTakeOver", true); },
         [&] { tile->setProperty("isGuard", guard); tile->setProperty("isGuardTakeOver", takenOver); },
         number + "(Takeover) Entrance"},
        {"Center session", [] { ds()->setIsFederate(true); }, [] { ds()->setIsFederate(false); },
         autonomy->name() + " - " + plain},
        {"Center just after login", [] { ds()->setIsFederate(true); ds()->setQuickDataReady(false); },
         [] { ds()->setQuickDataReady(true); ds()->setIsFederate(false); }, "--"},
        {"Center server unavailable",
         [&] { ds()->setIsFederate(true); autonomy->setStatus(QArdunAutonomy::Disconnected); },
         [&] { autonomy->setStatus(status); ds()->setIsFederate(false); }, "--"},
        {"removed failover channel", [&] { tile->setProperty("isFailoverRemovedCh", true); },
         [&] { tile->setProperty("isFailoverRemovedCh", false); }, "Failover Channel(" + failoverName + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(tile->property("cameraName").toString().toStdString(), c.name.toStdString());
        c.undo();
        EXPECT_EQ(tile->property("cameraName").toString().toStdString(), plain.toStdString()) << "not undone";
    }
}

// A playback end the player could not explain: the tile asks the server's
// timeline around that time; its answer decides "No Recordings". Answers to
// other queries change nothing; a playback open still waiting for its first
// picture does not show it.
TEST_F(TileTest, ServersTimelineDecidesNoRecordings)
{
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    auto* player = tile->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    // The simulator records the first 50 minutes of every hour.
    constexpr qint64 kHour = 3600000;
    const qint64 hour = (QDateTime::currentMSecsSinceEpoch() / kHour - 2) * kHour;
    struct Case {
        qint64 t;
        bool noRecording;
    } cases[] = {{hour + 55 * 60000, true}, {hour + 10 * 60000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        tile->setProperty("noRecording", !c.noRecording);
        QSignalSpy answers(ds(), SIGNAL(recvRecording(QString)));
        emit qobject_cast<ZoltPlayerWenCodec*>(player)->needRecheckRecordingFromServer(c.t);
        const QString cmd = tile->property("recheckRecordingCmdID").toString();
        ASSERT_FALSE(cmd.isEmpty());
        // Someone else's answer first.
        emit ds()->recvRecording(QStringLiteral("another"));
        EXPECT_EQ(tile->property("noRecording").toBool(), !c.noRecording);
        ASSERT_TRUE(waitFor([&] { return tile->property("recheckRecordingCmdID").toString().isEmpty(); }, kWaitMs));
        EXPECT_EQ(tile->property("noRecording").toBool(), c.noRecording);
    }
    // While the playback open waits for its first picture "no recording"
    // is not in effect: no "No Recordings", no explanation.
    tile->setProperty("noRecording", false);
    ASSERT_TRUE(player->seek(hour + 55 * 60000));
    ASSERT_TRUE(waitFor([&] { return player->streamMode() == ZoltPlayer::Playback; }, kWaitMs));
    ASSERT_TRUE(player->isPlaybackPendingFirstFrame());
    tile->setProperty("noRecording", true);
    EXPECT_EQ(call(tile, "statusText").toString(), "Connecting");
    EXPECT_EQ(call(tile, "statusTextTooltip").toString(), QString());
    EXPECT_EQ(call(tile, "statusIcon").toString(), "ic_channel_connecting");
    // A time without recordings (ahead of the present, where the timeline
    // has none either): the open gets no picture, its wait ends, and the
    // server's timeline makes it "No Recordings".
    tile->setProperty("noRecording", false);
    ASSERT_TRUE(player->seek(hour + 4 * kHour + 55 * 60000));
    EXPECT_TRUE(waitFor([&] { return call(tile, "statusText").toString() == "No Recordings"; }, kWaitMs))
        << call(tile, "statusText").toString().toStdString();
    EXPECT_FALSE(player->isPlaybackPendingFirstFrame());
    EXPECT_EQ(call(tile, "statusIcon").toString(), "ic_channel_no_recording");
    EXPECT_TRUE(part(tile, "statusOverlay")->isVisible());
}

// A drop-template cell hosting a dropped camera: its icons and name in the
// caption bar, which shows with the toolbar; a click on its recordings
// pauses and resumes them; the close button empties the cell.
TEST_F(TileTest, DropTemplateCellShowsItsCameraAndEmptiesOnClose)
{
    QQmlComponent component(g_program.engine(), QUrl(QStringLiteral("qrc:/DropTempItem.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto* cell = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(cell, nullptr);
    cell->setParentItem(window->contentItem());
    cell->setSize(QSizeF(640, 400));
    cell->setProperty("guid", QStringLiteral("DROP1"));
    EXPECT_EQ(cell->property("cameraName").toString(), "Camera");
    QQuickItem* bar = part(cell, "dropCaptionBar");
    ASSERT_NE(bar, nullptr);
    cell->setProperty("showToolbar", true);
    EXPECT_FALSE(bar->isVisible()) << "an empty cell has no bar";

    call(cell, "createLiveItem", {idOf("Entrance")});
    auto* player = cell->property("player").value<ZoltPlayer*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(cell->property("channelID").toString(), idOf("Entrance"));
    EXPECT_EQ(cell->property("itemIconSrc").toString(), "../images/ic_security_camera.svg");
    EXPECT_TRUE(cell->property("recordingIconSrc").toString().startsWith("ic_record_"));
    // The camera tile of the same camera shows the same recording state.
    QQuickItem* tile = drop("Entrance");
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(part(tile, "recordingIcon"), nullptr);
    EXPECT_EQ(part(tile, "recordingIcon")->property("iconName").toString(),
              cell->property("recordingIconSrc").toString());
    EXPECT_TRUE(waitFor([&] { return bar->isVisible() && bar->opacity() == 1; }, 5000));
    EXPECT_EQ(part(cell, "dropNameText")->property("text").toString(), cell->property("cameraName").toString());
    EXPECT_NE(cell->property("cameraName").toString(), "Camera");
    QQuickItem* icon = part(cell, "dropItemIconImage");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(waitFor([&] { return evalQml(icon, "status === Image.Ready").toBool(); }, kWaitMs));

    // Recordings: a click pauses, the next resumes.
    auto* surface = cell->property("videoSurface").value<ZoltVideoSurface*>();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(waitFor([&] { return surface->hasVideo(); }, kWaitMs));
    ASSERT_TRUE(player->seek(QDateTime::currentMSecsSinceEpoch() - 2 * 3600000));
    ASSERT_TRUE(waitFor([&] {
        return cell->property("isPlayback").toBool() && player->playState() == ZoltPlayer::Playing &&
               !player->isBuffering();
    }, kWaitMs));
    QSignalSpy clicked(cell, SIGNAL(windowClicked(QString)));
    QObject* stream = cell->property("liveStream").value<QObject*>();
    ASSERT_NE(stream, nullptr);
    QMetaObject::invokeMethod(stream, "windowClicked", Q_ARG(QString, QStringLiteral("DROP1")));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_TRUE(cell->property("clickSwitchLivePlayback").toBool());
    EXPECT_TRUE(waitFor([&] { return cell->property("paused").toBool(); }, 5000));
    QMetaObject::invokeMethod(stream, "windowClicked", Q_ARG(QString, QStringLiteral("DROP1")));
    EXPECT_TRUE(waitFor([&] { return !cell->property("paused").toBool(); }, 5000));
    EXPECT_GT(cell->property("switchLivePlaybackTime").toReal(), 0);

    QSignalSpy cleared(cell, SIGNAL(clearDropItem()));
    call(cell, "closeHosted");
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(cell->property("channelID").toString(), QString());
    EXPECT_EQ(cell->property("liveStream").value<QObject*>(), nullptr);
    EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }, 2000)) << "the bar stays on an emptied cell";
    made.reset();
    orvtest::pump(100);
}

// The grid's one sync group: every tile's player is handed it (live tiles
// still play live), joins it while sync is on, and a play or pause asked on
// one synchronised tile reaches every member. Out of sync a click acts on
// its own tile only; a released player leaves the group at once.
TEST_F(TileTest, TilesOfOneGridShareItsSyncGroupAndFollowOneTilesPlayAndPause)
{
    ZoltSyncController* group = syncGroup();
    ASSERT_NE(group, nullptr);
    QQuickItem* entrance = drop("Entrance");
    QQuickItem* lobby = drop("Lobby");
    ASSERT_TRUE(entrance && lobby);
    QList<ZoltPlayer*> players;
    for (QQuickItem* tile : {entrance, lobby}) {
        EXPECT_EQ(tile->property("syncCtrl").value<QObject*>(), group);
        auto* p = tile->property("player").value<ZoltPlayer*>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->syncController(), group);
        EXPECT_EQ(p->streamMode(), ZoltPlayer::Live) << "a live tile with the group plays live";
        players << p;
    }
    EXPECT_TRUE(group->players().isEmpty()) << "nobody joins while sync is off";

    ASSERT_TRUE(playRecordings(players, QDateTime::currentMSecsSinceEpoch() - 120000));
    grid->setAllVideoItemSync(true);
    EXPECT_EQ(group->players(), QSet<ZoltPlayer*>(players.begin(), players.end()));
    // A click on Entrance's picture pauses both.
    QSignalSpy entranceSync(entrance, SIGNAL(syncAction(QString, double)));
    QTest::mouseClick(window, Qt::LeftButton, {}, pictureMiddle(entrance));
    ASSERT_EQ(entranceSync.size(), 1);
    EXPECT_EQ(entranceSync[0][0].toString(), "pause");
    EXPECT_TRUE(allIn(players, ZoltPlayer::Paused));
    // Lobby's "play" resumes both.
    QMetaObject::invokeMethod(lobby, "syncAction", Q_ARG(QString, QStringLiteral("play")), Q_ARG(double, 0));
    EXPECT_TRUE(allIn(players, ZoltPlayer::Playing));

    grid->setAllVideoItemSync(false);
    EXPECT_TRUE(group->players().isEmpty());
    orvtest::pump(200); // leaving the group plays again: that comes first
    ASSERT_TRUE(allIn(players, ZoltPlayer::Playing));
    QTest::mouseClick(window, Qt::LeftButton, {}, pictureMiddle(entrance));
    EXPECT_EQ(entranceSync.size(), 1) << "out of sync the tile does not ask the group";
    EXPECT_TRUE(waitFor([&] { return players[0]->playState() == ZoltPlayer::Paused; }, kWaitMs));

    orvtest::pump(300);
    EXPECT_EQ(players[1]->playState(), ZoltPlayer::Playing);

    grid->setAllVideoItemSync(true);
    QMetaObject::invokeMethod(lobby, "releasePlayer");
    EXPECT_EQ(group->players(), QSet<ZoltPlayer*>{players[0]}) << "the released player left the group";
    grid->setAllVideoItemSync(false);
}

// The cells of a drop template hand the grid's sync group to the players of
// the cameras dropped on them; a pause asked on one synchronised cell
// reaches both cells' players, a play from the other resumes them, and an
// emptied cell's player leaves the group.
TEST_F(TileTest, DropTemplateCellsJoinTheGridsSyncGroup)
{
    ZoltSyncController* group = syncGroup();
    ASSERT_NE(group, nullptr);
    QMetaObject::invokeMethod(grid, "loadDropLayout", Q_ARG(QVariant, 4), Q_ARG(QVariant, QString()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    QList<QQuickItem*> cells;
    for (const VideoItemData& entry : grid->itemData())
        if (entry.pVideoItem && entry.pVideoItem->property("itemType").toString() == "DropItem")
            cells << entry.pVideoItem;
    ASSERT_GE(cells.size(), 2);
    cells = cells.mid(0, 2);
    QList<ZoltPlayer*> players;
    const char* cameras[] = {"Entrance", "Lobby"};
    for (int i = 0; i < 2; ++i) {
        QQuickItem* cell = cells[i];
        EXPECT_EQ(cell->property("syncCtrl").value<QObject*>(), group);
        call(cell, "createLiveItem", {idOf(cameras[i])});
        auto* p = cell->property("player").value<ZoltPlayer*>();
        ASSERT_NE(p, nullptr) << cameras[i];
        EXPECT_EQ(p->syncController(), group) << cameras[i];
        auto* surface = cell->property("videoSurface").value<ZoltVideoSurface*>();
        ASSERT_TRUE(surface && waitFor([surface] { return surface->hasVideo(); }, kWaitMs)) << cameras[i];
        players << p;
    }
    ASSERT_TRUE(playRecordings(players, QDateTime::currentMSecsSinceEpoch() - 2 * 3600000));
    grid->setAllVideoItemSync(true);
    EXPECT_EQ(group->players(), QSet<ZoltPlayer*>(players.begin(), players.end()));

    // A click on the first cell's picture.
    QSignalSpy sync(cells[0], SIGNAL(syncAction(QString, double)));
    QObject* stream = cells[0]->property("liveStream").value<QObject*>();
    ASSERT_NE(stream, nullptr);
    QMetaObject::invokeMethod(stream, "windowClicked", Q_ARG(QString, cells[0]->property("guid").toString()));
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync[0][0].toString(), "pause");
    EXPECT_TRUE(allIn(players, ZoltPlayer::Paused));
    QMetaObject::invokeMethod(cells[1], "syncAction", Q_ARG(QString, QStringLiteral("play")), Q_ARG(double, 0));
    EXPECT_TRUE(allIn(players, ZoltPlayer::Playing));

    call(cells[1], "closeHosted");
    EXPECT_EQ(group->players(), QSet<ZoltPlayer*>{players[0]});
    grid->setAllVideoItemSync(false);
    QMetaObject::invokeMethod(grid, "loadDropLayout", Q_ARG(QVariant, -1), Q_ARG(QVariant, QString()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    EXPECT_EQ(grid->getItemCount(), 0);
}

// A fisheye camera's dewarped views: a stored view from a dewarped layout
// (shown, its id returned; an unknown layout makes none and changes
// nothing), a temporary view of the camera with one dewarped region. The
// alert view without a camera tile says so.
TEST_F(TileTest, DewarpedViewsAndTheEmptyAlertViewLoad)
{
    QVariant id;
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "loadDewarpedLayout", Q_RETURN_ARG(QVariant, id),
                                          Q_ARG(QVariant, idOf("Entrance")), Q_ARG(QVariant, QStringLiteral("1O3R")),
                                          Q_ARG(QVariant, 0)));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_FALSE(id.toString().isEmpty());
    EXPECT_EQ(grid->property("activeViewId").toString(), id.toString());
    EXPECT_EQ(grid->getItemCount(), 4);
    QVariant none;
    QMetaObject::invokeMethod(grid, "loadDewarpedLayout", Q_RETURN_ARG(QVariant, none),
                              Q_ARG(QVariant, idOf("Entrance")), Q_ARG(QVariant, QStringLiteral("NO-SUCH")),
                              Q_ARG(QVariant, 0));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    EXPECT_EQ(none.toString(), QString());
    EXPECT_EQ(grid->property("activeViewId").toString(), id.toString());

    QMetaObject::invokeMethod(grid, "loadDewarpedCamera", Q_ARG(QVariant, idOf("Parking")), Q_ARG(QVariant, 2),
                              Q_ARG(QVariant, 0), Q_ARG(QVariant, QVariant::fromValue(QVector3D(10, 20, 30))));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    EXPECT_EQ(grid->property("activeViewId").toString(), QString()) << "the view was unloaded";
    EXPECT_EQ(grid->property("activeCameraId").toString(), idOf("Parking"));
    EXPECT_EQ(grid->getItemCount(), 2);

    QQuickItem* noEvents = find(grid, QStringLiteral("noEventsText"));
    ASSERT_NE(noEvents, nullptr);
    EXPECT_FALSE(noEvents->isVisible());
    QMetaObject::invokeMethod(grid, "loadAlertView");
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    EXPECT_EQ(grid->getItemCount(), 0);
    EXPECT_FALSE(grid->property("activeViewId").toString().isEmpty()) << "the alert view is the shown view";
    EXPECT_TRUE(noEvents->isVisible());
    EXPECT_NE(grid->createLiveChannelByAutoPos(idOf("Entrance")), nullptr);
    EXPECT_EQ(grid->getItemCount(), 1);
    EXPECT_FALSE(noEvents->isVisible());
}
