// SIP intercom calls through a real direct session on the simulator: calls
// pushed as SIP notices fill the calling list (rights checked), an accepted
// call talks to the camera in SIP mode (raw PCM upload to putaudiostream.cgi),
// and busy cameras, hang-ups, revoked rights and a missing input device end
// the talk with their results.
#include "dataservice_testsupport.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/talk/twowayaudio.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::LogCapture* g_log = nullptr;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunSIPInfo* sip()
{
    return qobject_cast<QArdunSIPInfo*>(ds()->getSIPInfo());
}

void pushSip(const QString& notifyID, const QString& channelID, int status)
{
    const QJsonObject notice{
        {"type", 29},
        {"body", QJsonObject{{"sipinfo_list", QJsonObject{{"sip_notify_id", notifyID},
                                                          {"channel_guid", channelID},
                                                          {"status", status}}}}}};
    g_sim->control("POST", "/notices", QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
}

void talkMode(const char* mode)
{
    g_sim->control("DELETE", "/talk");
    g_sim->control("POST", "/talk", QJsonDocument(QJsonObject{{"mode", mode}}).toJson().toStdString());
}

QJsonArray uploads()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/talk")))
        .object()
        .value("uploads")
        .toArray();
}

QString channel(int i)
{
    return ds()->channelTable().keys().value(i);
}

using Results = QList<std::pair<int, QString>>;

Results results(const QSignalSpy& spy)
{
    Results out;
    for (const QList<QVariant>& args : spy)
        out.append({int(args.at(0).value<QArdunSIPInfo::SIP_RESULT>()), args.at(1).toString()});
    return out;
}

// The results other than the running talk's level reports (SIP_SUCCESS).
Results outcomes(const QSignalSpy& spy)
{
    Results out;
    for (const auto& r : results(spy))
        if (r.first != QArdunSIPInfo::SIP_SUCCESS)
            out.append(r);
    return out;
}

bool sawResult(const QSignalSpy& spy, int result)
{
    for (const auto& r : results(spy))
        if (r.first == result)
            return true;
    return false;
}

class SignedIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        sip()->clearAllSipNotify();
        orvtest::pump(50);
        talkMode("ok");
    }
    void TearDown() override
    {
        sip()->clearAllSipNotify();
        ASSERT_TRUE(orvtest::waitFor([] { return TwoWayAudioSessionCount() == 0; }, 10000));
    }
    // A call on the first channel, listed and announced.
    QArdunSIPObj* call(const QString& notifyID, int channelIndex = 0)
    {
        pushSip(notifyID, channel(channelIndex), QArdunSIPObj::SIP_CALLING);
        EXPECT_TRUE(orvtest::waitFor([&] { return sip()->getSipObj(notifyID) != nullptr; }, 10000));
        return sip()->getSipObj(notifyID);
    }
};

QTemporaryDir* g_dir = nullptr;

} // namespace

TEST_F(SignedIn, CallsAreListedNewestFirstAndFollowTheServer)
{
    QSignalSpy take(sip(), &QArdunSIPInfo::takeSipNotify), list(sip(), &QArdunSIPInfo::sipInfoListChanged);
    QArdunSIPObj* a = call("N-A");
    QArdunSIPObj* b = call("N-B", 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(2, sip()->notifications().size());
    EXPECT_EQ(b, sip()->notifications().first());
    EXPECT_EQ(channel(1), b->channelID());
    const Results announced{{QArdunSIPInfo::SIP_CALLING, ds()->getChannel(channel(0))->channelName()},
                            {QArdunSIPInfo::SIP_CALLING, ds()->getChannel(channel(1))->channelName()}};
    EXPECT_EQ(announced, results(take));
    EXPECT_EQ(2, list.count());

    // A repeated calling notice adds nothing; a first notice in another
    // state creates nothing; a status change is followed.
    QSignalSpy status(a, &QArdunSIPObj::statusChanged);
    pushSip("N-A", channel(0), QArdunSIPObj::SIP_CALLING);
    pushSip("N-C", channel(0), QArdunSIPObj::SIP_MISSING);
    pushSip("N-A", channel(0), QArdunSIPObj::SIP_TIMEOUT);
    ASSERT_TRUE(orvtest::waitFor([&] { return a->status() == QArdunSIPObj::SIP_TIMEOUT; }, 10000));
    EXPECT_EQ(1, status.count());
    EXPECT_EQ(2, sip()->notifications().size());
    EXPECT_EQ(2, take.count());
    EXPECT_EQ(1, g_log->count("get sip object error. notifyID: N-C"));

    // A lost connection marks a waiting call missed, not a talking one.
    sip()->callingChannelDisconnected("N-B");
    EXPECT_EQ(QArdunSIPObj::SIP_MISSING, b->status());
    b->setStatus(QArdunSIPObj::SIP_TALKING);
    sip()->callingChannelDisconnected("N-B");
    EXPECT_EQ(QArdunSIPObj::SIP_TALKING, b->status());

    // A removed channel takes its calls along.
    emit ds()->getChannel(channel(1))->removed(true);
    EXPECT_FALSE(sip()->getSipObj("N-B"));
    QSignalSpy mute(a, &QArdunSIPObj::muteRingChanged);
    a->setMuteRing(true);
    a->setMuteRing(true);
    EXPECT_EQ(1, mute.count());
}

TEST_F(SignedIn, NoticesWithoutAudioOrVideoRightAreDropped)
{
    QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(channel(2));
    ASSERT_TRUE(r);
    struct Case {
        bool video;
        bool audio;
        const char* line;
    } cases[] = {{true, false, "notify sip no access audio right. channel:"},
                 {false, true, "notify sip no access video right. channel:"}};
    for (const Case& c : cases) {
        r->setRights(c.video, true, true, c.audio, true, true, true, true);
        g_log->clear();
        pushSip("N-R", channel(2), QArdunSIPObj::SIP_CALLING);
        ASSERT_TRUE(orvtest::waitFor([&] { return g_log->count(c.line) == 1; }, 10000)) << c.line;
        EXPECT_FALSE(sip()->getSipObj("N-R"));
    }
    r->setRights(true, true, true, true, true, true, true, true);

    // The administrator's rights cover a camera this client does not know:
    // the call is listed, and announced as failed without a name.
    QSignalSpy take(sip(), &QArdunSIPInfo::takeSipNotify);
    pushSip("N-X", "no-such-channel", QArdunSIPObj::SIP_CALLING);
    ASSERT_TRUE(orvtest::waitFor([] { return sip()->getSipObj("N-X") != nullptr; }, 10000));
    EXPECT_EQ((Results{{QArdunSIPInfo::SIP_FAIL, QString()}}), results(take));
    EXPECT_EQ(1, g_log->count("get sip channel object error. channel id: no-such-channel"));
    // Accepting it finds no camera to talk to and leaves it listed.
    sip()->startSipTalking("N-X");
    EXPECT_TRUE(sip()->talkingChannelID().isEmpty());
    EXPECT_TRUE(sip()->getSipObj("N-X"));
    EXPECT_EQ(0, TwoWayAudioSessionCount());
}

TEST_F(SignedIn, AcceptedCallTalksInSipModeUntilTheCameraHangsUp)
{
    QSignalSpy take(sip(), &QArdunSIPInfo::takeSipNotify), other(sip(), &QArdunSIPInfo::closeAnoterTwoWayAudio);
    QArdunSIPObj* c = call("N-T");
    ASSERT_TRUE(c);
    const QString timeText = c->timeText();
    sip()->startSipTalking("N-T");
    EXPECT_EQ(1, other.count());
    EXPECT_EQ(channel(0), sip()->talkingChannelID());
    EXPECT_EQ(timeText, sip()->talkingTimetext());
    EXPECT_FALSE(sip()->getSipObj("N-T")); // accepted: no longer waiting
    ASSERT_TRUE(orvtest::waitFor([] { return uploads().size() == 1 && uploads().at(0).toObject().value("bytes").toInt() > 20000; }, 15000));
    const QJsonObject up = uploads().at(0).toObject();
    EXPECT_EQ("1", up.value("sip_conn").toString().toStdString());
    EXPECT_EQ("N-T", up.value("sip_notify_id").toString().toStdString());
    EXPECT_EQ(channel(0), up.value("guid").toString());
    EXPECT_EQ(16192, up.value("lead_in_zeros").toInt());
    EXPECT_TRUE(sawResult(take, QArdunSIPInfo::SIP_SUCCESS));

    // The camera hangs up: the talk ends and the upload stops.
    take.clear();
    pushSip("N-T", channel(0), QArdunSIPObj::SIP_MISSING);
    ASSERT_TRUE(orvtest::waitFor([] { return sip()->talkingChannelID().isEmpty(); }, 10000));
    EXPECT_EQ((Results{{QArdunSIPInfo::SIP_CAMERA_USER_DENY, ds()->getChannel(channel(0))->channelName()}}),
              outcomes(take));
    ASSERT_TRUE(orvtest::waitFor([] { return !uploads().at(0).toObject().value("active").toBool(); }, 10000));
    ASSERT_TRUE(orvtest::waitFor([] { return TwoWayAudioSessionCount() == 0; }, 10000)); // released at its end
    EXPECT_EQ(0, g_log->count(ds()->getSessionId())); // the session id reaches no log line
}

TEST_F(SignedIn, BusyCameraRevokedRightsAndMissingInputEndTheTalk)
{
    QSignalSpy take(sip(), &QArdunSIPInfo::takeSipNotify);
    const QString name = ds()->getChannel(channel(0))->channelName();

    talkMode("busy");
    ASSERT_TRUE(call("N-1"));
    take.clear();
    sip()->startSipTalking("N-1");
    ASSERT_TRUE(orvtest::waitFor([&] { return sawResult(take, QArdunSIPInfo::SIP_OCCUPIED); }, 10000));
    EXPECT_TRUE(sip()->talkingChannelID().isEmpty());
    ASSERT_TRUE(orvtest::waitFor([] { return TwoWayAudioSessionCount() == 0; }, 10000)); // no end follows a refusal

    talkMode("ok");
    ASSERT_TRUE(call("N-2"));
    ASSERT_TRUE(call("N-3"));
    ASSERT_TRUE(call("N-4", 1));
    sip()->startSipTalking("N-2");
    ASSERT_TRUE(orvtest::waitFor([] { return uploads().size() == 1; }, 15000));
    take.clear();
    QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(channel(0));
    ASSERT_TRUE(r);
    r->setRights(true, true, true, false, true, true, true, true);
    emit ds()->accessright()->someChannelRightChanged();
    EXPECT_EQ((Results{{QArdunSIPInfo::SIP_NO_PERMISSION, QString()}}), outcomes(take));
    EXPECT_TRUE(sip()->talkingChannelID().isEmpty());
    EXPECT_FALSE(sip()->getSipObj("N-3")); // that channel's other call goes too
    EXPECT_TRUE(sip()->getSipObj("N-4"));
    r->setRights(true, true, true, true, true, true, true, true);
    ASSERT_TRUE(orvtest::waitFor([] { return TwoWayAudioSessionCount() == 0; }, 10000));

    setTalkInput(TalkInput::NoDevice);
    take.clear();
    sip()->startSipTalking("N-4");
    ASSERT_TRUE(orvtest::waitFor([&] { return !take.isEmpty(); }, 10000));
    EXPECT_EQ((Results{{QArdunSIPInfo::SIP_AUDIO_DEVICE_ERROR, ds()->getChannel(channel(1))->channelName()}}),
              results(take));
    EXPECT_TRUE(sip()->talkingChannelID().isEmpty());
    ASSERT_TRUE(orvtest::waitFor([] { return TwoWayAudioSessionCount() == 0; }, 10000));
    setTalkInput(TalkInput::PcmFile, g_dir->filePath("speech.pcm"));
    EXPECT_EQ(1u, uploads().size());
}

TEST_F(SignedIn, TimeTextsAndTalkTime)
{
    const QDateTime at(QDate(2024, 3, 2), QTime(14, 3, 7));
    QArdunSIPObj obj("ch", "N", at, nullptr);
    ASSERT_FALSE(ds()->dateFormat().isEmpty());
    EXPECT_EQ(QDate(2024, 3, 2).toString(ds()->dateFormat()) + " 14:03:07", obj.timeText());
    if (ds()->dateFormat() == QLatin1String("yyyy/MM/dd")) {
        EXPECT_EQ("2024/03/02 14:03:07", obj.timeText().toStdString());
    }

    qint64 now = 1000;
    ASSERT_TRUE(call("N-C"));
    sip()->setClock([&] { return now; });
    sip()->startSipTalking("N-C");
    now += 3725 * 1000;
    EXPECT_EQ("01:02:05", sip()->getSipTalkingTime().toStdString());
    now += 24 * 3600 * 1000;
    EXPECT_EQ("01:02:05", sip()->getSipTalkingTime().toStdString());
    sip()->stopSipTalking();
    sip()->setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    // A second manager (QML may create one) leaves the first one's talks alone.
    ASSERT_TRUE(call("N-D"));
    sip()->startSipTalking("N-D");
    const int sessions = TwoWayAudioSessionCount();
    { QArdunSIPInfo other; }
    EXPECT_EQ(sessions, TwoWayAudioSessionCount());
    EXPECT_TRUE(sip()->isTalking());
}

TEST_F(SignedIn, QmlReadsTheCallListAndEnumerations)
{
    ASSERT_TRUE(call("N-Q"));
    qmlRegisterType<QArdunSIPInfo>("com.zolt.ardundata", 1, 0, "QArdunSIPInfo");
    qmlRegisterType<QArdunSIPObj>("com.zolt.ardundata", 1, 0, "QArdunSIPObj");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("sipInfo", sip());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import com.zolt.ardundata 1.0
        QtObject {
            property int count: sipInfo.sipInfoList.length
            property string notify: sipInfo.sipInfoList[0].notifyID
            property int status: sipInfo.sipInfoList[0].status
            property string text: sipInfo.sipInfoList[0].timeText
            property bool mute: sipInfo.sipInfoList[0].muteRing
            property string talking: sipInfo.talkingChannelID + sipInfo.talkingTimetext
            property int busy: QArdunSIPInfo.SIP_OCCUPIED
            property int missing: QArdunSIPObj.SIP_MISSING
            property var obj: sipInfo.getSipObj("N-Q")
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(1, root->property("count").toInt());
    EXPECT_EQ("N-Q", root->property("notify").toString().toStdString());
    EXPECT_EQ(0, root->property("status").toInt());
    EXPECT_FALSE(root->property("text").toString().isEmpty());
    EXPECT_EQ(2, root->property("busy").toInt());
    EXPECT_EQ(2, root->property("missing").toInt());
    EXPECT_EQ(sip()->getSipObj("N-Q"), root->property("obj").value<QObject*>());
}

int main(int argc, char** argv)
{
    orvtest::LogCapture log(QtDebugMsg, true);
    g_log = &log;
    QTemporaryDir dir;
    g_dir = &dir;
    // Speech for the talks: half a second of noise-like samples, then silence.
    QByteArray pcm(8000, '\0');
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char((i * 37) & 0x7f);
    QFile f(dir.filePath("speech.pcm"));
    f.open(QIODevice::WriteOnly);
    f.write(pcm);
    f.close();
    setTalkInput(TalkInput::PcmFile, f.fileName());
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {});
}
