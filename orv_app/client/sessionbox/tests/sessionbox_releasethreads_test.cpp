// Release threads (an agent's, a box's or a server entity's releaser) never
// outlive the application object: its destructor joins every one still
// running, also those a release started meanwhile. Each test owns its application object,
// so the program has no shared main.
#include "cardunagent.h"
#include "cardunreleaser.h"
#include "cruledautonomy.h"
#include "releasethreads.h"
#include "serverentityreleaser.h"
#include "slowagent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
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

using orvtest::SlowAgent;

// Threads of this process whose system name is `name`.
int threadsNamed(const char* name)
{
    int n = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++n;
    }
    return n;
}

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

// A server entity taken out of its box while unrelated pool work still runs:
// its release waits for the pool and its thread is over before the
// application object goes (the pool is stopped and deleted there). The
// deletion it asked of the entity's thread, here the application's, finds
// that thread's loop gone, so the test deletes the entity itself.
TEST(ReleaseThreads, AnEntityReleaseWaitingForThePoolEndsBeforeTheApplicationObjectGoes)
{
    QPointer<QObject> entity;
    {
        QCoreApplication app(g_argc, g_argv);
        auto* made = new CRuledAutonomy("L1", "G1", nullptr, false);
        entity = made;
        auto busy = std::make_shared<QSemaphore>();
        QThreadPool::globalInstance()->start([busy] { busy->tryAcquire(1, 300); });
        new CServerEntityReleaser(made);
        EXPECT_EQ(CServerEntityReleaser::Pending(), 1);
    }
    EXPECT_EQ(CServerEntityReleaser::Pending(), 0) << "the entity's release ran past the application object";
    // Joined; the system thread may take a moment more to leave (Qt's
    // threads are detached).
    for (int i = 0; i < 200 && threadsNamed("EntityReleaser") > 0; ++i)
        QThread::msleep(10);
    EXPECT_EQ(threadsNamed("EntityReleaser"), 0) << "the entity's release thread outlived the application object";
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
    ASSERT_FALSE(entity.isNull());
    delete entity.data();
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
