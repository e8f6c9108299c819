// The snapshot connections: one picture of a recording (snapshot, types 103,
// 203, 303, 403) or of an event (announcement, 204, 304, 404) fetched from
// the playback CGI, handed to the owner's sink and closed with the sink's
// answer as the result (0: accepted). The head is read as by the stream
// connections; the connect time-out runs from the start to the error-code
// line, the streaming time-out from there to the complete picture, both
// watched by a 500 ms tick. A connection is never reused.
//
// JPEG classes (data types 0 and 2): three text lines and the JPEG bytes, as
// the JPEG stream connections read them (OnFrame with their own header).
// Maker-format classes (1 and 3): in GOP mode 1 one first-generation GOP with
// its 76-byte header (OnGOPFrame), otherwise one maker frame (OnFrame). A GOP
// header of a status other than 0 is handed on alone; one that still
// announces data is refused (0xD1040203), so the owner never reads bytes
// that were not received.
#pragma once

#include "playbackclient/getstreamconnection.h"
#include "playbackclient/jpegstreamconnection.h"
#include "playbackclient/playbackrequests.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zplay {

// Instance numbers of the logger "conn.ss".
zplayer::CInstanceCounter& SnapshotConnectionInstances();

template <class T> class CGetSnapshotConnectionImpl : public CGetMediaStreamConnectionImpl<T> {
public:
    static constexpr bool kOneFrame = true;
    static constexpr uint32_t kPauseAfterFrameMs = 0;

    // The fourth argument is the GOP mode.
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t gopMode,
                 const std::string& request) override
    {
        m_gopMode = gopMode;
        return CGetMediaStreamConnectionImpl<T>::Open(host, port, tls, gopMode, request);
    }

protected:
    explicit CGetSnapshotConnectionImpl(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetMediaStreamConnectionImpl<T>(io, "conn.ss", SnapshotConnectionInstances().Next())
    {
    }
    // The local playback daemon for a loopback host when the engine enables it.
    int32_t OpenRedirected(const std::string& host, uint16_t port, bool tls, uint16_t gopMode,
                           const std::string& request)
    {
        if (!host.empty() && zplayer::IsLocalDaemonAddress(host))
            return CGetSnapshotConnectionImpl::Open("127.0.0.1", kLocalDaemonPort, false, gopMode, request);
        return CGetSnapshotConnectionImpl::Open(host, port, tls, gopMode, request);
    }
    uint16_t GopMode() const { return m_gopMode.load(); }

private:
    std::atomic<uint16_t> m_gopMode{0};
};

template <class T> class CGetJpegSnapshotConnectionImpl : public CGetSnapshotConnectionImpl<T> {
public:
    int64_t FrameLength(const uint8_t* data, size_t have) { return m_reader.FrameLength(data, have, *this); }
    bool ReadsAtMost() const { return m_reader.ReadsAtMost(); }
    int32_t HandleFrame(const uint8_t* frame, size_t)
    {
        const size_t available = this->Buffered();
        this->Trace("read frame (%zu).", available);
        const int32_t rc = this->Sink()->OnFrame(this, reinterpret_cast<const uint8_t*>(&m_reader.Header()),
                                                 frame + m_reader.PayloadOffset());
        if (rc < 0)
            this->Error("read frame (%zu): abort conn cuz 0x%08x.", available, static_cast<uint32_t>(rc));
        return rc;
    }

protected:
    CGetJpegSnapshotConnectionImpl(const std::shared_ptr<boost::asio::io_context>& io, bool firstGeneration)
        : CGetSnapshotConnectionImpl<T>(io), m_reader(firstGeneration)
    {
    }

private:
    CJpegPictureReader m_reader;
};

namespace detail {
// One maker frame, or in GOP mode 1 one GOP.
template <class T> class CGetZoltSnapshotConnectionBase : public CGetSnapshotConnectionImpl<T> {
public:
    int64_t FrameLength(const uint8_t* data, size_t have);
    int32_t HandleFrame(const uint8_t* frame, size_t length);

protected:
    using CGetSnapshotConnectionImpl<T>::CGetSnapshotConnectionImpl;
};
} // namespace detail

namespace orv {
class CGetJpegSnapshotConnection : public CGetJpegSnapshotConnectionImpl<CGetJpegSnapshotConnection> {
public:
    explicit CGetJpegSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetJpegSnapshotConnectionImpl(io, true)
    {
    }
    CGetJpegSnapshotConnection(const CGetJpegSnapshotConnection&) = delete;
    CGetJpegSnapshotConnection& operator=(const CGetJpegSnapshotConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return type == 103; }
};

class CGetZoltSnapshotConnection : public detail::CGetZoltSnapshotConnectionBase<CGetZoltSnapshotConnection> {
public:
    explicit CGetZoltSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetZoltSnapshotConnectionBase(io)
    {
    }
    CGetZoltSnapshotConnection(const CGetZoltSnapshotConnection&) = delete;
    CGetZoltSnapshotConnection& operator=(const CGetZoltSnapshotConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return type == 103; }
};
} // namespace orv

namespace orv_pro {
bool IsProSnapshotType(int32_t type);

// Stores GOP mode 0 whatever is given.
class CGetJpegSnapshotConnection : public CGetJpegSnapshotConnectionImpl<CGetJpegSnapshotConnection> {
public:
    explicit CGetJpegSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetJpegSnapshotConnectionImpl(io, false)
    {
    }
    CGetJpegSnapshotConnection(const CGetJpegSnapshotConnection&) = delete;
    CGetJpegSnapshotConnection& operator=(const CGetJpegSnapshotConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return IsProSnapshotType(type); }
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t, const std::string& request) override
    {
        return OpenRedirected(host, port, tls, 0, request);
    }
};

class CGetZoltSnapshotConnection : public detail::CGetZoltSnapshotConnectionBase<CGetZoltSnapshotConnection> {
public:
    explicit CGetZoltSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetZoltSnapshotConnectionBase(io)
    {
    }
    CGetZoltSnapshotConnection(const CGetZoltSnapshotConnection&) = delete;
    CGetZoltSnapshotConnection& operator=(const CGetZoltSnapshotConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return IsProSnapshotType(type); }
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t gopMode,
                 const std::string& request) override
    {
        return OpenRedirected(host, port, tls, gopMode, request);
    }
};
} // namespace orv_pro

// The connection for a snapshot record (103, 203, 303, 403) or an
// announcement record (204, 304, 404) by its data type (0 or 2: JPEG, 1 or
// 3: maker format); empty for anything else.
std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreateSnapshotConnection(const std::shared_ptr<boost::asio::io_context>& io,
                         const zplayer::SnapshotMediaSourceInfo& record, MediaStreamConnectionDeleter deleter);
std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreateAnnouncementConnection(const std::shared_ptr<boost::asio::io_context>& io,
                             const zplayer::AnnouncementMediaSourceInfo& record, MediaStreamConnectionDeleter deleter);

} // namespace zplay
