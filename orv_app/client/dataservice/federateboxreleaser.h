// Releases one session box on a thread of its own ("FedReleaser", idle
// priority), so that the GUI thread never waits for a network teardown.
//
// The data service stops the box, hands the releaser its reference and
// forgets both. On its thread the releaser aborts every request of the box
// (AbortCGI(-1)), waits until the pool tasks still inside a call on the box
// have dropped their references, then uninitialises and deletes the box. It
// waits for those tasks only, never for unrelated work on the pool. After
// `finished` the releaser and its thread delete themselves; nobody keeps a
// pointer to either, and several may run at once.
#pragma once

#include "dataservice/federateboxref.h"

#include <QObject>

class QThread;

class FederateBoxReleaser : public QObject {
    Q_OBJECT
public:
    // `box` holds a stopped box that the caller no longer uses.
    explicit FederateBoxReleaser(FederateBoxRef box);
    ~FederateBoxReleaser() override;

    // Releasers created and not yet destroyed (for an owner that must outlive
    // them, such as a test program at its end).
    static int Pending();
    // How long one wait for the box's other references lasts before the
    // requests are aborted again and the wait logged (ms).
    static void SetWaitSliceMs(int ms);

signals:
    void finished();

private slots:
    void doTask();

private:
    QThread* m_thread = nullptr;
    FederateBoxRef m_box;
};
