#include "dataservice/federateboxreleaser.h"

#include "ifederatebox.h"
#include "sessionbox/releasethreads.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<int> g_pending{0};
std::atomic<int> g_waitSliceMs{5000};
} // namespace

FederateBoxReleaser::FederateBoxReleaser(FederateBoxRef box) : m_box(std::move(box))
{
    ++g_pending;
    sessionbox::startReleaseThread(QStringLiteral("FedReleaser"), [this] {
        doTask();
        delete this;
    });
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
}
