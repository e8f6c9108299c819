// JPEG pictures of the playback CGI (data types 0 and 2): each picture comes
// as three text lines (a free text, the picture's time, the JPEG size) and
// the JPEG bytes. The first server generation writes the time as local
// "Y-M-D h:m:s" (daylight saving time taken as not in effect), the pro
// generations as milliseconds since 1970. Every picture reaches the sink's
// OnFrame in place, with a 56-byte frame header the connection fills itself
// (fourcc "qIVG", key frame).
#pragma once

#include "playbackclient/getstreamconnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>

namespace zplay {

// The instance numbers shared by the playback get-stream connections of the
// logger "conn.pb".
zplayer::CInstanceCounter& PlaybackStreamConnectionInstances();

// Reads the text head of one JPEG picture and keeps the frame header that
// goes with it; shared by the stream and the snapshot connections.
class CJpegPictureReader {
public:
    explicit CJpegPictureReader(bool firstGeneration);

    // Total bytes of the picture at the front of the buffer; while its three
    // lines are incomplete, what is buffered plus up to 128 more (ReadsAtMost).
    // kConnFrameData for a size line that does not read or is too large.
    int64_t FrameLength(const uint8_t* data, size_t have, CLogger1& log);
    bool ReadsAtMost() const { return m_frameSize == 0; }
    const wendix::FrameHeader& Header() const { return m_header; }
    uint64_t PayloadOffset() const { return m_payloadOffset; }
    // After the picture was handed on.
    void Next()
    {
        m_frameSize = 0;
        m_payloadOffset = 0;
    }

    static constexpr uint32_t kFourcc = 0x47564971u; // "qIVG"

private:
    bool m_firstGeneration;
    wendix::FrameHeader m_header{};
    uint64_t m_payloadOffset = 0;
    uint64_t m_frameSize = 0;
};

// The local time text "%d-%d-%d %d:%d:%d" read with daylight saving time
// taken as not in effect, in ms since 1970; false when it does not read.
bool ParseFirstGenerationTime(std::string_view line, int64_t& ms);

namespace detail {
// The JPEG stream connections of both generations.
template <class T> class CGetJpegStreamConnection : public CGetMediaStreamConnectionImpl<T> {
public:
    static constexpr uint32_t kPauseAfterFrameMs = 0;
    int64_t FrameLength(const uint8_t* data, size_t have) { return m_reader.FrameLength(data, have, *this); }
    bool ReadsAtMost() const { return m_reader.ReadsAtMost(); }
    // A positive answer of the sink goes on; a negative one closes with it.
    int32_t HandleFrame(const uint8_t* frame, size_t)
    {
        const size_t buffered = this->Buffered();
        const int32_t rc = this->Sink()->OnFrame(this, reinterpret_cast<const uint8_t*>(&m_reader.Header()),
                                                 frame + m_reader.PayloadOffset());
        m_reader.Next();
        if (rc < 0) {
            this->Error("read frame (%zu): abort conn cuz 0x%08x.", buffered, static_cast<uint32_t>(rc));
            return rc;
        }
        return 0;
    }

protected:
    CGetJpegStreamConnection(const std::shared_ptr<boost::asio::io_context>& io, bool firstGeneration)
        : CGetMediaStreamConnectionImpl<T>(io, "conn.pb", PlaybackStreamConnectionInstances().Next()),
          m_reader(firstGeneration)
    {
    }

private:
    CJpegPictureReader m_reader;
};
} // namespace detail

namespace orv {
// First generation (102).
class CGetJpegMediaStreamConnection : public detail::CGetJpegStreamConnection<CGetJpegMediaStreamConnection> {
public:
    explicit CGetJpegMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetJpegStreamConnection(io, true)
    {
    }
    CGetJpegMediaStreamConnection(const CGetJpegMediaStreamConnection&) = delete;
    CGetJpegMediaStreamConnection& operator=(const CGetJpegMediaStreamConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return type == 102; }
};
} // namespace orv

namespace orv_pro {
// Pro generations (202, 302; the factory also makes it for 402). A loopback
// host goes to the local playback daemon when the engine enables it.
class CGetJpegMediaStreamConnection : public detail::CGetJpegStreamConnection<CGetJpegMediaStreamConnection> {
public:
    explicit CGetJpegMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
        : CGetJpegStreamConnection(io, false)
    {
    }
    CGetJpegMediaStreamConnection(const CGetJpegMediaStreamConnection&) = delete;
    CGetJpegMediaStreamConnection& operator=(const CGetJpegMediaStreamConnection&) = delete;
    bool IsSourceTypeSupported(int32_t type) override { return type == 202 || type == 302; }
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                 const std::string& request) override;
};
} // namespace orv_pro

} // namespace zplay
