/*
 * Runs control commands for a transcoding session in order and reports their outcomes to a sink. A
 * public operation fills a record and posts it to the strand, where ProcessNext turns the oldest
 * record into a request that is sent over TCP or, when nothing needs sending, finished on the
 * spot. A request is complete when its last reference goes: its pending handlers hold it, and its
 * deleter reads the result, updates the session, calls the sink and schedules the next record. The
 * queue, session id and open flag change on the strand and need no lock; the sink pointer has its
 * own mutex.
 */
#include "transcode/mts_session.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstring>

namespace mts {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

zplayer::CInstanceCounter g_sessionCounter;

// Uses the steady clock, so a change of the wall clock cannot distort the reported durations.
int64_t ElapsedUs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// ---------------------------------------------------------------- requests

CAsyncRequest::CAsyncRequest(uint32_t instance, const char* name, Executor executor, std::string host, uint16_t port,
                             const std::string& json, int32_t timeoutMs)
    : m_log("mts.zframe.ctrl", instance), m_name(name), m_executor(executor), m_host(std::move(host)), m_port(port),
      m_json(json), m_request(FrameMessage(json)), m_timeoutMs(timeoutMs), m_resolver(executor), m_socket(executor),
      m_timer(executor)
{
}

// Needs the object to be owned by a shared pointer already, because shared_from_this fails
// otherwise. The posted handler holds a reference, and each later step passes one on, so the
// caller may drop its own as soon as this returns.
void CAsyncRequest::Start()
{
    m_startTime = std::chrono::steady_clock::now();
    asio::post(m_executor, [self = shared_from_this()] { self->FirstStep(); });
}

void CAsyncRequest::FirstStep()
{
    // The timer starts before the first network step, so one limit covers resolving, connecting,
    // writing and both reads together. Timer, resolver and socket were built on the strand, so
    // their handlers do not run at the same time.
    auto self = shared_from_this();
    m_timer.expires_after(std::chrono::milliseconds(m_timeoutMs));
    m_timer.async_wait([self](const boost::system::error_code& ec) { self->OnTimeout(ec); });

    boost::system::error_code parseError;
    auto address = asio::ip::make_address(m_host, parseError);
    if (!parseError) {
        m_socket.async_connect(tcp::endpoint(address, m_port),
                               [self](const boost::system::error_code& ec) { self->OnConnected(ec); });
        return;
    }
    m_resolver.async_resolve(m_host, std::to_string(m_port),
                             [self](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
                                 if (ec) {
                                     if (ec != asio::error::operation_aborted)
                                         self->m_log.Error("[%s] resolve: %s", self->m_name, ec.message());
                                     self->Finish(ZPLAYER_E_RESOLVE);
                                     return;
                                 }
                                 asio::async_connect(self->m_socket, results,
                                                     [self](const boost::system::error_code& e, const tcp::endpoint&) {
                                                         self->OnConnected(e);
                                                     });
                             });
}

void CAsyncRequest::OnConnected(const boost::system::error_code& ec)
{
    if (ec) {
        // An aborted step was cancelled by Finish, which the timeout handler has already logged,
        // so it is not logged again as an error here or in the later steps.
        if (ec != asio::error::operation_aborted)
            m_log.Error("[%s] connect: %s", m_name, ec.message());
        Finish(ZPLAYER_E_CONNECT);
        return;
    }
    boost::system::error_code ignored;
    m_socket.set_option(asio::socket_base::keep_alive(true), ignored);
    m_socket.set_option(tcp::no_delay(true), ignored);
    m_log.Trace("[%s] write (%zu):\n%s", m_name, m_request.size(), m_json);
    // The buffer refers to m_request without copying it. The member and the reference held by the
    // handler keep the bytes valid until the write has ended.
    asio::async_write(
        m_socket, asio::buffer(m_request),
        [self = shared_from_this()](const boost::system::error_code& e, size_t n) { self->OnWritten(e, n); });
}

void CAsyncRequest::OnWritten(const boost::system::error_code& ec, size_t bytes)
{
    if (ec) {
        if (ec != asio::error::operation_aborted)
            m_log.Error("[%s] write (%zu): %s", m_name, bytes, ec.message());
        Finish(ZPLAYER_E_SEND_REQUEST);
        return;
    }
    asio::async_read(
        m_socket, asio::buffer(m_length, sizeof m_length),
        [self = shared_from_this()](const boost::system::error_code& e, size_t n) { self->OnLengthRead(e, n); });
}

void CAsyncRequest::OnLengthRead(const boost::system::error_code& ec, size_t bytes)
{
    if (ec) {
        if (ec != asio::error::operation_aborted)
            m_log.Error("[%s] read (%zu) error: %s", m_name, bytes, ec.message());
        Finish(ZPLAYER_E_READ_RESPONSE);
        return;
    }
    // Assembled byte by byte, so the result does not depend on the host's byte order: 2C 01 00 00
    // gives 44 + 256 = 300. Each byte is widened to unsigned first, because shifting a promoted
    // int by 24 could reach the sign bit.
    const uint32_t n = static_cast<uint32_t>(m_length[0]) | static_cast<uint32_t>(m_length[1]) << 8 |
                       static_cast<uint32_t>(m_length[2]) << 16 | static_cast<uint32_t>(m_length[3]) << 24;
    // The check stands before the resize, so the announced length cannot cause a large allocation.
    // A length of exactly kMaxControlReplyBytes is still accepted.
    if (n > kMaxControlReplyBytes) {
        m_log.Error("[%s] read (%zu) error: reply length %u exceeds the limit of %u bytes", m_name, bytes, n,
                    kMaxControlReplyBytes);
        Finish(ZPLAYER_E_READ_RESPONSE);
        return;
    }
    m_reply.resize(n);
    // An empty reply leaves nothing to read. It completes here as a transport success with an
    // empty response, and judging that text is left to ParseReply.
    if (n == 0) {
        OnReplyRead({}, 0);
        return;
    }
    asio::async_read(
        m_socket, asio::buffer(m_reply),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnReplyRead(e, k); });
}

void CAsyncRequest::OnReplyRead(const boost::system::error_code& ec, size_t bytes)
{
    if (ec) {
        // The logged count includes the four length bytes that were read before the text.
        if (ec != asio::error::operation_aborted)
            m_log.Error("[%s] read (%zu) error: %s", m_name, bytes + 4, ec.message());
        Finish(ZPLAYER_E_READ_RESPONSE);
        return;
    }
    m_result.response.assign(m_reply.data(), m_reply.size());
    m_log.Trace("[%s] rec response: (%zu) %s", m_name, m_result.response.size(), m_result.response);
    Finish(0);
}

void CAsyncRequest::OnTimeout(const boost::system::error_code& ec)
{
    // Cancelling cannot recall a timer handler that is already queued with success. The m_done
    // test keeps such a late handler from replacing the result of a finished command.
    if (ec == asio::error::operation_aborted || m_done)
        return;
    if (!ec && m_timer.expiry() > std::chrono::steady_clock::now())
        return;
    m_log.Warn("[%s] timeout: do close cuz timeout (%lld)", m_name,
               static_cast<long long>(ElapsedUs(m_startTime) / 1000));
    // The interrupted step completes as cancelled and finishes once more with
    // its own code, which is what the command reports in the end.
    Finish(kCommandTimeout);
    m_done = false;
}

// Stops whatever is still pending and stores the outcome, but does not notify anyone. The
// cancelled handlers still have to run and drop their references; the session learns the result
// when the last of them is gone. After a timeout this runs twice, and the second call finds the
// socket closed and overwrites code and time.
void CAsyncRequest::Finish(int32_t code)
{
    m_done = true;
    m_timer.cancel();
    m_resolver.cancel();
    if (m_socket.is_open()) {
        boost::system::error_code e;
        m_socket.shutdown(tcp::socket::shutdown_both, e);
        // A socket that was opened but did not get connected reports not_connected on shutdown,
        // which is normal after a failed connect.
        if (e && e != asio::error::not_connected)
            m_log.Error("[%s] shutdown socket error: %s", m_name, e.message());
        m_socket.close(e);
        if (e)
            m_log.Error("[%s] close socket error: %s", m_name, e.message());
    }
    m_result.code = code;
    m_result.elapsedUs = ElapsedUs(m_startTime);
}

// There is no asynchronous work, so the request ends as soon as its creator drops the reference.
// The preset code is kept and just the time is filled in.
void CNullRequest::Start()
{
    m_result.elapsedUs = ElapsedUs(m_start);
}

// ---------------------------------------------------------------- session

CSession::CSession(uint32_t instance, std::shared_ptr<asio::io_context> io, const std::string& host,
                   uint16_t controlPort, uint16_t streamPort)
    : m_log("mts.zframe.sess", instance, g_sessionCounter.Next()), m_io(std::move(io)),
      m_strand(asio::make_strand(*m_io)), m_host(host.empty() ? "127.0.0.1" : host), m_controlPort(controlPort),
      m_streamPort(streamPort), m_keepAliveTimer(m_strand)
{
    m_log.Trace("create %p", static_cast<void*>(this));
}

CSession::~CSession()
{
    m_log.Trace("destroy %p", static_cast<void*>(this));
}

void CSession::SetEvent(std::shared_ptr<ISessionEvent> sink)
{
    std::lock_guard lock(m_sinkMutex);
    m_eventSink = std::move(sink);
}

// Returns a copy, so the sink is called without the mutex held and stays alive during the call. A
// call already under way can therefore still reach a sink that SetEvent has just replaced.
std::shared_ptr<ISessionEvent> CSession::Sink()
{
    std::lock_guard lock(m_sinkMutex);
    return m_eventSink;
}

// May be called from any thread, since the queue is touched inside the posted handler. If a
// request is in flight, its release handler continues with the queue, so no extra ProcessNext is
// posted.
void CSession::Enqueue(std::shared_ptr<Request> r)
{
    asio::post(m_strand, [self = shared_from_this(), r = std::move(r)]() mutable {
        self->m_pending.push_back(std::move(r));
        if (self->m_inFlight.expired())
            asio::post(self->m_strand, [self] { self->ProcessNext(); });
    });
}

void CSession::Open()
{
    m_log.Trace("q open req");
    auto r = std::make_shared<Request>();
    r->type = REQ_OPEN;
    Enqueue(std::move(r));
}

void CSession::Close()
{
    m_log.Trace("q close req: %s", "");
    auto r = std::make_shared<Request>();
    r->type = REQ_CLOSE;
    Enqueue(std::move(r));
}

void CSession::SetInput(const InputOption& o)
{
    m_log.Trace("q set input req: %s", o.type);
    auto r = std::make_shared<Request>();
    r->type = REQ_SET_INPUT;
    r->input = o;
    Enqueue(std::move(r));
}

void CSession::SetVideoHWDevice(const VideoHWDeviceOption& o)
{
    m_log.Trace("q set video hwdevice: %s %s", o.type, o.name);
    auto r = std::make_shared<Request>();
    r->type = REQ_SET_HWDEVICE;
    r->hwDevice = o;
    Enqueue(std::move(r));
}

void CSession::SetVideoEncoder(const VideoEncoderOption& o)
{
    m_log.Trace("q set video encoder req: %s %dx%d", o.codec, o.width, o.height);
    auto r = std::make_shared<Request>();
    r->type = REQ_SET_ENCODER;
    r->encoder = o;
    Enqueue(std::move(r));
}

void CSession::SetVideoCrop(const VideoCropOption& o)
{
    m_log.Trace("q set video crop req: %.3f %.3f %.3f %.3f", o.left, o.top, o.right, o.bottom);
    auto r = std::make_shared<Request>();
    r->type = REQ_SET_CROP;
    r->crop = o;
    Enqueue(std::move(r));
}

void CSession::SetVideoFPS(const VideoFPSOption& o)
{
    m_log.Trace("q set vdie fps req: %d", o.denominator);
    auto r = std::make_shared<Request>();
    r->type = REQ_SET_FPS;
    r->fps = o;
    Enqueue(std::move(r));
}

// Ties the life of a request to its completion. The deleter holds the session and the record, so
// both outlive the command even if the owner has dropped the session.
std::shared_ptr<IRequest> CSession::MakeOwned(IRequest* request, const std::shared_ptr<Request>& record)
{
    auto self = shared_from_this();
    auto deleter = [self, record](IRequest* r) { self->OnRequestReleased(r, record); };
    // The shared pointer must be created from the CAsyncRequest type. Created from an IRequest
    // pointer, it would not set up enable_shared_from_this, and the request's Start would throw.
    if (auto* async = dynamic_cast<CAsyncRequest*>(request))
        return std::shared_ptr<CAsyncRequest>(async, deleter);
    return std::shared_ptr<IRequest>(request, deleter);
}

void CSession::ProcessNext()
{
    // Several posts of this method can be waiting at once. The test lets the extra ones pass
    // without effect and keeps commands from overlapping.
    if (m_pending.empty() || !m_inFlight.expired())
        return;
    auto record = m_pending.front();
    m_pending.pop_front();
    const uint32_t id = m_log.LoggerId2();
    // The id is looked at when the record is executed, not when it was queued. Options queued
    // right behind an open therefore use the id which that open obtained; if it failed, they
    // complete with ZCOM_E_FAIL.
    const bool haveId = !m_sessionId.empty();
    IRequest* raw = nullptr;

    auto option = [&](const char* logText, const char* name, const std::string& object) {
        m_log.Trace(logText, m_sessionId);
        if (haveId)
            raw = new CAsyncRequest(id, name, m_strand, m_host, m_controlPort, BuildOptionRequest(m_sessionId, object),
                                    m_requestTimeoutMs);
        else
            raw = new CNullControlSessionRequest(ZCOM_E_FAIL);
    };

    switch (record->type) {
    case REQ_OPEN:
        m_log.Trace("exec open req");
        if (haveId)
            raw = new CNullOpenSessionRequest(ZCOM_S_FALSE);
        else
            raw = new CAsyncRequest(id, "create", m_strand, m_host, m_controlPort, BuildCreateRequest(),
                                    m_requestTimeoutMs);
        break;
    case REQ_CLOSE:
        m_log.Trace("exec close req: %s", m_sessionId);
        // Close and touch have a fixed limit of 1000 ms, independent of SetRequestTimeout. A close
        // without an id counts as done and still leads to OnClose.
        if (haveId)
            raw = new CAsyncRequest(id, "close", m_strand, m_host, m_controlPort,
                                    BuildSessionCommand("close", m_sessionId), 1000);
        else
            raw = new CNullControlSessionRequest(ZCOM_S_FALSE);
        break;
    case REQ_TOUCH:
        m_log.Trace("exec touch req: %s", m_sessionId);
        if (haveId)
            raw = new CAsyncRequest(id, "touch", m_strand, m_host, m_controlPort,
                                    BuildSessionCommand("touch", m_sessionId), 1000);
        else
            raw = new CNullControlSessionRequest(ZCOM_E_FAIL);
        break;
    case REQ_SET_INPUT: option("exec set input req: %s", "set input", BuildInputOption(record->input)); break;
    case REQ_SET_HWDEVICE:
        option("exec set video hwdevice req: %s", "set video hwdevice", BuildHWDeviceOption(record->hwDevice));
        break;
    case REQ_SET_ENCODER:
        option("exec set video encoder req: %s", "set video encoder", BuildEncoderOption(record->encoder));
        break;
    case REQ_SET_CROP: option("exec set video crop req: %s", "set video crop", BuildCropOption(record->crop)); break;
    case REQ_SET_FPS: option("exec set video fps req: %s", "set video fps", BuildFPSOption(record->fps)); break;
    default: break;
    }
    if (raw) {
        std::shared_ptr<IRequest> request = MakeOwned(raw, record);
        // Set before Start, so the request is known as in flight from its first step. The weak
        // pointer does not prolong its life; the local reference ends with this block, and from
        // then on the request's own handlers keep it.
        m_inFlight = request;
        request->Start();
        // A null request is released here, so its handler runs at once.
    }
    // Records waiting behind a close are dropped and produce no event. Records that arrive while
    // the close is on the wire stay queued and are then executed without a session id.
    if (record->type == REQ_CLOSE)
        m_pending.clear();
    // Nothing is in flight after a null request, so the queue is moved on from here too. A second
    // post from the release handler does no harm, as ProcessNext checks again.
    if (m_inFlight.expired() && !m_pending.empty())
        asio::post(m_strand, [self = shared_from_this()] { self->ProcessNext(); });
}

// Runs as the deleter when the last reference to the request is gone, so m_inFlight has already
// expired. The result is read and reported before the request is deleted. A touch is logged but
// has no event, and its failure does not end the session.
void CSession::OnRequestReleased(IRequest* request, const std::shared_ptr<Request>& record)
{
    std::shared_ptr<ISessionEvent> sink;
    auto self = shared_from_this();
    switch (record->type) {
    case REQ_OPEN: OnOpenResponse(request); break;
    case REQ_CLOSE: OnCloseResponse(); break;
    case REQ_TOUCH: ParseSetResponse(request, "touch"); break;
    case REQ_SET_INPUT: {
        int32_t r = ParseSetResponse(request, "input");
        if ((sink = Sink()))
            sink->OnSetInput(self, r);
        break;
    }
    case REQ_SET_HWDEVICE: {
        int32_t r = ParseSetResponse(request, "video hwdevice");
        if ((sink = Sink()))
            sink->OnSetVideoHWDevice(self, r);
        break;
    }
    case REQ_SET_ENCODER: {
        int32_t r = ParseSetResponse(request, "video encoder");
        if ((sink = Sink()))
            sink->OnSetVideoEncoder(self, r);
        break;
    }
    case REQ_SET_CROP: {
        int32_t r = ParseSetResponse(request, "video crop");
        if ((sink = Sink()))
            sink->OnSetVideoCrop(self, r);
        break;
    }
    case REQ_SET_FPS: {
        int32_t r = ParseSetResponse(request, "video fps");
        if ((sink = Sink()))
            sink->OnSetVideoFPS(self, r);
        break;
    }
    default: break;
    }
    delete request;
    // An expired weak pointer can still keep the control block, and with it the deleter that holds
    // this session. Without the reset the session could keep itself alive.
    m_inFlight.reset();
    if (!m_pending.empty())
        asio::post(m_strand, [self] { self->ProcessNext(); });
}

void CSession::OnOpenResponse(IRequest* request)
{
    const RequestResult r = request->GetResult();
    int32_t result;
    if (r.code < 0) {
        m_log.Error("open session response: 0x%08x %6.2f ms\n#%zu\n%s", r.code, r.elapsedUs / 1000.0, r.response.size(),
                    r.response);
        result = r.code;
    } else if (dynamic_cast<CNullOpenSessionRequest*>(request)) {
        // The session was already open and its touch timer is running, so neither the id nor the
        // timer is changed.
        m_opened = true;
        result = ZCOM_S_FALSE;
    } else {
        m_log.Debug("open session response: 0x%08x %6.2f ms\n#%zu\n%s", r.code, r.elapsedUs / 1000.0, r.response.size(),
                    r.response);
        std::string id, error;
        result = ParseReply(r.response, true, &id, &error);
        // The error text separates a reply that could not be parsed from a service that returned
        // the same code as its ret_val.
        if (result == ZCOM_E_FAIL && !error.empty()) {
            m_log.Error("parse open session response error: %s", error);
        } else if (result < 0) {
            m_log.Error("open session ret_val: 0x%08x", result);
        } else if (id.empty()) {
            // Without an id no later command could name the session, so a reply that claims
            // success but lacks one is turned into a failure.
            m_log.Error("open session: unexpected, sess_id is empty.");
            result = ZCOM_E_FAIL;
        } else {
            m_sessionId = id;
        }
        if (result >= 0) {
            m_opened = true;
            StartKeepAlive();
        }
    }
    // A failed open leaves no id behind, which makes the options queued after it fail without
    // being sent.
    if (result < 0) {
        m_opened = false;
        m_sessionId.clear();
    }
    if (auto sink = Sink())
        sink->OnOpen(shared_from_this(), result);
}

// Takes no result, because a close that failed or timed out ends the session on this side just
// like a successful one.
void CSession::OnCloseResponse()
{
    m_opened = false;
    m_keepAliveTimer.cancel();
    // The id is cleared after the event, so the sink can still read it through SessionId.
    if (auto sink = Sink())
        sink->OnClose(shared_from_this());
    m_sessionId.clear();
}

// Returns the transport code if the exchange failed and the ret_val of the reply otherwise. Null
// requests with a negative code take the first way, so their empty response is not parsed.
int32_t CSession::ParseSetResponse(IRequest* request, const char* name)
{
    const RequestResult r = request->GetResult();
    if (r.code < 0) {
        m_log.Error("set %s response: 0x%08x %6.2f ms\n#%zu\n%s", name, r.code, r.elapsedUs / 1000.0, r.response.size(),
                    r.response);
        return r.code;
    }
    // Touches recur for as long as the session is open and are logged at the lower trace level.
    if (std::strcmp(name, "touch") == 0)
        m_log.Trace("set %s response: 0x%08x %6.2f ms\n#%zu\n%s", name, r.code, r.elapsedUs / 1000.0, r.response.size(),
                    r.response);
    else
        m_log.Debug("set %s response: 0x%08x %6.2f ms\n#%zu\n%s", name, r.code, r.elapsedUs / 1000.0, r.response.size(),
                    r.response);
    std::string error;
    int32_t result = ParseReply(r.response, false, nullptr, &error);
    if (result == ZCOM_E_FAIL && !error.empty())
        m_log.Error("parse set %s response error: %s", name, error);
    else if (result < 0)
        m_log.Error("set %s ret_val: 0x%08x", name, result);
    return result;
}

// The waiting handler holds the session, so an opened session stays alive and keeps being touched
// until a close cancels the timer, even if its owner has let go of it.
void CSession::StartKeepAlive()
{
    m_keepAliveTimer.expires_after(m_keepAlivePeriod);
    m_keepAliveTimer.async_wait(
        [self = shared_from_this()](const boost::system::error_code& ec) { self->OnKeepAliveTimer(ec); });
}

void CSession::OnKeepAliveTimer(const boost::system::error_code& ec)
{
    m_log.Trace("keep alive timer is signaled: %s", m_sessionId);
    if (ec == asio::error::operation_aborted)
        return;
    // A handler that was already queued when the close cancelled the timer arrives without an
    // error code. This test stops it, so the timer is not started again on a closed session.
    if (m_opened && !m_sessionId.empty()) {
        m_log.Trace("q touch req: %s", m_sessionId);
        auto r = std::make_shared<Request>();
        r->type = REQ_TOUCH;
        // Pushed directly, because the timer's handler already runs on the strand. The touch waits
        // its turn behind the queued commands.
        m_pending.push_back(std::move(r));
        if (m_inFlight.expired())
            asio::post(m_strand, [self = shared_from_this()] { self->ProcessNext(); });
        // The next period starts now and not after the reply, so a slow or failed touch does not
        // delay the following one.
        StartKeepAlive();
    }
}

} // namespace mts
