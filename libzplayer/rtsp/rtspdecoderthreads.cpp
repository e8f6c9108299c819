// The RTSP player's video and audio decoder threads: packets out of the
// receive buffer, decoded, and delivered at their presentation time against
// the steady clock.
#include "core/clock/steadyclock.h"
#include "mediaformats.h"
#include "mediasamples.h"
#include "playbackclient/mediatexts.h"
#include "rtsp/rtspmediastreamplayer.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

constexpr int64_t kNsPerMs = 1000000;
// Marks a schedule base that has not been set. DequeueLocked tests frameBaseNs against the same
// largest int64_t value before it fixes a base, so the two must stay equal.
constexpr int64_t kUnset = std::numeric_limits<int64_t>::max();

// Copies as many leading bytes of info as a VideoSampleInfo holds. This needs MediaFrameInfo to be
// at least that long and to start with the same layout; a field inserted near its front would
// shift what the record reads.
VideoSampleInfo RecordOf(const MediaFrameInfo& info)
{
    VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &info, sizeof record);
    return record;
}

// The frame description of a buffered packet, as the owner and the samples
// see it.
MediaFrameInfo DescribeEntry(const RtspPacketEntry& entry)
{
    // Stream() reads the packet's stream index and the lines below read the codec parameters, so
    // the entry needs a packet, a connection and parameters that are not null.
    const RtspStreamFacts& stream = entry.Stream();
    const AVCodecParameters* par = stream.parameters;
    MediaFrameInfo info;
    info.kind = stream.kind == 0 ? MEDIA_KIND_VIDEO : stream.kind == 1 ? MEDIA_KIND_AUDIO : 0;
    info.mediaType = info.inputMediaType = RtspMediaType(par, stream.kind);
    info.keyFrame = entry.IsKey() ? 1u : 0u;
    // Packet times are in nanoseconds, the description in whole milliseconds, cut off rather than
    // rounded: 1234999999 becomes 1234.
    info.timestamp = entry.TimeNs() / kNsPerMs;
    info.payloadSize = entry.Size();
    if (stream.kind == 0) {
        info.width = par->width;
        info.height = par->height;
        info.trackIndex = stream.track;
    } else if (stream.kind == 1) {
        info.sampleRate = par->sample_rate;
        info.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
        info.channels = static_cast<uint16_t>(par->ch_layout.nb_channels);
    }
    info.fisheyeValue = -1;
    info.codecId = par->codec_id;
    return info;
}

void DrainVideo(ffmpeg::VideoDecoderContext& decoder)
{
    // The pictures are thrown away; the loop ends at the first call that returns none.
    int error = 0;
    while (decoder.ReceiveFrame(&error)) {
    }
}

} // namespace

// One class plays both roles. The video flag is fixed here and later chooses the decoder, the kind
// of entry taken from the player and the way samples are delivered.
CRTSPMediaStreamPlayer::CStreamDecoderThread::CStreamDecoderThread(std::shared_ptr<CRTSPMediaStreamPlayer> player,
                                                                   uint64_t run, bool video)
    : CRtspWorker<CStreamDecoderThread>(std::move(player), run, video ? "vthd" : "athd"), m_video(video)
{
}

CRTSPMediaStreamPlayer::CStreamDecoderThread::~CStreamDecoderThread()
{
    sws_freeContext(m_scaler);
}

int32_t CRTSPMediaStreamPlayer::CStreamDecoderThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

void CRTSPMediaStreamPlayer::CStreamDecoderThread::TakeParams(const ScheduleParams& params)
{
    std::lock_guard lock(m_stateMutex);
    // Equal parameters return early, because m_paramsChanged makes WaitUntil give up the frame it
    // is holding: a repeat of the same schedule must not cost a frame.
    if (std::memcmp(&params, &m_params, sizeof params) == 0)
        return;
    m_log.Debug("schedule params is changed to: %d %lld %lld", params.enabled ? 1 : 0,
                static_cast<long long>(params.frameBaseNs), static_cast<long long>(params.clockBaseNs));
    m_params = params;
    // RunLoop clears the flag when it takes over the parameters that come with the next entry.
    m_paramsChanged = true;
    m_wakeUp.notify_all();
}

void CRTSPMediaStreamPlayer::CStreamDecoderThread::Run()
{
    // Takes down only the decoder of this thread's role. The decode methods also call Uninit
    // before the first Init, so it has to accept a decoder that was never set up.
    const auto close = [this] {
        if (m_video) {
            av_log(m_videoDecoder.codecContext(), AV_LOG_VERBOSE, "(%u) %s\n", m_videoDecoder.instanceNumber, "uninit");
            m_videoDecoder.Uninit();
        } else {
            av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", m_audioDecoder.instanceNumber, "uninit");
            m_audioDecoder.Uninit();
        }
    };
    Procedure(
        close, [this](Lock& lock) { RunLoop(lock); },
        [this] { m_log.Debug(m_video ? "vthd: enters paused status." : "athd: enters paused status."); },
        [this, &close] {
            m_log.Debug(m_video ? "vthd: enters stop status." : "athd: enters stop status.");
            close();
        });
}

// Takes one entry at a time through decoding, waiting and delivery, and returns only for a pending
// request other than Run, which it leaves pending for the caller. It is entered and left with the
// lock held, but the lock is open while an entry is worked on.
void CRTSPMediaStreamPlayer::CStreamDecoderThread::RunLoop(Lock& lock)
{
    const int kind = m_video ? 0 : 1;
    for (;;) {
        if (Pending()) {
            // The thread is already running, so a Run request only needs an answer.
            if (m_pendingRequest == MSR_RUN) {
                m_log.Debug("%s: handle Run req.", m_tag);
                CompleteRequest(ZCOM_S_OK);
                continue;
            }
            m_log.Debug("%s: handle %s req.", m_tag, MediaStreamRequestName(m_pendingRequest));
            return;
        }
        if (!m_player->HasEntry(kind)) {
            // HasEntry stays false while the player is still filling its cache, so the thread
            // sleeps through that phase too. A wake is only a hint: m_woken is cleared and the
            // buffer is looked at again.
            m_wakeUp.wait(lock, [this] { return Pending() || m_woken; });
            m_woken = false;
            continue;
        }
        lock.unlock();
        ScheduleParams params;
        RtspEntry entry = m_video ? m_player->DequeueVideo(&params) : m_player->DequeueAudio(&params);
        // The buffer may have been flushed since HasEntry, and in key frame mode DequeueVideo may
        // have discarded all the video it found because none of it was a key frame.
        if (!entry) {
            lock.lock();
            continue;
        }
        {
            std::lock_guard copy(m_stateMutex);
            // The entry is timed by the schedule it was taken under. With the flag cleared here, a
            // change taken in after this point ends the wait for this entry.
            m_params = params;
            m_paramsChanged = false;
        }
        IQMediaSample* sample = nullptr;
        int64_t timeNs = entry->TimeNs();
        const int64_t durationNs = entry->DurationNs();
        ZRESULT rc;
        if (m_video) {
            rc = DecodeVideoEntry(*entry, &sample, &timeNs);
        } else {
            rc = DecodeAudioEntry(*entry, &sample);
        }
        int64_t offset = 0;
        // Video waits even when decoding gave no sample, so frames without a picture are still
        // passed over at playing speed; audio without a sample goes straight on. The starting
        // value keeps such audio out of the delivery below.
        Schedule due = SCHEDULE_INTERRUPTED;
        if (m_video || (rc >= 0 && sample))
            due = WaitUntil(timeNs, &offset);
        // A sample goes out only if WaitUntil reports it on time; after a pause or stop request or
        // a schedule change it is dropped. ZCOM_S_FALSE from decoding means there is nothing to
        // show.
        if (due == SCHEDULE_ON_TIME && rc == ZCOM_S_OK && sample) {
            SetDeliveryValues(sample, timeNs, durationNs, offset);
            if (m_video)
                m_player->DeliverGatedVideo(sample);
            else
                m_player->DeliverGatedAudio(sample);
        }
        if (sample)
            sample->Release();
        // Let go before the lock is taken again: the last entry of a connection closes its input,
        // which may talk to the server.
        entry.reset();
        lock.lock();
    }
}

// Holds the thread until the frame is due, a request other than Run arrives or the schedule
// changes. With a frame base of 10000 ms and a clock base of 500000 ms, a frame at 10040 ms has an
// offset of 40 ms and is due at 500039 ms on the steady clock, one millisecond early. A frame that
// is already late counts as on time and is delivered at once.
CRTSPMediaStreamPlayer::CStreamDecoderThread::Schedule
CRTSPMediaStreamPlayer::CStreamDecoderThread::WaitUntil(int64_t timeNs, int64_t* mediaOffsetNs)
{
    Lock lock(m_stateMutex);
    const ScheduleParams params = m_params;
    *mediaOffsetNs = timeNs - params.frameBaseNs;
    if (!params.enabled || params.frameBaseNs == kUnset || params.clockBaseNs == kUnset)
        return SCHEDULE_ON_TIME;
    const int64_t target = params.clockBaseNs + *mediaOffsetNs - kNsPerMs;
    for (;;) {
        if (Pending()) {
            // A Run request changes nothing for a waiting frame and is answered on the spot. Other
            // requests stay pending, so that RunLoop finds them once the frame has been dropped.
            if (m_pendingRequest == MSR_RUN) {
                m_log.Trace("scheduler: interrupt by Run request");
                CompleteRequest(ZCOM_S_OK);
                continue;
            }
            m_log.Debug("scheduler: interrupt by %s request", MediaStreamRequestName(m_pendingRequest));
            return SCHEDULE_INTERRUPTED;
        }
        if (m_paramsChanged) {
            m_log.Debug("scheduler: parameter is changed");
            return SCHEDULE_CHANGED;
        }
        if (SteadyClockNs() >= target)
            return SCHEDULE_ON_TIME;
        // A notification, the deadline and a spurious wake all lead back to the checks above. The
        // target becomes a steady_clock time point, so SteadyClockNs must count from the same
        // epoch as std::chrono::steady_clock.
        m_wakeUp.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(target)));
    }
}

// Stamps the sample with its time range and its place in the schedule, in milliseconds. A frame at
// 10040 ms lasting 40 ms gets the range 10040 to 10080. Delivered 39 ms after the clock base with
// a media offset of 40 ms, it gets the schedule 39, 40, 1; a negative last value means that it is
// late.
void CRTSPMediaStreamPlayer::CStreamDecoderThread::SetDeliveryValues(IQMediaSample* sample, int64_t timeNs,
                                                                     int64_t durationNs, int64_t mediaOffsetNs)
{
    ScheduleParams params;
    {
        std::lock_guard lock(m_stateMutex);
        params = m_params;
    }
    // Start and duration are cut to milliseconds separately: 33.6 ms plus 33.6 ms gives an end of
    // 66, not 67.
    const int64_t range[2] = {timeNs / kNsPerMs, timeNs / kNsPerMs + durationNs / kNsPerMs};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
    // Against an unset base the elapsed clock is computed as it is: the
    // values then only say that no schedule applies.
    const int64_t clock = (SteadyClockNs() - params.clockBaseNs) / kNsPerMs;
    const int64_t media = mediaOffsetNs / kNsPerMs;
    const int64_t schedule[3] = {clock, media, media - clock};
    sample->SetValue(SAMPLE_VALUE_SCHEDULE, schedule, sizeof schedule);
}

// Hands out the compressed packet itself as a sample, for frames that are not to be decoded here.
// The bytes are shared, not copied. On success the caller owns one reference in out; a failure at
// any step comes back as ZCOM_E_FAILED.
ZRESULT CRTSPMediaStreamPlayer::CStreamDecoderThread::PacketSample(const RtspPacketEntry& entry,
                                                                   const MediaFrameInfo& info, IQMediaSample** out)
{
    if (!out)
        return ZCOM_S_OK;
    const AVPacket* packet = entry.packet;
    if (!packet || !packet->buf)
        return ZCOM_E_FAILED;
    // The new AVBufferRef is a struct of its own, so the data and size set below narrow this view
    // without touching the packet's reference.
    AVBufferRef* buffer = av_buffer_ref(packet->buf);
    if (!buffer)
        return ZCOM_E_FAILED;
    // The sample keeps the packet's buffer and a view of its bytes.
    buffer->data = packet->data;
    buffer->size = static_cast<size_t>(packet->size);
    CMediaPacketSample* sample = nullptr;
    ZRESULT rc = CMediaPacketSample::CreateInstance(&sample);
    if (ZSUCCEEDED(rc))
        rc = sample->AttachBuffer(RecordOf(info), buffer, packet->size);
    // This reference is dropped whether or not the sample was filled, so AttachBuffer has to hold
    // one of its own.
    av_buffer_unref(&buffer);
    // QueryInterface adds the caller's reference; the one from CreateInstance is released right
    // after it.
    if (ZSUCCEEDED(rc))
        rc = sample->QueryInterface(&IID_IQMediaSample, reinterpret_cast<void**>(out));
    if (sample)
        sample->Release();
    if (ZFAILED(rc))
        return ZCOM_E_FAILED;
    // Start and end are the same here. SetDeliveryValues writes the range again, with the duration
    // included, if the sample is delivered.
    const int64_t range[2] = {info.timestamp, info.timestamp};
    (*out)->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
    (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, &info, sizeof(VideoSampleInfo));
    return ZCOM_S_OK;
}

// Returns ZCOM_S_OK when there is something to show, and ZCOM_S_FALSE when the frame is skipped or
// the decoder has no picture yet. The sample holds a decoded picture, or the packet itself when
// decoding is suppressed, unavailable or refused. timeNs is changed only when a picture came out.
ZRESULT CRTSPMediaStreamPlayer::CStreamDecoderThread::DecodeVideoEntry(const RtspPacketEntry& entry,
                                                                       IQMediaSample** out, int64_t* timeNs)
{
    CRTSPMediaStreamPlayer& p = *m_player;
    MediaFrameInfo info = DescribeEntry(entry);
    const AVCodecParameters* par = entry.Stream().parameters;
    const bool key = entry.IsKey();
    p.Emit([&] { p.UpdateVideoFormat(&info); });
    if (info.trackIndex != 0)
        return ZCOM_E_NOTSUPPORTED;
    if (!p.m_videoEnabled)
        return ZCOM_S_FALSE;
    if (p.m_videoDecodeSuppressed || !p.VideoCodecAvailable())
        return PacketSample(entry, info, out);
    ffmpeg::VideoDecoderContext& decoder = m_videoDecoder;
    // A frame that is not a key frame builds on earlier pictures, which a new decoder does not
    // have.
    if (!decoder.initialized && !key) {
        m_log.Trace("ignore P-frame cuz video decoder is uninitialized.");
        return ZCOM_S_FALSE;
    }
    const char* codecName = avcodec_get_name(par->codec_id);
    int32_t kind = MapHwaccelIdToDecoderKind(p.m_hwaccelId);
    // The decoder is kept only while codec, thread count, picture size and acceleration kind all
    // match. A change in one of them leads to a new negotiation and, at a key frame, to a new
    // decoder.
    bool keep = decoder.initialized && decoder.codecId == par->codec_id &&
                decoder.threadCount == p.m_decodeThreadCount && m_decodedWidth == info.width &&
                m_decodedHeight == info.height;
    if (keep && decoder.requestedKind() != kind) {
        m_log.Debug("the specified hwaccel id is changed from %s to %s", ffmpeg::GetHwAccelName(decoder.requestedKind()),
                    ffmpeg::GetHwAccelName(kind));
        keep = false;
    }
    const bool unsupported = par->codec_id == AV_CODEC_ID_HEVC && !p.HevcAllowed();
    bool created = false;
    if (!keep) {
        // The callback works on local copies, and what it settles on is stored afterwards. The
        // next frame is compared with the stored values, so a changed answer does not cause
        // another rebuild.
        int32_t id = p.m_hwaccelId;
        uint32_t threads = p.m_decodeThreadCount;
        p.Emit([&] {
            std::lock_guard lock(p.m_eventLock);
            p.m_event->NegotiateVideoDecode(&p, &info, &id, &threads);
        });
        p.m_hwaccelId = id;
        p.m_decodeThreadCount = threads;
        kind = MapHwaccelIdToDecoderKind(id);
        m_log.Debug("the negotiated hwaccel id is %s, thread count = %u", ffmpeg::GetHwAccelName(kind), threads);
        if (decoder.initialized) {
            p.FireVideoDecoderReset();
            m_log.Debug("reset video decoder cuz incompatible with (%s, %s, %s, %s, %u).", ffmpeg::GetHwAccelName(kind),
                        codecName, GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType),
                        threads);
        }
        av_log(decoder.codecContext(), AV_LOG_VERBOSE, "(%u) %s\n", decoder.instanceNumber, "uninit");
        decoder.Uninit();
        // The decoder is uninitialised by now, so the frames that follow are turned away near the
        // top until a key frame starts a new one.
        if (!key) {
            m_log.Debug("ignore P-frame cuz video decoder is just reset.");
            return ZCOM_S_FALSE;
        }
        // Comes after the key frame test, so HEVC that is not allowed is reported at key frames
        // rather than at every frame.
        if (unsupported) {
            p.FireUnsupportedFormat(&info);
            return ZCOM_E_NOTSUPPORTED;
        }
        ffmpeg::HwDeviceSpec device;
        {
            std::lock_guard lock(p.m_recordLock);
            // The device name is a fixed character array that may be full to its last byte without
            // a terminator, hence strnlen.
            device.deviceName =
                std::string(p.m_hwDevice.device, strnlen(p.m_hwDevice.device, sizeof p.m_hwDevice.device));
            device.deviceValue = static_cast<uint64_t>(p.m_hwDevice.handle);
        }
        m_log.Debug("create video decoder (%s, %s, %s, %s, %u).", ffmpeg::GetHwAccelName(kind), codecName,
                    GetMediaFormatName(info.inputMediaType), GetMediaFormatName(info.mediaType), threads);
        ZRESULT rc = decoder.Init(kind, device, par, threads, BuildHwAccelDecoderOptions(kind));
        if (ZFAILED(rc) && kind != 0) {
            // No such device here: decode in software rather than not at all.
            m_log.Error("create video decoder: 0x%08x", static_cast<uint32_t>(rc));
            // Cleared along with kind: with the old id still set, the next frame would find the
            // software decoder mismatched and rebuild it.
            p.m_hwaccelId = 0;
            kind = 0;
            rc = decoder.Init(0, device, par, threads, BuildHwAccelDecoderOptions(0));
        }
        if (ZFAILED(rc)) {
            m_log.Error("create video decoder: 0x%08x", static_cast<uint32_t>(rc));
            if (rc == ZCOM_E_NOTSUPPORTED)
                p.FireUnavailableCodec(static_cast<uint32_t>(info.kind), static_cast<uint32_t>(info.mediaType));
            return rc;
        }
        // Entry times are nanoseconds, so the decoder is told that packet timestamps count in
        // units of 1/1000000000 second.
        if (AVCodecContext* context = decoder.codecContext())
            context->pkt_timebase = AVRational{1, 1000000000};
        m_decodedWidth = info.width;
        m_decodedHeight = info.height;
        created = true;
    } else if (!key && !m_lastAllowed) {
        // Refused earlier: nothing before the next key frame is asked about.
        return PacketSample(entry, info, out);
    }
    {
        // The last answer stands if the callback does not run or the null event is installed. The
        // question is put at key frames, and at the frames between them as long as the answer
        // stays yes.
        bool allowed = m_lastAllowed;
        p.Emit([&] {
            std::lock_guard lock(p.m_eventLock);
            if (p.m_event != GetNullMediaStreamPlayerEvent())
                allowed = p.m_event->AllowVideoDecode(&p, p.m_hwaccelId, &info);
        });
        m_lastAllowed = allowed;
        if (!allowed)
            return PacketSample(entry, info, out);
    }
    // Key frames alone: a decoder that reorders (B-frames) would hand out a
    // picture it still holds, or hold this one back until the next key frame.
    // It starts afresh and is drained for this frame's own picture.
    const bool alone = p.m_framePlaybackMode == FRAME_PLAYBACK_KEY && decoder.codecContext();
    if (alone)
        avcodec_flush_buffers(decoder.codecContext());
    int error = 0;
    ZRESULT rc = decoder.SendPacket(entry.packet, &error);
    // The active kind is read after the first packet has gone in, and it is reported even if that
    // packet failed.
    if (created)
        p.FireHwaccelActivated(static_cast<uint32_t>(decoder.activeKind()));
    if (ZFAILED(rc)) {
        m_log.Debug("failed to decode video %c %lld (%s) %u: 0x%08x", key ? 'I' : 'P',
                    static_cast<long long>(info.timestamp), p.m_timeToText(info.timestamp),
                    static_cast<uint32_t>(info.payloadSize), static_cast<uint32_t>(rc));
        return rc;
    }
    AVFrame* picture = decoder.ReceiveFrame(&error);
    if (!picture && alone) {
        // A null packet puts the decoder into draining, which makes it release a picture held back
        // for reordering. If nothing comes, the flush ends the draining state, in which it would
        // take no further packets.
        avcodec_send_packet(decoder.codecContext(), nullptr);
        picture = decoder.ReceiveFrame(&error);
        if (!picture)
            avcodec_flush_buffers(decoder.codecContext());
    }
    if (!picture) {
        m_log.Trace("no frame for video %c %lld (%s) %u: 0x%08x", key ? 'I' : 'P',
                    static_cast<long long>(info.timestamp), p.m_timeToText(info.timestamp),
                    static_cast<uint32_t>(info.payloadSize), 1u);
        return ZCOM_S_FALSE;
    }
    // Runs at each return from here on. The picture is still read while the sample is made, so
    // emptying the decoder has to wait until then. Further pictures are thrown away, and in key
    // frame mode the flush also ends the draining state.
    struct Drain {
        ffmpeg::VideoDecoderContext& d;
        bool flush;
        ~Drain()
        {
            DrainVideo(d);
            if (flush && d.codecContext())
                avcodec_flush_buffers(d.codecContext());
        }
    } drain{decoder, alone};
    // A decoder that reorders (B-frames) hands out an earlier packet's
    // picture: the sample shows at that picture's own time.
    const int64_t shown = picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp
                          : picture->pts != AV_NOPTS_VALUE                 ? picture->pts
                                                                           : entry.TimeNs();
    *timeNs = shown;
    info.timestamp = shown / kNsPerMs;
    if (!out)
        return ZCOM_S_OK;
    // Hardware frames and the two planar 4:2:0 formats go on as they are. Other formats, such as
    // 4:2:2, are converted first, and converted owns that frame until the sample has been made.
    ffmpeg::SharedAVFrame converted;
    AVFrame* frame = picture;
    if (!ffmpeg::IsHardwareAVFrame(picture) && picture->format != AV_PIX_FMT_YUV420P &&
        picture->format != AV_PIX_FMT_YUVJ420P) {
        // Converted here with this thread's own converter: a stopped run's
        // thread may still decode beside the next run's.
        converted = ffmpeg::AllocSharedAVFrame(picture->width, picture->height, AV_PIX_FMT_YUV420P, true);
        rc = converted ? ffmpeg::ScaleAVFrame(picture, converted.get(), &m_scaler) : ZCOM_E_OUTOFMEMORY;
        if (ZFAILED(rc)) {
            m_log.Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
            return rc;
        }
        converted->pts = picture->pts;
        frame = converted.get();
    }
    rc = p.CreateVideoSample(&info, frame, out);
    if (ZFAILED(rc)) {
        m_log.Error("generate video sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, &info, sizeof(VideoSampleInfo));
    return ZCOM_S_OK;
}

// Like the video path but without key frames: packets go out undecoded when decoding is suppressed
// or unavailable, and the decoder is rebuilt when the stream's format changes. The wait uses the
// entry's own time, which decoding leaves alone.
ZRESULT CRTSPMediaStreamPlayer::CStreamDecoderThread::DecodeAudioEntry(const RtspPacketEntry& entry,
                                                                       IQMediaSample** out)
{
    CRTSPMediaStreamPlayer& p = *m_player;
    MediaFrameInfo info = DescribeEntry(entry);
    const AVCodecParameters* par = entry.Stream().parameters;
    p.Emit([&] { p.UpdateAudioFormat(&info); });
    // Bounds the index before it is used on the per-track arrays below.
    if (info.trackIndex > 1)
        return ZCOM_E_NOTSUPPORTED;
    if (!p.m_audioEnabled[info.trackIndex])
        return ZCOM_S_FALSE;
    if (p.m_audioDecodeSuppressed[info.trackIndex] || !p.AudioCodecAvailable())
        return PacketSample(entry, info, out);
    ffmpeg::AudioDecoderContext& decoder = m_audioDecoder;
    const char* codecName = avcodec_get_name(par->codec_id);
    // Six channels are asked for as two; other counts stay. Both wanted and m_audioParams hold the
    // reduced number, so a six-channel stream does not look changed at each packet.
    const int32_t channels = par->ch_layout.nb_channels == 6 ? 2 : par->ch_layout.nb_channels;
    const int32_t wanted[4] = {par->codec_id, channels, par->sample_rate, par->bits_per_coded_sample};
    if (!decoder.initialized || std::memcmp(wanted, m_audioParams, sizeof wanted) != 0) {
        if (decoder.initialized)
            m_log.Debug("reset audio decoder cuz incompatible with (%s, %d, %d, %d).", codecName, channels,
                        par->sample_rate, par->bits_per_coded_sample);
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", decoder.instanceNumber, "uninit");
        decoder.Uninit();
        m_log.Debug("create audio decoder (%s, %d, %d, %d).", codecName, channels, par->sample_rate,
                    par->bits_per_coded_sample);
        ZRESULT rc =
            decoder.Init(par->codec_id, channels, par->sample_rate, par->bits_per_coded_sample, std::string(), par);
        if (ZFAILED(rc)) {
            m_log.Error("create audio decoder: 0x%08x", static_cast<uint32_t>(rc));
            if (rc == ZCOM_E_NOTSUPPORTED)
                p.FireUnavailableCodec(static_cast<uint32_t>(info.kind), static_cast<uint32_t>(info.mediaType));
            return rc;
        }
        rc = decoder.UseS16Output();
        if (ZFAILED(rc))
            return rc;
        // Stored only after Init and UseS16Output have both succeeded, so later packets are
        // compared with the last complete setup.
        std::memcpy(m_audioParams, wanted, sizeof wanted);
    }
    ZRESULT rc = decoder.SendPacket(entry.packet);
    if (ZFAILED(rc)) {
        m_log.Debug("failed to decode audio %lld (%s) %u: 0x%08x", static_cast<long long>(info.timestamp),
                    p.m_timeToText(info.timestamp), static_cast<uint32_t>(info.payloadSize), static_cast<uint32_t>(rc));
        return rc;
    }
    AVFrame* frame = decoder.ReceiveFrame();
    if (!frame) {
        m_log.Trace("no frame for audio %lld (%s) %u: 0x%08x", static_cast<long long>(info.timestamp),
                    p.m_timeToText(info.timestamp), static_cast<uint32_t>(info.payloadSize), 1u);
        return ZCOM_S_FALSE;
    }
    // As with video, the frame is in use until the sample exists, so the remaining output is
    // thrown away only on return.
    struct Drain {
        ffmpeg::AudioDecoderContext& d;
        ~Drain()
        {
            while (d.ReceiveFrame()) {
            }
        }
    } drain{decoder};
    if (!out)
        return ZCOM_S_OK;
    // Two descriptions are kept apart: decoded tells CreateAudioSample about the 16-bit output,
    // while info, which still describes the compressed stream, goes into the frame record.
    MediaFrameInfo decoded = info;
    decoded.mediaType = frame->format == AV_SAMPLE_FMT_S16 ? MEDIASUBTYPE_PCM : 0;
    decoded.sampleRate = frame->sample_rate;
    decoded.bitsPerSample = 16;
    decoded.channels = static_cast<uint16_t>(frame->ch_layout.nb_channels);
    rc = p.CreateAudioSample(&decoded, frame, out);
    if (ZFAILED(rc)) {
        m_log.Error("generate audio sample: 0x%08x", static_cast<uint32_t>(rc));
        return rc;
    }
    (*out)->SetValue(SAMPLE_VALUE_FRAME_RECORD, &info, sizeof(VideoSampleInfo));
    return ZCOM_S_OK;
}

} // namespace zplayer
