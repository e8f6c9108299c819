// CMediaService: what a host creates to start and hold the engine.
#include "core/media/tlspins.h"
#include "core/classtable.h"
#include "core/config/globalresourcemanager.h"
#include "core/fisheye/fisheyebinding.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "core/utils/log_utils.h"

#include <zcom/zcom_ext.h>
#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace zplayer {

// The service object a host talks to: IQMediaService starts the engine and creates its classes,
// IQPropertyStore reads and changes settings. It holds little itself and passes the work on to the
// service manager, the class table and the pin list. The object's mutex serializes Initialize,
// Uninitialize, SetValue and GetValue on one instance; the pin list is shared by the whole process
// and has its own lock.
class CMediaService : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                      public IQMediaService,
                      public IQPropertyStore,
                      public CLogableImpl<CMediaService> {
    // Lets the logging base reach the private members of this class, m_logger among them.
    friend class CLogableImpl<CMediaService>;

public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaService)
    ZCOM_INTERFACE_ENTRY(IQMediaService)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CMediaService() : m_config(CGlobalResourceManager::GetInstance()) {}

    // Fetches the manager here and not in the constructor, so that a failure can be returned as a
    // result code. An exception leaves m_manager null, which is reported as ZCOM_E_OUTOFMEMORY.
    // The other methods use m_manager without a null test and so rely on this having succeeded.
    ZRESULT FinalConstruct()
    {
        try {
            m_manager = CMediaServiceManager::GetInstance();
        } catch (...) {
        }
        if (!m_manager)
            return ZCOM_E_OUTOFMEMORY;
        // Bind the fisheye library early; its absence only disables dewarping.
        PFN_ZFisheyeCreateInstance fn = nullptr;
        GetZFisheyeCreateInstance(&fn);
        return ZCOM_S_OK;
    }

    ZRESULT Initialize() override
    {
        LogInfo("Initialize()");
        std::lock_guard lock(ObjectMutex());
        return m_manager->Initialize();
    }

    // Stops nothing in the manager; this object's reference to it is released when the object is
    // destroyed.
    ZRESULT Uninitialize() override
    {
        LogInfo("Uninitialize()");
        std::lock_guard lock(ObjectMutex());
        return ZCOM_S_OK;
    }

    // Takes no object lock, so creating an instance does not wait for a property call in progress.
    ZRESULT CreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out) override
    {
        return CreateClassInstance(clsid, iid, out);
    }

    // Each case checks the buffer before reading it and breaks out with an error code, so failures
    // meet at the one log line at the end. A buffer larger than a number or flag needs is
    // accepted, and the extra bytes are ignored.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override
    {
        std::lock_guard lock(ObjectMutex());
        ZRESULT r = ZCOM_S_OK;
        switch (id) {
        case MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT: {
            if (!data || size < 4) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            uint32_t v;
            // Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
            std::memcpy(&v, data, 4);
            LogInfo("set_get_media_stream_thread_pool_thread_count(%u)", v);
            m_manager->SetStreamThreadCount(v);
            break;
        }
        case MEDIA_SERVICE_PROP_ENABLE_HEVC: {
            if (!data || size < 1) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            const uint8_t v = *static_cast<const uint8_t*>(data);
            if (v)
                LogInfo("set_enable_hevc_codec(%u)", static_cast<unsigned>(v));
            m_manager->SetHevcEnabled(v != 0);
            break;
        }
        case MEDIA_SERVICE_PROP_TLS_PINS:
            // The size must be a whole number of records, and the new list replaces the old one
            // entirely. To add one pin, a caller has to pass the existing ones along with it.
            if (!CTlsPinList::Instance().Set(data, size)) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            LogInfo("set_tls_pins(%u)", static_cast<unsigned>(size / sizeof(TlsPinRecord)));
            break;
        // MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE ends up here too: it can be read through
        // GetValue but not set.
        default: r = ZCOM_E_NOTSUPPORTED;
        }
        if (ZFAILED(r))
            LogError("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
        return r;
    }

    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override
    {
        std::lock_guard lock(ObjectMutex());
        ZRESULT r = ZCOM_S_OK;
        switch (id) {
        case MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT:
            if (!data || size < 4) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            {
                const uint32_t v = m_manager->GetStreamThreadCount();
                std::memcpy(data, &v, 4);
            }
            break;
        case MEDIA_SERVICE_PROP_ENABLE_HEVC:
            if (!data || size < 1) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            *static_cast<uint8_t*>(data) = m_manager->IsHevcEnabled() ? 1 : 0;
            break;
        case MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE:
            if (!data || size < 1) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            // The HEVC decoder this system offers is FFmpeg's own.
            *static_cast<uint8_t*>(data) = avcodec_find_decoder(AV_CODEC_ID_HEVC) ? 1 : 0;
            break;
        case MEDIA_SERVICE_PROP_TLS_PINS: {
            // Works on a copy, so the size test and the memcpy agree even if another service
            // object replaces the pins in between.
            const auto pins = CTlsPinList::Instance().Get();
            const size_t bytes = pins.size() * sizeof(TlsPinRecord);
            // The buffer must hold all pins, as no partial list is written. With no pins, a null
            // buffer of size 0 succeeds; in a larger buffer the bytes after the last pin stay as
            // they were.
            if ((!data && bytes > 0) || size < bytes) {
                r = ZCOM_E_INVALIDARG;
                break;
            }
            if (bytes > 0)
                std::memcpy(data, pins.data(), bytes);
            break;
        }
        default: r = ZCOM_E_NOTSUPPORTED;
        }
        if (ZFAILED(r))
            LogError("GetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(r));
        return r;
    }

private:
    log4cplus::Logger m_logger = log4cplus::Logger::getInstance("media_srv");
    // Holding this pointer keeps the resource manager alive as long as the service. It is declared
    // before m_manager and is therefore released after it.
    std::shared_ptr<CGlobalResourceManager> m_config;
    std::shared_ptr<CMediaServiceManager> m_manager;
};

namespace {
ZPLAYER_REGISTER_CLASS(CLSID_MediaService, &zcom_ext::CreateComObject<CMediaService>);
}

} // namespace zplayer
