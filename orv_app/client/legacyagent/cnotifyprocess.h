// The notification stream of a legacy server: one long GET of
// /cgi-bin/notify.cgi kept open on a thread of its own and opened again when
// it ends (at once after its normal 90-second end, after 3 s when it failed).
//
// The server writes its notices into the stream as it likes: several in one
// write, or one over two. The framer cuts the stream into notices: the
// change lines "1", "2" and "6", and whole JSON objects (at most 1 MiB; a
// longer one is dropped and reading resumes at the next line). Change lines
// ask the change callback for a new look at the channel list; "suvlog"
// events become event-log records for the sink.
#pragma once

#include "ifederatebox.h"
#include "iserverentity.h"
#include "legacytransport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLogDumper;

// Told when the server signals that its channels changed.
class ICrossMatchCallBack {
public:
    virtual ~ICrossMatchCallBack() = default;
    virtual void RequestCrossMatch() = 0;
};

// Cuts a notification stream into notices.
class NotifyFramer {
public:
    static constexpr size_t kMaxNotice = 1024 * 1024;

    // Appends a block; returns the complete notices it finished, in order.
    std::vector<std::string> Feed(const char* data, size_t size);
    void Reset();

private:
    std::string m_buffer;
    bool m_skipping = false; // dropping an oversized notice up to the next line
};

// Receives each notice the stream connection cuts from the stream.
class INotifyCallBack {
public:
    virtual ~INotifyCallBack() = default;
    virtual void OnNotify(const std::string& notice) = 0;
};

// The connection record of the notification stream: a transport record set
// up like the agent's own, whose transfer hands the body on as it arrives
// instead of collecting it, with a fixed whole-transfer limit and the cancel
// check of the transport.
class CNotifyCGIConnect {
public:
    static constexpr int32_t kStreamSeconds = 90;

    CNotifyCGIConnect() = default;
    CNotifyCGIConnect(const CNotifyCGIConnect&) = delete;
    CNotifyCGIConnect& operator=(const CNotifyCGIConnect&) = delete;

    // 0; -1 when the user name, password or host is missing; -12 when no
    // transfer handle can be made.
    int32_t Setup(const AutonomyConnectInfo& connect, int32_t timeoutSeconds,
                  const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    // A record set up like source with a handle of its own, the cancel flag
    // clear and no sink; empty for an empty source or without a handle.
    static std::shared_ptr<CNotifyCGIConnect> Clone(const std::shared_ptr<CNotifyCGIConnect>& source);

    bool SetPort(uint32_t port);
    void SetSink(INotifyCallBack* sink) { m_sink = sink; }
    void SetLog(const std::shared_ptr<CLogDumper>& log);
    void SetTimeout(int32_t seconds);
    const std::string& BaseUrl() const;

    // One streaming GET of base URL + path "?" query with Basic credentials
    // ("user:password"); secret is written "xxx" in the log line. Returns
    // when the transfer ends: 0 for a stream ended by its time-out with
    // status 200 (its normal end), -13 for a 3xx status, -6 otherwise (a
    // stream the server ended early too), -3 when cancelled before, -1
    // without a handle.
    int32_t Get(const std::string& path, const std::string& query, const std::string& credentials,
                const std::string& secret = {});
    // One block as the transfer delivered it: cut into notices (the stream
    // is framed, not taken block by block), each numbered, logged and handed
    // to the sink.
    void OnData(const char* data, size_t size);

    // on: a running transfer ends at once (from any thread) and later ones
    // return -3.
    bool Cancel(bool on);

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);

    std::shared_ptr<CRestConnectInfo> m_transport;
    int32_t m_timeoutSeconds = kStreamSeconds;
    INotifyCallBack* m_sink = nullptr;
    NotifyFramer m_framer; // used by the transfer's thread only
};

class CNotifyProcess : public INotifyCallBack {
public:
    // Notice kinds.
    enum Kind { kIgnored = 0, kChange1 = 1, kChange2 = 2, kEvent = 3, kChange6 = 4 };
    static constexpr uint32_t kNoText = 0xD40020C4;
    static constexpr uint32_t kNotJson = 0xD40020C6;
    static constexpr uint32_t kNotAnEvent = 0xD40020C7;

    // An event notice's values as the server sends them.
    struct NotifyEvent {
        int32_t eventID = 0;
        int32_t type = 0;
        int32_t level = 0;
        int32_t channel = 0; // the server's "ch" minus 1
        std::string time; // local time "yyyy-MM-dd hh:mm:ss"
        std::string msg;
    };

    explicit CNotifyProcess(const AutonomyConnectInfo& connect);
    ~CNotifyProcess() override;
    CNotifyProcess(const CNotifyProcess&) = delete;
    CNotifyProcess& operator=(const CNotifyProcess&) = delete;

    uint32_t Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    void SetNotify(IServerEntityNotify* sink) { m_sink = sink; }
    void SetCrossMatch(ICrossMatchCallBack* callback) { m_crossMatch = callback; }
    bool SetLogDumper(const std::shared_ptr<CLogDumper>& log);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // The stream's whole-transfer limit and the pause after a failure.
    void SetTiming(int32_t streamSeconds, std::chrono::milliseconds retryPause);

    // Starts the notification thread (a running one is stopped first): 0, or
    // 0xFFFFFFFF without a template connection.
    uint32_t Start();
    // Ends the stream at once and joins the thread.
    uint32_t Stop();

    // One notice (tests and the stream).
    void OnNotify(const std::string& notice) override;
    static Kind ClassifyNotice(const std::string& notice);
    // 0 with the event filled, or a code above (an "ivacfg" notice or any
    // other group gives kNotAnEvent).
    static uint32_t ParseNotifyEvent(const char* text, NotifyEvent& event);
    // The event-log record of a parsed event: channel counted from 0, the
    // server's levels 1/2/4 as error/warning/information (-1 otherwise), the
    // local time in milliseconds since the epoch.
    static void ToLogObj(const NotifyEvent& event, ArdunAgentData::RealtimeEvent::LogObj& log);

    // Streams opened so far (tests).
    int Connections() const { return m_connections.load(); }

private:
    void NotifyLoop();
    void CancelPending();

    AutonomyConnectInfo m_connect;
    std::atomic<bool> m_enabled{false};
    IServerEntityNotify* m_sink = nullptr;
    ICrossMatchCallBack* m_crossMatch = nullptr;
    std::shared_ptr<CNotifyCGIConnect> m_template;
    std::mutex m_mutex; // guards m_pending, and the template's timing against its clones
    std::vector<std::shared_ptr<CNotifyCGIConnect>> m_pending;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    int32_t m_streamSeconds = CNotifyCGIConnect::kStreamSeconds;
    std::chrono::milliseconds m_retryPause{3000};
};
