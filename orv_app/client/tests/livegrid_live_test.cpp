// Live tiles: the demo server of the simulator, its channel list and its
// "All cameras" view read from the server's own notices, the real
// DynamicGridView.qml with VideoItem tiles whose players stream from the
// simulator through libzplayer.so, drawn in a window (Xvfb with Mesa under
// CTest).
#undef QT_WIDGETS_LIB

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/livegridhost.h"
#include "livegrid/zoltdynamicgridview.h"
#include "registry/qmlregistry.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "search/qardunvendrametadata.h"
#include "sessionbox/ifederatebox.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"
#include "enginetestsupport.h"
#include "gridsessiontestsupport.h"
#include "livegrid_testsupport.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>

using namespace ArdunAgentData;

namespace {

using namespace livegridtest;
QQmlApplicationEngine* g_engine = nullptr;

orvtest::SimulatorGridSession* g_session = nullptr;

void printWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg || text.contains(QLatin1String("first frame")) || text.contains(QLatin1String("state")))
        fprintf(stderr, "%s\n", qPrintable(text));
}

using orvtest::deleteRemovedTiles;
using orvtest::waitFor;

class LiveGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_engine, "qrc:/livegrid_live_window.qml", {.width = 1280, .height = 720}));
    }
    void TearDown() override
    {
        scene.close();
        g_sim->control("DELETE", "/faults");
        // Every engine player stops by itself once its tile released it.
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 15000));
    }
    QString viewId(const QString& name) const { return g_session->viewId(name); }
    static ZoltVideoSurface* surfaceOf(QQuickItem* tile)
    {
        return tile ? tile->property("surface").value<ZoltVideoSurface*>() : nullptr;
    }
    QString statusOf(QQuickItem* tile) const
    {
        auto* text = tile->findChild<QObject*>(QStringLiteral("statusText"));
        return text ? text->property("text").toString() : QString();
    }
    // The tile's picture as the window shows it.
    QImage tileShot(QQuickItem* tile)
    {
        ZoltVideoSurface* surface = surfaceOf(tile);
        const QRectF r = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
        return m_window->grabWindow().copy(r.toAlignedRect());
    }
    static double difference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.isNull())
            return 0;
        double sum = 0;
        int n = 0;
        for (int y = 0; y < a.height(); y += 4)
            for (int x = 0; x < a.width(); x += 4) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                ++n;
            }
        return n ? sum / n : 0;
    }

    // Video frames the simulator sent of stream `stream` (of every camera:
    // a test plays one) since its counters were last reset.
    static int framesSent(int stream)
    {
        const QJsonArray all =
            QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/live-streams"))).array();
        int frames = 0;
        for (const QJsonValue& entry : all) {
            const QJsonObject o = entry.toObject();
            if (o.value("stream").toInt() == stream)
                frames += o.value("video_frames").toInt();
        }
        return frames;
    }
    // The counters start again once no tile plays any more.
    static void resetStreamCounters()
    {
        waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 15000);
        g_sim->control("DELETE", "/live-streams");
    }

    // The grid's fitting (or a loaded view's slide-in) has ended.
    bool fittingEnded() const { return !grid->groupItem()->property("autoPosAnimationRunning").toBool(); }
    // The tile's create animation and the grid's fitting have ended.
    bool settled(QQuickItem* tile) const
    {
        QQuickItem* group = grid->groupItem();
        return tile->scale() == 1.0 && fittingEnded() && group->scale() == group->property("targetScale").toDouble();
    }
    // One camera dropped in the middle of the grid.
    QQuickItem* dropCamera(int index) { return orvtest::dropInMiddle(grid, g_session->channelOrder.at(size_t(index))); }
    static QObject* playerOf(QQuickItem* tile) { return tile->property("player").value<QObject*>(); }
    // What a tile that shows no picture is doing, for failure messages.
    static std::string describe(const std::vector<QQuickItem*>& tiles)
    {
        QStringList out;
        for (QQuickItem* t : tiles) {
            QObject* p = playerOf(t);
            out << QStringLiteral("%1 right=%2 channel=%3 stream=%4 state=%5 access=%6 buffering=%7 video=%8")
                       .arg(t->property("channelID").toString())
                       .arg(t->property("videoRight").toBool())
                       .arg(t->property("channelData").value<QObject*>() != nullptr)
                       .arg(t->property("streamId").toInt())
                       .arg(p ? p->property("connectState").toInt() : -1)
                       .arg(p ? p->property("accessright").toBool() : false)
                       .arg(p ? p->property("isBuffering").toBool() : false)
                       .arg(surfaceOf(t) ? surfaceOf(t)->hasVideo() : false);
        }
        return out.join("\n").toStdString();
    }

    orvtest::GridScene scene;
    std::unique_ptr<QQuickWindow>& m_window = scene.window;
    ZoltDynamicGridView*& grid = scene.grid;
};

} // namespace

TEST_F(LiveGridTest, DemoViewPlaysFourLiveTiles)
{
    const QString id = viewId("All cameras");
    ASSERT_FALSE(id.isEmpty());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_EQ(grid->getItemCount(), 4);
    std::vector<QQuickItem*> tiles;
    for (const VideoItemData& entry : grid->itemData())
        tiles.push_back(entry.pVideoItem);
    // Every tile, the fisheye camera's too, presents pictures.
    EXPECT_TRUE(waitFor(
        [&] {
            for (QQuickItem* t : tiles)
                if (!surfaceOf(t) || !surfaceOf(t)->framePresented())
                    return false;
            return true;
        },
        30000))
        << describe(tiles);
    for (QQuickItem* t : tiles) {
        QObject* player = t->property("player").value<QObject*>();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->property("connectState").toInt(), int(ZoltPlayer::Connected))
            << t->property("channelID").toString().toStdString();
        EXPECT_FALSE(t->findChild<QQuickItem*>(QStringLiteral("statusOverlay"))->isVisible());
    }
    // Live: each tile's picture goes on changing (the clips' clocks tick
    // every frame; a loaded machine may present late, so no fixed delay).
    // The first shots once the view's slide-in has ended: a shot of the
    // window while it slides is not of the tile's picture.
    ASSERT_TRUE(waitFor([this] { return fittingEnded(); }, 5000)) << "the view's slide-in did not end";
    std::vector<QImage> first;
    for (QQuickItem* t : tiles)
        first.push_back(tileShot(t));
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_TRUE(waitFor([&] { return difference(first[i], tileShot(tiles[i])) > 2.0; }, 10000)) << i;
    // The decode balancer knows the four live players; an emptied grid makes
    // it forget them.
    EXPECT_EQ(ZoltChannelController::instance()->channels().size(), 4);
    grid->emptyGrid();
    EXPECT_TRUE(ZoltChannelController::instance()->channels().isEmpty());
    deleteRemovedTiles();
}

TEST_F(LiveGridTest, CameraDroppedOnTheGridPlays)
{
    const QString id = viewId("Outside");
    ASSERT_FALSE(id.isEmpty());
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, id));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    const int before = grid->getItemCount();
    auto* dragged = new QObject(grid);
    dragged->setProperty("channelID", g_session->channelOrder.at(2));
    const QPointF p(grid->width() - 5, grid->height() / 2);
    QQuickItem* tile =
        grid->createMultiChannelsByDrop(int(p.x()), int(p.y()), QVariantList{QVariant::fromValue<QObject*>(dragged)});
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(grid->getItemCount(), before + 1);
    EXPECT_EQ(tile->property("channelID").toString(), g_session->channelOrder.at(2));
    EXPECT_TRUE(waitFor([&] { return surfaceOf(tile)->framePresented(); }, 20000));
    QObject* player = tile->property("player").value<QObject*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->property("connectState").toInt(), int(ZoltPlayer::Connected));
    EXPECT_EQ(player->property("resolution").toSize(), QSize(640, 480));
}

TEST_F(LiveGridTest, StatusOverlayFollowsTheStream)
{
    struct Case {
        const char* what;
        const char* fault; // on camera 1, before the tile is made
        bool withoutRights;
        const char* text;
    } cases[] = {
        {"connection limit", R"({"kind":"negative_return","channel":1,"code":-1828716542})", false,
         "Connection limit reached"},
        {"refused login", R"({"kind":"negative_return","channel":1,"code":-1})", false, "Disconnected"},
        {"stopped stream", R"({"kind":"stop_sending","channel":1})", false, "Connecting"},
        {"missing right", nullptr, true, "Access not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault)
            g_sim->control("POST", "/faults", c.fault);
        QQuickItem* tile = dropCamera(0);
        ASSERT_NE(tile, nullptr);
        QArdunChannelRight none;
        if (c.withoutRights)
            tile->setProperty("chAccessRight", QVariant::fromValue<QObject*>(&none));
        EXPECT_TRUE(waitFor([&] { return statusOf(tile) == QLatin1String(c.text); }, 20000))
            << statusOf(tile).toStdString();
        EXPECT_TRUE(tile->findChild<QQuickItem*>(QStringLiteral("statusOverlay"))->isVisible());
        if (c.withoutRights) {
            EXPECT_FALSE(playerOf(tile)->property("accessright").toBool());
            for (const char* name : {"video_snapshotBtn", "video_moreBtn", "video_audioBtn", "video_zoomBtn"})
                EXPECT_FALSE(tile->findChild<QQuickItem*>(QLatin1String(name))->property("visible").toBool()) << name;
        }
        // The case ends with its tile gone, before the rights object it
        // was given goes out of scope and before the next fault is set.
        QPointer<QQuickItem> gone(tile);
        grid->setIsRecycling(false);
        grid->emptyGrid();
        deleteRemovedTiles();
        EXPECT_TRUE(gone.isNull());
        g_sim->control("DELETE", "/faults");
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 15000));
    }
}

TEST_F(LiveGridTest, StreamFollowsTheTileSizeAndSnapshotIsWritten)
{
    // One tile filling the grid: the 720p stream; a tile of a 10 x 6 matrix:
    // the 360-line stream, which the player then plays.
    QQuickItem* big = dropCamera(0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->property("streamId").toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return playerOf(big)->property("resolution").toSize() == QSize(1280, 720); }, 20000));
    // The stream is that of the size the tile settles at, not of a size its
    // create animation passes through (a quarter of it here).
    ASSERT_TRUE(waitFor([&] { return settled(big); }, 10000));
    big->setScale(0.25);
    QMetaObject::invokeMethod(big, "autoSelectStream");
    big->setScale(1);
    EXPECT_EQ(big->property("streamId").toInt(), 0);

    // Snapshot into the client folder; the caption bar offers it with the rights.
    QTemporaryDir folder;
    g_session->settings.insert("snapshotClientPath", folder.path());
    g_session->settings.insert("snapshotFormat", "PNG");
    QQuickItem* button = big->findChild<QQuickItem*>(QStringLiteral("video_snapshotBtn"));
    ASSERT_NE(button, nullptr);
    grid->setProperty("hoveredItemId", big->property("guid"));
    EXPECT_TRUE(waitFor([&] { return button->isVisible(); }, 5000));
    // With the rights and a picture the caption bar offers its buttons.
    for (const char* name :
         {"video_moreBtn", "video_audioBtn", "video_zoomBtn", "video_exclusiveBtn", "video_closeBtn"})
        EXPECT_TRUE(big->findChild<QQuickItem*>(QLatin1String(name))->property("visible").toBool()) << name;
    QSignalSpy finished(big, SIGNAL(snapshotFinished(bool, QString, QString, QString)));
    QMetaObject::invokeMethod(big, "snapshot");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().at(0).toBool())
        << finished.first().at(1).toString().toStdString() << " " << finished.first().at(2).toString().toStdString();
    const QString file = QDir(folder.path()).filePath(finished.first().at(2).toString());
    EXPECT_TRUE(file.endsWith(".png"));
    const int index = g_session->channel(g_session->channelOrder.at(0))->channelIndex();
    EXPECT_TRUE(file.contains(QStringLiteral("_Ch%1_Entrance_").arg(index + 1))) << file.toStdString();
    EXPECT_FALSE(QImage(file).isNull());

    // The user chooses the place when the settings say so or leave the
    // folder empty: the save dialog proposes the last folder and the name;
    // the chosen name is written and its folder remembered; cancelling
    // writes nothing.
    QTemporaryDir last, chosen;
    g_session->settings.insert("lastSnapshotPath", last.path());
    struct Ask {
        const char* what;
        bool confirm;
        const char* clientPath; // "" empty, else the first folder
        bool accept;
    } asks[] = {{"always ask", true, "x", true}, {"no client folder", false, "", true}, {"cancelled", true, "x", false}};
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        g_session->settings.insert("snapshotTargetConfirm", a.confirm);
        g_session->settings.insert("snapshotClientPath", *a.clientPath ? folder.path() : QString());
        finished.clear();
        const int before = int(QDir(chosen.path()).entryList(QDir::Files).size());
        QMetaObject::invokeMethod(big, "snapshot");
        EXPECT_EQ(finished.count(), 0) << "nothing written before the choice";
        QObject* loader = big->findChild<QObject*>(QStringLiteral("video_snapshotDialogLoader"));
        ASSERT_NE(loader, nullptr);
        QObject* dialog = loader->property("item").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("title").toString(), "Choose snapshot save path");
        const QUrl proposed = dialog->property("selectedFile").toUrl();
        EXPECT_EQ(QFileInfo(proposed.toLocalFile()).absolutePath(), QFileInfo(last.path()).absoluteFilePath());
        EXPECT_TRUE(proposed.fileName().contains(QStringLiteral("_Ch%1_Entrance_").arg(index + 1)))
            << proposed.toString().toStdString();
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"*.png"});
        if (!a.accept) {
            QMetaObject::invokeMethod(dialog, "reject");
            EXPECT_FALSE(loader->property("active").toBool());
            EXPECT_EQ(finished.count(), 0);
            EXPECT_EQ(int(QDir(chosen.path()).entryList(QDir::Files).size()), before);
            continue;
        }
        const QString name = QStringLiteral("chosen-%1.png").arg(before);
        // As the platform's dialog reports a choice: the file, then accepted.
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(chosen.path()).filePath(name)));
        QMetaObject::invokeMethod(dialog, "accepted");
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished.first().at(0).toBool());
        EXPECT_EQ(finished.first().at(2).toString(), name);
        EXPECT_FALSE(QImage(QDir(chosen.path()).filePath(name)).isNull());
        EXPECT_EQ(g_session->settings.value("lastSnapshotPath").toString(), QFileInfo(chosen.path()).absoluteFilePath());
        g_session->settings.insert("lastSnapshotPath", last.path());
    }
    g_session->settings.remove("snapshotTargetConfirm");
    g_session->settings.remove("lastSnapshotPath");

    grid->setIsRecycling(false);
    grid->emptyGrid();
    deleteRemovedTiles();
    grid->insertRowCol(true, QPoint(0, 5));
    grid->insertRowCol(false, QPoint(9, 0));
    waitFor([this] { return fittingEnded(); }, 2000);
    resetStreamCounters();
    QQuickItem* small = dropCamera(0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->property("streamId").toInt(), 1);
    EXPECT_TRUE(waitFor([&] { return playerOf(small)->property("resolution").toSize() == QSize(640, 360); }, 20000));
    // Its player started on the sub stream: no main-stream frame was sent.
    EXPECT_GT(framesSent(1), 0);
    EXPECT_EQ(framesSent(0), 0);

    // Decoding below the picture's size: the steps of the downscale rule.
    struct Step {
        int picture, surface, downScale;
    } steps[] = {{4320, 1080, 2}, {4320, 540, 4}, {4320, 360, 4}, {4320, 300, 8}, {720, 720, 1}, {720, 0, 1}};
    for (const Step& st : steps) {
        QVariant result;
        QMetaObject::invokeMethod(small, "properDownScale", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, st.picture),
                                  Q_ARG(QVariant, st.surface));
        EXPECT_EQ(result.toInt(), st.downScale) << st.picture << " on " << st.surface;
    }

    // The downscale is that of the size the tile settles at: one worked out
    // while a create animation shows the tile at a quarter of its size (as
    // when its first picture comes during a drop) is not the one it keeps.
    ASSERT_TRUE(waitFor([&] { return settled(small); }, 10000));
    ZoltVideoSurface* smallSurface = surfaceOf(small);
    const double shown = smallSurface->mapRectToItem(nullptr, QRectF(0, 0, smallSurface->width(), smallSurface->height())).height();
    QVariant settled;
    QMetaObject::invokeMethod(small, "properDownScale", Q_RETURN_ARG(QVariant, settled), Q_ARG(QVariant, 360),
                              Q_ARG(QVariant, shown));
    small->setScale(0.25);
    QMetaObject::invokeMethod(small, "updateProperDownScale");
    small->setScale(1);
    EXPECT_EQ(small->property("proper_downScale").toInt(), settled.toInt()) << "shown " << shown << " px high";
}

// A playback cell opened from a logistics record saves its snapshot through
// the record: the tile's snapshot name in the snapshot folder, the picture
// with the record's panel beside it.
TEST_F(LiveGridTest, ALogisticsTileSnapshotCarriesTheRecord)
{
    QQuickItem* tile = dropCamera(0);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitFor([&] { return !surfaceOf(tile)->getCurrentImage().isNull(); }, 20000));
    QTemporaryDir folder;
    g_session->settings.insert("snapshotClientPath", folder.path());
    g_session->settings.insert("snapshotTargetConfirm", false);
    g_session->settings.insert("snapshotFormat", "PNG");
    ZoltSetting::instance()->setSnapshotFormat("PNG");
    QArdunVendraMetaDataControl control;
    ArdunAgentData::AiVendraDataObj record;
    record.logisbox_no = "B9";
    record.goods_name = "Goods";
    auto* item = new QArdunVdMetaDataItem("{record}", "ch", record, &control);
    tile->setProperty("vdData", QVariant::fromValue<QObject*>(item));
    QSignalSpy finished(tile, SIGNAL(snapshotFinished(bool, QString, QString, QString)));
    QMetaObject::invokeMethod(tile, "vendraSnapshot");
    ASSERT_EQ(finished.count(), 1);
    ASSERT_TRUE(finished.first().at(0).toBool());
    const QString file = QDir(folder.path()).filePath(finished.first().at(2).toString());
    EXPECT_TRUE(file.endsWith(".png")) << file.toStdString();
    EXPECT_FALSE(file.endsWith(".png.png")) << file.toStdString();
    const QImage written(file);
    const QImage picture = surfaceOf(tile)->getCurrentImage();
    ASSERT_FALSE(written.isNull()) << file.toStdString();
    EXPECT_EQ(written.height(), picture.height());
    EXPECT_GT(written.width(), picture.width());
    EXPECT_EQ(written.pixel(picture.width() + 1, 1), qRgb(40, 41, 44)) << "the record's panel on the right";
    tile->setProperty("vdData", QVariant());
    ZoltSetting::instance()->setSnapshotFormat("JPG");
}

// One tile filling the window: the render thread draws every picture the
// decoder hands over (none is replaced before it was drawn), and the window
// draws one frame per picture, not two. Pictures handed over are what the
// simulator sent in the same time (one camera plays).
TEST_F(LiveGridTest, AFullWindowTileDrawsEachPictureInOneWindowFrame)
{
    if (m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        GTEST_SKIP() << "needs an X server with OpenGL: the texture upload path (its Xvfb twin runs it)";
    resetStreamCounters();
    QQuickItem* tile = dropCamera(2); // 640 x 480, 10 pictures a second
    ASSERT_NE(tile, nullptr);
    ZoltVideoSurface* surface = surfaceOf(tile);
    ASSERT_TRUE(waitFor([&] { return surface->framePresented(); }, 20000)) << describe({tile});
    orvtest::pump(1000);
    auto drawn = std::make_shared<std::atomic<int>>(0);
    auto windowFrames = std::make_shared<std::atomic<int>>(0);
    QObject::connect(surface, &ZoltVideoSurface::textureUploaded, surface, [drawn] { ++*drawn; },
                     Qt::DirectConnection);
    QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, surface, [windowFrames] { ++*windowFrames; },
                     Qt::DirectConnection);
    const int sentBefore = framesSent(0);
    orvtest::pump(5000);
    const int sent = framesSent(0) - sentBefore;
    const int shown = *drawn;
    const int frames = *windowFrames;
    std::printf("pictures sent %d, drawn %d, window frames %d\n", sent, shown, frames);
    ASSERT_GE(sent, 30) << "the camera did not play";
    EXPECT_GE(shown, sent * 9 / 10 - 2) << "pictures were replaced before the render thread drew them";
    EXPECT_LE(frames, shown + shown / 5 + 2) << "more than one window frame per picture";
    grid->emptyGrid();
    deleteRemovedTiles();
}

// A tile that grows switches from the sub to the main stream without a
// blank picture: the old stream's last picture stays until the new one's
// first (window screenshots of the tile from the switch on).
TEST_F(LiveGridTest, AStreamSwitchShowsNoBlankPicture)
{
    if (m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        GTEST_SKIP() << "needs an X server with OpenGL: screenshots of the drawn window (its Xvfb twin runs it)";
    // A cell of a 10 x 6 matrix: the 640 x 360 sub stream.
    grid->insertRowCol(true, QPoint(0, 5));
    grid->insertRowCol(false, QPoint(9, 0));
    ASSERT_TRUE(waitFor([this] { return fittingEnded(); }, 5000));
    QQuickItem* tile = dropCamera(0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->property("streamId").toInt(), 1);
    QObject* player = playerOf(tile);
    ASSERT_TRUE(waitFor([&] { return player->property("resolution").toSize() == QSize(640, 360); }, 20000));
    ASSERT_TRUE(waitFor([&] { return surfaceOf(tile)->framePresented(); }, 20000)) << describe({tile});
    // The first picture often comes while the tile's create animation still
    // shows it smaller than its cell (from nothing), where the shot's middle
    // need not vary: the first shot waits for the tile's own size.
    ASSERT_TRUE(waitFor([&] { return settled(tile); }, 5000)) << "the tile did not settle";
    // How much the middle of a shot varies (the picture, without the caption
    // bar and the overlays along the tile's edges): a blank picture does not.
    auto spread = [](const QImage& whole) {
        const QImage shot = whole.copy(whole.width() / 4, whole.height() / 4, whole.width() / 2, whole.height() / 2);
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const double v = qGray(shot.pixel(x, y));
                sum += v;
                squares += v * v;
                ++n;
            }
        return n ? std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))) : 0.0;
    };
    const QImage before = tileShot(tile);
    ASSERT_GT(spread(before), 20.0) << "the sub stream's picture is not shown (a shot of " << before.width() << " x "
                                    << before.height() << ")";
    // The grid's inserted row and column go: the tile fills the grid and
    // its automatic choice goes to the main stream.
    grid->deleteRowCol(true, QPoint(0, 5));
    grid->deleteRowCol(false, QPoint(9, 0));
    ASSERT_TRUE(waitFor([this] { return fittingEnded(); }, 5000))
        << "the grid's fitting did not end";
    QMetaObject::invokeMethod(tile, "autoSelectStream");
    ASSERT_EQ(tile->property("streamId").toInt(), 0);
    // Screenshots until the main stream's picture shows.
    int shots = 0;
    double least = 1e9;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage shot = tileShot(tile);
            least = std::min(least, spread(shot));
            ++shots;
            return player->property("resolution").toSize() == QSize(1280, 720) && tile->property("streamId") == 0 &&
                   surfaceOf(tile)->sourceRect().width() == 1280;
        },
        20000))
        << "the main stream's picture never came";
    // And a little longer, while the new stream's first pictures are drawn.
    for (int i = 0; i < 10; ++i) {
        orvtest::pump(50);
        least = std::min(least, spread(tileShot(tile)));
        ++shots;
    }
    EXPECT_GE(shots, 2);
    EXPECT_GT(least, 20.0) << "a blank picture was shown during the switch (" << shots << " screenshots)";
    grid->emptyGrid();
    deleteRemovedTiles();
}

// A loaded view's camera tiles start on the stream their size asks for: a
// camera with a main and a sub stream, in a cell of a 9 x 9 view, is never
// sent a main-stream frame (the simulator counts what each stream sent).
// The other cells are empty drop cells, so that the load takes several turns:
// meanwhile the camera's tile, made in the first, already sees the size it
// is shown at (its own choice by size, once its camera's streams are known,
// would otherwise take the main stream while the rest come).
TEST_F(LiveGridTest, ALoadedViewsSmallTileRequestsTheSubStreamFirst)
{
    const QString channel = g_session->channelOrder.at(0); // 1280 x 720 main, 640 x 360 sub
    auto view = std::make_unique<QArdunView>();
    view->setViewName(QStringLiteral("Nine by nine"));
    view->setIsLocal(true);
    view->setRows(9);
    view->setCols(9);
    auto* cell = new QArdunCameraCell;
    cell->setGuid(GlobalData::instance()->createGUID());
    cell->setChannelID(channel);
    cell->setProperty("autoStreamEnabled", true);
    view->addCell(4, 1, 4, 1, cell);
    for (int i = 0; i < 81; ++i) {
        if (i == 4 * 9 + 4)
            continue;
        auto* empty = new QArdunDropTempCell;
        empty->setGuid(GlobalData::instance()->createGUID());
        view->addCell(i % 9, 1, i / 9, 1, empty);
    }
    const QString id = view->viewID();
    g_session->views.push_back(std::move(view));
    resetStreamCounters();
    grid->loadGridFromView(id);
    ASSERT_GT(grid->pendingTileCount(), 0) << "the view was made in one turn";
    const double scaleWhileLoading = grid->groupItem()->scale();
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_EQ(grid->getItemCount(), 81);
    EXPECT_NEAR(scaleWhileLoading, grid->groupItem()->scale(), 1e-6) << "the tiles saw another size while loading";
    QQuickItem* tile = grid->getVideoItem(cell->guid());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->property("streamId").toInt(), 1) << "chosen before the player started";
    ASSERT_TRUE(waitFor([&] { return surfaceOf(tile) && surfaceOf(tile)->framePresented(); }, 20000))
        << describe({tile});
    EXPECT_EQ(playerOf(tile)->property("resolution").toSize(), QSize(640, 360));
    EXPECT_GT(framesSent(1), 0) << g_sim->control("GET", "/live-streams");
    EXPECT_EQ(framesSent(0), 0) << "the main stream was played first";
    grid->emptyGrid();
    deleteRemovedTiles();
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_live_test";
    run.signIn = false; // the grid reads the server through its own session
    run.beforeSimulator = [] {
        g_engine = g_program.engine();
        qInstallMessageHandler(printWarnings);
    };
    run.beforeSignIn = [] {
        g_session = new orvtest::SimulatorGridSession(g_sim->httpPort());
        return g_session->ok();
    };
    run.notReady = "the simulator's session did not answer";
    run.afterTests = [] {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        qInstallMessageHandler(nullptr);
        delete g_session;
        g_session = nullptr;
        g_engine = nullptr;
    };
    return livegridtest::runTests(argc, argv, run);
}
