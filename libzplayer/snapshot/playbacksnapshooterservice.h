// CPlaybackSnapshooterService: still pictures of one recorded camera. Each
// requested instant is fetched over one playback snapshot connection at a
// time on the "srv.ss" I/O thread (newest request first), decoded by
// PlaybackPictureDecoder and kept as a top-down 32-bit bitmap in a cache of
// at most 256 pictures; one-off pictures bypass cache and queue. Events 1000
// and 1001 tell the client when to fetch.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/zcom_object.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playbacksnapshotinterfaces.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>

#include <memory>

namespace zplayer {

class CPlaybackSnapshooterService : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                                    public IQPlaybackSnapshooter,
                                    public CLogger1,
                                    public IQPropertyStore {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CPlaybackSnapshooterService)
    ZCOM_INTERFACE_ENTRY(IQPlaybackSnapshooter)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CPlaybackSnapshooterService();
    ~CPlaybackSnapshooterService();

    void FinalRelease();

    ZRESULT SetEvent(IQUnknown* sink) override;
    bool IsMediaSourceTypeSupported(int32_t type) override;
    ZRESULT SetMediaSourceInfo(const MediaSourceInfo* info, size_t size) override;
    void SetTimeout(uint32_t connectMs, uint32_t streamMs) override;
    ZRESULT Start() override;
    void Stop() override;
    ZRESULT AsyncTakeSnapshot(void* cookie, int64_t instant, uint32_t maxSize, int32_t gopMode) override;
    ZRESULT GetSnapshot(int64_t instant, uint8_t* buffer, size_t* size) override;
    ZRESULT GetNearestSnapshot(int64_t instant, uint8_t* buffer, size_t* size, int64_t* pictureInstant) override;
    ZRESULT AsyncTakeOneOffSnapshot(void* cookie, int64_t instant, int32_t gopMode) override;
    ZRESULT GetOneOffSnapshot(uint8_t* buffer, size_t* size) override;

    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    class Impl;

private:
    std::shared_ptr<Impl> Engine();
    // Takes the engine out (under the object lock) and shuts it down.
    void StopEngine();

    IQMediaEvent* m_sink = nullptr; // referenced
    SnapshotMediaSourceInfo m_source{};
    uint32_t m_connectMs = 30000;
    uint32_t m_streamMs = 30000;
    std::shared_ptr<Impl> m_engine;
};

} // namespace zplayer
