// Client side of one transcoding session: turns the control-stream thread's
// wishes into control commands, sends them one at a time (one TCP connection
// each), keeps the opened session alive with a touch every 10 s and reports
// every outcome to its event sink. Everything runs on one strand of the I/O
// service given at construction; the public operations only post to it.
#pragma once

#include "core/utils/log_utils.h"
#include "transcode/mts_protocol.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mts {

class CSession;

struct RequestResult {
    int32_t code = 0;
    int64_t elapsedUs = 0;
    std::string response;
};

class IRequest {
public:
    virtual ~IRequest() = default;
    virtual void Start() = 0;
    virtual RequestResult GetResult() const = 0;
};

class ISessionEvent {
public:
    virtual ~ISessionEvent() = default;
    virtual void OnOpen(const std::shared_ptr<CSession>& session, int32_t result) = 0;
    virtual void OnClose(const std::shared_ptr<CSession>& session) = 0;
    virtual void OnSetInput(const std::shared_ptr<CSession>& session, int32_t result) = 0;
    virtual void OnSetVideoHWDevice(const std::shared_ptr<CSession>& session, int32_t result) = 0;
    virtual void OnSetVideoEncoder(const std::shared_ptr<CSession>& session, int32_t result) = 0;
    virtual void OnSetVideoCrop(const std::shared_ptr<CSession>& session, int32_t result) = 0;
    virtual void OnSetVideoFPS(const std::shared_ptr<CSession>& session, int32_t result) = 0;
};

using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;

// One control command on the wire, with its own time limit. Owned by a
// shared pointer whose deleter is the session's completion handler.
class CAsyncRequest : public std::enable_shared_from_this<CAsyncRequest>, public IRequest {
public:
    CAsyncRequest(uint32_t instance, const char* name, Executor executor, std::string host, uint16_t port,
                  const std::string& json, int32_t timeoutMs);
    void Start() override;
    RequestResult GetResult() const override { return m_result; }
    const char* Name() const { return m_name; }

private:
    void FirstStep();
    void OnConnected(const boost::system::error_code& ec);
    void OnWritten(const boost::system::error_code& ec, size_t bytes);
    void OnLengthRead(const boost::system::error_code& ec, size_t bytes);
    void OnReplyRead(const boost::system::error_code& ec, size_t bytes);
    void OnTimeout(const boost::system::error_code& ec);
    void Finish(int32_t code);

    CLogger1 m_log;
    const char* m_name;
    Executor m_executor;
    std::string m_host;
    uint16_t m_port;
    std::string m_json;
    std::string m_request;
    int32_t m_timeoutMs;
    boost::asio::ip::tcp::resolver m_resolver;
    std::chrono::steady_clock::time_point m_startTime;
    RequestResult m_result;
    boost::asio::ip::tcp::socket m_socket;
    uint8_t m_length[4] = {};
    std::vector<char> m_reply;
    boost::asio::steady_timer m_timer;
    bool m_done = false; // a step has finished the command for good
};

// A command that is not sent: completes at once with a preset result.
class CNullRequest : public IRequest {
public:
    explicit CNullRequest(int32_t code) : m_start(std::chrono::steady_clock::now()) { m_result.code = code; }
    void Start() override;
    RequestResult GetResult() const override { return m_result; }

private:
    std::chrono::steady_clock::time_point m_start;
    RequestResult m_result;
};
// Stands for a create that is not sent because a session id is held.
class CNullOpenSessionRequest : public CNullRequest {
public:
    using CNullRequest::CNullRequest;
};
class CNullControlSessionRequest : public CNullRequest {
public:
    using CNullRequest::CNullRequest;
};

class CSession : public std::enable_shared_from_this<CSession> {
public:
    enum RequestType : int32_t {
        REQ_OPEN = 1,
        REQ_CLOSE = 2,
        REQ_TOUCH = 3,
        REQ_SET_INPUT = 4,
        REQ_SET_HWDEVICE = 5,
        REQ_SET_ENCODER = 6,
        REQ_SET_CROP = 7,
        REQ_SET_FPS = 8,
    };

    CSession(uint32_t instance, std::shared_ptr<boost::asio::io_context> io, const std::string& host,
             uint16_t controlPort, uint16_t streamPort);
    ~CSession();

    void SetEvent(std::shared_ptr<ISessionEvent> sink);
    // Time limit of create and option commands; set before Open.
    void SetRequestTimeout(int32_t ms) { m_requestTimeoutMs = ms; }
    // Touch period (10 s); shorter periods are for tests.
    void SetKeepAliveInterval(std::chrono::milliseconds period) { m_keepAlivePeriod = period; }

    void Open();
    void Close();
    void SetInput(const InputOption& o);
    void SetVideoHWDevice(const VideoHWDeviceOption& o);
    void SetVideoEncoder(const VideoEncoderOption& o);
    void SetVideoCrop(const VideoCropOption& o);
    void SetVideoFPS(const VideoFPSOption& o);

    const std::string& Host() const { return m_host; }
    uint16_t ControlPort() const { return m_controlPort; }
    uint16_t StreamPort() const { return m_streamPort; }
    // Only on the session's strand (inside the event calls).
    const std::string& SessionId() const { return m_sessionId; }
    bool IsOpened() const { return m_opened; }

private:
    struct Request {
        int32_t type = 0;
        InputOption input;
        VideoHWDeviceOption hwDevice;
        VideoEncoderOption encoder;
        VideoCropOption crop;
        VideoFPSOption fps;
    };

    void Enqueue(std::shared_ptr<Request> r);
    void ProcessNext();
    std::shared_ptr<IRequest> MakeOwned(IRequest* request, const std::shared_ptr<Request>& record);
    void OnRequestReleased(IRequest* request, const std::shared_ptr<Request>& record);
    void OnOpenResponse(IRequest* request);
    void OnCloseResponse();
    int32_t ParseSetResponse(IRequest* request, const char* name);
    void StartKeepAlive();
    void OnKeepAliveTimer(const boost::system::error_code& ec);
    std::shared_ptr<ISessionEvent> Sink();

    CLogger2 m_log;
    std::shared_ptr<boost::asio::io_context> m_io;
    Executor m_strand;
    std::mutex m_sinkMutex;
    std::shared_ptr<ISessionEvent> m_eventSink;
    std::string m_host;
    uint16_t m_controlPort;
    uint16_t m_streamPort;
    int32_t m_requestTimeoutMs = 1000;
    std::chrono::milliseconds m_keepAlivePeriod{10000};
    boost::asio::steady_timer m_keepAliveTimer;
    bool m_opened = false;
    std::string m_sessionId;
    std::deque<std::shared_ptr<Request>> m_pending;
    std::weak_ptr<IRequest> m_inFlight;
};

} // namespace mts
