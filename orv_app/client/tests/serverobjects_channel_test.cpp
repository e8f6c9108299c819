// Channel objects: stream choice, codec names and sets, display names, the
// camera home-page rule over a real exception file, record updates, the
// recording segments, the status summary with its delayed notice, and the
// small information objects.
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "serverobjects/camerawebpagetable.h"
#include "serverobjects_testsupport.h"

using namespace sotest;
using ArdunAgentData::LongResponseData::IntervalCodecInfoObj;
using ArdunAgentData::LongResponseData::IntervalObj;
using ArdunAgentData::LongResponseData::TimelineInfoObj;

namespace {

struct StreamSpec {
    const char* fcc;
    int code;
};

std::unique_ptr<QArdunChannel> channelWithStreams(const std::vector<StreamSpec>& specs)
{
    ChannelObj r = channelRecord("CH0001", "Gate");
    int id = 0;
    for (const auto& s : specs)
        r.stream_info.multi_stream_list.push_back(stream(id++, s.fcc, s.code));
    return std::make_unique<QArdunChannel>(&r, nullptr);
}

} // namespace

TEST(Channel, StreamChoice)
{
    struct Case {
        const char* what;
        std::vector<StreamSpec> streams;
        bool hevc;
        bool appliance;
        int diagonal;
        QString prefer;
        int autoId, largest, smallest;
    };
    const Case cases[] = {
        {"smallest above, earlier of two", {{"Q264", 2}, {"Q264", 4}, {"Q264", 4}}, true, false, 600, "", 1, 1, 0},
        {"nothing above: largest below", {{"Q264", 2}, {"Q264", 3}}, true, false, 2000, "", 1, 1, 0},
        {"appliance prefers below", {{"Q264", 2}, {"Q264", 4}}, true, true, 600, "", 0, 1, 0},
        {"only H.265 without decoder", {{"Q265", 5}, {"265+", 3}}, false, false, 600, "", 0, -1, -1},
        {"H.265 skipped without decoder", {{"Q265", 3}, {"Q264", 5}}, false, false, 600, "", 1, 1, 1},
        {"exact match wins", {{"Q264", 5}, {"Q264", 3}}, true, false, 700, "", 1, 0, 1},
        {"diagonal 300 targets CIF", {{"Q264", 1}, {"Q264", 2}}, true, false, 300, "", 1, 1, 0},
        {"diagonal 1600 targets 1080p", {{"Q264", 4}, {"Q264", 5}}, true, false, 1600, "", 1, 1, 0},
        {"H.265 falls back to H.264", {{"QIVG", 3}, {"Q264", 5}}, true, false, 700, "H.265", 1, 1, 0},
        {"absent MJPEG does not restrict", {{"Q264", 3}, {"Q265", 5}}, true, false, 700, "MJPEG", 0, 1, 0},
        {"preferred codec restricts", {{"Q264", 3}, {"QIVG", 5}}, true, false, 700, "MJPEG", 1, 1, 0},
        {"no streams", {}, true, false, 700, "", 0, -1, -1},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.hevc = c.hevc;
        host.appliance = c.appliance;
        auto ch = channelWithStreams(c.streams);
        EXPECT_EQ(ch->getAutoSelectStreamId(c.diagonal, c.prefer), c.autoId) << c.what;
        EXPECT_EQ(ch->getLargestStreamId(), c.largest) << c.what;
        EXPECT_EQ(ch->getSmallestStreamId(), c.smallest) << c.what;
    }
    auto ch = channelWithStreams({{"265+", 3}, {"Q264", 4}});
    EXPECT_TRUE(ch->isStreamH265(0));
    EXPECT_FALSE(ch->isStreamH265(1));
    EXPECT_FALSE(ch->isStreamH265(7));
}

TEST(StreamInfo, NamesAndChanges)
{
    const std::pair<const char*, const char*> codecs[] = {
        {"q264", "H.264"}, {"QAV1", "AV1"}, {"qxpg", "QXPG"}, {"265+", "H.265+"}, {"H.264", "Unknown"}};
    for (const auto& [fcc, name] : codecs)
        EXPECT_EQ(QArdunStreamInfo::videoCodecName(fcc), name) << fcc;
    const std::pair<int, const char*> sizes[] = {{-1, "Unknown"},        {0, "Unknown"},       {1, "QCIF"},
                                                 {6, "Full HD (1080p)"}, {11, "DUHD (2160P)"}, {12, "Unknown"}};
    for (const auto& [code, name] : sizes)
        EXPECT_EQ(QArdunStreamInfo::resolutionName(code), name) << code;

    struct Case {
        const char* what;
        const char* fcc;
        int code, fps;
        const char* audio;
        bool result;
        int codecSignals, sizeSignals, fpsSignals, audioSignals;
    };
    const Case cases[] = {
        {"unchanged", "Q264", 5, 30, "", false, 0, 0, 0, 0},
        {"frame rate only", "Q264", 5, 15, "", false, 0, 0, 1, 0},
        {"audio only", "Q264", 5, 30, "G711", false, 0, 0, 0, 1},
        {"1080p names differ", "Q264", 6, 30, "", true, 0, 1, 0, 0},
        {"codec", "Q265", 5, 30, "", true, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto old = stream(0, "Q264", 5, 30);
        QArdunStreamInfo info(old.get(), nullptr);
        QSignalSpy codec(&info, &QArdunStreamInfo::videoCodecChanged),
            size(&info, &QArdunStreamInfo::resolutionChanged), fps(&info, &QArdunStreamInfo::videoFPSChanged),
            audio(&info, &QArdunStreamInfo::audioCodecChanged);
        auto next = stream(0, c.fcc, c.code, c.fps, c.audio);
        EXPECT_EQ(info.updateFromStreamObj("CH", next.get()), c.result) << c.what;
        EXPECT_EQ(codec.count(), c.codecSignals) << c.what;
        EXPECT_EQ(size.count(), c.sizeSignals) << c.what;
        EXPECT_EQ(fps.count(), c.fpsSignals) << c.what;
        EXPECT_EQ(audio.count(), c.audioSignals) << c.what;
    }
    // Two unknown classes: the code is stored and signalled, nothing reported.
    auto twelve = stream(0, "Q264", 12);
    QArdunStreamInfo info(twelve.get(), nullptr);
    QSignalSpy size(&info, &QArdunStreamInfo::resolutionChanged);
    auto thirteen = stream(0, "Q264", 13);
    EXPECT_FALSE(info.updateFromStreamObj("CH", thirteen.get()));
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(info.resolutionCode(), 13);
    EXPECT_EQ(QArdunStreamInfo(nullptr).streamId(), -1);
}

TEST(Channel, StreamListUpdates)
{
    auto ch = channelWithStreams({{"Q264", 5}, {"Q264", 3}});
    QPointer<QArdunStreamInfo> first = ch->streamInfos().at(0);
    QSignalSpy changed(ch.get(), &QArdunChannel::streamInfosChanged);
    std::vector<std::shared_ptr<ChannelObj::MultiStreamObj>> same = {stream(0, "Q264", 5), stream(1, "Q264", 3)};
    EXPECT_FALSE(ch->updateStreamInfos(same));
    EXPECT_EQ(changed.count(), 0);
    same[1] = stream(1, "Q265", 3);
    EXPECT_TRUE(ch->updateStreamInfos(same));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ch->streamInfos().at(0), first.data()); // updated in place
    same.pop_back();
    EXPECT_TRUE(ch->updateStreamInfos(same));
    EXPECT_NE(ch->streamInfos().at(0), first.data());
    // The replaced object stays readable for a second, then goes.
    EXPECT_TRUE(first);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 3000);
}

TEST(Channel, DisplayNameAndAlias)
{
    ScriptedHost host;
    ChannelObj r = channelRecord("1234ABCD0003", "Gate");
    QArdunChannel ch(&r, nullptr);
    EXPECT_EQ(ch.channelIndex(), 3);
    EXPECT_EQ(ch.serverAliasName(), "nvr.local"); // single server: the signed-in host
    EXPECT_EQ(ch.displayName(), "Gate");

    host.federate = true;
    host.showIndex = true;
    QArdunChannel center(&r, nullptr);
    EXPECT_EQ(center.displayName(), "NVR1 - 4. Gate");
    host.keldrum = true;
    EXPECT_EQ(center.displayName(), "NVR1 - Gate");

    QSignalSpy display(&ch, &QArdunChannel::displayNameChanged);
    host.toggleIndex(false);
    EXPECT_EQ(display.count(), 1);
    r.channel_name = "Yard";
    ch.updateFromChannelObj(&r);
    EXPECT_EQ(display.count(), 2);

    std::string ids[5] = {"ABCDXYZ1", "fed", "guid", "NVR2", "Lost"};
    QArdunChannel byId(ids, nullptr, true);
    EXPECT_EQ(byId.channelIndex(), 0); // "XYZ1" is not hexadecimal
    EXPECT_TRUE(byId.isRemoved());
    EXPECT_TRUE(byId.isFailoverRemovedCh());
    EXPECT_EQ(byId.serverAliasName(), "NVR2");
    EXPECT_EQ(byId.recordingStatus()->connectionStatus(), QArdunRecordingStatus::Stop);
}

TEST(Channel, RecordUpdateResult)
{
    struct Case {
        const char* what;
        bool federate;
        const char* name;
        const char* alias;
        bool result;
    };
    const Case cases[] = {
        {"same name, single server, other alias", false, "Gate", "NVR9", false},
        {"same name, Center, other alias", true, "Gate", "NVR9", true},
        {"new name", false, "Yard", "NVR1", true},
        {"same everything, Center", true, "Gate", "NVR1", false},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.federate = c.federate;
        ChannelObj r = channelRecord("CH0001", "Gate");
        QArdunChannel ch(&r, nullptr);
        ChannelObj next = channelRecord("CH0001", c.name);
        next.server_alias_name = c.alias;
        QSignalSpy updated(&ch, &QArdunChannel::updated);
        EXPECT_EQ(ch.updateFromChannelObj(&next), c.result) << c.what;
        EXPECT_EQ(updated.count(), 1) << c.what;
    }
    QArdunChannel ch(nullptr, nullptr);
    EXPECT_FALSE(ch.updateFromChannelObj(nullptr));
}

TEST(Channel, InformationObjectsReplacedOnlyWhenDifferent)
{
    ScriptedHost host;
    ChannelObj r = channelRecord("CH0001", "Gate");
    r.login_auth.admin_password = "secret";
    r.login_auth.username = "operator";
    r.manufacturer.umsid = "0000000900000040";
    r.network_setting.lan_addr = "10.0.0.5";
    r.fisheye.fisheye_type = 0;
    QArdunChannel ch(&r, nullptr);
    EXPECT_EQ(ch.loginAuthInfo()->userName(), "admin");
    EXPECT_EQ(ch.cameraType(), QArdunChannel::FisheyeCamera);

    QPointer<QArdunLoginAuthInfo> login = ch.loginAuthInfo();
    QPointer<QArdunManufacturerInfo> maker = ch.manufacturerInfo();
    QPointer<QArdunFisheyeInfo> fisheye = ch.fisheyeInfo();
    QSignalSpy loginChanged(&ch, &QArdunChannel::loginAuthInfoChanged);
    ch.updateFromChannelObj(&r);
    // An unchanged admin account keeps its object.
    EXPECT_EQ(ch.loginAuthInfo(), login.data());
    EXPECT_EQ(ch.manufacturerInfo(), maker.data());
    EXPECT_EQ(ch.fisheyeInfo(), fisheye.data());
    EXPECT_EQ(loginChanged.count(), 0);

    r.login_auth.admin_password = "changed";
    r.fisheye.fisheye_type = -1;
    QSignalSpy typeChanged(&ch, &QArdunChannel::cameraTypeChanged);
    ch.updateFromChannelObj(&r);
    EXPECT_TRUE(login.isNull()); // replaced at once
    EXPECT_TRUE(fisheye.isNull());
    EXPECT_EQ(loginChanged.count(), 1);
    EXPECT_EQ(ch.loginAuthInfo()->password(), "changed");
    EXPECT_EQ(ch.cameraType(), QArdunChannel::NormalCamera);
    EXPECT_EQ(typeChanged.count(), 1);
    // The password is no QML property.
    EXPECT_EQ(ch.loginAuthInfo()->metaObject()->indexOfProperty("password"), -1);

    auto* ptz = new QArdunPTZInfo;
    ArdunAgentData::LongResponseData::PTZInfoObj ptzRecord;
    ptzRecord.ptz_support = true;
    ptz->updateFromRecord(ptzRecord);
    ch.setPtzInfo(ptz);
    EXPECT_TRUE(ch.updateCameraType());
    EXPECT_EQ(ch.cameraType(), QArdunChannel::PTZCamera);

    std::string ids[5] = {"CH0001", "fed", "g", "NVR1", "Gate"};
    ch.recordingStatus()->setPreRecInProgress(true);
    ch.markRemoved(ids, false);
    EXPECT_TRUE(ch.isRemoved());
    EXPECT_EQ(ch.recordingStatus()->connectionStatus(), QArdunRecordingStatus::Disconnected);
    EXPECT_FALSE(ch.recordingStatus()->isRecording());
    EXPECT_TRUE(ch.streamInfos().isEmpty());
    QSignalSpy removedChanged(&ch, &QArdunChannel::isRemovedChanged);
    EXPECT_TRUE(ch.updateFromChannelObj(&r)); // back from removed
    EXPECT_FALSE(ch.isRemoved());
    EXPECT_EQ(removedChanged.count(), 1);
}

TEST(Channel, CameraHomePageWithExceptionFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("CamWebPageException.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<CameraWebPageExceptionTable>\n"
            " <Default><Brand ID=\"00000009\"><Model>00000040</Model></Brand></Default>\n"
            " <Forbidden><Brand ID=\"0000000A\"><Model>00000001</Model><Model>00000002</Model></Brand>\n"
            "  <Other>skipped</Other></Forbidden>\n"
            "</CameraWebPageExceptionTable>\n");
    f.close();
    ASSERT_TRUE(CameraWebPageTable::instance().load(path));

    struct Case {
        const char* what;
        const char* umsid;
        bool exist, support, expected;
    };
    const Case cases[] = {
        {"server says no", "0000000A00000003", true, false, false},
        {"server says yes over the table", "0000000A00000001", true, true, true},
        {"forbidden model", "0000000A00000002", false, false, false},
        {"other model of that maker", "0000000A00000003", false, false, true},
        {"maker 0x85", "0000008500000001", false, false, false},
        {"unlisted maker", "0000000900000040", false, false, true},
    };
    ScriptedHost host;
    for (const Case& c : cases) {
        ChannelObj r = channelRecord("CH0001", "Gate");
        r.manufacturer.umsid = c.umsid;
        r.camera_web_ui_support_exist = c.exist;
        r.camera_web_ui_support = c.support;
        QArdunChannel ch(&r, nullptr);
        EXPECT_EQ(ch.isSupportCameraHomePage(), c.expected) << c.what;
    }
    ChannelObj r = channelRecord("CH0001", "Gate");
    r.manufacturer.umsid = "0000000900000040";
    EXPECT_TRUE(QArdunChannel(&r, nullptr).manufacturerInfo()->isDefaultWebPageException());

    // A file with another root is refused and leaves the tables empty.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<Contacts><Forbidden><Brand ID=\"A\"><Model>2</Model></Brand></Forbidden></Contacts>");
    f.close();
    EXPECT_FALSE(CameraWebPageTable::instance().load(path));
    EXPECT_FALSE(CameraWebPageTable::instance().isForbidden(0xA, 2));
}

TEST(Channel, CodecSets)
{
    ScriptedHost host;
    ChannelObj r = channelRecord("CH0001", "Gate");
    QArdunChannel ch(&r, nullptr);
    auto reply = std::make_shared<TimelineInfoObj>();
    auto interval = [](uint64_t s, uint64_t e, const char* fcc, int w, int h, int audio) {
        auto i = std::make_shared<IntervalCodecInfoObj>();
        i->start_time = s;
        i->end_time = e;
        i->fourcc = fcc;
        i->width = w;
        i->height = h;
        i->audio_type = audio;
        return i;
    };
    reply->codec_interval_list = {interval(1000, 2000, "q264", 1920, 1080, 7),
                                  interval(2000, 3000, "QV3K", 640, 480, 1),
                                  interval(3000, 4000, "Q264", 1920, 1080, 0)};
    QSignalSpy changed(&ch, &QArdunChannel::codecInfoChanged);
    ch.applyCodecInfo(reply, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ch.getVideoFormatList(), QStringList({"H.264", "MPEG-4"}));
    EXPECT_EQ(ch.getResolutionList(), QStringList({"640 x 480", "1920 x 1080"}));
    EXPECT_EQ(ch.getAudioFormat(), QStringList({"AAC", "G726"}));
    EXPECT_TRUE(ch.hasMultiFormat());

    // Inside the cached range: answered from the cache, no query.
    ch.requestCodecInfo(3000, 4000);
    EXPECT_TRUE(host.codecQueries.isEmpty());
    EXPECT_EQ(ch.getVideoFormatList(), QStringList({"H.264", "MPEG-4"})); // 2000..3000 touches 3000
    ch.requestCodecInfo(3001, 4000);
    EXPECT_EQ(ch.getVideoFormatList(), QStringList({"H.264"}));
    EXPECT_FALSE(ch.hasMultiFormat());
    // One millisecond outside asks the server.
    ch.requestCodecInfo(999, 4000);
    EXPECT_EQ(host.codecQueries, QStringList({"CH0001 999 4000"}));
    ch.applyCodecInfo(reply, true); // the answer

    ch.clearCodecInfo();
    EXPECT_TRUE(ch.getVideoFormatList().isEmpty());
    EXPECT_EQ(ch.getAudioFormat(), QStringList({"AAC", "G726"})); // audio kept
    ch.requestCodecInfo(3001, 4000);
    EXPECT_EQ(host.codecQueries.size(), 2); // no cache any more
}

TEST(Channel, TimelineUsersAlarmAndWritableState)
{
    QArdunChannel ch;
    QObject user;
    QSignalSpy visible(&ch, &QArdunChannel::timelineVisibleChanged);
    ch.decTimelineUserCount(&user);
    EXPECT_EQ(visible.count(), 0);
    ch.incTimelineUserCount(&user);
    ch.incTimelineUserCount(&user);
    EXPECT_TRUE(ch.timelineVisible());
    ch.decTimelineUserCount(&user);
    EXPECT_FALSE(ch.timelineVisible());
    EXPECT_EQ(visible.count(), 2);

    QSignalSpy emap(&ch, &QArdunChannel::isInEmapChanged);
    ch.setIsInEmap(false);
    ch.setIsInEmap(true);
    ch.setIsInEmap(true);
    EXPECT_EQ(emap.count(), 1);

    QSignalSpy alarm(&ch, &QArdunChannel::alarmTypeChanged);
    ch.setAlarmType(QArdunChannel::Motion);
    ch.setAlarmType(QArdunChannel::Motion);
    EXPECT_EQ(alarm.count(), 1);
    ch.onAlarmTimeout();
    EXPECT_EQ(ch.alarmType(), QArdunChannel::NoAlarm);
    ch.onAlarmTimeout();
    EXPECT_EQ(alarm.count(), 2);
}

using TimelineReply = QArdunChannel::TimelineReply;

namespace {

TimelineReply reply(int hint, std::vector<std::tuple<uint64_t, uint64_t, int, bool>> intervals)
{
    auto r = std::make_shared<TimelineInfoObj>();
    r->hint = hint;
    for (const auto& [s, e, type, spare] : intervals) {
        auto i = std::make_shared<IntervalObj>();
        i->start_time = s;
        i->end_time = e;
        i->type = type;
        i->spare = spare;
        i->stream_id = 0;
        r->interval_list.push_back(i);
    }
    return r;
}

QString segments(const QArdunChannel::SegmentMap& map)
{
    QStringList out;
    for (const auto& [key, s] : map)
        out << QStringLiteral("%1-%2k%3").arg(s->start).arg(s->end).arg(s->kind);
    return out.join(' ');
}

} // namespace

TEST(Channel, TimelineApplyExtendRemove)
{
    ScriptedHost host;
    QArdunChannel ch;
    ch.applyTimelineInfo(reply(0, {{5000, 5999, 0, false}, {50000, 300000, 0, false}}));
    EXPECT_EQ(segments(ch.primarySegments()), "5-6k0 50-300k0");
    EXPECT_TRUE(ch.isRecordingExist(5));
    EXPECT_TRUE(ch.isRecordingExist(6));
    EXPECT_FALSE(ch.isRecordingExist(7));
    EXPECT_TRUE(ch.isRecordingExist(300));

    // Spare-only full replies leave the primary store and do not repeat.
    ch.applyTimelineInfo(reply(0, {{1000000, 2000000, 1, true}}));
    ch.applyTimelineInfo(reply(0, {{1000000, 2000000, 1, true}}));
    EXPECT_EQ(segments(ch.primarySegments()), "5-6k0 50-300k0");
    EXPECT_EQ(segments(ch.spareSegments()), "1000-2000k1");
    ch.applyTimelineInfo(reply(1, {{0, 1, 0, false}})); // wrong hint: ignored
    EXPECT_EQ(segments(ch.primarySegments()), "5-6k0 50-300k0");

    // Extension: the same kind grows, another kind is added.
    ch.extendTimelineInfo(reply(0, {{300000, 400000, 0, false}, {350000, 360000, 1, false}}));
    EXPECT_EQ(segments(ch.primarySegments()), "5-6k0 50-400k0 350-360k1");

    struct Cut {
        uint64_t from, to;
        const char* left;
    };
    const Cut cuts[] = {
        {100000, 200000, "50-100k0 200-300k0"},
        {120000, 300000, "50-120k0"},
        {40000, 100000, "100-300k0"},
        {40000, 400000, ""},
    };
    for (const Cut& c : cuts) {
        QArdunChannel one;
        one.applyTimelineInfo(reply(0, {{50000, 300000, 0, false}}));
        one.rebuildMergedTimeline();
        one.removeTimelineRange(reply(1, {{c.from, c.to, 0, false}}));
        EXPECT_EQ(segments(one.primarySegments()), c.left) << c.from << "-" << c.to;
        if (QString(c.left).isEmpty()) {
            EXPECT_TRUE(one.mergedSegments().empty()); // no dangling entry
        }
    }
    // A segment inside the removed range goes, also from the merged map.
    QArdunChannel inner;
    inner.applyTimelineInfo(reply(0, {{50000, 100000, 0, false}, {120000, 180000, 0, false}}));
    inner.rebuildMergedTimeline();
    inner.removeTimelineRange(reply(1, {{100000, 200000, 0, false}}));
    EXPECT_EQ(segments(inner.primarySegments()), "50-100k0");
    EXPECT_EQ(segments(inner.mergedSegments()), "50-100k0");

    // A taken-over server keeps its recorded past under a new full reply.
    host.takenOver = true;
    ch.applyTimelineInfo(reply(0, {{900000, 901000, 0, false}}));
    EXPECT_EQ(ch.primarySegments().size(), 4u);
    ch.rebuildMergedTimeline();
    EXPECT_EQ(ch.mergedSegments().size(), 5u);
}

TEST(RecordingStatus, SummaryAndNotice)
{
    using RS = QArdunRecordingStatus;
    auto record = [](std::vector<std::pair<int, int>> streams) {
        ArdunAgentData::RealtimeEvent::ChannelStatusObj r;
        r.channel_guid = "CH0001";
        for (const auto& [idx, status] : streams) {
            auto e = std::make_shared<ArdunAgentData::RealtimeEvent::LivingStatusObj>();
            e->idx = idx;
            e->connection_status = status;
            r.living_status.push_back(e);
        }
        return r;
    };
    struct Case {
        std::vector<std::pair<int, int>> streams;
        int summary;
    };
    const Case cases[] = {
        {{{0, RS::Connected}, {1, RS::Error}}, RS::Connected},
        {{{0, RS::Ready}, {1, RS::Connected}}, RS::Ready},
        {{}, RS::Disconnected},
        {{{0, 8}, {1, RS::Stop}}, RS::Stop}, // an unknown code never summarises
    };
    for (const Case& c : cases) {
        RS status;
        EXPECT_EQ(status.updateStreamStatus(record(c.streams)), c.summary);
    }

    RS status;
    EXPECT_TRUE(status.isStreamAvailable(1)); // nothing known yet
    QSignalSpy notice(&status, &RS::someConnectionStatusChanged);
    status.updateStreamStatus(record({{0, RS::WaitingForConnect}}));
    EXPECT_EQ(notice.count(), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(notice.wait(5000));
    // A coarse 3000 ms timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 2850);
    EXPECT_FALSE(status.isStreamAvailable(1)); // only stream 0 reported
    status.updateStreamStatus(record({{0, RS::Connected}}));
    EXPECT_EQ(notice.count(), 2); // at once
    status.updateStreamStatus(record({{0, RS::Connected}}));
    EXPECT_EQ(notice.count(), 2);
    EXPECT_TRUE(status.isStreamAvailable(0));
    status.updateStreamStatus(record({{0, RS::Disconnected}}));
    EXPECT_FALSE(status.isStreamAvailable(0));

    ScriptedHost host;
    host.federate = true;
    host.serverConnected = false;
    EXPECT_EQ(status.updateStreamStatus(record({{0, RS::Connected}})), RS::Disconnected);

    RS flags;
    QSignalSpy recording(&flags, &RS::isRecordingChanged), alarm(&flags, &RS::alarmRecInProgressChanged);
    flags.setPreRecInProgress(true);
    EXPECT_TRUE(flags.isRecording());
    flags.setAlarmRecInProgress(true);
    EXPECT_EQ(recording.count(), 1);
    EXPECT_EQ(alarm.count(), 1);
}

TEST(ChannelInfo, FisheyeBrandAndMount)
{
    const std::pair<int, int> brands[] = {{-1, 0},        {0, 2},     {1, 1},     {0x10000, 4},
                                          {0x1010000, 5}, {0x100, 1}, {0x200, 3}, {0x2000000, 3}};
    for (const auto& [type, brand] : brands)
        EXPECT_EQ(QArdunFisheyeInfo::brandFromFisheyeType(type), brand) << std::hex << type;
    const std::pair<int, int> mounts[] = {{1, 1}, {2, 2}, {3, 4}, {7, 0}, {0, 0}};
    for (const auto& [in, out] : mounts)
        EXPECT_EQ(QArdunFisheyeInfo::mapMountType(in), out) << in;

    ArdunChannelObj::FisheyeInfo dewarped;
    dewarped.display_mode = 1;
    dewarped.fisheye_type = 0;
    QArdunFisheyeInfo pre(&dewarped, nullptr);
    EXPECT_FALSE(pre.isFishEye());
    EXPECT_EQ(pre.fisheyeType(), 0);
    ArdunChannelObj::FisheyeInfo grand;
    grand.fisheye_type = 0x10000;
    QArdunFisheyeInfo g(&grand, nullptr);
    EXPECT_TRUE(g.isFishEye());
    EXPECT_FALSE(g.isVendorFishEye());
    EXPECT_EQ(QArdunFisheyeInfo().fisheyeType(), -1);
}

TEST(ChannelInfo, CalendarMerge)
{
    QArdunCalendarObj cal;
    cal.pendingType4Id = "A";
    cal.pendingType1Id = "B";
    using Day = QArdunCalendarObj::DayRecord;
    EXPECT_FALSE(cal.updateFromCalendar("A", {Day{"2026-12-01", 0x4, false}, Day{"2026/12/2", 0x4, true}}));
    EXPECT_FALSE(cal.updateFromCalendar("other", {Day{"20261203", 0x4, false}})); // one part: skipped
    EXPECT_TRUE(cal.updateFromCalendar("B", {Day{"2026.12.01", 0x1, false}, Day{"2026-02-30", 0x1, false}}));
    EXPECT_EQ(cal.getRecordingType(QDate(2026, 12, 1)), 0x5u);
    EXPECT_FALSE(cal.hasSpareData(QDate(2026, 12, 1)));
    EXPECT_TRUE(cal.hasSpareData(QDate(2026, 12, 2)));
    EXPECT_EQ(cal.getRecordingType(QDate(2026, 12, 3)), 0u);
    EXPECT_EQ(cal.dayCount(), 2);
    EXPECT_TRUE(cal.updateFromCalendar("late", {}));
}

TEST(ChannelInfo, PtzManufacturerAutoCruising)
{
    QArdunPTZInfo ptz;
    ArdunAgentData::LongResponseData::PTZInfoObj r;
    r.ptz_preset_capability.max_preset_count = 256;
    r.ptz_preset_info.preset_name_list = {QByteArray("  Door ").toBase64().toStdString(),
                                          QByteArray("Gate").toBase64().toStdString()};
    QSignalSpy names(&ptz, &QArdunPTZInfo::ptzPresetNameListChanged);
    ptz.updateFromRecord(r);
    EXPECT_EQ(ptz.ptzMaxPresetCoun(), 256.0);
    EXPECT_EQ(ptz.ptzPresetNameList(), QStringList({"Door", "Gate"}));
    EXPECT_FALSE(ptz.presetNamesDiffer(
        {QByteArray("Door\t").toBase64().toStdString(), QByteArray(" Gate").toBase64().toStdString()}));
    EXPECT_TRUE(ptz.presetNamesDiffer({r.ptz_preset_info.preset_name_list[1], r.ptz_preset_info.preset_name_list[0]}));
    ptz.updateFromRecord(r);
    EXPECT_EQ(names.count(), 1);

    const std::tuple<const char*, const char*, const char*> halves[] = {
        {"0000000900000040", "00000009", "00000040"}, {"ABCDE", "AB", "CDE"}, {"", "", ""}};
    for (const auto& [umsid, brand, model] : halves) {
        ArdunChannelObj::ManufacturerInfo m;
        m.umsid = umsid;
        QArdunManufacturerInfo info(&m, nullptr);
        EXPECT_EQ(info.cameraBrand(), brand);
        EXPECT_EQ(info.cameraModel(), model);
        EXPECT_TRUE(info.isSame(m));
    }
    EXPECT_EQ(QArdunManufacturerInfo().getBrandModelText(), " ");

    using Preset = ArdunChannelObj::AutoCruisingInfo::AutoCruisingPreset;
    ArdunChannelObj::AutoCruisingInfo tour;
    tour.enabled = true;
    tour.auto_cruising_list = {std::make_shared<Preset>(Preset{10, 1, true}),
                               std::make_shared<Preset>(Preset{20, 2, false})};
    QArdunAutoCruisingInfo info(&tour, nullptr);
    ASSERT_EQ(info.presets().size(), 2);
    EXPECT_EQ(info.presets()[0]->snapshotSupport(), 1);
    QSignalSpy list(&info, &QArdunAutoCruisingInfo::autoCruisingPresetChanged),
        enable(&info, &QArdunAutoCruisingInfo::enableChanged);
    info.updateFromRecord(tour);
    EXPECT_EQ(list.count(), 0);
    std::swap(tour.auto_cruising_list[0], tour.auto_cruising_list[1]);
    tour.enabled = false;
    info.updateFromRecord(tour);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(enable.count(), 1);
    EXPECT_EQ(info.presets()[0]->presetIndex(), 2);
    EXPECT_EQ(QArdunAutoCruisingPreset().interval(), -1);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
