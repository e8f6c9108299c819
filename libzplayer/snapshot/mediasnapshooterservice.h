// CMediaSnapshooterService: live snapshots. Each request opens its own live
// stream connection and software decoder on the "srv.mss" I/O thread,
// decodes until the first picture, closes the stream and fires event 2010.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/zcom_object.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/snapshotinterfaces.h>

#include <memory>

namespace zplayer {

class CMediaSnapshooterService : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                                 public IQMediaSnapshooter,
                                 public CLogger1,
                                 public IQPropertyStore {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaSnapshooterService)
    ZCOM_INTERFACE_ENTRY(IQMediaSnapshooter)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CMediaSnapshooterService();
    ~CMediaSnapshooterService();

    ZRESULT FinalConstruct();
    void FinalRelease();

    ZRESULT SetEvent(IQUnknown* sink) override;
    bool IsMediaSourceTypeSupported(int32_t type) override;
    ZRESULT AsyncGetSnapshot(void* context, const MediaSourceInfo* source, size_t size, uint32_t* requestId) override;

    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;

    class Impl;

private:
    // The running service, or null once released (read under the object lock).
    std::shared_ptr<Impl> CurrentImpl();

    std::shared_ptr<Impl> m_impl;
};

} // namespace zplayer
