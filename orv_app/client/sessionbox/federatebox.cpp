// The session box factory. Only the direct-server box exists so far; the
// Center and local multi-server types answer null like unknown types.
#include "cautonomy.h"

#include <QCoreApplication>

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
        // The release may run on another thread than the box's own: calls
        // still queued to the box there (Stop queues some) must not run on
        // the deleted object.
        QCoreApplication::removePostedEvents(autonomy);
        delete autonomy;
    }
    *box = nullptr;
}
