#include "cardunreleaser.h"

#include "iardunagent.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {
std::atomic<int> g_pending{0};
}

CArdunReleaser::CArdunReleaser(IArdunAgent* agent, QObject* parent) : QObject(parent)
{
    ++g_pending;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ArdunReleaser"));
    m_agent = agent;
    moveToThread(m_thread);
    connect(this, &CArdunReleaser::finished, this, &QObject::deleteLater);
    connect(this, &CArdunReleaser::finished, m_thread, &QThread::quit);
    connect(m_thread, &QThread::started, this, &CArdunReleaser::doTask);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::IdlePriority);
}

void CArdunReleaser::doTask()
{
    if (m_agent) {
        QThreadPool::globalInstance()->waitForDone(-1);
        ReleaseArdunAgent(&m_agent);
        qDebug() << "ardunagent release done.";
    }
    emit finished();
}

CArdunReleaser::~CArdunReleaser()
{
    --g_pending;
}

int CArdunReleaser::Pending()
{
    return g_pending.load();
}
