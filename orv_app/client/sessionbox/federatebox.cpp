// The session box factory: the direct-server box (type 0) and the Center box
// (type 7); other types answer null.
#include "cautonomy.h"
#include "cfederatebox.h"

#include <QCoreApplication>
#include <QThread>

IFederateBox* CreateFederateBox(int32_t boxType)
{
    if (boxType == 0)
        return new CAutonomy;
    if (boxType == 7)
        return new CFederateBox;
    return nullptr;
}

bool IsFederateBoxOfType(int32_t boxType, IFederateBox** box)
{
    if (!box || !*box)
        return false;
    if (boxType == 0)
        return dynamic_cast<CAutonomy*>(*box) != nullptr;
    if (boxType == 7)
        return dynamic_cast<CFederateBox*>(*box) != nullptr;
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
    } else if (auto* center = dynamic_cast<CFederateBox*>(*box)) {
        QThread* home = center->thread();
        if (!home || home == QThread::currentThread() || home->isFinished())
            delete center;
        else
            QCoreApplication::postEvent(center, new QEvent(CFederateBox::ReleaseEventType()));
    }
    *box = nullptr;
}

void FinishFederateBoxReleases()
{
    QCoreApplication::sendPostedEvents(nullptr, CAutonomy::ReleaseEventType());
    QCoreApplication::sendPostedEvents(nullptr, CFederateBox::ReleaseEventType());
}
