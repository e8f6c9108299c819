// CPlaybackAnnouncementService: one picture of a recorded alarm event per
// request. The "srv.ann" I/O thread fetches the announcement from the
// playback CGI (one JPEG, one maker frame or one group of pictures up to the
// event's frame); the service's own decode thread turns it into the
// thumbnail and fires event 2000.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/zcom_object.h>
#include <zplayer/announcementinterfaces.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>

#include <memory>

namespace zplayer {

class CPlaybackAnnouncementService : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                                     public IQPlaybackAnnouncement,
                                     public CLogger1,
                                     public IQPropertyStore {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CPlaybackAnnouncementService)
    ZCOM_INTERFACE_ENTRY(IQPlaybackAnnouncement)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CPlaybackAnnouncementService();
    ~CPlaybackAnnouncementService();

    ZRESULT FinalConstruct();
    void FinalRelease();

    ZRESULT SetEvent(IQUnknown* sink) override;
    void SetTimeout(uint32_t connectMs, uint32_t streamMs) override;
    bool IsMediaSourceTypeSupported(int32_t type) override;
    ZRESULT AsyncGetAnnouncement(void* context, const MediaSourceInfo* source, size_t size) override;

    // No property ids: both answer ZCOM_E_NOTSUPPORTED.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    class Impl;

private:
    std::shared_ptr<Impl> CurrentImpl();

    std::shared_ptr<Impl> m_impl;
};

} // namespace zplayer
