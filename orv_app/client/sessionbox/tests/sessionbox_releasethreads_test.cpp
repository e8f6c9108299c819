// Release threads (an agent's releaser, a box's releaser) never outlive the
// application object: its destructor joins every one still running, also
// those a release started meanwhile. Each test owns its application object,
// so the program has no shared main.
#include "cardunagent.h"
#include "cardunreleaser.h"
#include "releasethreads.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

int g_argc = 1;
char g_name[] = "sessionbox_releasethreads_test";
char* g_argv[] = {g_name, nullptr};

// An agent whose teardown takes a while, so a release that the application's
// end did not wait for is still busy when the check runs.
struct SlowAgent : CArdunAgent {
    std::shared_ptr<std::atomic<bool>> deleted;
    explicit SlowAgent(std::shared_ptr<std::atomic<bool>> d)
        : CArdunAgent(0, "127.0.0.1", 1, "", false, "u", "p", 0, "", ""), deleted(std::move(d))
    {
    }
    ~SlowAgent() override
    {
        QThread::msleep(200);
        deleted->store(true);
    }
};

} // namespace

TEST(ReleaseThreads, AnAgentReleaseWaitingForThePoolEndsBeforeTheApplicationObjectGoes)
{
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    {
        QCoreApplication app(g_argc, g_argv);
        // Unrelated pool work the agent's releaser waits for.
        auto busy = std::make_shared<QSemaphore>();
        QThreadPool::globalInstance()->start([busy] { busy->tryAcquire(1, 300); });
        new CArdunReleaser(new SlowAgent(deleted));
        EXPECT_EQ(CArdunReleaser::Pending(), 1);
    }
    EXPECT_TRUE(deleted->load()) << "the agent's release ran past the application object";
    EXPECT_EQ(CArdunReleaser::Pending(), 0);
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
}

TEST(ReleaseThreads, EachRunsOnItsOwnNamedIdleThreadAndOnesStartedByAReleaseAreJoinedToo)
{
    struct Seen {
        std::mutex m;
        QString outerName, innerName;
        QThread::Priority outerPriority = QThread::InheritPriority;
        QThread* outer = nullptr;
        QThread* inner = nullptr;
        bool innerDone = false;
    };
    auto seen = std::make_shared<Seen>();
    {
        QCoreApplication app(g_argc, g_argv);
        sessionbox::startReleaseThread(QStringLiteral("FedReleaser"), [seen] {
            {
                std::lock_guard<std::mutex> lock(seen->m);
                seen->outer = QThread::currentThread();
                seen->outerName = seen->outer->objectName();
                seen->outerPriority = seen->outer->priority();
            }
            QThread::msleep(50);
            // As a box's Uninit hands its agent to a releaser of its own.
            sessionbox::startReleaseThread(QStringLiteral("ArdunReleaser"), [seen] {
                QThread::msleep(200);
                std::lock_guard<std::mutex> lock(seen->m);
                seen->inner = QThread::currentThread();
                seen->innerName = seen->inner->objectName();
                seen->innerDone = true;
            });
        });
        EXPECT_EQ(sessionbox::runningReleaseThreads(), 1);
    }
    std::lock_guard<std::mutex> lock(seen->m);
    EXPECT_TRUE(seen->innerDone) << "a release started by a release ran past the application object";
    EXPECT_EQ(seen->outerName, QStringLiteral("FedReleaser"));
    EXPECT_EQ(seen->outerPriority, QThread::IdlePriority);
    EXPECT_EQ(seen->innerName, QStringLiteral("ArdunReleaser"));
    EXPECT_NE(seen->outer, seen->inner);
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
}

TEST(ReleaseThreads, AnOwnerCanJoinThemEarlierAndEndedOnesAreTakenOffOnTheNextStart)
{
    QCoreApplication app(g_argc, g_argv);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        sessionbox::startReleaseThread(QStringLiteral("R"), [&ran] {
            QThread::msleep(20);
            ++ran;
        });
    sessionbox::joinReleaseThreads();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
    // Starting again after the earlier ones ended deletes their thread
    // objects (under ASan a second delete or a leak of them is reported).
    sessionbox::startReleaseThread(QStringLiteral("R"), [&ran] { ++ran; });
    sessionbox::joinReleaseThreads();
    EXPECT_EQ(ran.load(), 4);
}
