// The records a local export hands to the engine, byte for byte (the 2408-
// and 2736-byte source records, the 532-byte output-file record), its file
// names, the queue's end clamp, and the frame overlays drawn into pictures
// (font-size rule, name and time text, watermark pictures, face mosaic with a
// scripted detector) and the event sink's dispatch.
#include "ondeviceai/qfacedetector.h"
#include "timeline/csimplemediaexporterevent.h"
#include "timeline/exportframeoverlay.h"
#include "timeline/exportrecords.h"
#include "timeline/qexportcontrol.h"

#include <zcom/result_codes.h>
#include <zplayer/mediasourceinfo.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using zplayer::CenterPlaybackMediaSourceInfo;
using zplayer::PlaybackMediaSourceInfo;

// ---------------------------------------------------------------- records

AutonomyConnectInfo server(int kind)
{
    // Apart from the kind, these values are the same for each server built here. An expected
    // token, host or prefix that differs from them therefore comes from what the case itself
    // changed.
    AutonomyConnectInfo s;
    s.serverType = kind;
    s.serverKey = "guid-1";
    s.sid = "server-token";
    s.useSSL = true;
    s.host = "10.0.0.5";
    s.port = 8443;
    s.userName = "user";
    s.password = "password";
    s.lid = "LID7";
    s.webPrefix = "orvpro";
    s.nasOSType = "meros";
    return s;
}

// One row of the source-record table: given edits fresh base inputs and facts, and the remaining
// fields are what the record must then hold. An empty given leaves the base untouched. The
// expected end time has no field because the check derives it as begin plus 60000 ms.
struct RecordCase {
    const char* name;
    std::function<void(ExportPassInputs&, ExportTaskFacts&)> given;
    int32_t type;
    size_t size;
    const char* prefix;
    int32_t auth;
    const char* token;
    const char* credentials;
    const char* host;
    uint16_t port;
    const char* channel;
    uint16_t stream;
    int64_t begin; // ms; the facts start at 1700000000000
};

constexpr qint64 kStart = 1700000000000;
// One hour. The first-generation rows expect it added to both times, so their begin is
// 1700003600000; the other rows expect the start time unchanged.
constexpr qint64 kOffset = 3600000;

ExportPassInputs baseInputs()
{
    ExportPassInputs in;
    in.channelFound = true;
    in.serverFound = true;
    in.server = server(0);
    in.lid = QStringLiteral("LID7");
    in.sessionId = QStringLiteral("session id");
    in.apiPrefix = QStringLiteral("apiprefix");
    in.loginHost = QStringLiteral("center.example");
    in.loginPort = 9443;
    in.loginTls = true;
    return in;
}

// A 60 s export in the second of three passes. Passes count from 0 and streams from 1, so pass 1
// gives stream 2. The channel part of nvr_000A is 000A, which the rows expect as the channel id
// unless the server is first generation.
ExportTaskFacts baseFacts()
{
    ExportTaskFacts f;
    f.channelID = QStringLiteral("nvr_000A");
    f.creationPath = QStringLiteral("/tmp/out/clip");
    f.pass = 1;
    f.passCount = 3;
    f.recordingType = 1;
    f.startMs = kStart;
    f.endMs = kStart + 60000;
    f.utcOffsetMs = kOffset;
    return f;
}

TEST(ExportRecords, SourceRecordFormsByteForByte)
{
    // The stream column follows the passes: pass 1 of 3 gives 2, a single merged pass gives 255,
    // and first-generation servers (kinds 9 and 10) give 0. Those servers also get the channel as
    // a decimal number, 000A becoming 10, and a user:password string that stays empty in the other
    // rows. Rows of 2736 bytes are the ones that name the server and the login host as well.
    const RecordCase cases[] = {
        {"single server", {}, 205, 2408, "apiprefix", 2, "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"Vodiz channel", [](auto& in, auto&) { in.channelInVodiz = true; }, 305, 2408, "apiprefix", 2,
         "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"archive edition: no prefix", [](auto& in, auto&) { in.archiveEdition = true; }, 405, 2408, "", 2,
         "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"merged streams: one pass, stream 255", [](auto&, auto& f) { f.passCount = 1; f.pass = 0; }, 205, 2408,
         "apiprefix", 2, "server-token", "", "10.0.0.5", 8443, "000A", 255, kStart},
        {"Daros server: token kind 5", [](auto& in, auto&) { in.server.nasOSType = "daros"; }, 205, 2408,
         "apiprefix", 5, "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"Surveillance prefix: token kind 5", [](auto& in, auto&) { in.server.webPrefix = "orvsurveillance"; },
         205, 2408, "apiprefix", 5, "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"first generation: 000A is channel 10, local times",
         [](auto& in, auto& f) { in.server = server(9); f.passCount = 1; f.pass = 0; }, 105, 2408, "", 1,
         "server-token", "user:password", "10.0.0.5", 8443, "10", 0, kStart + kOffset},
        {"first generation: 00FF is channel 255", [](auto& in, auto& f) {
             in.server = server(10);
             f.channelID = QStringLiteral("x_00FF");
             f.passCount = 1;
             f.pass = 0;
         },
         105, 2408, "", 1, "server-token", "user:password", "10.0.0.5", 8443, "255", 0, kStart + kOffset},
        {"first generation in a Center session stays direct", [](auto& in, auto& f) {
             // The session and proxy flags are both set, yet the row expects the server's own
             // address, the short record and an empty prefix: the server's generation is decided
             // before the session is looked at.
             in.server = server(9);
             in.centerSession = true;
             in.viaProxy = true;
             f.passCount = 1;
             f.pass = 0;
         },
         105, 2408, "", 1, "server-token", "user:password", "10.0.0.5", 8443, "10", 0, kStart + kOffset},
        {"Center, centralized server", [](auto& in, auto&) { in.centerSession = true; in.server = server(1); },
         232, 2736, "orvpro", 3, "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"Center, centralized Vodiz server", [](auto& in, auto&) { in.centerSession = true; in.server = server(3); },
         332, 2736, "orvpro", 3, "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"local multi-server", [](auto& in, auto&) { in.localMultiServer = true; }, 232, 2736, "orvpro", 2,
         "server-token", "", "10.0.0.5", 8443, "000A", 2, kStart},
        {"Center proxy, centralized: the session's token", [](auto& in, auto&) {
             // Through the proxy the record points at the login host and port, and the server is
             // picked out by its LID in the path prefix. A centralized server (kind 1) takes the
             // session id as its token, with token kind 3, in place of its own.
             in.centerSession = true;
             in.viaProxy = true;
             in.server = server(1);
         },
         205, 2408, "orvcenter/autonomies/LID7/orvpro", 3, "session id", "", "center.example", 9443, "000A", 2, kStart},
        {"Center proxy, own token, empty prefix", [](auto& in, auto&) {
             // With an empty web prefix the path still has to end in a usable part, so orvpro is
             // filled in. The server is of kind 0 here and keeps its own token even though the
             // connection goes through the proxy.
             in.centerSession = true;
             in.viaProxy = true;
             in.server.webPrefix = "";
         },
         205, 2408, "orvcenter/autonomies/LID7/orvpro", 2, "server-token", "", "center.example", 9443, "000A", 2,
         kStart},
        {"Center proxy, Vodiz spare", [](auto& in, auto&) {
             // The spare stands in for the recording server: its kind 2 turns the type into 305,
             // and its token and web prefix are used. The LID in the path is still LID7 and the
             // address is still the login host's.
             in.centerSession = true;
             in.viaProxy = true;
             in.spareOverride = true;
             in.spare = server(2);
             in.spare.sid = "spare-token";
             in.spare.webPrefix = "orvvodiz";
         },
         305, 2408, "orvcenter/autonomies/LID7/orvvodiz", 2, "spare-token", "", "center.example", 9443, "000A", 2,
         kStart},
        {"Center, centralized spare", [](auto& in, auto&) {
             // Without the proxy the spare's own host and port go into the record. The base server
             // has kind 0, so the centralized form with token kind 3 can come only from the
             // spare's kind 5.
             in.centerSession = true;
             in.spareOverride = true;
             in.spare = server(5);
             in.spare.host = "10.0.0.9";
             in.spare.port = 8081;
         },
         232, 2736, "orvpro", 3, "server-token", "", "10.0.0.9", 8081, "000A", 2, kStart},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs and facts are rebuilt for each row, so a flag set by one case cannot carry over
        // into the next.
        ExportPassInputs in = baseInputs();
        ExportTaskFacts facts = baseFacts();
        // The first row has an empty function, and calling an empty std::function throws.
        if (c.given)
            c.given(in, facts);
        const QByteArray bytes = exportrecords::sourceRecord(in, facts);
        // This has to stop the test on a mismatch, because the checks below read through a pointer
        // into these bytes and a short record would be read past its end.
        ASSERT_EQ(size_t(bytes.size()), c.size);
        // The 2736-byte record begins with the same layout as the 2408-byte one, so this view
        // serves both sizes.
        const auto* r = reinterpret_cast<const PlaybackMediaSourceInfo*>(bytes.constData());
        EXPECT_EQ(r->type, c.type);
        EXPECT_STREQ(r->pathPrefix, c.prefix);
        EXPECT_EQ(r->authType, c.auth);
        EXPECT_STREQ(r->authToken, c.token);
        EXPECT_STREQ(r->credentials, c.credentials);
        EXPECT_STREQ(r->host, c.host);
        EXPECT_EQ(r->port, c.port);
        EXPECT_EQ(r->useSsl, 1);
        EXPECT_STREQ(r->channelId, c.channel);
        EXPECT_EQ(r->streamId, c.stream);
        EXPECT_EQ(r->mobile, 0);
        EXPECT_EQ(r->recordingType, 1);
        EXPECT_EQ(r->dataType, 1);
        EXPECT_EQ(r->beginTime, c.begin);
        EXPECT_EQ(r->endTime, c.begin + 60000);
        // Offsets of the wire form.
        int32_t type = 0;
        // The values are read again at fixed byte offsets. The struct checks above would still
        // pass if a field moved in the declaration, since writer and reader would move together;
        // these would not.
        std::memcpy(&type, bytes.constData(), 4);
        EXPECT_EQ(type, c.type);
        int64_t begin = 0;
        std::memcpy(&begin, bytes.constData() + 2392, 8);
        EXPECT_EQ(begin, c.begin);
        // The longer form adds 328 bytes: the server key at 2408, the login host at 2473, the
        // login port at 2730 and the TLS flag at 2732.
        if (c.size == 2736) {
            EXPECT_STREQ(bytes.constData() + 2408, "guid-1");
            // The local multi-server row uses the long record without a Center session. Its login
            // host must then be empty and its port and flag zero, although the inputs do carry a
            // login host.
            const bool center = in.centerSession;
            EXPECT_STREQ(bytes.constData() + 2473, center ? "center.example" : "");
            uint16_t port = 0;
            std::memcpy(&port, bytes.constData() + 2730, 2);
            EXPECT_EQ(port, center ? 9443 : 0);
            EXPECT_EQ(uint8_t(bytes[2732]), center ? 1 : 0);
        }
    }
}

TEST(ExportRecords, LongFieldsKeepTheirLastByteZero)
{
    // Both strings are longer than their fields: 600 characters for a 512-byte token and 300 for a
    // 256-byte host. They must be cut to 511 and 255 characters.
    ExportPassInputs in = baseInputs();
    in.server.sid = std::string(600, 't');
    in.server.host = std::string(300, 'h');
    const QByteArray bytes = exportrecords::sourceRecord(in, baseFacts());
    // The count is bounded by the field size, so a lost terminator shows up as 512 instead of
    // running on into the next field.
    EXPECT_EQ(qstrnlen(bytes.constData() + 520, 512), 511u);
    EXPECT_EQ(qstrnlen(bytes.constData() + 1544, 256), 255u);
    EXPECT_EQ(bytes[1544 + 255], '\0');
}

struct FileCase {
    const char* name;
    int fileFormat;
    bool mute;
    int32_t video;
    int32_t audio;
};

TEST(ExportRecords, FileInfoByteForByte)
{
    // The container picks matching video and audio codes: 3 gives 4 and 4, 2 gives 2 and 2, 1
    // gives 1 and 1. Muting sets the audio code to 0 and leaves the video code as it was.
    const FileCase cases[] = {
        {"MP4", 3, false, 4, 4}, {"AVI", 2, false, 2, 2}, {"container from the source", 1, false, 1, 1},
        {"mute MP4", 3, true, 4, 0}, {"mute AVI", 2, true, 2, 0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExportTaskFacts facts = baseFacts();
        facts.fileFormat = c.fileFormat;
        facts.isMute = c.mute;
        facts.resolution = 5;
        facts.hasWaterMark = true;
        const zplayer::MediaFileInfo info = exportrecords::fileInfo(facts, QStringLiteral("/tmp/out/"),
                                                                    QStringLiteral("clip_S2"));
        // The record is read as raw bytes to pin its layout: three 32-bit words, the folder at 12,
        // the file name at 268, the resolution at 524 and two one-byte flags at 528 and 529.
        const auto* b = reinterpret_cast<const char*>(&info);
        int32_t words[3];
        std::memcpy(words, b, 12);
        EXPECT_EQ(words[0], c.fileFormat);
        EXPECT_EQ(words[1], c.video);
        EXPECT_EQ(words[2], c.audio);
        EXPECT_STREQ(b + 12, "/tmp/out/");
        EXPECT_STREQ(b + 268, "clip_S2");
        int32_t size = 0;
        std::memcpy(&size, b + 524, 4);
        EXPECT_EQ(size, 5);
        EXPECT_EQ(uint8_t(b[528]), 1);
        EXPECT_EQ(uint8_t(b[529]), 1);
    }
}

TEST(ExportRecords, PassesChannelPartsAndMergeSizes)
{
    // An unmerged export makes three passes, one per stream. A merge size brings it down to one,
    // and so do the first-generation kinds 9 and 10 without a merge size.
    EXPECT_EQ(exportrecords::passCount(0, QString()), 3);
    EXPECT_EQ(exportrecords::passCount(0, QStringLiteral("1920 x 1080")), 1);
    EXPECT_EQ(exportrecords::passCount(9, QString()), 1);
    EXPECT_EQ(exportrecords::passCount(10, QString()), 1);
    // The part between the first and second underscore is taken, not everything after the first.
    // An id without an underscore is returned whole.
    EXPECT_EQ(exportrecords::channelPart(QStringLiteral("a_b_c")), QStringLiteral("b"));
    EXPECT_EQ(exportrecords::channelPart(QStringLiteral("abc")), QStringLiteral("abc"));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(exportrecords::mergeSize(QStringLiteral("1920 x 1080"), &w, &h));
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    // The spaces around the x are part of the format, so the same size written without them is
    // refused.
    EXPECT_FALSE(exportrecords::mergeSize(QStringLiteral("1920x1080"), &w, &h));
    EXPECT_FALSE(exportrecords::mergeSize(QString(), &w, &h));
    const std::pair<int, uint32_t> audio[] = {{1, 0x80000003}, {2, 0x80000102}, {3, 0x80000003}, {4, 0x80000002},
                                              {5, 0x80000001}, {6, 0x80000006}, {7, 0x80000007}, {0, 0x80000007}};
    // Types 1 and 3 share a code, and 0 gives the same code as 7.
    for (const auto& [type, sub] : audio)
        EXPECT_EQ(exportrecords::audioSubType(type), sub) << type;
}

TEST(ExportRecords, TakenNamesGetNumbersWithoutTheStreamSuffix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    // A name counts as taken when either container exists, so an MP4 export also steps aside for
    // an AVI of the same name.
    const auto taken = [&folder](const QString& n) {
        return QFile::exists(folder + n + ".mp4") || QFile::exists(folder + n + ".avi");
    };
    const QString path = folder + "clip";
    EXPECT_EQ(exportrecords::baseName(path, 0, false, taken), "clip_S1");
    EXPECT_EQ(exportrecords::baseName(path, 0, true, taken), "clip");
    // The unnamed QFile creates the file and closes it at the end of the statement. An empty file
    // is enough, since the check looks only at existence.
    QFile(folder + "clip_S1.mp4").open(QIODevice::WriteOnly);
    EXPECT_EQ(exportrecords::baseName(path, 0, false, taken), "clip(1)");
    QFile(folder + "clip(1).avi").open(QIODevice::WriteOnly);
    EXPECT_EQ(exportrecords::baseName(path, 0, false, taken), "clip(2)");
    // Pass 1 tries clip_S2 first. That name is free, so it is kept even though clip_S1 and clip(1)
    // are taken.
    EXPECT_EQ(exportrecords::baseName(path, 1, false, taken), "clip_S2");
    EXPECT_EQ(exportrecords::folderOf(path), folder);
}

TEST(ExportQueue, EndsInTheLastMinuteAreClamped)
{
    // A fixed now keeps the rows independent of the clock; their start, end and wanted end are
    // seconds relative to it.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    struct Row {
        const char* name;
        qint64 start, end, want;
    } rows[] = {
        {"old range kept", -3600, -120, -120},
        {"end in the last minute", -3600, -30, -60},
        {"end in the future", -3600, 600, -60},
        {"end exactly now - 60 s", -3600, -60, -60},
        {"start at the clamped end keeps the end", -60, 30, 30},
        {"start after the clamped end keeps the end", -10, 30, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The limit is now minus 60 s, and it applies only to ranges that start before it. A range
        // from -3600 to -30 ends at -60, but one from -60 to 30 keeps 30, because clamping it
        // would leave an empty or reversed range.
        EXPECT_EQ(QExportControl::clampedEnd(now.addSecs(r.start), now.addSecs(r.end), now), now.addSecs(r.want));
    }
}

// ---------------------------------------------------------------- overlays

TEST(ExportOverlay, FontSizeRule)
{
    // The rule uses whole-number division: picture width over text width, and picture height over
    // text height over 16, with the smaller one times 14. For the first row 1920 / 240 = 8 and
    // 1080 / 20 / 16 = 3, giving 42. An empty text must give 0 without dividing by zero.
    struct Row {
        QSize picture, text;
        int points;
    } rows[] = {
        {{1920, 1080}, {240, 20}, 42}, // 14 x min(8, 3)
        {{1920, 1080}, {2000, 20}, 0}, // wider than the picture: no point size
        {{320, 240}, {100, 15}, 14},   // 14 x min(3, 1)
        {{320, 240}, {100, 16}, 0},    // 240 / 16 = 15, / 16 = 0
        {{320, 240}, {0, 0}, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExportFrameOverlay::fontPointSize(r.picture, r.text), r.points) << r.picture.width() << "x"
                                                                                  << r.text.width();
}

ExportOverlaySettings textSettings()
{
    ExportOverlaySettings s;
    s.timestamp = true;
    s.nameText = QStringLiteral("Gate");
    s.dateFormat = QStringLiteral("yyyy-MM-dd");
    // A fixed display zone makes the expected strings the same on any machine.
    s.displayZone = QTimeZone::utc();
    return s;
}

TEST(ExportOverlay, NameAndTimeText)
{
    const qint64 t = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), QTimeZone::utc()).toMSecsSinceEpoch();
    ExportOverlaySettings s = textSettings();
    EXPECT_EQ(ExportFrameOverlay(s).frameText(t), "Gate 2024-03-05 07:08:09");
    s.showMilliSec = true;
    EXPECT_EQ(ExportFrameOverlay(s).frameText(t), "Gate 2024-03-05 07:08:09.123");
    // First-generation frames carry local times.
    s.firstGeneration = true;
    // The offset is taken off the frame time before it is shown, so 07:08:09 with one hour of
    // offset becomes 06:08:09.
    s.utcOffsetMs = 3600000;
    EXPECT_EQ(ExportFrameOverlay(s).frameText(t), "Gate 2024-03-05 06:08:09.123");
    s.timestamp = false;
    EXPECT_EQ(ExportFrameOverlay(s).frameText(t), "Gate");
    s.nameText.clear();
    // With the time off and the name empty there is nothing left to draw, and the overlay reports
    // itself inactive.
    EXPECT_FALSE(ExportFrameOverlay(s).active());
}

int yellowPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are loose so that blended pixels at glyph edges still count as yellow.
            n += c.red() > 120 && c.green() > 120 && c.blue() < 60;
        }
    return n;
}

TEST(ExportOverlay, TextIsYellowAtTheTopLeft)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ExportFrameOverlay overlay(textSettings());
    overlay.draw(picture, 1700000000000);
    EXPECT_GT(overlay.fontSize(), 0);
    EXPECT_GT(yellowPixels(picture, QRect(0, 0, 320, 60)), 50);
    EXPECT_EQ(yellowPixels(picture, QRect(0, 240, 640, 240)), 0);
}

QImage solid(QColor colour)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(ExportOverlay, WatermarkPicturesAtTheirRectanglesAndOpacity)
{
    // Rectangles are fractions of the picture. On 640 x 480 the first row covers x from 320 to 480
    // and y from 240 to 360, so (420, 300) is inside, (300, 300) is left of it and (420, 400)
    // below. Half opacity over black gives about 128.
    struct Row {
        const char* name;
        bool enabled;
        QRectF rect;
        int opacity;
        int insideRed; // at (420, 300)
    } rows[] = {
        {"opaque", true, {0.5, 0.5, 0.25, 0.25}, 100, 255},
        {"half", true, {0.5, 0.5, 0.25, 0.25}, 50, 128},
        {"zero width draws nothing", true, {0.5, 0.5, 0.0, 0.25}, 100, 0},
        {"watermark off", false, {0.5, 0.5, 0.25, 0.25}, 100, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExportOverlaySettings s;
        s.watermark.enabled = r.enabled;
        s.watermark.image = ExportWatermarkPicture{solid(Qt::red), r.rect, r.opacity};
        // The text picture goes over the image picture.
        s.watermark.text = ExportWatermarkPicture{solid(Qt::blue), QRectF(0.0, 0.0, 0.1, 0.1), 100};
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::black);
        ExportFrameOverlay(s).draw(picture, 0);
        EXPECT_NEAR(picture.pixelColor(420, 300).red(), r.insideRed, 2);
        EXPECT_EQ(picture.pixelColor(300, 300).red(), 0); // left of the rectangle
        EXPECT_EQ(picture.pixelColor(420, 400).red(), 0); // below it
        EXPECT_EQ(picture.pixelColor(30, 30).blue(), r.enabled ? 255 : 0);
    }
}

// Faces where the test says, counting the detections.
class ScriptedDetector : public QFaceDetector {
public:
    // The script and counters are static because the detector is created through the factory,
    // which leaves the test no instance to reach.
    static inline QList<DetectedFace> faces;
    static inline int calls = 0;
    static inline double threshold = 0;
    QList<DetectedFace> detectFaces(const QImage&, double scoreThreshold) override
    {
        ++calls;
        threshold = scoreThreshold;
        return faces;
    }
};

class FaceMosaic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is set before a test body builds its overlay, and the static state is reset
        // because it outlives each test.
        QFaceDetector::setFactory([] { return std::make_unique<ScriptedDetector>(); });
        ScriptedDetector::calls = 0;
        ScriptedDetector::faces.clear();
    }
    void TearDown() override { QFaceDetector::setFactory({}); }
    // Neighbouring pixels differ in colour, so a block of one colour can only be the work of the
    // mosaic.
    static QImage gradient()
    {
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        return picture;
    }
};

TEST_F(FaceMosaic, FacesBecomeFourByFourBlocks)
{
    ScriptedDetector::faces = {DetectedFace{QRectF(100, 80, 40, 40), 0.9}};
    ExportOverlaySettings s;
    s.faceBlur = true;
    ExportFrameOverlay overlay(s);
    QImage picture = gradient();
    const QImage before = picture;
    overlay.draw(picture, 1000);
    EXPECT_EQ(ScriptedDetector::threshold, 0.5);
    // Grown by a fifth of the box on each side: 92..147 x 72..127.
    ASSERT_EQ(overlay.faceRects().size(), 1);
    // A fifth of 40 is 8, so the box starts at 100 - 8 = 92 and 80 - 8 = 72 and is 40 + 16 = 56
    // wide and high. Columns 91 and 148 are the first ones outside, and the checks at the end
    // expect them unchanged.
    EXPECT_EQ(overlay.faceRects().at(0), QRect(92, 72, 56, 56));
    // Each of the 4 x 4 blocks (14 x 14 pixels) holds one colour.
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            const QRgb first = picture.pixel(92 + bx * 14, 72 + by * 14);
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 14; ++x)
                    ASSERT_EQ(picture.pixel(92 + bx * 14 + x, 72 + by * 14 + y), first) << bx << "," << by;
        }
    EXPECT_NE(picture.pixel(92, 72), before.pixel(92, 72));
    EXPECT_EQ(picture.pixel(91, 72), before.pixel(91, 72));
    EXPECT_EQ(picture.pixel(148, 127), before.pixel(148, 127));
}

TEST_F(FaceMosaic, DetectionsEvery200MsAndAgainAfterABackwardJump)
{
    ScriptedDetector::faces = {DetectedFace{QRectF(10, 10, 20, 20), 0.9}};
    ExportOverlaySettings s;
    s.faceBlur = true;
    ExportFrameOverlay overlay(s);
    struct Step {
        qint64 t;
        int calls;
    } steps[] = {{1000, 1}, {1100, 1}, {1199, 1}, {1200, 2}, {1300, 2}, {1150, 3}, {1160, 3}};
    for (const Step& step : steps) {
        QImage picture = gradient();
        overlay.draw(picture, step.t);
        EXPECT_EQ(ScriptedDetector::calls, step.calls) << step.t;
        // Between detections the last rectangles are used again.
        EXPECT_EQ(overlay.faceRects().size(), 1);
    }
    QImage larger(640, 480, QImage::Format_RGB32);
    larger.fill(Qt::gray);
    // Only 20 ms have passed since the detection at 1150, so the fourth call comes from the change
    // of size alone.
    overlay.draw(larger, 1170); // another size: detected again
    EXPECT_EQ(ScriptedDetector::calls, 4);
}

TEST_F(FaceMosaic, BoxesAreCutToThePictureAndThinOnesDropped)
{
    // Boxes are grown before they are cut. The first becomes 292..347 x 212..267 and ends at the
    // picture's last pixel, (319, 239). The second lies wholly left of the picture, but growing by
    // 19.9 brings its right edge to 19.4, so it survives.
    ScriptedDetector::faces = {DetectedFace{QRectF(300, 220, 40, 40), 0.9},  // over the corner
                               DetectedFace{QRectF(-100, 10, 99.5, 40), 0.9}, // cut to 0..19: kept
                               DetectedFace{QRectF(319.5, 10, 0.4, 40), 0.9}, // one pixel wide after the cut
                               DetectedFace{QRectF(10, 239.6, 40, 0.3), 0.9}};
    ExportOverlaySettings s;
    s.faceBlur = true;
    ExportFrameOverlay overlay(s);
    QImage picture = gradient();
    overlay.draw(picture, 0);
    ASSERT_EQ(overlay.faceRects().size(), 2);
    EXPECT_EQ(overlay.faceRects().at(0), QRect(QPoint(292, 212), QPoint(319, 239)));
    EXPECT_EQ(overlay.faceRects().at(1).left(), 0);
}

// ---------------------------------------------------------------- sink

TEST(ExportSink, InterfacesAndDispatch)
{
    std::vector<int32_t> errors;
    int completes = 0, progress = -1;
    CSimpleMediaExporterEvent::Handlers h;
    h.error = [&](int32_t code) { errors.push_back(code); };
    h.complete = [&] { ++completes; };
    h.progress = [&](int p) { progress = p; };
    // The handlers hold references to the locals above, which are declared first and so outlive
    // the sink.
    zcom::CComObjectStackEx<CSimpleMediaExporterEvent> sink(std::move(h), ExportOverlaySettings{});

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink.QueryInterface(&IID_IQUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<zplayer::IQMediaEvent*>(&sink));
    EXPECT_EQ(sink.QueryInterface(&zplayer::IQMediaEvent::kIid, &out), 0);
    EXPECT_EQ(uint32_t(sink.QueryInterface(&zplayer::IID_IQMediaExporter, &out)), 0xD1000004u);
    // The pointer still held the result of the previous query; a refused interface must clear it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(uint32_t(sink.QueryInterface(&zplayer::IQMediaEvent::kIid, nullptr)), 0xD1000005u);
    // The sink lives on the stack and its scope ends its life, so both calls return 0 and an
    // unmatched Release must not destroy it.
    EXPECT_EQ(sink.AddRef(), 0u);
    EXPECT_EQ(sink.Release(), 0u);

    // Of the two codes only the negative one, a failure, may reach the handler; the list checked
    // at the end must not contain the 5.
    const zplayer::ExportErrorEventData positive{5}, negative{int32_t(0xD1040303)};
    sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_ERROR, &positive, 0);
    sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_ERROR, &negative, 0);
    const zplayer::ExportProgressEventData p{42};
    sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_PROGRESS, &p, 0);
    const zplayer::ExportCompleteEventData done{0};
    sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_COMPLETE, &done, 0);
    sink.OnEvent(nullptr, 777, &done, 0);
    // Unbound handlers are skipped.
    zplayer::ExportQueryFisheyeConfigEventData query{};
    sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG, &query, 0);
    EXPECT_EQ(errors, std::vector<int32_t>{int32_t(0xD1040303)});
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(progress, 42);
}

// A 4:2:0 frame through the sink: the text reaches the picture's planes.
TEST(ExportSink, FramePlanesCarryTheText)
{
    const int w = 320, h = 240;
    // The two colour planes have half the width and height, so a quarter of the samples. Luma 16
    // with both at 128 is black in video range.
    std::vector<uint8_t> y(w * h, 16), u(w * h / 4, 128), v(w * h / 4, 128);
    zplayer::ExportProcessVideoFrameEventData frame{};
    frame.pixelFormat = zplayer::kExportProcessFramePixelFormat;
    frame.width = w;
    frame.height = h;
    frame.presentationTimeMs = 1700000000000;
    frame.planes[0] = y.data();
    frame.planes[1] = u.data();
    frame.planes[2] = v.data();
    frame.lineSizes[0] = w;
    frame.lineSizes[1] = w / 2;
    frame.lineSizes[2] = w / 2;
    frame.colorSpace = 5;
    ExportOverlaySettings s = textSettings();
    zcom::CComObjectStackEx<CSimpleMediaExporterEvent> sink(CSimpleMediaExporterEvent::Handlers{}, s);
    EXPECT_EQ(sink.OnEvent(nullptr, zplayer::MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME, &frame, 0), 0);
    int bright = 0, blueLow = 0;
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 200; ++col)
            bright += y[row * w + col] > 100;
    // Half the rows and columns of the loop above cover the same picture area in the smaller
    // plane.
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 100; ++col)
            blueLow += u[row * (w / 2) + col] < 100; // yellow has little blue
    EXPECT_GT(bright, 50);
    EXPECT_GT(blueLow, 5);
    // The lower half carries no text, and a difference of 2 leaves room for rounding.
    for (int row = 120; row < h; ++row)
        for (int col = 0; col < w; ++col)
            ASSERT_LE(std::abs(int(y[row * w + col]) - 16), 2) << row << "," << col;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first
    // for the test to run without a display. The application object is needed in turn for drawing
    // text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
