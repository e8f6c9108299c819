// The session box factory: the direct-server box (type 0), the Center box
// (type 7) and the local multi-server box (type 8); other types answer null.
#include "cautonomy.h"
#include "cfederatebox.h"
#include "clocalmultisevermanager.h"

#include <QCoreApplication>
#include <QThread>

IFederateBox* CreateFederateBox(int32_t boxType)
{
    if (boxType == 0)
        return new CAutonomy;
    if (boxType == 7)
        return new CFederateBox;
    if (boxType == 8)
        return new CLocalMultiSeverManager;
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
    if (boxType == 8)
        return dynamic_cast<CLocalMultiSeverManager*>(*box) != nullptr;
    return false;
}

namespace {

// Released from another thread than its own (a releaser after Uninit): calls
// queued to the box on its own thread, Stop's among them, may still wait there
// or be running right now. The box is deleted on its own thread once they
// are over.
template <class Box> bool releaseOnItsThread(IFederateBox* box)
{
    auto* b = dynamic_cast<Box*>(box);
    if (!b)
        return false;
    QThread* home = b->thread();
    if (!home || home == QThread::currentThread() || home->isFinished())
        delete b;
    else {
        auto* release = new QEvent(Box::ReleaseEventType());
        b->releaseHandOff().posting(); // after the event is built, before it is sent
        QCoreApplication::postEvent(b, release);
    }
    return true;
}

} // namespace

void ReleaseFederateBox(IFederateBox** box)
{
    if (!box)
        return;
    releaseOnItsThread<CAutonomy>(*box) || releaseOnItsThread<CFederateBox>(*box) ||
        releaseOnItsThread<CLocalMultiSeverManager>(*box);
    *box = nullptr;
}

void FinishFederateBoxReleases()
{
    QCoreApplication::sendPostedEvents(nullptr, CAutonomy::ReleaseEventType());
    QCoreApplication::sendPostedEvents(nullptr, CFederateBox::ReleaseEventType());
    QCoreApplication::sendPostedEvents(nullptr, CLocalMultiSeverManager::ReleaseEventType());
}
