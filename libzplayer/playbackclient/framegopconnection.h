// The GOP connection of the first server generation (102, data types 1 and
// 3): the server sends the maker's frames (56-byte header, extra data, then
// the payload); the connection gathers them into whole groups of pictures
// and hands each to the sink's OnGOPFrame as one first-generation GOP
// (core/media/wendix_records.h): the extra data of the group's last video
// frame, one 12-byte index entry per frame (video first), the video payloads,
// then the audio payloads. A key frame or an empty frame ends a group; an
// empty frame also ends the stream (0xD1040401) once the open group was
// handed on. Groups lying wholly before the owner's drop-before time reach
// the sink as an all-zero header without data.
#pragma once

#include "playbackclient/getstreamconnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace zplay::orv {

class CGetGOPMediaStreamConnection : public CGetMediaStreamConnectionImpl<CGetGOPMediaStreamConnection> {
public:
    explicit CGetGOPMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io);
    CGetGOPMediaStreamConnection(const CGetGOPMediaStreamConnection&) = delete;
    CGetGOPMediaStreamConnection& operator=(const CGetGOPMediaStreamConnection&) = delete;

    bool IsSourceTypeSupported(int32_t type) override { return type == 102; }

    // Written by the owner after creation, before Open.
    void SetDropBeforeTime(int64_t ms) { m_dropBefore = ms; }
    // Largest group (extra data, index and payloads) gathered before the
    // stream is refused with 0xD1040203; "pb.max_gop_bytes" by default.
    void SetMaxGOPBytes(uint64_t bytes) { m_maxGop = bytes; }

    static constexpr uint32_t kPauseAfterFrameMs = 0;
    int64_t FrameLength(const uint8_t* data, size_t have);
    int32_t HandleFrame(const uint8_t* frame, size_t length);

private:
    struct Entry {
        size_t offset; // in m_frames
        uint32_t size;
        int64_t time;
    };
    int32_t FinishGOP(size_t buffered);
    void Reset();

    int64_t m_dropBefore = 0;
    uint64_t m_maxGop;
    uint64_t m_payloadTotal = 0;
    uint32_t m_videoFourcc = 0, m_width = 0, m_height = 0;
    uint8_t m_text[24] = {};
    uint32_t m_audioFourcc = 0, m_audioValue1 = 0, m_audioValue2 = 0, m_audioValue3 = 0;
    bool m_gopOpen = false;
    std::vector<Entry> m_video, m_audio;
    int64_t m_lastVideoTime = 0;
    uint32_t m_extraLength = 0;
    std::vector<uint8_t> m_extra;
    // The frames of the open group, as received (the receive buffer moves on
    // frame by frame).
    std::vector<uint8_t> m_frames;
    std::vector<uint8_t> m_gop;
};

std::shared_ptr<CGetGOPMediaStreamConnection>
CreateGOPMediaStreamConnection(MediaStreamConnectionDeleter deleter,
                               const std::shared_ptr<boost::asio::io_context>& io);

} // namespace zplay::orv
