// Live audio intelligence on a full grid page: N tiles (16 by default), each
// a real player of its own simulator camera sending the talking clip (stereo
// 48 kHz AAC: speech, silence, noise, a siren), each with its
// LiveAudioIntelController and the voice badge on; the first tile focused
// with subtitles on, so the speech and sound-event engines (the real
// recognizers on the test models of make_speech_models.py and
// make_ced_tagger.py, when the engine bundle and python3-onnx are there)
// take its sound. Prints the voice-activity worker's CPU per tile-second of
// audio, the GUI thread's time per PCM block in the controllers (median,
// p99), the blocks the analyzers dropped (offered while the tile's previous
// block was still being analysed) and what the engines reported. Prints
// figures, times nothing.
//   orv_liveaudio_bench [seconds] [tiles]

#include "ondeviceai/liveaudioalertservice.h"
#include "ondeviceai/liveaudiointelcontroller.h"
#include "ondeviceai/liveaudiosedservice.h"
#include "ondeviceai/liveaudiosttservice.h"
#include "ondeviceai/qaudioanalyzer.h"
#include "vadworkercpu.h"
#include "ondeviceai/vadbackend.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "../tests/modelfoldertestsupport.h"
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "pulsenullsink.h"
#include "videoplayer_testengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;
// Bytes of one stereo frame: two 16-bit samples. At kRate that makes 48000 * 4 = 192000 bytes for
// one tile-second, the divisor main uses on the tapped bytes.
constexpr int kStereoBytes = 4;

// Times the queued PCM blocks delivered to the controllers: the tap's
// queued connection is the only queued call a controller receives (the
// analyzer's results reach it directly, the watchdog is its timer's).
class TimingApp : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    // The event is delivered exactly once on either path and its result handed back. The timer
    // spans the whole delivery, so work the controller's slot calls directly is part of the
    // block's time. Outside the measured window the flag is tested first and nothing is recorded.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!measuring || event->type() != QEvent::MetaCall || !controllers.contains(receiver))
            return QGuiApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const bool done = QGuiApplication::notify(receiver, event);
        blockMs.push_back(double(t.nsecsElapsed()) / 1e6);
        return done;
    }
    // Addresses to compare the receiver with; they are not dereferenced or owned. main empties the
    // set before it destroys the controllers.
    QSet<QObject*> controllers;
    // Set by main just around the measured pump, so that neither the warm-up nor the drain adds
    // times or tapped blocks.
    bool measuring = false;
    // Milliseconds, one entry per timed delivery in order of arrival; main sorts it in place once
    // the window is closed.
    std::vector<double> blockMs;
};

// The WebRTC backend, counting the frames it decides: one 20 ms frame per
// 1024-frame block at 48 kHz (the analyzer drops the tail).
std::atomic<long> g_framesAnalysed{0};
// main installs it through the analyzer's backend factory. Its instances add to one shared
// counter, so the total covers the tiles together and cannot be split by tile.
class CountingBackend final : public IVadBackend {
public:
    QString name() const override { return m_inner.name(); }
    bool init(int sampleRate) override { return m_inner.init(sampleRate); }
    int process(const int16_t* samples, size_t count) override
    {
        // Counted before the decision and whatever its result. Relaxed order is enough because the
        // counter carries no other data between threads.
        g_framesAnalysed.fetch_add(1, std::memory_order_relaxed);
        return m_inner.process(samples, count);
    }

private:
    WebRtcVadBackend m_inner;
};


// Writes the simulator's scenario into `dir` and returns its path: one server with `tiles`
// cameras. The channels run from 1, and main gives its players the same numbers as channelID.
QString scenarioFile(const QTemporaryDir& dir, int tiles)
{
    QJsonArray cameras;
    for (int i = 1; i <= tiles; ++i)
        cameras.append(QJsonObject{
            {"channel", i}, {"name", QStringLiteral("Talk %1").arg(i)}, {"live_type", 201}, {"audio", "aac"},
            {"audio_rate", kRate}, {"audio_channels", 2}, {"audio_clip", "talk"},
            {"streams", QJsonArray{QJsonObject{{"index", 0}, {"codec", "h264"}, {"width", 320}, {"height", 240},
                                               {"fps", 25}, {"seconds", 8}}}}});
    const QJsonObject server{{"name", "nvr1"}, {"type", 0}, {"prefix", "/orvpro"}, {"version", "2.1.0.0"},
                             {"model", "ORV-SIM-16"},
                             {"users", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "admin"},
                                                              {"rights", QJsonObject{{"admin", true}}}}}},
                             {"cameras", cameras}};
    const QString path = dir.filePath("liveaudio_bench.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The file is closed by f's destructor when the function returns, so the whole text is written
    // before the caller hands the path to the simulator.
    f.write(QJsonDocument(QJsonObject{{"name", "liveaudio_bench"}, {"servers", QJsonArray{server}}}).toJson());
    return path;
}

// The real engines on the test models; false (with the reason) when they
// cannot be had here.
bool configureEngines(const QTemporaryDir& dir, QString* why)
{
    const QString bundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
    if (!QFile::exists(bundle + "/libsherpa-onnx-c-api.so")) {
        *why = QStringLiteral("engine bundle absent (scripts/setup-deps.sh)");
        return false;
    }
    const QString stt = dir.filePath("stt"), sed = dir.filePath("sed");
    QDir().mkpath(stt);
    QDir().mkpath(sed);
    // The script macros are string literals joined to their neighbours when compiled; the quotes
    // keep a path with spaces as one shell argument.
    const QByteArray speech = "/usr/bin/python3 '" ORV_SPEECH_MODEL_SCRIPT "' '" + QFile::encodeName(stt) + "'";
    const QByteArray tagger = "/usr/bin/python3 '" ORV_CED_TAGGER_SCRIPT "' '" + QFile::encodeName(sed + "/ced.onnx") +
                              "' '" + QFile::encodeName(sed + "/labels.csv") + "'";
    // Each script runs to its end before the next step, and the second is not started when the
    // first fails. A non-zero status from either gives the same reason.
    if (std::system(speech.constData()) != 0 || std::system(tagger.constData()) != 0) {
        *why = QStringLiteral("needs python3-onnx for the test models");
        return false;
    }
    QFile labels(sed + "/labels.csv");
    labels.open(QIODevice::ReadWrite);
    const QByteArray renamed = labels.readAll().replace("\"Loud\"", "\"Glass\"");
    // Truncating also moves the file position back to the start, which readAll left at the end.
    // Writing over the old text would not do in general, as the new label is one letter longer
    // than the old one.
    labels.resize(0);
    labels.write(renamed);
    // Closed here so that the renamed labels are on disk before the sound-event service is
    // configured with this folder.
    labels.close();
    modeltest::writeManifest(stt, {{"encoder", "encoder.onnx"}, {"decoder", "decoder.onnx"},
                                   {"joiner", "joiner.onnx"}, {"tokens", "tokens.txt"}});
    modeltest::writeManifest(sed, {{"model", "ced.onnx"}, {"labels", "labels.csv"}});
    LiveAudioSttService::instance()->configure(true, stt, false, bundle);
    LiveAudioSedService::instance()->setEnabledCategories(SoundEventCategories::normalize({"glassBreak"}));
    LiveAudioSedService::instance()->configure(true, sed, bundle);
    // A state above Ready ends the wait too, so a load that ends in such a state does not use up
    // the 120 s; the exact comparison below then turns it into a failure with the services' error
    // texts.
    const bool ready = orvtest::waitFor(
        [] {
            return LiveAudioSttService::instance()->loadState() >= LiveAudioSttService::Ready &&
                   LiveAudioSedService::instance()->loadState() >= LiveAudioSedService::Ready;
        },
        120000);
    if (!ready || LiveAudioSttService::instance()->loadState() != LiveAudioSttService::Ready ||
        LiveAudioSedService::instance()->loadState() != LiveAudioSedService::Ready) {
        *why = QStringLiteral("engines did not load: %1 / %2")
                   .arg(LiveAudioSttService::instance()->loadError(), LiveAudioSedService::instance()->loadError());
        return false;
    }
    return true;
}

} // namespace

// Sets up the environment, simulator and engines, builds one player and controller per tile, lets
// them settle, then takes differences of running counters over the window. The counters are read
// again only after a short drain, and the teardown goes from the controllers back to the shared
// services.
int main(int argc, char** argv)
{
    // At least 2 seconds and 1 tile; text that is not a number falls to these minimums.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int tiles = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    // These defaults fill in only what is unset or empty, so a caller's own values win.
    if (qEnvironmentVariableIsEmpty("ORV_SOURCE_DIR"))
        qputenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("ORV_BINARY_DIR"))
        qputenv("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    orvtest::PulseNullSink pulse;
    // The home and XDG folders are redirected before the application object and the settings
    // exist, so the user's own files are not used. Being static, the folder is removed after
    // main's locals are gone.
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    TimingApp app(argc, argv);
    QtMessageHandler quiet = [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    qInstallMessageHandler(quiet);

    // Declared before the simulator, so the folder with the scenario and the models outlives it.
    QTemporaryDir work;
    std::unique_ptr<orvsim::Simulator> sim = orvsim::Simulator::start(scenarioFile(work, tiles).toStdString());
    videotest::Engine engine;
    videotest::TestDirectory directory;
    directory.record = videotest::simulatorServer(sim->httpPort(), orvsim::adminSessionId(sim->httpPort()));
    // The directory is a local of main, so the pointer is taken back at the end, before it goes.
    PlayerDirectory::setCurrent(&directory);
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setEnableAudioIntel(true);
    setting->setEnableSoundDetection(true);
    setting->setEnableAudioStt(true);
    setting->setEnableAudioSed(true);
    QString why;
    // A failure here does not end the run: the audio figures are still measured and `why` is
    // printed in place of the engines.
    const bool engines = configureEngines(work, &why);
    // These three are not tied to `measuring`: they count from here on, warm-up and drain
    // included, as the badge changes do from each tile's connection.
    long partials = 0, finals = 0, sounds = 0;
    QObject::connect(LiveAudioSttService::instance(), &LiveAudioSttService::partialTranscriptChanged, [&] { ++partials; });
    QObject::connect(LiveAudioSttService::instance(), &LiveAudioSttService::finalTranscriptChanged, [&] { ++finals; });
    QObject::connect(LiveAudioSedService::instance(), &LiveAudioSedService::soundEventDetected, [&] { ++sounds; });
    // Installed before the first controller is made, so that the backends made for the tiles are
    // counting ones.
    QAudioAnalyzer::setBackendFactory([] { return std::make_unique<CountingBackend>(); });

    std::vector<std::unique_ptr<ZoltPlayerWenCodec>> players;
    std::vector<std::unique_ptr<LiveAudioIntelController>> controllers;
    long tappedBytes = 0, tappedBlocks = 0;
    std::vector<int> badgeChanges(size_t(tiles), 0);
    for (int i = 0; i < tiles; ++i) {
        auto player = std::make_unique<ZoltPlayerWenCodec>();
        player->setProperty("channelID", QString::number(i + 1));
        player->setAccessright(true);
        player->setAudioright(true);
        player->setAudioEnabled(false);
        auto controller = std::make_unique<LiveAudioIntelController>();
        controller->setWaveformEnabled(true);
        // Only the first tile is focused and has subtitles; the rest run with the waveform and
        // voice activity alone.
        controller->setFocused(i == 0);
        controller->setSubtitlesOn(i == 0);
        controller->setCodec(player.get());
        controller->setEnabled(true);
        QObject::connect(player.get(), &ZoltPlayerWenCodec::audioPcmTapped, [&](const QByteArray& pcm) {
            if (app.measuring) {
                tappedBytes += pcm.size();
                ++tappedBlocks;
            }
        });
        // The index is captured by value because the loop variable changes and ends with the loop,
        // while the connection lives on.
        QObject::connect(controller.get(), &LiveAudioIntelController::voiceActiveChanged,
                         [&badgeChanges, i] { ++badgeChanges[size_t(i)]; });
        app.controllers.insert(controller.get());
        player->create();
        players.push_back(std::move(player));
        controllers.push_back(std::move(controller));
    }
    // Every tile's sound flowing first; not measured.
    orvtest::pump(3000);
    // Both counters have been running since the tiles started; their values now are subtracted
    // later to leave out the warm-up.
    const double cpuBefore = vadbench::workerCpuMs();
    const long framesBefore = g_framesAnalysed.load();
    app.measuring = true;
    QElapsedTimer clock;
    clock.start();
    orvtest::pump(seconds * 1000);
    app.measuring = false;
    const long offered = tappedBlocks;
    // No more blocks go to the analyzers; what was queued when the window
    // closed is analysed before reading.
    for (auto& c : controllers)
        c->setWaveformEnabled(false);
    // Keeps the event loop running while the analyzers finish what they had queued; that work
    // belongs to the window and is part of both differences below.
    orvtest::pump(300);
    const double cpuMs = vadbench::workerCpuMs() - cpuBefore;
    const long analysed = g_framesAnalysed.load() - framesBefore;
    // For example, 16 tiles tapped in full for 20 s give 61440000 bytes, and 61440000 / 192000 =
    // 320 tile-seconds.
    const double tileSeconds = double(tappedBytes) / (kRate * kStereoBytes);

    std::vector<double>& ms = app.blockMs;
    std::sort(ms.begin(), ms.end());
    // Needs the sorted list. With 200 blocks p = 0.99 gives index 198, the 199th smallest; min
    // guards the upper end, and an empty list gives 0.
    const auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    int badged = 0;
    // A tile counts once, however often its badge changed.
    for (int c : badgeChanges)
        badged += c > 0 ? 1 : 0;
    std::printf("live audio bench: %d tiles of stereo %d Hz AAC (the talking clip), %d s measured; engines: %s\n",
                tiles, kRate, seconds, engines ? "real recognizers on the test models" : qPrintable("none, " + why));
    std::printf("audio tapped: %.1f tile-seconds in %ld blocks (%.1f blocks per tile-second)\n", tileSeconds, offered,
                tileSeconds > 0 ? double(offered) / tileSeconds : 0.0);
    // The clock is still running, so the share of a core is over the window and the drain
    // together, as the CPU time is.
    std::printf("VAD worker CPU: %.3f ms per tile-second of audio (%.1f ms, %.2f%% of a core)\n",
                tileSeconds > 0 ? cpuMs / tileSeconds : 0.0, cpuMs, 100.0 * cpuMs / double(clock.elapsed()));
    std::printf("GUI thread per PCM block in the controllers: median %.4f ms, p99 %.4f ms, worst %.4f ms (%zu blocks)\n",
                pct(0.5), pct(0.99), ms.empty() ? 0.0 : ms.back(), ms.size());
    // One decided frame stands for one block here. Blocks queued before the window but analysed in
    // it can make the analysed count the larger one, so the difference is held at 0.
    std::printf("blocks: %ld offered to the analyzers, %ld analysed, %ld dropped (%.2f%%)\n", offered, analysed,
                std::max(0L, offered - analysed), offered ? 100.0 * double(std::max(0L, offered - analysed)) / double(offered) : 0.0);
    std::printf("voice badge: %d of %d tiles changed; focused tile: %ld partial and %ld final transcripts, %ld sound events\n",
                badged, tiles, partials, finals, sounds);

    for (auto& c : controllers)
        c->setEnabled(false);
    // Emptied first, so that no address of a destroyed controller stays in the set while events
    // are still delivered.
    app.controllers.clear();
    // The controllers were given raw pointers to the players, so they go before the players do.
    controllers.clear();
    for (auto& p : players)
        p->release();
    // Lets the event loop run until the released players have left the engine, before their
    // objects are destroyed; after 10 s it goes on regardless.
    orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000);
    players.clear();
    QAudioAnalyzer::setBackendFactory(nullptr);
    // Both engines are switched off while the folder with their models still exists; it is removed
    // when main returns.
    LiveAudioSttService::instance()->configure(false, {}, false, {});
    LiveAudioSedService::instance()->configure(false, {}, {});
    PlayerDirectory::setCurrent(nullptr);
    return 0;
}
