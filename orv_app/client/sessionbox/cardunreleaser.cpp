#include "cardunreleaser.h"

#include "iardunagent.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>

CArdunReleaser::CArdunReleaser(IArdunAgent* agent, QObject* parent) : QObject(parent)
{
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
