// Deletes one server entity that its box took out of its table, after every
// task of the global thread pool has finished (a box call still running there
// may use the entity), without making the box or the GUI thread wait. The
// entity stops reporting to the data service from the moment the releaser is
// made. Fire and forget: the creator keeps no pointer; the releaser runs on a
// thread of its own ("EntityReleaser", idle priority) and deletes itself
// there. The thread is joined before the application object goes
// (sessionbox/releasethreads.h), so no release outlives the program's Qt.
#pragma once

#include <QObject>
#include <QPointer>

class IRuledServerEntity;

class CServerEntityReleaser {
public:
    explicit CServerEntityReleaser(IRuledServerEntity* entity);
    CServerEntityReleaser(const CServerEntityReleaser&) = delete;
    CServerEntityReleaser& operator=(const CServerEntityReleaser&) = delete;
    ~CServerEntityReleaser();
    // Releasers not yet done (for an owner that must outlive them, such as
    // a test program at its end).
    static int Pending();

private:
    void doTask();

    // Guarded: an entity deleted elsewhere meanwhile is not deleted twice.
    QPointer<QObject> m_entity;
    bool m_held = false;
};
