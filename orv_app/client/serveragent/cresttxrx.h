// HTTP(S) transport of the server agent over libcurl's easy interface: one
// blocking transfer per call on the caller's thread.
//
// The agent keeps one CRestConnectInfo as a template; every API call clones it
// (new libcurl handle, cancel flag clear, empty buffers), sets the port, runs
// one verb and releases the clone. No handle is shared between two calls, so
// calls of one agent run concurrently on their own threads.
//
// Transport results: 0 success; -1 missing init arguments, no record, or HTTP
// 400 for Post and Patch; -2 libcurl error in PutJson; -3 cancelled before the
// transfer; -5 header list not built; -6 libcurl error or a refused HTTP status;
// -12 no libcurl handle; -13 HTTP 300-399 (redirects are never followed).
//
// TLS peers are verified against the system's authorities (or SSL_CERT_FILE
// when set) and the record's trusted certificate, when it names one, beside
// them; a peer that fails verification passes only when the SHA-256
// fingerprint of its certificate is pinned for the record's host and port
// (AgentPinLookup). User name and password go out as HTTP Basic credentials on
// every request that carries no "Authorization:" line of its own; some servers
// accept them in place of a session (the PATCH of views relies on it). They are
// never written to the traffic log.
#pragma once

#include "proxyconfig.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CLogDumper;
typedef void CURL;

class CRestTXRX {
public:
    struct CRestConnectInfo {
        CRestConnectInfo() = default;
        ~CRestConnectInfo();
        CRestConnectInfo(const CRestConnectInfo&) = delete;
        CRestConnectInfo& operator=(const CRestConnectInfo&) = delete;

        std::shared_ptr<CLogDumper> log;
        std::atomic<bool> cancel{false};
        bool useSsl = false;
        int32_t timeoutSeconds = 90;
        uint32_t port = 0;
        std::string host;
        std::string userName;
        std::string password;
        std::string pathPrefix;
        int32_t proxyType = 0;
        std::string proxyHost;
        uint32_t proxyPort = 0;
        std::string proxyUser;
        std::string proxyPassword;
        std::string trustedCertificate; // CA file of one more certificate to trust, or empty
        std::string baseUrl;
        CURL* handle = nullptr;
        std::string responseBody;
        bool keepHeaders = false;
        std::string responseHeaders;
        // Caps of what one response may bring into memory; beyond them the
        // transfer is aborted and fails like any other libcurl error.
        std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
        std::size_t maxHeaderBytes = kDefaultMaxHeaderBytes;
        // When set, the response body goes to this sink instead of memory
        // (no memory cap then); returning false aborts the transfer.
        std::function<bool(const char* data, std::size_t size)> bodySink;
        // Filled by the transfer.
        std::size_t headerBytes = 0;
        bool overflowed = false;
        bool acceptedByPin = false;
        // The peer's certificate failed verification and is not pinned.
        bool certificateRefused = false;
    };
    using ConnectInfoPtr = std::shared_ptr<CRestConnectInfo>;

    static constexpr std::size_t kDefaultMaxResponseBytes = 8u * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxHeaderBytes = 64u * 1024;

    // Record operations.
    static int32_t InitConnectInfo(const ConnectInfoPtr& info, const char* pathPrefix, const char* userName,
                                   const char* password, const char* host, bool useSsl, uint32_t port,
                                   int32_t timeoutSeconds, const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy);
    static ConnectInfoPtr CloneConnectInfo(const ConnectInfoPtr& templ);
    static void SetPort(const ConnectInfoPtr& info, uint32_t port);
    static void SetTimeout(const ConnectInfoPtr& info, int32_t seconds);
    static void KeepResponseHeaders(const ConnectInfoPtr& info, bool keep);
    static bool SetCancel(const ConnectInfoPtr& info, bool cancel);
    static void SetResponseLimit(const ConnectInfoPtr& info, std::size_t maxBytes);
    static bool AttachLog(const ConnectInfoPtr& info, const std::shared_ptr<CLogDumper>& log);
    static bool ReleaseLog(const ConnectInfoPtr& info);

    // Verbs. header is one complete header line ("" adds none); mask is a text
    // written as "xxx" in the traffic lines (with its percent-encoded form).
    // httpStatus, when given, receives the response's HTTP status (0 when no
    // response arrived); for the verbs whose result ignores the status the
    // caller decides what a status means.
    static int32_t Get(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                       const std::string& query, std::string& output, bool usePrefix, const std::string& mask,
                       long* httpStatus = nullptr);
    static int32_t Post(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                        const std::string& query, const std::string& body, std::string& output, bool usePrefix,
                        const std::string& mask, long* httpStatus = nullptr);
    static int32_t PostJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                            const std::string& query, const std::string& body, std::string& output,
                            long* httpStatus = nullptr);
    static int32_t Put(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                       const std::string& query, const std::string& body, std::string& output,
                       long* httpStatus = nullptr);
    static int32_t PutJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                           const std::string& query, const std::string& body, std::string& output,
                           long* httpStatus = nullptr);
    static int32_t Patch(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                         const std::string& tail, const std::string& body, std::string& output,
                         long* httpStatus = nullptr);
    static int32_t Delete(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                          const std::string& query, const std::string& body, std::string& output,
                          long* httpStatus = nullptr);
    static int32_t DeleteJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                              const std::string& tail, const std::string& body, std::string& output,
                              long* httpStatus = nullptr);

    // Percent-encoding of a query value or path segment: 0-9 A-Z a-z ~ - _ .
    // stay, every other byte becomes %XX (upper-case hex). out is emptied first.
    static void UrlEncode(const std::string& text, std::string& out);
    static std::string UrlEncode(const std::string& text);
    // The host as a URL needs it: IPv6 addresses bracketed, a zone's "%" as "%25".
    static std::string EscapeUrlPercent(const std::string& host);
    // Request index the next transfer will take (process-wide counter).
    static int32_t PeekRequestIndex();

    // libcurl callbacks.
    static size_t OnWrite(char* data, size_t size, size_t count, void* record);
    static size_t OnHeader(char* data, size_t size, size_t count, void* record);
    static int OnProgress(void* record, int64_t, int64_t, int64_t, int64_t);

private:
    static bool ApplyOptions(CRestConnectInfo& info);
    static void SetCommonOptions(CRestConnectInfo& info);
    static void BuildBaseUrl(CRestConnectInfo& info);
};
