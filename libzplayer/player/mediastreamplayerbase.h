// Common base of every stream player: shared state, the common property ids,
// decoding (mediastreamplayerbase_decode.cpp), sample creation and delivery,
// stream-format tracking and the notifications.
#pragma once

#include "core/utils/log_utils.h"
#include "core/utils/propertytable.h"
#include "mediastreamplayer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>

struct SwsContext;

namespace zplayer {

// Engine configuration reads of the player side (libzplayer.cfg).
int32_t ReadPlayerConfigInt(const char* key, int32_t def, bool reload);
// Whether HEVC streams may be decoded (read once per stream player).
bool IsHevcDecodingAllowed();

int32_t MapHwaccelIdToDecoderKind(int32_t id);
std::string BuildHwAccelDecoderOptions(int32_t kind);

// Play state of a stream player. Not the players' PlayState of the public
// interface, where 1 means paused.
enum StreamPlayState : int32_t {
    STREAM_STOPPED = 0,
    STREAM_PLAYING = 1,
    STREAM_PAUSED = 2,
};

class CMediaStreamPlayerBase : public IMediaStreamPlayer, public CLogger2 {
public:
    using TimeToText = std::string (*)(int64_t);

    CMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance, uint32_t ownInstance);
    ~CMediaStreamPlayerBase() override;

    uint32_t GetInstanceNumber() override { return LoggerId2(); }
    void SetEvent(IMediaStreamPlayerEvent* event) override;
    void EnableVideo(uint32_t track, bool enable) override;
    bool IsVideoEnabled(uint32_t track) override;
    void EnableAudio(uint32_t track, bool enable) override;
    bool IsAudioEnabled(uint32_t track) override;
    void SuppressVideoDecode(uint32_t track, bool suppress) override;
    bool IsVideoDecodeSuppressed(uint32_t track) override;
    void SuppressAudioDecode(uint32_t track, bool suppress) override;
    bool IsAudioDecodeSuppressed(uint32_t track) override;
    void SetDecodeThreadCount(uint32_t count) override { m_decodeThreadCount = count; }
    void SetVideoDecodeHwaccelId(int32_t id) override { m_hwaccelId = id; }
    void SetSampleCallbacks(MediaSampleCallback audio, MediaSampleCallback video) override;
    bool IsTimeControlEnabled() override { return m_timeControlEnabled; }
    float GetRate() override { return m_rate; }
    int32_t GetDirection() override { return m_direction; }
    uint32_t GetFramePlaybackMode() override { return m_framePlaybackMode; }
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    ZRESULT DecodeAudio(ffmpeg::AudioDecoderContext* context, const MediaFrame* frame, IQMediaSample** out) override;
    ZRESULT DecodeVideo(ffmpeg::VideoDecoderContext* context, const MediaFrame* frame, const VideoSampleInfo* record,
                        IQMediaSample** out) override;
    ZRESULT CreatePacketSample(const MediaFrame* frame, IQMediaSample** out) override;
    ZRESULT CreateAudioSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out) override;
    ZRESULT CreateVideoSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out) override;
    ZRESULT CreateSoftwareVideoSample(const MediaFrameInfo* info, AVFrame* frame, IQMediaSample** out) override;

    void ResetStreamState() override;
    void FireVideoFormat(uint8_t track, uint32_t inputType, uint32_t type, const VideoFormatSize* size) override;
    void FireAudioFormat(uint8_t track, uint32_t inputType, uint32_t type, const AudioFormatParams* p) override;
    void FireFrameDropped(uint32_t kind, uint32_t count) override;
    void FireHwaccelActivated(uint32_t id) override;
    void FireVideoDecoderReset() override;
    void FireReadyToPlay(int64_t time) override;
    void FireScheduleFrame(int64_t frameTime, int64_t wait) override;
    void FireStartBuffering(int64_t time) override;
    void FireStopBuffering(const StopBufferingInfo* info) override;
    void FireEndOfStream(int64_t time) override;
    void FireFrameStepCompleted(uint32_t count) override;
    void FireUnsupportedFormat(const MediaFrameInfo* info) override;
    void FireUnavailableCodec(uint32_t kind, uint32_t mediaType) override;
    void FireReachEndOfFile() override;
    void FireReachBeginOfFile() override;
    void FireMtsActivated(bool activated) override;
    void FireMtsError(uint32_t code) override;

    // For the concrete players.
    void Notify(uint32_t id, const void* data);
    // Reports a status to the owner with none of this player's locks held, so
    // that the owner may call the player (Stop, its last Release) from the
    // report; SetEvent waits for reports in flight on other threads only.
    void ReportStatus(int32_t status, int32_t code);
    void DeliverAudioSample(IQMediaSample* sample);
    void DeliverVideoSample(IQMediaSample* sample);
    void UpdateAudioFormat(const MediaFrameInfo* frame);
    void UpdateVideoFormat(const MediaFrameInfo* frame);

protected:
    std::recursive_mutex m_stateLock;
    std::mutex m_eventLock;
    IMediaStreamPlayerEvent* m_event;
    int m_statusReports = 0; // status reports and events in flight (m_eventLock)
    std::condition_variable m_statusReportEnded;

    std::atomic<int32_t> m_streamPlayState{STREAM_STOPPED};
    std::atomic<bool> m_timeControlEnabled{true};
    bool m_dumpFrames = false;
    TimeToText m_timeToText;
    const bool m_hevcAllowed;
    std::atomic<float> m_rate{1.0f};
    std::atomic<int64_t> m_seekPosition{0};
    std::atomic<int32_t> m_direction{0};
    std::atomic<int64_t> m_startTime{0};
    uint8_t m_statistics[72] = {}; // 20010 at 0, 20004 at 4, 20008 at 8
    std::atomic<int64_t> m_bandwidthInterval{5000};
    std::atomic<int32_t> m_audioDecodePriority{4};
    std::atomic<bool> m_audioEnabled[2];
    std::atomic<bool> m_audioDecodeSuppressed[2];
    std::mutex m_audioCallbackLock;
    MediaSampleCallback m_audioCallback;
    uint8_t m_audioFormat[2][68] = {};
    std::atomic<int32_t> m_videoDecodePriority{4};
    std::atomic<bool> m_videoEnabled{true};
    std::atomic<bool> m_videoDecodeSuppressed{false};
    std::atomic<uint32_t> m_decodeThreadCount{1};
    std::atomic<uint32_t> m_nextStepCount{1};
    std::atomic<uint32_t> m_framePlaybackMode{0};
    std::mutex m_videoCallbackLock;
    MediaSampleCallback m_videoCallback;
    std::atomic<int32_t> m_hwaccelId{0};
    HwDeviceValue m_hwDevice{};
    SwsContext* m_scaler = nullptr;
    MediaFrameInfo m_videoFormat;
    bool m_decodeAllowed = true;
    uint32_t m_resentPackets = 0;
    uint32_t m_droppedPackets = 0;
    int64_t m_lastBackPressureSummary = 0;
    bool m_mtsEnabled = false;
    MtsServerValue m_mtsServer{};
    std::string m_mtsFrameFormat = "zframe";
    MtsHwDeviceValue m_mtsHwDevice{};
    MtsEncoderValue m_mtsEncoder{};
    float m_mtsCrop[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_mtsFps = 1;
    uint32_t m_mtsConnectionTimeouts[2] = {1000, 1000};
    uint32_t m_mtsGetReadyTimeout = 3000;

    // Guards the records read by GetValue on other threads.
    mutable std::mutex m_recordLock;

private:
    // Calls the owner's sink outside m_eventLock, counted in m_statusReports:
    // the owner may call the player back from inside (a Stop from an event
    // fires an event of its own).
    template <class Call> void CallOwner(Call&& call);
    // The property rows of every stream player.
    static std::span<const PropertyRow<CMediaStreamPlayerBase>> Properties();
    ZRESULT ApplySwitch(const PropertyRow<CMediaStreamPlayerBase>& row, const void* value);
    ZRESULT SendWithBackPressure(ffmpeg::VideoDecoderContext* context, AVPacket* packet, int* error, AVFrame** spare);
    void ApplyFrameSampleProperties(IQMediaSample* sample, const MediaFrameInfo& info, bool video);
};

} // namespace zplayer
