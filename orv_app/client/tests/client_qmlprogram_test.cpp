// The QML program of the panel and dialog tests keeps its application object
// to the process's end, so the object's end never joins the release threads:
// stopping the program must, or a release still deleting an agent runs on
// while the caller cleans libcurl up and the process exits.
#include "qmlclienttestsupport.h"

#include "cardunagent.h"
#include "sessionbox/cardunreleaser.h"
#include "sessionbox/releasethreads.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// An agent whose teardown takes a while, so a release the program's stop
// did not wait for is still busy when the check runs.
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

TEST(ClientQmlProgram, StopJoinsTheReleasesTheSessionLeftRunning)
{
    orvtest::ClientQmlProgram program;
    ASSERT_TRUE(program.start("client_qmlprogram_test"));
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    // As a box's release hands its agent to a release of its own.
    sessionbox::startReleaseThread(QStringLiteral("FedReleaser"), [deleted] {
        QThread::msleep(100);
        new CArdunReleaser(new SlowAgent(deleted));
    });
    program.stop();
    EXPECT_TRUE(deleted->load()) << "the agent's release ran past the program's stop";
    EXPECT_EQ(CArdunReleaser::Pending(), 0);
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
}

} // namespace
