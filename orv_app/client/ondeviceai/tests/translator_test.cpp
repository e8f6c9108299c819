// Translation requests through ZoltTranslator on the real worker thread and
// llama.cpp, with test-made table models: answers outside Ready, the cut,
// repeated request ids, the token wrap, both deadlines (shortened) with the
// abort and the late answer dropped, unload and reload, a damaged model, a
// CPU without AVX2 (injected check), the bounded stop during a busy worker
// and during a model load, and deleteModel with requests pending.

#include "ondeviceai/translationengine.h"
#include "ondeviceai/zolttranslator.h"
#include "clienttestsupport.h"
#include "modelfolder.h"
#include "tablemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <thread>

using orvtest::waitFor;

namespace {

const QString kCafe = QString::fromUtf8("caf\xC3\xA9");

// A family folder with version "1.0" installed (its manifest and ".ready"
// present) holding a model made from the table; or a damaged one.
struct Family {
    QTemporaryDir dir;
    QString version() const { return dir.filePath("1.0"); }
    explicit Family(const std::map<std::string, std::string>* table) {
        QDir().mkpath(version());
        if (table) {
            tablemodel::write((version() + "/model.gguf").toStdString(), *table);
        } else {
            QFile f(version() + "/model.gguf");
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("GGUF") + QByteArray(100, '\x01'));
        }
        modelfolder::install(version(), {"model.gguf"});
    }
};

const std::map<std::string, std::string>& helloWorld() {
    static const auto t = tablemodel::helloWorld();
    return t;
}
const std::map<std::string, std::string>& endless() {
    static const auto t = tablemodel::endless();
    return t;
}

// A model load held under the worker's engine lock until released, as a
// slow disk holds it. A watchdog releases it after 30 s, so that a caller
// which waits on the load fails its bound instead of hanging the test.
struct HeldLoad {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    std::thread watchdog{[r = released] {
        for (int i = 0; i < 3000 && !r->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *r = true;
    }};
    ~HeldLoad() {
        *released = true;
        watchdog.join();
    }
    std::function<void()> hook() const {
        return [r = released, e = entered] {
            *e = true;
            while (!r->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
};

ZoltTranslator::Timings timings(int load = 30000, int inference = 10000) {
    ZoltTranslator::Timings t;
    t.loadDeadlineMs = load;
    t.inferenceDeadlineMs = inference;
    return t;
}

} // namespace

TEST(Translator, OutsideReadyAnswersInsideTheCall) {
    QTemporaryDir none;
    ZoltTranslator tr(none.filePath("family"), timings());
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(5, kCafe);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0][0].toInt(), 5);
    EXPECT_EQ(ready[0][1].toString(), kCafe);
    EXPECT_EQ(ready[0][2].toString(), kCafe);
    EXPECT_EQ(ready[0][3].toString(), "");
    EXPECT_FALSE(ready[0][4].toBool());
    tr.preloadEngine(); // nothing to load
    EXPECT_EQ(tr.pendingCount(), 0);
}

TEST(Translator, TranslatesCutsAndAnswersEachRequest) {
    Family family(&helloWorld());
    ZoltTranslator tr(family.dir.path(), timings());
    ASSERT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(tr.modelDir(), family.version());
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    tr.translateToEnglish(1, kCafe); // the same id twice: two answers
    const QString long1500(1500, QChar(0xE9));
    tr.translateToEnglish(2, long1500);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 3; }, 60000));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ready[i][0].toInt(), 1);
        EXPECT_EQ(ready[i][2].toString(), "Hello world");
        EXPECT_TRUE(ready[i][4].toBool());
    }
    EXPECT_EQ(ready[2][1].toString(), long1500.left(1000)); // cut; its prompt is too long
    EXPECT_EQ(ready[2][2].toString(), long1500.left(1000));
    EXPECT_FALSE(ready[2][4].toBool());
    EXPECT_EQ(tr.pendingCount(), 0);

    tr.unloadEngine(); // the weights go, the next request loads them again
    tr.translateToEnglish(3, kCafe);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 4; }, 60000));
    EXPECT_TRUE(ready[3][4].toBool());
}

TEST(Translator, TokenWrapsToOne) {
    Family family(&helloWorld());
    ZoltTranslator tr(family.dir.path(), timings());
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.setTokenCounterForTest(INT_MAX - 1);
    tr.translateToEnglish(1, kCafe);
    EXPECT_EQ(tr.tokenCounter(), INT_MAX);
    tr.translateToEnglish(2, kCafe);
    EXPECT_EQ(tr.tokenCounter(), 1);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    EXPECT_TRUE(ready[0][4].toBool());
    EXPECT_TRUE(ready[1][4].toBool());
}

TEST(Translator, InferenceDeadlineAbortsAndDropsTheLateAnswer) {
    Family family(&endless());
    ZoltTranslator tr(family.dir.path(), timings(60000, 100));
    // Each generated token takes 50 ms: 64 of them outlast the deadline.
    auto steps = std::make_shared<std::atomic<int>>(0); // the worker may outlive this test's frame
    tr.setWorkerHookForTest([steps](int) {
        ++*steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 1; }, 60000));
    EXPECT_EQ(ready[0][2].toString(), kCafe);
    EXPECT_FALSE(ready[0][4].toBool());
    // The next request is served after the aborted one ended; its done comes
    // later than the first one's, which found nothing pending.
    tr.translateToEnglish(2, QStringLiteral("plain english"));
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    EXPECT_EQ(ready[1][0].toInt(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2);
    EXPECT_LT(steps->load(), 64); // stopped early by the abort
}

TEST(Translator, LoadDeadlineAnswersAQueuedRequest) {
    Family family(&endless());
    ZoltTranslator tr(family.dir.path(), timings(300, 60000));
    auto release = std::make_shared<std::atomic<bool>>(false); // read by the worker after this frame ends
    tr.setWorkerHookForTest([release](int) {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    tr.translateToEnglish(2, kCafe); // queued behind the held one
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ready[i][2].toString(), kCafe);
        EXPECT_FALSE(ready[i][4].toBool());
    }
    *release = true;
    EXPECT_EQ(tr.pendingCount(), 0);
}

TEST(Translator, DamagedModelTurnsError) {
    Family family(nullptr);
    ZoltTranslator tr(family.dir.path(), timings());
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    QSignalSpy errors(&tr, &ZoltTranslator::errorOccurred);
    tr.translateToEnglish(9, kCafe);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 1 && tr.modelState() == ZoltTranslator::Error; }, 60000));
    EXPECT_EQ(ready[0][2].toString(), kCafe);
    EXPECT_FALSE(ready[0][4].toBool());
    EXPECT_FALSE(QFile::exists(family.version() + "/.ready"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), "translation model failed to load");
    ZoltTranslator again(family.dir.path(), timings());
    EXPECT_EQ(again.modelState(), ZoltTranslator::NotDownloaded);
}

TEST(Translator, NoAvx2KeepsTheModelReady) {
    Family family(&helloWorld());
    translation::setAvx2CheckForTest([] { return false; });
    {
        ZoltTranslator tr(family.dir.path(), timings());
        QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
        QSignalSpy errors(&tr, &ZoltTranslator::errorOccurred);
        tr.translateToEnglish(4, kCafe);
        ASSERT_TRUE(waitFor([&] { return ready.size() == 1 && errors.size() == 1; }, 60000));
        EXPECT_EQ(errors[0][0].toString(), "this CPU has no AVX2 support, which the translation engine requires");
        EXPECT_FALSE(ready[0][4].toBool());
        EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
        EXPECT_TRUE(QFile::exists(family.version() + "/.ready"));
        tr.translateToEnglish(5, kCafe); // still answered, untranslated
        ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
        EXPECT_FALSE(ready[1][4].toBool());
    }
    translation::setAvx2CheckForTest(nullptr);
}

TEST(Translator, StopWithABusyWorkerIsBounded) {
    Family family(&endless());
    // Deadlines far off: request 1, left on the detached worker, must not be
    // answered by one while the others run on a loaded machine.
    ZoltTranslator::Timings t = timings(120000, 120000);
    t.stopWaitMs = 200;
    ZoltTranslator tr(family.dir.path(), t);
    // A generation step that ignores the abort (the load case is below).
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<std::atomic<bool>>(false);
    tr.setWorkerHookForTest([release, entered](int) {
        *entered = true;
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    ASSERT_TRUE(waitFor([&] { return entered->load(); }, 60000));
    tr.stopWorker(); // returns after its bound, the worker left busy
    EXPECT_EQ(tr.detachedWorkerCount(), 1);
    tr.setWorkerHookForTest(nullptr);
    tr.translateToEnglish(2, QStringLiteral("x")); // a fresh worker on a fresh thread
    tr.translateToEnglish(3, kCafe);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    EXPECT_EQ(ready[0][0].toInt(), 2); // english-input, untranslated
    EXPECT_EQ(ready[1][0].toInt(), 3); // the endless model: output-truncated
    EXPECT_EQ(tr.pendingCount(), 1);   // request 1 waits for its load deadline
    *release = true;
    EXPECT_TRUE(waitFor([&] { return tr.detachedWorkerCount() == 0; }, 60000)); // ended and deleted
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2); // what the detached worker reported was ignored
}

// A load deadline while the worker holds its engine lock for a load, then
// stopWorker: neither waits for the load; the stop returns after its 2000 ms.
TEST(Translator, StopAndDeadlineDuringASlowLoadAreBounded) {
    Family family(&helloWorld());
    ZoltTranslator tr(family.dir.path(), timings(300, 60000));
    HeldLoad load;
    tr.setLoadHookForTest(load.hook());
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    ASSERT_TRUE(waitFor([&] { return load.entered->load(); }, 60000));
    tr.translateToEnglish(2, kCafe); // its deadline comes while the load is held
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    EXPECT_FALSE(load.released->load()); // answered during the load, not after it
    EXPECT_FALSE(ready[1][4].toBool());

    QElapsedTimer timer;
    timer.start();
    tr.stopWorker();
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, ZoltTranslator::kStopWaitMs - 50);
    EXPECT_LT(elapsed, 10000);
    EXPECT_FALSE(load.released->load());
    EXPECT_EQ(tr.detachedWorkerCount(), 1);
    *load.released = true;
    EXPECT_TRUE(waitFor([&] { return tr.detachedWorkerCount() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2); // the detached worker's answers were ignored
}

// deleteModel while requests wait on a held load: the worker is stopped
// (left busy), the model goes, and each request is answered once by its
// deadline with its untranslated input.
TEST(Translator, DeleteModelWithPendingRequestsAnswersThemByTheirDeadlines) {
    Family family(&helloWorld());
    ZoltTranslator::Timings t = timings(2000, 60000);
    t.stopWaitMs = 200;
    ZoltTranslator tr(family.dir.path(), t);
    HeldLoad load;
    tr.setLoadHookForTest(load.hook());
    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(7, kCafe);
    tr.translateToEnglish(8, QStringLiteral("ol\u00e1"));
    ASSERT_TRUE(waitFor([&] { return load.entered->load(); }, 60000));
    tr.deleteModel();
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
    EXPECT_FALSE(QFileInfo::exists(family.version()));
    ASSERT_TRUE(waitFor([&] { return ready.size() == 2; }, 60000));
    EXPECT_EQ(ready[0][0].toInt(), 7);
    EXPECT_EQ(ready[0][2].toString(), kCafe);
    EXPECT_EQ(ready[1][0].toInt(), 8);
    EXPECT_EQ(ready[1][2].toString(), QStringLiteral("ol\u00e1"));
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(ready[i][4].toBool());
    EXPECT_EQ(tr.pendingCount(), 0);
    *load.released = true; // the detached load now fails on the deleted file: ignored
    EXPECT_TRUE(waitFor([&] { return tr.detachedWorkerCount() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), 2);
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
}

// A worker left busy by the translator's destruction reports afterwards:
// nothing of that reaches the destroyed translator.
TEST(Translator, ADetachedWorkerOutlivesTheTranslator) {
    Family family(&endless());
    ZoltTranslator::Timings t = timings();
    t.stopWaitMs = 200;
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto thread = std::make_shared<std::atomic<QThread*>>(nullptr);
    {
        ZoltTranslator tr(family.dir.path(), t);
        tr.setWorkerHookForTest([release, thread](int) {
            *thread = QThread::currentThread();
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        tr.translateToEnglish(1, kCafe);
        ASSERT_TRUE(waitFor([&] { return thread->load() != nullptr; }, 60000));
    } // the worker is left busy
    *release = true;
    // Its done is emitted before its thread ends (the thread object is
    // deleted only from this thread's event loop, which does not run here).
    EXPECT_TRUE(thread->load()->wait(60000));
    QCoreApplication::processEvents();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
