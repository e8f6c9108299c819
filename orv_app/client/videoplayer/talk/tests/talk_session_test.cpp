// Talk sessions against the simulator's putaudiostream.cgi: the request URLs,
// the verification answers and what they report, the SIP upload of raw PCM
// after its silence lead-in, stopping, and sessions without an input device.
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "serveragent/proxyconfig.h"
#include "videoplayer/talk/ctwowayaudiozolt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::LogCapture* g_log = nullptr;

QJsonObject talkState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/talk"))).object();
}

void talkMode(const QJsonObject& body)
{
    g_sim->control("DELETE", "/talk");
    g_sim->control("POST", "/talk", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// One session and the notifications it delivered, in order.
struct Session {
    ITwoWayAudioInterface* talk = nullptr;
    std::vector<std::pair<int, int>> notes;
    int levels = 0;
    int maxLevel = 0;
    bool releaseAtEnd = true;

    explicit Session(const std::string& credential) : talk(CreateTwoWayAudio(credential))
    {
        talk->SetNotifyCallback([this](ITwoWayAudioInterface::eTwoWayAudioNotify kind, int value,
                                       ITwoWayAudioInterface* from) {
            if (kind == ITwoWayAudioInterface::eNotifyInputLevel) {
                ++levels;
                maxLevel = std::max(maxLevel, value);
                EXPECT_EQ(nullptr, from);
                return;
            }
            EXPECT_EQ(talk, from);
            notes.emplace_back(int(kind), value);
            if (kind == ITwoWayAudioInterface::eNotifyUploadEnded && releaseAtEnd) {
                ReleaseTwoWayAudio(talk); // the owner's contract: released from its own callback
                talk = nullptr;
            }
        });
    }
    ~Session()
    {
        if (talk)
            ReleaseTwoWayAudio(talk);
    }
    void init(const std::string& guid = "ch-1", bool sip = true, std::optional<std::string> notify = "N-1")
    {
        talk->Init("Brand", "Model", "127.0.0.1", g_sim->httpPort(), "admin", "secret", guid, false, 0, sip, notify,
                   "orvpro", 0, false, nullptr);
    }
    bool has(int kind) const
    {
        for (auto& n : notes)
            if (n.first == kind)
                return true;
        return false;
    }
    bool waitFor(int kind, int ms = 10000)
    {
        return orvtest::waitFor([&] { return has(kind); }, ms);
    }
};

std::string sid()
{
    return orvsim::adminSessionId(g_sim->httpPort());
}

// Two seconds of a 1 kHz tone, 16-bit mono at 8000 Hz.
QByteArray tone()
{
    QByteArray pcm(2 * 16000, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < 16000; ++i)
        s[i] = int16_t(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
    return pcm;
}

QTemporaryDir* g_dir = nullptr;

QString writePcm(const QByteArray& pcm)
{
    const QString path = g_dir->filePath("tone.pcm");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pcm);
    return path;
}

} // namespace

TEST(TalkUrls, CredentialKeyPortAndEncodedValues)
{
    setTalkInput(TalkInput::NoDevice); // Init stops before any request
    struct Case {
        const char* credential;
        bool https;
        int port;
        int nas;
        bool zsauth;
        std::optional<std::string> notify;
        const char* guid;
        const char* url;
    } cases[] = {
        {"S1", false, 80, 0, false, std::nullopt, "ch-1",
         "http://cam.example/orvpro/apis/putaudiostream.cgi?sid=S1&guid=ch-1&sip_conn=1&sip_notify_id=none"},
        {"S1", true, 443, 0, true, "N1", "ch-1",
         "https://cam.example/orvpro/apis/putaudiostream.cgi?zsauth_type=0&zsauth_token=S1&guid=ch-1&sip_conn=1&"
         "sip_notify_id=N1"},
        {"S1", false, 443, 0, false, "", "ch 1/2",
         "http://cam.example:443/orvpro/apis/putaudiostream.cgi?sid=S1&guid=ch%201%2F2&sip_conn=1&sip_notify_id="},
        {"a.ZOLT_JWS=b+c", true, 8443, 0, true, "N1", "ch-1",
         "https://cam.example:8443/orvpro/apis/putaudiostream.cgi?zsauth_type=1&zsauth_token=a.ZOLT_JWS%3Db%2Bc&"
         "guid=ch-1&sip_conn=1&sip_notify_id=N1"},
        {"a.ZOLT_JWS", false, 8080, 3, true, "N1", "ch-1",
         "http://cam.example:8080/orvpro/apis/putaudiostream.cgi?zsauth_type=3&zsauth_token=a.ZOLT_JWS&guid=ch-1&"
         "sip_conn=1&sip_notify_id=N1"},
    };
    for (const Case& c : cases) {
        CTwoWayAudioZolt talk(c.credential);
        talk.Init("B", "M", "cam.example", c.port, "u", "p", c.guid, c.https, 0, true, c.notify, "orvpro", c.nas,
                  c.zsauth, nullptr);
        EXPECT_EQ(c.url, talk.verificationUrl()) << c.url;
        talk.UnInit();
    }
}

TEST(TalkSession, SipUploadSendsTheLeadInThenTheCapturedPcm)
{
    const QByteArray pcm = tone();
    setTalkInput(TalkInput::PcmFile, writePcm(pcm));
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyVerifyOK));
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            const QJsonArray up = talkState().value("uploads").toArray();
            return !up.isEmpty() && up.at(0).toObject().value("bytes").toInt() >= 16192 + pcm.size();
        },
        15000));
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    EXPECT_EQ(nullptr, s.talk); // released from its callback
    EXPECT_EQ(0, TwoWayAudioSessionCount());
    const std::vector<std::pair<int, int>> expected{{8, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(expected, s.notes);
    EXPECT_GT(s.levels, 10);
    EXPECT_GT(s.maxLevel, 20); // the tone's level, 8000 of 32767

    const QJsonObject verify = talkState().value("verifications").toArray().at(0).toObject();
    EXPECT_EQ("1", verify.value("sip_conn").toString().toStdString());
    EXPECT_EQ("N-1", verify.value("sip_notify_id").toString().toStdString());
    EXPECT_EQ("sid", verify.value("credential_key").toString().toStdString());
    EXPECT_EQ("127.0.0.1:" + std::to_string(g_sim->httpPort()), verify.value("host_header").toString().toStdString());

    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_TRUE(up.value("chunked").toBool());
    EXPECT_EQ("1", up.value("sip_conn").toString().toStdString());
    EXPECT_EQ(16192, up.value("lead_in_zeros").toInt());
    EXPECT_FALSE(up.value("active").toBool());
    EXPECT_NE("end of body", up.value("ended").toString().toStdString()); // aborted, never ended as complete
    // The upload token is percent-encoded ("+/=" at its end).
    EXPECT_TRUE(up.value("raw_query").toString().contains("%2B%2F%3D"));
    // Capture began at Init: the first audio bytes are the file's first bytes.
    const QByteArray audio = QByteArray::fromBase64(up.value("audio").toString().toLatin1());
    ASSERT_GE(audio.size(), pcm.size());
    EXPECT_EQ(pcm, audio.left(pcm.size()));
    EXPECT_EQ(0, g_log->count(QString::fromStdString(sid()))); // the session id reaches no log line
}

TEST(TalkSession, VerificationAnswersReportTheirCodes)
{
    setTalkInput(TalkInput::PcmFile, writePcm(tone()));
    struct Case {
        const char* mode;
        int code;
        int kind;
        int value;
    } cases[] = {
        {"busy", 0, 9, -10001}, {"refuse", -3, 10, -3}, {"nonnumeric", 0, 10, -1}, {"noreturn", 0, 10, -1},
        {"garbage", 0, 10, -1}, {"404", 0, 5, 22},      {"split", 0, 8, 0},
    };
    for (const Case& c : cases) {
        talkMode({{"mode", c.mode}, {"code", c.code}});
        Session s(sid());
        s.releaseAtEnd = false;
        s.init();
        ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 10000)) << c.mode;
        EXPECT_EQ(std::make_pair(c.kind, c.value), s.notes.front()) << c.mode;
        if (c.kind != 8) {
            orvtest::pump(400);
            EXPECT_EQ(1u, s.notes.size()) << c.mode; // no upload after a refusal
            EXPECT_TRUE(talkState().value("uploads").toArray().isEmpty()) << c.mode;
        } else {
            ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming)) << c.mode;
        }
    }
    // A session id the server does not know: HTTP 401, a transport failure.
    talkMode({{"mode", "ok"}});
    Session s("not-a-session");
    s.init();
    ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 10000));
    EXPECT_EQ(std::make_pair(5, 22), s.notes.front());
}

TEST(TalkSession, BusyWhileAnotherUploadRunsAndStopBeforeVerifying)
{
    setTalkInput(TalkInput::PcmFile, writePcm(tone()));
    talkMode({{"mode", "ok"}});
    Session first(sid());
    first.init("ch-2");
    ASSERT_TRUE(first.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    Session second(sid());
    second.releaseAtEnd = false;
    second.init("ch-2");
    ASSERT_TRUE(orvtest::waitFor([&] { return !second.notes.empty(); }, 10000));
    EXPECT_EQ(std::make_pair(9, -10001), second.notes.front());

    // The server closes the upload: the session reports its end.
    first.talk->Stop();
    ASSERT_TRUE(first.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));

    // Stop while the server stays silent: the verification is aborted at
    // once, UnInit does not wait for the server, nothing follows it.
    talkMode({{"mode", "silent"}});
    Session silent(sid());
    silent.releaseAtEnd = false;
    silent.init("ch-3");
    orvtest::pump(300);
    silent.talk->Stop();
    ASSERT_TRUE(orvtest::waitFor([&] { return !silent.notes.empty(); }, 5000));
    EXPECT_EQ(5, silent.notes.front().first);
    Session waiting(sid());
    waiting.init("ch-4");
    orvtest::pump(300);
    QElapsedTimer t;
    t.start();
    ReleaseTwoWayAudio(waiting.talk);
    EXPECT_LT(t.elapsed(), 3000);
    waiting.talk = nullptr;
    orvtest::pump(300);
    EXPECT_TRUE(waiting.notes.empty());
}

TEST(TalkSession, NoInputDeviceReportsElevenAndAsksNothing)
{
    setTalkInput(TalkInput::NoDevice);
    talkMode({{"mode", "ok"}});
    g_log->clear();
    Session s(sid());
    s.releaseAtEnd = false;
    s.init();
    ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 5000));
    EXPECT_EQ(std::make_pair(11, -1), s.notes.front());
    orvtest::pump(300);
    EXPECT_TRUE(talkState().value("verifications").toArray().isEmpty());
    EXPECT_EQ(1, g_log->count("two way audio initalize local pc audio device error."));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    orvtest::LogCapture log(QtDebugMsg, false);
    g_log = &log;
    QTemporaryDir dir;
    g_dir = &dir;
    g_sim = orvsim::Simulator::start("demo");
    if (!g_sim)
        return 1;
    const int rc = RUN_ALL_TESTS();
    StopAllTwoWayAudio();
    g_sim->stop();
    return rc;
}
