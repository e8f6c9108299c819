#include "live/livemediasource.h"

#include "core/clock/steadyclock.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/media/fourcc.h"
#include "live/livestreamconnection.h"
#include "live/livestreamformat.h"
#include "player/framedescription.h"

#include <zcom/result_codes.h>

#include <boost/asio/post.hpp>

#include <cstring>
#include <utility>

namespace zplayer {

namespace {
CInstanceCounter g_sourceCounter;
constexpr uint32_t kQuickRetryMs = 500;
// A quick retry whose connection has played a whole group of pictures for at
// least this long has brought the picture back: the next drop starts a fresh
// cycle of quick retries.
constexpr int64_t kRecoveredMinMs = 1000;
// The source whose frame call this thread is making, if any.
thread_local const CLiveMediaSourceStreamEx* t_sourceInFrameCall = nullptr;
} // namespace

const char* LiveStreamStatusName(uint32_t status)
{
    switch (status) {
    case LIVE_STATUS_IDLE: return "Idle";
    case LIVE_STATUS_ERROR: return "Error";
    case LIVE_STATUS_CONNECTING: return "Connecting";
    case LIVE_STATUS_CONNECTED: return "Connected";
    case LIVE_STATUS_DISCONNECTED: return "Disconnected.";
    default: return "Unknown";
    }
}

IMediaSourceStreamEvent* GetNullMediaSourceStreamEvent()
{
    // Never destroyed: sources that end on an I/O thread during process exit
    // may still report to it.
    static CNullMediaSourceStreamEvent* sink = new CNullMediaSourceStreamEvent;
    return sink;
}

int32_t ValidateLiveMediaSourceInfo(const void* info, size_t size)
{
    if (!info)
        return ZCOM_E_POINTER;
    int32_t type = 0;
    std::memcpy(&type, info, sizeof type);
    if (type != 101 && type != 201 && type != 301)
        return ZCOM_E_NOTSUPPORTED;
    if (size < sizeof(LiveMediaSourceInfo))
        return ZCOM_E_INVALIDARG;
    if (!IsValidMediaSourceInfo(static_cast<const MediaSourceInfo*>(info)))
        return ZCOM_E_INVALIDARG;
    LiveMediaSourceInfo copy;
    std::memcpy(&copy, info, sizeof copy);
    if (BuildLiveStreamRequest(copy, 1000).empty())
        return ZCOM_E_INVALIDARG;
    return 0;
}

CLiveMediaSourceStreamEx::CLiveMediaSourceStreamEx()
    : CLogger1("live_src", g_sourceCounter.Next()), m_sink(GetNullMediaSourceStreamEvent()),
      m_io(CIoServiceManager::GetInstance().GetIoService(IO_SERVICE_STREAM))
{
    if (m_io)
        m_reconnectTimer = std::make_shared<boost::asio::steady_timer>(*m_io);
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CLiveMediaSourceStreamEx::~CLiveMediaSourceStreamEx()
{
    CloseMediaSource();
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

void CLiveMediaSourceStreamEx::SetEvent(IMediaSourceStreamEvent* sink)
{
    {
        // Without a connection no frame can be on its way to the old sink.
        // Players set themselves while holding their own lock, which a frame
        // call takes too, so this case must not wait for frame calls.
        std::lock_guard lock(m_lock);
        // Nor does the sink replacing itself from inside a frame call (a
        // player stopped by its owner from a report): that call is this
        // thread's own, and the connection makes no other meanwhile.
        if ((!m_opened && m_liveConnections == 0) || t_sourceInFrameCall == this) {
            m_sink = sink ? sink : GetNullMediaSourceStreamEvent();
            return;
        }
    }
    std::unique_lock calls(m_sinkCallMutex);
    std::lock_guard lock(m_lock);
    m_sink = sink ? sink : GetNullMediaSourceStreamEvent();
}

int32_t CLiveMediaSourceStreamEx::SetMediaSource(const void* info, size_t size)
{
    const int32_t rc = ValidateLiveMediaSourceInfo(info, size);
    if (rc < 0)
        return rc;
    bool close = false;
    {
        std::lock_guard lock(m_lock);
        if (m_source && std::memcmp(m_source.get(), info, sizeof(LiveMediaSourceInfo)) == 0)
            return ZCOM_S_FALSE;
        auto copy = std::make_shared<LiveMediaSourceInfo>();
        std::memcpy(copy.get(), info, sizeof(LiveMediaSourceInfo));
        m_source = std::move(copy);
        close = m_opened;
    }
    if (close)
        CloseMediaSource();
    return 0;
}

const LiveMediaSourceInfo* CLiveMediaSourceStreamEx::GetMediaSource(size_t* size)
{
    std::lock_guard lock(m_lock);
    if (size)
        *size = m_source ? sizeof(LiveMediaSourceInfo) : 0;
    return m_source.get();
}

void CLiveMediaSourceStreamEx::UpdateAuthToken(const char* token)
{
    std::lock_guard lock(m_lock);
    if (!m_source)
        return;
    auto copy = std::make_shared<LiveMediaSourceInfo>(*m_source);
    std::memset(copy->authToken, 0, sizeof copy->authToken);
    std::strncpy(copy->authToken, token, sizeof copy->authToken - 1);
    m_source = std::move(copy);
}

int32_t CLiveMediaSourceStreamEx::GetResult()
{
    std::lock_guard lock(m_lock);
    return m_lastResult;
}

void CLiveMediaSourceStreamEx::Report(const StatusReport& report)
{
    if (report.sink)
        report.sink->OnStatusChanged(this, report.status, report.code);
}

int32_t CLiveMediaSourceStreamEx::Connect()
{
    std::weak_ptr<CLiveMediaSourceStreamEx> weak = weak_from_this();
    auto self = weak.lock();
    if (!self || !m_io || !m_source)
        return ZCOM_E_OUTOFMEMORY;
    auto conn = CreateLiveStreamConnection(m_source->type, m_io,
                                           [self](IGetMediaStreamConnection* c) { self->OnConnectionReleased(c); });
    if (!conn)
        return ZCOM_E_OUTOFMEMORY;
    ++m_liveConnections;
    ++m_connectionSerial;
    m_streamingSinceMs = 0;
    m_keyFrames = 0;
    m_lastResult = 0;
    m_responseStatus = ResponseStatus{};
    m_serverReturnCode = 0;
    conn->SetTimeout(connectTimeoutMs, streamTimeoutMs);
    conn->SetEvent(this);
    const std::string request = BuildLiveStreamRequest(*m_source, bufferMs);
    const std::string host(m_source->host, strnlen(m_source->host, sizeof m_source->host));
    const int32_t rc = conn->Open(host, m_source->port, m_source->useSsl != 0, 0, request);
    if (rc < 0) {
        conn->SetEvent(nullptr);
        // Dropping the last reference runs OnConnectionReleased right here,
        // under this (recursive) lock.
        return rc;
    }
    m_connection = conn;
    return 0;
}

void CLiveMediaSourceStreamEx::OnConnectionReleased(IGetMediaStreamConnection* conn)
{
    const int32_t code = conn ? conn->GetResult() : ZCOM_E_OUTOFMEMORY;
    if (code < 0)
        Error("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), m_responseStatus.statusCode,
              m_responseStatus.reason, static_cast<uint32_t>(m_serverReturnCode.load()));
    else
        Debug("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), m_responseStatus.statusCode,
              m_responseStatus.reason, static_cast<uint32_t>(m_serverReturnCode.load()));
    delete conn;
    bool reconnect = false;
    {
        std::lock_guard lock(m_lock);
        m_connection.reset();
        m_lastResult = code;
        --m_liveConnections;
        reconnect = m_opened;
    }
    m_connectionReleased.notify_all();
    if (reconnect && m_io) {
        auto self = shared_from_this();
        boost::asio::post(*m_io, [self] { self->ScheduleReconnect(); });
    }
}

void CLiveMediaSourceStreamEx::ScheduleReconnect()
{
    StatusReport report;
    {
        std::lock_guard lock(m_lock);
        if (!m_opened || !m_source)
            return;
        if (m_unsupportedFormat) {
            // Every further connection would end the same way: reported
            // once, and no reconnect is scheduled.
            Error("unsupported video format, no reconnect. (%s: %u)", m_source->host,
                  static_cast<unsigned>(m_source->port));
            report = {m_sink, LIVE_STATUS_ERROR, m_lastResult};
        } else {
            ScheduleNextAttempt(&report);
        }
    }
    Report(report);
}

void CLiveMediaSourceStreamEx::ScheduleNextAttempt(StatusReport* report)
{
    uint32_t delay = kQuickRetryMs;
    const bool refused = m_responseStatus.statusCode == 200 && m_serverReturnCode != 0;
    if (refused || m_retryCount >= maxRetryCount) {
        delay = retryIntervalMs;
        if (m_retryCount < maxRetryCount)
            Warn("server error (0x%08x), reconnect to server after %u ms. (% s: % u)",
                 static_cast<uint32_t>(m_serverReturnCode.load()), delay, m_source->host,
                 static_cast<unsigned>(m_source->port));
        else
            Debug("reach the maximum retry count, reconnect to server after %u ms. (% s: % u)", delay,
                  m_source->host, static_cast<unsigned>(m_source->port));
        m_retryCount = 0;
        // Reported after the lock is released: the player takes its own
        // locks in OnStatusChanged, and its callers hold those while they
        // call into this source.
        *report = {m_sink, LIVE_STATUS_DISCONNECTED, m_lastResult};
    } else {
        ++m_retryCount;
        Trace("%d-th try to reconnect to server after %u ms.", static_cast<int>(m_retryCount.load()), delay);
    }
    if (m_reconnectTimer) {
        m_reconnectTimer->expires_after(std::chrono::milliseconds(delay));
        auto self = shared_from_this();
        m_reconnectTimer->async_wait([self](const boost::system::error_code& ec) { self->OnReconnectTimer(ec); });
    }
}

void CLiveMediaSourceStreamEx::OnReconnectTimer(const boost::system::error_code& ec)
{
    if (ec == boost::asio::error::operation_aborted)
        return;
    if (ec)
        Debug("reconnect timer error: %s", ec.message());
    StatusReport report;
    {
        std::unique_lock lock(m_lock);
        if (!m_opened)
            return;
        Debug("reconnect to server now.");
        if (m_retryCount == 0) {
            report = {m_sink, LIVE_STATUS_CONNECTING, 0};
            m_connectedNotified = false;
            // Connecting is reported before the attempt starts so that the
            // player never sees Connected ahead of it.
            lock.unlock();
            Report(report);
            lock.lock();
            if (!m_opened)
                return;
        }
        Connect();
    }
}

int32_t CLiveMediaSourceStreamEx::OpenMediaSource()
{
    std::unique_lock lock(m_lock);
    if (!m_source) {
        lock.unlock();
        Error("OpenMediaSource: close media source cuz failed to open: 0x%08x", static_cast<uint32_t>(ZCOM_E_FAIL));
        CloseMediaSource();
        return ZCOM_E_FAIL;
    }
    m_retryCount = 0;
    if (m_reconnectTimer)
        m_reconnectTimer->cancel();
    if (!m_opened && m_liveConnections == 0) {
        const StatusReport report{m_sink, LIVE_STATUS_CONNECTING, 0};
        m_connectedNotified = false;
        m_unsupportedFormat = false;
        m_opened = true;
        lock.unlock();
        Report(report);
        lock.lock();
        if (m_opened && m_liveConnections == 0)
            Connect();
        return 0;
    }
    Debug("OpenMediaSource: the media source has been opened.");
    return ZCOM_S_FALSE;
}

void CLiveMediaSourceStreamEx::CloseMediaSource()
{
    std::shared_ptr<IGetMediaStreamConnection> conn;
    IMediaSourceStreamEvent* sink;
    {
        std::lock_guard lock(m_lock);
        m_opened = false;
        if (m_reconnectTimer)
            m_reconnectTimer->cancel();
        conn = m_connection.lock();
        sink = m_sink;
    }
    if (conn) {
        conn->Close(0);
        conn.reset();
    }
    {
        std::unique_lock lock(m_lock);
        m_connectionReleased.wait(lock, [this] { return m_liveConnections == 0; });
        m_connection.reset();
        m_connectedNotified = false;
    }
    sink->OnStatusChanged(this, LIVE_STATUS_IDLE, 0);
}

void CLiveMediaSourceStreamEx::AbortMediaSource()
{
    std::shared_ptr<IGetMediaStreamConnection> conn;
    IMediaSourceStreamEvent* sink;
    {
        std::lock_guard lock(m_lock);
        m_opened = false;
        if (m_reconnectTimer)
            m_reconnectTimer->cancel();
        conn = m_connection.lock();
        sink = m_sink;
        m_connection.reset();
        m_connectedNotified = false;
    }
    if (conn) {
        conn->SetEvent(nullptr);
        conn->Close(0);
        conn.reset();
    }
    // A frame call under way may still be reporting Connected: Idle comes
    // after it. From inside a frame call (an owner stopping its player from a
    // report) that call is this thread's own and cannot be waited for.
    if (t_sourceInFrameCall != this) {
        std::unique_lock calls(m_sinkCallMutex);
    }
    sink->OnStatusChanged(this, LIVE_STATUS_IDLE, 0);
}

void CLiveMediaSourceStreamEx::OnResponse(IGetMediaStreamConnection*, uint32_t status, const std::string& reason)
{
    Trace("rec response (%u, %s)", status, reason);
    m_responseStatus.statusCode = status;
    const size_t n = std::min(reason.size(), sizeof m_responseStatus.reason - 1);
    std::memcpy(m_responseStatus.reason, reason.data(), n);
    m_responseStatus.reason[n] = 0;
}

void CLiveMediaSourceStreamEx::OnReturnCode(IGetMediaStreamConnection*, int32_t code)
{
    Trace("rec return code (0x%08x)", static_cast<uint32_t>(code));
    m_serverReturnCode = code;
}

int32_t CLiveMediaSourceStreamEx::OnFrame(IGetMediaStreamConnection*, const uint8_t* header, const uint8_t* payload)
{
    std::shared_lock calls(m_sinkCallMutex);
    struct InFrameCall {
        const CLiveMediaSourceStreamEx* outer;
        explicit InFrameCall(const CLiveMediaSourceStreamEx* self) : outer(std::exchange(t_sourceInFrameCall, self)) {}
        ~InFrameCall() { t_sourceInFrameCall = outer; }
    } inFrameCall(this);
    IMediaSourceStreamEvent* sink;
    bool firstFrame;
    {
        std::lock_guard lock(m_lock);
        // A frame that was already on its way when the source was closed:
        // nothing more is reported, and the connection ends.
        if (!m_opened)
            return ZCOM_S_FALSE;
        sink = m_sink;
        // Taken with the open check: an abort resets the flag under this
        // lock, and a frame of the aborted run must not report Connected.
        firstFrame = !m_connectedNotified.exchange(true);
    }
    const int64_t now = SteadyClockMs();
    int64_t since = 0;
    if (m_streamingSinceMs.compare_exchange_strong(since, now))
        since = now;
    if (firstFrame) {
        sink->OnStatusChanged(this, LIVE_STATUS_CONNECTED, 0);
        m_retryCount = 0;
        // The owner may have stopped the sink's player from the report: the
        // frame goes to the sink as it is now, or nowhere.
        std::lock_guard lock(m_lock);
        if (!m_opened)
            return ZCOM_S_FALSE;
        sink = m_sink;
    }
    const wendix::FrameHeader h = ReadFrameHeader(header);
    // Key frames of this connection: from the second on, it has delivered a
    // whole group of pictures.
    const uint32_t keyFrames = IsZoltVideoFourcc(h.fourcc) && h.keyFrame ? ++m_keyFrames : m_keyFrames.load();
    if (!firstFrame && m_retryCount != 0) {
        const int64_t played = now - since;
        // A quick retry that shows pictures again starts a fresh cycle of
        // retries: otherwise a link that flaps every few seconds, or drops
        // hours apart, would add its drops up to a long wait with no picture.
        // A server that drops every connection before a whole group of
        // pictures (or a dead one) still reaches Disconnected and the long
        // wait. Streams without key frames in view (audio only) need a
        // retry interval of streaming.
        if ((keyFrames >= 2 && played >= kRecoveredMinMs) || played >= static_cast<int64_t>(retryIntervalMs))
            m_retryCount = 0;
    }
    if (IsZoltVideoFourcc(h.fourcc)) {
        if (!HasFrameCodec(h.fourcc)) {
            // A video code of the servers that no decoder here takes: the
            // player reports the format; this connection ends and no other
            // is made.
            m_unsupportedFormat = true;
            sink->OnVideoFrame(this, header, payload);
            return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
        }
        return sink->OnVideoFrame(this, header, payload);
    }
    if (IsZoltAudioFourcc(h.fourcc))
        return m_audioEnabled ? sink->OnAudioFrame(this, header, payload) : 0;
    char osd[25] = {};
    std::memcpy(osd, h.extra, 24);
    Error("rec frame: unknown fourcc: %s", FourccToText(h.fourcc));
    Error("rec frame: debug OSD: %d, %s", static_cast<int>(h.timestamp), osd);
    return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
}

} // namespace zplayer
