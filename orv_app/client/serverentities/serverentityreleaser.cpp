#include "serverentityreleaser.h"

#include "iserverentity.h"
#include "releasethreads.h"

#include <QDebug>
#include <QThreadPool>

#include <atomic>

namespace {
std::atomic<int> g_pending{0};
}

CServerEntityReleaser::CServerEntityReleaser(IRuledServerEntity* entity)
{
    if (entity) {
        entity->SetDataNotify(nullptr);
        m_entity = dynamic_cast<QObject*>(entity);
        m_held = !m_entity.isNull();
    }
    ++g_pending;
    sessionbox::startReleaseThread(QStringLiteral("EntityReleaser"), [this] {
        doTask();
        delete this;
    });
}

CServerEntityReleaser::~CServerEntityReleaser()
{
    --g_pending;
}

int CServerEntityReleaser::Pending()
{
    return g_pending.load();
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
}
