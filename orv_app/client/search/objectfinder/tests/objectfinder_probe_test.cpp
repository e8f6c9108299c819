// The snapshot probe on the real media engine against the simulator. The
// camera records a 7-second clip with B-frames and a burnt-in frame number,
// looped from a known midnight, one group of pictures a second; so the
// frame of a whole second t shows ((t - start) / 1000 mod 7) x 25, and a
// frame an hour off shows another number (3600 mod 7 = 2 s).
// Runs under TZ=Europe/Berlin (the registration sets it), for the legacy
// server's local clock around a daylight-saving change.
#include "search/objectfinder/zoltsnapshotprobe.h"

#include "serverobjects/sharedmediacontrollers.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "enginetestsupport.h"
#include "objectfinder_testsupport.h"
#include "snapshot_testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

// Puts a ZoltSnapshotProbe through its successes, retries, failures and cancellations, with one
// engine and one simulator shared by the whole suite and a fresh session, probe and recorder for
// each test. Jobs go in through requestFrame and come back as signals, which the Recorder stores
// in order of arrival; a test waits for a number of answers and then compares ids, reasons and the
// number read from the picture. Faults posted to the simulator bring about the failure paths.
// requestCount and the logged lines tell how many tries lay behind an answer.
constexpr qint64 kDay = 86400 * 1000;
using findertest::codeFault;
using findertest::frameNumber;
using findertest::kAuthFailed;
using findertest::kNoRecording;
using findertest::kSessionFull;

// The integer division drops the part of the day gone by, which leaves a midnight in UTC. 400 days
// reach back further than the last daylight-saving change, which the legacy test needs inside the
// recording.
const qint64 kSpanStart = (QDateTime::currentMSecsSinceEpoch() / kDay - 400) * kDay;

int expectedFrame(qint64 t)
{
    // For t 10 s after the start, the clip is at 10 mod 7 = 3 s and the number is 75.
    return findertest::expectedFrame(kSpanStart, t);
}

// A whole second some hours back.
qint64 hoursAgo(int hours)
{
    // Dividing and multiplying by 1000 cuts the milliseconds, as the expected number holds for
    // whole seconds. The cast comes before the product because an int would overflow from 597
    // hours on. Each call reads the clock anew, so two calls may differ by a second; tests keep
    // the result in t where they compare with it.
    return QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - qint64(hours) * 3600 * 1000;
}

// Holds either kind of answer: a ready one keeps the defaults of the last three fields, a failed
// one has a null image. The order of the fields matters to the brace initialisers in Recorder.
struct Answer {
    qulonglong id;
    qint64 requestedMs;
    bool ready;
    QImage image;
    int reason = -1;
    uint hresult = 0;
    int returnCode = 0;
};

// The probe's signals in order, and the debug lines logged meanwhile (the
// engine's threads log too).
class Recorder {
public:
    // The probe is the context object, so the lambdas run in its thread and answers needs no lock.
    // They capture this, so the recorder must stay where it was made.
    explicit Recorder(ZoltSnapshotProbe& probe)
    {
        QObject::connect(&probe, &ZoltSnapshotProbe::frameReady, &probe,
                         [this](qulonglong id, qlonglong t, QImage image) { answers.push_back({id, t, true, image}); });
        QObject::connect(&probe, &ZoltSnapshotProbe::frameFailed, &probe,
                         [this](qulonglong id, qlonglong t, int reason, uint hr, int rc) {
                             answers.push_back({id, t, false, {}, reason, hr, rc});
                         });
        // Set before the handler is installed, so that the first line already finds its recorder.
        // A second recorder takes the lines over from the first; once it is gone the pointer is
        // null, and the first one still gets answers but no more lines.
        s_current = this;
        m_previous = qInstallMessageHandler(&Recorder::handler);
    }
    ~Recorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Returns as soon as n answers are there, even if there are more; tests that must rule out
    // extra ones check the size as well.
    bool waitFor(size_t n, int ms = 30000)
    {
        return orvtest::waitFor([&] { return answers.size() >= n; }, ms);
    }
    // Filters everything logged since the recorder was made, so counts in a test include the lines
    // of its earlier requests. The lock is needed because other threads may be appending.
    QStringList probeLines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines.filter(QStringLiteral("ObjectFinder probe:"));
    }

    std::vector<Answer> answers;

private:
    // Qt takes a plain function here, hence the static method and s_current. Texts are not passed
    // on to the previous handler, so they do not reach the console while a recorder is alive.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (Recorder* r = s_current) {
            std::lock_guard lock(r->m_mutex);
            r->m_lines << text;
        }
    }
    static inline Recorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

class SnapshotProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failed start is kept as text and reported by SetUp, so each test fails with the cause
        // instead of using a null simulator.
        try {
            s_engine = new orvtest::ZPlayerEngine;
            s_sim = orvsim::Simulator::start(findertest::writeScenario("probe", kSpanStart, R"(, "gen1_clock": "local")"),
                                             {"--no-tls", "--live-speed", "0"})
                        .release();
            s_sid = orvsim::adminSessionId(s_sim->httpPort());
        } catch (const std::exception& e) {
            s_failure = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        delete s_engine;
        s_sim = nullptr;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin")) << "the registration sets TZ";
        // Both channels lead to the same simulator: this one with the admin's session id, the
        // legacy one below with a name and password and an empty session id.
        m_session.servers["nvr1_1"] = snaptest::server(0, "127.0.0.1", s_sim->httpPort(), s_sid.c_str());
        AutonomyConnectInfo legacy = snaptest::server(9, "127.0.0.1", s_sim->httpPort(), "");
        legacy.userName = "admin";
        legacy.password = "admin";
        m_session.servers["nvr1_0001"] = legacy;
        // The simulator outlives the test, so a fault whose count was not used up would otherwise
        // hit the next one.
        s_sim->control("DELETE", "/faults");
        probe.channelId = QStringLiteral("nvr1_1");
        // In milliseconds: the time allowed for a completion, the idle time before the controller
        // is released, and the delays before the first and the second retry.
        probe.setTimings(25000, 500, 400, 1000);
    }
    void fault(const std::string& json) { s_sim->control("POST", "/faults", json); }

    static inline orvtest::ZPlayerEngine* s_engine = nullptr;
    static inline orvsim::Simulator* s_sim = nullptr;
    static inline std::string s_sid;
    static inline std::string s_failure;
    snaptest::TestSession m_session;
    ZoltSnapshotProbe probe;
    // Must stay below probe, since members are initialised in the order of declaration and the
    // recorder connects to the probe.
    Recorder recorder{probe};
};

} // namespace

TEST_F(SnapshotProbe, FramesAtTheirInstantsInOrderWithJobIds)
{
    const qint64 t = hoursAgo(30);
    // Deliberately not in order of time, so answers sorted by instant would fail. The offsets of
    // 3, 5 and 1 s differ modulo 7, so each picture has its own number.
    const qint64 times[] = {t + 3000, t + 5000, t + 1000};
    const int widths[] = {320, 0, 320};
    std::vector<qulonglong> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(probe.requestFrame(times[i], widths[i]));
    EXPECT_EQ(ids, (std::vector<qulonglong>{1, 2, 3}));
    ASSERT_TRUE(recorder.waitFor(3));
    ASSERT_EQ(recorder.answers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Answer& a = recorder.answers[i];
        EXPECT_EQ(a.id, ids[i]);
        EXPECT_EQ(a.requestedMs, times[i]);
        ASSERT_TRUE(a.ready) << i << " reason " << a.reason;
        EXPECT_EQ(a.image.size(), QSize(224, 160));
        EXPECT_EQ(frameNumber(a.image), expectedFrame(times[i])) << "the frame of that second, not another";
    }
    // requestCount counts tries, not jobs; here they are equal because nothing was retried.
    EXPECT_EQ(probe.requestCount(), 3);
    // The idle timer releases the controller once the queue is drained.
    EXPECT_TRUE(probe.hasCtrl());
    EXPECT_TRUE(orvtest::waitFor([&] { return !probe.hasCtrl(); }, 3000));
    EXPECT_TRUE(recorder.probeLines().filter("release snapshot ctrl for nvr1_1").size() == 1);
    // A later request makes a new controller; ids go on.
    EXPECT_EQ(probe.requestFrame(t + 2000, 320), 4u);
    ASSERT_TRUE(recorder.waitFor(4));
    EXPECT_EQ(frameNumber(recorder.answers[3].image), expectedFrame(t + 2000));
}

TEST_F(SnapshotProbe, BusyServerIsRetriedAfter400ThenAfter1000Ms)
{
    // The fault serves the first two tries, so the third one gets the picture.
    fault(codeFault(kSessionFull, 2));
    const qint64 t = hoursAgo(31);
    QElapsedTimer clock;
    clock.start();
    probe.requestFrame(t, 320);
    ASSERT_TRUE(recorder.waitFor(1));
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(recorder.answers[0].ready);
    EXPECT_EQ(frameNumber(recorder.answers[0].image), expectedFrame(t));
    EXPECT_EQ(probe.requestCount(), 3);
    // The two delays, 400 + 1000 ms; the time of the three requests comes on top.
    EXPECT_GE(elapsed, 1400);
    const QStringList lines = recorder.probeLines();
    EXPECT_EQ(lines.filter("(session-busy, 0xd104010a / 0x93010007), retry 1 in 400 ms").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("retry 2 in 1000 ms").size(), 1);

    // Three times busy: reason 1 after the third try.
    fault(codeFault(kSessionFull, 3));
    probe.requestFrame(t + 1000, 320);
    ASSERT_TRUE(recorder.waitFor(2));
    const Answer& a = recorder.answers[1];
    EXPECT_FALSE(a.ready);
    EXPECT_EQ(a.reason, ZoltSnapshotProbe::SessionBusy);
    EXPECT_EQ(a.hresult, 0xD104010Au);
    // The return code is a signed int, in which this value is negative, hence the cast before
    // comparing.
    EXPECT_EQ(uint(a.returnCode), 0x93010007u);
    // The count runs on over the probe's life: three tries for the first job and three for this
    // one.
    EXPECT_EQ(probe.requestCount(), 6);
    EXPECT_EQ(recorder.probeLines().filter("failed (session-busy, 0xd104010a / 0x93010007) after 3 attempt(s)").size(), 1);
}

TEST_F(SnapshotProbe, NoRecordingAndAuthFailureAreFinalAtOnce)
{
    // The case without a failure line must come first: the recorder keeps its lines over both
    // rounds, so the isEmpty check would otherwise find the line of the other case.
    const struct {
        int code;
        int reason;
        const char* line; // the failure line expected, or null for none
    } cases[] = {
        {kNoRecording, ZoltSnapshotProbe::NoRecording, nullptr},
        {kAuthFailed, ZoltSnapshotProbe::AuthFailed, "failed (auth-failed, 0xd104010a / 0x93010006) after 1 attempt(s)"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        fault(codeFault(c.code, 1));
        const int before = probe.requestCount();
        probe.requestFrame(hoursAgo(32), 320);
        ASSERT_TRUE(recorder.waitFor(++n));
        const Answer& a = recorder.answers.back();
        EXPECT_FALSE(a.ready);
        EXPECT_EQ(a.reason, c.reason);
        EXPECT_EQ(uint(a.returnCode), uint(c.code));
        EXPECT_EQ(probe.requestCount(), before + 1) << "never retried";
        const QStringList failures = recorder.probeLines().filter("failed (");
        if (c.line)
            EXPECT_EQ(failures.filter(c.line).size(), 1) << failures.join('\n').toStdString();
        else
            EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    }
}

// The server answers the head and then nothing: the completion timer ends
// each try (the engine, holding the stalled connection, answers none of
// them in time), and after three the job fails as transient. The probe is
// not stuck: once the engine gave up the connection, the next job is served.
TEST_F(SnapshotProbe, StallIsEndedByTheCompletionTimer)
{
    fault(R"({"kind":"stall","cmd":"snapshot","count":1})");
    probe.setTimings(1500, 500, 100, 100);
    const qint64 t = hoursAgo(33);
    QElapsedTimer clock;
    clock.start();
    probe.requestFrame(t, 320);
    ASSERT_TRUE(recorder.waitFor(1, 20000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 3 * 1500 * 95 / 100);
    const Answer& a = recorder.answers[0];
    EXPECT_FALSE(a.ready);
    EXPECT_EQ(a.reason, ZoltSnapshotProbe::Transient);
    // The timer ended the tries, so there is no engine error to report.
    EXPECT_EQ(a.hresult, 0u);
    EXPECT_EQ(probe.requestCount(), 3);
    EXPECT_EQ(recorder.probeLines().filter(QStringLiteral("no completion for snapshot at %1 within 1500 ms").arg(t)).size(),
              3);

    // The long completion time is restored because the next job may have to wait until the engine
    // lets go of the stalled connection.
    probe.setTimings(25000, 500, 100, 100);
    probe.requestFrame(t + 1000, 320);
    ASSERT_TRUE(recorder.waitFor(2, 40000));
    ASSERT_TRUE(recorder.answers[1].ready) << recorder.answers[1].reason;
    EXPECT_EQ(frameNumber(recorder.answers[1].image), expectedFrame(t + 1000));
}

TEST_F(SnapshotProbe, RetriedJobStaysAheadOfLaterOnes)
{
    // Only the first try of the first job is refused. The other two jobs are already queued during
    // its 400 ms delay and must not overtake it.
    fault(codeFault(kSessionFull, 1));
    const qint64 t = hoursAgo(34);
    const qulonglong a = probe.requestFrame(t, 320);
    const qulonglong b = probe.requestFrame(t + 2000, 320);
    const qulonglong c = probe.requestFrame(t + 4000, 320);
    ASSERT_TRUE(recorder.waitFor(3));
    ASSERT_EQ(recorder.answers.size(), 3u);
    EXPECT_EQ(recorder.answers[0].id, a);
    EXPECT_EQ(recorder.answers[1].id, b);
    EXPECT_EQ(recorder.answers[2].id, c);
    for (const Answer& x : recorder.answers) {
        ASSERT_TRUE(x.ready);
        EXPECT_EQ(frameNumber(x.image), expectedFrame(x.requestedMs));
    }
    EXPECT_EQ(probe.requestCount(), 4);
}

TEST_F(SnapshotProbe, CancelAllDuringARetryDelayDropsTheJobSilently)
{
    fault(codeFault(kSessionFull, 1));
    probe.setTimings(25000, 500, 1500, 1500);
    probe.requestFrame(hoursAgo(35), 320);
    // A retry sends no signal, so the log line is the only sign that the delay has begun; 1500 ms
    // leave time to cancel within it.
    ASSERT_TRUE(orvtest::waitFor([&] { return !recorder.probeLines().filter("retry 1 in 1500 ms").isEmpty(); }, 20000));
    probe.cancelAll();
    EXPECT_FALSE(probe.hasCtrl());
    // Longer than the 1500 ms delay, so a retry that was still alive would have shown itself by
    // now.
    orvtest::pump(2500);
    EXPECT_TRUE(recorder.answers.empty()) << "no signal for the dropped job";
    EXPECT_EQ(probe.requestCount(), 1) << "the pending retry found a new generation";
    // The probe goes on with new requests; ids never repeat.
    const qint64 t = hoursAgo(35) + 3000;
    EXPECT_EQ(probe.requestFrame(t, 320), 2u);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_TRUE(recorder.answers[0].ready);
    EXPECT_EQ(frameNumber(recorder.answers[0].image), expectedFrame(t));
}

// One user of the probe stops: only its jobs go, the others are answered.
TEST_F(SnapshotProbe, CancelJobsSparesTheOthers)
{
    const qint64 t = hoursAgo(36);
    const qulonglong inFlight = probe.requestFrame(t, 320);
    const qulonglong kept = probe.requestFrame(t + 1000, 0);
    const qulonglong queued = probe.requestFrame(t + 2000, 320);
    const qulonglong last = probe.requestFrame(t + 3000, 320);
    // Takes out the first and the third of four jobs, so the survivors each follow a cancelled
    // one.
    probe.cancelJobs({inFlight, queued});
    ASSERT_TRUE(recorder.waitFor(2));
    // Gives a late answer for a cancelled job time to arrive before the exact count is checked.
    orvtest::pump(1000);
    ASSERT_EQ(recorder.answers.size(), 2u);
    EXPECT_EQ(recorder.answers[0].id, kept);
    EXPECT_EQ(recorder.answers[1].id, last);
    for (const Answer& a : recorder.answers) {
        ASSERT_TRUE(a.ready);
        EXPECT_EQ(frameNumber(a.image), expectedFrame(a.requestedMs)) << "no frame of a cancelled job taken for it";
    }
}

// A legacy server keeps its recordings on its local clock: the request
// carries the offset of the instant asked for, not today's.
TEST_F(SnapshotProbe, LegacyServerAtTheOtherSideOfADaylightSavingChange)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone::OffsetData change = zone.previousTransition(now);
    ASSERT_TRUE(change.atUtc.isValid());
    // Two hours before the change, so the instant is clear of the hour that is skipped or
    // repeated. With today's offset the picture would be an hour off and show the number of a
    // second 2 s away in the clip.
    const qint64 t = change.atUtc.toMSecsSinceEpoch() - 2 * 3600 * 1000;
    ASSERT_NE(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(t, Qt::UTC)), zone.offsetFromUtc(now))
        << "the instant lies on the other side of the last change";
    // Before the start of the recording there would be no frame to compare.
    ASSERT_GT(t, kSpanStart);

    probe.channelId = QStringLiteral("nvr1_0001");
    probe.requestFrame(t, 0);
    probe.requestFrame(t + 4000, 320);
    ASSERT_TRUE(recorder.waitFor(2));
    for (int i = 0; i < 2; ++i) {
        const Answer& a = recorder.answers[i];
        ASSERT_TRUE(a.ready) << i << " reason " << a.reason << std::hex << " " << a.hresult;
        EXPECT_EQ(a.requestedMs, t + 4000 * i) << "the signal carries the time asked for";
        EXPECT_EQ(frameNumber(a.image), expectedFrame(a.requestedMs)) << "the frame of that instant, not an hour off";
    }
}

// The media service's shutdown releases the controllers of live probes.
TEST_F(SnapshotProbe, MediaShutdownReleasesTheController)
{
    // With an idle time of a minute the idle timer cannot be what releases the controller here.
    probe.setTimings(25000, 60000, 400, 1000);
    probe.requestFrame(hoursAgo(37), 320);
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(probe.hasCtrl());
    releaseSharedMediaControllers();
    EXPECT_FALSE(probe.hasCtrl());
    // A probe made after the shutdown registers again.
    ZoltSnapshotProbe later;
    // No setTimings for this probe: it runs with its own defaults.
    later.channelId = QStringLiteral("nvr1_1");
    Recorder laterRecorder(later);
    later.requestFrame(hoursAgo(37), 320);
    ASSERT_TRUE(laterRecorder.waitFor(1));
    ASSERT_TRUE(later.hasCtrl());
    releaseSharedMediaControllers();
    EXPECT_FALSE(later.hasCtrl());
}

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
