// The RTSP player's workers: the request-slot frame they share, and the
// reader thread that connects, reconnects and fills the receive buffer.
#include "core/clock/steadyclock.h"
#include "rtsp/rtspmediastreamplayer.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

constexpr int64_t kMs = 1000000;

std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string(text).substr(0, 64);
}

// The HTTP-like status of an open failure; 0 when it is none.
uint32_t HttpStatusOf(int error)
{
    switch (error) {
    case AVERROR_HTTP_BAD_REQUEST: return 400;
    case AVERROR_HTTP_UNAUTHORIZED: return 401;
    case AVERROR_HTTP_FORBIDDEN: return 403;
    case AVERROR_HTTP_NOT_FOUND: return 404;
    case AVERROR_HTTP_OTHER_4XX: return 499;
    case AVERROR_HTTP_SERVER_ERROR: return 599;
    default: return 0;
    }
}

int64_t RescaleToNs(int64_t value, AVRational timeBase)
{
    return av_rescale_q_rnd(value, timeBase, AVRational{1, 1000000000},
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace

// ------------------------------------------------------------ worker frame

template <class T>
CRTSPMediaStreamPlayer::CRtspWorker<T>::CRtspWorker(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run,
                                                 const char* tag)
    : m_player(std::move(player)), m_log("msp.rtsp", m_player->LoggerId1(), m_player->LoggerId2()), m_run(run),
      m_tag(tag)
{
}

template <class T> void CRTSPMediaStreamPlayer::CRtspWorker<T>::PostStop()
{
    // The thread manager joins the thread once it has ended.
    this->PostRequest(MSR_STOP);
    this->ReleaseThread();
}

template <class T> void CRTSPMediaStreamPlayer::CRtspWorker<T>::Wake()
{
    std::lock_guard lock(m_stateMutex);
    m_woken = true;
    m_wakeUp.notify_all();
}

template <class T>
void CRTSPMediaStreamPlayer::CRtspWorker<T>::Procedure(const std::function<void()>& init,
                                                    const std::function<void(Lock&)>& run,
                                                    const std::function<void()>& pause,
                                                    const std::function<void()>& stop)
{
    m_player->MarkOutputThread(m_run);
    Lock lock(m_stateMutex);
    this->WaitForInitialise(lock);
    m_status = 0;
    m_startTime = 0;
    init();
    CompleteRequest(ZCOM_S_OK);
    for (;;) {
        m_wakeUp.wait(lock, [this] { return Pending(); });
        switch (m_pendingRequest) {
        case MSR_INITIALIZE: CompleteRequest(ZCOM_E_FAIL); break;
        case MSR_RUN:
            m_status = 1;
            m_startTime = this->RequestInt64();
            CompleteRequest(ZCOM_S_OK);
            run(lock);
            break;
        case MSR_PAUSE:
            m_status = 2;
            CompleteRequest(ZCOM_S_OK);
            pause();
            break;
        case MSR_STOP:
            m_status = 0;
            stop();
            CompleteRequest(ZCOM_S_OK);
            lock.unlock();
            m_player->MarkOutputThread(0);
            return;
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

// ------------------------------------------------------------ reader

CRTSPMediaStreamPlayer::CGetMediaStreamThread::CGetMediaStreamThread(std::shared_ptr<CRTSPMediaStreamPlayer> player,
                                                                     uint64_t run)
    : CRtspWorker(std::move(player), run, "sthd")
{
}

int32_t CRTSPMediaStreamPlayer::CGetMediaStreamThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

void CRTSPMediaStreamPlayer::CGetMediaStreamThread::ClearConnection()
{
    m_connected = false;
    m_connection.reset();
    m_openStart = 0;
    m_lastVideoArrival = 0;
    m_lastAudioArrival = 0;
    m_lastRawVideoPts = 0;
    m_lastRawVideoDuration = 0;
}

void CRTSPMediaStreamPlayer::CGetMediaStreamThread::Run()
{
    Procedure(
        [this] {
            ClearConnection();
            *m_lastClose = 0;
        },
        [this](Lock& lock) { RunLoop(lock); }, [this] { m_log.Debug("sthd: enters paused status."); },
        [this] { m_log.Debug("sthd: enters stop status."); });
}

void CRTSPMediaStreamPlayer::CGetMediaStreamThread::RunLoop(Lock& lock)
{
    for (;;) {
        // The player's settings are read without this thread's lock: the
        // player holds its own lock when it talks to this thread.
        lock.unlock();
        const uint32_t delayMs = m_player->Settings().reconnectDelayMs;
        lock.lock();
        int code = 0;
        if (Pending())
            code = m_pendingRequest == MSR_RUN ? 100 : m_pendingRequest == MSR_PAUSE ? 101 : 102;
        else if (m_connection)
            code = 300;
        else if (SteadyClockNs() - LastClose() >= int64_t(delayMs) * kMs)
            code = 200;
        if (code == 0) {
            m_wakeUp.wait_for(lock, std::chrono::milliseconds(500));
            continue;
        }
        if (code == 100) {
            m_log.Debug("sthd: handle Run req.");
            CompleteRequest(ZCOM_S_OK);
            continue;
        }
        if (code == 101 || code == 102) {
            m_log.Debug("sthd: handle %s req.", MediaStreamRequestName(m_pendingRequest));
            const bool held = m_connection != nullptr;
            ClearConnection();
            if (held) {
                lock.unlock();
                m_player->ReportStreamStatus(RTSP_STATUS_DISCONNECTED, 0, 200, 0);
                lock.lock();
            }
            return;
        }
        if (code == 200) {
            m_log.Debug("sthd: make connection.");
            lock.unlock();
            m_sourceCopy = m_player->SourceCopy();
            m_log.Debug("sthd: enter make connection loop.");
            ConnectLoop(lock);
            m_log.Debug("sthd: leave make connection loop.");
            if (!m_connection)
                m_log.Debug("reconnect to server after %u ms.", m_player->Settings().reconnectDelayMs);
            lock.lock();
            continue;
        }
        lock.unlock();
        m_log.Debug("sthd: enter read frame loop.");
        ReadLoop();
        m_log.Debug("sthd: leave read frame loop.");
        lock.lock();
    }
}

int32_t CRTSPMediaStreamPlayer::CGetMediaStreamThread::ConnectLoop(Lock& lock)
{
    int attempt = 0;
    int32_t last = 0;
    for (;;) {
        lock.lock();
        for (;;) {
            if (Pending()) {
                if (m_pendingRequest == MSR_RUN) {
                    CompleteRequest(ZCOM_S_OK);
                    continue;
                }
                lock.unlock();
                m_player->ReportStreamStatus(RTSP_STATUS_DISCONNECTED, 0, 200, 0);
                return last;
            }
            if (SteadyClockNs() - LastClose() >= 1000 * kMs)
                break;
            m_wakeUp.wait_for(lock, std::chrono::milliseconds(100));
        }
        lock.unlock();
        if (attempt == 0)
            m_player->ReportStreamStatus(RTSP_STATUS_CONNECTING, 0, 200, 0);
        std::shared_ptr<RtspConnection> connection;
        const int32_t rc = Open(attempt, &connection);
        last = rc;
        if (rc < 0) {
            m_log.Warn("connection fail: (%d) %s", rc, ErrorText(rc));
            ++attempt;
            if (const uint32_t http = HttpStatusOf(rc)) {
                m_player->ReportStreamStatus(RTSP_STATUS_ERROR, ZPLAYER_E_HTTP_STATUS, http, rc);
                return rc;
            }
            if (rc == AVERROR_PROTOCOL_NOT_FOUND) {
                m_player->ReportStreamStatus(RTSP_STATUS_ERROR, ZPLAYER_E_PROTOCOL, 200, rc);
                return rc;
            }
            if (static_cast<uint32_t>(attempt) < m_player->Settings().attempts)
                continue;
            m_player->ReportStreamStatus(RTSP_STATUS_DISCONNECTED, ZPLAYER_E_CONNECT_TIMEOUT, 200, rc);
            return rc;
        }
        // Which decoders exist, for the decoder threads.
        bool video = true;
        bool audio = false;
        for (const RtspStreamFacts& stream : connection->streams) {
            if (stream.kind < 0)
                continue;
            const AVCodecID id = stream.parameters->codec_id;
            const bool decodable = avcodec_find_decoder(id) != nullptr;
            if (stream.kind == 0)
                video = decodable;
            else
                audio = decodable;
            m_log.Debug(stream.kind == 0 ? "support video codec %s: %s" : "support audio codec %s: %s",
                        avcodec_get_name(id), decodable ? "YES" : "NO");
        }
        m_player->SetCodecAvailability(video, audio);
        lock.lock();
        m_connection = connection;
        m_connected = true;
        m_lastRawVideoPts = 0;
        m_lastRawVideoDuration = 0;
        lock.unlock();
        m_player->ReportStreamStatus(RTSP_STATUS_CONNECTED, 0, 200, 0);
        m_lastVideoArrival = m_lastAudioArrival = SteadyClockNs();
        return rc;
    }
}

int CRTSPMediaStreamPlayer::CGetMediaStreamThread::Interrupt(void* opaque)
{
    const auto reader = static_cast<InterruptTarget*>(opaque)->reader.lock();
    return reader ? reader->CheckInterrupt() : 1;
}

int CRTSPMediaStreamPlayer::CGetMediaStreamThread::CheckInterrupt()
{
    {
        Lock lock(m_stateMutex);
        if (Pending()) {
            if (m_pendingRequest != MSR_RUN)
                return 1;
            CompleteRequest(ZCOM_S_OK);
        }
    }
    const int64_t now = SteadyClockNs();
    if (!m_connected) {
        const int64_t elapsed = now - m_openStart;
        if (elapsed >= int64_t(m_connectTimeoutMs) * kMs) {
            m_log.Warn("connecting timeout: %d.%03d s", static_cast<int>(elapsed / 1000000000),
                       static_cast<int>(elapsed / kMs % 1000));
            return 1;
        }
        return 0;
    }
    const int64_t last = std::max(m_lastVideoArrival.load(), m_lastAudioArrival.load());
    const int64_t idle = now - last;
    if (idle >= int64_t(m_streamTimeoutMs) * kMs) {
        m_log.Warn("streaming timeout: %d.%03d s", static_cast<int>(idle / 1000000000),
                   static_cast<int>(idle / kMs % 1000));
        return 1;
    }
    return 0;
}

int32_t CRTSPMediaStreamPlayer::CGetMediaStreamThread::Open(int attempt, std::shared_ptr<RtspConnection>* out)
{
    const ConnectionSettings settings = m_player->Settings();
    m_connectTimeoutMs = settings.connectTimeoutMs;
    m_streamTimeoutMs = settings.streamTimeoutMs;
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return AVERROR(ENOMEM);
    auto target = std::make_shared<InterruptTarget>();
    target->reader = weak_from_this();
    format->interrupt_callback.callback = &CGetMediaStreamThread::Interrupt;
    format->interrupt_callback.opaque = target.get();
    m_openStart = SteadyClockNs();
    m_log.Debug("start connecting (%d-th)", attempt);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "analyzeduration", "3000000", 0);
    av_dict_set(&options, "probesize", "40960", 0);
    static const char* const transports[] = {"tcp", "udp", "udp_multicast", "http"};
    if (m_sourceCopy.transport >= 0 && m_sourceCopy.transport <= 3)
        av_dict_set(&options, "rtsp_transport", transports[m_sourceCopy.transport], 0);
    av_dict_set(&options, "buffer_size", "1048576", 0);
    av_dict_set(&options, "max_delay", "1000000", 0);
    if (m_sourceCopy.userAgent[0])
        av_dict_set(&options, "user_agent", m_sourceCopy.userAgent, 0);
    int rc = avformat_open_input(&format, m_sourceCopy.url, nullptr, &options);
    const int64_t took = SteadyClockNs() - m_openStart;
    m_log.Debug("takes elapsed time: %d.%03d s", static_cast<int>(took / 1000000000),
                static_cast<int>(took / kMs % 1000));
    av_dict_free(&options);
    if (rc < 0) {
        *m_lastClose = SteadyClockNs();
        return rc;
    }
    auto connection = std::make_shared<RtspConnection>();
    connection->format = format;
    connection->closeTime = m_lastClose;
    connection->interruptTarget = target;
    DescribeStreams(format);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        RtspStreamFacts facts;
        facts.parameters = avcodec_parameters_alloc();
        if (!facts.parameters || avcodec_parameters_copy(facts.parameters, stream->codecpar) < 0) {
            avcodec_parameters_free(&facts.parameters);
            return AVERROR(ENOMEM); // the connection closes with its owner
        }
        uint8_t before = 0;
        for (const RtspStreamFacts& earlier : connection->streams)
            if (earlier.parameters->codec_type == stream->codecpar->codec_type)
                ++before;
        facts.track = before;
        facts.kind = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? 0
                     : stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1
                                                                          : -1;
        connection->streams.push_back(facts);
    }
    *out = std::move(connection);
    return rc;
}

void CRTSPMediaStreamPlayer::CGetMediaStreamThread::DescribeStreams(AVFormatContext* format)
{
    av_dump_format(format, 0, format->url ? MaskRtspUrl(format->url).c_str() : "", 0);
    avformat_find_stream_info(format, nullptr);
    m_log.Debug("there are %u streams", format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVCodecParameters* par = format->streams[i]->codecpar;
        const char* codec = avcodec_get_name(par->codec_id);
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            const char* pixel = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
            m_log.Debug("video stream: %s (%s %d) %d x %d %lld %s", codec, profile ? profile : "unknown_profile",
                        par->level, par->width, par->height, static_cast<long long>(par->bit_rate),
                        pixel ? pixel : "unknown");
            if (par->codec_id == AV_CODEC_ID_HEVC && (par->profile == FF_PROFILE_UNKNOWN || par->profile == 0)) {
                m_log.Debug("patch h265 video stream's unkonwn profile (%d) to main.", par->profile);
                par->profile = FF_PROFILE_HEVC_MAIN;
            }
            break;
        }
        case AVMEDIA_TYPE_AUDIO: {
            const char* sample = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
            m_log.Debug("audio stream: %s (%s %d) %d %d %d %lld %s", codec, profile ? profile : "unknown_profile",
                        par->level, par->ch_layout.nb_channels, par->sample_rate, par->bits_per_coded_sample,
                        static_cast<long long>(par->bit_rate), sample ? sample : "unknown");
            break;
        }
        case AVMEDIA_TYPE_DATA: m_log.Debug("data stream: %s", codec); break;
        case AVMEDIA_TYPE_SUBTITLE: m_log.Debug("subtitle stream: %s", codec); break;
        case AVMEDIA_TYPE_ATTACHMENT: m_log.Debug("attachment stream: %s", codec); break;
        default: break;
        }
    }
}

void CRTSPMediaStreamPlayer::CGetMediaStreamThread::ReadLoop()
{
    std::shared_ptr<RtspConnection> connection;
    {
        Lock lock(m_stateMutex);
        connection = m_connection;
    }
    if (!connection)
        return;
    AVFormatContext* format = connection->format;
    AVPacket* packet = av_packet_alloc();
    int rc = packet ? 0 : AVERROR(ENOMEM);
    while (rc >= 0) {
        rc = av_read_frame(format, packet);
        if (rc < 0)
            break;
        const int index = packet->stream_index;
        if (!packet->data || packet->size <= 0 || index < 0 ||
            static_cast<size_t>(index) >= connection->streams.size()) {
            av_packet_unref(packet);
            continue;
        }
        const RtspStreamFacts& facts = connection->streams[static_cast<size_t>(index)];
        const AVRational timeBase = format->streams[index]->time_base;
        if (facts.kind == 0) {
            if (packet->pts == m_lastRawVideoPts && packet->pts != AV_NOPTS_VALUE) {
                m_log.Debug("patch v pts from %lld to %lld + %lld", static_cast<long long>(packet->pts),
                            static_cast<long long>(m_lastRawVideoPts), static_cast<long long>(m_lastRawVideoDuration));
                packet->pts = m_lastRawVideoPts + m_lastRawVideoDuration;
            }
            m_lastRawVideoPts = packet->pts;
            m_lastRawVideoDuration = packet->duration;
        }
        packet->pts = packet->pts == AV_NOPTS_VALUE ? 0 : RescaleToNs(packet->pts, timeBase);
        if (packet->duration != 0)
            packet->duration = RescaleToNs(packet->duration, timeBase);
        // Decoders order their pictures by presentation times alone.
        packet->dts = AV_NOPTS_VALUE;
        if (facts.kind == 0 || facts.kind == 1) {
            auto entry = std::make_unique<RtspPacketEntry>();
            entry->connection = connection;
            entry->kind = facts.kind;
            entry->packet = av_packet_alloc();
            if (!entry->packet) {
                av_packet_unref(packet);
                continue;
            }
            av_packet_move_ref(entry->packet, packet);
            const int64_t now = SteadyClockNs();
            if (facts.kind == 0) {
                m_lastVideoTime = entry->TimeNs();
                m_lastVideoArrival = now;
                m_player->ReceiveVideo(std::move(entry));
            } else {
                m_lastAudioTime = entry->TimeNs();
                m_lastAudioArrival = now;
                m_player->ReceiveAudio(std::move(entry));
            }
            continue;
        }
        switch (facts.parameters->codec_type) {
        case AVMEDIA_TYPE_DATA: m_log.Trace("rec d: %d bytes", packet->size); break;
        case AVMEDIA_TYPE_SUBTITLE: m_log.Trace("rec s: %d bytes", packet->size); break;
        case AVMEDIA_TYPE_ATTACHMENT: m_log.Trace("rec att: %d bytes", packet->size); break;
        default: m_log.Trace("rec misc: %d bytes", packet->size); break;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    int32_t pending;
    {
        Lock lock(m_stateMutex);
        m_connected = false;
        m_connection.reset();
        pending = m_pendingRequest;
        // The reconnect delay counts from now, though buffered packets may
        // keep the input open a little longer.
        *m_lastClose = SteadyClockNs();
    }
    connection.reset();
    if (pending == MSR_PAUSE || pending == MSR_STOP || rc == AVERROR_EXIT) {
        m_player->ReportStreamStatus(RTSP_STATUS_DISCONNECTED, 0, 200, rc);
    } else {
        m_log.Warn("sthd: read frame error (%d) %s", rc, ErrorText(rc));
        m_player->ReportStreamStatus(RTSP_STATUS_ERROR, ZCOM_E_FAILED, 200, rc);
    }
}

template class CRTSPMediaStreamPlayer::CRtspWorker<CRTSPMediaStreamPlayer::CGetMediaStreamThread>;
template class CRTSPMediaStreamPlayer::CRtspWorker<CRTSPMediaStreamPlayer::CStreamDecoderThread>;

} // namespace zplayer
