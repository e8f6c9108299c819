// The streaming speech recognizer on the real engine bundle (setup-deps.sh)
// and a transducer made by make_speech_models.py, which writes "help" for each
// loud 40 ms: growing partials, the endpoint after 0.8 s of trailing silence,
// the empty final after silence alone, finalize and reset, greedy and beam
// search, the backlog bound, engine exceptions, a missing joiner, and destruction during a load
// that lasts (its engine library is a FIFO) detaching the worker.
#include "ondeviceai/qspeechrecognizer.h"
#include "enginetestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>

using orvtest::LogCapture;
using orvtest::waitFor;
using enginetest::drainWorker;
using enginetest::feed;
using enginetest::tone;

namespace {

const QString kBundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);

// Runs make_speech_models.py into `folder`. Through the C library rather than
// QProcess: the thread checker loses the test thread's lock tracking after a
// fork made inside Qt (which it is told to ignore).
bool makeModels(const QString &folder, const char *option = "")
{
    const QByteArray command = "/usr/bin/python3 '" ORV_SPEECH_MODEL_SCRIPT "' '" + QFile::encodeName(folder) + "' "
        + option;
    return std::system(command.constData()) == 0;
}

class SpeechRecognizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kBundle + "/libsherpa-onnx-c-api.so"))
            GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it): " << kBundle.toStdString();
        if (!makeModels(m_dir.path()))
            GTEST_SKIP() << "needs python3-onnx";
    }
    SttConfig config(const char *method = "greedy_search") const
    {
        SttConfig c;
        c.encoder = QFile::encodeName(m_dir.filePath("encoder.onnx"));
        c.decoder = QFile::encodeName(m_dir.filePath("decoder.onnx"));
        c.joiner = QFile::encodeName(m_dir.filePath("joiner.onnx"));
        c.tokens = QFile::encodeName(m_dir.filePath("tokens.txt"));
        c.engineDir = QFile::encodeName(kBundle);
        c.decodingMethod = method;
        c.rule1MinTrailingSilence = 2.4f;
        c.rule2MinTrailingSilence = 0.8f; // as the live service sets it
        return c;
    }
    static bool startReady(QSpeechRecognizer &engine, const SttConfig &config)
    {
        QSignalSpy ready(&engine, &ISttEngine::ready);
        engine.start(config);
        return waitFor([&] { return ready.size() == 1; }, 60000) && ready.at(0).at(0).toBool();
    }
    QTemporaryDir m_dir;
};

class SpeechRecognizerSearch : public SpeechRecognizer, public ::testing::WithParamInterface<const char *> {};

TEST_P(SpeechRecognizerSearch, LoudThenQuietGivesGrowingPartialsAndFinals)
{
    QSpeechRecognizer engine;
    QSignalSpy partials(&engine, &ISttEngine::partialTranscript);
    QSignalSpy finals(&engine, &ISttEngine::finalTranscript);
    ASSERT_TRUE(startReady(engine, config(GetParam())));

    feed(engine, 0.5, 0.5);
    feed(engine, 1.2, 0.0); // past the 0.8 s endpoint rule
    ASSERT_TRUE(waitFor([&] { return finals.size() == 1; }, 30000));
    const QString sentence = finals.at(0).at(0).toString();
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("help help help"))) << sentence.toStdString();
    ASSERT_GE(partials.size(), 3);
    for (int i = 1; i < partials.size(); ++i) {
        const QString before = partials.at(i - 1).at(0).toString();
        const QString now = partials.at(i).at(0).toString();
        EXPECT_GT(now.size(), before.size()) << "partials repeat or shrink: " << now.toStdString();
    }
    EXPECT_EQ(partials.last().at(0).toString(), sentence);

    // Silence alone: an empty final once rule 1's 2.4 s have passed.
    const int partialsBefore = int(partials.size());
    feed(engine, 3.0, 0.0);
    ASSERT_TRUE(waitFor([&] { return finals.size() == 2; }, 30000));
    EXPECT_EQ(finals.at(1).at(0).toString(), QString());
    EXPECT_EQ(partials.size(), partialsBefore);
}

INSTANTIATE_TEST_SUITE_P(Methods, SpeechRecognizerSearch, ::testing::Values("greedy_search", "modified_beam_search"));

TEST_F(SpeechRecognizer, FinalizeFlushesAndResetForgets)
{
    QSpeechRecognizer engine;
    QSignalSpy partials(&engine, &ISttEngine::partialTranscript);
    QSignalSpy finals(&engine, &ISttEngine::finalTranscript);
    feed(engine, 0.3, 0.5); // before start: ignored
    ASSERT_TRUE(startReady(engine, config()));

    feed(engine, 0.3, 0.5);
    ASSERT_TRUE(waitFor([&] { return !partials.isEmpty() && partials.last().at(0).toString().count("help") >= 5; }));
    engine.finalize();
    ASSERT_TRUE(waitFor([&] { return finals.size() == 1; }));
    EXPECT_GE(finals.at(0).at(0).toString().count("help"), partials.last().at(0).toString().count("help"));

    // finalize with nothing recognised emits nothing, and recognition goes
    // on after it: the partial of a later block shows both.
    engine.finalize();
    partials.clear();
    feed(engine, 0.5, 0.5);
    ASSERT_TRUE(waitFor([&] { return !partials.isEmpty() && partials.last().at(0).toString().count("help") >= 10; }));
    EXPECT_EQ(finals.size(), 1);

    // reset forgets the sentence: the next hypothesis starts from nothing.
    engine.reset();
    partials.clear();
    feed(engine, 0.1, 0.5);
    ASSERT_TRUE(waitFor([&] { return !partials.isEmpty(); }));
    EXPECT_LE(partials.last().at(0).toString().count("help"), 3) << partials.last().at(0).toString().toStdString();
    EXPECT_EQ(finals.size(), 1);
}

TEST_F(SpeechRecognizer, BacklogOverflowDropsBlocksAndLagsOnce)
{
    QSpeechRecognizer engine;
    QSignalSpy lagging(&engine, &ISttEngine::recognitionLagging);
    QSignalSpy finals(&engine, &ISttEngine::finalTranscript);
    ASSERT_TRUE(startReady(engine, config()));

    enginetest::WorkerHold hold(engine.workerThread());
    LogCapture log(QtWarningMsg);
    // 31 blocks of 9600 bytes are taken (the last with 288000 pending), the
    // next two are dropped.
    for (int i = 0; i < 33; ++i)
        engine.feedPcm(tone(0.3, 0.5), 16000);
    hold.release();
    engine.finalize();
    ASSERT_TRUE(waitFor([&] { return finals.size() == 1; }, 60000));
    EXPECT_EQ(lagging.size(), 1);
    EXPECT_EQ(log.count("QSpeechRecognizer: PCM backlog exceeded high-water; dropped audio and reset the STT stream "
                        "(decode falling behind real-time)"),
              1);
    // After the reset the 30 blocks behind the dropped one were decoded:
    // 9 s of tone, about 225 words.
    const int words = int(finals.at(0).at(0).toString().count("help"));
    EXPECT_GT(words, 200);
    EXPECT_LT(words, 232);
}

TEST_F(SpeechRecognizer, EngineExceptionsWhileDecodingAreCaught)
{
    // A joiner that does not fit the encoder: ONNX Runtime throws out of the
    // engine's decode, which would end the program uncaught.
    QTemporaryDir misfit;
    ASSERT_TRUE(makeModels(misfit.path(), "--misfit-joiner"));
    SttConfig c = config();
    c.joiner = QFile::encodeName(misfit.filePath("joiner.onnx"));
    LogCapture log(QtWarningMsg);
    QSpeechRecognizer engine;
    QSignalSpy partials(&engine, &ISttEngine::partialTranscript);
    QSignalSpy finals(&engine, &ISttEngine::finalTranscript);
    ASSERT_TRUE(startReady(engine, c));
    feed(engine, 1.0, 0.5);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    // One warning for the run of failing blocks, each dropped.
    EXPECT_EQ(log.count("QSpeechRecognizer: engine fault while decoding (Got invalid dimensions for input"), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(partials.isEmpty());
    EXPECT_TRUE(finals.isEmpty());
}

TEST_F(SpeechRecognizer, MissingJoinerFailsInitialisation)
{
    LogCapture log(QtWarningMsg);
    QSpeechRecognizer engine;
    QSignalSpy partials(&engine, &ISttEngine::partialTranscript);
    SttConfig c = config();
    c.joiner.clear();
    EXPECT_FALSE(startReady(engine, c));
    EXPECT_EQ(log.count("SpeechToTextAnalyzer::init: missing model path(s) (encoder='" + QString::fromUtf8(c.encoder)
                        + "' decoder='" + QString::fromUtf8(c.decoder) + "' joiner='' tokens='"),
              1);
    EXPECT_EQ(log.count("QSpeechRecognizer: STT model init failed; recognition disabled"), 1);
    engine.start(config()); // a second start is ignored
    feed(engine, 0.5, 0.5);
    ASSERT_TRUE(drainWorker(engine.workerThread()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(partials.isEmpty());
}

TEST_F(SpeechRecognizer, DestructionDuringALongLoadDetaches)
{
    enginetest::expectDetachDuringALongLoad<QSpeechRecognizer>(config(), QStringLiteral("QSpeechRecognizer: worker still busy after 2s; detached"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
