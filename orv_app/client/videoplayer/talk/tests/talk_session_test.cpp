// Talk sessions against the simulator's putaudiostream.cgi: the request URLs,
// the verification answers and what they report, the SIP upload of raw PCM
// after its silence lead-in, the input level and the microphone gate,
// stopping, sessions without an input device, and encoded talk (G.726, G.711
// mu-law) captured from a private PulseAudio server's pipe source that plays
// tones made by ffmpeg, decoded again by ffmpeg.
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "pulsenullsink.h"
#include "serveragent/proxyconfig.h"
#include "videoplayer/talk/audioinfo.h"
#include "videoplayer/talk/ctwowayaudiozolt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::LogCapture* g_log = nullptr;
orvtest::PulseNullSink* g_pulse = nullptr;
QString g_micFifo; // the pipe source's input; empty without PulseAudio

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
    void init(const std::string& guid = "ch-1", bool sip = true, std::optional<std::string> notify = "N-1",
              int audioType = 0)
    {
        talk->Init("Brand", "Model", "127.0.0.1", g_sim->httpPort(), "admin", "secret", guid, false, audioType, sip,
                   notify, "orvpro", 0, false, nullptr);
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

// The first upload has received `bytes` bytes.
bool uploadReached(qsizetype bytes)
{
    return orvtest::waitFor(
        [&] {
            const QJsonArray up = talkState().value("uploads").toArray();
            return !up.isEmpty() && up.at(0).toObject().value("bytes").toInt() >= bytes;
        },
        15000);
}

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
    ASSERT_TRUE(uploadReached(16192 + pcm.size()));
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    EXPECT_EQ(nullptr, s.talk); // released from its callback
    EXPECT_EQ(0, TwoWayAudioSessionCount());
    const std::vector<std::pair<int, int>> expected{{8, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(expected, s.notes);
    EXPECT_GT(s.levels, 10);
    EXPECT_EQ(18, s.maxLevel); // the mean magnitude of the tone (4828 of 32768) on the 0-100 scale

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

TEST(TalkCapture, AudioInfoKeepsTheLastChunksPeakForEachSampleFormat)
{
    auto format = [](QAudioFormat::SampleFormat sample, int channels) {
        QAudioFormat f;
        f.setSampleRate(8000);
        f.setChannelCount(channels);
        f.setSampleFormat(sample);
        return f;
    };
    auto bytesOf = [](auto... values) {
        QByteArray out;
        (out.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
        return out;
    };
    struct Case {
        const char* name;
        QAudioFormat format;
        QByteArray chunk;
        uint32_t max;
        double level;
    } cases[] = {
        {"u8", format(QAudioFormat::UInt8, 1), bytesOf(uint8_t(10), uint8_t(200), uint8_t(51)), 255, 200 / 255.0},
        {"s16 negative peak", format(QAudioFormat::Int16, 1), bytesOf(int16_t(100), int16_t(-16384)), 32767,
         16384 / 32767.0},
        {"s16 stereo, odd byte ignored", format(QAudioFormat::Int16, 2),
         bytesOf(int16_t(5), int16_t(-300), int16_t(32767)), 32767, 300 / 32767.0},
        {"s32", format(QAudioFormat::Int32, 1), bytesOf(int32_t(-1073741824)), 2147483647, 1073741824 / 2147483647.0},
        {"float beyond full scale", format(QAudioFormat::Float, 1), bytesOf(0.25f, -2.0f), 2147483647, 1.0},
    };
    for (const Case& c : cases) {
        AudioInfo info(c.format, nullptr);
        info.open(QIODevice::WriteOnly);
        int updates = 0;
        QObject::connect(&info, &AudioInfo::update, [&] { ++updates; });
        EXPECT_EQ(c.chunk.size(), info.write(c.chunk)) << c.name;
        EXPECT_EQ(c.max, info.maxAmplitude()) << c.name;
        EXPECT_NEAR(c.level, info.level(), 1e-6) << c.name;
        EXPECT_EQ(1, updates) << c.name;
    }
}

TEST(TalkSession, InputLevelFollowsTheMeterAndTheGateSendsSilence)
{
    const QByteArray sine = tone();
    QByteArray full(sine.size(), Qt::Uninitialized); // 32767 throughout
    for (qsizetype i = 0; i < full.size(); i += 2) {
        full[i] = '\xff';
        full[i + 1] = '\x7f';
    }
    // Mean magnitude 18 or the peak in dB (8000 of 32767 is -12.2 dBFS: 76);
    // full scale: 124 (the mean meter is not clamped) or 100; the gate keeps
    // the microphone's level but sends silence.
    struct Case {
        const QByteArray* pcm;
        bool peakMeter;
        bool gateOpen;
        int level;
    } cases[] = {{&sine, false, true, 18}, {&sine, true, true, 76}, {&sine, false, false, 18},
                 {&full, false, true, 124}, {&full, true, true, 100}};
    for (const Case& c : cases) {
        const QByteArray& pcm = *c.pcm;
        setTalkInput(TalkInput::PcmFile, writePcm(pcm));
        talkMode({{"mode", "ok"}});
        Session s(sid());
        s.init("ch-5");
        s.talk->SetPeakLevelMeterEnabled(c.peakMeter);
        s.talk->SetMicTransmitting(c.gateOpen);
        ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
        ASSERT_TRUE(uploadReached(16192 + pcm.size()));
        s.talk->Stop();
        ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
        EXPECT_EQ(c.level, s.maxLevel) << c.peakMeter << c.gateOpen;
        const QByteArray audio = QByteArray::fromBase64(
            talkState().value("uploads").toArray().at(0).toObject().value("audio").toString().toLatin1());
        ASSERT_GE(audio.size(), pcm.size());
        if (c.gateOpen)
            EXPECT_EQ(pcm, audio.left(pcm.size()));
        else
            EXPECT_EQ(QByteArray(pcm.size(), '\0'), audio.left(pcm.size()));
    }
}

namespace {

// Plays `ms` of ffmpeg's lavfi `source` (an expression of t) into the
// microphone at its real pace and waits for the end, keeping the event loop
// turning.
bool playIntoMicrophone(const QString& expression, int ms)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                  QStringLiteral("aevalsrc=%1:s=8000:d=%2").arg(expression).arg(ms / 1000.0), "-f", "s16le", "-ac",
                  "1", "-ar", "8000", "-y", g_micFifo});
    if (!ffmpeg.waitForStarted(5000))
        return false;
    orvtest::waitFor([&] { return ffmpeg.state() == QProcess::NotRunning; }, ms + 60000);
    return ffmpeg.state() == QProcess::NotRunning && ffmpeg.exitCode() == 0;
}

// What ffmpeg decodes from `bytes` in the raw format `inputArgs`.
std::vector<int16_t> decoded(const QByteArray& bytes, const QStringList& inputArgs)
{
    const QString file = g_dir->filePath("talk.enc");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-v", "error"} + inputArgs + QStringList{"-i", file, "-f", "s16le", "-"});
    ffmpeg.waitForFinished(30000);
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    std::vector<int16_t> out(size_t(pcm.size() / 2));
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

// The tone's stretch of decoded audio: the 50 ms blocks whose RMS is above
// `floor`, from the first to the last such block.
struct ToneStretch {
    size_t first = 0;
    size_t samples = 0;
    double frequency = 0; // from the zero crossings
};

ToneStretch findTone(const std::vector<int16_t>& pcm, double floor)
{
    const size_t block = 400;
    size_t first = SIZE_MAX, last = 0;
    for (size_t at = 0; at + block <= pcm.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i)
            sum += double(pcm[i]) * pcm[i];
        if (std::sqrt(sum / block) > floor) {
            first = std::min(first, at);
            last = at + block;
        }
    }
    ToneStretch t;
    if (first == SIZE_MAX)
        return t;
    t.first = first;
    t.samples = last - first;
    // Inside the stretch, away from its edges.
    const size_t from = first + 2 * block, to = last > 2 * block ? last - 2 * block : 0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            ++crossings;
    if (to > from)
        t.frequency = crossings / 2.0 / (double(to - from) / 8000.0);
    return t;
}

// Power at `hz` over all power in `pcm[from, from + n)`, in dB (Goertzel).
double toneToRestDb(const std::vector<int16_t>& pcm, size_t from, size_t n, double hz)
{
    const double w = 2 * M_PI * hz / 8000.0, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (size_t i = from; i < from + n; ++i) {
        const double s0 = pcm[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(pcm[i]) * pcm[i];
    }
    const double tonePower = 2 * (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(n);
    return 10 * std::log10(tonePower / std::max(1.0, total - tonePower));
}

struct Codec {
    const char* name;
    int audioType;
    QStringList decodeArgs;
    int bytesPerSecond;
};

const Codec g726{"g726", 1, {"-f", "g726", "-code_size", "4", "-sample_rate", "8000"}, 4000};
const Codec mulaw{"mulaw", 5, {"-f", "mulaw", "-ar", "8000", "-ac", "1"}, 8000};

// One encoded talk: streaming first, then `ms` of `expression` into the
// microphone, a little silence, stop; returns the audio the server kept.
QByteArray talkThroughMicrophone(const Codec& codec, const QString& expression, int ms, bool gateOpen = true,
                                 bool noiseReduction = false, int* maxLevel = nullptr)
{
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init("ch-6", false, std::nullopt, codec.audioType);
    s.talk->SetNoiseReductionEnabled(noiseReduction);
    s.talk->SetMicTransmitting(gateOpen);
    EXPECT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming)) << codec.name;
    EXPECT_TRUE(playIntoMicrophone(expression, ms)) << codec.name;
    orvtest::pump(500);
    if (s.talk)
        s.talk->Stop();
    EXPECT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded)) << codec.name;
    const std::vector<std::pair<int, int>> expected{{8, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(expected, s.notes) << codec.name;
    if (maxLevel)
        *maxLevel = s.maxLevel;
    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_EQ("0", up.value("sip_conn").toString().toStdString());
    EXPECT_EQ(16192, up.value("lead_in_zeros").toInt());
    return QByteArray::fromBase64(up.value("audio").toString().toLatin1());
}

} // namespace

TEST(TalkEncoded, MicrophoneToneArrivesEncodedAtItsPitchAndRate)
{
    ASSERT_FALSE(g_micFifo.isEmpty()) << "no PulseAudio server with a pipe source";
    setTalkInput(TalkInput::Microphone);
    for (const Codec* codec : {&g726, &mulaw}) {
        // Two seconds of tone, then the microphone goes on with silence.
        const QByteArray audio = talkThroughMicrophone(*codec, "0.25*sin(2*PI*1000*t)*lt(t\\,2)", 3000);
        const std::vector<int16_t> pcm = decoded(audio, codec->decodeArgs);
        ASSERT_FALSE(pcm.empty()) << codec->name;
        // 4 bits (G.726 at 32 kbit/s) or 8 bits (mu-law) a sample at 8000 Hz.
        EXPECT_EQ(size_t(audio.size()) * 8000 / size_t(codec->bytesPerSecond), pcm.size()) << codec->name;
        const ToneStretch t = findTone(pcm, 2000);
        EXPECT_NEAR(1000.0, t.frequency, 10.0) << codec->name;
        // The whole two seconds, nothing lost or sent twice (a block of
        // slack at either end).
        EXPECT_NEAR(16000.0, double(t.samples), 800.0) << codec->name;
    }
}

TEST(TalkEncoded, GateSendsSilenceAndNoiseReductionRaisesTheToneOverTheNoise)
{
    ASSERT_FALSE(g_micFifo.isEmpty()) << "no PulseAudio server with a pipe source";
    setTalkInput(TalkInput::Microphone);
    int level = 0;
    const QByteArray gated = talkThroughMicrophone(mulaw, "0.25*sin(2*PI*1000*t)", 1000, false, false, &level);
    EXPECT_GE(level, 10) << "the meter shows the microphone behind the gate";
    const std::vector<int16_t> silence = decoded(gated, mulaw.decodeArgs);
    ASSERT_GT(silence.size(), 4000u);
    EXPECT_EQ(0u, findTone(silence, 50).samples) << "nothing but silence behind the gate";

    const QString noisy = "0.1*sin(2*PI*1000*t)+0.1*(2*random(0)-1)"; // 1.8 dB
    const std::vector<int16_t> plain = decoded(talkThroughMicrophone(mulaw, noisy, 3000), mulaw.decodeArgs);
    const std::vector<int16_t> cleaned =
        decoded(talkThroughMicrophone(mulaw, noisy, 3000, true, true), mulaw.decodeArgs);
    const ToneStretch a = findTone(plain, 1000), b = findTone(cleaned, 300);
    ASSERT_GT(a.samples, 16000u);
    ASSERT_GT(b.samples, 16000u);
    // The last second: the denoiser has settled by then.
    const double before = toneToRestDb(plain, a.first + a.samples - 8000, 8000, 1000);
    const double after = toneToRestDb(cleaned, b.first + b.samples - 8000, 8000, 1000);
    // Half the output is the dry signal, so the gain stays modest (about 1 dB
    // here).
    EXPECT_GT(after, before + 0.5) << before << " dB -> " << after << " dB";
}

TEST(TalkEncoded, RefusedSessionLeavesNoRecordingStream)
{
    ASSERT_FALSE(g_micFifo.isEmpty()) << "no PulseAudio server with a pipe source";
    setTalkInput(TalkInput::Microphone);
    auto sourceOutputs = [] {
        QByteArray out;
        g_pulse->pactl({"list", "short", "source-outputs"}, &out);
        return out.trimmed();
    };
    talkMode({{"mode", "refuse"}, {"code", -7}});
    Session s(sid());
    s.releaseAtEnd = false;
    s.init("ch-7", false, std::nullopt, g726.audioType);
    ASSERT_TRUE(orvtest::waitFor([&] { return !sourceOutputs().isEmpty(); }, 10000)) << "capture runs";
    ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 10000));
    EXPECT_EQ(std::make_pair(10, -7), s.notes.front());
    ReleaseTwoWayAudio(s.talk);
    s.talk = nullptr;
    EXPECT_TRUE(orvtest::waitFor([&] { return sourceOutputs().isEmpty(); }, 10000)) << sourceOutputs().toStdString();
}

TEST(TalkEncoded, UnknownAudioTypeReportsTwoAndSendsNoRawAudio)
{
    const QByteArray pcm = tone();
    setTalkInput(TalkInput::PcmFile, writePcm(pcm));
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init("ch-8", false, std::nullopt, 7);
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    orvtest::pump(1500);
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    const std::vector<std::pair<int, int>> expected{{2, -1}, {8, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(expected, s.notes);
    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_EQ(16192, up.value("bytes").toInt()) << "the lead-in only";
}

int main(int argc, char** argv)
{
    // The microphone: a pipe source of a private PulseAudio server, made
    // the default input before Qt Multimedia first looks.
    orvtest::PulseNullSink pulse;
    g_pulse = &pulse;
    QTemporaryDir micDir;
    if (pulse.ready()) {
        const QString fifo = micDir.filePath("mic.fifo"); // made by the module
        if (pulse.pactl({"load-module", "module-pipe-source", "source_name=orvmic", "file=" + fifo, "format=s16le",
                         "rate=8000", "channels=1"}) &&
            pulse.pactl({"set-default-source", "orvmic"}))
            g_micFifo = fifo;
    }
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
