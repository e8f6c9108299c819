// The session box factory. Only the direct-server box exists so far; the
// Center and local multi-server types answer null like unknown types.
#include "cautonomy.h"

#include <QCoreApplication>
#include <QThread>

IFederateBox* CreateFederateBox(int32_t boxType)
{
    if (boxType == 0)
        return new CAutonomy;
    return nullptr;
}

bool IsFederateBoxOfType(int32_t boxType, IFederateBox** box)
{
    if (!box || !*box)
        return false;
    if (boxType == 0)
        return dynamic_cast<CAutonomy*>(*box) != nullptr;
    return false;
}

void ReleaseFederateBox(IFederateBox** box)
{
    if (!box)
        return;
    if (auto* autonomy = dynamic_cast<CAutonomy*>(*box)) {
        QThread* home = autonomy->thread();
        if (!home || home == QThread::currentThread() || home->isFinished()) {
            delete autonomy;
        } else {
            // Released from another thread (a releaser after Uninit): calls
            // queued to the box on its own thread, Stop's among them, may
            // still wait there or be running right now. The box is deleted
            // on its own thread once they are over.
            QCoreApplication::postEvent(autonomy, new QEvent(CAutonomy::ReleaseEventType()));
        }
    }
    *box = nullptr;
}

void FinishFederateBoxReleases()
{
    QCoreApplication::sendPostedEvents(nullptr, CAutonomy::ReleaseEventType());
}
