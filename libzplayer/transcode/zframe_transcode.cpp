/*
 * Sends a player's source frames through a remote re-encoding session and hands the results back
 * for decoding, one frame in flight at a time. The playback loop asks ChooseTranscodeEvent for the
 * next step and passes the answer to HandleTranscodeEvent; setters and stream callbacks just store
 * state under the shared mutex and wake that loop. m_transcodeState carries the exchange: 0 is
 * free to send, 1 waits for a reply, 2 holds a transcoded frame ready to decode. The mutex is
 * released around creating, stopping and sending, because the control-stream side calls back into
 * methods that lock it.
 */
#include "transcode/zframe_transcode.h"

#include "core/config/globalresourcemanager.h"
#include "mediastreamplayerbase.h"
#include "player/framedescription.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mts {

namespace {

// Stops at the first zero byte or at the field size, so a field filled to its last byte without a
// terminator is still read within bounds: 8 such bytes give 8 characters.
std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

// The first letter lands in the lowest byte, so "Q264" becomes 0x34363251. Zero means the codec
// cannot be transcoded, which SendFrame turns into ZCOM_E_NOTSUPPORTED and SendOrDecode into
// direct decoding.
uint32_t TranscodeFourcc(int32_t codecId)
{
    auto code = [](const char* t) {
        return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
               static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
    };
    switch (codecId) {
    case AV_CODEC_ID_MJPEG: return code("QIVG");
    case AV_CODEC_ID_MPEG4: return code("QMP4");
    case AV_CODEC_ID_H264: return code("Q264");
    case AV_CODEC_ID_MXPEG: return code("QXPG");
    case AV_CODEC_ID_HEVC: return code("Q265");
    default: return 0;
    }
}

// Host, mutex and player are kept as references and must outlive this object.
CZFrameTranscodeImpl::CZFrameTranscodeImpl(IZFrameTranscodeHost& host, std::recursive_mutex& mutex,
                                           zplayer::CMediaStreamPlayerBase& player)
    : m_tcHost(host), m_tcMutex(mutex), m_tcPlayer(player)
{
}

CZFrameTranscodeImpl::~CZFrameTranscodeImpl() = default;

void CZFrameTranscodeImpl::SetEnabled(bool enabled)
{
    std::lock_guard lock(m_tcMutex);
    // Repeating the current value returns before the retry pause is touched, so it cannot shorten
    // a running back-off.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled) { // the client asked anew: try at once
        m_retryDelayMs = 0;
        m_nextCreate = {};
    }
    m_tcHost.TranscodeWake();
}

bool CZFrameTranscodeImpl::IsTranscodeEnabled()
{
    std::lock_guard lock(m_tcMutex);
    return m_enabled;
}

// Transcoded frames counted between the last two key frames. It is 0 after the first key frame; if
// the next one comes 25 frames later, it becomes 25.
uint32_t CZFrameTranscodeImpl::GopLength()
{
    std::lock_guard lock(m_tcMutex);
    return m_gopLength;
}

int32_t CZFrameTranscodeImpl::SetServer(const zplayer::MtsServerValue& v)
{
    std::lock_guard lock(m_tcMutex);
    // Compared byte by byte over the whole struct, unlike the text options below, which are cut at
    // their terminator first.
    if (std::memcmp(&v, &m_server, sizeof v) == 0)
        return ZCOM_S_FALSE;
    m_server = v;
    return Changed(kChangeServer);
}

int32_t CZFrameTranscodeImpl::SetHwDevice(const zplayer::MtsHwDeviceValue& v)
{
    VideoHWDeviceOption o{Text(v.type, sizeof v.type), Text(v.device, sizeof v.device)};
    std::lock_guard lock(m_tcMutex);
    if (o == m_hwDevice)
        return ZCOM_S_FALSE;
    m_hwDevice = o;
    return Changed(kChangeHwDevice);
}

int32_t CZFrameTranscodeImpl::SetEncoder(const zplayer::MtsEncoderValue& v)
{
    VideoEncoderOption o{Text(v.codec, sizeof v.codec), v.width, v.height, Text(v.parameters, sizeof v.parameters)};
    auto cfg = zplayer::CGlobalResourceManager::GetInstance();
    // With the override on, configured codec and parameters replace the client's, while width and
    // height stay the client's. This happens before the comparison, so a client codec that the
    // override hides does not count as a change.
    if (cfg && cfg->GetIntValue("mtsc.override", 0) != 0) {
        o.codec = cfg->GetStringValue("mtsc.video_encoder_codec", o.codec);
        o.params = cfg->GetStringValue("mtsc.video_encoder_params", o.params);
    }
    std::lock_guard lock(m_tcMutex);
    if (o == m_encoder)
        return ZCOM_S_FALSE;
    m_encoder = o;
    return Changed(kChangeEncoder);
}

int32_t CZFrameTranscodeImpl::SetCrop(const float crop[4])
{
    VideoCropOption o{crop[0], crop[1], crop[2], crop[3]};
    std::lock_guard lock(m_tcMutex);
    if (o == m_crop)
        return ZCOM_S_FALSE;
    m_crop = o;
    return Changed(kChangeCrop);
}

int32_t CZFrameTranscodeImpl::SetFps(int32_t fps)
{
    std::lock_guard lock(m_tcMutex);
    // The rate lives in the denominator; the numerator is left as it is.
    if (fps == m_fps.denominator)
        return ZCOM_S_FALSE;
    m_fps.denominator = fps;
    return Changed(kChangeFps);
}

// Loads the stored settings through the setters, which lock for themselves and raise change flags.
// CreateTranscoder sends every option to a new stream and clears those flags, so the first session
// does not get them twice.
void CZFrameTranscodeImpl::InitTranscodeOptions()
{
    auto& p = m_tcPlayer;
    uint8_t enabled = 0;
    zplayer::MtsServerValue server{};
    zplayer::MtsHwDeviceValue hw{};
    zplayer::MtsEncoderValue enc{};
    // These starting values remain in force for a setting that GetValue leaves unwritten.
    float crop[4] = {0, 0, 1, 1};
    int32_t fps = 1;
    uint32_t timeouts[2] = {1000, 1000};
    uint32_t ready = 3000;
    // The stored settings themselves: a player answers 40001 from its
    // running video thread, which is this one and not loaded yet.
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_ENABLE, &enabled, 1);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_SERVER, &server, sizeof server);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_HWDEVICE, &hw, sizeof hw);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_ENCODER, &enc, sizeof enc);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_CROP, crop, sizeof crop);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_FPS, &fps, sizeof fps);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_CONNECTION_TIMEOUT, timeouts, sizeof timeouts);
    p.zplayer::CMediaStreamPlayerBase::GetValue(zplayer::MP_PROP_MTS_GET_READY_TIMEOUT, &ready, sizeof ready);
    SetServer(server);
    SetHwDevice(hw);
    SetEncoder(enc);
    SetCrop(crop);
    SetFps(fps);
    std::lock_guard lock(m_tcMutex);
    if (m_input.type != "zframe") {
        m_input.type = "zframe";
        m_changeFlags |= kChangeInput;
    }
    m_timeouts[0] = timeouts[0];
    m_timeouts[1] = timeouts[1];
    m_readyTimeout = ready;
    // Assigned directly rather than through SetEnabled, so loading neither wakes the loop for this
    // value nor resets the retry pacing.
    m_enabled = enabled != 0;
}

// Call without the mutex held. It copies the settings under the lock, builds and starts the
// control stream unlocked, then publishes it. A negative result means nothing was published, and
// the caller paces the next attempt.
int32_t CZFrameTranscodeImpl::CreateTranscoder()
{
    std::shared_ptr<CZFrameControlStreamThread> t;
    zplayer::MtsServerValue server;
    uint32_t timeouts[2], ready;
    StreamOptions options;
    {
        std::lock_guard lock(m_tcMutex);
        if (!m_enabled)
            return ZCOM_E_FAIL;
        if (m_transcoder)
            return ZCOM_S_FALSE;
        server = m_server;
        std::memcpy(timeouts, m_timeouts, sizeof timeouts);
        ready = m_readyTimeout;
        options = OptionsLocked();
    }
    const std::string host = Text(server.host, sizeof server.host);
    const auto& log = m_tcHost.TranscodeLog();
    log.Info("create mts client for (%s, %u, %u).", host, static_cast<unsigned>(server.port1),
             static_cast<unsigned>(server.port2));
    t = std::make_shared<CZFrameControlStreamThread>(log.LoggerId2(), m_tcHost.TranscodeSink());
    t->Log().Info("set timeout: %u, %u %u", timeouts[0], timeouts[1], ready);
    t->SetTimeouts(timeouts[0], timeouts[1], ready);
    t->SetServer(host, server.port1, server.port2);
    // Every option goes out whatever the change flags say, because a new stream knows none of
    // them. This comes before the thread starts and before the INIT request.
    SendOptions(*t, options, kChangeInput | kChangeHwDevice | kChangeEncoder | kChangeCrop | kChangeFps);
    char name[64];
    std::snprintf(name, sizeof name, "mts ctrl stream (%u:%u)", log.LoggerId1(), log.LoggerId2());
    const int32_t started = t->StartThread(name, 3);
    if (started < 0)
        return started;
    t->SendRequest(CTRL_REQ_INIT);
    {
        std::lock_guard lock(m_tcMutex);
        m_transcoder = t;
        // The counters and the event slot are cleared before RUN is requested, so an event raised
        // in answer to RUN is not wiped by this reset.
        m_gopCounter = m_gopLength = 0;
        m_changeFlags = 0;
        m_sessionEventPending = false;
        m_sessionEventCode = 0;
        m_sessionEventResult = 0;
    }
    const int64_t zero = 0;
    t->SendRequest(CTRL_REQ_RUN, &zero, 8);
    return started;
}

// Call without the mutex held. The pointer is moved out first, so from that moment HasTranscoder
// reports false and SendFrame refuses frames while the stream is still stopping. Without a
// transcoder it merely resets the state.
void CZFrameTranscodeImpl::DestroyTranscoder()
{
    std::shared_ptr<CZFrameControlStreamThread> t;
    {
        std::lock_guard lock(m_tcMutex);
        t = std::move(m_transcoder);
    }
    if (t) {
        // The worker mutex is free: the control-stream thread may call
        // back into this thread while it closes.
        t->SendRequest(CTRL_REQ_STOP);
        t->StopThread();
        t.reset();
    }
    // Reset after the stop, so a frame that arrived while the stream was closing is dropped as
    // well.
    std::lock_guard lock(m_tcMutex);
    m_gopLength = m_gopCounter = 0;
    m_sessionReady = false;
    m_transcodeState = 0;
    m_transcodedFrame.Reset();
}

void CZFrameTranscodeImpl::ApplyChangedOptions()
{
    std::shared_ptr<CZFrameControlStreamThread> t;
    uint32_t flags;
    StreamOptions options;
    {
        std::lock_guard lock(m_tcMutex);
        t = m_transcoder;
        if (!t)
            return;
        // A server change cannot be applied to a running stream: its flag stays set and is served
        // by tearing the transcoder down. The other flags are cleared before sending, so an option
        // changed during the sends raises its flag anew and goes out on the next pass.
        flags = m_changeFlags & ~kChangeServer;
        m_changeFlags &= kChangeServer;
        options = OptionsLocked();
    }
    SendOptions(*t, options, flags);
}

// The caller holds the mutex; the returned copy can then be used without it.
CZFrameTranscodeImpl::StreamOptions CZFrameTranscodeImpl::OptionsLocked() const
{
    return {m_input, m_hwDevice, m_encoder, m_crop, m_fps};
}

void CZFrameTranscodeImpl::SendOptions(CZFrameControlStreamThread& thread, const StreamOptions& options, uint32_t flags)
{
    if (flags & kChangeInput)
        thread.SetInput(options.input);
    if (flags & kChangeHwDevice)
        thread.SetVideoHWDevice(options.hw);
    if (flags & kChangeEncoder)
        thread.SetVideoEncoder(options.encoder);
    if (flags & kChangeCrop)
        thread.SetVideoCrop(options.crop);
    if (flags & kChangeFps)
        thread.SetVideoFPS(options.fps);
}

// Wraps the frame in a wire header and pushes both to the stream. It works on its own reference to
// the transcoder, so DestroyTranscoder on another thread cannot free the object during the push.
int32_t CZFrameTranscodeImpl::SendFrame(const zplayer::MediaFrame& frame)
{
    std::shared_ptr<CZFrameControlStreamThread> t;
    {
        std::lock_guard lock(m_tcMutex);
        t = m_transcoder;
    }
    if (!t)
        return ZCOM_E_FAIL;
    const uint32_t fourcc = TranscodeFourcc(frame.info.codecId);
    if (fourcc == 0)
        return ZCOM_E_NOTSUPPORTED;
    // A negative payload size counts as 0; such an empty frame passes the checks below even with a
    // null data pointer.
    const uint32_t size = static_cast<uint32_t>(std::max(0, frame.info.payloadSize));
    if (size >= kMaxTranscodeFrame) {
        m_tcHost.TranscodeLog().Error("Transcode Unexpected, the frame size is too large: %d x %d, %u, %s",
                                      frame.info.width, frame.info.height, size, FrameTimeText(frame.info.timestamp));
        return ZCOM_E_FAIL;
    }
    if (static_cast<size_t>(frame.packet.size) < size || (size > 0 && !frame.packet.data))
        return ZCOM_E_FAIL;
    wendix::FrameHeader h{};
    h.fourcc = fourcc;
    h.keyFrame = frame.info.keyFrame;
    h.width = static_cast<uint32_t>(frame.info.width);
    h.height = static_cast<uint32_t>(frame.info.height);
    h.timestamp = frame.info.timestamp;
    h.extensionSize = static_cast<uint32_t>(std::max(0, frame.info.extensionSize));
    h.payloadSize = size;
    return t->PushFrame(reinterpret_cast<const uint8_t*>(&h), frame.packet.data);
}

// Accepts the reply to the frame in flight. In any state but 1 the reply is ignored, which covers
// answers that come after the timeout or after a teardown.
int32_t CZFrameTranscodeImpl::OnTranscodedFrame(CZFrameControlStreamThread*, int32_t result, AVPacket* packet)
{
    std::lock_guard lock(m_tcMutex);
    if (m_transcodeState != 1)
        return 0;
    int32_t answer = 0;
    if (result == 0 && packet && packet->size >= 56) {
        const wendix::FrameHeader h = zplayer::ReadFrameHeader(packet->data);
        // The timestamp is the link between request and reply. If frame 40 timed out and frame 80
        // is now out, a late reply for 40 returns here with the state still 1, so the wait for 80
        // goes on.
        if (h.timestamp != m_sentFrameTime) {
            // Late, behind the frame now out: that frame's own reply follows.
            m_tcHost.TranscodeLog().Trace("vthd: mts transcoded frame of %s dropped: the frame sent is of %s.",
                                          FrameTimeText(h.timestamp), FrameTimeText(m_sentFrameTime));
            return 0;
        }
        // The length is taken before the key frame itself is counted, so the key frame belongs to
        // the new group.
        if (h.keyFrame != 0) {
            m_gopLength = m_gopCounter;
            m_gopCounter = 0;
        }
        ++m_gopCounter;
        zplayer::MediaFrameInfo info;
        // The size check above keeps this subtraction from going negative, which the cast would
        // turn into a huge limit. A packet of 1056 bytes leaves room for a payload of up to 1000.
        if (h.payloadSize <= static_cast<uint32_t>(packet->size - 56) &&
            zplayer::ParseFrameInfo(h, packet->data + 56, &info)) {
            m_transcodedFrame.Reset();
            m_transcodedFrame.info = info;
            // Takes a reference instead of copying the payload. Moving data past the 56-byte
            // header is harmless to the release, because the buffer reference still covers the
            // whole allocation.
            av_packet_ref(&m_transcodedFrame.packet, packet);
            m_transcodedFrame.packet.data += 56;
            m_transcodedFrame.packet.size = info.payloadSize;
            m_transcodedFrame.packet.flags = info.IsKey() ? AV_PKT_FLAG_KEY : 0;
            m_transcodeState = 2;
        } else {
            m_transcodeState = 0;
        }
    } else if (result == ZCOM_E_NOTSUPPORTED) {
        m_tcHost.TranscodeLog().Error("vthd: mts transcode error: not supported");
        m_transcodeState = 0;
        answer = ZCOM_E_NOTSUPPORTED;
    } else {
        // The frame is given up and the state freed, so the next queued frame can be sent instead
        // of waiting for the timeout.
        m_transcodeState = 0;
    }
    m_tcHost.TranscodeWake();
    return answer;
}

// Records the event for the playback loop, which acts on it in HandleTranscodeEvent. There is one
// slot: a second event that arrives before the first is handled replaces it.
int32_t CZFrameTranscodeImpl::OnSessionEvent(CZFrameControlStreamThread*, int32_t code, const void* data)
{
    int32_t value = 0;
    // The range test relies on the failure codes lying next to each other; a ready event or null
    // data leaves the value 0.
    if (code >= EVENT_READY_TIMEOUT && code <= EVENT_STREAM_ERROR && data)
        std::memcpy(&value, data, sizeof value);
    const auto& log = m_tcHost.TranscodeLog();
    std::lock_guard lock(m_tcMutex);
    int32_t answer = 0;
    switch (code) {
    case EVENT_READY:
        log.Info("vthd: get mts session ready event");
        value = 0;
        break;
    case EVENT_READY_TIMEOUT:
        log.Warn("vthd: get mts session ready timeout event: 0x%08x", value);
        // The received value is just logged; the client is later told kSessionNotReady instead,
        // and the abort answer goes back to the stream.
        value = kSessionNotReady;
        answer = ZCOM_E_ABORT;
        break;
    case EVENT_USER_ABORT: log.Warn("vthd: get mts session user abort event: 0x%08x", value); break;
    case EVENT_STREAM_ERROR: log.Warn("vthd: get mts session stream error event: (0x%08x)", value); break;
    default: return 0;
    }
    m_sessionEventPending = true;
    m_sessionEventCode = code;
    m_sessionEventResult = value;
    m_tcHost.TranscodeWake();
    return answer;
}

int CZFrameTranscodeImpl::ChooseTranscodeEvent(const TranscodeFrames& frames)
{
    // The front frame is looked at after the queue is known to hold one.
    return ChooseTranscodeEvent(!frames.keptGop.empty(), !frames.queue.empty(),
                                !frames.queue.empty() && frames.queue.front().info.IsKey());
}

// Picks one step per pass, in order of urgency; call with the mutex held. -1 means no transcoder
// is in use and frames are to be decoded directly, 0 means there is nothing to do yet. It is not a
// pure query: an overdue reply is dropped here.
int CZFrameTranscodeImpl::ChooseTranscodeEvent(bool hasKeptGop, bool hasFrame, bool frontIsKey)
{
    if (!m_enabled && !m_transcoder)
        return -1;
    if (m_sessionEventPending)
        return TC_EVENT_SESSION;
    // Switching between direct and transcoded pictures waits for a key frame, since later frames
    // of a group depend on earlier ones.
    const bool gopStart = hasKeptGop || (hasFrame && frontIsKey);
    if (!m_transcoder) {
        if (!gopStart || std::chrono::steady_clock::now() < m_nextCreate)
            return -1; // decode directly meanwhile
        return TC_EVENT_CREATE;
    }
    // Off again: switch back at the next group of pictures, or at once
    // when the session is not streaming anyway.
    if (!m_enabled && (gopStart || !m_sessionReady))
        return TC_EVENT_DESTROY;
    if (m_changeFlags & kChangeServer)
        return TC_EVENT_SERVER_CHANGED;
    // The server flag was ruled out above, so whatever is left can be applied to the running
    // stream.
    if (m_changeFlags)
        return TC_EVENT_OPTIONS_CHANGED;
    if (!m_sessionReady)
        return 0;
    if (hasKeptGop)
        return TC_EVENT_KEPT_GOP;
    // With a timeout of 3000 ms, a frame sent at 10.0 s is given up at 13.0 s. The state becomes
    // 0, so this same pass can already choose the next queued frame.
    if (m_transcodeState == 1 &&
        std::chrono::steady_clock::now() - m_sentAt >= std::chrono::milliseconds(m_readyTimeout)) {
        m_tcHost.TranscodeLog().Warn("vthd: mts transcoded frame not answered in %u ms: dropped", m_readyTimeout);
        m_transcodeState = 0;
    }
    if (m_transcodeState == 0 && hasFrame)
        return TC_EVENT_SEND;
    if (m_transcodeState == 2)
        return TC_EVENT_DECODE;
    return 0;
}

// Enter with the mutex locked exactly once by this thread: it is recursive, and unlock gives up a
// single level, so a second hold would keep callbacks blocked. The lock is held again on return,
// but state may have changed in between.
void CZFrameTranscodeImpl::HandleTranscodeEvent(int event, std::unique_lock<std::recursive_mutex>& lock,
                                                TranscodeFrames* frames)
{
    auto& log = m_tcHost.TranscodeLog();
    auto& player = m_tcPlayer;
    switch (event) {
    case TC_EVENT_SESSION: {
        // Copied while locked, because a new event may overwrite the slot once the lock is
        // released.
        const int32_t code = m_sessionEventCode, result = m_sessionEventResult;
        log.Info("vthd (run): handle session event signaled: %d 0x%08x", code, result);
        m_sessionEventPending = false;
        m_sessionReady = false;
        bool activated = false;
        switch (code) {
        case EVENT_READY:
            log.Info("vthd (run): mts session event: ready (0x%08x)", result);
            m_sessionReady = true;
            activated = true;
            break;
        case EVENT_READY_TIMEOUT: log.Warn("vthd (run): mts session event: ready timeout (0x%08x)", result); break;
        case EVENT_USER_ABORT: log.Warn("vthd (run): mts session event: user abort (0x%08x)", result); break;
        case EVENT_STREAM_ERROR: log.Warn("vthd (run): mts session stream event: error (0x%08x)", result); break;
        default: log.Warn("vthd (run): mts session event: misc (0x%08x)", result); break;
        }
        // Any failure switches transcoding off. With the session also not ready, the next pass
        // chooses TC_EVENT_DESTROY, and no new session starts until the client enables it again.
        if (code != EVENT_READY)
            m_enabled = false;
        m_transcodeState = 0;
        m_transcodedFrame.Reset();
        lock.unlock();
        if (activated)
            player.FireMtsActivated(true);
        else
            player.FireMtsError(static_cast<uint32_t>(result));
        lock.lock();
        break;
    }
    case TC_EVENT_CREATE: {
        log.Info("vthd (run): handle create mts transcoder");
        lock.unlock();
        log.Info("vthd (run): create mts transcoder");
        const int32_t r = CreateTranscoder();
        lock.lock();
        if (r < 0) {
            // Paced retries: every pass of the loop would otherwise start
            // a thread and a connection.
            m_retryDelayMs = m_retryDelayMs == 0 ? kRetryFirstMs : std::min(m_retryDelayMs * 2, kRetryMaxMs);
            m_nextCreate = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryDelayMs);
            log.Warn("vthd (run): create mts transcoder failed (0x%08x); next try in %lld ms", r,
                     static_cast<long long>(m_retryDelayMs));
            lock.unlock();
            player.FireMtsError(static_cast<uint32_t>(r));
            player.FireMtsActivated(false);
            lock.lock();
        } else {
            m_retryDelayMs = 0;
        }
        break;
    }
    case TC_EVENT_SERVER_CHANGED:
        log.Info("vthd (run): handle mts server changed");
        m_changeFlags &= ~kChangeServer;
        lock.unlock();
        log.Info("vthd (run): destroy mts transcoder");
        // Just the teardown: transcoding stays enabled, so the next group of pictures leads to
        // TC_EVENT_CREATE, which reads the new server.
        DestroyTranscoder();
        lock.lock();
        break;
    case TC_EVENT_OPTIONS_CHANGED:
        log.Info("vthd (run): handle mts opt changed");
        lock.unlock();
        ApplyChangedOptions();
        lock.lock();
        break;
    case TC_EVENT_DESTROY:
        log.Info("vthd (run): handle destroy mts transcoder");
        // If the next frame is not the start of a group, direct decoding would begin in the middle
        // of one, so frames are held off until a key frame.
        if (frames && frames->keptGop.empty() && (frames->queue.empty() || !frames->queue.front().info.IsKey()))
            frames->waitKeyFrame = true;
        lock.unlock();
        log.Info("vthd (run): destroy mts transcoder");
        DestroyTranscoder();
        player.FireMtsActivated(false);
        lock.lock();
        break;
    case TC_EVENT_KEPT_GOP: {
        if (!frames)
            break;
        auto& kept = frames->keptGop;
        std::vector<zplayer::MediaFrame> gop = std::move(kept);
        // The kept group must end up empty, or the next pass would choose this event again.
        kept.clear();
        log.Trace("vthd (run): mts transcode last gop (%zu)", gop.size());
        // Only the first frame of the group is sent and the rest are released, so frames that
        // follow in the queue lack their references until the next key frame.
        frames->waitKeyFrame = true;
        m_transcodeState = 1;
        m_transcodedFrame.Reset();
        if (!gop.empty())
            SendOrDecode(gop.front(), lock);
        log.Trace("vthd (run): mts transcode last gop (%zu): only decode key frame.", gop.size());
        break;
    }
    case TC_EVENT_SEND: {
        if (!frames || frames->queue.empty())
            break;
        auto& queue = frames->queue;
        zplayer::MediaFrame frame = std::move(queue.front());
        queue.pop_front();
        bool& waitKey = frames->waitKeyFrame;
        // A non-zero playback mode lets key frames alone through. The frame is already off the
        // queue, so a skipped one is gone and the state stays 0: with two delta frames before a
        // key frame, two passes drop them and the third sends the key frame.
        if (waitKey || player.GetFramePlaybackMode() != 0) {
            if (!frame.info.IsKey())
                break;
            waitKey = false;
        }
        m_transcodeState = 1;
        m_sentAt = std::chrono::steady_clock::now();
        m_transcodedFrame.Reset();
        SendOrDecode(frame, lock);
        break;
    }
    case TC_EVENT_DECODE: {
        // The slot is emptied under the lock and decoding runs outside it, so the callbacks are
        // not held up by the decoder.
        m_transcodeState = 0;
        zplayer::MediaFrame frame = std::move(m_transcodedFrame);
        m_transcodedFrame.Reset();
        lock.unlock();
        if (frame.info.kind != 0 && frame.info.payloadSize != 0)
            m_tcHost.TranscodeDecodeDirect(frame);
        lock.lock();
        break;
    }
    default: break;
    }
}

// Sends one frame without the key-frame filter of TC_EVENT_SEND. The lock must be held on entry
// and is held again on return, though released during the send.
void CZFrameTranscodeImpl::SendTranscodeFrame(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock)
{
    m_transcodeState = 1;
    m_sentAt = std::chrono::steady_clock::now();
    m_transcodedFrame.Reset();
    SendOrDecode(frame, lock);
}

// Takes no lock itself, so the caller must hold the mutex that OnTranscodedFrame fills this frame
// under. Setting the state to 0 allows the next send.
zplayer::MediaFrame CZFrameTranscodeImpl::TakeTranscodedFrame()
{
    m_transcodeState = 0;
    zplayer::MediaFrame frame = std::move(m_transcodedFrame);
    m_transcodedFrame.Reset();
    return frame;
}

bool CZFrameTranscodeImpl::HasTranscoder()
{
    std::lock_guard lock(m_tcMutex);
    return m_transcoder != nullptr;
}

// Call without the mutex held. The client is told of the deactivation only if a transcoder
// existed, so repeated calls stay silent.
void CZFrameTranscodeImpl::LeaveTranscoding()
{
    bool had;
    {
        std::lock_guard lock(m_tcMutex);
        had = m_transcoder != nullptr;
    }
    if (had) {
        DestroyTranscoder();
        m_tcPlayer.FireMtsActivated(false);
    }
}

std::string CZFrameTranscodeImpl::FrameTimeText(int64_t ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(ms));
    return buf;
}

// The caller holds the mutex. The 0 returned here tells a stored change from the ZCOM_S_FALSE of
// an unchanged value.
int32_t CZFrameTranscodeImpl::Changed(uint32_t flag)
{
    m_changeFlags |= flag;
    m_tcHost.TranscodeWake();
    return 0;
}

// The caller has set the state to 1 and emptied the transcoded frame. A frame whose codec is not
// supported is decoded as it is; other send failures lose the frame.
void CZFrameTranscodeImpl::SendOrDecode(zplayer::MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock)
{
    // Set before the lock is released, because the reply may arrive on the stream's thread before
    // this one locks again, and it is matched by this time.
    m_sentFrameTime = frame.info.timestamp;
    lock.unlock();
    const int32_t r = SendFrame(frame);
    if (r == ZCOM_E_NOTSUPPORTED)
        m_tcHost.TranscodeDecodeDirect(frame);
    lock.lock();
    // The state is freed only if it still says waiting; a reply that has already moved it to 2
    // must not be thrown away.
    if (r != 0 && m_transcodeState == 1)
        m_transcodeState = 0;
}

// Routes a changed property to its setter. The data must be as large as the type of that id, since
// no size is passed to check. Values are copied out with memcpy, so the pointer need not be
// aligned; ids without a case are ignored.
void ApplyTranscodeValue(CZFrameTranscodeImpl& thread, int32_t id, const void* data)
{
    switch (id) {
    case zplayer::MP_PROP_MTS_ENABLE: thread.SetEnabled(*static_cast<const uint8_t*>(data) != 0); break;
    case zplayer::MP_PROP_MTS_SERVER: {
        zplayer::MtsServerValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetServer(v);
        break;
    }
    case zplayer::MP_PROP_MTS_HWDEVICE: {
        zplayer::MtsHwDeviceValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetHwDevice(v);
        break;
    }
    case zplayer::MP_PROP_MTS_ENCODER: {
        zplayer::MtsEncoderValue v;
        std::memcpy(&v, data, sizeof v);
        thread.SetEncoder(v);
        break;
    }
    case zplayer::MP_PROP_MTS_CROP: {
        float crop[4];
        std::memcpy(crop, data, sizeof crop);
        thread.SetCrop(crop);
        break;
    }
    case zplayer::MP_PROP_MTS_FPS: {
        int32_t fps;
        std::memcpy(&fps, data, sizeof fps);
        thread.SetFps(fps);
        break;
    }
    default: break;
    }
}

} // namespace mts
