// The translation engine on the real llama.cpp with test-made table models
// (tablemodel.h): the reason codes as one table, the cut and the token limit,
// the abort flag during generation, the model file's choice and the load
// failures, the library's quietness on stderr, and the worker's idle release.

#include "ondeviceai/translateworker.h"
#include "ondeviceai/translationengine.h"
#include "clienttestsupport.h"
#include "tablemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace translation;
namespace tmodel = tablemodel;

namespace {

// Writes small models into temporary folders, loads them with loadEngine and checks what
// translateText returns, so each expected reason follows from the model's table and the input
// bytes. ModelDir owns such a folder and has to outlive every load from it. loadError turns a
// failed load into text that can be compared, and captureStderr can wrap a load or a whole
// translation. The worker tests call TranslateWorker directly on the test's thread and read its
// signals through spies.
const std::string kHelloWorld = "Hello world";

using tablemodel::endless;
using tablemodel::helloWorld;

// A folder holding one model made from the table.
struct ModelDir {
    QTemporaryDir dir;
    explicit ModelDir(const std::map<std::string, std::string>& table, const QString& name = "model.gguf") {
        tmodel::write(path(name), table);
    }
    std::string folder() const { return dir.path().toStdString(); }
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
};

// What the process writes to stderr while the callable runs.
std::string captureStderr(const std::function<void()>& run) {
    // The redirect works on descriptor 2 itself, so it also catches what a C library prints. The
    // flush before it sends older buffered text to the real stderr, and the flush after run puts
    // the last output into the file before the descriptor is restored.
    QTemporaryDir tmp;
    const std::string file = tmp.filePath("stderr").toStdString();
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    QFile f(QString::fromStdString(file));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// A successful load gives "(loaded)" and drops the engine at once. Only std::runtime_error becomes
// text; another exception type would leave the function and fail the test.
std::string loadError(const std::string& folder) {
    try {
        loadEngine(folder);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

struct ReasonCase {
    const char* name;
    std::map<std::string, std::string> table;
    std::string input;
    bool translated;
    std::string english;
    std::string reason;
};

} // namespace

TEST(TranslationEngine, ReasonCodes) {
    const std::string cafe = "caf\xC3\xA9";
    std::string long1500;
    // Each letter is two bytes in UTF-8, so 750 of them make 1500 bytes, and the cut to 1000
    // leaves 500 letters.
    for (int i = 0; i < 750; ++i)
        long1500 += "\xC3\xA9";
    // The helloWorld table translates whatever reaches generation, so a row that uses it and still
    // expects a reason shows that a check before generation gave the answer. The later rows change
    // the table to provoke each reason that depends on the generated text.
    const std::vector<ReasonCase> cases = {
        {"whitespace only", helloWorld(), " \t\r\n  \n", false, "", "empty-input"},
        {"ascii words", helloWorld(), "red car 42 near gate", false, "", "english-input"},
        {"ascii without letters", helloWorld(), "42 - 7 / ?!", false, "", "non-linguistic"},
        {"one accented letter reaches the model", helloWorld(), "red " + cafe + " car", true, kHelloWorld, ""},
        {"translated, input trimmed", helloWorld(), "  rote Stra\xC3\x9F" "e\n", true, kHelloWorld, ""},
        {"1500 bytes cut to 1000 still too long", helloWorld(), long1500, false, "", "prompt-too-long"},
        {"ends at once", {}, cafe, false, "", "empty-output"},
        {"only spaces generated", tmodel::chain({"<0x20>", "<0x09>"}), cafe, false, "", "empty-output"},
        {"reasoning leaked", tmodel::chain({"<think>"}), cafe, false, "", "thinking-leaked"},
        {"input repeated", tmodel::chain(tmodel::bytePieces(cafe)), cafe, false, "", "no-op"},
        {"no end within 64 tokens", endless(), cafe, false, "", "output-truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDir model(c.table);
        auto engine = loadEngine(model.folder());
        const TranslationResult r = translateText(*engine, c.input);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.translated, c.translated);
        EXPECT_EQ(r.english, c.english);
        // The source language stays empty even for the translated rows.
        EXPECT_EQ(r.sourceLanguage, "");
    }
}

TEST(TranslationEngine, CutKeepsTheFirst1000Bytes) {
    // 999 ASCII bytes, then a non-ASCII letter: the cut leaves plain ASCII.
    ModelDir model(helloWorld());
    auto engine = loadEngine(model.folder());
    // Here the accented letter starts at offset 1000, just past the cut, and only ASCII remains.
    // In the next check it starts at offset 999, so its first byte is kept: the text no longer
    // counts as English and goes on to the token limit.
    EXPECT_EQ(translateText(*engine, std::string(1000, 'a') + "\xC3\xA9").reason, "english-input");
    EXPECT_EQ(translateText(*engine, std::string(999, 'a') + "\xC3\xA9").reason, "prompt-too-long");
}

TEST(TranslationEngine, AbortDuringGenerationThenCleanStart) {
    ModelDir model(endless());
    auto engine = loadEngine(model.folder());
    int steps = 0;
    // Steps count from 0, so the abort at step 3 comes after the fourth token and leaves steps at
    // 4; a fifth token would have made it 5. The hook refers to local variables and is removed
    // before the second call, which would otherwise abort at the same step.
    engine->afterGeneratedToken = [&](int step) {
        steps = step + 1;
        if (step == 3)
            abortInference(*engine);
    };
    const TranslationResult aborted = translateText(*engine, "caf\xC3\xA9");
    EXPECT_EQ(aborted.reason, "aborted");
    EXPECT_FALSE(aborted.translated);
    EXPECT_EQ(aborted.english, "");
    EXPECT_EQ(steps, 4); // the next decode saw the flag
    engine->afterGeneratedToken = nullptr;
    EXPECT_EQ(translateText(*engine, "caf\xC3\xA9").reason, "output-truncated"); // flag cleared
}

TEST(TranslationEngine, ModelFileChoice) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(findModelFile(folder), "");
    EXPECT_EQ(loadError(folder), "no .gguf model file in " + folder);
    QDir(dir.path()).mkdir("0.gguf"); // a folder is skipped
    QFile(dir.filePath("model.bin")).open(QIODevice::WriteOnly);
    EXPECT_EQ(findModelFile(folder), "");
    tmodel::write(dir.filePath("b.gguf").toStdString(), helloWorld());
    // The two tables tell the files apart: the empty one gives "empty-output", while b.gguf would
    // translate. The folder 0.gguf would sort before both if folders counted.
    tmodel::write(dir.filePath("B.gguf").toStdString(), {}); // upper case sorts first
    EXPECT_EQ(findModelFile(folder), folder + "/B.gguf");
    auto engine = loadEngine(folder);
    EXPECT_EQ(translateText(*engine, "caf\xC3\xA9").reason, "empty-output");
}

TEST(TranslationEngine, LoadFailures) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    QFile damaged(dir.filePath("model.gguf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file begins with the GGUF magic, so a look at the first four bytes alone would accept
    // it; the load has to fail on what follows.
    damaged.write(QByteArray("GGUF") + QByteArray(200, '\x7f'));
    damaged.close();
    std::string message;
    const std::string err = captureStderr([&] { message = loadError(folder); });
    EXPECT_EQ(message, "failed to load model " + folder + "/model.gguf");
    EXPECT_NE(err.find("error"), std::string::npos) << err; // the library's own error reaches stderr

    // A valid model leaves the replaced CPU check as the only cause of failure. The check is
    // shared by all loads in the process, so it is reset with nullptr; the last load then needs a
    // machine that has AVX2.
    ModelDir model(helloWorld());
    setAvx2CheckForTest([] { return false; });
    EXPECT_EQ(loadError(model.folder()), "this CPU has no AVX2 support, which the translation engine requires");
    setAvx2CheckForTest(nullptr);
    EXPECT_EQ(loadError(model.folder()), "(loaded)");
}

TEST(TranslationEngine, OnlyErrorsReachStderr) {
    ModelDir model(helloWorld());
    // The engine is created and destroyed inside the callable, so messages from loading,
    // generation and release would all be captured.
    const std::string err = captureStderr([&] {
        auto engine = loadEngine(model.folder());
        EXPECT_TRUE(translateText(*engine, "caf\xC3\xA9").translated);
    });
    EXPECT_EQ(err, "");
}

TEST(TranslateWorker, IdleReleaseThenReload) {
    ModelDir model(helloWorld());
    TranslateWorker worker(QString::fromStdString(model.folder()), 50);
    QSignalSpy done(&worker, &TranslateWorker::done);
    QSignalSpy started(&worker, &TranslateWorker::inferenceStarting);
    worker.preload();
    EXPECT_TRUE(worker.engineLoaded());
    EXPECT_TRUE(orvtest::waitFor([&] { return !worker.engineLoaded(); }, 10000));
    // The worker lives on this thread, so the call returns only after done was emitted and the spy
    // can be read without waiting. The engine was released by then, so this request has to load
    // the model again from the folder.
    worker.translate(7, QString::fromUtf8("caf\xC3\xA9"));
    ASSERT_EQ(done.size(), 1);
    // The spy was already listening during preload, so a count of one shows that loading alone
    // does not announce an inference.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(done[0][0].toInt(), 7);
    EXPECT_EQ(done[0][1].toString(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(done[0][2].toString(), "Hello world");
    EXPECT_TRUE(done[0][4].toBool());
    worker.unload();
    EXPECT_FALSE(worker.engineLoaded());
}

TEST(TranslateWorker, FailedLoadAnswersUntranslated) {
    QTemporaryDir empty;
    TranslateWorker worker(empty.path());
    QSignalSpy done(&worker, &TranslateWorker::done);
    QSignalSpy failed(&worker, &TranslateWorker::loadFailed);
    // Both calls try to load from the empty folder and both report the failure, but only translate
    // carries a request, so done comes once. Its English text is empty; the input is returned in
    // its own argument.
    worker.translate(3, "text");
    worker.preload();
    EXPECT_EQ(failed.size(), 2); // every attempt
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][1].toString(), "text");
    EXPECT_EQ(done[0][2].toString(), "");
    EXPECT_FALSE(done[0][4].toBool());
    EXPECT_FALSE(worker.engineLoaded());
}

int main(int argc, char** argv) {
    // The worker's timer and queued events need an application object, so it exists before the
    // tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
