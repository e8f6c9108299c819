// The region canvases offscreen: the plain region-of-interest canvas
// (numbering, the child limit, hit areas, move, resize with its minimum,
// the close button, the wheel), the fisheye canvas (outlines from the
// container, ring hit test, view directions per mount, commands, the
// closing question answered through the real message box) and the
// container (forwarding, one resize after a burst of size changes).
#include "livegrid/fisheye/zoltcanvascontainer.h"
#include "livegrid/fisheye/zoltfisheyecanvas.h"
#include "livegrid/fisheye/zoltroicanvas.h"

#include "clienttestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Crops are fractions of the canvas, so on this 400 pixel square a crop of 0.25 starts at pixel
// 100. Expected crops below are often written as pixels / kSide.
constexpr double kSide = 400;

// Paints the canvas once, as the scene graph would: the hit areas and the
// close button are computed while painting.
void paintOnce(ZoltROICanvas& canvas)
{
    // One image pixel per canvas unit, so what is painted here lies at the same coordinates the
    // pointer tests press at.
    QImage image(int(canvas.width()), int(canvas.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Nothing repaints the canvas by itself here, so a test that puts a crop back has to call this
    // again before its next press. Otherwise the press meets the hit areas of the earlier
    // position.
    canvas.paint(&painter);
}

// Hands the wheel event straight to the item, with no window between, and returns whether the item
// took it. An angle of 120 is one notch of a common wheel; its sign gives the direction.
bool sendWheel(QQuickItem& item, QPointF at, int angleY)
{
    QWheelEvent event(at, at, QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event may already count as accepted, so the flag is cleared first. True then means
    // that the item itself accepted it.
    event.setAccepted(false);
    QCoreApplication::sendEvent(&item, &event);
    return event.isAccepted();
}

// Compares position and size one by one within `eps`. Crops come from dividing and adding
// fractions, so exact equality would fail on rounding. The default of 1e-6 is far below a pixel at
// 400 pixels.
bool nearRect(const QRectF& a, const QRectF& b, double eps = 1e-6)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

// The image a canvas paints into is as large as the canvas is shown: a tile
// of a large grid is laid out at a full cell and scaled down to its place.
// Tiles shown at their size or larger keep the default (the canvas's own
// size); a resize follows.
TEST(RoiCanvas, ItsImageIsAsLargeAsItIsShown)
{
    // Expected sizes are rounded up: 1056 x 0.11 is 116.16 and gives 117, where rounding to the
    // nearest would give 116. An empty QSize stands for the default, expected at a scale of 1 and
    // above.
    const struct {
        QSizeF item;
        double scale;
        QSize texture;
    } cases[] = {
        {{1896, 1056}, 0.245, {465, 259}}, // a tile of a 4 x 4 grid
        {{1896, 1056}, 0.11, {209, 117}},  // of a 9 x 9 grid
        {{400, 400}, 1.0, QSize()},
        {{400, 400}, 2.0, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item.width() << "x" << c.item.height() << " at " << c.scale);
        ZoltROICanvas roi;
        roi.setSize(c.item);
        roi.setParentScaleY(c.scale);
        // Here the size came first and the scale second; the fisheye canvas below gets them the
        // other way round. Both must end at the same image size, so each setter has to recompute
        // it.
        EXPECT_EQ(roi.textureSize(), c.texture);
        ZoltFishEyeCanvas fisheye;
        fisheye.setParentScaleY(c.scale);
        fisheye.setSize(c.item);
        EXPECT_EQ(fisheye.textureSize(), c.texture);
    }
    ZoltROICanvas canvas;
    canvas.setParentScaleY(0.5);
    canvas.setSize(QSizeF(800, 400));
    EXPECT_EQ(canvas.textureSize(), QSize(400, 200));
    // The scale of 0.5 is still in force, so the new size alone has to bring 100 x 50. Going back
    // to a scale of 1 must then drop the explicit size and not leave the last one behind.
    canvas.setSize(QSizeF(200, 100));
    EXPECT_EQ(canvas.textureSize(), QSize(100, 50));
    canvas.setParentScaleY(1.0);
    EXPECT_EQ(canvas.textureSize(), QSize());
}

// An empty canvas has no node in the scene, so nothing is blended over its
// tile; once it has a region it paints again.
TEST(RoiCanvas, AnEmptyCanvasHasNoNode)
{
    // The paint node function is protected in the base class; the using declaration makes it
    // callable from the test without a window or a scene graph.
    struct Probe : ZoltROICanvas {
        using ZoltROICanvas::updatePaintNode;
    } canvas;
    canvas.setSize(QSizeF(kSide, kSide));
    EXPECT_EQ(canvas.updatePaintNode(nullptr, nullptr), nullptr);
    canvas.onFinishedCropROI_Child(QStringLiteral("A"), QRectF(0.1, 0.1, 0.3, 0.3));
    const int side = int(kSide);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        canvas.paint(&painter);
    }
    // The image started fully transparent, so a pixel with any alpha was painted by the canvas.
    // Just one is asked for, which keeps the test independent of line widths and colours.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 0) << "the region is not drawn";
}

TEST(RoiCanvas, NumbersLimitAndIds)
{
    ZoltROICanvas canvas;
    canvas.setSize(QSizeF(kSide, kSide));
    QSignalSpy numbers(&canvas, &ZoltROICanvas::childIndexChanged);
    for (const char* id : {"A", "B", "C"})
        canvas.onFinishedCropROI_Child(QString::fromLatin1(id), QRectF(0.1, 0.1, 0.3, 0.3));
    // The repeated id comes with another crop on purpose: the count shows that no child was added,
    // and the unchanged crop shows that the first one was not overwritten.
    canvas.onFinishedCropROI_Child(QStringLiteral("B"), QRectF(0.5, 0.5, 0.3, 0.3));
    EXPECT_EQ(canvas.getROI_ChildCount(), 3) << "a repeated id is refused";
    EXPECT_EQ(canvas.child(QStringLiteral("B"))->crop, QRectF(0.1, 0.1, 0.3, 0.3));
    // Adding the children sent numbers too; they are dropped so that the counts below belong to
    // the closing of B alone.
    numbers.clear();
    canvas.onRecvROI_ChildClose(QStringLiteral("B"));
    ASSERT_EQ(numbers.count(), 2);
    // Numbers start at 1, while the index of getROI_ChildID starts at 0. With B gone, C moves from
    // 3 to 2, and A is announced again although it keeps its 1.
    EXPECT_EQ(numbers[0], (QVariantList{QStringLiteral("A"), 1}));
    EXPECT_EQ(numbers[1], (QVariantList{QStringLiteral("C"), 2}));
    EXPECT_EQ(canvas.getROI_ChildID(-1), QString());
    EXPECT_EQ(canvas.getROI_ChildID(1), QStringLiteral("C"));
    EXPECT_EQ(canvas.getROI_ChildID(2), QString());

    QSignalSpy proposed(&canvas, &ZoltROICanvas::addROI_CropArea);
    QSignalSpy full(&canvas, &ZoltROICanvas::childCountMaxinum);
    // Each round needs a new id. A repeated one is refused and would leave the count where it is,
    // so the loop would never end.
    for (int i = 0; canvas.getROI_ChildCount() < ZoltROICanvas::kMaxChildren; ++i)
        canvas.onFinishedCropROI_Child(QStringLiteral("x%1").arg(i), QRectF(0.2, 0.2, 0.33, 0.33));
    // At the limit the request is answered by childCountMaxinum in place of a proposed area.
    // Closing A below frees one place, and the same call then proposes an area.
    canvas.generateChildInCenter();
    EXPECT_EQ(full.count(), 1);
    EXPECT_EQ(proposed.count(), 0);
    QSignalSpy closed(&canvas, &ZoltROICanvas::parentCloseROI_Child);
    canvas.requestCloseROIChild(QStringLiteral("A"));
    EXPECT_EQ(closed.count(), 1);
    canvas.requestCloseROIChild(QStringLiteral("nobody"));
    EXPECT_EQ(closed.count(), 1);
    canvas.generateChildInCenter();
    ASSERT_EQ(proposed.count(), 1);
    // The position is checked as a range and only the width exactly. At the far end, 0.39 + 0.33 =
    // 0.72, so the proposed area still lies inside the canvas.
    const QRectF r = proposed[0][0].toRectF();
    EXPECT_GE(r.x(), 0.2 - 1e-9);
    EXPECT_LE(r.x(), 0.39 + 1e-9);
    EXPECT_GE(r.y(), 0.2 - 1e-9);
    EXPECT_LE(r.y(), 0.39 + 1e-9);
    EXPECT_DOUBLE_EQ(r.width(), 0.33);
}

// Gives each pointer test a canvas with one selected-to-be child in the middle and an active
// parent. The child is painted once in SetUp, because the first press already needs its hit areas.
class RoiPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.setSize(QSizeF(kSide, kSide));
        canvas.setParentActive(true);
        canvas.onFinishedCropROI_Child(QStringLiteral("child"), QRectF(0.25, 0.25, 0.5, 0.5)); // 100..300 px
        paintOnce(canvas);
    }
    QRectF crop() const { return canvas.child(QStringLiteral("child"))->crop; }
    ZoltROICanvas canvas;
};

TEST_F(RoiPointer, HitAreasOfTheHandles)
{
    ZoltROICanvas::CROI_ChildUnit* c = canvas.child(QStringLiteral("child"));
    // An edge does not resize along its whole length: (300, 250) is Right, but the middle of the
    // same edge, (300, 200), counts as Body and moves the child.
    const struct {
        double x, y;
        int area;
    } points[] = {{100, 100, ZoltROICanvas::TopLeft},   {300, 300, ZoltROICanvas::BottomRight},
                  {300, 100, ZoltROICanvas::TopRight},  {100, 300, ZoltROICanvas::BottomLeft},
                  {100, 150, ZoltROICanvas::Left},      {300, 250, ZoltROICanvas::Right},
                  {150, 100, ZoltROICanvas::Top},       {250, 300, ZoltROICanvas::Bottom},
                  {200, 200, ZoltROICanvas::Body},      {300, 200, ZoltROICanvas::Body}};
    for (const auto& p : points)
        EXPECT_EQ(c->hitArea(p.x, p.y), p.area) << p.x << "," << p.y;
    // The point lies 8 pixels outside the corner on both axes and still hits. The next one lies 15
    // pixels left of the edge, away from the corners, and misses.
    EXPECT_TRUE(c->hitTest(92, 92)) << "the handles reach outside the corner";
    EXPECT_FALSE(c->hitTest(85, 200));
    EXPECT_DOUBLE_EQ(c->area(), 200.0 * 200.0);
    // Override cursors are a stack shared by the whole application, and one restore takes off one
    // entry. The loop empties it, so that no cursor set here reaches the next test.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TEST_F(RoiPointer, MoveResizeAndTheMinimum)
{
    QSignalSpy modified(&canvas, &ZoltROICanvas::parentModifyROI_Child);
    QSignalSpy selected(&canvas, &ZoltROICanvas::parentSelectedROI_Child);
    QSignalSpy hover(&canvas, &ZoltROICanvas::parentHoverROI_Child);
    // The centre of the child is its body, so this press selects the child and starts a move, not
    // a resize.
    canvas.onSetMousePressed(true, 200, 200);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(hover.count(), 1);
    EXPECT_TRUE(canvas.child(QStringLiteral("child"))->active);
    canvas.onSetMouseMove(220, 210);
    // The pointer went 20 right and 10 down from the press, so the corner goes from (100, 100) to
    // (120, 110) and the size stays.
    EXPECT_TRUE(nearRect(crop(), QRectF(120 / kSide, 110 / kSide, 0.5, 0.5)));
    ASSERT_EQ(modified.count(), 1);
    EXPECT_EQ(modified[0][0].toString(), QStringLiteral("child"));
    // Moved against the edge, it stays one pixel inside.
    canvas.onSetMouseMove(-400, 210);
    // The step of -620 pixels would put the left edge at -500; it stops at pixel 1. The height is
    // not affected, since y did not change in this step.
    EXPECT_TRUE(nearRect(crop(), QRectF(1 / kSide, 110 / kSide, 0.5, 0.5)));
    canvas.onSetMousePressed(false, -400, 210);
    EXPECT_EQ(canvas.currentChildId(), QString());

    // Puts the child back to 100..300 from outside, as a fresh start. The repaint after it brings
    // the handles to the same place.
    canvas.onRecvROI_ChildModify(QStringLiteral("child"), QRectF(0.25, 0.25, 0.5, 0.5));
    paintOnce(canvas);
    // The bottom-right corner grows both sides.
    canvas.onSetMousePressed(true, 300, 300);
    canvas.onSetMouseMove(340, 320);
    canvas.onSetMousePressed(false, 340, 320);
    // The step is 40 right and 20 down, so 200 x 200 becomes 240 x 220 while the top-left corner
    // stays at 100.
    EXPECT_TRUE(nearRect(crop(), QRectF(0.25, 0.25, 240 / kSide, 220 / kSide)))
        << crop().x() << "," << crop().y() << " " << crop().width() << "x" << crop().height();
    // A left edge that would leave less than 0.15 of the canvas stays.
    canvas.onRecvROI_ChildModify(QStringLiteral("child"), QRectF(0.25, 0.25, 0.5, 0.5));
    paintOnce(canvas);
    canvas.onSetMousePressed(true, 100, 150);
    // Moving the left edge by 150 would leave 50 pixels, and 0.15 of 400 is 60. The whole step is
    // refused; the edge is not taken as far as the limit.
    canvas.onSetMouseMove(250, 150);
    EXPECT_TRUE(nearRect(crop(), QRectF(0.25, 0.25, 0.5, 0.5)));
    // Steps count from the last point, refused or not: 40 pixels more do move it.
    canvas.onSetMouseMove(290, 150);
    // From 250 to 290 is a step of 40: the left edge goes from 100 to 140, the right one stays at
    // 300, and 160 pixels of width remain.
    EXPECT_TRUE(nearRect(crop(), QRectF(140 / kSide, 0.25, 160 / kSide, 0.5)));
    canvas.onSetMousePressed(false, 290, 150);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TEST_F(RoiPointer, CloseButtonClickClosesAPressDraggedAwayDoesNot)
{
    QSignalSpy closed(&canvas, &ZoltROICanvas::parentCloseROI_Child);
    // The close button: the top-right 25 pixels of the child.
    canvas.onSetMousePressed(true, 290, 105);
    // Leaving the button before the release calls the close off, so a press there can still be
    // taken back.
    canvas.onSetMouseMove(200, 200);
    canvas.onSetMousePressed(false, 200, 200);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(canvas.getROI_ChildCount(), 1);
    // Whatever the drag did to the child, this puts its button back under (290, 105) for the click
    // that follows.
    canvas.onRecvROI_ChildModify(QStringLiteral("child"), QRectF(0.25, 0.25, 0.5, 0.5));
    paintOnce(canvas);
    canvas.onSetMousePressed(true, 290, 105);
    canvas.onSetMousePressed(false, 290, 105);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed[0][0].toString(), QStringLiteral("child"));
    // The canvas has removed the child itself by the time the signal is seen; the receiver need
    // not do it.
    EXPECT_TRUE(canvas.isROI_ChildEmpty());
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TEST_F(RoiPointer, AnInactiveParentStillMovesButShowsNoHover)
{
    canvas.setParentActive(false);
    QSignalSpy hover(&canvas, &ZoltROICanvas::parentHoverROI_Child);
    // Set by hand, so that the check at the end proves the flag was cleared and not merely never
    // set.
    canvas.child(QStringLiteral("child"))->hovered = true;
    canvas.onSetMousePressed(true, 200, 200);
    canvas.onSetMouseMove(240, 200);
    canvas.onSetMousePressed(false, 240, 200);
    // The drag of 40 pixels still counts in full: 100 becomes 140. Only hover and the active mark
    // depend on the parent.
    EXPECT_TRUE(nearRect(crop(), QRectF(140 / kSide, 0.25, 0.5, 0.5)));
    EXPECT_FALSE(canvas.child(QStringLiteral("child"))->hovered);
    EXPECT_FALSE(canvas.child(QStringLiteral("child"))->active);
    EXPECT_EQ(hover.count(), 0);
}

TEST(RoiCanvas, WheelZoomsTheCropAroundItsCentre)
{
    // One notch changes width and height by 0.05, half of it on each side: 0.3 at 0.3 becomes 0.25
    // at 0.325. In the first row the width would pass 1, and both directions become full, although
    // the height would only reach 0.55. In the third row 0.18 would become 0.13, so the height of
    // 0.4 stays too. In the last row the left edge would be at -0.025; it is cut to 0, leaving a
    // width of 0.325.
    const struct {
        QRectF before;
        int angle;
        QRectF after;
    } cases[] = {
        {{0.02, 0.25, 0.96, 0.5}, -120, {0, 0, 1, 1}},     // towards the user: grows to the whole picture
        {{0.3, 0.3, 0.3, 0.3}, 120, {0.325, 0.325, 0.25, 0.25}},
        {{0.3, 0.3, 0.18, 0.4}, 120, {0.3, 0.3, 0.18, 0.4}}, // would fall below 0.15: unchanged
        {{0.0, 0.1, 0.3, 0.3}, -120, {0, 0.075, 0.325, 0.35}}, // grown past the left edge: cut back
    };
    for (const auto& c : cases) {
        ZoltROICanvas canvas;
        canvas.setSize(QSizeF(kSide, kSide));
        canvas.onFinishedCropROI_Child(QStringLiteral("c"), c.before);
        paintOnce(canvas);
        QSignalSpy modified(&canvas, &ZoltROICanvas::parentModifyROI_Child);
        // Taken before the wheel turns, in canvas pixels; it is used again below for the locked
        // canvas.
        const QPointF centre = canvas.child(QStringLiteral("c"))->geometry().center();
        EXPECT_TRUE(sendWheel(canvas, centre, c.angle));
        const QRectF got = canvas.child(QStringLiteral("c"))->crop;
        EXPECT_TRUE(nearRect(got, c.after, 1e-6)) << got.x() << "," << got.y() << " " << got.width() << "x"
                                                  << got.height();
        // This holds for the refused zoom as well: the change is reported once even when the crop
        // stays as it was, so a receiver cannot take the signal as proof of a new crop.
        EXPECT_EQ(modified.count(), 1);
        EXPECT_FALSE(sendWheel(canvas, QPointF(399, 399), 120)) << "outside every child the wheel passes on";
        canvas.setLocked(true);
        EXPECT_FALSE(sendWheel(canvas, centre, 120));
        EXPECT_EQ(modified.count(), 1) << "a locked canvas ignores the wheel";
    }
}

// ------------------------------------------------------------ fisheye canvas

TEST(FisheyeCanvas, DirectionsPerMount)
{
    ZoltFishEyeCanvas canvas;
    // The wall rows treat the axes separately: half the width is 90 degrees of pan, half the
    // height 90 of tilt. For mounts 2 and 4 pan is the angle around the centre and tilt grows with
    // the distance from it, downwards on a table. The exact centre has no angle; pan comes out as
    // 90 there.
    const struct {
        int mount;
        float nx, ny, pan, tilt;
    } cases[] = {{1, 0.5f, 0.5f, 0, 0},   {1, 0, 0.5f, -90, 0},  {1, 1, 0, 90, 90},
                 {2, 0.5f, 1, 180, 90},   {4, 0.5f, 1, 0, -90},  {2, 0.5f, 0.5f, 90, 0},
                 {4, 0.5f, 0.5f, 90, 0},  {2, 1, 0.5f, 90, 90}};
    for (const auto& c : cases) {
        const auto [pan, tilt] = c.mount == 1   ? canvas.wallDirection(c.nx, c.ny)
                                 : c.mount == 2 ? canvas.ceilingDirection(c.nx, c.ny)
                                                : canvas.tableDirection(c.nx, c.ny);
        EXPECT_NEAR(pan, c.pan, 1e-3) << c.mount << " " << c.nx << "," << c.ny;
        EXPECT_NEAR(tilt, c.tilt, 1e-3) << c.mount << " " << c.nx << "," << c.ny;
    }
    // Points outside are clamped, so -3 gives 0. The last pixel, 399 of 400, gives a full 1 and
    // not 0.9975, which lets a drag reach the very edge; inner points are plainly divided, 100 /
    // 400 = 0.25.
    EXPECT_EQ(canvas.normalisePoint(-3, 399, 400, 400), (std::pair<float, float>{0, 1}));
    EXPECT_EQ(canvas.normalisePoint(100, 200, 400, 400), (std::pair<float, float>{0.25f, 0.5f}));
}

// A square outline of the normalised box, as the engine's points.
std::vector<float> square(float x0, float y0, float x1, float y1)
{
    // Corners as x, y pairs, going round from the top left. The third pair is the bottom-right
    // corner, which the outline check below reads as index 2.
    return {x0, y0, x1, y0, x1, y1, x0, y1};
}

// Runs the fisheye canvas the way a tile does, behind its container: outlines and pointer events
// go in through the container and commands are read from it. The canvas belongs to the container;
// the pointer here is just a shortcut to it.
class FisheyeCanvasInContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size is set before the canvas is made, so that the canvas takes it at creation. A
        // later change would reach it only after the resize timer.
        container.setSize(QSizeF(kSide, kSide));
        container.setParentActive(true);
        ASSERT_TRUE(container.createCanvasItem(true, 1));
        canvas = qobject_cast<ZoltFishEyeCanvas*>(container.canvas());
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas->size(), QSizeF(kSide, kSide));
    }
    void send(const QString& id, std::vector<float> a, std::vector<float> b, int view, int mount)
    {
        // Packs the two outlines as the container receives them: `a` and `b` hold normalised
        // points, and `b` stays empty for a view with a single outline.
        auto p = std::make_shared<FisheyePolygons>();
        p->a = std::move(a);
        p->b = std::move(b);
        container.onRecvPolygon(id, p, view, mount);
    }
    ZoltFishEyeCanvas::CFishEyeChildUnit* unit(const QString& id) const
    {
        // The lookup returns the plain child type, while the outlines and the view type belong to
        // the fisheye child. The tests use the result unchecked, so pass only ids that were added
        // before.
        return dynamic_cast<ZoltFishEyeCanvas::CFishEyeChildUnit*>(canvas->child(id));
    }
    ZoltCanvasContainer container;
    ZoltFishEyeCanvas* canvas = nullptr;
};

TEST_F(FisheyeCanvasInContainer, OutlinesHitTestsAndCommands)
{
    // Fisheye children get an empty crop: their shape comes from the outlines sent afterwards.
    container.onFinishedCropROI_Child(QStringLiteral("vcam"), QRectF());
    container.onFinishedCropROI_Child(QStringLiteral("ring"), QRectF());
    container.onFinishedCropROI_Child(QStringLiteral("quad"), QRectF());
    send(QStringLiteral("vcam"), square(0.1f, 0.1f, 0.3f, 0.3f), {}, 1, 2);
    // In pixels the hole runs from 160 to 240 and the outer border from 140 to 380; the ring is
    // what lies between them.
    send(QStringLiteral("ring"), square(0.4f, 0.4f, 0.6f, 0.6f), square(0.35f, 0.35f, 0.95f, 0.95f), 16, 2);
    send(QStringLiteral("quad"), square(0.0f, 0.0f, 1.0f, 1.0f), {}, 2, 2);
    send(QStringLiteral("unknown"), {}, {}, 1, 4);
    EXPECT_EQ(canvas->mountType(), 4) << "an unknown id still brings the mount type";
    // Also needed further down: the drag is expected to use the ceiling directions. With mount 4
    // still set, the same drag would give pan 0 and tilt -90.
    send(QStringLiteral("vcam"), square(0.1f, 0.1f, 0.3f, 0.3f), {}, 1, 2);
    EXPECT_EQ(canvas->mountType(), 2);
    EXPECT_EQ(unit(QStringLiteral("vcam"))->outlineA[2], QPointF(120, 120)) << "canvas pixels";
    EXPECT_TRUE(unit(QStringLiteral("quad"))->outlineA.isEmpty()) << "a quad view keeps no outline";
    EXPECT_EQ(unit(QStringLiteral("quad"))->viewType, 2);

    // (200, 200) lies in the hole of the ring and (20, 20) only within the square sent for the
    // quad view, so neither may hit anything.
    const struct {
        double x, y;
        const char* hit; // the smallest child under the point, or none
    } points[] = {{80, 80, "vcam"},  {200, 200, ""},  {150, 150, "ring"}, {360, 360, "ring"},
                  {390, 390, ""},    {20, 20, ""}};
    for (const auto& p : points) {
        QString got;
        double best = 0;
        for (const char* id : {"vcam", "ring", "quad"}) {
            auto* u = unit(QString::fromLatin1(id));
            // The smallest area wins. The quad has area 0, so if its hit test ever said yes it
            // would win at every point and the table would fail.
            if (u->hitTest(p.x, p.y) && (got.isEmpty() || u->area() < best)) {
                got = QString::fromLatin1(id);
                best = u->area();
            }
        }
        EXPECT_EQ(got, QString::fromLatin1(p.hit)) << p.x << "," << p.y;
    }
    // Outer minus hole: 57600 - 6400 = 51200 square pixels. The tolerance covers the float
    // outlines.
    EXPECT_NEAR(unit(QStringLiteral("ring"))->area(), 240.0 * 240 - 80.0 * 80, 1e-3);
    EXPECT_EQ(unit(QStringLiteral("quad"))->area(), 0);
    paintOnce(*canvas); // outlines and no quad: must not fail

    // A drag inside the virtual camera aims it; the wheel zooms it.
    QSignalSpy commands(&container, &ZoltCanvasContainer::onFisheyeParentModifyChild);
    container.onSetMousePressed(true, 80, 80);
    container.onSetMouseMove(200, 400);
    container.onSetMousePressed(false, 200, 400);
    // The number of commands during a drag is left open; the last one has to carry the final
    // direction.
    ASSERT_GE(commands.count(), 1);
    const QVariantList aim = commands.last();
    EXPECT_EQ(aim[0].toString(), QStringLiteral("vcam"));
    // (200, 400) is normalised to (0.5, 1), which the ceiling mount turns into pan 180 and tilt
    // 90.
    EXPECT_NEAR(aim[1].toFloat(), 180, 1e-3) << "ceiling mount, bottom middle";
    EXPECT_NEAR(aim[2].toFloat(), 90, 1e-3);
    EXPECT_EQ(aim[3].toFloat(), 0.0f) << "the zoom stays";
    // The flag is true for a command that names a direction. The wheel sends it as false, with
    // zeros for the angles and a zoom step of 0.2 per notch.
    EXPECT_TRUE(aim[4].toBool());
    commands.clear();
    EXPECT_TRUE(sendWheel(*canvas, QPointF(80, 80), 120));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0], (QVariantList{QStringLiteral("vcam"), 0.0f, 0.0f, 0.2f, false}));
    EXPECT_TRUE(sendWheel(*canvas, QPointF(150, 150), -120));
    EXPECT_EQ(commands[1], (QVariantList{QStringLiteral("ring"), 0.0f, 0.0f, -0.2f, false}));
    EXPECT_FALSE(sendWheel(*canvas, QPointF(200, 200), 120)) << "the ring's centre is not the ring";
    EXPECT_EQ(commands.count(), 2);

    // Every child is asked for its outlines again, by a command of nothing.
    commands.clear();
    container.refreshAllPolygonData();
    ASSERT_EQ(commands.count(), 3);
    // The id is cut off before comparing, so the order of the children does not matter here. The
    // quad is asked too, although it keeps no outline.
    for (const QVariantList& c : std::as_const(commands))
        EXPECT_EQ(c.mid(1), (QVariantList{0.0f, 0.0f, 0.0f, false}));
}

TEST_F(FisheyeCanvasInContainer, OneResizeAfterABurstOfSizeChanges)
{
    container.onFinishedCropROI_Child(QStringLiteral("vcam"), QRectF());
    QSignalSpy commands(&container, &ZoltCanvasContainer::onFisheyeParentModifyChild);
    // No event is handled between the changes: the timer can only fire after the last.
    for (int w = 300; w <= 340; w += 10)
        container.setSize(QSizeF(w, 200));
    // The canvas still has its old size while the container already has the new one, as the timer
    // needs the event loop to run.
    EXPECT_EQ(canvas->size(), QSizeF(kSide, kSide)) << "not yet";
    ASSERT_TRUE(orvtest::waitFor([&] { return canvas->size() == QSizeF(340, 200); }));
    // Waits beyond the first resize, so that a second, late refresh would be counted as well.
    orvtest::pump(150);
    EXPECT_EQ(commands.count(), 1) << "one refresh of the outlines";
}

// Answers the next modal question with `button` once it is shown.
void answerQuestion(QMessageBox::StandardButton button, QString* text)
{
    // The question blocks its caller until it is answered, so this has to be called first; the
    // timer then fires inside the loop of the message box. Call it only when a question is sure to
    // follow, and keep `text` alive until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up yet at this tick; the timer keeps running and looks again 20 ms
        // later.
        if (!box)
            return;
        *text = box->text();
        box->button(button)->click();
        // One answer per call: without this the timer would go on and answer later questions too.
        timer->deleteLater();
    });
    timer->start(20);
}

TEST_F(FisheyeCanvasInContainer, ClosingAllDewarpedViewsIsAskedFirst)
{
    // The container reports the closing under the guid of its parent item, so a bare item with
    // that property is enough to stand for the tile.
    QQuickItem tile;
    tile.setProperty("guid", QStringLiteral("tile-7"));
    container.setParentItem(&tile);
    QSignalSpy dewarp(&container, &ZoltCanvasContainer::onFisheyeParentDewarp);
    // No answer is prepared here, so a question asked by mistake would block the test.
    EXPECT_TRUE(container.askDisconnectAllChild()) << "nothing to close: no question";
    container.onFinishedCropROI_Child(QStringLiteral("b"), QRectF());
    container.onFinishedCropROI_Child(QStringLiteral("a"), QRectF());
    QString asked;
    answerQuestion(QMessageBox::No, &asked);
    EXPECT_FALSE(container.askDisconnectAllChild());
    EXPECT_EQ(asked, QStringLiteral("Changing the Fisheye Dewarp method closes all open dewarp views."));
    EXPECT_EQ(container.getROI_ChildCount(), 2);
    EXPECT_EQ(dewarp.count(), 0);
    answerQuestion(QMessageBox::Yes, &asked);
    EXPECT_TRUE(container.askDisconnectAllChild());
    ASSERT_EQ(dewarp.count(), 1);
    EXPECT_EQ(dewarp[0][0].toString(), QStringLiteral("tile-7"));
    // The children were added as b, then a; the list comes sorted by id and not in the order of
    // adding.
    EXPECT_EQ(dewarp[0][1].toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(container.isEmptyed());
    // The tile is local and goes before the container, which belongs to the fixture, so the two
    // are separated first.
    container.setParentItem(nullptr);
}

TEST(CanvasContainer, WithoutACanvasAndWithAPlainOne)
{
    ZoltCanvasContainer container;
    // -1 means there is no canvas at all, as opposed to 0 for a canvas without children. isEmptyed
    // makes no such difference and is true for both.
    EXPECT_EQ(container.getROI_ChildCount(), -1);
    EXPECT_TRUE(container.isEmptyed());
    EXPECT_EQ(container.getROI_ChildID(0), QString());
    container.setSize(QSizeF(kSide, kSide));
    // Line width and scale are set while no canvas exists; the container has to keep them and pass
    // them on when it creates one.
    container.setLineWidth(3);
    container.setYScale(2);
    ASSERT_TRUE(container.createCanvasItem(false, 0));
    ZoltROICanvas* canvas = container.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(qobject_cast<ZoltFishEyeCanvas*>(canvas), nullptr);
    EXPECT_EQ(canvas->lineWidth(), 3);
    EXPECT_EQ(canvas->parentScaleY(), 2.0);
    QSignalSpy numbers(&container, &ZoltCanvasContainer::childIndexChanged);
    QSignalSpy emptied(&container, &ZoltCanvasContainer::isEmptyedChanged);
    container.onFinishedCropROI_Child(QStringLiteral("c"), QRectF(0.1, 0.1, 0.3, 0.3));
    EXPECT_EQ(numbers.count(), 1) << "relayed from a plain canvas";
    EXPECT_EQ(emptied.count(), 1);
    EXPECT_FALSE(container.isEmptyed());
    // The pointer is moved by the container's own position.
    container.setPosition(QPointF(50, 20));
    paintOnce(*canvas);
    // The press comes in the coordinates around the container. Less its position of (50, 20) it is
    // (80, 80), inside the child at 40..160; passed on unchanged, (130, 100) would hit as well.
    container.onSetMousePressed(true, 50 + 80, 20 + 80);
    EXPECT_EQ(canvas->currentChildId(), QStringLiteral("c"));
    container.onSetMousePressed(false, 50 + 80, 20 + 80);
    QSignalSpy dewarp(&container, &ZoltCanvasContainer::onFisheyeParentDewarp);
    EXPECT_FALSE(container.askDisconnectAllChild()) << "a plain canvas has no dewarped views";
    EXPECT_EQ(dewarp.count(), 0);
    container.setLockMode(true);
    EXPECT_TRUE(canvas->isLocked());
    // A close request still works in lock mode. It takes the last child, so the empty state
    // changes for the second time.
    container.requestCloseROIChild(QStringLiteral("c"));
    EXPECT_EQ(emptied.count(), 2);
    container.destroyCanvasItem();
    EXPECT_EQ(container.getROI_ChildCount(), -1);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

int main(int argc, char** argv)
{
    // A QApplication and not just a QGuiApplication, since the closing question is a widget
    // message box. It is created before any test makes an item or a timer and outlives them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
