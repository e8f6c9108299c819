// The QML program of the panel and dialog tests keeps its application object
// to the process's end, so the object's end never joins the release threads:
// stopping the program must, or a release still deleting an agent runs on
// while the caller cleans libcurl up and the process exits.
#include "qmlclienttestsupport.h"
#include "slowagent.h"

#include "sessionbox/cardunreleaser.h"
#include "sessionbox/releasethreads.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

TEST(ClientQmlProgram, StopJoinsTheReleasesTheSessionLeftRunning)
{
    orvtest::ClientQmlProgram program;
    ASSERT_TRUE(program.start("client_qmlprogram_test"));
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    // As a box's release hands its agent to a release of its own.
    sessionbox::startReleaseThread(QStringLiteral("FedReleaser"), [deleted] {
        QThread::msleep(100);
        new CArdunReleaser(new orvtest::SlowAgent(deleted));
    });
    program.stop();
    EXPECT_TRUE(deleted->load()) << "the agent's release ran past the program's stop";
    EXPECT_EQ(CArdunReleaser::Pending(), 0);
    EXPECT_EQ(sessionbox::runningReleaseThreads(), 0);
}

} // namespace
