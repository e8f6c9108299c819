// The session objects as a host sees them: the server record, the login
// event (2200) and its data, IQMediaServer and the marker IQCenterServer.
// The objects are made through the export with CLSID_MediaServer and
// CLSID_CenterServer (zplayer_ids.h).
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/playerinterfaces.h>

#include <cstddef>
#include <cstdint>

namespace zplayer {

enum MediaServerType : int32_t {
    MEDIA_SERVER_TYPE_RECORDING = 1,
    MEDIA_SERVER_TYPE_CENTER = 2,
};

#pragma pack(push, 1)
// Crosses the library boundary: fixed little-endian layout of 520 bytes.
struct MediaServerInfoBase {
    int32_t type;   // MediaServerType
    char host[256]; // name or address; an IPv6 literal with or without brackets
    uint16_t port;
    uint8_t tls; // 0 HTTP, 1 HTTPS
    char user[128];
    char password[128];
    uint8_t reserved;
};

// Data of event 2200.
struct LoginResultEventData {
    int32_t code;    // 0 logged in
    uint32_t status; // HTTP status of the last reply, 0 when none was read
    char token[512]; // session id (recording server) or "type token" (Center); empty on failure
};
#pragma pack(pop)
static_assert(sizeof(MediaServerInfoBase) == 520);
static_assert(offsetof(MediaServerInfoBase, port) == 260);
static_assert(offsetof(MediaServerInfoBase, user) == 263);
static_assert(offsetof(MediaServerInfoBase, password) == 391);
static_assert(sizeof(LoginResultEventData) == 520);

inline constexpr uint32_t MEDIA_SERVER_EVENT_LOGIN_RESULT = 2200;
// IQPropertyStore id: connection (login) time-out in milliseconds, uint32.
inline constexpr int32_t MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT = 11001;

struct IQMediaServer : IQUnknown {
    ZCOM_INTERFACE_ID("16033CE2-F829-45A0-A22E-4FF825E71221");
    // sink: queried for IQMediaEvent; null removes the sink.
    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    virtual bool IsServerTypeSupported(int32_t type) = 0;
    // size: bytes at info, at least 520.
    virtual ZRESULT SetMediaServerInfo(const MediaServerInfoBase* info, uint64_t size) = 0;
    // info null: *size receives 520.
    virtual ZRESULT GetMediaServerInfo(MediaServerInfoBase* info, uint64_t* size) = 0;
    // 1: a login started (event 2200 follows); 0: already logged in.
    virtual ZRESULT Login() = 0;
    virtual void Logout() = 0;

protected:
    ~IQMediaServer() = default;
};

// No operations: tells an owner that a server object is a Center session.
struct IQCenterServer : IQUnknown {
    ZCOM_INTERFACE_ID("2495797E-9C13-4647-8BE5-694A6BE43C0B");

protected:
    ~IQCenterServer() = default;
};

inline constexpr ZIID IID_IQMediaServer = IQMediaServer::kIid;
inline constexpr ZIID IID_IQCenterServer = IQCenterServer::kIid;

} // namespace zplayer
