// Releases one session box on a thread of its own ("FedReleaser", idle
// priority), so that the GUI thread never waits for a network teardown.
//
// The data service stops the box, hands the releaser its reference and
// forgets both. On its thread the releaser aborts every request of the box
// (AbortCGI(-1)), waits until the pool tasks still inside a call on the box
// have dropped their references, then uninitialises and deletes the box. It
// waits for those tasks only, never for unrelated work on the pool. Then the
// releaser deletes itself on its thread; nobody keeps a pointer to it, and
// several may run at once. The thread is joined before the application object
// goes (sessionbox/releasethreads.h).
#pragma once

#include "dataservice/federateboxref.h"

class FederateBoxReleaser {
public:
    // `box` holds a stopped box that the caller no longer uses.
    explicit FederateBoxReleaser(FederateBoxRef box);
    FederateBoxReleaser(const FederateBoxReleaser&) = delete;
    FederateBoxReleaser& operator=(const FederateBoxReleaser&) = delete;
    ~FederateBoxReleaser();

    // Releasers created and not yet destroyed (for an owner that must outlive
    // them, such as a test program at its end).
    static int Pending();
    // How long one wait for the box's other references lasts before the
    // requests are aborted again and the wait logged (ms).
    static void SetWaitSliceMs(int ms);

private:
    void doTask();

    FederateBoxRef m_box;
};
