#include "serverentityreleaser.h"

#include "iserverentity.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>

CServerEntityReleaser::CServerEntityReleaser(IRuledServerEntity* entity, QObject* parent) : QObject(parent)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("EntityReleaser"));
    if (entity) {
        entity->SetDataNotify(nullptr);
        m_entity = dynamic_cast<QObject*>(entity);
        m_held = !m_entity.isNull();
    }
    moveToThread(m_thread);
    connect(this, &CServerEntityReleaser::finished, this, &QObject::deleteLater);
    connect(this, &CServerEntityReleaser::finished, m_thread, &QThread::quit);
    connect(m_thread, &QThread::started, this, &CServerEntityReleaser::doTask);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::IdlePriority);
}

void CServerEntityReleaser::doTask()
{
    if (m_held) {
        QThreadPool::globalInstance()->waitForDone(-1);
        // Destroyed by the event loop of the thread the entity lives on.
        if (m_entity)
            m_entity->deleteLater();
        qDebug() << "server entity release done.";
    }
    emit finished();
}
