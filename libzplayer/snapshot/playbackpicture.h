// Pictures of playback snapshots: the stream-event side that checks what a
// snapshot connection delivers (one maker frame, one group of pictures or one
// JPEG picture), decodes one picture with the shared software decoder and
// writes it as a top-down 32-bit bitmap (40-byte header, BGR0 pixels, width a
// multiple of 32). The owner says where a request's fields and its picture go.
#pragma once

#include "core/media/media_stream_connection_interfaces.h"
#include "core/utils/log_utils.h"
#include "snapshot/swvideodecodercontext.h"

#include <zplayer/playerframeinfo.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>

namespace zplayer {

// The decoding resources one service shares between its cached and its
// one-off pictures (used on its I/O thread only).
class PlaybackPictureDecoder {
public:
    PlaybackPictureDecoder();
    ~PlaybackPictureDecoder();
    PlaybackPictureDecoder(const PlaybackPictureDecoder&) = delete;
    PlaybackPictureDecoder& operator=(const PlaybackPictureDecoder&) = delete;

    // Opens the decoder for `codecId` unless it is open for it already;
    // pictures then leave it as planar YUV 4:2:0. 0, ZPLAYER_E_NO_VIDEO_CODEC
    // or the decoder's failure.
    int32_t EnsureDecoder(int32_t codecId, const CLogger1& log);
    // Closes the decoder (the "uninit" line first).
    void Close();
    ffmpeg::SwVideoDecoderContext& decoder() { return m_decoder; }

    // Writes the bitmap of `picture` at outW x outH into `buffer` (40 + 4 x
    // outW x outH bytes): point sampling when `point` or the size is kept,
    // else bicubic when enlarging and Lanczos when shrinking.
    // ZCOM_E_NOTSUPPORTED when libswscale refuses the conversion.
    int32_t WritePicture(const AVFrame* picture, int outW, int outH, bool point, uint8_t* buffer);

    // The bitmap's size for a picture of w x h fitted into maxSize (0: no
    // limit): both sides rounded up after fitting, the width to 32.
    static void OutputSize(int w, int h, uint32_t maxSize, int* outW, int* outH);
    static size_t BitmapBytes(int w, int h) { return 40 + size_t(4) * size_t(w) * size_t(h); }

private:
    ffmpeg::SwVideoDecoderContext m_decoder;
    AVFrame* m_conversion = nullptr;
    SwsContext* m_pointScaler = nullptr;
    SwsContext* m_filterScaler = nullptr;
};

// One stream event of a playback snapshot service. OnFrame and OnGOPFrame
// return what the connection closes with (0: taken); the decoding outcome
// goes to StoreResult.
class CPlaybackPictureStreamEvent : public CLogger1,
                                    public INullMediaStreamEventImpl<CPlaybackPictureStreamEvent> {
public:
    struct Settings {
        int32_t sourceType = 0; // for the time texts
        std::string host;       // for the log
        bool dumpFrames = false;
        bool hevcAllowed = false;
    };

    CPlaybackPictureStreamEvent(const char* logger, uint32_t number, bool oneOff, PlaybackPictureDecoder* decoder,
                                Settings settings);

    void OnResponse(IGetMediaStreamConnection* conn, uint32_t status, const std::string& reason) override;
    void OnReturnCode(IGetMediaStreamConnection* conn, int32_t code) override;
    int32_t OnFrame(IGetMediaStreamConnection* conn, const uint8_t* header, const uint8_t* payload) override;
    int32_t OnGOPFrame(IGetMediaStreamConnection* conn, const wendix::GOPHeaderInfo& header,
                       const uint8_t* payload) override;

protected:
    virtual ~CPlaybackPictureStreamEvent() = default;
    virtual int64_t RequestInstant() = 0;
    virtual void StoreResult(int32_t result) = 0;
    virtual void StoreResponseStatus(uint32_t status) = 0;
    virtual void StoreReturnCode(uint32_t code) = 0;
    // Writes (and for the cache, stores) the bitmap of a decoded picture;
    // 0 or the conversion's failure.
    virtual int32_t OutputPicture(const AVFrame* picture) = 0;

    PlaybackPictureDecoder* Decoder() const { return m_decoder; }
    bool OneOff() const { return m_oneOff; }

private:
    // HEVC switch first, then EnsureDecoder.
    int32_t OpenDecoder(int32_t codecId);
    int32_t DecodeSinglePicture(const MediaFrameInfo& info, const uint8_t* data, size_t size,
                                const std::string& frameText);
    int32_t DecodeGopPicture(const wendix::GOPHeaderInfo& header, const uint8_t* payload);
    int32_t DecodeJpegGop(const wendix::GOPHeaderInfo& header, const uint8_t* payload);
    int32_t Output(const AVFrame* picture, const char* failureText, const std::string& frameText);

    bool m_oneOff;
    PlaybackPictureDecoder* m_decoder;
    Settings m_settings;
};

} // namespace zplayer
