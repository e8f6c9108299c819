// The playback timeline of the main window offscreen over the real main
// frame signed in to the simulator's demo server, the active tile playing
// through the media engine: live and playback, a click on the bar seeking
// the tile, the zoom table, a ruler drag past midnight, speed, frame steps
// and the keyboard, the calendar's day and query, the export period opening
// the export popup whose Start queues a task, a bookmark saved from the
// popup on the bar, the bar's colours, the lock without the playback right,
// and the event playback tile pausing at its span's end.
#undef QT_WIDGETS_LIB

#include "bookmarknotice_testsupport.h"
#include "timeline_panel_testsupport.h"

#include "appstate/globaldata.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "settings/zoltsetting.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"
#include "videoplayer/zoltplayerwencodec.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace timelinepaneltest;

class TimelinePanel : public PanelFixture {};

// The rules behind the controls, as tables.
TEST_F(TimelinePanel, RulesOfZoomSpeedSeekCalendarAndExport)
{
    struct Zoom { int from, in, out; };
    for (const Zoom& z : {Zoom{86399, 28800, 86399}, Zoom{28800, 14400, 86399}, Zoom{14400, 7200, 28800},
                          Zoom{3600, 1800, 7200}, Zoom{360, 180, 600}, Zoom{180, 180, 360}}) {
        EXPECT_EQ(z.in, js(QStringLiteral("rules.zoomInRange(%1)").arg(z.from)).toInt()) << z.from;
        EXPECT_EQ(z.out, js(QStringLiteral("rules.zoomOutRange(%1)").arg(z.from)).toInt()) << z.from;
    }
    EXPECT_EQ(0, js("rules.rangeAround(0, 3600, 259199).start").toInt()) << "around the first second";
    EXPECT_EQ(259199, js("rules.rangeAround(259199, 3600, 259199).end").toInt()) << "around the last";
    EXPECT_EQ(259199 - 3600, js("rules.rangeAround(259199, 3600, 259199).start").toInt());
    struct Speed { double speed; int index; };
    for (const Speed& s : {Speed{0.1, 0}, Speed{1, 3}, Speed{32, 8}, Speed{3, 3}, Speed{64, 3}})
        EXPECT_EQ(s.index, js(QStringLiteral("rules.speedIndex(%1)").arg(s.speed)).toInt()) << s.speed;
    EXPECT_EQ(1000000 - 6000, js("rules.clampSeekMs(1000000 - 2000, 1000000)").toLongLong());
    EXPECT_EQ(5000, js("rules.clampSeekMs(5000, 1000000)").toLongLong());
    // February of 2026: from 25 January to 14 March 23:59:59.
    EXPECT_EQ(QDateTime(QDate(2026, 1, 25), QTime(0, 0)).toMSecsSinceEpoch(),
              js("rules.calendarQueryRange(2026, 1).from").toLongLong());
    EXPECT_EQ(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)).toMSecsSinceEpoch(),
              js("rules.calendarQueryRange(2026, 1).to").toLongLong());
    // A drag released without length: the start + 10 minutes, seconds cleared.
    const qint64 at = QDateTime(QDate(2026, 5, 4), QTime(10, 7, 33)).toMSecsSinceEpoch();
    EXPECT_EQ(QDateTime(QDate(2026, 5, 4), QTime(10, 17, 0)).toMSecsSinceEpoch(),
              js(QStringLiteral("rules.exportPeriod(%1, %1, true).end").arg(at)).toLongLong());
    EXPECT_EQ(at, js(QStringLiteral("rules.exportPeriod(%1, %2, true).start").arg(at + 5000).arg(at)).toLongLong())
        << "a drag to the left";
}

// Live to playback and back through the panel's switch.
TEST_F(TimelinePanel, SwitchesTheTileToPlaybackAndBackToLive)
{
    ZoltPlayer* p = player();
    ASSERT_TRUE(orvtest::waitFor([&] { return p->playState() == ZoltPlayer::Playing; }, 20000));
    ASSERT_EQ(ZoltPlayer::Live, p->streamMode());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(item("timelineMode_playback"), 5, 5));
    // 3 minutes back when recorded there, else the day's midnight.
    const qint64 target = p->startTimeMs();
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    EXPECT_TRUE(std::abs(target - (now - 180000)) < 5000 || target == midnight)
        << (now - target) / 1000 << " s before now";
    EXPECT_TRUE(waitPlayingNear(target, 8000));
    EXPECT_TRUE(js("isPlayback").toBool());
    EXPECT_TRUE(js("timeControl.validCurrentTime").toBool());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(item("timelineMode_live"), 5, 5));
    EXPECT_TRUE(orvtest::waitFor([&] { return p->streamMode() == ZoltPlayer::Live; }));
    EXPECT_EQ(QDate::currentDate(), js("calendar.selectedDate").toDate()) << "live selects today";
    EXPECT_EQ(ZoltPlayer::PD_FORWARD, p->direction());
}

// A click on a recorded part of yesterday seeks the tile there.
TEST_F(TimelinePanel, AClickOnTheBarSeeksTheTile)
{
    const qint64 day = yesterdayStart();
    js(QStringLiteral("setSelectedDate(new Date(%1))").arg(day * 1000));
    EXPECT_EQ(86400, js("timeControl.startPos").toInt()) << "a day other than today opens whole";
    EXPECT_EQ(86400 + 86399, js("timeControl.endPos").toInt());
    QQuickItem* bar = item("timelineBarArea");
    ASSERT_TRUE(bar);
    // 10:20 yesterday: inside the 50 recorded minutes of the hour.
    const QPoint at = scenePoint(bar, bar->width() * (10 * 3600 + 20 * 60) / 86399.0, bar->height() / 2);
    const qint64 expected = js(QStringLiteral("xToMs(%1)").arg(bar->mapFromScene(at).x())).toLongLong();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
    EXPECT_NEAR(double(expected), double(player()->startTimeMs()), 1000) << "the clicked time";
    EXPECT_TRUE(waitPlayingNear(expected, 3000));
    EXPECT_TRUE(orvtest::waitFor([&] { return std::abs(js("timeControl.getCurrentVideoPos()").toInt() -
                                                        (expected / 1000 - (day - 86400))) <= 3; }))
        << "the time control follows the tile";
}

// Hovering the bar shows the time; after 200 ms of rest the thumbnail of
// that time is asked for.
TEST_F(TimelinePanel, HoverShowsTheTimeAndAThumbnailAfterARest)
{
    const qint64 day = yesterdayStart();
    js(QStringLiteral("setSelectedDate(new Date(%1))").arg(day * 1000));
    QQuickItem* bar = item("timelineBarArea");
    const QPoint at = scenePoint(bar, bar->width() * (13 * 3600 + 600) / 86399.0, bar->height() / 2);
    QTest::mouseMove(window.get(), at);
    QQuickItem* tip = item("timelineTip");
    ASSERT_TRUE(orvtest::waitFor([&] { return tip->isVisible(); }));
    const qint64 t = js(QStringLiteral("xToMs(%1)").arg(bar->mapFromScene(at).x())).toLongLong();
    const QString format = js("dataService.dateFormat").toString() + " hh:mm:ss";
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(t).toString(format), item("timelineTipText")->property("text").toString());
    QQuickItem* thumb = item("timelineThumbnail");
    EXPECT_FALSE(thumb->isVisible()) << "not before the pointer rests";
    EXPECT_TRUE(orvtest::waitFor([&] { return thumb->isVisible(); }, 2000));
    EXPECT_EQ(t, thumb->property("timestamp").toLongLong());
    EXPECT_TRUE(thumb->property("actived").toBool());
    // The engine's "no video extension" code arrives as a negative int; the
    // tip then says the extensions are missing.
    EXPECT_FALSE(thumb->property("noExtension").toBool());
    QMetaObject::invokeMethod(thumb, "snapshotFailed", Q_ARG(int, int(0xD1040004u)));
    EXPECT_TRUE(thumb->property("noExtension").toBool());
    QMetaObject::invokeMethod(thumb, "snapshotFailed", Q_ARG(int, int(0xD1000008u)));
    EXPECT_FALSE(thumb->property("noExtension").toBool());
}

// Zoom in from the whole day down to 3 minutes and out again, around the
// current position.
TEST_F(TimelinePanel, ZoomStepsAroundTheCurrentPosition)
{
    ASSERT_NO_FATAL_FAILURE(playYesterdayAt(12 * 3600));
    js("player.pause()");
    js("resetZoom()");
    std::vector<int> in, out;
    for (int i = 0; i < 10; ++i) {
        js("zoomIn()");
        in.push_back(js("timeControl.displayRange").toInt());
        const int p = js("timeControl.getCurrentVideoPos()").toInt();
        EXPECT_TRUE(p >= js("timeControl.startPos").toInt() && p <= js("timeControl.endPos").toInt()) << in.back();
    }
    EXPECT_EQ((std::vector<int>{28800, 14400, 7200, 3600, 1800, 900, 600, 360, 180, 180}), in);
    EXPECT_FALSE(item("timelineZoomIn")->isEnabled()) << "at 3 minutes";
    for (int i = 0; i < 10; ++i) {
        js("zoomOut()");
        out.push_back(js("timeControl.displayRange").toInt());
    }
    EXPECT_EQ((std::vector<int>{360, 600, 900, 1800, 3600, 7200, 14400, 28800, 86399, 86399}), out);
    EXPECT_EQ(86400, js("timeControl.startPos").toInt()) << "out from the whole day resets to the selected day";
    EXPECT_FALSE(item("timelineZoomOut")->isEnabled());
}

// Dragging the ruler to the right past the window's start shows the day
// before; a right-drag shorter than 3 minutes changes nothing.
TEST_F(TimelinePanel, RulerDragPastMidnightMovesToThePreviousDay)
{
    const qint64 day = yesterdayStart();
    js(QStringLiteral("setSelectedDate(new Date(%1))").arg(day * 1000));
    QQuickItem* ruler = item("timelineRulerArea");
    ASSERT_TRUE(ruler);
    const int y = int(ruler->height() / 2);
    const int w = int(ruler->width());
    // Right-drag of 1 pixel at the whole day: about 86 s.
    QTest::mousePress(window.get(), Qt::RightButton, {}, scenePoint(ruler, 100, y));
    QTest::mouseMove(window.get(), scenePoint(ruler, 101, y));
    QTest::mouseRelease(window.get(), Qt::RightButton, {}, scenePoint(ruler, 101, y));
    EXPECT_EQ(86399, js("timeControl.displayRange").toInt());
    // Left-drag to the right by a little more than the bar's width, in steps.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, scenePoint(ruler, 10, y));
    for (int step = 1; step <= 24; ++step)
        QTest::mouseMove(window.get(), scenePoint(ruler, 10 + step * (w * 1.1) / 24, y));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, scenePoint(ruler, int(10 + w * 1.1), y));
    const QDate before = QDateTime::fromSecsSinceEpoch(day).date().addDays(-1);
    EXPECT_EQ(before, js("calendar.selectedDate").toDate());
    EXPECT_EQ(QDateTime(before.addDays(-1), QTime(0, 0)).toSecsSinceEpoch(), js("timeControl.startTime").toLongLong())
        << "the window is rebuilt around the new day";
    const qint64 shownFrom = js("timeControl.startTime").toLongLong() + js("timeControl.startPos").toInt();
    EXPECT_NEAR(double(day - 86400 * 1.1), double(shownFrom), 3600) << "the view kept its place in time";
}

// Speed, frame steps, the seek limit and the keyboard.
TEST_F(TimelinePanel, SpeedStepsSeekLimitAndKeys)
{
    ASSERT_NO_FATAL_FAILURE(playYesterdayAt(9 * 3600 + 10 * 60));
    ZoltPlayer* p = player();
    auto* wen = qobject_cast<ZoltPlayerWenCodec*>(p);
    ASSERT_TRUE(wen);
    QQuickItem* speed = item("playbackSpeedArea");
    ASSERT_TRUE(speed);
    // The sixth of the nine steps is 4x.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(speed, 6 + (speed->width() - 12) * 5 / 8, 10));
    EXPECT_DOUBLE_EQ(4.0, wen->getTargetSpeed());
    EXPECT_DOUBLE_EQ(4.0, js("playbackControl.targetSpeed").toDouble());
    const QString shown = item("playbackSpeedText")->property("text").toString();
    EXPECT_TRUE(shown == "4X" || js("playbackControl.slowerThanTarget").toBool()) << shown.toStdString();
    // A speed the slider does not offer shows 1x.
    wen->setTargetSpeed(3);
    js("playbackControl.followPlayerSpeed()");
    EXPECT_EQ(3, item("playbackSpeedSlider")->property("value").toInt());
    wen->setTargetSpeed(1);
    js("playbackControl.followPlayerSpeed()");
    // Playing, Right moves a pending seek 5 s on, shown red, sent when the
    // keys rest (500 ms at 1x).
    grid->forceActiveFocus();
    const qint64 current = js("timeControl.currentVideoTime.getTime()").toLongLong();
    QTest::keyClick(window.get(), Qt::Key_Right);
    const qint64 pending = js("pendingKeySeekMs").toLongLong();
    EXPECT_NEAR(double(current + 5000), double(pending), 1000);
    EXPECT_EQ(QColor("red"), item("timelineCurrentMarker")->property("tint").value<QColor>());
    EXPECT_TRUE(orvtest::waitFor([&] { return p->startTimeMs() == pending; }, 2000));
    EXPECT_EQ(0, js("pendingKeySeekMs").toLongLong());
    ASSERT_TRUE(waitPlayingNear(pending, 8000));
    orvtest::pump(300);
    // Space pauses (through the main frame's keys on the grid).
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(orvtest::waitFor([&] { return p->playState() == ZoltPlayer::Paused; }));
    // Paused, Right steps one frame (40 ms at 25 fps).
    const qint64 before = p->getTimestamp();
    orvtest::pump(300);
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_TRUE(orvtest::waitFor([&] { return p->getTimestamp() > before && p->getTimestamp() - before <= 1000; }))
        << (p->getTimestamp() - before) << " ms";
    // "Previous 5 minutes".
    orvtest::pump(300);
    const qint64 from = js("timeControl.currentVideoTime.getTime()").toLongLong();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(item("playbackPrev5Min"), 5, 5));
    EXPECT_EQ(from - 300000, p->startTimeMs());
    // Two seconds before now goes to six.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 sent = js(QStringLiteral("seekMs(%1)").arg(now - 2000)).toLongLong();
    EXPECT_NEAR(double(now - 6000), double(sent), 50);
    EXPECT_EQ(sent, p->startTimeMs());
}

// The calendar: a day picked rebuilds the window; the recording dates of
// the visible month are asked for and marked; a query that cannot start
// offers a refresh.
TEST_F(TimelinePanel, CalendarPicksADayAndMarksRecordedDays)
{
    QObject* cal = js("calendar").value<QObject*>();
    ASSERT_TRUE(cal);
    const QDate today = QDate::currentDate();
    js("toggleCalendar()");
    ASSERT_TRUE(cal->property("visible").toBool());
    EXPECT_TRUE(cal->property("querying").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !cal->property("querying").toBool(); }, 15000))
        << "the data service's calendar answer ends the query";
    EXPECT_FALSE(cal->property("queryFailed").toBool());
    const QVariantMap q = cal->property("lastQuery").toMap();
    const QDate first(today.year(), today.month(), 1);
    EXPECT_EQ(QDateTime(first.addDays(-7), QTime(0, 0)).toMSecsSinceEpoch(), q.value("from").toLongLong());
    EXPECT_EQ(QDateTime(first.addMonths(1).addDays(13), QTime(23, 59, 59)).toMSecsSinceEpoch(), q.value("to").toLongLong());
    // Yesterday is recorded (regular and event recording).
    const QDate y = today.addDays(-1);
    QQuickItem* cell = item(qPrintable("calendarDay_" + y.toString("yyyyMMdd")));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(orvtest::waitFor([&] { return cell->property("regular").toBool(); }));
    EXPECT_TRUE(cell->property("event").toBool());
    QQuickItem* future = item(qPrintable("calendarDay_" + today.addDays(3).toString("yyyyMMdd")));
    if (future && future->property("inMonth").toBool()) {
        EXPECT_EQ(0, future->property("bits").toInt()) << "nothing recorded in three days";
    }
    // Picking yesterday moves the timeline's window.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(cell, cell->width() / 2, cell->height() / 2));
    EXPECT_EQ(y, js("calendar.selectedDate").toDate());
    EXPECT_EQ(QDateTime(y.addDays(-1), QTime(0, 0)).toSecsSinceEpoch(), js("timeControl.startTime").toLongLong());
    EXPECT_EQ(QDateTime(y.addDays(1), QTime(23, 59, 59)).toSecsSinceEpoch(), js("timeControl.endTime").toLongLong());
    // "Playback" at a specified time seeks the tile to that day and time.
    cal->setProperty("specifyTime", true);
    cal->setProperty("hour", 10);
    cal->setProperty("minute", 30);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(item("calendarPlayback"), 5, 5));
    EXPECT_FALSE(cal->property("visible").toBool());
    EXPECT_EQ(QDateTime(y, QTime(10, 30)).toMSecsSinceEpoch(), player()->startTimeMs());
    EXPECT_EQ(86400 + 10 * 3600 + 30 * 60 - js("defaultRangeSeconds()").toInt() / 2, js("timeControl.startPos").toInt());
    // A channel the data service does not know: the query cannot start.
    cal->setProperty("queryDelayMs", 10);
    cal->setProperty("channelID", "no-such-channel");
    QMetaObject::invokeMethod(cal, "open");
    EXPECT_TRUE(orvtest::waitFor([&] { return cal->property("queryFailed").toBool(); }));
    EXPECT_TRUE(item("calendarRefresh")->isVisible());
    QMetaObject::invokeMethod(cal, "close");
}

// A drag on the bar marks an export period and opens the export popup with
// the camera and the period; Start queues the export.
TEST_F(TimelinePanel, ExportDragOpensThePopupAndStartQueuesATask)
{
    ASSERT_NO_FATAL_FAILURE(playYesterdayAt(14 * 3600));
    js("player.pause()");
    js("zoomIn(); zoomIn(); zoomIn(); zoomIn()"); // one hour around 14:00
    ASSERT_EQ(3600, js("timeControl.displayRange").toInt());
    QQuickItem* bar = item("timelineBarArea");
    const int y = int(bar->height() / 2);
    const double x1 = bar->width() * 0.3, x2 = bar->width() * 0.5;
    const qint64 from = js(QStringLiteral("xToMs(%1)").arg(x1)).toLongLong();
    const qint64 to = js(QStringLiteral("xToMs(%1)").arg(x2)).toLongLong();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, scenePoint(bar, x1, y));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window.get(), scenePoint(bar, x1 + (x2 - x1) * i / 10, y));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, scenePoint(bar, x2, y));
    QObject* popup = frame->findChild<QObject*>("exportPopup");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("visible").toBool(); }));
    EXPECT_EQ(cam, popup->property("channelID").toString());
    EXPECT_NEAR(double(from), double(popup->property("startTime").toDateTime().toMSecsSinceEpoch()), 1000);
    EXPECT_NEAR(double(to), double(popup->property("endTime").toDateTime().toMSecsSinceEpoch()), 1000);
    EXPECT_TRUE(item("timelineExportPeriod")->isVisible());
    popup->setProperty("folder", QDir::tempPath());
    QSignalSpy added(queue, &QExportControl::exportTaskAdded);
    ASSERT_TRUE(popup->property("startEnabled").toBool());
    QMetaObject::invokeMethod(popup, "start");
    ASSERT_EQ(1, added.count());
    auto* task = added.first().first().value<QExportObject*>();
    ASSERT_TRUE(task);
    EXPECT_EQ(cam, task->property("channelID").toString());
    queue->cancelExport(task);
    EXPECT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_TRUE(orvtest::waitFor([&] { return !js("hasExportPeriod").toBool(); })) << "the period goes with the popup";
    // The progress dialog the popup opened goes, and its dimming with it.
    QWindow* progress = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == "exportPopupProgress" && w->isVisible())
            progress = w;
    ASSERT_TRUE(progress) << "the export's progress shows";
    progress->close();
    EXPECT_TRUE(orvtest::waitFor([&] { return !GlobalData::instance()->property("showBgOverlay").toBool(); }));
}

// A bookmark saved from the "Timestamp" popup reaches the server, and once
// the server announces it, shows on the bar at its time.
TEST_F(TimelinePanel, ABookmarkSavedFromThePopupShowsAtItsTime)
{
    ASSERT_NO_FATAL_FAILURE(playYesterdayAt(15 * 3600));
    js("player.pause()");
    const qint64 at = (yesterdayStart() + 15 * 3600 + 1234) * 1000;
    js(QStringLiteral("showBookmarkPopup(channelID, new Date(%1))").arg(at));
    QObject* popup = frame->findChild<QObject*>("bookmarkPopup");
    ASSERT_TRUE(popup && popup->property("visible").toBool());
    const QString name = QStringLiteral("panel test %1").arg(at);
    popup->setProperty("name", name);
    QMetaObject::invokeMethod(popup, "doSave");
    // What the server keeps of it.
    QJsonObject sent;
    ASSERT_TRUE(orvtest::waitFor([&] {
        const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops"))).object();
        for (const QJsonValue server : state.value("resources").toObject())
            for (const QJsonValue mark : server.toObject().value("metadata").toObject())
                if (mark.toObject().value("metadata").toObject().value("Name").toString() == name)
                    sent = mark.toObject();
        return !sent.isEmpty();
    })) << "the bookmark did not reach the server";
    EXPECT_EQ(at / 1000, sent.value("utc_time").toVariant().toLongLong());
    ASSERT_FALSE(sent.value("channel_guid_list").toArray().isEmpty());
    EXPECT_EQ(cam, sent.value("channel_guid_list").toArray().first().toObject().value("guid").toString());
    // The server announces the new bookmark (a change notice, 0 = added).
    QJsonObject record = sent;
    record["oid"] = QStringLiteral("panel-bookmark-%1").arg(at);
    record["type"] = "BOOKMARK";
    record["retrive"] = 0;
    record["utc_time"] = QString::number(at / 1000);
    orvtest::pushBookmarkNotice(*g_sim, record);
    QQuickItem* line = item("timelineBookmarkLine");
    QQuickItem* marker = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (QQuickItem* c : line->childItems())
            if (c->property("name").toString() == name && c->isVisible())
                marker = c;
        return marker != nullptr;
    }, 15000)) << ds()->bookmarkCount(cam) << " bookmarks cached, " << line->childItems().size() << " markers";
    const double x = line->width() * (at / 1000.0 - js("timeControl.startTime").toLongLong() -
                                      js("timeControl.startPos").toInt()) / js("timeControl.displayRange").toInt();
    EXPECT_NEAR(x - marker->width() / 2, marker->x(), 1.5);
    // Over the bar under the marker the tip names the bookmark, and a click
    // seeks to the bookmark's own time.
    QQuickItem* bar = item("timelineBarArea");
    const QPoint over = scenePoint(line, marker->x() + marker->width() / 2, 0);
    const QPoint onBar(over.x(), bar->mapToScene(QPointF(0, bar->height() / 2)).toPoint().y());
    QTest::mouseMove(window.get(), onBar - QPoint(3, 0));
    QTest::mouseMove(window.get(), onBar);
    EXPECT_TRUE(orvtest::waitFor([&] { return item("timelineTipText")->property("text").toString().startsWith(name); }))
        << item("timelineTipText")->property("text").toString().toStdString();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, onBar);
    EXPECT_EQ(at, player()->startTimeMs());
}

// The bar's colours at sampled pixels, and the lock without the right.
TEST_F(TimelinePanel, BarColoursAndTheLockWithoutThePlaybackRight)
{
    ASSERT_NO_FATAL_FAILURE(playYesterdayAt(8 * 3600));
    js("player.pause()");
    js("resetZoom()");
    QQuickItem* bar = item("timelineBar");
    ASSERT_TRUE(orvtest::waitFor([&] {
        return js("timeControl.activeAlarmSegments.length").toInt() > 0 && !js("timeControl.querying").toBool();
    }, 15000));
    orvtest::pump(200);
    const QImage shot = window->grabWindow();
    struct Probe { const char* list; QColor colour; };
    for (const Probe& probe : {Probe{"activeNormalSegments", QColor("#6DA0DC")}, Probe{"activeAlarmSegments", QColor("#FF8888")}}) {
        SCOPED_TRACE(probe.list);
        const int n = js(QStringLiteral("timeControl.%1.length").arg(probe.list)).toInt();
        int sampled = 0;
        for (int i = 0; i < n && sampled < 3; ++i) {
            const int s = js(QStringLiteral("timeControl.%1[%2].startPos").arg(probe.list).arg(i)).toInt();
            const int e = js(QStringLiteral("timeControl.%1[%2].endPos").arg(probe.list).arg(i)).toInt();
            if (s < 86400 || e > 86400 + 86399 || e - s < 600)
                continue;
            const double x = bar->width() * ((s + e) / 2.0 - 86400) / 86399;
            const QPoint at = scenePoint(bar, x, bar->height() / 2) * window->devicePixelRatio();
            EXPECT_EQ(probe.colour.name(), QColor(shot.pixel(at)).name()) << "segment " << s << ".." << e;
            ++sampled;
        }
        EXPECT_GT(sampled, 0);
    }
    // Without the playback right the bar is locked with its text.
    QArdunChannelRight* rights = ds()->accessright()->getArdunChannelRight(cam);
    ASSERT_TRUE(rights);
    QQuickItem* lock = item("timelineLock");
    EXPECT_FALSE(lock->isVisible());
    const bool audio = rights->audioRight(), bookmark = rights->bookmarkRight(), ptz = rights->ptzRight();
    const bool exportRight = rights->exportRight(), support = rights->supportExportRight();
    rights->setRights(true, false, ptz, audio, bookmark, exportRight, support, false);
    EXPECT_TRUE(orvtest::waitFor([&] { return lock->isVisible(); }));
    EXPECT_EQ("You do not have the permission to access the recording data.",
              item("timelineLockText")->property("text").toString());
    EXPECT_FALSE(item("timelineBarArea")->property("enabled").toBool());
    rights->setRights(true, true, ptz, audio, bookmark, exportRight, support, false);
    EXPECT_TRUE(orvtest::waitFor([&] { return !lock->isVisible(); }));
}

// The event playback tile plays its span and stops at its end; "Next 5
// seconds" near the end goes to the end.
// The object finder's button: shown with its setting, it opens the dialog
// (loaded once) on the active channel with the channel's name; a found
// moment comes back as playback of the tile from there.
TEST_F(TimelinePanel, TheObjectFinderButtonOpensTheDialogAndItsPlaybackSeeksTheTile)
{
    ZoltSetting* settings = ZoltSetting::instance();
    const bool was = settings->enableObjectFinder();
    settings->setEnableObjectFinder(false);
    QQuickItem* button = item("timelineObjectFinderButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(orvtest::waitFor([&] { return !button->isVisible(); }));
    settings->setEnableObjectFinder(true);
    ASSERT_TRUE(orvtest::waitFor([&] { return button->isVisible() && button->isEnabled(); }));
    QObject* loader = panel->findChild<QObject*>(QStringLiteral("timelineObjectFinderLoader"));
    ASSERT_TRUE(loader);
    EXPECT_EQ(nullptr, loader->property("item").value<QObject*>()) << "nothing is loaded before the first click";
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(button, button->width() / 2, button->height() / 2));
    QObject* dialog = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        dialog = loader->property("item").value<QObject*>();
        return dialog && dialog->property("visible").toBool();
    }, 10000));
    EXPECT_EQ(cam, dialog->property("channelID").toString());
    EXPECT_EQ(QStringLiteral("Lobby"), dialog->property("channelName").toString());
    EXPECT_EQ(QStringLiteral("Object Change Finder - Lobby"), dialog->property("title").toString());
    QObject* controller = dialog->property("ctl").value<QObject*>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(cam, controller->property("channelID").toString());
    // The dialog is reused.
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(orvtest::waitFor([&] { return !dialog->property("visible").toBool(); }));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, scenePoint(button, button->width() / 2, button->height() / 2));
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog, loader->property("item").value<QObject*>());
    // "Playback" of a found moment: yesterday 10:20 on the tile.
    QSignalSpy forwarded(panel, SIGNAL(objectFinderPlayback(QString, double)));
    const qint64 target = (yesterdayStart() + 10 * 3600 + 20 * 60) * 1000;
    QMetaObject::invokeMethod(dialog, "playbackRequested", Q_ARG(QString, cam), Q_ARG(double, double(target)));
    EXPECT_EQ(1, forwarded.count());
    EXPECT_TRUE(waitPlayingNear(target, 3000));
    QMetaObject::invokeMethod(dialog, "close");
    settings->setEnableObjectFinder(was);
}

TEST_F(TimelinePanel, EventPlaybackPausesAtTheSpansEnd)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                      "Window { width: 640; height: 420; visible: true\n"
                      "  property alias event: event\n  EventPlaybackItem { id: event; anchors.fill: parent } }",
                      QUrl("qrc:/eventplayback_test.qml"));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(w) << component.errorString().toStdString();
    QObject* event = w->property("event").value<QObject*>();
    const qint64 from = (yesterdayStart() + 11 * 3600 + 300) * 1000, to = from + 6000;
    QMetaObject::invokeMethod(event, "openEvent", Q_ARG(QVariant, cam), Q_ARG(QVariant, double(from)),
                              Q_ARG(QVariant, double(to)));
    EXPECT_EQ(0, orvtest::evalIn(event, "timeControl.startPos").toInt());
    EXPECT_EQ(6, orvtest::evalIn(event, "timeControl.endPos").toInt()) << "the whole span shows";
    ZoltPlayer* p = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        p = qobject_cast<ZoltPlayer*>(event->property("player").value<QObject*>());
        return p && p->playState() == ZoltPlayer::Playing && p->getTimestamp() >= from - 5000;
    }, 20000));
    // Its playback tile names the span and shows no state over a picture.
    QQuickItem* title = orvtest::itemInTree(w->contentItem(), "playbackItemTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(from).toString("hh:mm:ss") + " - " +
                  QDateTime::fromMSecsSinceEpoch(to).toString("hh:mm:ss"),
              title->property("text").toString());
    EXPECT_TRUE(orvtest::waitFor([&] { return p->hasVideo(); }));
    EXPECT_EQ("", orvtest::itemInTree(w->contentItem(), "playbackItemState")->property("text").toString());
    EXPECT_TRUE(orvtest::waitFor([&] {
        return p->playState() == ZoltPlayer::Paused && p->startTimeMs() == to;
    }, 20000)) << "state " << p->playState() << ", at " << (p->getTimestamp() - to) << " ms from the end";
    orvtest::evalIn(event, QStringLiteral("player.seek(%1)").arg(to - 2000));
    ASSERT_TRUE(orvtest::waitFor([&] { return std::abs(event->property("currentMs").toDouble() - (to - 2000)) < 500; }));
    QMetaObject::invokeMethod(event, "stepSeconds", Q_ARG(QVariant, true));
    EXPECT_EQ(to, p->startTimeMs()) << "clamped to the span's end";
    QMetaObject::invokeMethod(event, "openEvent", Q_ARG(QVariant, QString()), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 0.0));
    orvtest::pump(100);
}

// The bar's painting rule on a canvas of 1000 x 20 over 1000 s: with the
// primary server offline and its spare online, primary recordings are
// yellow with black slanted bars 10 px wide every 15 px; spare ones keep the
// spare colours; alarm runs are at least a pixel wide.
TEST(TimelineBarPainting, OfflinePrimaryWithItsSpareOnlineIsHatchedYellow)
{
    QQmlComponent component(g_program.engine());
    component.setData(R"(import QtQuick
import QtQuick.Window
import "qrc:/timelinepaint.js" as Paint
Window {
    id: win
    width: 1000; height: 40; visible: true; color: "#404040"
    property bool warning: true
    function seg(s, e, t) { return { startPos: s, endPos: e, type: t } }
    readonly property var model: ({ displayRange: 1000, startPos: 0,
        activeNormalSegments: [seg(100, 400, 0)], activeAlarmSegments: [seg(500, 500.2, 1)],
        activeSpareNormalSegments: [seg(600, 700, 0)], activeSpareAlarmSegments: [seg(800, 900, 1)] })
    Canvas {
        objectName: "bar"
        width: 1000; height: 20
        onAvailableChanged: requestPaint()
        onPaint: {
            const c = getContext("2d")
            c.reset()
            Paint.paintSegments(c, width, height, win.model, 0,
                                { online: !win.warning, spareOnline: true, warning: win.warning, searchMode: false })
        }
    }
})",
                      QUrl("qrc:/timelinepaint_test.qml"));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(w) << component.errorString().toStdString();
    ASSERT_TRUE(orvtest::waitFor([&] { return w->isExposed(); }));
    orvtest::pump(200);
    const QImage shot = w->grabWindow();
    const auto at = [&](int x, int y) { return QColor(shot.pixel(QPoint(x, y) * w->devicePixelRatio())).name(); };
    // Along the middle row (y 10) a bar of height 20 slants by 10 px.
    int yellow = 0, black = 0;
    for (int x = 110; x < 390; ++x) {
        const QString c = at(x, 10);
        yellow += c == "#f1c40f";
        black += c == "#000000";
    }
    // Bars of 10 px every 15 px: two thirds black, a third yellow (edge
    // pixels are smoothed, counted as neither).
    EXPECT_GT(yellow + black, 280 * 8 / 10) << yellow << " yellow, " << black << " black";
    EXPECT_NEAR(2.0 / 3.0, double(black) / std::max(1, yellow + black), 0.06) << yellow << " yellow, " << black << " black";
    EXPECT_EQ("#404040", at(405, 10)) << "the hatching stops at the run's end";
    EXPECT_TRUE(at(500, 10) == "#f1c40f" || at(500, 10) == "#000000") << "a primary alarm run is hatched too";
    EXPECT_EQ("#00d7f5", at(650, 10)) << "spare normal, spare online";
    EXPECT_EQ("#7f00ff", at(850, 10)) << "spare alarm, spare online";
    // Both servers online: the primary colours, no hatching.
    w->setProperty("warning", false);
    QQuickItem* bar = orvtest::itemInTree(w->contentItem(), "bar");
    QMetaObject::invokeMethod(bar, "requestPaint");
    orvtest::pump(200);
    const QImage online = w->grabWindow();
    EXPECT_EQ("#6da0dc", QColor(online.pixel(QPoint(250, 10) * w->devicePixelRatio())).name());
    EXPECT_EQ("#ff8888", QColor(online.pixel(QPoint(500, 10) * w->devicePixelRatio())).name()) << "at least a pixel";
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "timeline_panel_test";
    run.ready = [] {
        const QString lobby = idOf("Lobby");
        return !lobby.isEmpty() && ds()->accessright() && ds()->accessright()->getArdunChannelRight(lobby);
    };
    run.notReady = "no Lobby camera or its rights";
    return livegridtest::runTests(argc, argv, run);
}
