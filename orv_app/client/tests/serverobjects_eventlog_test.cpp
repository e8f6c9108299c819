// Event-log entries and their snapshots: names and messages from the type
// table (legacy servers too), source names, time texts against an injected
// clock, the snapshot queue with its 99 cap, and the snapshot fetch through a
// scripted announcement controller: first delay, retries, stale replies,
// deadline and the release at shutdown.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "serverobjects/eventsnapshotcontroller.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunfacesearchitem.h"
#include "serverobjects/sharedmediacontrollers.h"
#include "serverobjects_testsupport.h"

using Log = QArdunEventLog;
using Record = Log::Record;

namespace {

// Every record gets the same fixed time in milliseconds, which later shows up in request texts and
// file names. An empty channel stands for an event without a camera.
Record record(quint32 id, std::vector<std::string> args, int serverType = 0, const char* channel = "CH1")
{
    Record r;
    r.event_id = int(id);
    r.args = std::move(args);
    r.server_type = serverType;
    r.channel_guid = channel;
    r.date_time = 1700000000000ull;
    r.source_kind = 1;
    return r;
}

// Installs itself as the global controller for as long as it lives. It never replies by itself:
// requestFrame() only notes the request, and the test then calls answer() or fail(), or stays
// silent to let the deadline run out.
class ScriptedController : public EventSnapshotController {
public:
    ScriptedController() { setEventSnapshotController(this); }
    ~ScriptedController() override { setEventSnapshotController(nullptr); }
    void registerSnapshot(QEventLogSnapshot* s) override { registered.insert(s); }
    void unregisterSnapshot(QEventLogSnapshot* s) override { registered.remove(s); }
    void requestFrame(QEventLogSnapshot* s, const QString& channelId, qlonglong timeMs, const QString& path) override
    {
        requests << QStringLiteral("%1@%2").arg(channelId).arg(timeMs);
        paths << path;
        last = s;
        // The timer runs only after fail(), and is stopped here again. A first request, or one for
        // another entry, therefore adds no gap.
        if (sinceFail.isValid())
            gaps << sinceFail.elapsed();
        sinceFail.invalidate();
    }
    void stop() override { stopped = true; }
    void answer(QImage image)
    {
        // The call is queued, so the snapshot sees the reply only once the event loop runs, and
        // the test can set up its spy or check first. The slot is found by name at run time, so
        // its argument types must match exactly.
        QMetaObject::invokeMethod(last, "onSaveSnapshotFinished", Qt::QueuedConnection, Q_ARG(QImage, image),
                                  Q_ARG(bool, false));
    }
    void fail(int returnCode)
    {
        // Started before the queued failure is delivered, so a measured gap includes the delivery
        // time and can only be longer than the retry delay itself.
        sinceFail.start();
        QMetaObject::invokeMethod(last, "onSaveSnapshotFailed", Qt::QueuedConnection, Q_ARG(long, -1), Q_ARG(uint, 404),
                                  Q_ARG(int, returnCode));
    }
    QSet<QEventLogSnapshot*> registered;
    QStringList requests;
    QStringList paths;
    QPointer<QEventLogSnapshot> last;
    QElapsedTimer sinceFail;
    QList<qint64> gaps; // from a failure to the retry's request
    bool stopped = false;
};

class LogHost : public sotest::ScriptedHost {
public:
    QObject* channelById(const QString& id) const override { return channels.value(id); }
    // An unknown index returns false and leaves *id untouched.
    bool channelByIndex(int index, QString* id) const override
    {
        if (!byIndex.contains(index))
            return false;
        *id = byIndex.value(index);
        return true;
    }
    QString cacheDirPath() const override { return cache; }
    QHash<QString, QObject*> channels;
    QHash<int, QString> byIndex;
    QString cache = QStringLiteral("/tmp");
};

} // namespace

TEST(EventLog, NamesAndMessages)
{
    struct Case {
        quint32 id;
        std::vector<std::string> args;
        int serverType;
        const char* name;
        const char* message;
    };
    // Which argument fills which gap depends on the event type. Missing arguments become empty
    // text instead of an error, which explains the double blanks in "Stream  of camera
    // disconnected." An empty first argument drops the line name for 0x20060001. An unknown id can
    // still have the name of its family, as 0x2006fff1 gives "Camera IVA" with an "Unknown event"
    // message. Server types 9 and 10 use small ids of their own.
    const Case cases[] = {
        {0x20010001, {"Gate", "PIR"}, 0, "Motion Detection", "Motion detected on camera Gate by PIR"},
        {0x20020001, {"1", "Gate"}, 0, "Alarm Input (DI)", "Digital input 1 on camera Gate"},
        {0x20060001, {"", "Cam 1"}, 0, "Camera IVA - Cross Line Detection", "Cross-line detected on camera Cam 1. "},
        {0x20060001,
         {"L1", "Cam 1"},
         0,
         "Camera IVA - Cross Line Detection",
         "Cross-line L1 detected on camera Cam 1."},
        {0x20060006, {"Cam 2"}, 0, "Camera IVA - Intrusion Detection", "Intrusion detected on camera Cam 2."},
        {0x20060012, {"", "a", "b", "c"}, 0, "Camera IVA - Departure Detection", "Departure detection on camera a. b."},
        {0x2006000E, {"Cam", "x"}, 0, "Camera IVA - Human Detection", "Human detection on camera Cam. x."},
        {0x20050003, {}, 0, "Connection Interrupted", "Stream  of camera  disconnected."},
        {0x30010001, {"Ann", "Gate", "App"}, 0, "Ann", "[Ann] Detected on Gate by App."},
        {0x30010001, {}, 0, "", "  detected on camera  by ORV AI APP "},
        {0x25010003,
         {"/vol", "2 GB"},
         0,
         "Volume Almost Full",
         "Kavrel station installed volume almost full. Please reserve more than 6 GB available size.(Current [/vol] "
         "available size: [2 GB])"},
        {0x2006fff1, {}, 0, "Camera IVA", "Unknown event 0x2006fff1."},
        {0x22010005, {}, 0, "Misc.", "Unknown event 0x22010005."},
        {0x51000000, {}, 0, "System", "Unknown event 0x51000000."},
        {513, {}, 10, "Motion Detection", ""},
        {8195, {}, 9, "(Legacy system) HDD Warning", ""},
        {4242, {}, 9, "Unknown Event", "Unknown Event"},
    };
    LogHost host;
    for (const Case& c : cases) {
        Log entry(record(c.id, c.args, c.serverType), nullptr);
        EXPECT_EQ(entry.name(), QString::fromUtf8(c.name)) << std::hex << c.id;
        EXPECT_EQ(entry.message(), QString::fromUtf8(c.message)) << std::hex << c.id;
        // record() sets no guid, so the entry has to make one itself, 32 characters long.
        EXPECT_EQ(entry.guid().size(), 32);
    }
    // The same legacy id gave an empty message above; a message stored in the record takes its
    // place.
    Record own = record(513, {}, 10);
    own.message = "Legacy text";
    EXPECT_EQ(Log(own, nullptr).message(), "Legacy text");
}

TEST(EventLog, SourceNamesAndLists)
{
    LogHost host;
    struct Case {
        quint32 id;
        std::vector<std::string> args;
        const char* source;
    };
    // The position of the source name in the arguments varies: first for 0x25010003, second for
    // 0x200B0001, fourth for 0x20090001. If that argument is missing the result is empty and not
    // the record's source name, as 0x20090002 shows. The record's name is used for types without a
    // rule, such as 0x28040000.
    const Case cases[] = {
        {0x25010003, {"/vol", "1"}, "/vol"},
        {0x20090001, {"a", "b", "c", "Door"}, "Door"},
        {0x20090002, {"a"}, ""},
        {0x200B0001, {"x", "Lobby"}, "Lobby"},
        {0x23010001, {}, "Recording space"},
        {0x24010001, {}, "URL"},
        {0x28040002, {}, "Hardware"},
        {0x28040000, {}, "record source"},
        {0x20010001, {"Gate"}, "record source"},
    };
    for (const Case& c : cases) {
        Record r = record(c.id, c.args);
        r.source_name = "record source";
        EXPECT_EQ(Log(r, nullptr).sourceName(), c.source) << std::hex << c.id;
    }
    // Neighbouring ids mark the limits: 0x2006000E is filterable and 0x2006000F is not, while
    // 0x2804FFFF is accepted although it has no entry among the cases here.
    EXPECT_TRUE(Log::isUserFilterableEventType(0x2006000E));
    EXPECT_FALSE(Log::isUserFilterableEventType(0x2006000F));
    EXPECT_TRUE(Log::isUserFilterableEventType(0x2804FFFF));
    EXPECT_FALSE(Log::isUserFilterableEventType(0x21010007));
    EXPECT_FALSE(Log::isChannelAlarmEvent(0x20050003));
    EXPECT_FALSE(Log::isChannelAlarmEvent(0x23030001));
    EXPECT_TRUE(Log::isChannelAlarmEvent(0x20010001));
    EXPECT_EQ(Log(record(0x27010005, {}), nullptr).getRelatedSubjectType(), "AreaStay");
    // A snapshot needs both a camera and a suitable event type: the first entry lacks the camera,
    // and the last one has a camera but the wrong type.
    Log none(record(0x20010001, {}, 0, ""), nullptr);
    EXPECT_FALSE(none.hasSnapshot()); // no camera at all
    EXPECT_TRUE(Log(record(0x20010001, {}), nullptr).hasSnapshot());
    EXPECT_FALSE(Log(record(0x20050001, {}), nullptr).hasSnapshot());
}

TEST(EventLog, TimeTextWithInjectedClock)
{
    // The clock is passed in, so the texts do not depend on when the test runs. A negative age, as
    // in the first case, is an event 30 seconds in the future.
    const QDateTime now(QDate(2026, 12, 19), QTime(12, 0, 0));
    auto ago = [&](qint64 s) { return now.addSecs(-s).toMSecsSinceEpoch(); };
    // Below ten minutes the text stays "Just now", and after that the units are cut off, not
    // rounded: 601 s / 60 gives 10 minutes and 86399 s / 3600 gives 23 hours. From 24 hours on the
    // calendar day counts: 25 hours before noon on the 19th is 11:00 on the 18th.
    const std::pair<qint64, const char*> cases[] = {
        {-30, "Just now"},
        {119, "Just now"},
        {599, "Just now"},
        {601, "10mins ago"},
        {3600, "1hrs ago"},
        {86399, "23hrs ago"},
        {86400 + 3600, "Yesterday 11:00:00"},
        {172800, "2026/12/17 12:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Log::timeText(ago(seconds), now, "yyyy/MM/dd"), text) << seconds;
    // Within two days but two calendar days back: a date.
    const QDateTime early(QDate(2026, 12, 19), QTime(0, 30, 0));
    // The age is the same 25 hours that gave "Yesterday" above, but counted back from 00:30 on the
    // 19th it reaches 23:30 on the 17th.
    EXPECT_EQ(Log::timeText(early.addSecs(-(86400 + 3600)).toMSecsSinceEpoch(), early, "yyyy/MM/dd"),
              "2026/12/17 23:30:00");
}

TEST(EventLog, AttachRaisesAlarmAndQueuesSnapshots)
{
    LogHost host;
    ScriptedController controller;
    QArdunChannel channel;
    host.channels = {{"CH1", &channel}, {"CH2", &channel}};
    host.byIndex = {{4, "CH2"}};
    Record r = record(0x200A0002, {"41.5", "C"});
    // Index 4 maps to "CH2" through the host, and this wins over the "CH1" in the record's
    // channel_guid.
    r.channel_idx = {4};
    Log entry(r, nullptr);
    EXPECT_EQ(entry.channelID(), "CH2"); // the recording camera's index decides
    // Reuses the entry: the reset moves it to "CH1", and the update from the record brings back
    // "CH2" by its index, as the request below proves.
    entry.resetForNewEvent("CH1", 1700000000000, 0x200A0002, 1);
    entry.updateFromLogObj(r, false);
    QSignalSpy setup(&entry, &Log::snapshotSetuped);
    // Attaching does two things: it puts the event type and the text "41.5 C" on the channel, and
    // it creates and queues the snapshot. With true no separate startSnapshot() is needed, so the
    // started count is 1 right away.
    EXPECT_TRUE(entry.attachChannel(&channel, true));
    EXPECT_EQ(channel.alarmType(), 0x200A0002);
    EXPECT_EQ(channel.statusText(), "41.5 C");
    EXPECT_EQ(setup.count(), 1);
    ASSERT_EQ(entry.snapshots().size(), 1u);
    EXPECT_EQ(Log::startedCount(), 1);
    EXPECT_TRUE(controller.requests.isEmpty()); // the first call only waits
    // Runs the event loop until the delayed request arrives, for at most 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(controller.requests.size(), 1, 3000);
    EXPECT_EQ(controller.requests.first(), "CH2@1700000000000");
    // The file name is built from camera id and event time, below the host's cache directory.
    EXPECT_EQ(controller.paths.first(), "/tmp/CH2_1700000000000.jpg");

    QEventLogSnapshot* snapshot = entry.getSnapshotByChannelId("CH2");
    QSignalSpy image(snapshot, &QEventLogSnapshot::imageChanged);
    // The picture is 1920 wide, and the snapshot keeps a copy scaled down to 960.
    controller.answer(QImage(1920, 1080, QImage::Format_RGB32));
    ASSERT_TRUE(image.wait(3000));
    EXPECT_EQ(snapshot->copyImage().width(), 960);
    EXPECT_TRUE(snapshot->snapshotDownloaded());
    // The entry's own flag may follow a little after that of its snapshot, so it is polled and not
    // checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(entry.snapshotDownloaded(), 2000);
    // The started count is shared by all entries, so a finished snapshot must give its place back;
    // it also unregisters from the controller.
    EXPECT_EQ(Log::startedCount(), 0);
    EXPECT_TRUE(controller.registered.isEmpty());

    QTemporaryDir dir;
    EXPECT_TRUE(snapshot->saveSnapshotTo(dir.filePath("snap.png")));
    EXPECT_EQ(QImage(dir.filePath("snap.png")).width(), 960);
    // This entry never got a picture, so saving must report false.
    Log empty(record(0x20010001, {}), nullptr);
    EXPECT_FALSE(empty.saveSnapshotTo(dir.filePath("none.png")));
}

TEST(EventLog, StoredPictureFromFileUrlOrPath)
{
    LogHost host;
    QTemporaryDir dir;
    const QString file = dir.filePath("stored.png");
    ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(file));
    ASSERT_TRUE(QDir::isAbsolutePath(file));
    // The stored location may be a file URL or a bare absolute path. Both must load the same
    // picture, and without a controller, since none is installed in this test.
    const QString urls[] = {QStringLiteral("file://") + file, file};
    for (const QString& stored : urls) {
        Log entry(record(0x20010001, {}), nullptr);
        entry.setDbImagePath(stored);
        EXPECT_EQ(entry.copyImage().size(), QSize(64, 48)) << stored.toStdString();
        EXPECT_TRUE(entry.saveSnapshotTo(dir.filePath("out.png"))) << stored.toStdString();
    }
}

TEST(EventLog, RetriesAndStaleReplies)
{
    LogHost host;
    ScriptedController controller;
    QArdunChannel channel;
    host.channels = {{"CH1", &channel}};
    Log entry(record(0x20010001, {"Gate"}), nullptr);
    entry.attachChannel(&channel, true);
    QTRY_COMPARE_WITH_TIMEOUT(controller.requests.size(), 1, 3000);
    QEventLogSnapshot* snapshot = entry.getSnapshotByChannelId("CH1");

    // Not ready: retried after 500 ms, then after 1000 ms, then given up.
    for (int i = 0; i < 2; ++i) {
        // Round 0 leads to the second request and round 1 to the third, hence i + 2. The snapshot
        // must not count as failed while a retry is still to come.
        controller.fail(int(QEventLogSnapshot::kNotReady));
        QTRY_COMPARE_WITH_TIMEOUT(controller.requests.size(), i + 2, 4000);
        EXPECT_FALSE(snapshot->isDownloadFail());
    }
    ASSERT_EQ(controller.gaps.size(), 2);
    // The limits lie 10 ms below the nominal 500 and 1000 ms, which leaves room for timers that
    // fire slightly early.
    EXPECT_GE(controller.gaps[0], 490);
    EXPECT_GE(controller.gaps[1], 990);
    controller.fail(int(QEventLogSnapshot::kNotReady));
    QTRY_VERIFY_WITH_TIMEOUT(snapshot->isDownloadFail(), 3000);
    // Longer than both retry delays together, so a fourth request would have shown up by now.
    QTest::qWait(1700);
    EXPECT_EQ(controller.requests.size(), 3);

    // A reply that arrives after the entry was reused is dropped.
    Log other(record(0x20010001, {"Gate"}), nullptr);
    other.attachChannel(&channel, true);
    QTRY_COMPARE_WITH_TIMEOUT(controller.requests.size(), 4, 3000);
    QPointer<QEventLogSnapshot> inFlight = controller.last;
    // Since the camera stays the same, the snapshot object lives on and only its request is
    // outdated. That is the hard case: the late reply still finds its receiver and has to be
    // recognised as old.
    other.updateFromLogObj(record(0x20010001, {"Gate"}), false); // same camera, new event
    QSignalSpy image(inFlight, &QEventLogSnapshot::imageChanged);
    // Sent straight to the kept snapshot and not through answer(), which would use whichever
    // snapshot asked last.
    QMetaObject::invokeMethod(inFlight, "onSaveSnapshotFinished", Qt::QueuedConnection,
                              Q_ARG(QImage, QImage(10, 10, QImage::Format_RGB32)), Q_ARG(bool, false));
    QTest::qWait(100);
    EXPECT_EQ(image.count(), 0);
    EXPECT_TRUE(inFlight->copyImage().isNull());
}

TEST(EventLog, QueueHoldsAtMost99)
{
    LogHost host;
    ScriptedController controller;
    // One event recorded by 100 cameras: 100 snapshots queued at once.
    Record r = record(0x20010001, {}, 0, "");
    for (int i = 0; i < 100; ++i) {
        r.channel_idx.push_back(i);
        // Padded to three digits, so the ids run from "C000" to "C099" and the last one is the
        // hundredth.
        host.byIndex.insert(i, QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    Log entry(r, nullptr);
    // A null channel is accepted: the 100 snapshots are created all the same. They are started by
    // the separate call below.
    entry.attachChannel(nullptr, false);
    ASSERT_EQ(entry.snapshots().size(), 100u);
    entry.startSnapshot();
    // Snapshots are taken in order, so "C098" is the 99th and gets the last place. "C099" is
    // marked as failed at once instead of waiting for a free place.
    EXPECT_EQ(Log::startedCount(), 99);
    QEventLogSnapshot* dropped = entry.getSnapshotByChannelId("C099");
    EXPECT_TRUE(dropped->isDownloadFail());
    EXPECT_FALSE(dropped->snapshotDownloaded());
    EXPECT_FALSE(entry.getSnapshotByChannelId("C098")->isDownloadFail());
    // Reusing the entry for another camera removes its snapshots at once.
    entry.resetForNewEvent("OTHER", 1, 0x20010001, 0);
    // The places are free again without running the event loop. As the count is static, anything
    // left over would carry into the next test.
    EXPECT_EQ(Log::startedCount(), 0);
}

TEST(EventLog, DeadlineAndShutdownRelease)
{
    LogHost host;
    ScriptedController controller;
    QArdunChannel channel;
    host.channels = {{"CH1", &channel}};
    Log entry(record(0x20010001, {"Gate"}), nullptr);
    entry.attachChannel(&channel, true);
    QEventLogSnapshot* snapshot = entry.getSnapshotByChannelId("CH1");
    QTRY_COMPARE_WITH_TIMEOUT(controller.requests.size(), 1, 3000);
    // The controller never answers: the 15 s deadline ends the request.
    QSignalSpy fail(snapshot, &QEventLogSnapshot::isDownloadFailChanged);
    // The wait is two seconds longer than the deadline, so this test really takes about 15
    // seconds.
    ASSERT_TRUE(fail.wait(17000));
    EXPECT_TRUE(snapshot->isDownloadFail());
    EXPECT_TRUE(controller.registered.isEmpty());
    // Asked again after the deadline: skipped without a request.
    snapshot->requestedTime = snapshot->timestamp() + 1;
    snapshot->downloadSnapshot();
    EXPECT_EQ(controller.requests.size(), 1);

    bool released = false;
    // Shared media controllers are released through callbacks. The one call to
    // stopSnapshotServices() must both stop the snapshot controller and run this callback.
    registerSharedMediaController([&] { released = true; });
    stopSnapshotServices();
    EXPECT_TRUE(controller.stopped);
    EXPECT_TRUE(released);
}

TEST(FaceSearchItem, FromResultAndSaved)
{
    LogHost host;
    ArdunAgentData::AiMetadataObj r;
    r.channel_sid = "CH1";
    r.person_name = "Ann";
    r.person_key = "key 1";
    r.provider_id = "prov";
    r.stranger_id = "S9";
    r.gender = "female";
    r.age = 30;
    r.confidence = 88;
    r.registered = true;
    r.date = "1700000000000";
    QArdunFaceSearchItem item(r, nullptr);
    // A registered person is identified by person_key, so the id is "prov_key 1_photo". The
    // stranger below has registered set to false and uses stranger_id instead, giving
    // "prov_S9_photo".
    EXPECT_EQ(item.itemPhotoID(), "prov_key 1_photo");
    EXPECT_EQ(item.sex(), QArdunFaceSearchItem::Female);
    EXPECT_EQ(item.age(), "20~45");
    EXPECT_EQ(item.timestamp(), 1700000000000);
    EXPECT_EQ(item.guid().size(), 32);
    // The values sit on the edges of the groups: 13 is already "13~19" and 65 is open-ended. A
    // negative age means no group at all.
    const std::pair<int, const char*> ages[] = {{-1, ""}, {0, "0~12"}, {13, "13~19"}, {46, "46~64"}, {65, "65~"}};
    for (const auto& [age, group] : ages)
        EXPECT_EQ(QArdunFaceSearchItem::ageGroup(age), group) << age;
    r.registered = false;
    // The capital letter matters: "female" was recognised above, but "Male" gives UnknownSex.
    r.gender = "Male";
    QArdunFaceSearchItem stranger(r, nullptr);
    EXPECT_EQ(stranger.itemPhotoID(), "prov_S9_photo");
    EXPECT_EQ(stranger.sex(), QArdunFaceSearchItem::UnknownSex);

    // Three calls give one signal: a foreign photo id is ignored, and a repeat of the right one
    // changes nothing.
    QSignalSpy photo(&item, &QArdunFaceSearchItem::itemPhotoDownloadedChanged);
    item.onResultPhotoDownloaded("other");
    item.onResultPhotoDownloaded("prov_key 1_photo");
    item.onResultPhotoDownloaded("prov_key 1_photo");
    EXPECT_EQ(photo.count(), 1);

    QTemporaryDir dir;
    const QImage picture(64, 48, QImage::Format_RGB32);
    // Saving fails as long as the host cannot find the item's channel. The same call works once
    // "CH1" is entered below.
    EXPECT_FALSE(item.saveSnapshotTo(picture, dir.filePath("no-channel.png")));
    QArdunChannel channel;
    host.channels = {{"CH1", &channel}};
    // With showIndex off, the saved picture keeps its size of 64 by 48.
    host.showIndex = false;
    EXPECT_TRUE(item.saveSnapshotTo(picture, dir.filePath("face.png")));
    EXPECT_EQ(QImage(dir.filePath("face.png")).size(), QSize(64, 48));
}

int main(int argc, char** argv)
{
    // The application object must exist before the tests start, because the queued replies, the
    // retry timers and qWait() all depend on its event loop.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
