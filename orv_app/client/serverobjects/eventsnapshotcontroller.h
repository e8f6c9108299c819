#pragma once
// The announcement controller as the event snapshots use it: a snapshot
// registers, asks for the frame of a camera at an event time, and gets the
// answer through its slots onSaveSnapshotFinished / onSaveSnapshotFailed,
// delivered on the GUI thread. The engine-backed controller installs itself
// here and registers its release with registerSharedMediaController; tests
// install a scripted one.

#include <QString>

class QEventLogSnapshot;

class EventSnapshotController {
public:
    virtual ~EventSnapshotController() = default;
    virtual void registerSnapshot(QEventLogSnapshot* snapshot) = 0;
    virtual void unregisterSnapshot(QEventLogSnapshot* snapshot) = 0;
    virtual void requestFrame(QEventLogSnapshot* snapshot, const QString& channelId, qlonglong timeMs,
                              const QString& savePath) = 0;
    // Shutdown: stop fetching; no answer arrives afterwards.
    virtual void stop() {}
};

// The installed controller (not owned); null while none is.
EventSnapshotController* eventSnapshotController();
void setEventSnapshotController(EventSnapshotController* controller);
// Stops the snapshot services before the media service goes: the
// announcement controller and every process-wide engine client.
void stopSnapshotServices();
