// One compressed frame as the engine carries it between its parts: the frame
// description joined with the FFmpeg packet that owns the payload.
#pragma once

#include <zplayer/playerframeinfo.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstddef>
#include <cstdint>

namespace zplayer {

// Reads fisheyeValue, fisheyeMountType and panoramaValue from a video frame's
// extension (a big-endian record list) into `info`.
void ParseVideoFrameExtension(const uint8_t* extension, size_t size, MediaFrameInfo& info);

class MediaFrame {
public:
    MediaFrameInfo info;
    AVPacket packet;

    MediaFrame();
    // With a buffer: the packet refers to it, through a new reference when
    // `newReference` is set, else by adopting the caller's reference.
    MediaFrame(const MediaFrameInfo& frameInfo, AVBufferRef* buffer, bool newReference);
    ~MediaFrame();

    MediaFrame(MediaFrame&& other) noexcept;
    MediaFrame& operator=(MediaFrame&& other) noexcept;
    // Deep copy of the payload. When the copy cannot be allocated the frame
    // keeps the source's info with an empty packet: it never refers to memory
    // it does not own.
    MediaFrame& operator=(const MediaFrame& other);
    MediaFrame(const MediaFrame&) = delete;

    void Reset();
    // Replaces the payload (null: zero-filled) and resets the info.
    int32_t SetData(const uint8_t* data, int32_t size);
    // Replaces info and payload (of info.payloadSize bytes).
    int32_t Assign(const MediaFrameInfo& frameInfo, const uint8_t* data);

private:
    int32_t PrepareBuffer(int32_t size);
    void FillPayload(const uint8_t* data, int32_t size);
};

} // namespace zplayer
