// Recorded thumbnails, snapshot items and live previews with the media
// engine against the simulator (cameras with B-frames, one of them
// 1920 x 1080), over a data service signed in to it: the thumbnail control's
// request order, cache hits, cancel, the 150-file limit and releaseData;
// cache files of crafted channel ids; the live snapshot controller's record
// byte by byte and its pictures; the snapshot item and the live preview in
// QML offscreen.
#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "qmlclienttestsupport.h"
#include "snapshot_testsupport.h"

#include "serverobjects/sharedmediacontrollers.h"

#include "timeline/livepreview.h"
#include "timeline/livesnapshotctrl.h"
#include "timeline/snapshotitem.h"
#include "timeline/thumbnailcontrol.h"

#include <zplayer/mediatoolkit.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

using snaptest::at;
using snaptest::text;

namespace {

// These three live for the whole program and are created and torn down by main in a fixed order.
// The engine is a raw pointer that main deletes; it stays null if the engine did not start, which
// the fixtures check.
orvtest::ClientQmlProgram g_program;
std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::ZPlayerEngine* g_engine = nullptr;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Seconds-aligned times some hours back: the simulator has recorded every
// camera continuously for days.
qint64 hoursAgo(int hours, int plusSeconds = 0)
{
    // Works in whole seconds and returns milliseconds, so the value ends in 000. A larger
    // `plusSeconds` is a later time: hoursAgo(5, 7) lies 6 s after hoursAgo(5, 1). The clock is
    // read anew on each call, so a test that needs the same time twice has to keep the result.
    return (QDateTime::currentSecsSinceEpoch() - qint64(hours) * 3600 + plusSeconds) * 1000;
}

QString cacheDir()
{
    return GlobalData::instance()->cacheDirPath();
}

void waitForDeletions()
{
    // Cache files are deleted on the global thread pool. Without this wait a check for a missing
    // file could run before its deletion.
    QThreadPool::globalInstance()->waitForDone();
}

// The files the cache folder and its parent hold.
QStringList cacheFiles()
{
    return QDir(cacheDir()).entryList(QDir::Files);
}

} // namespace

// ---------------------------------------------------------------- thumbnails

namespace {

// Gives each test its own control, since gtest builds a new fixture object per test, and empties
// the cache folder afterwards, so no test is answered from files of an earlier one.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so the tests need no null check of their
        // own.
        ASSERT_TRUE(g_engine) << "no media engine";
        gate = orvtest::idOf(QStringLiteral("Gate"));
        ASSERT_FALSE(gate.isEmpty());
    }
    void TearDown() override
    {
        control.releaseData();
        waitForDeletions();
    }
    // Waits for `n` answers in all.
    bool answered(const QSignalSpy& ok, const QSignalSpy& fail, int n, int ms = 30000)
    {
        // Counts successes and failures together and from the creation of the spies on, so callers
        // pass the running total and not the number of new answers. A failure ends the wait early
        // instead of letting it run into the timeout.
        return orvtest::waitFor([&] { return ok.count() + fail.count() >= n; }, ms);
    }
    QString gate;
    ZoltSnapshotControl control;
};

// A target item as the search panels' views answer.
class Target : public QObject {
    Q_OBJECT
public:
    QList<QVariantList> successes;
    QList<QVariantList> failures;
    // The parameters are QVariants because that is the signature of a function declared in QML,
    // and the targets of the control are normally QML items.
    Q_INVOKABLE void onSnapshotSuccess(QVariant channel, QVariant time, QVariant path)
    {
        successes << QVariantList{channel, time, path};
    }
    Q_INVOKABLE void onSnapshotFail(QVariant channel, QVariant time, QVariant code)
    {
        failures << QVariantList{channel, time, code};
    }
};

} // namespace

TEST_F(Thumbnails, CapturedInRequestOrderSavedAndAnsweredFromTheCache)
{
    QSignalSpy ok(&control, &ZoltSnapshotControl::snapshotSuccess);
    QSignalSpy fail(&control, &ZoltSnapshotControl::snapshotFail);
    // The times are 6 s apart, so each has its own file name and a swapped answer would show.
    const qint64 t[3] = {hoursAgo(5, 1), hoursAgo(5, 7), hoursAgo(5, 13)};
    for (qint64 time : t)
        control.requestThumbnail(gate, time);
    // The first request has become the current one and left the queue, so two of the three are
    // still pending.
    EXPECT_EQ(control.pendingCount(), 2) << "one capture at a time";
    ASSERT_TRUE(answered(ok, fail, 3));
    // value() returns a default for an index that does not exist, so the message can be built even
    // when the list of failures is empty.
    ASSERT_EQ(fail.count(), 0) << fail.value(0).value(2).toInt();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ok[i][0].toString(), gate);
        EXPECT_EQ(ok[i][1].toLongLong(), t[i]) << "request order";
        const QString path = ok[i][2].toString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), cacheDir());
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("%1_%2.jpg").arg(gate).arg(t[i]));
        QImageReader reader(path);
        // Read from the file's content, so this checks the encoding and not just the .jpg ending.
        EXPECT_EQ(reader.format(), "jpeg");
        const QSize size = reader.size();
        EXPECT_TRUE(size.width() <= 256 && size.height() < 240) << "a thumbnail of about 200 px of the 320 x 240 camera, not "
                                                                << size.width() << " x " << size.height();
    }
    // The next request is taken up on a later turn (a queued signal), so the
    // last answer comes a turn before the control is idle.
    EXPECT_TRUE(orvtest::waitFor([&] { return !control.hasCurrentRequest(); }, 5000));

    // A saved picture: answered before the call returns, nothing captured.
    control.requestThumbnail(gate, t[1]);
    // No event loop runs between the request and this check, so the fourth answer must have been
    // given inside the call.
    ASSERT_EQ(ok.count(), 4);
    EXPECT_EQ(ok[3][2].toString(), ok[1][2].toString());
    EXPECT_FALSE(control.hasCurrentRequest());
    Target target;
    control.requestThumbnailWithTarget(gate, t[2], &target);
    ASSERT_EQ(target.successes.size(), 1);
    EXPECT_EQ(target.successes[0][2].toString(), ok[2][2].toString());
    EXPECT_EQ(ok.count(), 4) << "a target is told instead of the signal";
    control.requestThumbnailWithTarget(gate, t[2], nullptr);
    EXPECT_EQ(ok.count(), 4) << "a null target hears nothing";

    // A new picture for a target: its slot, not the signal.
    control.requestThumbnailWithTarget(gate, hoursAgo(5, 19), &target);
    // The target's first entry came from the cache, so this waits for the second one, which needs
    // a real capture.
    ASSERT_TRUE(orvtest::waitFor([&] { return target.successes.size() == 2; }, 30000));
    EXPECT_EQ(ok.count(), 4);
    // A channel no server records: a failure, and the queue goes on.
    control.requestThumbnail(QStringLiteral("nvr1_99"), hoursAgo(5));
    control.requestThumbnail(gate, hoursAgo(5, 25));
    // The total is six: four earlier signals, the failure of the unknown channel and the success
    // behind it. Answers given to the target are not signals and do not count.
    ASSERT_TRUE(answered(ok, fail, 6));
    ASSERT_EQ(fail.count(), 1);
    EXPECT_EQ(fail[0][0].toString(), QStringLiteral("nvr1_99"));
    // A failure has to carry a code, since 0 would read as success.
    EXPECT_NE(fail[0][2].toInt(), 0);
    EXPECT_EQ(ok.count(), 5);
    // No channel: nothing to capture, a failure, and the queue goes on.
    control.requestThumbnail(gate, hoursAgo(5, 31));
    control.requestThumbnail(QString(), hoursAgo(5));
    control.requestThumbnail(gate, hoursAgo(5, 37));
    // Nine in all: the six before plus two successes and the failure for the empty channel between
    // them. Putting it in the middle shows that a request which cannot start does not block the
    // one behind it.
    ASSERT_TRUE(answered(ok, fail, 9));
    ASSERT_EQ(fail.count(), 2);
    EXPECT_TRUE(fail[1][0].toString().isEmpty());
    EXPECT_EQ(ok.count(), 7);
}

TEST_F(Thumbnails, CancellingTheCurrentRequestStartsTheNext)
{
    QSignalSpy ok(&control, &ZoltSnapshotControl::snapshotSuccess);
    QSignalSpy fail(&control, &ZoltSnapshotControl::snapshotFail);
    // Three distinct times let the test tell by the reported time which request was answered.
    const qint64 first = hoursAgo(4, 3), second = hoursAgo(4, 9), third = hoursAgo(4, 15);
    orvtest::LogCapture log(QtDebugMsg, false);
    control.requestThumbnail(gate, first);
    control.requestThumbnail(gate, second);
    control.requestThumbnail(gate, third);
    // Cancels the request being captured, and the next line one that is still queued; both paths
    // have to drop the request without an answer.
    control.cancelRequestThumbnail(gate, first);
    control.cancelRequestThumbnail(gate, third);
    // The next request is not started inside the cancel call, so for the moment nothing is current
    // and the second request is still pending.
    EXPECT_FALSE(control.hasCurrentRequest());
    EXPECT_EQ(control.pendingCount(), 1);
    ASSERT_TRUE(answered(ok, fail, 1));
    // Leaves time for a late answer of a cancelled request to arrive, which would raise the counts
    // checked next.
    orvtest::pump(300);
    ASSERT_EQ(ok.count(), 1);
    EXPECT_EQ(fail.count(), 0);
    EXPECT_EQ(ok[0][1].toLongLong(), second) << "the cancelled ones are never reported";
    EXPECT_EQ(log.count(QStringLiteral("ZoltSnapshotControl onGetSnapshotNotify Error data is null")), 1);
}

TEST_F(Thumbnails, TheOldestFileGoesAfter150AndReleaseDataRemovesAll)
{
    QSignalSpy ok(&control, &ZoltSnapshotControl::snapshotSuccess);
    QSignalSpy fail(&control, &ZoltSnapshotControl::snapshotFail);
    // One more than the limit, 151 with a limit of 150, so exactly one file has to go.
    constexpr int n = ZoltSnapshotControl::kMaxCachedFiles + 1;
    const qint64 base = hoursAgo(30);
    for (int i = 0; i < n; ++i)
        control.requestThumbnail(gate, base + qint64(i) * 2000);
    ASSERT_TRUE(answered(ok, fail, n, 180000)) << ok.count() << " of " << n;
    ASSERT_EQ(fail.count(), 0);
    waitForDeletions();
    // The two counts are the cached pictures and the index by age. They must stay equal, or an
    // entry would outlive its file or a file its entry.
    EXPECT_EQ(control.cachedCount(), ZoltSnapshotControl::kMaxCachedFiles);
    EXPECT_EQ(control.agedCount(), ZoltSnapshotControl::kMaxCachedFiles);
    const QString oldest = ok[0][2].toString();
    EXPECT_FALSE(QFileInfo::exists(oldest)) << "the 151st save deletes the oldest file";
    EXPECT_TRUE(QFileInfo::exists(ok[1][2].toString()));
    EXPECT_TRUE(QFileInfo::exists(ok[n - 1][2].toString()));

    // Its cache entry went too: asked again it is captured anew.
    control.requestThumbnail(gate, base);
    // An answer from the cache would have raised the count within the call, so an unchanged count
    // proves that a capture was started.
    EXPECT_EQ(ok.count(), n) << "not answered from the cache";
    ASSERT_TRUE(answered(ok, fail, n + 1));
    // Channel and time are the same as before, so the new file gets the old name.
    EXPECT_TRUE(QFileInfo::exists(oldest));
    waitForDeletions();
    EXPECT_FALSE(QFileInfo::exists(ok[1][2].toString())) << "now the second oldest went";

    control.releaseData();
    waitForDeletions();
    EXPECT_EQ(control.cachedCount(), 0);
    EXPECT_TRUE(cacheFiles().filter(QStringLiteral(".jpg")).isEmpty()) << cacheFiles().join(' ').toStdString();
}

TEST_F(Thumbnails, TwoSavesInOneMillisecondAreBothPruned)
{
    // A fixed clock gives both saves the same age. If the index kept one entry per time, the
    // second save would replace the first, and the first file would stay behind when the cache is
    // released.
    control.setClock([] { return qint64(1700000000000); });
    QSignalSpy ok(&control, &ZoltSnapshotControl::snapshotSuccess);
    QSignalSpy fail(&control, &ZoltSnapshotControl::snapshotFail);
    control.requestThumbnail(gate, hoursAgo(3, 1));
    control.requestThumbnail(gate, hoursAgo(3, 5));
    ASSERT_TRUE(answered(ok, fail, 2));
    ASSERT_EQ(ok.count(), 2);
    EXPECT_EQ(control.agedCount(), 2) << "both saves stay in the age index";
    // Captures warnings just for the release, which must remove both entries without reporting any
    // as left over.
    orvtest::LogCapture log(QtWarningMsg, false);
    control.releaseData();
    waitForDeletions();
    EXPECT_FALSE(QFileInfo::exists(ok[0][2].toString()));
    EXPECT_FALSE(QFileInfo::exists(ok[1][2].toString()));
    EXPECT_EQ(log.count(QStringLiteral("MEMORY LEAK")), 0);
}

TEST_F(Thumbnails, CraftedChannelIdsStayInsideTheCacheFolder)
{
    // A session whose server answers for ids that name other folders.
    AutonomyConnectInfo server;
    // Takes Gate's connection, so that the crafted ids are answered by the running simulator and
    // real files get written. Without that the test would pass without saving anything.
    ASSERT_TRUE(ds()->getAutonomyInfoByChannelID(gate, server));
    snaptest::TestSession session;
    // One id climbs out of the folder, one is an absolute path and one uses backslashes. All end
    // in _1, which the server reads as channel 1, the Gate camera.
    const QString crafted[] = {QStringLiteral("../../escape_1"), QStringLiteral("/tmp/abs_1"),
                               QStringLiteral("..\\win_1")};
    for (const QString& id : crafted)
        session.servers[id] = server;
    QSignalSpy ok(&control, &ZoltSnapshotControl::snapshotSuccess);
    QSignalSpy fail(&control, &ZoltSnapshotControl::snapshotFail);
    const qint64 time = hoursAgo(2, 3);
    for (const QString& id : crafted)
        control.requestThumbnail(id, time);
    ASSERT_TRUE(answered(ok, fail, 3));
    ASSERT_EQ(ok.count(), 3) << "the server answered for them";
    for (int i = 0; i < 3; ++i) {
        const QFileInfo file(ok[i][2].toString());
        // Compares the folder of the path as reported; an id that had been used unchanged as a
        // file name would give another folder here.
        EXPECT_EQ(file.absolutePath(), cacheDir()) << file.filePath().toStdString();
        EXPECT_TRUE(file.exists());
    }
    // Also looks where the unchanged ids would have put the files, in case a file was written
    // there while another path was reported.
    EXPECT_FALSE(QFileInfo::exists(QDir(cacheDir()).absoluteFilePath(QStringLiteral("../../escape_1_%1.jpg").arg(time))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs_1_%1.jpg").arg(time)));
    control.releaseData();
    waitForDeletions();
    // Saving and deleting must turn the id into the same file name, or released files would be
    // left in the folder.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QFileInfo::exists(ok[i][2].toString())) << "deleted by the same safe name";
}

// ---------------------------------------------------------------- live snapshot

namespace {

// The live record shares these offsets with the playback record of timeline_snapshot_test.cpp, up
// to the mobile flag. They are kept as numbers so that a changed layout shows up as a failure.
constexpr size_t kType = 0, kPrefix = 4, kAuth = 516, kToken = 520, kCredentials = 1032, kHost = 1544, kPort = 1800,
                 kTls = 1802, kChannel = 1803, kStream = 1868, kMobile = 1870;

} // namespace

TEST(LiveSnapshotRecord, BytesForKindsSparesAndRoutes)
{
    // The defaults describe a channel on its own second-generation server. The cases use
    // designated initialisers, so a new field must be named there in the order in which it is
    // declared here.
    struct Case {
        const char* name;
        int kind = 0;
        QString channel = QStringLiteral("nvr_3");
        bool vodiz = false;
        bool proxy = false;
        bool tookOver = false;
        bool spareKnown = false;
        int spareKind = -1;
        // expected
        bool made = true;
        int32_t type = 201;
        const char* prefix = "orvpro";
        int32_t auth = 2;
        const char* credentials = "";
        const char* host = "10.0.0.5";
        uint16_t port = 8080;
        uint8_t tls = 0;
        const char* channelField = "nvr_3";
    };
    // The whole channel id is sent, except for first-generation ids, where the last four
    // characters are read as hexadecimal: 0010 gives "16". Such a server is not proxied either. A
    // takeover without a known spare makes no record at all, and with just the spare's address
    // known the prefix stays that of the channel's own server.
    const Case cases[] = {
        {.name = "second generation: the whole channel id"},
        {.name = "Vodiz channel", .vodiz = true, .type = 301},
        {.name = "first generation: channel 16 of an id ending 0010, user:password", .kind = 9,
         .channel = QStringLiteral("00000000000000000010"), .proxy = true, .type = 101, .prefix = "", .auth = 1,
         .credentials = "user:password", .channelField = "16"},
        {.name = "centralized through the Center", .kind = 5, .proxy = true,
         .prefix = "orvcenter/autonomies/LID-1/orvpro", .auth = 3, .host = "center.example", .port = 8443, .tls = 1},
        {.name = "taken over, no spare known: no request", .tookOver = true, .made = false},
        {.name = "taken over by a Vodiz spare", .tookOver = true, .spareKnown = true, .spareKind = 2, .type = 301,
         .prefix = "spareprefix", .host = "10.9.9.9", .port = 9090},
        {.name = "taken over by a spare of kind 1", .tookOver = true, .spareKnown = true, .spareKind = 1,
         .prefix = "spareprefix", .host = "10.9.9.9", .port = 9090},
        {.name = "taken over, spare route only", .vodiz = true, .tookOver = true, .spareKnown = true, .type = 301,
         .host = "10.9.9.9", .port = 9090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snaptest::TestSession session;
        AutonomyConnectInfo record = snaptest::server(c.kind);
        // The server's own TLS flag stays off for a proxied case, so the 1 expected there can come
        // from nowhere but the Center route.
        record.useSSL = c.tls && !c.proxy;
        session.servers[c.channel] = record;
        // Failover is in use for all cases; what varies is whether a takeover has happened and
        // whether its spare is known.
        session.failover = true;
        session.tookOver = c.tookOver;
        if (c.vodiz)
            session.vodizChannels << c.channel;
        if (c.proxy)
            session.proxied << "LID-1";
        if (c.spareKnown) {
            snaptest::addSpare(session, c.channel, c.spareKind);
            // A live picture is about now, so the spare is taken from the session's current one
            // and not looked up by a time.
            session.currentSpare = session.spares[c.channel];
        }
        zplayer::LiveMediaSourceInfo live;
        // A marker in each byte shows afterwards which ones were not written; none of the expected
        // values contains 0xEE.
        std::memset(&live, 0xEE, sizeof live);
        static_assert(sizeof live == 2384);
        ASSERT_EQ(ZoltLiveSnapshotCtrl::buildSourceRecord(session, c.channel, &live), c.made);
        // When no record is made there is nothing to compare; the return value was the whole
        // check.
        if (!c.made)
            continue;
        EXPECT_EQ(at<int32_t>(&live, kType), c.type);
        EXPECT_EQ(text(&live, kPrefix, 512), c.prefix);
        EXPECT_EQ(at<int32_t>(&live, kAuth), c.auth);
        // The session id of the channel's own server is expected in every case that makes a
        // record, the centralized one and the taken over ones included.
        EXPECT_EQ(text(&live, kToken, 512), "sid-1");
        EXPECT_EQ(text(&live, kCredentials, 512), c.credentials);
        EXPECT_EQ(text(&live, kHost, 256), c.host);
        EXPECT_EQ(at<uint16_t>(&live, kPort), c.port);
        EXPECT_EQ(at<uint8_t>(&live, kTls), c.tls);
        EXPECT_EQ(text(&live, kChannel, 65), c.channelField);
        EXPECT_EQ(at<uint16_t>(&live, kStream), 0);
        EXPECT_EQ(at<uint8_t>(&live, kMobile), 0);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&live);
        EXPECT_EQ(std::count(bytes, bytes + sizeof live, 0xEE), 0) << "zero-filled";
    }
}

namespace {

// w x h 32-bit pixels in rows of `stride` bytes; row r (as stored) has blue r % 251.
std::vector<uint8_t> rows(int w, int h, size_t stride)
{
    // Padding behind each row keeps the value 0x7F, so code that ignores the stride would read it
    // as picture content and fail the colour checks.
    std::vector<uint8_t> pixels(stride * size_t(std::abs(h)), 0x7F);
    for (int r = 0; r < std::abs(h); ++r)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[size_t(r) * stride + size_t(x) * 4];
            // Blue encodes the stored row and green the column, so one pixel tells both where it
            // came from.
            p[0] = uint8_t(r % 251), p[1] = uint8_t(x % 256), p[2] = 0, p[3] = 0;
        }
    return pixels;
}

zplayer::BITMAPINFOHEADER header(int w, int h, size_t stride)
{
    zplayer::BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 32;
    // The header has no field for the stride. It follows from the image size: 100 x 50 pixels in
    // rows of 512 bytes give 25600, and 25600 / 50 is 512 again, not the 400 bytes the width alone
    // suggests.
    hd.biSizeImage = uint32_t(stride * size_t(std::abs(h)));
    return hd;
}

} // namespace

TEST(LiveSnapshotPicture, ScaledTo480AndUpright)
{
    // Only pictures wider than 480 are reduced, keeping their proportions: 1920 to 480 is a
    // quarter, so 1080 becomes 270, while 352 x 240 is left as it is.
    struct Case {
        const char* name;
        int w, h;
        size_t stride;
        QSize out;
    } cases[] = {
        {"1920 x 1080 top-down arrives as 480 x 270", 1920, -1080, 1920 * 4, {480, 270}},
        {"352 x 240 stays", 352, -240, 352 * 4, {352, 240}},
        {"bottom-up rows arrive upright", 352, 240, 352 * 4, {352, 240}},
        {"rows wider than the picture", 100, -50, 512, {100, 50}},
        {"bottom-up, wide rows", 100, 50, 512, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pixels = rows(c.w, c.h, c.stride);
        const zplayer::BITMAPINFOHEADER hd = header(c.w, c.h, c.stride);
        const QImage image = ZoltLiveSnapshotCtrl::pictureToImage(&hd, pixels.data(), pixels.size());
        ASSERT_EQ(image.size(), c.out);
        // Scaling blends neighbouring pixels, so the exact colours are checked just for pictures
        // that keep their size.
        if (c.out.width() != c.w)
            continue;
        const int rowsCount = std::abs(c.h);
        for (int y : {0, rowsCount / 2, rowsCount - 1}) {
            // For bottom-up rows the top of the picture is the last stored row: with a height of
            // 240, y = 0 is stored row 239. Top-down rows keep their index.
            const int stored = c.h > 0 ? rowsCount - 1 - y : y;
            // Reads the last column, where a wrong row length would be off the most.
            EXPECT_EQ(qBlue(image.pixel(c.w - 1, y)), stored % 251) << "row " << y;
            EXPECT_EQ(qGreen(image.pixel(c.w - 1, y)), (c.w - 1) % 256);
        }
    }
    const std::vector<uint8_t> pixels = rows(8, -8, 32);
    zplayer::BITMAPINFOHEADER hd = header(8, -8, 32);
    // 8 x 8 pixels of 4 bytes need 256 bytes, so 255 must give a null picture and not a read past
    // the end.
    EXPECT_TRUE(ZoltLiveSnapshotCtrl::pictureToImage(&hd, pixels.data(), pixels.size() - 1).isNull()) << "short";
    EXPECT_TRUE(ZoltLiveSnapshotCtrl::pictureToImage(nullptr, pixels.data(), pixels.size()).isNull());
}

namespace {

// Stands for an item that shows live pictures and records what the controller delivers. A request
// ends in one of the two lists, and an unregistered client must find both empty.
class LiveClient : public QObject {
    Q_OBJECT
public:
    QList<QImage> pictures;
    QList<uint> failures;
public slots:
    void onSaveSnapshotFinished(QImage image) { pictures << image; }
    void onSaveSnapshotFailed(uint result) { failures << result; }
};

// A session as the controller sees it at logout.
class Login : public QObject {
    Q_OBJECT
public:
    bool isLoggedIn() const { return m_on; }
    void set(bool on)
    {
        // Emits even when the value stays the same, so a test can send the signal without a logout
        // and check that the receiver looks at the state and not just at the signal.
        m_on = on;
        emit isLoggedInChanged();
    }
signals:
    void isLoggedInChanged();

private:
    bool m_on = true;
};

class LiveSnapshot : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_engine) << "no media engine"; }
    // The controller is a singleton and would carry its clients and service into the next test
    // without this.
    void TearDown() override { ZoltLiveSnapshotCtrl::instance().Uninit(); }
};

} // namespace

TEST_F(LiveSnapshot, RegisteredClientsGetScaledPicturesOthersNothing)
{
    ZoltLiveSnapshotCtrl& ctrl = ZoltLiveSnapshotCtrl::instance();
    ctrl.Init();
    ASSERT_TRUE(ctrl.initialised());
    ASSERT_TRUE(ctrl.hasService());
    LiveClient wide, small, gone;
    for (LiveClient* c : {&wide, &small, &gone})
        ctrl.registerClient(c);
    // Asked while registered and deregistered before the answer, so the picture has to be dropped
    // on delivery and not just refused on request.
    ctrl.requestSnapshot(&gone, orvtest::idOf(QStringLiteral("Wide")));
    ctrl.deregisterClient(&gone);
    ctrl.requestSnapshot(&wide, orvtest::idOf(QStringLiteral("Wide")));
    ctrl.requestSnapshot(&small, orvtest::idOf(QStringLiteral("Small")));
    // Waits until each of the two clients has some answer, good or bad, so a failure is reported
    // at once by the checks below and not as a timeout.
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return wide.pictures.size() + wide.failures.size() > 0 && small.pictures.size() + small.failures.size() > 0; },
        30000));
    ASSERT_TRUE(wide.failures.isEmpty()) << std::hex << wide.failures.value(0);
    ASSERT_TRUE(small.failures.isEmpty()) << std::hex << small.failures.value(0);
    EXPECT_EQ(wide.pictures[0].size(), QSize(480, 270)) << "1920 x 1080 reduced before it crosses";
    EXPECT_EQ(small.pictures[0].size(), QSize(352, 240));
    // The camera's frame, not an empty picture.
    EXPECT_NE(wide.pictures[0].pixel(20, 20), wide.pictures[0].pixel(240, 250));
    // Both wanted pictures are here already; this gives the answer for the deregistered client
    // time to arrive, so the empty lists mean something.
    orvtest::pump(1500);
    EXPECT_TRUE(gone.pictures.isEmpty());
    EXPECT_TRUE(gone.failures.isEmpty());

    // The engine's "no decoded frame" and failures reach the client as failures.
    zplayer::GetSnapshotCompleteEventData event{};
    // The context is the address of the client that asked. The controller has to look it up among
    // the registered ones before it delivers anything.
    event.context = quint64(reinterpret_cast<quintptr>(&small));
    // A result of 1 is not negative, yet it counts as a failure: no picture comes with it.
    event.result = 1;
    ctrl.OnSnapshot(event);
    event.result = int32_t(0xD1000008u);
    ctrl.OnSnapshot(event);
    // A failure for a deregistered client must be dropped just like a picture.
    event.context = quint64(reinterpret_cast<quintptr>(&gone));
    ctrl.OnSnapshot(event);
    // OnSnapshot does not have to deliver within the call, so the answers are waited for. Their
    // order is kept: 1 first, then the error code.
    ASSERT_TRUE(orvtest::waitFor([&] { return small.failures.size() == 2; }));
    EXPECT_EQ(small.failures[0], 1u);
    EXPECT_EQ(small.failures[1], 0xD1000008u);
    orvtest::pump(100);
    EXPECT_TRUE(gone.failures.isEmpty());

    // Released with the media service's other clients (its shutdown).
    releaseSharedMediaControllers();
    EXPECT_FALSE(ctrl.initialised());
    EXPECT_FALSE(ctrl.hasService());
    EXPECT_FALSE(ctrl.isRegistered(&wide));
}

TEST_F(LiveSnapshot, LogoutReleasesTheControllerAndTheNextSessionStartsAnew)
{
    ZoltLiveSnapshotCtrl& ctrl = ZoltLiveSnapshotCtrl::instance();
    Login login;
    // Has to be handed over before the logout; from then on the controller follows this session's
    // signal.
    ZoltLiveSnapshotCtrl::releaseAtLogoutOf(&login);
    ctrl.Init();
    ASSERT_TRUE(ctrl.hasService());
    LiveClient before;
    ctrl.registerClient(&before);
    login.set(true); // a change that is no logout
    EXPECT_TRUE(ctrl.initialised());
    // Logout takes service and clients together, so a client that wants pictures in the next
    // session must register again.
    login.set(false);
    EXPECT_FALSE(ctrl.initialised());
    EXPECT_FALSE(ctrl.hasService());
    EXPECT_FALSE(ctrl.isRegistered(&before));

    // The next session's first request starts the service again.
    login.set(true);
    // The same singleton is used again, so the release must leave it in a state from which Init
    // can start a new service.
    ctrl.Init();
    ASSERT_TRUE(ctrl.hasService());
    LiveClient after;
    ctrl.registerClient(&after);
    ctrl.requestSnapshot(&after, orvtest::idOf(QStringLiteral("Small")));
    ASSERT_TRUE(orvtest::waitFor([&] { return !after.pictures.isEmpty() || !after.failures.isEmpty(); }, 30000));
    EXPECT_TRUE(after.failures.isEmpty()) << std::hex << after.failures.value(0);
    // The client of the earlier session was not registered again and must not see the later
    // session's pictures.
    EXPECT_TRUE(before.pictures.isEmpty());

    // Only the session last handed over counts.
    Login next;
    // Handing over a new session replaces the earlier one, whose logout must then have no effect.
    ZoltLiveSnapshotCtrl::releaseAtLogoutOf(&next);
    login.set(false);
    EXPECT_TRUE(ctrl.initialised()) << "an earlier session's logout";
    next.set(false);
    EXPECT_FALSE(ctrl.initialised());
}

// ---------------------------------------------------------------- QML items

namespace {

class QmlItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_engine) << "no media engine";
        gate = orvtest::idOf(QStringLiteral("Gate"));
        wide = orvtest::idOf(QStringLiteral("Wide"));
    }
    void TearDown() override
    {
        // The window goes first because its items may still be registered with the live controller
        // or have files to delete; then the controller is released and the file deletions are
        // waited for.
        window.reset();
        ZoltLiveSnapshotCtrl::instance().Uninit();
        waitForDeletions();
    }
    // A window with the document's item as `item`.
    QObject* load(const QByteArray& body)
    {
        QQmlComponent component(g_program.engine());
        // The alias makes the item reachable from C++, so the body passed in has to give its
        // element the id `item`. The URL names no real file; it gives the document a base and a
        // name for error messages.
        component.setData("import QtQuick\nimport com.zolt.timeline 1.0\nimport com.zolt.video 1.0\n"
                          "Window { width: 320; height: 240; visible: true\n property alias item: item\n" +
                              body + "\n}",
                          QUrl(QStringLiteral("qrc:/thumbnails_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // Returns null if the document did not load. Callers cast the result and assert on it, so
        // a wrong type ends the test there as well.
        return window ? window->property("item").value<QObject*>() : nullptr;
    }
    QString gate, wide;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(QmlItems, SnapshotItemShowsTheCapturedThenTheCachedPicture)
{
    auto* item = qobject_cast<ZoltSnapshotItem*>(
        load("ZoltThumbnail { id: item; width: 200; height: 150; saveToLocal: true }"));
    ASSERT_TRUE(item);
    // Channel and active state are set before the time, so the item has all it needs when the new
    // time starts the request.
    item->setChannelID(gate);
    item->setActived(true);
    // Two times 8 s apart: near enough for the cached picture of the first to be shown while the
    // second is captured.
    const qint64 t1 = hoursAgo(7, 3), t2 = hoursAgo(7, 11);
    item->setTimestamp(t1);
    EXPECT_FALSE(item->isLoaded());
    EXPECT_FALSE(item->isDownloadFinished());
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isDownloadFinished(); }, 30000));
    ASSERT_TRUE(item->isLoaded());
    EXPECT_TRUE(item->picture().width() <= 256 && item->picture().height() < 240) << "asked at the item's width";
    const QString saved1 = item->snapshotPath();
    EXPECT_EQ(QFileInfo(saved1).absolutePath(), cacheDir());
    EXPECT_TRUE(QFileInfo::exists(saved1));

    // Another time: the picture is cleared at once and the service's nearest
    // cached one shows until the capture of that time ends.
    QSignalSpy loaded(item, &ZoltSnapshotItem::isLoadedChanged);
    item->setTimestamp(t2);
    // The picture is cleared and replaced within the same call, so the loaded state ends where it
    // began and no change is signalled.
    EXPECT_EQ(loaded.count(), 0) << "shown at once from the engine's cache";
    EXPECT_TRUE(item->isLoaded());
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isDownloadFinished(); }, 30000));

    // A completion for another time only ends the download.
    const QImage shown = item->picture();
    // One minute before the first time, so it matches neither request. Such a late completion must
    // not replace or clear the picture being shown.
    item->onGetSnapshotNotify(t1 - 60000, true, 0);
    EXPECT_TRUE(item->isDownloadFinished());
    EXPECT_TRUE(item->isLoaded());
    EXPECT_EQ(item->picture(), shown);
    // A failure: no picture, the code announced.
    QSignalSpy failed(item, &ZoltSnapshotItem::snapshotFailed);
    item->onGetSnapshotNotify(t2, false, 0xD1040004u);
    ASSERT_EQ(failed.count(), 1);
    // The signal carries the code as an int, where values from 0x80000000 up are negative, so it
    // is cast back for the comparison.
    EXPECT_EQ(uint(failed[0][0].toInt()), 0xD1040004u);
    EXPECT_FALSE(item->isLoaded());
    EXPECT_TRUE(item->picture().isNull());
    // A new time after the failure must load again, so an error does not leave the item stuck.
    item->setTimestamp(hoursAgo(7, 17));
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isLoaded() && item->isDownloadFinished(); }, 30000));

    // Deleting the item removes the picture it saved.
    const QString saved = item->snapshotPath();
    ASSERT_TRUE(QFileInfo::exists(saved));
    window.reset();
    // There is no wait for the thread pool here, so the file has to be gone when the item's
    // destruction returns.
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_F(QmlItems, SnapshotItemDewarpsThroughTheToolkit)
{
    zplayer::IQMediaToolkit* toolkit = GlobalData::instance()->mediaToolkit();
    ASSERT_TRUE(toolkit) << "GlobalData holds the engine's toolkit";
    // The original size is asked for so that the dewarp works on the full 320 x 240 frame and not
    // on one reduced to the item's width.
    auto* item = qobject_cast<ZoltSnapshotItem*>(load(
        "ZoltThumbnail { id: item; width: 320; height: 240; isOriginalSize: true; dewarped: true\n"
        "  fisheyeConfig: Qt.vector4d(0.5, 0.5, 45, 0); fisheyePTZ: Qt.vector3d(0, 0, 1)\n"
        "  fisheyeMountType: 2; fisheyeViewType: 16 }"));
    ASSERT_TRUE(item);
    item->setChannelID(gate);
    item->setActived(true);
    item->setTimestamp(hoursAgo(8, 3));
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isDownloadFinished() && item->isLoaded(); }, 30000));
    int32_t w = 0, h = 0;
    // Takes the same numbers as the QML above (centre 0.5, 0.5, then 45 and 0, mount 2, view 16),
    // so the expected size comes from the toolkit itself and is not fixed in the test.
    ASSERT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 2, 16, 320, 240, &w, &h), 0);
    EXPECT_EQ(item->picture().size(), QSize(w, h)) << "the panorama, not the recorded 320 x 240";

    // A wall mount has no dual panorama: the plain picture, a warning.
    item->setFisheyeMountType(1);
    item->setFisheyeViewType(8);
    orvtest::LogCapture log(QtWarningMsg, false);
    item->setTimestamp(hoursAgo(8, 9));
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isDownloadFinished() && item->isLoaded(); }, 30000));
    // When the dewarp fails the item falls back to the captured picture, so the size is that of
    // the camera and the item still counts as loaded.
    EXPECT_EQ(item->picture().size(), QSize(320, 240));
    EXPECT_EQ(log.count(QStringLiteral("snapshot dewarp failed d100000a")), 1) << log.lines().join('\n').toStdString();
}

TEST_F(QmlItems, SnapshotItemCacheFileOfACraftedIdStaysInTheCacheFolder)
{
    auto* item = qobject_cast<ZoltSnapshotItem*>(load("ZoltThumbnail { id: item; saveToLocal: true }"));
    ASSERT_TRUE(item);
    item->setChannelID(QStringLiteral("../../x/evil_1"));
    item->setActived(true);
    item->setTimestamp(hoursAgo(9));
    // The path is known as soon as the time is set, so no capture has to succeed for this check.
    EXPECT_EQ(QFileInfo(item->snapshotPath()).absolutePath(), cacheDir()) << item->snapshotPath().toStdString();
}

TEST_F(QmlItems, FirstGenerationCaptureShowsThoughAskedInLocalTime)
{
    // The program runs 8 hours east of UTC: first-generation servers are
    // asked for local times and report completions with the time asked.
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 8 * 3600);
    snaptest::TestSession session;
    // Kind 9 is a first-generation server; it is given user and password instead of a session id,
    // so they must match the simulator's admin account. The prefix is empty for the same reason.
    AutonomyConnectInfo record = snaptest::server(9, "127.0.0.1", g_sim->httpPort(), "");
    record.userName = "admin";
    record.password = "admin";
    // The last four characters are the hexadecimal channel, here 1, the Gate camera.
    const QString id = QStringLiteral("nvr1-gen1-0001");
    session.servers[id] = record;
    auto* item = qobject_cast<ZoltSnapshotItem*>(load("ZoltThumbnail { id: item; width: 200; height: 150 }"));
    ASSERT_TRUE(item);
    item->setChannelID(id);
    item->setActived(true);
    item->setTimestamp(hoursAgo(20));
    EXPECT_FALSE(item->isLoaded());
    ASSERT_TRUE(orvtest::waitFor([&] { return item->isDownloadFinished(); }, 30000));
    // The completion reports a time 8 hours, or 28,800,000 ms, away from the one set on the item.
    // Compared without the shift it would look like another request's answer and the picture would
    // not appear.
    EXPECT_TRUE(item->isLoaded()) << "the completion of the shifted time is this request's";
}

TEST_F(QmlItems, LivePreviewShowsRefreshesWhileVisibleAndStopsWhenHidden)
{
    auto* preview = qobject_cast<ZoltLivePreview*>(load("ZoltLivePreview { id: item; anchors.fill: parent }"));
    ASSERT_TRUE(preview);
    // A refresh needs a connected data service, so this is checked first; otherwise the ticks
    // below would fail for an unrelated reason.
    ASSERT_EQ(ds()->connectStatus(), int(ZoltDataService::Connected));
    QSignalSpy ready(preview, &ZoltLivePreview::readyChanged);
    preview->setChannelId(wide);
    // Waits for either outcome, so a failed capture is reported with its code and not as a
    // timeout.
    ASSERT_TRUE(orvtest::waitFor([&] { return preview->ready() || preview->failed(); }, 30000));
    ASSERT_FALSE(preview->failed()) << std::hex << preview->errorCode();
    EXPECT_EQ(preview->getImageWidth(), 480);
    EXPECT_EQ(preview->getImageHeight(), 270);
    EXPECT_EQ(window->property("item").value<QObject*>()->property("imageWidth").toInt(), 480);
    EXPECT_TRUE(preview->refreshTimer().isActive());
    EXPECT_EQ(preview->refreshTimer().interval(), 30000);
    // The timer fires once per picture and is started again with the next one, so refreshes cannot
    // pile up behind a slow capture.
    EXPECT_TRUE(preview->refreshTimer().isSingleShot());

    // The texture is on screen: the grabbed window is not black.
    QImage shot;
    // Rendering happens some frames after the picture is ready, so the window is grabbed again
    // until its centre is no longer black.
    ASSERT_TRUE(orvtest::waitFor([&] {
        shot = window->grabWindow();
        return !shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) != qRgb(0, 0, 0);
    }, 5000));

    // The timer's tick asks again while visible and connected.
    const int before = ready.count();
    // Calls the timer's slot directly, so the test need not wait 30 seconds for the tick.
    preview->onPreviewUpdate();
    ASSERT_TRUE(orvtest::waitFor([&] { return ready.count() > before; }, 30000));
    EXPECT_TRUE(preview->refreshTimer().isActive());

    // Hidden: a tick asks nothing and is not renewed.
    preview->setVisible(false);
    const int hidden = ready.count();
    preview->onPreviewUpdate();
    orvtest::pump(1500);
    // The picture already shown stays while the preview is hidden; a tick alone neither clears nor
    // replaces it.
    EXPECT_EQ(ready.count(), hidden);
    preview->downloadSnapshot();
    EXPECT_FALSE(preview->ready()) << "asked while hidden: the picture goes";
    EXPECT_FALSE(ZoltLiveSnapshotCtrl::instance().isRegistered(preview));
    // Exactly one change, from ready to not ready; the next check builds on this count.
    ASSERT_EQ(ready.count(), hidden + 1);
    // Shown again, a tick asks, but the deregistered preview gets nothing.
    preview->setVisible(true);
    preview->onPreviewUpdate();
    // An absence cannot be waited for, so the test allows two seconds, in which an answer would
    // normally have come.
    orvtest::pump(2000);
    EXPECT_EQ(ready.count(), hidden + 1) << "a deregistered preview gets nothing";
    EXPECT_FALSE(preview->ready());

    // Shown again with a new channel: a new picture.
    preview->setVisible(true);
    // A new channel registers the preview again, which is why a picture arrives now although the
    // tick before brought none.
    preview->setChannelId(orvtest::idOf(QStringLiteral("Small")));
    ASSERT_TRUE(orvtest::waitFor([&] { return preview->ready(); }, 30000));
    EXPECT_EQ(preview->getImageWidth(), 352);
    preview->deregisterClient();
    EXPECT_FALSE(ZoltLiveSnapshotCtrl::instance().isRegistered(preview));
    // Deregistering also stops the timer, since a later tick would ask for a picture that could
    // not be delivered.
    EXPECT_FALSE(preview->refreshTimer().isActive());
}

// ---------------------------------------------------------------- program

namespace {

std::string writeScenario()
{
    // The tests find the cameras by name and rely on their sizes: Wide is above the 480 limit and
    // gets reduced, Small is below it and is not, and Gate serves the recorded thumbnails.
    // Changing a size here changes expected numbers above.
    const std::string json = R"({"name": "thumbnails", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [
        {"channel": 1, "name": "Gate",
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2, "counter": true}]},
        {"channel": 2, "name": "Wide",
         "streams": [{"index": 0, "codec": "h264", "width": 1920, "height": 1080, "fps": 10, "gop": 10,
                      "seconds": 2, "bframes": 2, "counter": true}]},
        {"channel": 3, "name": "Small",
         "streams": [{"index": 0, "codec": "h265", "width": 352, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 2, "bframes": 2}]}]}]})";
    // The process id keeps runs at the same time from overwriting each other's scenario.
    const std::string path =
        QDir::temp().filePath(QStringLiteral("timeline-thumbnails-%1.json").arg(::getpid())).toStdString();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the simulator opens it.
    std::ofstream(path) << json;
    return path;
}

// GlobalData's media toolkit as start-up makes it: from the engine's export.
void useEngineToolkit()
{
    GlobalData::Hooks hooks;
    hooks.createMediaToolkit = []() -> zplayer::IQMediaToolkit* {
        // Without the variable there is no toolkit; the other tests still run and the dewarp test
        // stops at its own assertion.
        const char* bin = std::getenv("ORV_BINARY_DIR");
        if (!bin)
            return nullptr;
        // The library is not closed again, because the toolkit's code has to stay loaded as long
        // as the object is in use.
        void* lib = ::dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto create = lib ? reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(lib, "ZPlayerCreateInstance")) : nullptr;
        void* out = nullptr;
        if (!create || create(&zplayer::CLSID_MediaToolkit, &zplayer::IID_IQMediaToolkit, &out) != 0)
            return nullptr;
        // The pointer passed through void*, so this cast is right only because the same interface
        // was asked for by its id in the call above.
        return static_cast<zplayer::IQMediaToolkit*>(out);
    };
    // The toolkit is reference counted, so it is given back with Release and not deleted. The hook
    // also accepts null, for the case that none was created.
    hooks.releaseMediaToolkit = [](zplayer::IQMediaToolkit* toolkit) {
        if (toolkit)
            toolkit->Release();
    };
    GlobalData::setHooks(hooks);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVPRO_DISABLE_HWACCEL", "1");
    // A local time away from UTC, as first-generation servers keep it.
    qputenv("TZ", "Asia/Taipei");
    // The hooks must be in place before the program starts, because that is when the toolkit is
    // made.
    useEngineToolkit();
    if (!g_program.start("timeline_thumbnails_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    // A missing engine does not end the program here; each fixture then fails with a clear
    // message.
    g_engine = orvtest::ZPlayerEngine::startOrReport();
    // Stays 3 when the simulator cannot start or the sign-in fails, so a run without any test is
    // not taken for a success.
    int rc = 3;
    try {
        // A failed start arrives as an exception and is caught below, so the clean-up after it
        // still runs.
        g_sim = orvsim::Simulator::start(writeScenario(), {"--no-tls", "--live-speed", "0"});
        const ::testing::AssertionResult signedIn = orvtest::signInDataService(g_sim->httpPort(), 3);
        if (!signedIn)
            fprintf(stderr, "sign-in: %s\n", signedIn.message());
        else
            rc = RUN_ALL_TESTS();
    } catch (const std::exception& e) {
        fprintf(stderr, "simulator: %s\n", e.what());
    }
    // The users go before what they use: first the live controller and the data service, then the
    // pool's remaining file deletions, then the simulator they were talking to, and the engine
    // after that.
    ZoltLiveSnapshotCtrl::instance().Uninit();
    ds()->stop();
    QThreadPool::globalInstance()->waitForDone();
    // Reset explicitly, because the global would otherwise live until after main, past the
    // clean-up that follows.
    g_sim.reset();
    delete g_engine;
    g_engine = nullptr;
    g_program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}

#include "timeline_thumbnails_test.moc"
