#pragma once
// The process-wide client of the media engine's playback announcement
// service: the recorded picture of a channel at an event's time for the
// event log's snapshots. One engine service serves every request; the set
// of registered clients guards replies against clients that went away.
//
// Threads: requests, registration and Init/Uninit on the GUI thread;
// OnEvent on an engine thread. Replies reach the client by queued calls
// "onSaveSnapshotFinished"(QImage, bool bottomUp) and
// "onSaveSnapshotFailed"(long result, uint status, int return code), and
// only while it is registered.

#include "serverobjects/eventsnapshotcontroller.h"
#include "timeline/snapshot/snapshotsession.h"

#include <zcom/zcom_object.h>
#include <zplayer/announcementinterfaces.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

class CZoltAnnounceCtrl : public zcom::CObjectRoot<zcom::CSingleThreadModel>,
                          public zplayer::IQMediaEvent,
                          public EventSnapshotController {
public:
    static CZoltAnnounceCtrl& instance();
    // Makes the instance the server objects' announcement controller, has
    // it released before the media service goes, and at each logout of the
    // data service: the ended session's service and clients go, and the
    // next session's first request starts anew.
    static void install();
    // The same with another session: any QObject with isLoggedIn() and the
    // signal isLoggedInChanged(). A later install replaces the earlier.
    template <class Session> static void install(Session* session)
    {
        installShared();
        replaceLogoutConnection(QObject::connect(session, &Session::isLoggedInChanged, session, [session] {
            if (!session->isLoggedIn())
                instance().releaseAtLogout();
        }));
    }
    // What a logout does: Uninit when initialised.
    void releaseAtLogout();

    CZoltAnnounceCtrl() = default;
    virtual ~CZoltAnnounceCtrl();
    CZoltAnnounceCtrl(const CZoltAnnounceCtrl&) = delete;
    CZoltAnnounceCtrl& operator=(const CZoltAnnounceCtrl&) = delete;

    ZRESULT QueryInterface(const ZIID* iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;

    // Creates the engine service through GlobalData's media service.
    virtual void Init();
    // Forgets every client and releases the service; later requests
    // initialise it again.
    virtual void Uninit();
    bool initialised() const { return m_initialised.load(); }

    void registerClient(QObject* client);
    void unregisterClient(QObject* client);
    bool isRegistered(QObject* client) const;
    // Asks for the picture of `channelId` at `timeMs` (ms since the epoch);
    // nothing happens without a service.
    void requestAnnouncement(QObject* client, const QString& channelId, qint64 timeMs);

    // EventSnapshotController
    void registerSnapshot(QEventLogSnapshot* snapshot) override;
    void unregisterSnapshot(QEventLogSnapshot* snapshot) override;
    void requestFrame(QEventLogSnapshot* snapshot, const QString& channelId, qlonglong timeMs,
                      const QString& savePath) override;
    void stop() override { Uninit(); }

    // The record requestAnnouncement sends for a client (`eventLogClient`:
    // its parent is an event-log entry) in `session`, zero-filled first.
    static void buildSourceRecord(SnapshotSession& session, bool eventLogClient, const QString& channelId,
                                  qint64 timeMs, zplayer::AnnouncementMediaSourceInfo* record);
    // The picture of an event: a 40-byte bitmap header and rows of its
    // stride (image size / |height|), as a 32-bit RGB image in the stored
    // row order; null when the header does not describe 32-bit rows that
    // fit the buffer.
    static QImage pictureToImage(const uint8_t* picture, uint64_t size, bool* bottomUp);

private:
    static void installShared();
    static void replaceLogoutConnection(QMetaObject::Connection connection);

    mutable std::mutex m_mutex;
    zplayer::IQPlaybackAnnouncement* m_service = nullptr; // guarded by m_mutex
    std::shared_ptr<std::set<quint64>> m_clients = std::make_shared<std::set<quint64>>(); // guarded by m_mutex
    std::atomic<bool> m_initialised{false};
};
