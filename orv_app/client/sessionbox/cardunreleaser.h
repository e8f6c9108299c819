// Destroys one server agent on a thread of its own ("ArdunReleaser", idle
// priority) once every task of the global thread pool has finished, so no box
// call still running there can use it, and neither the GUI thread nor the box
// waits for the network teardown.
// Fire and forget: the creator keeps no pointer; the releaser deletes itself
// on its thread. The thread is joined before the application object goes
// (sessionbox/releasethreads.h), so no release outlives the program's Qt.
#pragma once

class IArdunAgent;

class CArdunReleaser {
public:
    explicit CArdunReleaser(IArdunAgent* agent);
    CArdunReleaser(const CArdunReleaser&) = delete;
    CArdunReleaser& operator=(const CArdunReleaser&) = delete;
    ~CArdunReleaser();
    // Releasers not yet done (for an owner that must outlive them, such as
    // a test program at its end).
    static int Pending();

private:
    void doTask();

    IArdunAgent* m_agent = nullptr;
};
