// Interfaces between a stream connection and its event sink, shared by the
// live, playback and snapshot connections.
#pragma once

#include <cstdint>
#include <string>

namespace zplayer {

class IGetMediaStreamConnection;

class IMediaStreamEvent {
public:
    virtual ~IMediaStreamEvent() = default;
    virtual void OnResponse(IGetMediaStreamConnection* conn, uint32_t status, const std::string& reason) = 0;
    virtual void OnReturnCode(IGetMediaStreamConnection* conn, int32_t code) = 0;
    // Header and payload are valid only during the call. Non-zero ends the
    // connection with that result.
    virtual int32_t OnFrame(IGetMediaStreamConnection* conn, const uint8_t* header, const uint8_t* payload) = 0;
    // Used by other connection kinds; the live connection never calls them.
    virtual int32_t OnStreamEvent1(IGetMediaStreamConnection* conn, const void* data, size_t size) = 0;
    virtual int32_t OnStreamEvent2(IGetMediaStreamConnection* conn, const void* data, size_t size) = 0;
};

// Gives every IMediaStreamEvent operation a do-nothing default.
template <class T> class INullMediaStreamEventImpl : public IMediaStreamEvent {
public:
    void OnResponse(IGetMediaStreamConnection*, uint32_t, const std::string&) override {}
    void OnReturnCode(IGetMediaStreamConnection*, int32_t) override {}
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t*, const uint8_t*) override { return 0; }
    int32_t OnStreamEvent1(IGetMediaStreamConnection*, const void*, size_t) override { return 0; }
    int32_t OnStreamEvent2(IGetMediaStreamConnection*, const void*, size_t) override { return 0; }
};

class CNullMediaStreamEvent : public INullMediaStreamEventImpl<CNullMediaStreamEvent> {};

// The one process-wide do-nothing sink.
IMediaStreamEvent* GetNullMediaStreamConnectionEvent();

struct ResponseStatus {
    uint32_t statusCode = 0;
    char reason[256] = {};
};

class IGetMediaStreamConnection {
public:
    virtual ~IGetMediaStreamConnection() = default;
    virtual bool IsSourceTypeSupported(int32_t type) = 0;
    virtual void SetEvent(IMediaStreamEvent* sink) = 0;
    virtual void SetTimeout(uint32_t connectTimeoutMs, uint32_t streamTimeoutMs) = 0;
    virtual int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                         const std::string& request) = 0;
    virtual int32_t Close(int32_t code) = 0;
    virtual uint32_t GetResponseStatus(std::string* reason) = 0;
    virtual int32_t GetServerReturnCode() = 0;
    virtual int32_t GetResult() = 0;
};

} // namespace zplayer
