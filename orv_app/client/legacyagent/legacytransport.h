// HTTP(S) transport of the legacy agent: one libcurl easy handle with the
// server's address, HTTP credentials, time-out and proxy, and the reply of
// the last transfer.
//
// The agent keeps one record made at Connect; every operation works on a
// Clone, so no handle is ever used by two threads. The handle is set up by
// the REST transport's record (CRestTXRX): TLS 1.2 or later with the peer
// verified against the system's authorities or a certificate pinned for the
// host and port, no signals, replies capped at 8 MiB, the proxy of the
// configuration and never one from the environment. Redirects are not
// followed.
//
// Results: 0 success; -1 no record or missing argument; -3 cancelled before
// the transfer; -5 no header list; -6 the transfer failed (GET: a status
// other than 200 and not 3xx; POST: a libcurl error or a status outside
// 200-299); -12 no transfer handle; -13 GET answered with 3xx; -14 GET read
// status 200 but the transfer then failed (a cut body, a cancel).
#pragma once

#include "cresttxrx.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CLogDumper;

class CRestConnectInfo {
public:
    // What the network log shows of a reply: the whole text, or its length
    // only for replies that carry secrets (camera credentials).
    enum class ReplyLog { Whole, LengthOnly };

    static constexpr int32_t kDefaultTimeoutSeconds = 90;

    CRestConnectInfo();
    ~CRestConnectInfo();
    CRestConnectInfo(const CRestConnectInfo&) = delete;
    CRestConnectInfo& operator=(const CRestConnectInfo&) = delete;

    // 0; -1 when user, password or host is null (empty texts are fine); -12
    // when no transfer handle can be made.
    int32_t Init(const char* user, const char* password, const char* host, bool ssl, uint32_t port,
                 int32_t timeoutSeconds, const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    // A record set up like source with a handle of its own and the cancel
    // flag clear; empty for an empty source or when no handle can be made.
    static std::shared_ptr<CRestConnectInfo> Clone(const std::shared_ptr<CRestConnectInfo>& source);

    bool SetPort(uint32_t port);
    void SetLog(const std::shared_ptr<CLogDumper>& log);
    const std::shared_ptr<CLogDumper>& Log() const;
    const std::string& BaseUrl() const;

    // One GET of base URL + path ["?" query]. userAndPassword ("user:pwd")
    // sends those Basic credentials instead of the record's; an empty user
    // agent sends none. out receives the body of every transfer that ran.
    // secret, when not empty, is written "xxx" in the log lines.
    int32_t Get(const std::string& path, const std::string& header, const std::string& query,
                const std::string& userAndPassword, const std::string& userAgent, std::string& out,
                ReplyLog replyLog = ReplyLog::Whole, const std::string& secret = {});
    int32_t Post(const std::string& path, const std::string& header, const std::string& query,
                 const std::string& userAndPassword, const std::string& body, std::string& out,
                 const std::string& secret = {});

    // on: a transfer running on this record ends at once (from any thread;
    // the handle itself is not touched) and every later one returns -3.
    bool Cancel(bool on);
    bool IsCancelled() const;

    // The underlying handle record, for the notification stream's own
    // transfer (which reads its body as it arrives).
    const CRestTXRX::ConnectInfoPtr& Handle() const { return m_record; }

    // Number the next transfer of any record will take.
    static int32_t PeekRequestNumber();
    static int32_t NextRequestNumber();

private:
    CRestTXRX::ConnectInfoPtr m_record;
    std::string m_baseUrl;
};
using CRestConnectInfoPtr = std::shared_ptr<CRestConnectInfo>;

// The three requests the agent sends itself (empty header line, empty
// user-and-password): -1 for an empty holder, else the transport's result.
int32_t LegacyLoginRequest(const CRestConnectInfoPtr& info, const std::string& query, std::string& reply,
                           const std::string& secret);
int32_t LegacyPtzRequest(const CRestConnectInfoPtr& info, const std::string& query, std::string& reply);
int32_t LegacyCruisingRequest(const CRestConnectInfoPtr& info, const std::string& userAndPassword,
                              const std::string& query, const std::string& body, std::string& reply);
