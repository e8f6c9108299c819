// IQMediaService: the object through which a host starts and holds the engine.
// The host creates one, calls Initialize once, keeps it for its process
// lifetime, calls Uninitialize before releasing it. The engine shuts down when
// the last service is released; Uninitialize itself stops nothing.
#pragma once

#include <zcom/iqunknown.h>

namespace zplayer {

// Property ids of the media service (IQPropertyStore).
enum MediaServicePropertyId : int32_t {
    // u32: thread count of the media-stream I/O pool; 0 = hardware threads.
    MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT = 10001,
    // 1 byte: HEVC decoding switch (non-zero = enabled), process-wide.
    MEDIA_SERVICE_PROP_ENABLE_HEVC = 10002,
    // 1 byte, read-only: 1 when an HEVC decoder is available on this system.
    MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE = 10003,
    // TlsPinRecord[n] (any whole number of records, 0 clears): the servers
    // whose own certificate the engine accepts when its chain does not verify,
    // each by host, port and the SHA-256 of its certificate. Replaces the list.
    MEDIA_SERVICE_PROP_TLS_PINS = 10004,
};

#pragma pack(push, 1)
struct TlsPinRecord {
    char host[256]; // NUL-terminated, compared without case
    uint16_t port;
    uint8_t reserved[2];
    uint8_t sha256[32]; // of the DER certificate the server presents
};
#pragma pack(pop)
static_assert(sizeof(TlsPinRecord) == 292, "pin record layout");

struct IQMediaService : IQUnknown {
    ZCOM_INTERFACE_ID("D4CDD72E-34EC-4E0E-BEF4-2F276BDD3C58");

    // 0 when the engine started, 1 when it was already running, else the
    // thread manager's failure code (a later call tries again).
    virtual ZRESULT Initialize() = 0;
    // Always 0; see the header comment.
    virtual ZRESULT Uninitialize() = 0;
    // Same as ZPlayerCreateInstance.
    virtual ZRESULT CreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out) = 0;

protected:
    ~IQMediaService() = default;
};

inline constexpr ZIID IID_IQMediaService = IQMediaService::kIid;

} // namespace zplayer
