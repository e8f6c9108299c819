// The background task entries on their own: the relative creation-time text
// against an injected "now", the estimate that follows the progress, the
// server's export states and the empty search entry QML creates.
#include "clienttestsupport.h"
#include "timeline/backgroundtaskobject.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(BackgroundTaskObject, CreatedTimeTextByAgeAndCalendarDay)
{
    // Noon leaves twelve hours to either midnight, so the rows based on it test age, and the rows
    // based on 23:50 test the change of day.
    const QDateTime base(QDate(2026, 6, 10), QTime(12, 0, 0));
    const QDateTime lateYesterday(QDate(2026, 6, 9), QTime(23, 50, 0));
    // Units are rounded down: 3599 s gives 59 minutes, 86399 s gives 23 hours. From 24 hours on
    // the calendar day decides: 23:50 seen at 23:59 the next day is 24 h 9 min old and
    // "Yesterday", but eleven minutes later two midnights have passed and the date is shown.
    const struct {
        QDateTime created;
        QDateTime now;
        QString text;
    } cases[] = {
        {base, base.addSecs(59), "Just now"},
        {base, base.addSecs(61), "1mins ago"},
        {base, base.addSecs(3599), "59mins ago"},
        {base, base.addSecs(3600), "1hrs ago"},
        {base, base.addSecs(86399), "23hrs ago"},
        // The calendar day only counts once a whole day has passed.
        {lateYesterday, QDateTime(QDate(2026, 6, 10), QTime(0, 10, 0)), "20mins ago"},
        {lateYesterday, QDateTime(QDate(2026, 6, 10), QTime(23, 59, 0)), "Yesterday 23:50:00"},
        {lateYesterday, QDateTime(QDate(2026, 6, 11), QTime(0, 10, 0)), "2026/06/09 23:50:00"},
        {base, base.addSecs(172800), "2026/06/10 12:00:00"},
        // A creation time a little ahead of this computer's clock.
        {base, base.addSecs(-5), "Just now"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackgroundTaskObject::createdTimeTextAt(c.created.toSecsSinceEpoch(), c.now,
                                                          QStringLiteral("yyyy/MM/dd")),
                  c.text)
            << c.created.toString().toStdString() << " seen " << c.now.toString().toStdString();
}

TEST(BackgroundTaskObject, EstimateFollowsProgressAndSettersSignalOnlyChanges)
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The creation time is passed with 999 ms on top, which must be dropped. The two times before
    // it are the searched range, 600 s long.
    MotionSearchTaskObject task("g1", "ch1", 1, created, created.addSecs(600), created.addMSecs(999), nullptr);
    EXPECT_EQ(task.createdTime(), 1'700'000'000'000) << "kept in whole seconds";
    EXPECT_EQ(task.duration(), 600);
    QSignalSpy estimate(&task, &BackgroundTaskObject::estimateTimeSecChanged);
    QSignalSpy progress(&task, &BackgroundTaskObject::progressPercentChanged);
    task.setElapsedTimeSec(30);
    task.setProgressPercent(25);
    // The estimate is the total time, not what is left: 30 s at 25 % gives 30 * 100 / 25 = 120.
    EXPECT_EQ(task.estimateTimeSec(), 120);
    task.setProgressPercent(25);
    EXPECT_EQ(progress.count(), 1);
    task.setProgressPercent(0);
    // Progress 0 has no estimate and must not lead to a division by zero.
    EXPECT_EQ(task.estimateTimeSec(), 0);
    // The two signals are 0 to 120 and 120 to 0. Setting the elapsed time while progress was still
    // 0 left the estimate at 0 and so sent none.
    EXPECT_EQ(estimate.count(), 2);
    task.setProgressPercent(0);
    EXPECT_EQ(estimate.count(), 2);

    QSignalSpy state(&task, &BackgroundTaskObject::taskStateChanged);
    task.setTaskState(BackgroundTaskObject::Ongoing);
    task.setTaskState(BackgroundTaskObject::Ongoing);
    EXPECT_EQ(state.count(), 1);
}

TEST(BackgroundTaskObject, ServerExportStates)
{
    using B = BackgroundTaskObject;
    // ST_HIDDEN and ST_ALL become an error and are logged as unknown. Numbers outside the
    // enumeration, such as 3 and -1, quietly count as not started.
    const struct {
        int state;
        B::TaskState expected;
        bool logged;
    } cases[] = {
        {B::ST_NONE, B::NotStarted, false}, {B::ST_INIT, B::NotStarted, false}, {B::ST_START, B::Ongoing, false},
        {B::ST_STOP, B::UserCanceled, false}, {B::ST_SUCC, B::Finished, false}, {B::ST_FAIL, B::Error, false},
        {B::ST_ERROR, B::Error, false},       {B::ST_HIDDEN, B::Error, true},  {B::ST_ALL, B::Error, true},
        {3, B::NotStarted, false},            {-1, B::NotStarted, false},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a result cannot carry over from the row before.
        B::TaskState got = B::NotStarted;
        const QStringList lines = orvtest::captureLog([&] { got = B::exportByServerStateToTaskState(c.state); });
        EXPECT_EQ(got, c.expected) << c.state;
        EXPECT_EQ(!lines.filter("updateExportByServerResult fail unknown status:").isEmpty(), c.logged) << c.state;
    }
}

TEST(BackgroundTaskObject, KindsAndTheEmptySearchEntry)
{
    // QML creates this type without arguments, so each field needs a usable default; the server
    // counts as online until told otherwise.
    MotionSearchTaskObject empty;
    EXPECT_EQ(empty.type(), "motionsearch");
    EXPECT_EQ(empty.resultNum(), 0);
    EXPECT_EQ(empty.streamId(), 0);
    EXPECT_TRUE(empty.serverOnline());
    EXPECT_FALSE(empty.isIntermediate());
    EXPECT_EQ(empty.searchType(), MotionSearchTaskObject::MotionSearch);
    EXPECT_EQ(empty.createdTime(), 0);
    EXPECT_TRUE(empty.guid().isEmpty());
    // QML reads the kind through the base's property.
    EXPECT_EQ(empty.property("type").toString(), "motionsearch");

    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SystemTaskObject system("s", "Scan", "RAID", t, nullptr);
    ExportByServerTaskObject server("e", "ch", 0, "admin", 1, "pre", "f.mp4", "/share/x", 10, t, t, t, 0, nullptr);
    TimelapseTaskObject lapse("timelapse_1", "1", "ch", 0, 60, "/out", "clip", t, t, t, nullptr);
    EXPECT_EQ(system.property("type").toString(), "system");
    EXPECT_EQ(server.property("type").toString(), "exportByServer");
    EXPECT_EQ(lapse.property("type").toString(), "timelapse");
    QSignalSpy size(&server, &ExportByServerTaskObject::totalSizeChanged);
    // 10 is the size given to the constructor, so this call changes nothing; the single signal
    // comes from 11.
    server.setTotalSize(10);
    server.setTotalSize(11);
    EXPECT_EQ(size.count(), 1);
}

int main(int argc, char** argv)
{
    // These objects have no visual part, so a core application is enough and no platform plugin is
    // loaded.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
