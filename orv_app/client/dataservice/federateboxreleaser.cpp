#include "dataservice/federateboxreleaser.h"

#include "ifederatebox.h"

#include <QDebug>
#include <QThread>

#include <atomic>

namespace {
std::atomic<int> g_pending{0};
std::atomic<int> g_waitSliceMs{5000};
} // namespace

FederateBoxReleaser::FederateBoxReleaser(FederateBoxRef box) : QObject(nullptr)
{
    ++g_pending;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FedReleaser"));
    m_box = std::move(box);
    moveToThread(m_thread);
    connect(this, &FederateBoxReleaser::finished, this, &QObject::deleteLater);
    connect(this, &FederateBoxReleaser::finished, m_thread, &QThread::quit);
    connect(m_thread, &QThread::started, this, &FederateBoxReleaser::doTask);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::IdlePriority);
}

FederateBoxReleaser::~FederateBoxReleaser()
{
    --g_pending;
}

int FederateBoxReleaser::Pending()
{
    return g_pending.load();
}

void FederateBoxReleaser::SetWaitSliceMs(int ms)
{
    g_waitSliceMs = ms > 0 ? ms : 1;
}

void FederateBoxReleaser::doTask()
{
    if (IFederateBox* box = m_box.get()) {
        // Calls still running on the pool end early; the box then waits only
        // for them. A task that started after the abort is aborted again.
        box->AbortCGI(uint32_t(-1));
        while (!m_box.waitUntilLast(g_waitSliceMs.load())) {
            qDebug() << "[FedReleaser] waiting for" << (m_box.useCount() - 1) << "box calls to return";
            box->AbortCGI(uint32_t(-1));
        }
        box->Uninit();
        ReleaseFederateBox(&box);
        m_box.reset();
    }
    qDebug() << "federatebox release done.";
    emit finished();
}
