// The interfaces between a stream connection and its event sink, shared by
// the live, playback and snapshot connections; the shared do-nothing sink;
// and the one-line texts the stream code logs per frame and group of
// pictures.
#pragma once

#include "playbackclient/mediatexts.h"
#include "core/media/wendix_records.h"

#include <log4cplus/logger.h>

#include <cstddef>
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
    // One group of pictures of a playback stream (payload: header.payloadSize
    // or header.bufferSize bytes), valid only during the call; non-zero ends
    // the connection with that result. The live connection never calls them.
    virtual int32_t OnGOPv2Frame(IGetMediaStreamConnection* conn, const wendix::GOPHeaderInfoV2& header,
                                 const uint8_t* payload) = 0;
    virtual int32_t OnGOPFrame(IGetMediaStreamConnection* conn, const wendix::GOPHeaderInfo& header,
                               const uint8_t* payload) = 0;
};

// Gives every IMediaStreamEvent operation a do-nothing default.
template <class T> class INullMediaStreamEventImpl : public IMediaStreamEvent {
public:
    void OnResponse(IGetMediaStreamConnection*, uint32_t, const std::string&) override {}
    void OnReturnCode(IGetMediaStreamConnection*, int32_t) override {}
    int32_t OnFrame(IGetMediaStreamConnection*, const uint8_t*, const uint8_t*) override { return 0; }
    int32_t OnGOPv2Frame(IGetMediaStreamConnection*, const wendix::GOPHeaderInfoV2&, const uint8_t*) override
    {
        return 0;
    }
    int32_t OnGOPFrame(IGetMediaStreamConnection*, const wendix::GOPHeaderInfo&, const uint8_t*) override { return 0; }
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

// ---- Log texts of the wire records ----

// timeFormat: the media-source type whose time texts to use (zplay::GetTimeFormatter).
std::string FormatMediaFrameHeader(int32_t timeFormat, const wendix::FrameHeader& header);
// Audio frames; audio may be null.
std::string FormatMediaFrameHeaderV2(int32_t timeFormat, const wendix::FrameHeader& header,
                                     const wendix::AudioDescription* audio);
// payload holds the group's bufferSize bytes, or is null for the short form.
std::string FormatGOPHeader(int32_t timeFormat, const wendix::GOPHeaderInfo& header, const uint8_t* payload);
// payload holds the group's payloadSize bytes, or is null. One or more lines.
std::string FormatGOPHeaderV2(int32_t timeFormat, const wendix::GOPHeaderInfoV2& header, const uint8_t* payload);

// Info-level dump lines of one group; nothing is built while the logger is
// not enabled for info.
void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t frameId, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfo& header, const uint8_t* payload);
void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t frameId, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfoV2& header, const uint8_t* payload);

// First index entry of video (audio) stream n of a second-generation group,
// or null when n is not below the stream count. Checks nothing else: the
// caller's payload must hold what the header describes.
const uint8_t* GetGOPv2VideoFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n);
const uint8_t* GetGOPv2AudioFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n);

} // namespace zplayer
