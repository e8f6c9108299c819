// Encoded talk end to end: the microphone is a private PulseAudio server's
// pipe source playing tones made by ffmpeg; sessions capture it through Qt
// Multimedia, encode G.726 or G.711 mu-law and upload to the simulator, and
// ffmpeg decodes what arrived: pitch, bytes per second of audio, nothing
// lost, gated silence, noise reduction, no recording stream left behind.
#include "talktestsupport.h"
#include "pulsenullsink.h"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstring>

using namespace talktest;

namespace {

orvtest::PulseNullSink* g_pulse = nullptr;
QString g_micFifo; // the pipe source's input; empty without PulseAudio

} // namespace

namespace {

// Plays `ms` of ffmpeg's lavfi `source` (an expression of t) into the
// microphone at its real pace and waits for the end, keeping the event loop
// turning.
bool playIntoMicrophone(const QString& expression, int ms)
{
    orvtest::ChildProcess ffmpeg;
    if (!ffmpeg.start(QStringLiteral("ffmpeg"),
                      {"-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                       QStringLiteral("aevalsrc=%1:s=8000:d=%2").arg(expression).arg(ms / 1000.0), "-f", "s16le",
                       "-ac", "1", "-ar", "8000", "-y", g_micFifo},
                      QProcessEnvironment::systemEnvironment()))
        return false;
    orvtest::waitFor([&] { return !ffmpeg.running(); }, ms + 60000);
    return !ffmpeg.running() && ffmpeg.exitedWithZero();
}

// What ffmpeg decodes from `bytes` in the raw format `inputArgs`.
std::vector<int16_t> decoded(const QByteArray& bytes, const QStringList& inputArgs)
{
    const QString file = g_dir->filePath("talk.enc");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    const QString pcmFile = g_dir->filePath("talk.pcm");
    orvtest::ChildProcess ffmpeg;
    QByteArray pcm;
    if (ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{"-nostdin", "-v", "error"} + inputArgs + QStringList{"-i", file, "-f", "s16le", "-"},
                     QProcessEnvironment::systemEnvironment(), pcmFile) &&
        ffmpeg.waitForFinished(30000)) {
        QFile in(pcmFile);
        if (in.open(QIODevice::ReadOnly))
            pcm = in.readAll();
    }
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

// A device that offers only another format: capture takes it as offered
// (PulseAudio converts the pipe source's audio into it) and sends 8000 Hz
// mono 16-bit: the tone keeps its pitch, its length and its level, mu-law at
// 8000 B/s.
TEST(TalkEncoded, OtherDeviceFormatsAreSentAs8000HzMono16Bit)
{
    ASSERT_FALSE(g_micFifo.isEmpty()) << "no PulseAudio server with a pipe source";
    setTalkInput(TalkInput::Microphone);
    const struct {
        int rate, channels;
        QAudioFormat::SampleFormat format;
    } cases[] = {{44100, 2, QAudioFormat::Int16}, {48000, 1, QAudioFormat::Float},
                 {16000, 1, QAudioFormat::Int32}, {22050, 2, QAudioFormat::UInt8},
                 {8000, 2, QAudioFormat::Int16}};
    for (const auto& c : cases) {
        QAudioFormat f;
        f.setSampleRate(c.rate);
        f.setChannelCount(c.channels);
        f.setSampleFormat(c.format);
        SCOPED_TRACE(QStringLiteral("%1 Hz, %2 ch, format %3").arg(c.rate).arg(c.channels).arg(int(c.format)).toStdString());
        setTalkCaptureFormat(f);
        const int converted = g_log->count("is converted to 8000 Hz mono 16-bit");
        const QByteArray audio = talkThroughMicrophone(mulaw, "0.25*sin(2*PI*1000*t)*lt(t\\,2)", 3000);
        EXPECT_EQ(converted + 1, g_log->count("is converted to 8000 Hz mono 16-bit"));
        const std::vector<int16_t> pcm = decoded(audio, mulaw.decodeArgs);
        ASSERT_FALSE(pcm.empty());
        const ToneStretch t = findTone(pcm, 2000);
        EXPECT_NEAR(1000.0, t.frequency, 10.0);
        EXPECT_NEAR(16000.0, double(t.samples), 800.0) << "two seconds at 8000 Hz";
        // A quarter of full scale: RMS 0.25 / sqrt(2) x 32768.
        double sum = 0;
        const size_t from = t.first + 2000, n = 8000;
        ASSERT_GT(t.samples, 2000 + n);
        for (size_t i = from; i < from + n; ++i)
            sum += double(pcm[i]) * pcm[i];
        EXPECT_NEAR(5793.0, std::sqrt(sum / n), 600.0);
    }
    setTalkCaptureFormat(QAudioFormat());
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
    return runTalkTests();
}
