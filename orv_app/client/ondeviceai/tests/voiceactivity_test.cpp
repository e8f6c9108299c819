// Voice activity: the hysteresis of VoiceActivityAnalyzer on a scripted
// backend, the WebRTC backend on speech made by espeak-ng and on sox's
// silence and low noise, and QAudioAnalyzer's block handling on the worker
// thread (frame cutting, rejected formats, one job at a time, the running
// time across a rate change, destruction while a job runs).
#include "ondeviceai/qaudioanalyzer.h"
#include "ondeviceai/vadbackend.h"
#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

// Answers from a script shared with the test, one entry per frame (the last
// one repeats); records the rates it was initialised with. Used on the worker
// thread, read by the test after the job's result arrived (ordered by the
// hand-off) or under the lock.
struct Script {
    std::mutex mutex;
    // Must hold at least one entry when process() runs: size() - 1 of an empty vector wraps round
    // to a huge number, and the index would then run past the end.
    std::vector<int> answers{0};
    size_t next = 0;
    std::vector<int> initRates;
    // Sample counts as passed to process(), in call order, so a test can see how a block was cut.
    std::vector<size_t> frameLengths;
    // When set, process() waits until released (destruction during a job).
    bool hold = false;
    // Set by process() and never cleared, so a test that starts waiting late still learns that the
    // worker got there.
    bool entered = false;
    std::condition_variable cv;
    // Atomic because the backend's destructor sets it without the mutex. The release store there
    // pairs with the acquire load in the test that waits for it.
    std::atomic<bool> destroyed{false};
};

// Ignores the sample values and answers by call count alone. Results therefore depend on how many
// frames arrive and in which order, not on their content.
class ScriptedBackend final : public IVadBackend {
public:
    explicit ScriptedBackend(std::shared_ptr<Script> s) : m_s(std::move(s)) {}
    ~ScriptedBackend() override { m_s->destroyed.store(true, std::memory_order_release); }
    QString name() const override { return QStringLiteral("scripted"); }
    bool init(int sampleRate) override
    {
        std::lock_guard lock(m_s->mutex);
        // Recorded before the rate is judged, so a refused rate shows up in the list too.
        m_s->initRates.push_back(sampleRate);
        return sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 || sampleRate == 48000;
    }
    int process(const int16_t*, size_t count) override
    {
        std::unique_lock lock(m_s->mutex);
        m_s->frameLengths.push_back(count);
        m_s->entered = true;
        m_s->cv.notify_all();
        // Waiting gives up the mutex, which lets the test take it to read entered and later clear
        // hold. When hold is false the predicate passes at once and nothing blocks.
        m_s->cv.wait(lock, [&] { return !m_s->hold; });
        // The index stops at the last entry: with answers {1}, ten calls all read index 0 and
        // answer 1, while next still counts up to 10.
        const int answer = m_s->answers[std::min(m_s->next, m_s->answers.size() - 1)];
        ++m_s->next;
        return answer;
    }

private:
    std::shared_ptr<Script> m_s;
};

// Every new QAudioAnalyzer of a test gets a scripted backend.
class ScriptedFactory {
public:
    ScriptedFactory() : script(std::make_shared<Script>())
    {
        // The factory lambda and each backend hold their own reference to the Script, so it
        // outlives this object if a job is still running. Backends made by the same factory also
        // share one position in the answers.
        QAudioAnalyzer::setBackendFactory([s = script] { return std::make_unique<ScriptedBackend>(s); });
    }
    // The factory is set through a static function and would carry over into later tests, some of
    // which need the real backend. An empty one clears it.
    ~ScriptedFactory() { QAudioAnalyzer::setBackendFactory({}); }
    std::shared_ptr<Script> script;
};

struct Result {
    bool voice;
    qint64 tsMs;
};

// Collects results in arrival order. The connected lambda keeps the address of this object, so a
// Recorder must stay where it was built. With the analyzer as context the lambda runs on the
// analyzer's own thread, so the vector needs no lock.
struct Recorder {
    explicit Recorder(QAudioAnalyzer& a)
    {
        QObject::connect(&a, &QAudioAnalyzer::voiceResult, &a,
                         [this](bool voice, qint64 ts) { results.push_back({voice, ts}); });
    }
    std::vector<Result> results;
};

// Feeds one block and waits for its result.
::testing::AssertionResult feedAndWait(QAudioAnalyzer& analyzer, Recorder& rec, const std::vector<int16_t>& block,
                                       int rate, int channels)
{
    // Waits for growth, not for a particular block. Call it only when no earlier job is pending,
    // or that job's result would end the wait in place of this one.
    const size_t before = rec.results.size();
    // feed() counts frames per channel: 9600 interleaved stereo samples are passed as 4800.
    analyzer.feed(block.data(), block.size() / size_t(channels), rate, channels);
    if (!waitFor([&] { return rec.results.size() > before; }, 30000))
        return ::testing::AssertionFailure() << "no result for a block at " << rate << " Hz";
    return ::testing::AssertionSuccess();
}

std::vector<int16_t> zeros(int rate, int ms, int channels = 1)
{
    // Whole samples per millisecond, so exact only for rates divisible by 1000: 16000 Hz for 25 ms
    // gives 16 * 25 = 400 samples, and 48000 Hz stereo for 100 ms gives 9600.
    return std::vector<int16_t>(size_t(rate / 1000 * ms * channels), 0);
}

// ---- VoiceActivityAnalyzer: hysteresis on scripted frame decisions ----

struct HysteresisCase {
    const char* name;
    std::vector<std::pair<int, int>> runs; // (answer, frames)
    // Compared with the result of the last frame only; what the analyzer reports on the way there
    // is not checked.
    bool voiceAfter;
};

class Hysteresis : public ::testing::TestWithParam<HysteresisCase> {};

TEST_P(Hysteresis, SmoothsFrameDecisions)
{
    auto script = std::make_shared<Script>();
    // Drops the default single 0, which would otherwise put a silent frame in front of the
    // scripted runs.
    script->answers.clear();
    for (auto [answer, frames] : GetParam().runs)
        script->answers.insert(script->answers.end(), size_t(frames), answer);
    VoiceActivityAnalyzer analyzer(std::make_unique<ScriptedBackend>(script));
    ASSERT_TRUE(analyzer.init());
    // 320 samples at 16000 Hz are 20 ms, so each pass of the loop moves the time on by one 20 ms
    // step.
    const std::vector<int16_t> frame(320, 0);
    VadResult r;
    for (size_t i = 0; i < script->answers.size(); ++i) {
        r = analyzer.analyze(AudioFrame{frame.data(), frame.size(), 16000, 1});
        // The time stamp marks the end of the frame: 20 for the first, 200 for the tenth.
        ASSERT_EQ(r.tsMs, int64_t(20 * (i + 1)));
    }
    EXPECT_EQ(r.voice, GetParam().voiceAfter);
}

// The cases sit on both sides of the two limits: 10 voiced frames in a row (200 ms) switch voice
// on, 25 unvoiced ones (500 ms) switch it off. A single opposite frame restarts a run: 9 + 9
// voiced frames around one silent frame do not add up to 18, and 24 + 24 silent frames around one
// voiced frame do not end the speech.
INSTANTIATE_TEST_SUITE_P(
    VoiceActivity, Hysteresis,
    ::testing::Values(HysteresisCase{"speech180ms", {{1, 9}}, false}, HysteresisCase{"speech200ms", {{1, 10}}, true},
                      HysteresisCase{"speechBrokenBySilence", {{1, 9}, {0, 1}, {1, 9}}, false},
                      HysteresisCase{"silence480msInsideSpeech", {{1, 10}, {0, 24}}, true},
                      HysteresisCase{"silence500msEndsSpeech", {{1, 10}, {0, 25}}, false},
                      HysteresisCase{"errorsCountAsSilence", {{1, 10}, {-1, 25}}, false},
                      HysteresisCase{"shortPauseThenMoreSpeech", {{1, 10}, {0, 24}, {1, 1}, {0, 24}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceActivity, RateChangeReinitialisesAndResetsRunsButTimeGoesOn)
{
    auto script = std::make_shared<Script>();
    script->answers = {1};
    VoiceActivityAnalyzer analyzer(std::make_unique<ScriptedBackend>(script));
    ASSERT_TRUE(analyzer.init());
    const std::vector<int16_t> at16(320, 0), at48(960, 0);
    VadResult r;
    for (int i = 0; i < 10; ++i)
        r = analyzer.analyze(AudioFrame{at16.data(), at16.size(), 16000, 1});
    EXPECT_TRUE(r.voice);
    EXPECT_EQ(r.tsMs, 200);
    // 960 samples at 48000 Hz are again 20 ms, so the time goes from 200 to 220 although the
    // sample count tripled.
    r = analyzer.analyze(AudioFrame{at48.data(), at48.size(), 48000, 1});
    EXPECT_FALSE(r.voice) << "the voiced run restarts with the new rate";
    EXPECT_EQ(r.tsMs, 220);
    // The 8000 comes from init() itself, before any audio; the other two come from the first frame
    // at each new rate. The ten frames at 16000 Hz cause one initialisation, not ten.
    EXPECT_EQ(script->initRates, (std::vector<int>{8000, 16000, 48000}));
    // A rate the backend refuses, a stereo frame, no samples: (false, 0), time unchanged.
    const std::vector<int16_t> odd(441, 0);
    for (const AudioFrame& bad : {AudioFrame{odd.data(), odd.size(), 44100, 1},
                                  AudioFrame{at48.data(), at48.size(), 48000, 2}, AudioFrame{nullptr, 960, 48000, 1},
                                  AudioFrame{at48.data(), at48.size(), 0, 1}}) {
        r = analyzer.analyze(bad);
        EXPECT_FALSE(r.voice);
        EXPECT_EQ(r.tsMs, 0);
    }
    // 220 + 20: the four refused frames added nothing, and a good frame is accepted again straight
    // after them.
    r = analyzer.analyze(AudioFrame{at48.data(), at48.size(), 48000, 1});
    EXPECT_EQ(r.tsMs, 240);
}

// ---- The WebRTC backend ----

TEST(WebRtcVad, RatesAndFrameLengths)
{
    WebRtcVadBackend backend;
    EXPECT_EQ(backend.name(), QStringLiteral("webrtc-vad"));
    const std::vector<int16_t> frame(320, 0);
    EXPECT_EQ(backend.process(frame.data(), frame.size()), -1) << "no detector before init";
    // None of these may leave init() reporting success, including zero and negative rates.
    for (int rate : {0, -1, 44100, 22050})
        EXPECT_FALSE(backend.init(rate)) << rate;
    for (int rate : {8000, 16000, 32000, 48000}) {
        ASSERT_TRUE(backend.init(rate)) << rate;
        for (int ms : {10, 20, 30})
            EXPECT_EQ(backend.process(zeros(rate, ms).data(), size_t(rate / 1000 * ms)), 0) << rate << " " << ms;
        // The rate is fine but the length is not: WebRTC's detector takes frames of 10, 20 or 30
        // ms only. At 16000 Hz this passes 400 samples, between the valid 320 and 480.
        EXPECT_EQ(backend.process(zeros(rate, 25).data(), size_t(rate / 1000 * 25)), -1) << rate << " 25 ms";
    }
    EXPECT_EQ(backend.process(nullptr, 320), -1);
    EXPECT_EQ(backend.process(frame.data(), 0), -1);
}

// Test sounds made at test time: espeak-ng speech and sox silence and low
// noise, as raw signed 16-bit PCM at the asked rate and channel count.
class MadeSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell returns nonzero if either tool is missing. Skipping in SetUp() keeps the test
        // body from running, so a machine without the tools reports a skip instead of a failure.
        if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0)
            GTEST_SKIP() << "espeak-ng or sox not installed (scripts/setup-deps.sh)";
        ASSERT_TRUE(m_dir.isValid());
    }
    // Through the C library: a fork inside Qt hides the test thread's locks
    // from the thread checker.
    std::vector<int16_t> make(const QString& name, const QString& command)
    {
        const QString raw = m_dir.filePath(name + QStringLiteral(".raw"));
        QString line = command;
        // The paths go in after the callers have finished their arg() calls, so a percent sign in
        // the temporary directory's name cannot be taken for a placeholder.
        line.replace(QStringLiteral("{dir}"), m_dir.path()).replace(QStringLiteral("{out}"), raw);
        line += QStringLiteral(" 2>/dev/null");
        // A failed command, like an unreadable file below, gives an empty vector. Callers
        // therefore check the size before they use the sound.
        if (std::system(line.toLocal8Bit().constData()) != 0)
            return {};
        QFile f(raw);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        // Two bytes make one sample, and an odd last byte would be dropped. The bytes are copied
        // unchanged because sox writes raw samples in the machine's own byte order by default.
        std::vector<int16_t> pcm(size_t(bytes.size()) / 2);
        memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
        return pcm;
    }
    std::vector<int16_t> speech(int rate, int channels)
    {
        return make(QStringLiteral("speech%1x%2").arg(rate).arg(channels),
                    QStringLiteral("espeak-ng -w {dir}/speech.wav 'Help, somebody please call the police now, "
                                   "there is a fire in the building' && sox {dir}/speech.wav -r %1 -c %2 -b 16 "
                                   "-e signed-integer {out}")
                        .arg(rate)
                        .arg(channels));
    }
    // The length is in seconds per channel, while the returned vector is interleaved: one second
    // of 48000 Hz stereo is 96000 samples.
    std::vector<int16_t> silence(int rate, int channels, double seconds)
    {
        return make(QStringLiteral("silence%1x%2").arg(rate).arg(channels),
                    QStringLiteral("sox -n -r %1 -c %2 -b 16 -e signed-integer {out} trim 0 %3")
                        .arg(rate)
                        .arg(channels)
                        .arg(seconds));
    }
    // The volume factor keeps the noise near the bottom of the 16-bit range: 0.003 * 32767 is a
    // peak of about 98.
    std::vector<int16_t> lowNoise(int rate, double seconds)
    {
        return make(QStringLiteral("noise%1").arg(rate),
                    QStringLiteral("sox -n -r %1 -c 1 -b 16 -e signed-integer {out} synth %2 whitenoise vol 0.003")
                        .arg(rate)
                        .arg(seconds));
    }
    // Counts the 20 ms frames judged as voice, with a fresh backend so that no earlier sound
    // influences the result. Returns -1 if the rate is refused, and *frames is then left
    // untouched.
    static int voicedFrames(const std::vector<int16_t>& pcm, int rate, int* frames)
    {
        WebRtcVadBackend backend;
        if (!backend.init(rate))
            return -1;
        // A fiftieth of a second: 320 samples at 16000 Hz.
        const size_t n = size_t(rate / 50);
        int voiced = 0;
        *frames = 0;
        // An incomplete frame at the end is left out of both counts. An error answer of -1 counts
        // as a frame but not as a voiced one.
        for (size_t at = 0; at + n <= pcm.size(); at += n, ++*frames)
            voiced += backend.process(pcm.data() + at, n) == 1;
        return voiced;
    }
    QTemporaryDir m_dir;
};

TEST_F(MadeSounds, BackendHearsSpeechNotSilenceOrLowNoise)
{
    const std::vector<int16_t> talk = speech(16000, 1);
    ASSERT_GT(talk.size(), 16000u) << "espeak-ng made no speech";
    int frames = 0;
    const int voiced = voicedFrames(talk, 16000, &frames);
    // Well below all frames, since spoken sentences contain pauses and the recording has quiet
    // edges.
    EXPECT_GT(voiced, frames * 7 / 10) << voiced << " of " << frames;

    const std::vector<int16_t> noise = lowNoise(16000, 3.0);
    ASSERT_EQ(noise.size(), 48000u);
    const int noisy = voicedFrames(noise, 16000, &frames);
    // Three seconds are 150 frames, so at most 14 may be taken for voice.
    EXPECT_LT(noisy, frames / 10) << noisy << " of " << frames;

    const std::vector<int16_t> quiet = silence(16000, 1, 1.0);
    ASSERT_EQ(quiet.size(), 16000u);
    // Exact equality also catches the -1 that voicedFrames() returns when the backend cannot
    // start.
    EXPECT_EQ(voicedFrames(quiet, 16000, &frames), 0);
}

// Stereo 48 kHz as a camera delivers it, in 100 ms blocks through the worker:
// the badge comes on during speech and goes off after 500 ms of silence.
TEST_F(MadeSounds, AnalyzerFollowsSpeechThenSilence)
{
    const std::vector<int16_t> talk = speech(48000, 2);
    const std::vector<int16_t> quiet = silence(48000, 2, 1.0);
    ASSERT_GT(talk.size(), 96000u);
    ASSERT_EQ(quiet.size(), 96000u);
    QAudioAnalyzer analyzer;
    Recorder rec(analyzer);
    // 4800 frames of two samples: 100 ms, or five 20 ms frames per block. The loops below step by
    // whole blocks, so the channels stay aligned.
    const size_t block = 4800 * 2;
    bool heardVoice = false;
    for (size_t at = 0; at + block <= talk.size(); at += block) {
        ASSERT_TRUE(feedAndWait(analyzer, rec, std::vector<int16_t>(talk.begin() + at, talk.begin() + at + block),
                                48000, 2));
        // Remembered over all blocks, because the state may already have dropped again by the last
        // one.
        heardVoice = heardVoice || rec.results.back().voice;
    }
    EXPECT_TRUE(heardVoice);
    for (size_t at = 0; at + block <= quiet.size(); at += block)
        ASSERT_TRUE(feedAndWait(analyzer, rec, std::vector<int16_t>(quiet.begin() + at, quiet.begin() + at + block),
                                48000, 2));
    // The same analyzer goes on from the speech. One second of silence is 50 frames, twice the 25
    // needed to switch off.
    EXPECT_FALSE(rec.results.back().voice);
    // Each block must add exactly 100 ms, so a dropped block or a lost frame would show as a wrong
    // time from there on.
    for (size_t i = 0; i < rec.results.size(); ++i)
        EXPECT_EQ(rec.results[i].tsMs, qint64(100 * (i + 1)));
}

// ---- QAudioAnalyzer on the worker thread ----

TEST(AudioAnalyzer, CutsBlocksIntoWholeFrames)
{
    QAudioAnalyzer analyzer; // the real backend
    Recorder rec(analyzer);
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(16000, 10), 16000, 1));
    EXPECT_FALSE(rec.results.back().voice);
    EXPECT_EQ(rec.results.back().tsMs, 0) << "a block shorter than a frame gives (false, 0)";
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(16000, 25), 16000, 1));
    EXPECT_EQ(rec.results.back().tsMs, 20) << "25 ms is one 20 ms frame; the rest is not carried over";
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(16000, 25), 16000, 1));
    // Joined together, the 10, 25 and 25 ms blocks would hold three frames and reach 60. Cut one
    // by one they give 0 + 1 + 1 frames, which is 40.
    EXPECT_EQ(rec.results.back().tsMs, 40);
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(48000, 100, 2), 48000, 2));
    EXPECT_EQ(rec.results.back().tsMs, 140) << "the running time goes on across a rate change";
}

TEST(AudioAnalyzer, FramesReachTheBackendMonoAtTheirRate)
{
    ScriptedFactory factory;
    QAudioAnalyzer analyzer;
    Recorder rec(analyzer);
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(16000, 45), 16000, 1));
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(48000, 40, 2), 48000, 2));
    std::lock_guard lock(factory.script->mutex);
    EXPECT_EQ(factory.script->initRates, (std::vector<int>{8000, 16000, 48000}));
    // 45 ms at 16000 Hz are 720 samples: two frames of 320, with 80 left over. 40 ms at 48000 Hz
    // are 1920 samples per channel: two frames of 960. Without the mix to mono the lengths would
    // count both channels.
    EXPECT_EQ(factory.script->frameLengths, (std::vector<size_t>{320, 320, 960, 960}));
    EXPECT_EQ(rec.results.back().tsMs, 80);
}

TEST(AudioAnalyzer, RejectsOutOfBoundsBlocksWithOneWarning)
{
    LogCapture log(QtWarningMsg);
    QAudioAnalyzer analyzer;
    Recorder rec(analyzer);
    // Large enough for every frame and channel count claimed below, so even a wrongly accepted
    // block would stay inside the buffer.
    const std::vector<int16_t> big(48001 * 6, 0);
    analyzer.feed(big.data(), 441, 44100, 1);
    analyzer.feed(big.data(), 480, 48000, 6);
    analyzer.feed(big.data(), 48001, 48000, 1); // more than one second
    analyzer.feed(big.data(), 0, 48000, 1);
    analyzer.feed(nullptr, 480, 48000, 1);
    EXPECT_EQ(log.count(QStringLiteral("QAudioAnalyzer::feed: rejecting out-of-bounds audio params "
                                       "(sampleRate=44100 channels=1 frames=441)")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("rejecting out-of-bounds")), 1) << "later rejections are silent";
    // A block of exactly one second is taken; only its result arrives.
    ASSERT_TRUE(feedAndWait(analyzer, rec, zeros(48000, 1000), 48000, 1));
    // A single result after five refused calls and one good one shows that a refusal emits no
    // signal.
    ASSERT_EQ(rec.results.size(), 1u);
    EXPECT_EQ(rec.results[0].tsMs, 1000);
}

TEST(AudioAnalyzer, BlocksOfferedWhileAJobRunsAreDropped)
{
    ScriptedFactory factory;
    QAudioAnalyzer analyzer;
    Recorder rec(analyzer);
    const std::vector<int16_t> block = zeros(16000, 100);
    analyzer.feed(block.data(), 1600, 16000, 1);
    analyzer.feed(block.data(), 1600, 16000, 1); // the first one's result has not come back
    ASSERT_TRUE(waitFor([&] { return !rec.results.empty(); }, 30000));
    ASSERT_TRUE(feedAndWait(analyzer, rec, block, 16000, 1));
    // Delivers anything still queued, so that a surplus result would be counted below instead of
    // arriving after the check.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(rec.results.size(), 2u);
    // Two blocks of 100 ms each. Had the dropped one been analysed as well, the time would be 300.
    EXPECT_EQ(rec.results[1].tsMs, 200) << "the second block never reached the analyzer";
}

TEST(AudioAnalyzer, FailedCreationIsNotRetried)
{
    ScriptedFactory factory;
    // Replaces the scripted factory with one that returns no backend. The ScriptedFactory object
    // stays for its Script and for clearing the factory at the end.
    QAudioAnalyzer::setBackendFactory([] { return std::unique_ptr<IVadBackend>(); });
    QAudioAnalyzer analyzer;
    Recorder rec(analyzer);
    const std::vector<int16_t> block = zeros(16000, 100);
    analyzer.feed(block.data(), 1600, 16000, 1);
    // From here on creation would succeed, so a retry by the first analyzer could not go
    // unnoticed: it would emit a result and add to initRates.
    QAudioAnalyzer::setBackendFactory([s = factory.script] { return std::make_unique<ScriptedBackend>(s); });
    analyzer.feed(block.data(), 1600, 16000, 1);
    // A second analyzer made afterwards works: its result shows the first one's
    // blocks went nowhere (the worker runs jobs in order).
    QAudioAnalyzer other;
    Recorder otherRec(other);
    ASSERT_TRUE(feedAndWait(other, otherRec, block, 16000, 1));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(rec.results.empty());
    std::lock_guard lock(factory.script->mutex);
    // 8000 from init() and 16000 from the first block make up one backend's life. A second backend
    // would have added another 8000.
    EXPECT_EQ(factory.script->initRates, (std::vector<int>{8000, 16000})) << "only the second analyzer's backend";
}

TEST(AudioAnalyzer, DestroyedDuringAJobEmitsNothing)
{
    ScriptedFactory factory;
    auto& s = *factory.script;
    // Set without the lock, which is fine only because no analyzer exists yet and so no worker can
    // be reading it.
    s.hold = true;
    int results = 0;
    {
        auto analyzer = std::make_unique<QAudioAnalyzer>();
        // Connected without a context object, so the lambda would run directly on whichever thread
        // emits. The counter is declared outside the block because it has to outlive the analyzer.
        QObject::connect(analyzer.get(), &QAudioAnalyzer::voiceResult, [&results] { ++results; });
        const std::vector<int16_t> block = zeros(16000, 100);
        analyzer->feed(block.data(), 1600, 16000, 1);
        std::unique_lock lock(s.mutex);
        // Makes sure the worker is inside process() before the analyzer goes away; otherwise the
        // test might destroy it before the job has begun.
        ASSERT_TRUE(s.cv.wait_for(lock, std::chrono::seconds(30), [&] { return s.entered; }));
        lock.unlock();
        // hold is still set here, so the destructor has to return while the job is blocked. One
        // that waited for the job would hang, since the release only comes afterwards.
        analyzer.reset();
        lock.lock();
        // Changed under the mutex so that the worker cannot miss the change between testing its
        // predicate and going to sleep.
        s.hold = false;
        s.cv.notify_all();
    }
    // The job ends with the last reference to the backend.
    ASSERT_TRUE(waitFor([&] { return s.destroyed.load(std::memory_order_acquire); }, 30000));
    // The job is over by now, so any result it had posted is already queued. Delivering the queue
    // first makes the zero below mean that nothing was sent.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(results, 0);
}

TEST(AudioAnalyzer, OneNamedWorkerThreadForAll)
{
    QThread* worker = QAudioAnalyzer::workerThread();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->objectName(), QStringLiteral("qaudio-vad-worker"));
    EXPECT_TRUE(worker->isRunning());
    // Asking again must give the same thread, not start another one; the order of jobs across
    // analyzers relies on it.
    EXPECT_EQ(QAudioAnalyzer::workerThread(), worker);
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the tests and alive until they have all run, because results from the worker
    // reach the test thread through Qt's event queue.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
