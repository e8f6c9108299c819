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

class CNotifyProcess {
public:
    // Notice kinds.
    enum Kind { kIgnored = 0, kChange1 = 1, kChange2 = 2, kEvent = 3, kChange6 = 4 };
    static constexpr uint32_t kNoText = 0xD40020C4;
    static constexpr uint32_t kNotJson = 0xD40020C6;
    static constexpr uint32_t kNotAnEvent = 0xD40020C7;

    explicit CNotifyProcess(const AutonomyConnectInfo& connect);
    ~CNotifyProcess();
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
    void OnNotify(const std::string& notice);
    static Kind ClassifyNotice(const std::string& notice);
    // 0 with the event filled, or a code above (an "ivacfg" notice or any
    // other group gives kNotAnEvent).
    static uint32_t ParseNotifyEvent(const char* text, ArdunAgentData::RealtimeEvent::LogObj& event);

    // Streams opened so far (tests).
    int Connections() const { return m_connections.load(); }

private:
    void NotifyLoop();
    void CancelPending();
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);

    AutonomyConnectInfo m_connect;
    std::atomic<bool> m_enabled{false};
    IServerEntityNotify* m_sink = nullptr;
    ICrossMatchCallBack* m_crossMatch = nullptr;
    std::shared_ptr<CRestConnectInfo> m_template;
    std::mutex m_mutex; // guards m_pending
    std::vector<std::shared_ptr<CRestConnectInfo>> m_pending;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    int32_t m_streamSeconds = 90;
    std::chrono::milliseconds m_retryPause{3000};
    NotifyFramer m_framer; // used by the notification thread only
};
