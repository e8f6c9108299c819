// A one-thread software decoder of single pictures for the snapshot
// services: open it for the codec of the fetched frame, send a packet or a
// few, take the first picture, converted by libswscale to the format the
// service wants (BGRA for live snapshots, planar YUV 4:2:0 for playback).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ffmpeg {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A packet of one stored picture: `data` (not copied: it outlives the
// packet), no times (a single picture needs no order), the key flag as
// stored. Null when out of memory.
PacketPtr PicturePacket(const uint8_t* data, size_t size, bool key);

class SwVideoDecoderContext {
public:
    SwVideoDecoderContext();
    ~SwVideoDecoderContext();
    SwVideoDecoderContext(const SwVideoDecoderContext&) = delete;
    SwVideoDecoderContext& operator=(const SwVideoDecoderContext&) = delete;

    // Opens the decoder of `codecId` with `options` ("key=value;..."); an
    // open decoder is closed first. 0; ZCOM_E_INVALIDARG for codec 0, a
    // codec that is not video or options that do not parse;
    // ZCOM_E_NOTSUPPORTED when libavcodec has no decoder; ZCOM_E_FAILED when
    // opening fails; ZCOM_E_OUTOFMEMORY.
    int32_t Init(int32_t codecId, const std::string& options = {});
    // Pictures come out in `format` at the decoded size. ZCOM_E_NOTSUPPORTED
    // (previous choice kept) when libswscale cannot write it.
    int32_t SetOutputFormat(AVPixelFormat format);
    // 0; ZCOM_E_FAILED when libavcodec rejects the packet; ZCOM_E_FAIL when
    // not open.
    int32_t SendPacket(const AVPacket* packet);
    // Null for a null packet: drain mode (pictures still held come out).
    int32_t SendEndOfStream();
    // The next picture (owned here, valid until the next call) or null;
    // `result` gets libavcodec's code (AVERROR(EAGAIN) while it needs more).
    AVFrame* ReceiveFrame(int32_t* result = nullptr);
    // Forgets pictures held back, for the next request on the same decoder.
    void Flush();
    void Uninit();

    bool initialized() const { return initialized_; }
    int32_t codecId() const { return codecId_; }
    uint32_t instanceNumber() const { return instance_; }

private:
    bool NeedsConversion(const AVFrame* frame) const;
    bool Convert();

    const AVClass* class_;
    uint32_t instance_;
    bool initialized_ = false;
    int32_t codecId_ = 0;
    std::shared_ptr<AVCodecContext> context_;
    AVFrame* frame_ = nullptr;
    int32_t wantedFormat_ = -1;
    int32_t wantedWidth_ = 0;
    int32_t wantedHeight_ = 0;
    SwsContext* scaler_ = nullptr;
    AVFrame* output_ = nullptr;
};

} // namespace ffmpeg
