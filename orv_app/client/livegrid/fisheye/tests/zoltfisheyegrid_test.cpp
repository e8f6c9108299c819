// Fisheye parents and dewarped children in the grid: the real
// DynamicGridView.qml and VideoItem tiles offscreen (software scene graph:
// the CPU processor dewarps) on the simulator's fisheye camera, its "1O3R"
// view (the undewarped picture and three dewarped regions of it) and a view
// where the camera's cell names no parent; the face-task dewarp overlay with
// a scripted face-recognition task.
#undef QT_WIDGETS_LIB

#include "livegrid/fisheye/zoltfisheyecanvas.h"
#include "livegrid/fisheye/zoltcanvascontainer.h"
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "fisheyegridfixture.h"
#include "fisheyepictures.h"
#include "livegrid_testsupport.h"
#include "videoplayer_testframes.h"

#include "appstate/globaldata.h"
#include "livegrid/fisheye/zoltfisheyectrl.h"

#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/streamprocessor.h>
#include <zplayer/zplayer_ids.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QVector3D>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A face-recognition task of the server as the tile reads it: its fisheye
// information is answered when the test says so.
class ScriptedFaceTask : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type MEMBER m_type NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QString taskID MEMBER m_taskID NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QString subject MEMBER m_subject NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool faceFisheyeInfoReady MEMBER m_ready NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QString faceFisheyeInfoError MEMBER m_error NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(bool faceFisheyeDewarpEnabled MEMBER m_dewarp NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(int faceFisheyeViewType MEMBER m_viewType NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QVector3D faceFisheyePTZ MEMBER m_ptz NOTIFY faceFisheyeInfoChanged)
public:
    explicit ScriptedFaceTask(QString taskID, QString type = QStringLiteral("FaceRecognition"))
        : m_type(std::move(type)), m_taskID(std::move(taskID)), m_subject(QStringLiteral("face-") + m_taskID)
    {
    }
    Q_INVOKABLE void fetchFaceTaskFisheyeInfo(bool force)
    {
        ++fetches;
        forced += force ? 1 : 0;
    }
    void answer(bool dewarp, int viewType, QVector3D ptz)
    {
        m_ready = true;
        m_error.clear();
        m_dewarp = dewarp;
        m_viewType = viewType;
        m_ptz = ptz;
        emit faceFisheyeInfoChanged();
    }
    void fail(const QString& error)
    {
        m_ready = false;
        m_error = error;
        m_dewarp = false;
        m_viewType = 0;
        m_ptz = {};
        emit faceFisheyeInfoChanged();
    }
    QString subject() const { return m_subject; }
    int fetches = 0;
    int forced = 0;

signals:
    void faceFisheyeInfoChanged();
    void enabledChanged();

private:
    QString m_type;
    QString m_taskID;
    QString m_subject;
    bool m_enabled = true;
    bool m_ready = false;
    QString m_error;
    bool m_dewarp = false;
    int m_viewType = 0;
    QVector3D m_ptz;
};

using fisheyetest::g_program;
using fisheyetest::g_session;

const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new fisheyetest::GridEnvironment("livegrid_fisheyegrid_test", "fisheyegrid.json"));

using orvtest::deleteRemovedTiles;
using orvtest::waitFor;

class FisheyeGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_fisheyegrid_window.qml", {.width = 960, .height = 720}));
    }
    void TearDown() override
    {
        scene.close();
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000));
    }
    static ZoltVideoSurface* surfaceOf(QQuickItem* tile)
    {
        return tile ? tile->property("surface").value<ZoltVideoSurface*>() : nullptr;
    }
    static ZoltFisheyeDewarper* dewarperOf(QQuickItem* tile)
    {
        return qobject_cast<ZoltFisheyeDewarper*>(tile->property("dewarper").value<QObject*>());
    }
    static ZoltCanvasContainer* canvasOf(QQuickItem* tile)
    {
        return qobject_cast<ZoltCanvasContainer*>(tile->property("canvas").value<QObject*>());
    }
    QArdunView* view(const char* name) const { return g_session->view(g_session->viewId(QString::fromLatin1(name))); }

    // Loads the dewarped view; the parent tile and its three children.
    void loadDewarpedView()
    {
        QArdunView* v = view("Fisheye 1O3R");
        ASSERT_NE(v, nullptr);
        QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
        orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
        ASSERT_EQ(grid->getItemCount(), 4);
        for (QArdunLayoutCell* cell : v->cells()) {
            QQuickItem* tile = grid->getVideoItem(cell->guid());
            ASSERT_NE(tile, nullptr);
            if (cell->cellType() == QArdunLayoutCell::Fisheye)
                children.push_back({tile, qobject_cast<QArdunFisheyeCell*>(cell)});
            else
                parent = tile;
        }
        ASSERT_NE(parent, nullptr);
        ASSERT_EQ(children.size(), 3u);
    }
    // Every child linked: its dewarper on the parent's player, dewarping into
    // its own surface, and the parent's canvas holding its outline.
    bool allLinked() const
    {
        ZoltCanvasContainer* canvas = canvasOf(parent);
        auto* fisheyeCanvas = canvas ? canvas->findChild<ZoltFishEyeCanvas*>() : nullptr;
        if (!fisheyeCanvas)
            return false;
        for (const Child& c : children) {
            ZoltFisheyeDewarper* d = dewarperOf(c.tile);
            if (!d || !d->control() || !d->dewarped())
                return false;
            auto* unit =
                dynamic_cast<ZoltFishEyeCanvas::CFishEyeChildUnit*>(fisheyeCanvas->child(c.tile->property("guid").toString()));
            if (!unit || unit->outlineA.isEmpty())
                return false;
        }
        return true;
    }

    struct Child {
        QQuickItem* tile;
        QArdunFisheyeCell* cell;
    };
    orvtest::GridScene scene;
    ZoltDynamicGridView*& grid = scene.grid;
    QQuickItem* parent = nullptr;
    std::vector<Child> children;
};

TEST_F(FisheyeGridTest, DewarpedViewLoadsLinkedAndEachChildShowsItsRegion)
{
    loadDewarpedView();
    QObject* player = parent->property("player").value<QObject*>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(waitFor([&] { return parent->property("isSupportedFisheye").toBool(); }, 30000));
    EXPECT_EQ(parent->property("fisheyeDewarpMethod").toInt(), int(ZoltPlayer::Zolt_FT));
    EXPECT_FALSE(parent->property("isROI_Child").toBool());
    EXPECT_EQ(parent->property("itemType").toString(), "VideoItem");
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    EXPECT_EQ(parent->property("childItemCount").toInt(), 3);
    // The undewarped picture goes on through the parent's own dewarper.
    ZoltFisheyeDewarper* own = dewarperOf(parent);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->dewarped());
    EXPECT_FALSE(own->isFisheyeROIChild());
    EXPECT_TRUE(waitFor([&] { return surfaceOf(parent)->framePresented(); }, 20000));
    for (const Child& c : children) {
        SCOPED_TRACE(c.tile->property("guid").toString().toStdString());
        EXPECT_EQ(c.tile->property("parentCellGUID").toString(), parent->property("guid").toString());
        EXPECT_TRUE(c.tile->property("isROI_Child").toBool());
        EXPECT_EQ(c.tile->property("itemType").toString(), "FisheyeROIItem");
        EXPECT_EQ(c.tile->property("player").value<QObject*>(), player) << "one stream for all";
        EXPECT_EQ(c.tile->property("iFishEyeViewType").toInt(), 1);
        ZoltFisheyeDewarper* d = dewarperOf(c.tile);
        EXPECT_EQ(d->input(), player);
        EXPECT_EQ(d->output(), surfaceOf(c.tile));
        EXPECT_TRUE(d->isFisheyeROIChild());
        EXPECT_EQ(d->parentID(), c.tile->property("guid").toString());
        const auto& region = c.cell->ptzPositions[0];
        EXPECT_NEAR(d->getFishEyePTZ(0).x(), region.pan, 0.5);
        EXPECT_NEAR(d->getFishEyePTZ(0).z(), region.zoom, 0.5);
        EXPECT_TRUE(waitFor([&] { return surfaceOf(c.tile)->framePresented(); }, 20000));
    }

    // The parent's canvas aims a child: the command reaches its dewarper
    // (queued) and the outline follows.
    ZoltCanvasContainer* canvas = canvasOf(parent);
    const Child& first = children.front();
    const QString firstId = first.tile->property("guid").toString();
    emit canvas->onFisheyeParentModifyChild(firstId, -20, 10, 3, true);
    EXPECT_TRUE(waitFor([&] { return std::abs(dewarperOf(first.tile)->getFishEyePTZ(0).x() + 20) < 0.5; }, 5000));
    for (size_t i = 1; i < children.size(); ++i)
        EXPECT_NEAR(dewarperOf(children[i].tile)->getFishEyePTZ(0).x(), children[i].cell->ptzPositions[0].pan, 0.5)
            << "other children keep their aim";

    // Saved: the children write fisheye cells with their parent and regions.
    QList<QArdunLayoutCell*> saved;
    QQmlListProperty<QArdunLayoutCell> cells = grid->getLayoutCells();
    for (qsizetype i = 0; i < cells.count(&cells); ++i)
        saved.append(cells.at(&cells, i));
    int fisheyeCells = 0;
    for (QArdunLayoutCell* cell : saved) {
        auto* f = qobject_cast<QArdunFisheyeCell*>(cell);
        if (!f || cell->cellType() != QArdunLayoutCell::Fisheye)
            continue;
        ++fisheyeCells;
        EXPECT_FALSE(f->parentCellId().isEmpty());
        EXPECT_EQ(f->fisheyeViewType(), 1);
        if (f->guid() == firstId) {
            EXPECT_NEAR(f->ptzPositions[0].pan, -20, 0.5);
        }
    }
    EXPECT_EQ(fisheyeCells, 3);

    // The fisheye menu activates the child of a view type: the first one the
    // parent's canvas lists with that type becomes the active tile.
    const QString parentId = parent->property("guid").toString();
    QStringList listed;
    canvas->findChild<ZoltFishEyeCanvas*>()->childIds(listed);
    ASSERT_EQ(listed.size(), 3);
    grid->activateVideoItem(parentId);
    grid->onActiveChildDewarpVideoItem(parentId, 2);
    EXPECT_EQ(grid->activeVideoItemID().toStdString(), parentId.toStdString()) << "no child of that view type";
    grid->onActiveChildDewarpVideoItem(QStringLiteral("no such tile"), 1);
    grid->onActiveChildDewarpVideoItem(listed.front(), 1);
    EXPECT_EQ(grid->activeVideoItemID().toStdString(), parentId.toStdString()) << "neither tile has a canvas listing children";
    grid->onActiveChildDewarpVideoItem(parentId, 1);
    EXPECT_EQ(grid->activeVideoItemID().toStdString(), listed.front().toStdString());

    // A tile that is no cell of the active view is not touched.
    const QVector3D before = dewarperOf(first.tile)->getFishEyePTZ(0);
    grid->connectFisheyeParentChild(parent->property("guid").toString());
    grid->connectFisheyeParentChild(QStringLiteral("no such tile"));
    EXPECT_EQ(parent->property("childItemCount").toInt(), 3);
    EXPECT_EQ(dewarperOf(first.tile)->getFishEyePTZ(0), before);
}

TEST_F(FisheyeGridTest, HidingAndShowingTheOriginalAndClosingChildren)
{
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    const QString parentId = parent->property("guid").toString();
    const QRectF place(parent->x(), parent->y(), parent->property("scaledWidth").toDouble(),
                       parent->property("scaledHeight").toDouble());

    // Hidden: out of sight and out of the bounds, the children stay.
    grid->hideOriginalFisheye(parentId);
    EXPECT_FALSE(parent->isVisible());
    EXPECT_TRUE(parent->property("isHideOriginalFisheye").toBool());
    EXPECT_EQ(grid->itemData().value(parentId).cellType, int(QArdunLayoutCell::HideOriginalFisheye));
    EXPECT_EQ(parent->property("itemType").toString(), "HideOriginalFisheye");
    EXPECT_EQ(grid->getItemCount(), 4);
    for (const Child& c : children)
        EXPECT_TRUE(c.tile->isVisible());

    // Shown again where it was (its place is free), grown by its animation.
    grid->showOriginalFisheye(parentId);
    EXPECT_TRUE(parent->isVisible());
    EXPECT_FALSE(parent->property("isHideOriginalFisheye").toBool());
    EXPECT_EQ(grid->itemData().value(parentId).cellType, int(QArdunLayoutCell::Normal));
    EXPECT_TRUE(waitFor([&] { return parent->scale() == 1.0; }, 10000));
    EXPECT_NEAR(parent->property("scaledWidth").toDouble(), place.width(), 1.0);
    EXPECT_NEAR(parent->property("scaledHeight").toDouble(), place.height(), 1.0);
    // Shown again after another tile took its place: the first free cell,
    // one cell large.
    grid->hideOriginalFisheye(parentId);
    const QString moverId = children.front().tile->property("guid").toString();
    const QPoint old = grid->itemData().value(parentId).rect.topLeft();
    grid->moveItem(moverId, old.x(), old.y(), false);
    ASSERT_EQ(grid->itemData().value(moverId).rect.topLeft(), old);
    QQuickItem* mover = children.front().tile;
    const QPointF target(old.x() * grid->unitRect().width(), old.y() * grid->unitRect().height());
    ASSERT_TRUE(
        waitFor([&] { return std::abs(mover->x() - target.x()) < 1 && std::abs(mover->y() - target.y()) < 1; }, 10000));
    grid->showOriginalFisheye(parentId);
    const QRect moved = grid->itemData().value(parentId).rect;
    EXPECT_EQ(moved.size(), QSize(1, 1));
    EXPECT_NE(moved.topLeft(), old);
    for (const VideoItemData& entry : grid->itemData())
        if (entry.guid != parentId) {
            EXPECT_FALSE(entry.rect.intersects(moved)) << entry.guid.toStdString();
        }
    EXPECT_NEAR(parent->property("scaledWidth").toDouble(), grid->unitRect().width(), 1.0);
    grid->hideOriginalFisheye(QStringLiteral("no such tile"));
    grid->showOriginalFisheye(QStringLiteral("no such tile"));
    EXPECT_EQ(grid->getItemCount(), 4);

    // A child closed alone goes at once; its parent counts one less and its
    // canvas forgets the outline.
    grid->setIsRecycling(false);
    QPointer<QQuickItem> alone(children.front().tile);
    const QString aloneId = alone->property("guid").toString();
    grid->onROI_ParentCloseChild(aloneId);
    EXPECT_TRUE(waitFor([&] { return grid->getVideoItem(aloneId) == nullptr; }, 10000));
    EXPECT_EQ(parent->property("childItemCount").toInt(), 2);
    auto* fisheyeCanvas = canvasOf(parent)->findChild<ZoltFishEyeCanvas*>();
    ASSERT_NE(fisheyeCanvas, nullptr);
    EXPECT_EQ(fisheyeCanvas->child(aloneId), nullptr);

    // Closing the parent closes the other children with it, quickly: their
    // close animation runs 100 ms instead of 200.
    std::vector<int> closeDurations;
    for (size_t i = 1; i < children.size(); ++i) {
        QQuickItem* c = children[i].tile;
        QObject::connect(c, &QQuickItem::stateChanged, c, [c, &closeDurations](const QString& state) {
            if (state == QLatin1String("manualDelete"))
                closeDurations.push_back(c->property("closeAnimation").value<QObject*>()->property("duration").toInt());
        });
    }
    parent->setState(QStringLiteral("delete"));
    EXPECT_TRUE(waitFor([&] { return grid->getItemCount() == 0; }, 10000)) << grid->getItemCount();
    EXPECT_EQ(closeDurations, std::vector<int>({100, 100}));
    deleteRemovedTiles();
}

// The parent's canvas asks for all its dewarped views to close (its
// `onFisheyeParentDewarp`, which the grid document hands to the grid): the
// listed children's dewarpers no longer take the canvas's aiming commands
// nor send it their outlines; a child not listed stays linked, and a request
// naming no tile of the grid changes nothing.
TEST_F(FisheyeGridTest, DewarpAllRequestUnlinksTheListedChildrenFromTheParentsCanvas)
{
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    ZoltCanvasContainer* canvas = canvasOf(parent);
    auto* fisheyeCanvas = canvas->findChild<ZoltFishEyeCanvas*>();
    ASSERT_NE(fisheyeCanvas, nullptr);
    const QString parentId = parent->property("guid").toString();
    QStringList ids;
    for (const Child& c : children)
        ids << c.tile->property("guid").toString();
    auto outline = [&](int i) {
        auto* unit = dynamic_cast<ZoltFishEyeCanvas::CFishEyeChildUnit*>(fisheyeCanvas->child(ids[i]));
        return unit ? unit->outlineA : QList<QPointF>();
    };
    auto pan = [&](int i) { return dewarperOf(children[size_t(i)].tile)->getFishEyePTZ(0).x(); };

    const QList<QPointF> first = outline(0);
    emit canvas->onFisheyeParentDewarp(QStringLiteral("no such tile"), ids);
    emit canvas->onFisheyeParentModifyChild(ids[0], -30, 10, 3, true);
    EXPECT_TRUE(waitFor([&] { return std::abs(pan(0) + 30) < 0.5; }, 5000)) << "still linked";
    EXPECT_TRUE(waitFor([&] { return outline(0) != first; }, 10000)) << "its outline follows";

    emit canvas->onFisheyeParentDewarp(parentId, {ids[0], ids[1], QStringLiteral("no such child")});
    std::vector<QList<QPointF>> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(outline(i));
    const float kept1 = pan(1);
    for (int i = 0; i < 3; ++i)
        emit canvas->onFisheyeParentModifyChild(ids[i], 40, 10, 3, true);
    EXPECT_TRUE(waitFor([&] { return std::abs(pan(2) - 40) < 0.5; }, 5000)) << "the child not listed is aimed";
    EXPECT_TRUE(waitFor([&] { return outline(2) != before[2]; }, 10000));
    orvtest::pump(100);
    EXPECT_NEAR(pan(0), -30, 0.5);
    EXPECT_NEAR(pan(1), kept1, 0.5);
    // Aimed on their own, the unlinked children's outlines stay off the
    // parent's canvas.
    for (int i = 0; i < 2; ++i) {
        ZoltFisheyeDewarper* d = dewarperOf(children[size_t(i)].tile);
        d->setFishEyePTZ(0, QVector3D(60, 20, 2));
        const qint64 shown = surfaceOf(children[size_t(i)].tile)->timestamp();
        EXPECT_TRUE(waitFor([&] { return surfaceOf(children[size_t(i)].tile)->timestamp() != shown; }, 20000));
        d->RefreshPolygonData();
    }
    orvtest::pump(300);
    EXPECT_TRUE(outline(0) == before[0]) << "the first unlinked child's outline reached the canvas";
    EXPECT_TRUE(outline(1) == before[1]) << "the second unlinked child's outline reached the canvas";
}

TEST_F(FisheyeGridTest, ChildrenFollowTheirParentsRecreatedPlayerWithTheirAims)
{
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    QObject* player = parent->property("player").value<QObject*>();
    std::vector<QVector3D> aims;
    for (const Child& c : children) {
        ASSERT_TRUE(waitFor([&] { return surfaceOf(c.tile)->framePresented(); }, 20000));
        aims.push_back(dewarperOf(c.tile)->getFishEyePTZ(0));
    }
    // The parent's player is recreated: each child lets go of it first and
    // takes it again with its aim; its picture goes on.
    QMetaObject::invokeMethod(parent, "resetPlayer");
    for (const Child& c : children)
        EXPECT_EQ(dewarperOf(c.tile)->input(), nullptr) << "detached before the release";
    for (size_t i = 0; i < children.size(); ++i) {
        QQuickItem* tile = children[i].tile;
        SCOPED_TRACE(tile->property("guid").toString().toStdString());
        ASSERT_TRUE(waitFor([&] { return dewarperOf(tile)->input() == player; }, 5000));
        EXPECT_EQ(tile->property("player").value<QObject*>(), player);
        ZoltFisheyeDewarper* d = dewarperOf(tile);
        EXPECT_TRUE(d->dewarped());
        EXPECT_TRUE(waitFor([&] { return d->control() && std::abs(d->getFishEyePTZ(0).x() - aims[i].x()) < 0.5; }, 20000))
            << d->getFishEyePTZ(0).x() << " want " << aims[i].x();
        EXPECT_NEAR(d->getFishEyePTZ(0).z(), aims[i].z(), 0.5);
        const qint64 before = surfaceOf(tile)->timestamp();
        EXPECT_TRUE(waitFor([&] { return surfaceOf(tile)->timestamp() != before; }, 20000)) << "new frames";
    }
}

TEST_F(FisheyeGridTest, AFisheyeCellWithoutParentIsTheUndewarpedPicture)
{
    QArdunView* v = view("Fisheye alone");
    ASSERT_NE(v, nullptr);
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    ASSERT_EQ(grid->getItemCount(), 2);
    QQuickItem* fisheye = nullptr;
    QQuickItem* plain = nullptr;
    for (QArdunLayoutCell* cell : v->cells()) {
        QQuickItem* tile = grid->getVideoItem(cell->guid());
        ASSERT_NE(tile, nullptr);
        (cell->cellType() == QArdunLayoutCell::Fisheye ? fisheye : plain) = tile;
    }
    ASSERT_NE(fisheye, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(fisheye->property("isROI_Child").toBool());
    EXPECT_NE(fisheye->property("player").value<QObject*>(), nullptr) << "a player of its own";
    ASSERT_TRUE(waitFor([&] { return fisheye->property("isSupportedFisheye").toBool(); }, 30000));
    EXPECT_NE(canvasOf(fisheye), nullptr);
    EXPECT_TRUE(waitFor([&] { return surfaceOf(fisheye)->framePresented(); }, 20000));
    // An ordinary camera gets neither a dewarper nor a canvas.
    EXPECT_TRUE(waitFor([&] { return surfaceOf(plain)->framePresented(); }, 20000));
    EXPECT_FALSE(plain->property("isSupportedFisheye").toBool());
    EXPECT_EQ(dewarperOf(plain), nullptr);
    EXPECT_EQ(canvasOf(plain), nullptr);
}

using fisheyetest::blockDifference;

// The decoded frame a surface holds (the OpenGL path keeps the planes), as
// BGRA, and its time stamp (read under the same frame lock).
QImage heldFrame(ZoltVideoSurface* surface, qint64* timestamp = nullptr)
{
    QImage bgra;
    surface->withHeldSample([&](zplayer::IQMediaSample* s) {
        bgra = fisheyetest::decodedPlanesAsBgra(s);
        if (timestamp)
            *timestamp = s->GetFrameInfo() ? s->GetFrameInfo()->timestamp : 0;
    });
    return bgra;
}

// The CPU processor's dewarp of `bgra` with the lens, mount, view and PTZ of
// the dewarper's control, at `out`.
QImage cpuDewarp(ZoltPlayerWenCodec* player, ZoltFisheyeDewarper* dewarper, const QImage& bgra, QSize out)
{
    zcom::ComPtr<zplayer::IQCompositeStreamProcessor> cpu;
    if (GlobalData::instance()->mediaService()->CreateInstance(&zplayer::CLSID_ZoltFisheyeProcessor,
                                                               &zplayer::IID_IQCompositeStreamProcessor, cpu.PutVoid()) != 0 ||
        cpu->Initialize(nullptr) != 0)
        return {};
    zcom::ComPtr<zplayer::IZFisheyeCtrl> ctrl;
    zcom::ComPtr<zplayer::IQZoltFisheyeCtrl> lens;
    zcom::ComPtr<zplayer::IZFisheyeStreamProcessor> stream;
    if (cpu->QueryInterface(&zplayer::IID_IZFisheyeCtrl, ctrl.PutVoid()) != 0 ||
        cpu->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, lens.PutVoid()) != 0 ||
        cpu->QueryInterface(&zplayer::IID_IZFisheyeStreamProcessor, stream.PutVoid()) != 0)
        return {};
    float params[4] = {};
    float pan = 0, tilt = 0, zoom = 0;
    {
        std::lock_guard lock(player->fisheyeLock());
        CZoltFishEyeCtrl* control = dewarper->control();
        if (!control || control->makerControl()->GetLensParameters(params) != 0 ||
            control->fisheyeControl()->GetViewPTZ(&pan, &tilt, &zoom, 0) != 0)
            return {};
        ctrl->SetMountType(control->fisheyeControl()->GetMountType());
        ctrl->SetViewType(control->fisheyeControl()->GetViewType());
    }
    lens->SetLensParameters(params);
    ctrl->SetDewarpEnabled(1);
    ctrl->SetViewPTZ(pan, tilt, zoom, 0);
    stream->SetOutputVideoSize(out.width(), out.height());
    QImage expected;
    CFishEyeCtrlStreamSink sink([&](zplayer::IQMediaSample* s) {
        const zplayer::VideoSampleInfo* info = s->GetFrameInfo();
        const zplayer::MediaSampleData* data = s->GetSampleData();
        if (info->mediaType == 2)
            expected = QImage(data->planes[0], info->width, std::abs(info->height), data->strides[0],
                              QImage::Format_RGB32)
                           .copy();
    });
    cpu->AddProcessor(&sink);
    videotest::TestSample frame(2, bgra.width(), bgra.height());
    frame.planes[0].assign(bgra.constBits(), bgra.constBits() + bgra.sizeInBytes());
    frame.strides[0] = int(bgra.bytesPerLine());
    frame.attach();
    frame.fisheye[0] = 1;
    cpu->ProcessSample(&frame);
    cpu->RemoveAllProcessors();
    // The processor keeps its last input for a refresh: it goes while the
    // frame (on this stack) still lives.
    stream.Reset();
    lens.Reset();
    ctrl.Reset();
    cpu.Reset();
    return expected;
}

// On OpenGL (under Xvfb) each child's picture in the window is the CPU
// processor's dewarp of the frame it holds, at its own aim; it differs from
// its neighbours' regions.
TEST_F(FisheyeGridTest, OnOpenGLEachChildShowsTheCpuDewarpOfItsRegion)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with OpenGL (the xvfb variant runs it)";
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    auto* player = qobject_cast<ZoltPlayerWenCodec*>(parent->property("player").value<QObject*>());
    ASSERT_NE(player, nullptr);
    std::vector<QImage> shownAll, expectedAll;
    for (const Child& c : children) {
        SCOPED_TRACE(c.tile->property("guid").toString().toStdString());
        ZoltVideoSurface* surface = surfaceOf(c.tile);
        ASSERT_TRUE(waitFor([&] { return surface->framePresented(); }, 20000));
        QSignalSpy uploads(surface, &ZoltVideoSurface::textureUploaded);
        ASSERT_TRUE(waitFor([&] { return uploads.count() >= 3; }, 20000));
    }
    // The live picture moves on while the window is drawn for the grab (on a
    // busy machine several frames pass): paused, each child keeps the frame
    // it holds, and a grab counts only when the frame held before it is still
    // the one held after it. A surface asks for the redraw of a new frame
    // through the event loop (frames may still come while the pause is
    // asked for): that request is delivered before the grab draws, so the
    // grab draws the held frame.
    ASSERT_TRUE(player->pause());
    for (const Child& c : children) {
        SCOPED_TRACE(c.tile->property("guid").toString().toStdString());
        ZoltVideoSurface* surface = surfaceOf(c.tile);
        QImage frame, shown;
        ASSERT_TRUE(waitFor(
            [&] {
                qint64 before = 0, after = 0;
                frame = heldFrame(surface, &before);
                QCoreApplication::sendPostedEvents();
                shown = scene.window->grabWindow().copy(surface->mapRectToScene(surface->dstRect()).toRect());
                heldFrame(surface, &after);
                return before == after;
            },
            20000))
            << "the held frame keeps changing while paused";
        ASSERT_FALSE(frame.isNull()) << "OpenGL dewarping keeps the decoded planes";
        ASSERT_FALSE(shown.isNull());
        ZoltFisheyeDewarper* d = dewarperOf(c.tile);
        const QImage expected = cpuDewarp(player, d, frame, d->outputSize());
        ASSERT_FALSE(expected.isNull()) << "the CPU processor dewarped the frame";
        const double same = blockDifference(shown, expected);
        const double raw = blockDifference(shown, frame);
        qInfo() << "child" << c.tile->property("guid").toString() << "difference to the CPU dewarp" << same
                << "to the undewarped frame" << raw;
        EXPECT_LT(same, 20.0);
        EXPECT_LT(same, raw) << "the child shows the fisheye picture itself";
        shownAll.push_back(shown);
        expectedAll.push_back(expected);
    }
    // Each child matches its own region better than a neighbour's.
    for (size_t i = 0; i < shownAll.size(); ++i)
        for (size_t j = 0; j < expectedAll.size(); ++j)
            if (i != j) {
                EXPECT_LT(blockDifference(shownAll[i], expectedAll[i]), blockDifference(shownAll[i], expectedAll[j]))
                    << i << " against " << j;
            }
}

// The face-task dewarp of a tile, and what it answers for a service.
QObject* faceTaskOf(QQuickItem* tile)
{
    return tile->findChild<QObject*>(QStringLiteral("video_faceTaskDewarp"));
}
QString disableReason(QQuickItem* tile, QObject* service)
{
    QVariant reason;
    QMetaObject::invokeMethod(faceTaskOf(tile), "getDisableReason", Q_RETURN_ARG(QVariant, reason),
                              Q_ARG(QVariant, QVariant::fromValue(service)));
    return reason.toString();
}
void refreshFaceTask(QQuickItem* tile, bool force)
{
    QMetaObject::invokeMethod(faceTaskOf(tile), "refresh", Q_ARG(QVariant, force));
}

TEST_F(FisheyeGridTest, AFaceTaskDewarpingIntoAVirtualCameraShowsItsViewAndLocksTheTile)
{
    QArdunView* v = view("Fisheye alone");
    ASSERT_NE(v, nullptr);
    QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, v->viewID()));
    orvtest::waitFor([&] { return grid->pendingTileCount() == 0; }, 20000); // tiles come a few per turn
    QQuickItem* tile = nullptr;
    for (QArdunLayoutCell* cell : v->cells())
        if (cell->cellType() == QArdunLayoutCell::Fisheye)
            tile = grid->getVideoItem(cell->guid());
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitFor([&] { return tile->property("isSupportedFisheye").toBool(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return surfaceOf(tile)->framePresented(); }, 20000));
    QObject* faceTask = faceTaskOf(tile);
    ASSERT_NE(faceTask, nullptr);
    QSignalSpy locks(faceTask, SIGNAL(controlLockActivated()));
    auto overlaySurface = [&] { return tile->findChild<ZoltVideoSurface*>(QStringLiteral("faceTaskSurface")); };
    auto overlayDewarper = [&]() -> ZoltFisheyeDewarper* {
        ZoltVideoSurface* s = overlaySurface();
        return s ? s->parent()->findChild<ZoltFisheyeDewarper*>() : nullptr;
    };
    QObject* fisheyeButton = tile->findChild<QObject*>(QStringLiteral("video_fisheyeBtn"));
    ASSERT_NE(fisheyeButton, nullptr);

    // Shown: the information is asked for, nothing changes before it comes.
    ScriptedFaceTask task(QStringLiteral("t1"));
    tile->setProperty("isShowPTZControl", true);
    tile->setProperty("activeAiService", QVariant::fromValue<QObject*>(&task));
    EXPECT_GE(task.fetches, 1);
    EXPECT_FALSE(faceTask->property("active").toBool());
    EXPECT_FALSE(faceTask->property("controlLocked").toBool());
    EXPECT_EQ(disableReason(tile, &task), QString()) << "no reason on an unrestricted tile";

    // A virtual camera: the overlay dewarps the tile's player into its own
    // surface at the task's aim, the tile's picture is hidden, its fisheye
    // controls locked and its PTZ panel closed.
    task.answer(true, 1, QVector3D(30, -10, 2));
    EXPECT_TRUE(faceTask->property("active").toBool());
    EXPECT_TRUE(faceTask->property("controlLocked").toBool());
    EXPECT_EQ(faceTask->property("taskID").toString(), "t1");
    EXPECT_EQ(locks.count(), 1);
    EXPECT_FALSE(tile->property("isShowPTZControl").toBool());
    EXPECT_FALSE(fisheyeButton->property("enabled").toBool());
    EXPECT_EQ(fisheyeButton->property("tooltip").toString(), faceTask->property("lockTooltip").toString());
    EXPECT_FALSE(surfaceOf(tile)->contentVisible());
    ASSERT_NE(overlaySurface(), nullptr);
    ZoltFisheyeDewarper* d = overlayDewarper();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->input(), tile->property("player").value<QObject*>());
    EXPECT_EQ(d->output(), overlaySurface());
    EXPECT_TRUE(d->isFisheyeROIChild());
    EXPECT_EQ(d->parentID(), tile->property("guid").toString());
    EXPECT_EQ(d->fisheyeViewType(), 1);
    EXPECT_TRUE(d->dewarped());
    EXPECT_TRUE(waitFor([&] { return d->control() && std::abs(d->getFishEyePTZ(0).x() - 30) < 0.5; }, 10000))
        << d->getFishEyePTZ(0).x();
    EXPECT_TRUE(waitFor([&] { return overlaySurface()->framePresented(); }, 20000)) << "the dewarped view is shown";
    // A new aim follows.
    task.answer(true, 1, QVector3D(-25, -5, 2));
    EXPECT_TRUE(waitFor([&] { return std::abs(d->getFishEyePTZ(0).x() + 25) < 0.5; }, 5000));
    EXPECT_EQ(locks.count(), 1);

    // A panorama task locks the controls but shows no overlay.
    QPointer<ZoltFisheyeDewarper> gone(d);
    task.answer(true, 16, QVector3D(0, 0, 1));
    EXPECT_FALSE(faceTask->property("active").toBool());
    EXPECT_TRUE(faceTask->property("controlLocked").toBool());
    EXPECT_TRUE(waitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.isNull();
        },
        5000))
        << "the overlay's dewarper goes with it";
    EXPECT_TRUE(surfaceOf(tile)->contentVisible());

    // A task without dewarping, or a failed request, unlocks; a failure is
    // asked again only when forced.
    task.answer(false, 1, QVector3D(10, 0, 2));
    EXPECT_FALSE(faceTask->property("controlLocked").toBool());
    task.answer(true, 1, QVector3D(10, 0, 2));
    EXPECT_TRUE(faceTask->property("active").toBool());
    task.fail(QStringLiteral("network error 99"));
    EXPECT_FALSE(faceTask->property("active").toBool());
    EXPECT_FALSE(faceTask->property("controlLocked").toBool());
    EXPECT_TRUE(fisheyeButton->property("enabled").toBool());
    const int fetches = task.fetches;
    refreshFaceTask(tile, false);
    EXPECT_EQ(task.fetches, fetches);
    refreshFaceTask(tile, true);
    EXPECT_EQ(task.fetches, fetches + 1);
    EXPECT_EQ(task.forced, 1);

    // Another kind of task, or none, shows nothing.
    task.answer(true, 1, QVector3D(10, 0, 2));
    ASSERT_TRUE(faceTask->property("active").toBool());
    ScriptedFaceTask counting(QStringLiteral("t2"), QStringLiteral("CrossLineCounting"));
    tile->setProperty("activeAiService", QVariant::fromValue<QObject*>(&counting));
    EXPECT_FALSE(faceTask->property("active").toBool());
    EXPECT_EQ(counting.fetches, 0);
    tile->setProperty("activeAiService", QVariant::fromValue<QObject*>(&task));
    EXPECT_TRUE(faceTask->property("active").toBool());
    tile->setProperty("activeAiService", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_FALSE(faceTask->property("active").toBool());
    EXPECT_EQ(faceTask->property("taskID").toString(), QString());
}

TEST_F(FisheyeGridTest, AFaceTaskThatDewarpsIsRefusedWhereTheClientDewarps)
{
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    QQuickItem* child = children.front().tile;
    for (QQuickItem* tile : {parent, child}) {
        SCOPED_TRACE(tile == parent ? "parent with children" : "dewarped child");
        // The menu's reason: checking while the information is on its way
        // (asked once), refused once it says the task dewarps.
        ScriptedFaceTask task(tile == parent ? QStringLiteral("p1") : QStringLiteral("c1"));
        const QString checking = faceTaskOf(tile)->property("checkingTaskTooltip").toString();
        EXPECT_EQ(disableReason(tile, &task), checking);
        EXPECT_EQ(disableReason(tile, &task), checking);
        EXPECT_EQ(task.fetches, 1);
        task.answer(true, 1, QVector3D(0, 0, 2));
        EXPECT_EQ(disableReason(tile, &task), faceTaskOf(tile)->property("restrictedCellTooltip").toString());
        // A task that does not dewarp may be used.
        ScriptedFaceTask plain(QStringLiteral("x") + task.subject());
        plain.answer(false, 0, QVector3D());
        EXPECT_EQ(disableReason(tile, &plain), QString());
        // A failed request is not repeated by the menu.
        ScriptedFaceTask failing(QStringLiteral("f") + task.subject());
        failing.fail(QStringLiteral("error_code 7"));
        EXPECT_EQ(disableReason(tile, &failing), QString());
        EXPECT_EQ(failing.fetches, 0);

        // Chosen on such a tile, the task is dropped as soon as its
        // information is ready.
        tile->setProperty("activeAiServiceSubject", task.subject());
        tile->setProperty("activeAiService", QVariant::fromValue<QObject*>(&task));
        EXPECT_EQ(tile->property("activeAiServiceSubject").toString(), "off");
        EXPECT_FALSE(faceTaskOf(tile)->property("active").toBool());
        EXPECT_FALSE(faceTaskOf(tile)->property("controlLocked").toBool());
    }
}

// The AI service menu of a parent with dewarped children: a face task's
// entry is locked with the reason, which the menu reads again every 300 ms
// while the task's fisheye information is on its way.
TEST_F(FisheyeGridTest, TheAiServiceMenuNamesWhyAFaceTaskIsLockedAndRereadsIt)
{
    loadDewarpedView();
    ASSERT_TRUE(waitFor([&] { return allLinked(); }, 30000));
    parent->setProperty("activeAiServiceSubject", QStringLiteral("off"));
    auto* channel = qobject_cast<QArdunChannel*>(parent->property("channelData").value<QObject*>());
    ASSERT_NE(channel, nullptr);
    auto* task = new ScriptedFaceTask(QStringLiteral("menu1"));
    const QString subject = task->subject();
    ASSERT_TRUE(channel->addAiService(task));
    emit channel->aiServicesChanged(subject, false);
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) { channel->removeAiService(subject); });
    auto reason = [&] { return parent->property("aiMenuReasons").toMap().value(subject).toString(); };
    QObject* faceTask = faceTaskOf(parent);
    QObject* timer = parent->findChild<QObject*>(QStringLiteral("aiMenuRebuildTimer"));
    ASSERT_NE(timer, nullptr);

    // Its first opening makes the menu.
    QObject* menu = orvtest::openTileMenu(parent, "video_aiMetadataBtn", "aiServiceMenu");
    ASSERT_NE(menu, nullptr);
    auto entry = [&] { return orvtest::aiServiceMenuItem(menu, subject); };
    ASSERT_TRUE(waitFor([&] { return entry() != nullptr; }, 5000));
    EXPECT_EQ(reason(), faceTask->property("checkingTaskTooltip").toString());
    EXPECT_FALSE(entry()->property("enabled").toBool());
    EXPECT_EQ(task->fetches, 1);
    EXPECT_TRUE(timer->property("running").toBool());
    // Answered meanwhile: the next reading names the refusal and stops.
    task->answer(true, 1, QVector3D(0, 0, 2));
    EXPECT_TRUE(waitFor([&] { return reason() == faceTask->property("restrictedCellTooltip").toString(); }, 3000));
    EXPECT_FALSE(entry()->property("enabled").toBool());
    orvtest::pump(400);
    EXPECT_FALSE(timer->property("running").toBool());
    EXPECT_EQ(task->fetches, 1);
    QMetaObject::invokeMethod(menu, "close");
    // A task that does not dewarp may be chosen.
    task->answer(false, 0, QVector3D());
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 5000));
    EXPECT_EQ(reason(), QString());
    EXPECT_TRUE(entry()->property("enabled").toBool());
    QMetaObject::invokeMethod(menu, "close");
}

} // namespace

#include "zoltfisheyegrid_test.moc"
