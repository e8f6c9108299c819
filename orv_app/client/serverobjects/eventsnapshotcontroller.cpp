/*
 * Holds a non-owning pointer to the installed controller; shutdown stops that controller, if there
 * is one, before the shared media controllers are released.
 */
#include "serverobjects/eventsnapshotcontroller.h"

#include "serverobjects/sharedmediacontrollers.h"

namespace {
EventSnapshotController* g_controller = nullptr; // GUI thread
} // namespace

EventSnapshotController* eventSnapshotController()
{
    return g_controller;
}

void setEventSnapshotController(EventSnapshotController* controller)
{
    g_controller = controller;
}

void stopSnapshotServices()
{
    if (g_controller)
        g_controller->stop();
    releaseSharedMediaControllers();
}
