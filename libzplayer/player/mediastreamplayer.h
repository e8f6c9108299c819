// Engine-internal contract between a player object and the stream player it
// creates for one media source.
#pragma once

#include <zplayer/playerinterfaces.h>

#include "codec/ffmpeg_codec.h"
#include "mediaframe.h"

#include <cstdint>
#include <functional>

namespace zplayer {

class IMediaStreamPlayer;

// The owner's side: status changes, notifications, decode negotiation and
// admission. Called on the stream player's threads.
class IMediaStreamPlayerEvent {
public:
    virtual ~IMediaStreamPlayerEvent() = default;
    virtual void OnStatusChanged(IMediaStreamPlayer* sender, int32_t status, int32_t hresult) = 0;
    virtual void OnNotify(IMediaStreamPlayer* sender, uint32_t id, const void* data, uint64_t size) = 0;
    virtual void NegotiateVideoDecode(IMediaStreamPlayer* sender, const MediaFrameInfo* frame, int32_t* hwaccelId,
                                      uint32_t* threadCount) = 0;
    virtual bool AllowVideoDecode(IMediaStreamPlayer* sender, int32_t hwaccelId, const MediaFrameInfo* frame) = 0;
};

// One process-wide event that does nothing and admits every frame.
IMediaStreamPlayerEvent* GetNullMediaStreamPlayerEvent();

using MediaSampleCallback = std::function<void(IQMediaSample*)>;

#pragma pack(push, 1)
struct StopBufferingInfo {
    int64_t firstTime;
    int64_t lastTime;
    uint32_t entryCount;
};
struct VideoFormatSize {
    int32_t width;
    int32_t height;
    int32_t fisheyeValue;
};
struct AudioFormatParams {
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t channels;
};
#pragma pack(pop)

class IMediaStreamPlayer {
public:
    virtual ~IMediaStreamPlayer() = default;                                                   // 0
    virtual const char* GetName() = 0;                                                         // 1
    virtual uint32_t GetInstanceNumber() = 0;                                                  // 2
    virtual void SetEvent(IMediaStreamPlayerEvent* event) = 0;                                 // 3
    virtual bool IsSourceTypeSupported(int32_t type) = 0;                                      // 4
    virtual ZRESULT SetMediaSource(const void* info, uint64_t size) = 0;                       // 5
    virtual const void* GetMediaSource() = 0;                                                  // 6
    virtual ZRESULT CopyMediaSource(char* buffer, uint64_t* size) = 0;                         // 7
    virtual uint32_t GetMediaSourceSize() = 0;                                                 // 8
    virtual int32_t GetMediaSourceType() = 0;                                                  // 9
    virtual void EnableVideo(uint32_t track, bool enable) = 0;                                 // 10
    virtual bool IsVideoEnabled(uint32_t track) = 0;                                           // 11
    virtual void EnableAudio(uint32_t track, bool enable) = 0;                                 // 12
    virtual bool IsAudioEnabled(uint32_t track) = 0;                                           // 13
    virtual void SuppressVideoDecode(uint32_t track, bool suppress) = 0;                       // 14
    virtual bool IsVideoDecodeSuppressed(uint32_t track) = 0;                                  // 15
    virtual void SuppressAudioDecode(uint32_t track, bool suppress) = 0;                       // 16
    virtual bool IsAudioDecodeSuppressed(uint32_t track) = 0;                                  // 17
    virtual void SetDecodeThreadCount(uint32_t count) = 0;                                     // 18
    virtual void SetVideoDecodeHwaccelId(int32_t id) = 0;                                      // 19
    virtual void SetSampleCallbacks(MediaSampleCallback audio, MediaSampleCallback video) = 0; // 20
    virtual ZRESULT Play(int64_t start) = 0;                                                   // 21
    virtual ZRESULT Pause() = 0;                                                               // 22
    virtual ZRESULT Stop() = 0;                                                                // 23
    virtual ZRESULT Flush() = 0;                                                               // 24
    virtual ZRESULT EnableTimeControl(bool enable, int64_t time) = 0;                          // 25
    virtual bool IsTimeControlEnabled() = 0;                                                   // 26
    virtual ZRESULT SetRate(float rate, int64_t time) = 0;                                     // 27
    virtual float GetRate() = 0;                                                               // 28
    virtual ZRESULT Seek(int64_t position, int64_t time) = 0;                                  // 29
    virtual ZRESULT SetDirection(int32_t direction, int64_t time) = 0;                         // 30
    virtual int32_t GetDirection() = 0;                                                        // 31
    virtual ZRESULT Step(uint32_t frames) = 0;                                                 // 32
    virtual int32_t GetStatus() = 0;                                                           // 33
    virtual ZRESULT CopyStatusBlock(void* block260) = 0;                                       // 34
    virtual int32_t GetReturnCode() = 0;                                                       // 35
    virtual ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t time) = 0;                     // 36
    virtual uint32_t GetFramePlaybackMode() = 0;                                               // 37
    virtual ZRESULT SetValue(int32_t id, const void* data, uint64_t size) = 0;                 // 38
    virtual ZRESULT GetValue(int32_t id, void* data, uint64_t size) = 0;                       // 39
    virtual ZRESULT DecodeAudio(ffmpeg::AudioDecoderContext* context, const MediaFrame* frame,
                                IQMediaSample** out) = 0; // 40
    virtual ZRESULT DecodeVideo(ffmpeg::VideoDecoderContext* context, const MediaFrame* frame,
                                const VideoSampleInfo* record, IQMediaSample** out) = 0;                    // 41
    virtual ZRESULT CreatePacketSample(const MediaFrame* frame, IQMediaSample** out) = 0;                   // 42
    virtual ZRESULT CreateAudioSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out) = 0; // 43
    virtual ZRESULT CreateVideoSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out) = 0; // 44
    virtual ZRESULT CreateSoftwareVideoSample(const MediaFrameInfo* info, AVFrame* frame,
                                              IQMediaSample** out) = 0; // 45
    virtual void ResetStreamState() = 0;                                // 46
    virtual void FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                 const VideoFormatSize* size) = 0; // 47
    virtual void FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type,
                                 const AudioFormatParams* p) = 0;             // 48
    virtual void FireFrameDropped(uint32_t kind, uint32_t count) = 0;         // 49
    virtual void FireHwaccelActivated(uint32_t id) = 0;                       // 50
    virtual void FireVideoDecoderReset() = 0;                                 // 51
    virtual void FireReadyToPlay(int64_t time) = 0;                           // 52
    virtual void FireScheduleFrame(int64_t frameTime, int64_t wait) = 0;      // 53
    virtual void FireStartBuffering(int64_t time) = 0;                        // 54
    virtual void FireStopBuffering(const StopBufferingInfo* info) = 0;        // 55
    virtual void FireEndOfStream(int64_t time) = 0;                           // 56
    virtual void FireFrameStepCompleted(uint32_t count) = 0;                  // 57
    virtual void FireUnsupportedFormat(const MediaFrameInfo* info) = 0;       // 58
    virtual void FireUnavailableCodec(uint32_t kind, uint32_t mediaType) = 0; // 59
    virtual void FireReachEndOfFile() = 0;                                    // 60
    virtual void FireReachBeginOfFile() = 0;                                  // 61
    virtual void FireMtsActivated(bool activated) = 0;                        // 62
    virtual void FireMtsError(uint32_t code) = 0;                             // 63
};

} // namespace zplayer
