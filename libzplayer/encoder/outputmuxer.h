// One output media file written with libavformat for the export writers:
// pass-through streams (encoded packets copied) and encoding streams (raw
// frames scaled or resampled and encoded), a header with the build's
// copyright notice, packets written in the caller's order (no interleaving
// here), and a trailer after the encoders are drained.
//
// Copied video packets handed in with a time and no time stamps of their own
// carry their presentation time, in decoding order; with B-frames those times
// go back. Such packets are held until the next key frame (at most
// kReorderGroupLimit of them) and then written with decoding times made from
// the group's sorted presentation times, moved back by the stream's reorder
// depth, so that every decoding time rises and none lies after its picture's
// presentation time. A stream without B-frames is written with decoding time
// = presentation time, as given.
//
// Time stamps handed in are milliseconds, or -1 for none. Every operation
// returns an FFmpeg-style result (negative: an AVERROR code or -1); a write
// before Open, or to a kind of stream that was not added, returns -1.
#pragma once

#include "encoder/audioresampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ffmpeg {

// Writes `packet` (time stamps in `codec`'s time base) to `stream` of
// `output`, rescaled to the stream's time base.
int WritePacketRescaled(AVFormatContext* output, AVStream* stream, const AVCodecContext* codec,
                        const AVPacket* packet);
// End of stream to an open encoder, then every packet it still has (held
// back by design or by its frame threads).
void DrainEncoder(AVCodecContext* codec, const std::function<void(AVPacket*)>& callback);

struct OutputMuxerContext;

struct VideoStreamWriter {
    OutputMuxerContext* owner = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    std::shared_ptr<AVFrame> converted;
    int64_t packetCounter = 0;
    int64_t lastFrameTimestamp = 0;
    // Codec ticks between the last two pictures sent, the duration of
    // encoded packets that carry none: without one the last picture in
    // presentation order would end where it starts, and an MP4 edit list
    // would cut it off.
    int64_t frameSpacing = 1;
    int64_t framesSent = 0;
    int64_t lastWrittenDts = AV_NOPTS_VALUE;
    // Copied packets of the current group in decoding order, pts set (codec
    // time base), waiting for their decoding times. Owned.
    std::vector<AVPacket*> reorderGroup;
    // Codec ticks the decoding times lie before the sorted presentation
    // times: the largest reordering seen so far.
    int64_t reorderDelay = 0;
    // Packets whose presentation time had to move later, to their decoding
    // time (a group reordered deeper than the ones before it, or equal times).
    int64_t movedPresentationTimes = 0;

    ~VideoStreamWriter();
};

// The most copied packets held for their decoding times; a longer group is
// written in parts.
inline constexpr size_t kReorderGroupLimit = 600;

struct AudioStreamWriter {
    OutputMuxerContext* owner = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    bool variableFrameSize = true;
    int (AudioStreamWriter::*handler)(const AVFrame*) = nullptr;
    int64_t samplePosition = 0;
    AudioResampler resampler;
    AVFrame* resampled = nullptr;
    int frameSize = 0;
    AVFrame* store = nullptr;
    // Codec time base: the time of the first sample of the current run of
    // fixed-size frames (already moved back over the samples the store held).
    int64_t anchor = 0;
    // Codec time base: where the last written packet ended, so packets the
    // encoder hands out on its own never go back in time.
    int64_t lastEnd = AV_NOPTS_VALUE;

    int VariableSizeFrame(const AVFrame* frame);
    int FixedSizeFrame(const AVFrame* frame);
    int EncodeFrame(AVFrame* frame);
    int WriteEncoded(AVPacket* packet, bool ownStamp, int64_t stamp);
    int64_t SamplesToCodec(int64_t samples) const;
    ~AudioStreamWriter();
};

struct OutputMuxerContext {
    struct VideoEntry {
        AVStream* stream = nullptr;
        AVCodecContext* codec = nullptr;
        std::unique_ptr<VideoStreamWriter> writer;
    };
    struct AudioEntry {
        AVStream* stream = nullptr;
        AVCodecContext* codec = nullptr;
        std::unique_ptr<AudioStreamWriter> writer;
    };

    OutputMuxerContext();
    ~OutputMuxerContext();
    OutputMuxerContext(const OutputMuxerContext&) = delete;
    OutputMuxerContext& operator=(const OutputMuxerContext&) = delete;

    int32_t Open(const char* path);
    int32_t AddVideoStream(const AVCodecContext* tmpl, const char* options, bool encode);
    int32_t AddAudioStream(const AVCodecContext* tmpl, const char* options);
    int32_t WriteHeader(const char* options);
    int32_t WriteVideoPacket(const uint8_t* data, int size, bool key, int64_t timeMs);
    int32_t WriteVideoPacket(const AVPacket* packet, int64_t timeMs);
    int32_t WriteVideoFrame(const AVFrame* frame, int64_t timeMs);
    int32_t WriteAudioPacket(const uint8_t* data, int size, uint32_t samples);
    int32_t WriteAudioFrame(const AVFrame* frame);
    int32_t WriteTrailer();
    void Close();

    const AVClass* logClass;
    uint32_t instance;
    AVFormatContext* output = nullptr;
    std::vector<VideoEntry> videoStreams;
    std::vector<AudioEntry> audioStreams;

private:
    int32_t NewStream(const char* kind, const AVCodec* encoder, const AVCodecContext* tmpl, AVStream** stream,
                      AVCodecContext** ctx);
    int32_t OpenEncoder(const char* kind, const AVCodec* encoder, const char* options, const std::string& what,
                        AVStream* stream, AVCodecContext*& ctx);
    int32_t WriteVideoPacketRef(AVPacket* packet, int64_t timeMs);
    // Writes the held group with its decoding times; the first failure.
    int32_t FlushReorderGroup(VideoStreamWriter& w);
    int32_t EncodeVideo(VideoStreamWriter& w, AVFrame* frame);
};

} // namespace ffmpeg
