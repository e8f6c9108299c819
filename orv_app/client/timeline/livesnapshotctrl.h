#pragma once
// The process-wide client of the media engine's live snapshot service: live
// previews ask it for the current picture of a channel; it builds the live
// source record, asks the engine for one decoded frame and hands the picture
// (at most kMaxWidth pixels wide) back to the asking object by a queued call
// "onSaveSnapshotFinished"(QImage) or "onSaveSnapshotFailed"(uint result).
// One engine service serves every preview; the set of registered clients
// guards the replies against objects that went away.
//
// Threads: Init, Uninit, registration and requests on the GUI thread;
// OnSnapshot on an engine thread. Replies are queued to the client's thread
// and posted only while the client is registered.

#include "timeline/snapshot/snapshotsession.h"

#include <zcom/zcom_object.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/snapshotinterfaces.h>

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

class ZoltLiveSnapshotCtrl {
public:
    static constexpr int kMaxWidth = 480;
    // Live connection time-outs of every request (connecting, streaming; ms).
    static constexpr uint32_t kConnectTimeoutMs = 10000;
    static constexpr uint32_t kStreamTimeoutMs = 15000;

    // The engine's sink: forwards event 2010 to the process-wide controller.
    class SnapshooterEvent : public zcom::CObjectRoot<zcom::CMultiThreadModel>, public zplayer::IQMediaEvent {
    public:
        ZCOM_BEGIN_INTERFACE_MAP(SnapshooterEvent)
        ZCOM_INTERFACE_ENTRY(zplayer::IQMediaEvent)
        ZCOM_END_INTERFACE_MAP()
        ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;
    };

    static ZoltLiveSnapshotCtrl& instance();
    // Has the controller released at each logout of `session` (any QObject
    // with isLoggedIn() and the signal isLoggedInChanged()): the ended
    // session's service and clients go, and the next session's first request
    // initialises it again. A later call replaces the earlier.
    template <class Session> static void releaseAtLogoutOf(Session* session)
    {
        replaceLogoutConnection(QObject::connect(session, &Session::isLoggedInChanged, session, [session] {
            if (!session->isLoggedIn() && instance().initialised())
                instance().Uninit();
        }));
    }

    ZoltLiveSnapshotCtrl() = default;
    virtual ~ZoltLiveSnapshotCtrl();
    ZoltLiveSnapshotCtrl(const ZoltLiveSnapshotCtrl&) = delete;
    ZoltLiveSnapshotCtrl& operator=(const ZoltLiveSnapshotCtrl&) = delete;

    // Creates the engine service through GlobalData's media service; also
    // sets the initialised flag and has the service released with the
    // media service's other clients (logout, shutdown).
    virtual void Init();
    // Forgets every client and releases the service.
    virtual void Uninit();
    bool initialised() const { return m_initialised.load(); }
    bool hasService() const;

    void registerClient(QObject* client);
    void deregisterClient(QObject* client);
    bool isRegistered(QObject* client) const;
    // Asks for the live picture of `channelId` for `client`; nothing
    // happens without a service or when the channel's server is taken over
    // by no known spare.
    void requestSnapshot(QObject* client, const QString& channelId);

    // The live record for `channelId` in `session` (zero-filled first);
    // false when no request is to be made (taken over, spare unknown).
    static bool buildSourceRecord(SnapshotSession& session, const QString& channelId,
                                  zplayer::LiveMediaSourceInfo* record);
    // The picture of event 2010: header width x |height| rows of (image size
    // / |height|) bytes, bottom-up rows (positive height) turned upright,
    // scaled to kMaxWidth when wider; null when the header does not fit
    // the pixels.
    static QImage pictureToImage(const zplayer::BITMAPINFOHEADER* header, const uint8_t* pixels, uint64_t size);

    // Engine thread.
    void OnSnapshot(const zplayer::GetSnapshotCompleteEventData& data);

private:
    static void replaceLogoutConnection(QMetaObject::Connection connection);
    mutable std::mutex m_mutex;
    zplayer::IQMediaSnapshooter* m_service = nullptr;                                     // guarded by m_mutex
    std::shared_ptr<std::set<quint64>> m_clients = std::make_shared<std::set<quint64>>(); // guarded by m_mutex
    zplayer::IQMediaEvent* m_sink = nullptr;                                              // GUI thread
    std::atomic<bool> m_initialised{false};
    std::atomic<int> m_releaseId{-1}; // the registration with the media service's clients
};
