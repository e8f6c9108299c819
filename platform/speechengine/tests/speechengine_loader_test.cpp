// The engine loader and its guarded calls: missing and unopenable libraries,
// files whose hashes differ from the pins, another engine version and a
// library lacking a function (stand-in libraries built beside this test), and
// a real load of the engine bundle running a tagger made by make_ced_tagger.py.
#include "speechengine/sherpaapi.h"
#include "speechengine/sherpaengine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

using namespace sherpaengine;

namespace {

// Collects the warnings written while it lives.
class WarningLog {
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // log. There is one pointer for the process, so only one log may live at a time.
    WarningLog()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    // Undone in reverse order: Qt stops calling handle() before the pointer is cleared.
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Counts the lines that contain the text, not the occurrences within a line.
    int count(const QString &part) const { return lines().filter(part).size(); }

private:
    // Qt takes a plain function pointer without a context argument, so the static handler finds
    // the live log through this. It returns a reference to the pointer so that constructor and
    // destructor can assign it.
    static WarningLog *&instance()
    {
        static WarningLog *log = nullptr;
        return log;
    }
    // Messages of other types are dropped, not passed to the previous handler, so they stay
    // unprinted while a log lives.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type != QtWarningMsg || !instance())
            return;
        std::lock_guard lock(instance()->m_mutex);
        instance()->m_lines << message;
    }
    // Mutable so that the const lines() can lock it; messages may come from other threads.
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Has to match the text in guardedEngineCall exactly, since the tests search for it as a
// substring.
const QString kGuardWarning = QStringLiteral(
    "SherpaEngineLoader: delay-load of libsherpa-onnx-c-api.so failed (module/proc not found) -- engine bundle "
    "missing or mismatched");

// False has two causes: the engine returned null, or binding failed. The tests tell them apart by
// the number of guard warnings.
bool createNullRecognizer()
{
    SherpaOnnxOnlineRecognizerConfig config{};
    return sherpa::SherpaOnnxCreateOnlineRecognizer(&config) != nullptr;
}

bool createNullTagger()
{
    SherpaOnnxAudioTaggingConfig config{};
    return sherpa::SherpaOnnxCreateAudioTagging(&config) != nullptr;
}

// A folder with the two stand-in libraries under the bundle's names and the
// pins of those very files.
struct FakeBundle {
    QTemporaryDir dir;
    EnginePins pins;
    // The pins are taken from the copies themselves, so the hash check passes and a test reaches
    // the steps after it. The pinned version is fixed, whatever version the given library reports.
    explicit FakeBundle(const char *engineLibrary)
    {
        const QString runtime = dir.filePath(QLatin1String(kOnnxRuntimeLibrary));
        const QString engine = dir.filePath(QLatin1String(kEngineLibrary));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORV_FAKE_ONNXRUNTIME), runtime));
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(engineLibrary), engine));
        pins = {fileSha256(runtime), fileSha256(engine), QByteArrayLiteral("2.0.3")};
    }
};

// The bound engine is shared by the whole process. It is forgotten on both sides of each test, or
// an engine left by one test would answer calls that another expects to fail.
class SpeechEngineLoader : public ::testing::Test {
protected:
    void SetUp() override { forgetBoundEngineForTest(); }
    void TearDown() override { forgetBoundEngineForTest(); }
};

TEST_F(SpeechEngineLoader, EmptyDirectoryDoesNothing)
{
    WarningLog log;
    // The braces matter: with parentheses this line would declare a function and construct no
    // loader.
    SherpaEngineLoader loader{QString()};
    EXPECT_FALSE(loader.loaded());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SpeechEngineLoader, MissingLibrariesWarnAndCallsFailGuarded)
{
    QTemporaryDir dir;
    // Only the temporary folder exists, not this path below it, so both libraries are missing.
    const QString folder = dir.filePath(QStringLiteral("engine/linux-x64/2.0.3"));
    WarningLog log;
    // The added "/./" must not show in the warnings, which are compared with the cleaned path.
    SherpaEngineLoader loader(folder + QStringLiteral("/./"));
    EXPECT_FALSE(loader.loaded());
    const QStringList lines = log.lines();
    // An assertion and not an expectation, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[SherpaEngineLoader] engine DLL missing: ") + folder + "/libonnxruntime.so");
    EXPECT_EQ(lines[1],
              QStringLiteral("[SherpaEngineLoader] engine DLL missing: ") + folder + "/libsherpa-onnx-c-api.so");

    EXPECT_FALSE(guardedEngineCall(createNullRecognizer));
    EXPECT_EQ(log.count(kGuardWarning), 1);
}

TEST_F(SpeechEngineLoader, UnopenableLibraryWarnsWithTheSystemError)
{
    QTemporaryDir dir;
    for (const char *name : {kOnnxRuntimeLibrary, kEngineLibrary}) {
        // The file is closed at the end of each pass, which puts its bytes on disk before they are
        // hashed.
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a shared object");
    }
    // Both files have the same content, so one hash serves for both pins and the loader gets as
    // far as dlopen.
    const QByteArray hash = fileSha256(dir.filePath(QLatin1String(kEngineLibrary)));
    WarningLog log;
    SherpaEngineLoader loader(dir.path(), EnginePins{hash, hash, "2.0.3"});
    EXPECT_FALSE(loader.loaded());
    const QStringList failed = log.lines().filter(QStringLiteral("[SherpaEngineLoader] LoadLibrary failed: "));
    ASSERT_EQ(failed.size(), 2);
    // The debug stream puts a space between its items, which gives the one after "err=" before the
    // system's text.
    EXPECT_TRUE(failed[1].contains(dir.filePath(QLatin1String(kEngineLibrary)) + " err= "))
        << failed[1].toStdString();
    EXPECT_FALSE(guardedEngineCall(createNullRecognizer));
    EXPECT_EQ(log.count(kGuardWarning), 1);
}

TEST_F(SpeechEngineLoader, LibraryLackingAFunctionFailsThatCallGuarded)
{
    FakeBundle bundle(ORV_FAKE_ENGINE);
    WarningLog log;
    SherpaEngineLoader loader(bundle.dir.path(), bundle.pins);
    ASSERT_TRUE(loader.loaded()) << log.lines().join('\n').toStdString();
    // The function it has binds and runs (it declines, without a warning) ...
    EXPECT_FALSE(guardedEngineCall(createNullRecognizer));
    EXPECT_EQ(log.count(kGuardWarning), 0);
    // ... the one it lacks fails as a binding failure.
    EXPECT_FALSE(guardedEngineCall(createNullTagger));
    EXPECT_EQ(log.count(kGuardWarning), 1);
}

// The hashes match and the library opens, so the loader reports success. The version is compared
// only at the first lookup, which refuses even the function this library does export.
TEST_F(SpeechEngineLoader, AnotherEngineVersionIsRefused)
{
    FakeBundle bundle(ORV_FAKE_ENGINE_OTHER_VERSION);
    WarningLog log;
    SherpaEngineLoader loader(bundle.dir.path(), bundle.pins);
    ASSERT_TRUE(loader.loaded());
    EXPECT_FALSE(guardedEngineCall(createNullRecognizer));
    EXPECT_EQ(log.count(kGuardWarning), 1);
}

TEST_F(SpeechEngineLoader, FilesWithOtherHashesAreNotOpened)
{
    // The stand-ins, or the real bundle, against the pins of the build: a
    // same-named library of other content is never opened.
    FakeBundle bundle(ORV_FAKE_ENGINE);
    WarningLog log;
    SherpaEngineLoader loader(bundle.dir.path());
    EXPECT_FALSE(loader.loaded());
    EXPECT_EQ(log.count(QStringLiteral("[SherpaEngineLoader] checksum mismatch on ") + bundle.dir.path()), 2);
    EXPECT_FALSE(guardedEngineCall(createNullRecognizer));
    EXPECT_EQ(log.count(kGuardWarning), 1);
}

// The guard catches BindingError alone, so a logic_error reaches the caller. The lambda needs its
// written return type, because a body that only throws would be deduced as void.
TEST_F(SpeechEngineLoader, OtherFaultsPassThroughTheGuard)
{
    EXPECT_THROW(guardedEngineCall([]() -> bool { throw std::logic_error("engine fault"); }), std::logic_error);
    EXPECT_TRUE(guardedEngineCall([] { return true; }));
}

// False as well when the interpreter cannot be started or has not finished within 30 seconds; a
// failing import gives a non-zero exit code.
bool haveOnnxForPython()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import onnx")});
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// Tags 2.5 s of `amplitude` times a 440 Hz tone at `rate` and returns the
// name of the most probable class and its probability.
std::pair<QString, float> tagTone(const SherpaOnnxAudioTagging *tagger, int rate, float amplitude)
{
    // 16000 * 5 / 2 gives 40000 samples and 48000 gives 120000, both 2.5 seconds.
    std::vector<float> samples(size_t(rate) * 5 / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
    // EXPECT is used since the ASSERT macros need a function returning void. The calls here are
    // not guarded, so a binding failure would throw and fail the test.
    const SherpaOnnxOfflineStream *stream = sherpa::SherpaOnnxAudioTaggingCreateOfflineStream(tagger);
    EXPECT_NE(stream, nullptr);
    sherpa::SherpaOnnxAcceptWaveformOffline(stream, rate, samples.data(), int32_t(samples.size()));
    // Asks for one class although the tagger is configured with three, so the list should end with
    // a null after its first entry.
    const SherpaOnnxAudioEvent *const *events = sherpa::SherpaOnnxAudioTaggingCompute(tagger, stream, 1);
    std::pair<QString, float> top;
    if (events && events[0]) {
        // The name is copied into a QString here, because the events are freed before the function
        // returns.
        top = {QString::fromUtf8(events[0]->name), events[0]->prob};
        EXPECT_EQ(events[1], nullptr);
    }
    sherpa::SherpaOnnxAudioTaggingFreeResults(events);
    sherpa::SherpaOnnxDestroyOfflineStream(stream);
    return top;
}

TEST_F(SpeechEngineLoader, RealBundleLoadsAndTagsWithAMadeModel)
{
    const QString bundleDir = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
    if (!QFile::exists(bundleDir + "/" + kEngineLibrary))
        GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it): " << bundleDir.toStdString();
    if (!haveOnnxForPython())
        GTEST_SKIP() << "needs python3-onnx";
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("model.onnx"));
    const QString labels = models.filePath(QStringLiteral("class_labels_indices.csv"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(ORV_CED_TAGGER_SCRIPT), model, labels}),
              0);

    WarningLog log;
    // Uses the pins of the build, so this also checks that the unpacked bundle is the one they
    // describe.
    SherpaEngineLoader loader(bundleDir);
    ASSERT_TRUE(loader.loaded()) << log.lines().join('\n').toStdString();

    // The configuration holds bare pointers, so these arrays have to outlive the calls that read
    // it; a temporary would be gone after its statement.
    const QByteArray modelPath = QFile::encodeName(model);
    const QByteArray labelsPath = QFile::encodeName(labels);
    // Set from inside the lambda, since the guard hands back only a bool.
    const SherpaOnnxAudioTagging *tagger = nullptr;
    ASSERT_TRUE(guardedEngineCall([&] {
        SherpaOnnxAudioTaggingConfig config{};
        config.model.ced = modelPath.constData();
        config.model.num_threads = 1;
        config.model.provider = "cpu";
        config.labels = labelsPath.constData();
        config.top_k = 3;
        tagger = sherpa::SherpaOnnxCreateAudioTagging(&config);
        return tagger != nullptr;
    }));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    // Waveforms are taken with their own rate.
    for (int rate : {16000, 48000}) {
        SCOPED_TRACE(rate);
        const auto loud = tagTone(tagger, rate, 0.5f);
        EXPECT_EQ(loud.first, QStringLiteral("Loud"));
        EXPECT_GT(loud.second, 0.9f);
        // Zero amplitude is pure silence, so the made model has to change its answer with the
        // level of the signal.
        const auto quiet = tagTone(tagger, rate, 0.0f);
        EXPECT_EQ(quiet.first, QStringLiteral("Quiet"));
        EXPECT_GT(quiet.second, 0.9f);
    }
    sherpa::SherpaOnnxDestroyAudioTagging(tagger);

    // A missing model file gives no tagger, not a crash.
    const QByteArray absent = QFile::encodeName(models.filePath(QStringLiteral("absent.onnx")));
    EXPECT_FALSE(guardedEngineCall([&] {
        SherpaOnnxAudioTaggingConfig config{};
        config.model.ced = absent.constData();
        config.model.num_threads = 1;
        config.labels = labelsPath.constData();
        config.top_k = 3;
        return sherpa::SherpaOnnxCreateAudioTagging(&config) != nullptr;
    }));
    // The null came from the engine itself, not from a failed binding, so the guard stayed silent.
    EXPECT_EQ(log.count(kGuardWarning), 0);
}

} // namespace
