#pragma once
// One playback snapshot service of the media engine, pointed at the server
// of one channel: recorded frames at given UTC times, each completion
// handed to the owner's callback. Owners (the thumbnail item and control,
// the object finder's probe) create one each, hold it in a shared pointer
// and start captures on service() themselves.
//
// Threads: setSource, fetchSnapshot, Init and Uninit on the owner's thread;
// OnEvent and so the callback on an engine thread (owners marshal to their
// own thread themselves). The engine never owns this object: AddRef and
// Release count nothing.

#include "timeline/snapshot/snapshotsession.h"

#include <zcom/zcom_object.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playbacksnapshotinterfaces.h>
#include <zplayer/playerinterfaces.h>

#include <QImage>
#include <QString>

#include <functional>

class CZoltSnapshotCtrl : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public zplayer::IQMediaEvent {
public:
    // (time in ms since the epoch, ok, result, HTTP-like status, server's return code)
    using Callback = std::function<void(qint64 timeMs, bool ok, uint32_t result, uint32_t statusCode,
                                        int32_t returnCode)>;

    explicit CZoltSnapshotCtrl(Callback callback);
    virtual ~CZoltSnapshotCtrl();

    ZRESULT QueryInterface(const ZIID* iid, void** out) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;

    // Creates the service again after Uninit (nothing when one exists).
    virtual void Init();
    // Stops and releases the service.
    virtual void Uninit();

    // Builds the channel's source record (the failover spare of `timeMs`;
    // 0 or less: now) and restarts the service with it. Engine failures
    // show in later captures' results only.
    void setSource(const QString& channelId, qint64 timeMs);
    // Copies a snapshot the service holds into `image` (reused when its size
    // fits): exactly `timeMs` when `exact`, else the nearest one, whose time
    // goes to `nearestTimeOut`. False when there is none.
    bool fetchSnapshot(qint64 timeMs, QImage& image, qint64* nearestTimeOut, bool exact);

    // The engine service (null when it could not be created); owners call
    // AsyncTakeSnapshot(0, timeMs, fullSize ? 0 : width, gopMode) on it.
    zplayer::IQPlaybackSnapshooter* service() const { return m_service; }

    bool fullSize = false;
    int32_t width = 200;
    // The auth token last written into the record.
    QString token;
    // The server takes snapshots in GOP mode.
    bool gopMode = false;

    // The record setSource writes for `channelId` at `timeMs` in `session`
    // (zero-filled first); `tokenOut` gets the token written, `gopOut`
    // whether GOP mode is used.
    static void buildSourceRecord(SnapshotSession& session, const QString& channelId, qint64 timeMs,
                                  zplayer::SnapshotMediaSourceInfo* record, QString* tokenOut, bool* gopOut);
    // A 40-byte bitmap header and 32-bit pixels as an upright RGB32 image
    // (`image` reused when its size fits); false when the buffer is too short.
    static bool bitmapToImage(const uint8_t* buffer, size_t size, QImage& image);

private:
    void createService();

    Callback m_callback;
    zplayer::IQPlaybackSnapshooter* m_service = nullptr;
};
