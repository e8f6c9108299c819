// The sound-event recognizer on the real engine bundle (setup-deps.sh) and
// CED-kind taggers made by make_ced_tagger.py, whose classes "Loud", "Quiet"
// and "Steady" follow the loudness of the window: the window and hop at 16
// and 48 kHz, several windows of one block in one eventsDetected, the
// threshold, reset in mid-window, the CED path rule, missing paths, the
// backlog bound, engine exceptions while tagging, and destruction during a
// load that lasts detaching the worker.
#include "ondeviceai/qsoundeventrecognizer.h"
#include "enginetestsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using enginetest::drainWorker;
using enginetest::feed;
using enginetest::tone;
using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

const QString kBundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
constexpr double kLoud = 0.5;
// Between the loud tone and silence: with the biased tagger every class stays
// below 0.3.
constexpr double kMiddle = 0.005;

// Runs make_ced_tagger.py. Through the C library rather than QProcess: the
// thread checker loses the test thread's lock tracking after a fork made
// inside Qt.
bool makeTagger(const QString &model, const QString &labels, const QByteArray &options = {})
{
    const QByteArray command = "/usr/bin/python3 '" ORV_CED_TAGGER_SCRIPT "' '" + QFile::encodeName(model) + "' '"
        + QFile::encodeName(labels) + "' " + options;
    return std::system(command.constData()) == 0;
}

QStringList labelsOf(const QList<QVariant> &emission)
{
    QStringList labels;
    for (const SoundEvent &e : emission.at(0).value<SoundEventList>())
        labels << e.label;
    return labels;
}

class SoundEventRecognizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kBundle + "/libsherpa-onnx-c-api.so"))
            GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it): " << kBundle.toStdString();
        if (!makeTagger(m_dir.filePath("model.onnx"), m_dir.filePath("labels.csv")))
            GTEST_SKIP() << "needs python3-onnx";
    }
    SedConfig config(const QString &model = {}) const
    {
        SedConfig c;
        c.model = QFile::encodeName(model.isEmpty() ? m_dir.filePath("model.onnx") : model);
        c.labels = QFile::encodeName(m_dir.filePath("labels.csv"));
        c.engineDir = QFile::encodeName(kBundle);
        c.ced = true;
        c.threshold = 0.3f; // as the live service sets it
        return c;
    }
    static bool startReady(QSoundEventRecognizer &engine, const SedConfig &config)
    {
        QSignalSpy ready(&engine, &ISedEngine::ready);
        engine.start(config);
        return waitFor([&] { return ready.size() == 1; }, 60000) && ready.at(0).at(0).toBool();
    }
    QTemporaryDir m_dir;
};

struct WindowCase {
    int rate;
    int windowMs;
    int hopMs;
    double seconds; // fed in 100 ms blocks
    int emissions;
};

class SoundEventWindows : public SoundEventRecognizer, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SoundEventWindows, OneTaggingPerHopOverTheWindow)
{
    const WindowCase w = GetParam();
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    SedConfig c = config();
    c.windowMs = w.windowMs;
    c.hopMs = w.hopMs;
    ASSERT_TRUE(startReady(engine, c));
    feed(engine, w.seconds, kLoud, w.rate);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    ASSERT_EQ(events.size(), w.emissions);
    for (const auto &emission : events) {
        // Each 100 ms block completes at most one window here.
        const SoundEventList list = emission.at(0).value<SoundEventList>();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list.at(0).label, QStringLiteral("Loud"));
        EXPECT_EQ(list.at(0).index, 0);
        EXPECT_GT(list.at(0).prob, 0.9f);
        EXPECT_EQ(list.at(1).label, QStringLiteral("Steady"));
        EXPECT_EQ(list.at(1).index, 2);
        EXPECT_NEAR(list.at(1).prob, 0.5f, 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundEventWindows,
    ::testing::Values(WindowCase{16000, 2000, 1000, 1.9, 0}, WindowCase{16000, 2000, 1000, 2.0, 1},
                      WindowCase{16000, 2000, 1000, 4.5, 3}, WindowCase{48000, 2000, 1000, 1.9, 0},
                      WindowCase{48000, 2000, 1000, 4.5, 3},
                      // A hop beyond the window is cut to it: no audio skipped.
                      WindowCase{16000, 2000, 5000, 4.0, 2}, WindowCase{16000, 1000, 300, 2.0, 4}));

TEST_F(SoundEventRecognizer, SeveralWindowsOfOneBlockComeInOneEmission)
{
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    ASSERT_TRUE(startReady(engine, config()));
    // 3 s of tone, then 2 s of silence in one block: windows at 2, 3, 4 and
    // 5 s (the third, half loud, left unchecked).
    engine.feedPcm(tone(3.0, kLoud) + tone(2.0, 0.0), 16000);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    ASSERT_EQ(events.size(), 1);
    const QStringList labels = labelsOf(events.at(0));
    ASSERT_EQ(labels.size(), 8) << labels.join(',').toStdString();
    EXPECT_EQ(labels.at(0), QStringLiteral("Loud"));
    EXPECT_EQ(labels.at(2), QStringLiteral("Loud"));
    EXPECT_EQ(labels.at(6), QStringLiteral("Quiet"));
    for (int i = 1; i < 8; i += 2)
        EXPECT_EQ(labels.at(i), QStringLiteral("Steady")) << i;
}

TEST_F(SoundEventRecognizer, ResultsBelowTheThresholdNeverLeave)
{
    // Every logit lowered by 3: "Steady" at 0.05, and a middle loudness
    // leaves all three classes below 0.3.
    const QString biased = m_dir.filePath("biased.onnx");
    ASSERT_TRUE(makeTagger(biased, m_dir.filePath("labels.csv"), "--bias -3"));
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    ASSERT_TRUE(startReady(engine, config(biased)));

    struct Case {
        double amplitude;
        QStringList labels; // empty: no emission at all
    };
    for (const Case &c : {Case{kLoud, {"Loud"}}, Case{kMiddle, {}}, Case{0.0, {"Quiet"}}}) {
        SCOPED_TRACE(c.amplitude);
        events.clear();
        engine.reset();
        feed(engine, 2.0, c.amplitude);
        ASSERT_TRUE(drainWorker(engine.workerThread()));
        if (c.labels.isEmpty()) {
            EXPECT_TRUE(events.isEmpty()) << labelsOf(events.at(0)).join(',').toStdString();
            continue;
        }
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(labelsOf(events.at(0)), c.labels);
        for (const SoundEvent &e : events.at(0).at(0).value<SoundEventList>())
            EXPECT_GE(e.prob, 0.3f);
    }
}

TEST_F(SoundEventRecognizer, ResetAndARateChangeRestartTheWindow)
{
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    engine.reset(); // before start: nothing to reset
    feed(engine, 2.0, kLoud); // before start: ignored
    ASSERT_TRUE(startReady(engine, config()));

    feed(engine, 1.5, kLoud);
    engine.reset();
    feed(engine, 1.5, kLoud);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_TRUE(events.isEmpty()) << "the window spanned the reset";
    feed(engine, 0.5, kLoud);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_EQ(events.size(), 1) << "a full window of new audio";

    // Another rate starts the window anew, sized for it.
    events.clear();
    feed(engine, 1.0, kLoud, 48000);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_TRUE(events.isEmpty());
    feed(engine, 1.0, kLoud, 48000);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(SoundEventRecognizer, CedInAnyCaseOfTheModelPathMakesACedModel)
{
    for (const char *path : {"CED-tiny.onnx", "audio-tagging-ced-mini.int8.onnx", "Ced.onnx"})
        EXPECT_TRUE(isCedModelPath(QString::fromUtf8(path))) << path;
    EXPECT_FALSE(isCedModelPath(QStringLiteral("zipformer-small-audio-tagging.onnx")));

    // Such a model loads as a CED tagger and tags.
    const QString model = m_dir.filePath("CED-Tiny.onnx");
    ASSERT_TRUE(QFile::copy(m_dir.filePath("model.onnx"), model));
    SedConfig c = config(model);
    c.ced = isCedModelPath(QStringLiteral("CED-Tiny.onnx"));
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    ASSERT_TRUE(startReady(engine, c));
    feed(engine, 2.0, kLoud);
    ASSERT_TRUE(waitFor([&] { return events.size() == 1; }, 30000));
    EXPECT_EQ(labelsOf(events.at(0)).value(0), QStringLiteral("Loud"));
}

TEST_F(SoundEventRecognizer, MissingOrBadPathsFailInitialisation)
{
    struct Case {
        const char *name;
        std::function<void(SedConfig &)> change;
        QString warning;
    };
    const SedConfig base = config();
    const QString absent = m_dir.filePath("absent.onnx");
    const Case cases[] = {
        {"no labels", [](SedConfig &c) { c.labels.clear(); },
         "SoundEventAnalyzer::init: missing model path(s) (model='" + QString::fromUtf8(base.model) + "' labels='')"},
        {"no model", [](SedConfig &c) { c.model.clear(); },
         "SoundEventAnalyzer::init: missing model path(s) (model='' labels='" + QString::fromUtf8(base.labels)
             + "')"},
        {"absent model file", [&](SedConfig &c) { c.model = QFile::encodeName(absent); },
         "SoundEventAnalyzer::init: SherpaOnnxCreateAudioTagging failed (model='" + absent + "' labels='"
             + QString::fromUtf8(base.labels) + "' ced=1)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SedConfig c = base;
        k.change(c);
        LogCapture log(QtWarningMsg);
        QSoundEventRecognizer engine;
        QSignalSpy events(&engine, &ISedEngine::eventsDetected);
        EXPECT_FALSE(startReady(engine, c));
        EXPECT_EQ(log.count(k.warning), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.count("QSoundEventRecognizer: SED model init failed; detection disabled (see "
                            "SoundEventAnalyzer::init warnings above)"),
                  1);
        engine.start(base); // a second start is ignored
        feed(engine, 2.5, kLoud);
        ASSERT_TRUE(drainWorker(engine.workerThread()));
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(SoundEventRecognizer, BacklogOverflowDropsBlocksAndLagsOnce)
{
    QSoundEventRecognizer engine;
    QSignalSpy lagging(&engine, &ISedEngine::detectionLagging);
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    ASSERT_TRUE(startReady(engine, config()));

    enginetest::WorkerHold hold(engine.workerThread());
    LogCapture log(QtWarningMsg);
    // 1 s blocks of 32000 bytes: 19 are taken (the last with 576000
    // pending), the next two are dropped.
    for (int i = 0; i < 21; ++i)
        engine.feedPcm(tone(1.0, kLoud), 16000);
    hold.release();
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_EQ(lagging.size(), 1);
    EXPECT_EQ(log.count("QSoundEventRecognizer: PCM backlog exceeded high-water; dropped audio and discarded the "
                        "pending window (tagging falling behind real-time)"),
              1);
    // The first block taken after the overflow is dropped too; the 18 s
    // behind it give windows at 2, 3, ... 18 s.
    EXPECT_EQ(events.size(), 17);

    // The counter came back down: more audio is taken again.
    feed(engine, 1.0, kLoud);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_EQ(events.size(), 18);
    EXPECT_EQ(lagging.size(), 1);
}

TEST_F(SoundEventRecognizer, EngineExceptionsWhileTaggingAreCaught)
{
    // A tagger that takes 7 frames only: ONNX Runtime throws out of the
    // engine's tagging of a 2 s window, which would end the program uncaught.
    const QString misfit = m_dir.filePath("misfit.onnx");
    ASSERT_TRUE(makeTagger(misfit, m_dir.filePath("labels.csv"), "--fixed-frames 7"));
    LogCapture log(QtWarningMsg);
    QSoundEventRecognizer engine;
    QSignalSpy events(&engine, &ISedEngine::eventsDetected);
    ASSERT_TRUE(startReady(engine, config(misfit)));
    feed(engine, 5.0, kLoud); // fails at 2 s, and again 2 s later
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    EXPECT_EQ(log.count("QSoundEventRecognizer: engine fault while tagging (Got invalid dimensions for input"), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SoundEventRecognizer, DestructionDuringALongLoadDetaches)
{
    enginetest::expectDetachDuringALongLoad<QSoundEventRecognizer>(config(), QStringLiteral("QSoundEventRecognizer: worker still busy after 2s; detached"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
