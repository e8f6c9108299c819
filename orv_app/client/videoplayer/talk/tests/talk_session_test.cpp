// Talk sessions against the simulator's putaudiostream.cgi: the request URLs,
// the verification answers and what they report, the SIP upload of raw PCM
// after its silence lead-in, the input meter and the microphone gate,
// stopping, sessions without an input device or encoder, and G.711 encoding
// on the upload worker. The microphone is a raw PCM file played at its pace.
#include "talktestsupport.h"
#include "childprocess.h"
#include "serveragent/proxyconfig.h"
#include "videoplayer/talk/audioinfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace talktest;

// Each row gives a credential and server settings with the exact URL they must produce. With
// zsauth off the credential goes out as sid, otherwise as zsauth_token. A non-zero nas value then
// becomes zsauth_type even for a ZOLT_JWS token. With nas 0 the type is 1 for such a token and 0
// for a plain one.
TEST(TalkUrls, CredentialKeyPortAndEncodedValues)
{
    setTalkInput(TalkInput::NoDevice); // Init stops before any request
    struct Case {
        const char* credential;
        bool https;
        // The port appears in the URL only when it is not the scheme's default: 80 is dropped for
        // http and 443 for https, but http on 443 keeps ":443".
        int port;
        int nas;
        bool zsauth;
        // std::nullopt must come out as "none" and an empty text as an empty value, so the two
        // cannot be merged.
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
        // A plain session id, a token and a notice id from a server are
        // encoded as well: none of them may add or cut a parameter.
        {"s+d/1=&x", false, 80, 0, false, "N&sid=evil#1", "ch-1",
         "http://cam.example/orvpro/apis/putaudiostream.cgi?sid=s%2Bd%2F1%3D%26x&guid=ch-1&sip_conn=1&"
         "sip_notify_id=N%26sid%3Devil%231"},
        {"tok+/=", false, 80, 3, true, "N1", "ch-1",
         "http://cam.example/orvpro/apis/putaudiostream.cgi?zsauth_type=3&zsauth_token=tok%2B%2F%3D&guid=ch-1&"
         "sip_conn=1&sip_notify_id=N1"},
    };
    for (const Case& c : cases) {
        // The session is built directly on the stack, so it ends with UnInit() and not with
        // ReleaseTwoWayAudio(), which would delete it.
        CTwoWayAudioZolt talk(c.credential);
        talk.Init("B", "M", "cam.example", c.port, "u", "p", c.guid, c.https, 0, true, c.notify, "orvpro", c.nas,
                  c.zsauth, nullptr);
        EXPECT_EQ(c.url, talk.verificationUrl()) << c.url;
        // The upload URL carries the same encoded values.
        const std::string url = c.url, tail = url.substr(url.find("&sip_conn="));
        // The upload URL is compared in two pieces, up to "&sip_conn=" and from there to the end.
        // What uploadUrl(7) puts between them is left open.
        EXPECT_EQ(talk.uploadUrl(7).substr(0, url.find("&sip_conn=")), url.substr(0, url.find("&sip_conn="))) << c.url;
        EXPECT_TRUE(talk.uploadUrl(7).ends_with(tail)) << talk.uploadUrl(7);
        talk.UnInit();
    }
}

// Walks one SIP session from Init to release, then checks it from three sides: the notifications,
// what the server recorded and the log.
TEST(TalkSession, SipUploadSendsTheLeadInThenTheCapturedPcm)
{
    const QByteArray pcm = tone();
    setTalkInput(TalkInput::PcmFile, writePcm(pcm));
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyVerifyOK));
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    // Raw PCM keeps its size on the wire, so the server must count 16192 lead-in bytes plus 32000
    // bytes of tone, 48192 in all, before Stop() may cut the upload.
    ASSERT_TRUE(uploadReached(16192 + pcm.size()));
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    EXPECT_EQ(nullptr, s.talk); // released from its callback
    EXPECT_EQ(0, TwoWayAudioSessionCount());
    const std::vector<std::pair<int, int>> expected{{8, 0}, {0, 0}, {1, 0}};
    // The comparison is exact, so an extra, missing or reordered notification fails. Level notices
    // are counted apart and do not appear here.
    EXPECT_EQ(expected, s.notes);
    EXPECT_GT(s.levels, 10);
    EXPECT_EQ(18, s.maxLevel); // the mean magnitude of the tone (4828 of 32768) on the 0-100 scale

    // talkMode() ran just before this session, so entry 0 is its own request. If nothing was
    // recorded, at(0) gives an undefined value and the checks fail without a crash.
    const QJsonObject verify = talkState().value("verifications").toArray().at(0).toObject();
    EXPECT_EQ("1", verify.value("sip_conn").toString().toStdString());
    EXPECT_EQ("N-1", verify.value("sip_notify_id").toString().toStdString());
    EXPECT_EQ("sid", verify.value("credential_key").toString().toStdString());
    EXPECT_EQ("127.0.0.1:" + std::to_string(g_sim->httpPort()), verify.value("host_header").toString().toStdString());

    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_TRUE(up.value("chunked").toBool());
    EXPECT_EQ("", up.value("expect").toString().toStdString()); // no wait for "100 Continue"
    EXPECT_EQ("1", up.value("sip_conn").toString().toStdString());
    EXPECT_EQ(16192, up.value("lead_in_zeros").toInt());
    EXPECT_FALSE(up.value("active").toBool());
    EXPECT_NE("end of body", up.value("ended").toString().toStdString()); // aborted, never ended as complete
    // The upload token is percent-encoded ("+/=" at its end).
    EXPECT_TRUE(up.value("raw_query").toString().contains("%2B%2F%3D"));
    // Capture began at Init: the first audio bytes are the file's first bytes.
    const QByteArray audio = QByteArray::fromBase64(up.value("audio").toString().toLatin1());
    // Silence follows the file until the upload stops, so the server may hold more than the tone
    // and only the first pcm.size() bytes are compared.
    ASSERT_GE(audio.size(), pcm.size());
    EXPECT_EQ(pcm, audio.left(pcm.size()));
    EXPECT_EQ(0, g_log->count(QString::fromStdString(sid()))); // the session id reaches no log line
}

// Each row maps a server answer to the first notification. A readable refusal passes its code on
// (-3 stays -3), an unreadable answer gives -1, and an HTTP error counts as a transport failure of
// kind 5, not as a refusal of kind 10.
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
        // The session lives until the end of the loop pass, where ~Session releases it. For
        // "split" that happens while the upload is still running.
        s.releaseAtEnd = false;
        s.init();
        ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 10000)) << c.mode;
        EXPECT_EQ(std::make_pair(c.kind, c.value), s.notes.front()) << c.mode;
        if (c.kind != 8) {
            // The extra time lets a wrongly started upload or a second notification show up before
            // both are ruled out.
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

// Covers two sessions on one camera, then two ways to end a verification that the server never
// answers: Stop() and a direct release.
TEST(TalkSession, BusyWhileAnotherUploadRunsAndStopBeforeVerifying)
{
    setTalkInput(TalkInput::PcmFile, writePcm(tone()));
    talkMode({{"mode", "ok"}});
    Session first(sid());
    first.init("ch-2");
    // The first upload must be running before the second session asks, otherwise the server has no
    // reason to answer busy.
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
    // Gives the verification time to get under way, so that Stop() meets a request that is waiting
    // for its answer.
    orvtest::pump(300);
    silent.talk->Stop();
    ASSERT_TRUE(orvtest::waitFor([&] { return !silent.notes.empty(); }, 5000));
    // Only the kind is checked; the value that goes with an aborted transfer is left open.
    EXPECT_EQ(5, silent.notes.front().first);
    // Unlike the session before, this one is released without Stop(). The release must return
    // within 3 seconds although the server is still silent.
    Session waiting(sid());
    waiting.init("ch-4");
    orvtest::pump(300);
    QElapsedTimer t;
    t.start();
    ReleaseTwoWayAudio(waiting.talk);
    EXPECT_LT(t.elapsed(), 3000);
    // The session is already released; without this ~Session would release it a second time.
    waiting.talk = nullptr;
    orvtest::pump(300);
    // After a release even the aborted verification stays unreported, whereas Stop() does report
    // it.
    EXPECT_TRUE(waiting.notes.empty());
}

TEST(TalkSession, NoInputDeviceReportsElevenAndAsksNothing)
{
    setTalkInput(TalkInput::NoDevice);
    talkMode({{"mode", "ok"}});
    // The log line is expected exactly once below, and other tests in the same run also start
    // sessions without a device, so earlier lines must go first.
    g_log->clear();
    Session s(sid());
    s.releaseAtEnd = false;
    s.init();
    ASSERT_TRUE(orvtest::waitFor([&] { return !s.notes.empty(); }, 5000));
    EXPECT_EQ(std::make_pair(11, -1), s.notes.front());
    // Leaves time for a request to reach the server before the check that none did.
    orvtest::pump(300);
    EXPECT_TRUE(talkState().value("verifications").toArray().isEmpty());
    // The text must match the logged message letter for letter, spelling included.
    EXPECT_EQ(1, g_log->count("two way audio initalize local pc audio device error."));
}

// Writes one chunk per sample format straight into AudioInfo and checks the full-scale value, the
// peak as a fraction of it and the update signal.
TEST(TalkCapture, AudioInfoKeepsTheLastChunksPeakForEachSampleFormat)
{
    auto format = [](QAudioFormat::SampleFormat sample, int channels) {
        QAudioFormat f;
        f.setSampleRate(8000);
        f.setChannelCount(channels);
        f.setSampleFormat(sample);
        return f;
    };
    // Appends the raw bytes of each value in turn, so the casts in the rows decide the sample
    // width: two int16_t values give four bytes.
    auto bytesOf = [](auto... values) {
        QByteArray out;
        (out.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
        return out;
    };
    // The level is the largest magnitude over max, so -16384 counts as 16384 / 32767. In the
    // stereo row a frame takes four bytes; the last two, holding 32767, form no whole frame and
    // must not raise the peak above 300. A float of -2.0 is capped at 1.0.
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
        // QIODevice::write() fails on a device that is not open.
        info.open(QIODevice::WriteOnly);
        int updates = 0;
        QObject::connect(&info, &AudioInfo::update, [&] { ++updates; });
        // The whole chunk counts as written, including the bytes of an incomplete frame.
        EXPECT_EQ(c.chunk.size(), info.write(c.chunk)) << c.name;
        EXPECT_EQ(c.max, info.maxAmplitude()) << c.name;
        EXPECT_NEAR(c.level, info.level(), 1e-6) << c.name;
        EXPECT_EQ(1, updates) << c.name;
    }
}

// Plays a sine and a full-scale signal through both meters and, for the sine, a closed gate,
// checking the highest level reported and the bytes uploaded.
TEST(TalkSession, InputLevelFollowsTheMeterAndTheGateSendsSilence)
{
    const QByteArray sine = tone();
    QByteArray full(sine.size(), Qt::Uninitialized); // 32767 throughout
    for (qsizetype i = 0; i < full.size(); i += 2) {
        // 0xff then 0x7f is 0x7fff, or 32767, in little-endian order.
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
        // Both settings are made before events are pumped again. maxLevel keeps the highest
        // reading of the session, so a full-scale chunk still metered by the mean would leave 124
        // where the peak row expects 100.
        s.talk->SetPeakLevelMeterEnabled(c.peakMeter);
        s.talk->SetMicTransmitting(c.gateOpen);
        ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
        // This must hold with the gate closed too: silence takes the place of the audio byte for
        // byte, so the upload grows to the same size.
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

// A missing encoder is reported before the verification and does not end the session: it still
// verifies, sends the lead-in and closes normally, but none of the captured PCM may slip through
// unencoded.
TEST(TalkSession, UnknownAudioTypeReportsTwoAndSendsNoRawAudio)
{
    const QByteArray pcm = tone();
    setTalkInput(TalkInput::PcmFile, writePcm(pcm));
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init("ch-8", false, std::nullopt, 7);
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    // Long enough for captured audio to push the byte count past the lead-in if any were sent.
    orvtest::pump(1500);
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    const std::vector<std::pair<int, int>> expected{{2, -1}, {8, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(expected, s.notes);
    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_EQ(16192, up.value("bytes").toInt()) << "the lead-in only";
}

// Decodes the uploaded bytes with ffmpeg, an independent decoder, so an error in the encoder
// cannot cancel itself out. The ffmpeg program must be installed.
TEST(TalkSession, MuLawSessionSendsTheCapturedToneEncoded)
{
    const QByteArray pcm = tone();
    setTalkInput(TalkInput::PcmFile, writePcm(pcm));
    talkMode({{"mode", "ok"}});
    Session s(sid());
    s.init("ch-9", false, std::nullopt, 5);
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyStreaming));
    // The lead-in stays at 16192 bytes, while 32000 bytes of PCM shrink to 16000, so the target is
    // 32192.
    ASSERT_TRUE(uploadReached(16192 + pcm.size() / 2)); // one byte a sample
    s.talk->Stop();
    ASSERT_TRUE(s.waitFor(ITwoWayAudioInterface::eNotifyUploadEnded));
    const QJsonObject up = talkState().value("uploads").toArray().at(0).toObject();
    EXPECT_EQ("0", up.value("sip_conn").toString().toStdString());
    const QByteArray audio = QByteArray::fromBase64(up.value("audio").toString().toLatin1());
    ASSERT_GE(audio.size(), pcm.size() / 2);
    // ffmpeg's decoding matches the captured samples within mu-law's step.
    const QString file = g_dir->filePath("talk.ulaw");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Drops the silence after the tone, so the decoded file has as many samples as the original.
    f.write(audio.left(pcm.size() / 2));
    f.close();
    const QString decoded = g_dir->filePath("talk.s16");
    ASSERT_TRUE(orvtest::ChildProcess::run("ffmpeg",
                                           {"-nostdin", "-v", "error", "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i",
                                            file, "-f", "s16le", "-"},
                                           30000, QProcessEnvironment::systemEnvironment(), decoded));
    QFile decodedFile(decoded);
    ASSERT_TRUE(decodedFile.open(QIODevice::ReadOnly));
    const QByteArray back = decodedFile.readAll();
    // Equal sizes are required before the sample loop, which indexes both buffers by the length of
    // pcm.
    ASSERT_EQ(pcm.size(), back.size());
    const auto* want = reinterpret_cast<const int16_t*>(pcm.constData());
    const auto* got = reinterpret_cast<const int16_t*>(back.constData());
    int worst = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        worst = std::max(worst, std::abs(int(want[i]) - int(got[i])));
    // Mu-law decodes to the middle of a step, so a 256-wide step errs by about 128 at most; the
    // limit leaves a full step.
    EXPECT_LE(worst, 256) << "8000-sample peaks sit in mu-law's 256-wide segment";
}

int main(int argc, char** argv)
{
    // Must exist before runTalkTests() and outlive it, because the sessions and the waits in the
    // tests depend on Qt's event handling.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return runTalkTests();
}
