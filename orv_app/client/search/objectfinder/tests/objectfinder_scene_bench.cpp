// Not a test: the object finder's figures on 1080p25 H.264 scene recordings
// (a group of pictures every 2 s, B-frames) from the simulator over
// loopback, decoded by libzplayer in software. Prints: a boundary search
// over an hour (probes, wall time, ms per probe); presence scans of 1 h and
// 6 h at 1 minute (frames fetched per second, samples and verification
// frames; recording time covered per wall second; CPU of this process per
// frame; the frames and bytes the simulator serves per sample: one key
// frame, its size from the scene's clips); decoding alone (ffmpeg -threads 1
// over the scene's clips); classifyPresence on 800 samples.
//   objectfinder_scene_bench
#include "search/objectfinder/presenceclassify.h"
#include "search/objectfinder/zoltsnapshotprobe.h"

#include "objectfinder_sessionsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 kMin = findertest::kMinuteMs;
constexpr qint64 kHour = findertest::kHourMs;
const qint64 kBase = findertest::sceneBase();
const qint64 kArrival = kBase + 37 * kMin + 14 * 1000;

// Six hours: the box arrives at 37:14, then it comes and goes every 25
// minutes, and hour 5 is lit.
std::string scheduleJson()
{
    std::string out = "[" + std::to_string(kBase) + ", " + std::to_string(kArrival) + ", \"empty\"]";
    qint64 t = kArrival;
    bool box = true;
    while (t < kBase + 6 * kHour) {
        const qint64 end = std::min(t + 25 * kMin, kBase + 6 * kHour);
        const bool lit = t >= kBase + 4 * kHour && t < kBase + 5 * kHour;
        const char* what = lit ? (box ? "lit_box" : "lit") : (box ? "box" : "empty");
        out += ", [" + std::to_string(t) + ", " + std::to_string(end) + ", \"" + what + "\"]";
        t = end;
        box = !box;
    }
    return out;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int state(const QVariantMap& m)
{
    return findertest::slotState(m);
}

QString cacheDir()
{
    return qEnvironmentVariable("ORVSIM_CACHE");
}

QStringList sceneClips()
{
    return QDir(cacheDir()).entryList({QStringLiteral("scene_h264_1920x1080_*_250f_*.h264")}, QDir::Files);
}

// Mean key-frame bytes of the scene clips: what the simulator sends per
// snapshot (one key frame).
double keyFrameBytes()
{
    QProcess py;
    py.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    py.setWorkingDirectory(QStringLiteral(ORV_SIM_DIR));
    const QString script = QStringLiteral(
        "import glob, sys\n"
        "from orvsim import media\n"
        "sizes = []\n"
        "for f in glob.glob(sys.argv[1] + '/scene_h264_1920x1080_*_250f_*.h264'):\n"
        "    sizes += [len(u.data) for u in media.cut_access_units(open(f, 'rb').read(), 'h264') if u.key]\n"
        "print(sum(sizes) / len(sizes) if sizes else 0)\n");
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, cacheDir()});
    py.waitForFinished(120000);
    return py.readAllStandardOutput().trimmed().toDouble();
}

class SceneBench : public findertest::SignedInFinder {};

} // namespace

TEST_F(SceneBench, Figures)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    // Warm-up: the scene's clips are made on first use (not timed).
    ASSERT_NO_FATAL_FAILURE(loadPresencePair(c, kBase + 10 * kMin, kArrival + 10 * kMin, 600000));
    c.showPresencePreview(double(kBase + 4 * kHour + 10 * kMin));
    orvtest::waitFor([&] { return state(c.presencePreview()) == ZoltObjectFinderController::FrameReady; }, 600000);
    const QRectF box(0.55, 0.35, 0.25, 0.3);

    // The boundary search over the first hour.
    ASSERT_NO_FATAL_FAILURE(loadAnchors(c, kBase, kBase + 58 * kMin, 60000));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(c.startSearch(box.x(), box.y(), box.width(), box.height()));
    ASSERT_TRUE(orvtest::waitFor([&] { return c.searchState() == ZoltObjectFinderController::SearchDone; }, 300000));
    const qint64 searchMs = clock.elapsed();
    std::printf("boundary search over 58 min at 1080p: %d probes, %lld ms, %.1f ms per probe, "
                "bracket [-%lld ms, +%lld ms] around the arrival\n",
                c.resultProbeCount(), static_cast<long long>(searchMs), double(searchMs) / c.resultProbeCount(),
                static_cast<long long>(kArrival - qint64(c.resultLoMs())),
                static_cast<long long>(qint64(c.resultHiMs()) - kArrival));

    const double keyBytes = keyFrameBytes();
    c.setPresenceRegionRect(box.x(), box.y(), box.width(), box.height());
    for (int hours : {1, 6}) {
        c.setPresenceUnit(1);
        c.setPresenceRange(double(kBase), double(kBase + hours * kHour));
        ASSERT_EQ(c.presenceUnit(), 1) << hours;
        const int before = c.probe()->requestCount();
        const double cpu = cpuSeconds();
        clock.restart();
        c.startPresenceScan();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return c.scanState() == ZoltObjectFinderController::ScanDone ||
                   c.scanState() == ZoltObjectFinderController::ScanFailed;
        }, 1800000));
        ASSERT_EQ(c.scanState(), ZoltObjectFinderController::ScanDone);
        const double wall = double(clock.elapsed()) / 1000.0;
        const int frames = c.probe()->requestCount() - before;
        const QVariantMap r = c.presenceResult();
        std::printf("presence scan of %d h at 1 min: %d frames (%d samples, %d verification) in %.1f s: "
                    "%.1f frames/s, %.0f s of recording per wall second, CPU %.1f ms per frame, "
                    "served per sample 1 key frame of %.0f bytes; present %.0f min, empty %.0f min, "
                    "undetermined %.0f min\n",
                    hours, frames, c.scanTotal(), frames - c.scanTotal(), wall, frames / wall, hours * 3600.0 / wall,
                    (cpuSeconds() - cpu) * 1000.0 / frames, keyBytes, r.value("presentMs").toDouble() / kMin,
                    r.value("emptyMs").toDouble() / kMin,
                    (r.value("undeterminedMs").toDouble() + r.value("lightingMs").toDouble()) / kMin);
    }

    // Decoding alone: the scene's clips (the frames an hour is made of).
    for (const QString& clip : sceneClips()) {
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(cacheDir());
        clock.restart();
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-threads"), QStringLiteral("1"),
                                                QStringLiteral("-i"), clip, QStringLiteral("-f"), QStringLiteral("null"),
                                                QStringLiteral("-")});
        ffmpeg.waitForFinished(300000);
        const double s = double(clock.elapsed()) / 1000.0;
        std::printf("ffmpeg -threads 1 decoding %s: 250 frames in %.2f s, %.0f fps\n", qPrintable(clip), s, 250 / s);
    }

    // The classifier alone on a plan of 800 samples.
    ClassifyInput input;
    input.stepMs = kMin;
    input.startMs = kBase;
    input.endMs = kBase + 800 * kMin;
    for (int i = 0; i < 800; ++i) {
        PresenceSample s;
        s.index = i;
        s.timeMs = kBase + i * kMin;
        s.regimeFeature = 20;
        for (int k = 0; k < kDescriptorSize; ++k)
            s.luma << float(((k * 37 + (i / 40 % 2) * k * 11) % 255));
        input.samples << s;
    }
    PresenceSeed seed;
    seed.luma = input.samples.first().luma;
    seed.regimeFeature = 20;
    input.seeds << seed;
    clock.restart();
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i)
        PresenceClassify::classifyPresence(input);
    std::printf("classifyPresence on 800 samples: %.1f ms per run\n", double(clock.elapsed()) / kRuns);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ORVSIM_CACHE"))
        qputenv("ORVSIM_CACHE", QByteArrayLiteral(ORV_BINARY_DIR "/simulator/media-cache"));
    return findertest::runFinderPrograms(
        argc, argv, findertest::writeSceneScenario("scenebench", scheduleJson(), 1920, 1080));
}
