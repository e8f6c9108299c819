/*
 * Releases an agent on a separate thread after the global pool has drained, and counts the
 * releasers still at work.
 */
#include "cardunreleaser.h"

#include "iardunagent.h"
#include "releasethreads.h"

#include <QDebug>
#include <QThreadPool>

#include <atomic>

namespace {
std::atomic<int> g_pending{0};
}

CArdunReleaser::CArdunReleaser(IArdunAgent* agent) : m_agent(agent)
{
    // Counted before the thread starts, so Pending does not miss a releaser already under way.
    ++g_pending;
    sessionbox::startReleaseThread(QStringLiteral("ArdunReleaser"), [this] {
        doTask();
        delete this;
    });
}

void CArdunReleaser::doTask()
{
    if (m_agent) {
        QThreadPool::globalInstance()->waitForDone(-1);
        ReleaseArdunAgent(&m_agent);
        qDebug() << "ardunagent release done.";
    }
}

CArdunReleaser::~CArdunReleaser()
{
    --g_pending;
}

int CArdunReleaser::Pending()
{
    return g_pending.load();
}
