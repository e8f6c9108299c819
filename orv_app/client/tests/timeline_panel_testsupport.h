// The timeline panel of the main window over the real main frame signed in
// to the simulator, the active tile a camera's own: what the panel's test
// programs (offscreen and under Xvfb) share.
#pragma once

#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "panel_testsupport.h"

#include "livegrid/zoltdynamicgridview.h"
#include "timeline/qexportcontrol.h"
#include "videoplayer/zoltplayer.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <memory>

namespace timelinepaneltest {

using livegridtest::g_program;
using livegridtest::g_sim;
using orvtest::ds;
using orvtest::idOf;

// Yesterday 00:00 in the test's time zone (UTC): the demo's cameras have
// recorded for the last 30 days, 50 minutes of every hour on the timeline.
inline qint64 yesterdayStart()
{
    // Date and time are both local, and the result is in seconds. It is worked out anew on each
    // call, so a run that crosses midnight gets another day; keep one value for related steps.
    const QDate d = QDate::currentDate().addDays(-1);
    return QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
}

// When SetUp succeeds, one camera tile is active and the panel shows its channel, so a test can go
// straight to js() or player().
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport com.zolt.exportControl 1.0\n"
                          "Window { width: 1300; height: 800; visible: true; color: 'black'\n"
                          "  property alias frame: frame\n  property alias queue: queue\n"
                          "  QExportControl { id: queue }\n"
                          "  MainFrame { id: frame; anchors.fill: parent } }",
                          QUrl("qrc:/timeline_panel_test.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        frame = window->property("frame").value<QQuickItem*>();
        ASSERT_TRUE(frame);
        panel = orvtest::itemInTree(frame, "timelinePanel");
        ASSERT_TRUE(panel);
        grid = frame->findChild<ZoltDynamicGridView*>();
        ASSERT_TRUE(grid);
        queue = qobject_cast<QExportControl*>(window->property("queue").value<QObject*>());
        ASSERT_TRUE(queue);
        panel->setProperty("exportControl", QVariant::fromValue<QObject*>(queue));
        // Exposure and layout arrive through the event loop, so the grid has no usable width right
        // after create().
        ASSERT_TRUE(orvtest::waitFor([&] { return window->isExposed() && grid->width() > 0; }));
        cam = idOf("Lobby");
        ASSERT_FALSE(cam.isEmpty());
        // Whatever first content the frame chose goes; the camera gets a tile
        // of its own.
        orvtest::pump(300);
        grid->selectLockMode(false);
        grid->setIsRecycling(false);
        grid->emptyGrid();
        orvtest::deleteRemovedTiles();
        // The call is repeated until it yields a tile, and the assignment inside the condition
        // keeps that tile for the fixture.
        ASSERT_TRUE(orvtest::waitFor([&] { return (tile = grid->createLiveChannelByAutoPos(cam)) != nullptr; }))
            << grid->getVideoItemCount() << " tiles, locked " << grid->isSelectLocked();
        ASSERT_TRUE(orvtest::waitFor([&] { return player() && grid->activeVideoItem() == tile; }));
        // The panel has to have taken over the tile's channel before a test evaluates anything in
        // it.
        ASSERT_TRUE(orvtest::waitFor([&] { return js("channelID").toString() == cam; }));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the grid may never have
        // been found.
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            grid->release();
            orvtest::deleteRemovedTiles();
        }
        // Destroys the QML tree, after which the raw item pointers dangle; the grid is therefore
        // emptied first.
        window.reset();
        orvtest::pump(50);
    }
    QVariant js(const QString& e) { return orvtest::evalIn(panel, e); }
    ZoltPlayer* player() { return tile ? qobject_cast<ZoltPlayer*>(tile->property("player").value<QObject*>()) : nullptr; }
    QQuickItem* item(const char* name)
    {
        QQuickItem* i = orvtest::itemInTree(window->contentItem(), QString::fromLatin1(name));
        // A fatal assertion can't be used in a function that returns a value, so a missing item is
        // reported and null still reaches the caller.
        EXPECT_TRUE(i) << name;
        return i;
    }
    QPoint scenePoint(QQuickItem* it, qreal x, qreal y) { return it->mapToScene(QPointF(x, y)).toPoint(); }
    // Shows yesterday and seeks the tile there, at `secondOfDay`.
    void playYesterdayAt(int secondOfDay)
    {
        const qint64 day = yesterdayStart();
        js(QStringLiteral("setSelectedDate(new Date(%1))").arg(day * 1000));
        // The timeline starts one day before the selected date: for day 1781049600 the start is
        // 1780963200.
        ASSERT_EQ(day - 86400, js("timeControl.startTime").toLongLong());
        // Seconds become milliseconds here: 36000 (10:00) on day 1781049600 gives 1781085600000.
        const qint64 target = (day + secondOfDay) * 1000;
        js(QStringLiteral("seekMs(%1)").arg(target));
        // A failure leaves only this helper; the calling test goes on unless it checks for fatal
        // failures itself.
        ASSERT_TRUE(waitPlayingNear(target, 8000));
    }
    ::testing::AssertionResult waitPlayingNear(qint64 targetMs, qint64 slackMs, int ms = 20000)
    {
        // Needs an existing player, which SetUp has waited for, and the same one throughout the
        // wait.
        ZoltPlayer* p = player();
        const bool ok = orvtest::waitFor([&] {
            // All three must hold in the same poll; with a slack of 8000, 7.5 s to either side of
            // the target passes and 8.001 s does not.
            return p->streamMode() == ZoltPlayer::Playback && p->playState() == ZoltPlayer::Playing &&
                   std::abs(p->getTimestamp() - targetMs) <= slackMs;
        }, ms);
        if (ok)
            return ::testing::AssertionSuccess();
        // The difference is signed: a negative number means playback stands before the target.
        return ::testing::AssertionFailure() << "mode " << p->streamMode() << ", state " << p->playState()
                                             << ", " << (p->getTimestamp() - targetMs) << " ms from the target";
    }
    std::unique_ptr<QQuickWindow> window;
    // These pointers are borrowed; only the window is owned here.
    QQuickItem* frame = nullptr;
    QQuickItem* panel = nullptr;
    ZoltDynamicGridView* grid = nullptr;
    QExportControl* queue = nullptr;
    QQuickItem* tile = nullptr;
    QString cam;
};

} // namespace timelinepaneltest
