/*
 * Runs an agent's HTTP requests over libcurl, each on a connection record that holds the handle,
 * settings, limits and response buffers. InitConnectInfo or CloneConnectInfo must succeed first,
 * since they create the handle and register the record's address with the callbacks. Each verb
 * method then builds a URL and a VerbSpec and passes them to perform, which sends, logs and maps
 * the outcome to a result code. During the transfer OnHeader, OnWrite and OnProgress fill the
 * record and watch its limits and cancel flag, while the TLS hook adds name checking and
 * certificate pins. A record carries one transfer at a time.
 */
#include "cresttxrx.h"

#include "agentpinlookup.h"
#include "clogdumper.h"

#include <QString>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Shared by the requests of all connections, so that a number in the logs pairs a [SEND] line with
// its [RECV] line even when several threads write to one log.
std::atomic<int32_t> g_requestIndex{0};

constexpr const char* kJsonUtf8 = "Content-Type: application/json; charset=utf-8";

// The slot under which an SSL_CTX carries its connection record. sslContextFunction stores with it
// and verifyWithPins reads with it, so both must use this one index; the static registers it once
// per process, even when threads race for the first call.
int sslExIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Lets a certificate that fails verification through when its fingerprint is
// pinned for the record's host and port, whether its chain or its name failed.
// Revocation is never overridden.
int verifyWithPins(int preverifyOk, X509_STORE_CTX* store)
{
    // OpenSSL also calls this for certificates that pass; only failures go on to the pin lookup.
    if (preverifyOk)
        return 1;
    const int err = X509_STORE_CTX_get_error(store);
    if (err == X509_V_ERR_CERT_REVOKED)
        return 0;
    // OpenSSL hands the callback no pointer of ours, so the record is reached in steps: store
    // context, SSL, SSL_CTX, then the slot filled by sslContextFunction. A missing link leaves the
    // failure standing.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl)
        return 0;
    auto* info = static_cast<CRestTXRX::CRestConnectInfo*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sslExIndex()));
    // The pin is compared with the server's own certificate, even when the error being reported
    // concerns another certificate of the chain.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!info || !leaf)
        return 0;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    if (!X509_digest(leaf, EVP_sha256(), md, &mdLen))
        return 0;
    // SHA-256 as lowercase hex without separators: 32 bytes give 64 characters.
    const QString fp = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(mdLen)).toHex());
    if (!AgentPinLookup::isPinned(QString::fromStdString(info->host), int(info->port), fp))
        return 0;
    info->acceptedByPin = true;
    // Returning 1 only lets verification go on; the stored error must be cleared too, or the
    // connection's final verify result would still report the failure.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// The name a certificate must carry for a record's host: no URL brackets and
// no interface zone of an IPv6 link-local address.
std::string certificateName(const std::string& host)
{
    // "[fe80::1%eth0]" becomes "fe80::1". The zone is cut only when a colon is present, so a '%'
    // in anything but an IPv6 address stays.
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    const std::size_t zone = name.find('%');
    if (zone != std::string::npos && name.find(':') != std::string::npos)
        name.resize(zone);
    return name;
}

// libcurl calls this for a new TLS context before the handshake. Any result other than CURLE_OK
// ends the connection attempt, so a name or certificate file that cannot be applied fails the
// request instead of weakening the check.
CURLcode sslContextFunction(CURL*, void* sslCtx, void* record)
{
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    auto* info = static_cast<CRestTXRX::CRestConnectInfo*>(record);
    // The host name is checked by OpenSSL as part of the chain verification
    // (libcurl's own check is off) so that a pinned certificate made for
    // another name than the address in use still passes through verifyWithPins.
    const std::string name = info ? certificateName(info->host) : std::string();
    // An empty name would make OpenSSL skip name checking altogether, so the connection is
    // refused.
    if (name.empty())
        return CURLE_SSL_CERTPROBLEM;
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    // "*.example.com" can still match a host, but "w*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1)
        return CURLE_SSL_CERTPROBLEM;
    // A trusted certificate is one more authority beside the system's, never
    // a replacement for them.
    if (!info->trustedCertificate.empty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        if (!store || X509_STORE_load_file(store, info->trustedCertificate.c_str()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
    }
    // Without the record in this slot verifyWithPins would find no host and port to look up, and
    // no pin would apply.
    SSL_CTX_set_ex_data(ctx, sslExIndex(), record);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyWithPins);
    return CURLE_OK;
}

std::string decimal(long long v)
{
    return std::to_string(v);
}

void logLine(const CRestTXRX::CRestConnectInfo& info, const std::string& line)
{
    if (info.log)
        WriteAgentLog(*info.log, line.data(), static_cast<uint32_t>(line.size()));
}

// Hides mask in raw and percent-encoded form, the longer first. With mask "2%" (encoded "2%25"),
// replacing the raw form first would turn "2%25" into "xxx25" and leave a fragment behind.
std::string maskBoth(const std::string& text, const std::string& mask)
{
    if (mask.empty())
        return text;
    std::string encoded = CRestTXRX::UrlEncode(mask);
    std::string out = text;
    if (encoded != mask && encoded.size() > mask.size()) {
        out = MaskText(out, encoded);
        return MaskText(out, mask);
    }
    out = MaskText(out, mask);
    return encoded != mask ? MaskText(out, encoded) : out;
}

// Selects more than the HTTP method: perform also uses it to choose how the body is logged and how
// the outcome becomes a result code, which is why the JSON variants are separate values.
enum class Verb { Get, Post, PostJson, Put, PutJson, Patch, Delete, DeleteJson };

struct VerbSpec {
    Verb verb;
    const char* logName;
    const char* customMethod;        // null: libcurl's own GET / POST
    std::vector<std::string> before; // fixed lines before the caller's line
    std::vector<std::string> after;  // fixed lines after it
};

// Sends one request and waits for its end. Returns 0 on success, -6 without a handle, -5 when the
// header list cannot be built and -3 when cancelled before sending; later failures are mapped per
// verb below. infoPtr must not be null, which the verb methods check. The early returns leave
// output untouched, but httpStatus, if given, is already 0.
int32_t perform(const CRestTXRX::ConnectInfoPtr& infoPtr, const VerbSpec& spec, const std::string& url,
                const std::string& header, const std::string& body, std::size_t bodySize, std::string& output,
                const std::string& mask, long* httpStatus)
{
    CRestTXRX::CRestConnectInfo& info = *infoPtr;
    CURL* h = info.handle;
    if (httpStatus)
        *httpStatus = 0;
    if (!h)
        return -6;
    // Results of the previous request on this record are dropped here. responseHeaders is not
    // among them: it grows across requests until KeepResponseHeaders clears it.
    info.responseBody.clear();
    info.headerBytes = 0;
    info.overflowed = false;
    info.acceptedByPin = false;

    curl_slist* list = nullptr;
    // curl_slist_append copies the text and returns null on failure without freeing the old list,
    // so list is replaced only on success and can still be freed below.
    auto add = [&list](const std::string& line) {
        curl_slist* n = curl_slist_append(list, line.c_str());
        if (!n)
            return false;
        list = n;
        return true;
    };
    // Once one append fails, the short-circuit skips the rest; a request is never sent with part
    // of its headers.
    bool ok = true;
    for (const auto& l : spec.before)
        ok = ok && add(l);
    if (!header.empty())
        ok = ok && add(header);
    for (const auto& l : spec.after)
        ok = ok && add(l);
    if (!ok) {
        curl_slist_free_all(list);
        return -5;
    }

    char errorBuffer[CURL_ERROR_SIZE + 1];
    std::memset(errorBuffer, 0, sizeof errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    // The handle is reused, so each branch has to undo the other's settings: a GET after a PUT
    // must clear the custom method, or it would go out as PUT.
    if (spec.verb == Verb::Get) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    } else {
        // The size is given explicitly because the body may hold a NUL or, for PutJson, count its
        // terminator. libcurl keeps only the pointer to the body, so body must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        // POSTFIELDS already makes this a POST; a custom method only swaps the word in the request
        // line. Null keeps "POST".
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, spec.customMethod);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    }

    // Last look at the flag before the network is touched. The header list is detached from the
    // handle before it is freed, as libcurl does not copy it.
    if (info.cancel.load()) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_slist_free_all(list);
        return -3;
    }

    // Taken after the cancel check, so a request cancelled before sending uses up no number. It
    // advances even when no log is attached.
    const int32_t n = g_requestIndex.fetch_add(1);
    const std::string N = decimal(n);
    if (info.log) {
        std::string line = "[SEND]" + N + "[" + spec.logName + "]\r";
        // PutJson counts the terminating NUL in bodySize, which does not belong in a text log: a
        // 7-byte body is sent as 8 bytes and logged as 7. The test for zero keeps the subtraction
        // from wrapping.
        const std::string sentBody(body.data(), bodySize && spec.verb == Verb::PutJson ? bodySize - 1 : bodySize);
        // Only Get and Post receive a mask from their callers. The other verbs rely on the masking
        // that the dumper applies to every line.
        switch (spec.verb) {
        case Verb::Get: line += maskBoth(url, mask); break;
        case Verb::Post:
            line += maskBoth(url, mask);
            if (!sentBody.empty())
                line += "\r\r" + maskBoth(sentBody, mask);
            break;
        case Verb::PostJson:
        case Verb::Put:
        case Verb::PutJson: line += url + "\r" + sentBody; break;
        default: line += url + sentBody; break;
        }
        logLine(info, line);
    }

    info.certificateRefused = false;
    // A body announced larger than it may be is refused before any of it is
    // held (a body streamed to a sink has no cap here).
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(info.bodySink ? 0 : info.maxResponseBytes));
    const CURLcode e = curl_easy_perform(h);
    // Set for a chain or name failure that no pin covered. Set-up errors returned by
    // sslContextFunction have other codes and do not count as a refused certificate.
    info.certificateRefused = e == CURLE_PEER_FAILED_VERIFICATION;
    // When the announced length alone exceeds the limit, OnWrite never sees the body, so the
    // overflow has to be recorded here.
    if (e == CURLE_FILESIZE_EXCEEDED)
        info.overflowed = true;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (httpStatus)
        *httpStatus = status;

    if (spec.verb == Verb::Get && e != CURLE_OK && info.log) {
        logLine(info, "[curl error code (" + N + ")] " + decimal(e) + "\r" + curl_easy_strerror(e) + "\r\n");
    }
    // Copied on failure too, so the caller can read the body of an error reply. It stays empty
    // when a bodySink took the data.
    output = info.responseBody;
    if (info.log) {
        if (spec.verb == Verb::Get) {
            logLine(info, "[RECV Http Response:" + decimal(status) + "]" + N + " Length:" +
                              decimal(static_cast<long long>(info.responseBody.size())) + "\r" + info.responseBody);
            if (info.useSsl) {
                long verify = 0;
                curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
                logLine(info, "[error index:" + N + "]\rssl_error_code:" + decimal(verify));
            }
            if (errorBuffer[0])
                logLine(info, "[error index:" + N + "]\rmsg:" + std::string(errorBuffer) + "\r\n");
        } else {
            logLine(info, "[RECV]" + N + "\r" + info.responseBody);
        }
    }

    int32_t result;
    // Get and Post accept only status 200, so a 204 gives -6; Patch accepts anything below 300.
    // For these three a 3xx gives -13, since redirects are not followed, and Post and Patch turn
    // 400 into -1. The remaining verbs report only whether the transfer completed: a PutJson
    // answered with 500 returns 0, and the caller must look at httpStatus.
    switch (spec.verb) {
    case Verb::Get: result = (e == CURLE_OK && status == 200) ? 0 : (status >= 300 && status <= 399) ? -13 : -6; break;
    case Verb::Post:
        result = (e == CURLE_OK && status == 200)   ? 0
                 : (status >= 300 && status <= 399) ? -13
                 : status == 400                    ? -1
                                                    : -6;
        break;
    case Verb::Patch:
        result = (e == CURLE_OK && status < 300) ? 0 : (status >= 300 && status <= 399) ? -13 : status == 400 ? -1 : -6;
        break;
    case Verb::PutJson: result = e == CURLE_OK ? 0 : -2; break;
    default: result = e == CURLE_OK ? 0 : -6; break;
    }
    // The handle outlives this call's buffers: forget them.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    if (spec.verb != Verb::Get)
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
    curl_slist_free_all(list);
    return result;
}

// An empty query adds no "?".
std::string joinQuery(const std::string& base, const std::string& query)
{
    return query.empty() ? base : base + "?" + query;
}

// Counts up to the first NUL: a five-byte string "ab\0cd" gives 2. PostJson and PutJson use the
// string's full size instead.
std::size_t textLength(const std::string& body)
{
    return std::strlen(body.c_str());
}

} // namespace

// Runs before the members are destroyed, so the record that the handle's callbacks point to is
// still whole while libcurl closes its connections.
CRestTXRX::CRestConnectInfo::~CRestConnectInfo()
{
    if (handle)
        curl_easy_cleanup(handle);
}

void CRestTXRX::BuildBaseUrl(CRestConnectInfo& info)
{
    info.baseUrl = std::string(info.useSsl ? "https://" : "http://") + EscapeUrlPercent(info.host) + ":" +
                   std::to_string(info.port);
}

void CRestTXRX::SetCommonOptions(CRestConnectInfo& info)
{
    CURL* h = info.handle;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl calls the progress function only when this is 0. That call is what lets a cancel
    // take effect while no data arrives.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CRestTXRX::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &info);
}

// Copies the record's settings into its handle; InitConnectInfo and CloneConnectInfo both call it
// on a fresh one. The callbacks get the record's address, so it must not move or die before the
// handle. Later changes to the credentials or proxy fields do not reach the handle by themselves.
bool CRestTXRX::ApplyOptions(CRestConnectInfo& info)
{
    CURL* h = info.handle;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CRestTXRX::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &info);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CRestTXRX::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &info);
    curl_easy_setopt(h, CURLOPT_USERNAME, info.userName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, info.password.c_str());
    // Limits the whole transfer, connecting included; the separate 20-second limit covers only the
    // connection phase.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(info.timeoutSeconds));
    SetCommonOptions(info);
    if (info.useSsl) {
        // Sets the lowest version allowed; TLS 1.3 can still be negotiated.
        curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        // The name is checked in sslContextFunction's verification instead.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        // A non-empty variable replaces libcurl's default CA file for this handle.
        if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile)
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile);
#if LIBCURL_VERSION_NUM >= 0x075700
        // The trusted certificate joins this connection's store only: a store
        // that libcurl caches would carry it to other servers' connections.
        if (!info.trustedCertificate.empty())
            curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &sslContextFunction);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &info);
    }
    // Type, host and port must all be set, otherwise the connection is direct.
    if (info.proxyType != 0 && !info.proxyHost.empty() && info.proxyPort != 0) {
        switch (info.proxyType) {
        case 1: curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)); break;
        // Unlike type 1, this tunnels through the proxy with CONNECT for plain http URLs as well.
        case 2:
            curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
            curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            break;
        case 3: curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5)); break;
        default: break;
        }
        curl_easy_setopt(h, CURLOPT_PROXY, info.proxyHost.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(info.proxyPort));
        if (!info.proxyUser.empty())
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, info.proxyUser.c_str());
        if (!info.proxyPassword.empty())
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, info.proxyPassword.c_str());
    } else {
        // Also keeps proxies named by the environment away.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
    return true;
}

// Can be called again on the same record: it overwrites the settings passed in and replaces the
// handle, while the log, trusted certificate, limits and cancel flag keep their values. Returns -1
// for a null record, user name, password or host, and -12 when libcurl gives no handle. A null
// pathPrefix counts as empty.
int32_t CRestTXRX::InitConnectInfo(const ConnectInfoPtr& info, const char* pathPrefix, const char* userName,
                                   const char* password, const char* host, bool useSsl, uint32_t port,
                                   int32_t timeoutSeconds, const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy)
{
    if (!info || !userName || !password || !host)
        return -1;
    info->pathPrefix = pathPrefix ? pathPrefix : "";
    info->userName = userName;
    info->password = password;
    info->host = host;
    info->useSsl = useSsl;
    info->port = port;
    info->timeoutSeconds = timeoutSeconds;
    if (proxy) {
        info->proxyType = proxy->proxy_type;
        info->proxyHost = proxy->proxy_host;
        info->proxyPort = proxy->proxy_port;
        info->proxyUser = proxy->proxy_user;
        info->proxyPassword = proxy->proxy_password;
    } else {
        // Cleared so that a proxy from an earlier call does not stay in use.
        info->proxyType = 0;
        info->proxyHost.clear();
        info->proxyPort = 0;
        info->proxyUser.clear();
        info->proxyPassword.clear();
    }
    BuildBaseUrl(*info);
    if (info->handle) {
        curl_easy_cleanup(info->handle);
        info->handle = nullptr;
    }
    info->handle = curl_easy_init();
    if (!info->handle)
        return -12;
    ApplyOptions(*info);
    return 0;
}

// Makes an independent connection with the template's settings. It gets its own handle, as a
// libcurl handle must not be used by two threads at once, and shares only the log. Cancel flag,
// body sink, header collection and response data are not carried over. Returns an empty pointer
// for a null template or when no handle can be made.
CRestTXRX::ConnectInfoPtr CRestTXRX::CloneConnectInfo(const ConnectInfoPtr& templ)
{
    if (!templ)
        return {};
    auto info = std::make_shared<CRestConnectInfo>();
    info->log = templ->log;
    info->useSsl = templ->useSsl;
    info->timeoutSeconds = templ->timeoutSeconds;
    info->port = templ->port;
    info->host = templ->host;
    info->userName = templ->userName;
    info->password = templ->password;
    info->pathPrefix = templ->pathPrefix;
    info->proxyType = templ->proxyType;
    info->proxyHost = templ->proxyHost;
    info->proxyPort = templ->proxyPort;
    info->proxyUser = templ->proxyUser;
    info->proxyPassword = templ->proxyPassword;
    // Has to be set before ApplyOptions, which turns off libcurl's CA store cache when it is not
    // empty.
    info->trustedCertificate = templ->trustedCertificate;
    info->baseUrl = templ->baseUrl;
    info->maxResponseBytes = templ->maxResponseBytes;
    info->maxHeaderBytes = templ->maxHeaderBytes;
    info->handle = curl_easy_init();
    if (!info->handle)
        return {};
    ApplyOptions(*info);
    return info;
}

// The handle needs no update, since perform sets the URL for each request. Pin lookups use the new
// port too.
void CRestTXRX::SetPort(const ConnectInfoPtr& info, uint32_t port)
{
    if (!info)
        return;
    info->port = port;
    BuildBaseUrl(*info);
}

// Stored for later clones and also pushed into the live handle, which holds its own copy. 0 means
// no limit to libcurl.
void CRestTXRX::SetTimeout(const ConnectInfoPtr& info, int32_t seconds)
{
    if (!info)
        return;
    info->timeoutSeconds = seconds;
    if (info->handle)
        curl_easy_setopt(info->handle, CURLOPT_TIMEOUT, static_cast<long>(seconds));
}

// Switching on starts with an empty collection; switching off keeps what was gathered so the
// caller can still read it.
void CRestTXRX::KeepResponseHeaders(const ConnectInfoPtr& info, bool keep)
{
    if (!info)
        return;
    if (keep)
        info->responseHeaders.clear();
    info->keepHeaders = keep;
}

// May be called from another thread while a transfer runs. The flag stays set until it is cleared
// by another call, so later requests on the record return -3. A transfer stopped midway returns
// its verb's ordinary failure code instead. Returns true even for a null record.
bool CRestTXRX::SetCancel(const ConnectInfoPtr& info, bool cancel)
{
    if (info)
        info->cancel.exchange(cancel);
    return true;
}

void CRestTXRX::SetResponseLimit(const ConnectInfoPtr& info, std::size_t maxBytes)
{
    if (info)
        info->maxResponseBytes = maxBytes;
}

// Does not replace a log that is already attached; ReleaseLog has to come first.
bool CRestTXRX::AttachLog(const ConnectInfoPtr& info, const std::shared_ptr<CLogDumper>& log)
{
    if (!info || !log || info->log)
        return false;
    info->log = log;
    return true;
}

bool CRestTXRX::ReleaseLog(const ConnectInfoPtr& info)
{
    if (!info || !info->log)
        return false;
    info->log.reset();
    return true;
}

// libcurl's body callback. Any return value other than the number of bytes offered makes libcurl
// abort the transfer, which is how cancelling, a refusing sink and the size limit stop it.
size_t CRestTXRX::OnWrite(char* data, size_t size, size_t count, void* record)
{
    if (!data)
        return 0;
    const size_t n = size * count;
    auto* info = static_cast<CRestConnectInfo*>(record);
    if (!info)
        return n;
    if (info->cancel.load())
        return 0;
    if (info->bodySink)
        return info->bodySink(data, n) ? n : 0;
    // Catches bodies whose length was not announced. With a limit of 100 and 90 bytes held, a
    // chunk of 10 fits, while a chunk of 20 is dropped whole and ends the transfer.
    if (info->responseBody.size() + n > info->maxResponseBytes) {
        info->overflowed = true;
        return 0;
    }
    info->responseBody.append(data, n);
    return n;
}

// Called once per header line, the status line and the closing blank line included. Uses the same
// abort rule as OnWrite.
size_t CRestTXRX::OnHeader(char* data, size_t size, size_t count, void* record)
{
    if (!data)
        return 0;
    const size_t n = size * count;
    auto* info = static_cast<CRestConnectInfo*>(record);
    if (!info)
        return n;
    if (info->cancel.load())
        return 0;
    // Counted over the whole response whether or not headers are kept, so an endless header
    // section is cut off either way.
    info->headerBytes += n;
    if (info->headerBytes > info->maxHeaderBytes) {
        info->overflowed = true;
        return 0;
    }
    if (info->keepHeaders)
        info->responseHeaders.append(data, n);
    // Lines that begin with "Location:" stay out of the log. The length test comes first because
    // data has no terminating NUL and may be shorter than nine bytes.
    if (info->log && !(n >= 9 && std::memcmp(data, "Location:", 9) == 0)) {
        std::string line = "[RECV Http Response Header]";
        line.append(data, n);
        logLine(*info, line);
    }
    return n;
}

// A non-zero return aborts the transfer. libcurl also calls this while it waits, so a silent
// server does not hold up a cancel.
int CRestTXRX::OnProgress(void* record, int64_t, int64_t, int64_t, int64_t)
{
    auto* info = static_cast<CRestConnectInfo*>(record);
    return (info && info->cancel.load()) ? 1 : 0;
}

int32_t CRestTXRX::Get(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                       const std::string& query, std::string& output, bool usePrefix, const std::string& mask,
                       long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{Verb::Get, "GET", nullptr, {}, {}};
    const std::string url = joinQuery(info->baseUrl + (usePrefix ? info->pathPrefix : "") + path, query);
    static const std::string none;
    return perform(info, spec, url, header, none, 0, output, mask, httpStatus);
}

int32_t CRestTXRX::Post(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                        const std::string& query, const std::string& body, std::string& output, bool usePrefix,
                        const std::string& mask, long* httpStatus)
{
    if (!info)
        return -1;
    // With no custom method and no fixed header lines, libcurl supplies its own default content
    // type unless header names one.
    static const VerbSpec spec{Verb::Post, "POST", nullptr, {}, {}};
    const std::string url = joinQuery(info->baseUrl + (usePrefix ? info->pathPrefix : "") + path, query);
    return perform(info, spec, url, header, body, textLength(body), output, mask, httpStatus);
}

int32_t CRestTXRX::PostJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                            const std::string& query, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{Verb::PostJson, "POST", nullptr, {kJsonUtf8}, {}};
    const std::string url = joinQuery(info->baseUrl + info->pathPrefix + path, query);
    return perform(info, spec, url, header, body, body.size(), output, {}, httpStatus);
}

int32_t CRestTXRX::Put(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                       const std::string& query, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{Verb::Put, "PUT", "PUT", {}, {}};
    const std::string url = joinQuery(info->baseUrl + info->pathPrefix + path, query);
    return perform(info, spec, url, header, body, textLength(body), output, {}, httpStatus);
}

int32_t CRestTXRX::PutJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                           const std::string& query, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    // The empty "Expect:" line removes the header that libcurl may add to larger bodies, so the
    // body is sent without waiting for a "100 Continue".
    static const VerbSpec spec{Verb::PutJson, "PUT", "PUT", {kJsonUtf8}, {"Expect:"}};
    const std::string url = joinQuery(info->baseUrl + info->pathPrefix + path, query);
    // The server's parser expects the terminating NUL as part of the body.
    return perform(info, spec, url, header, body, body.size() + 1, output, {}, httpStatus);
}

// tail is appended as it stands, so a query in it must bring its own "?".
int32_t CRestTXRX::Patch(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                         const std::string& tail, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{Verb::Patch, "PATCH", "PATCH", {"Content-Type: application/json"}, {}};
    const std::string url = info->baseUrl + info->pathPrefix + path + tail;
    return perform(info, spec, url, header, body, textLength(body), output, {}, httpStatus);
}

int32_t CRestTXRX::Delete(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                          const std::string& query, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{Verb::Delete, "DELETE", "DELETE", {}, {}};
    // The "?" is added even for an empty query, unlike with joinQuery.
    const std::string url = info->baseUrl + info->pathPrefix + path + "?" + query;
    return perform(info, spec, url, header, body, textLength(body), output, {}, httpStatus);
}

int32_t CRestTXRX::DeleteJson(const ConnectInfoPtr& info, const std::string& path, const std::string& header,
                              const std::string& tail, const std::string& body, std::string& output, long* httpStatus)
{
    if (!info)
        return -1;
    static const VerbSpec spec{
        Verb::DeleteJson, "DELETE", "DELETE", {"Content-Length: 0", "Accept: application/json"}, {}};
    const std::string url = info->baseUrl + info->pathPrefix + path + tail;
    return perform(info, spec, url, header, body, textLength(body), output, {}, httpStatus);
}

// Keeps letters, digits and "~-_." and writes every other byte as %XX with uppercase digits: "a b"
// gives "a%20b", and a two-byte UTF-8 character gives two groups. text and out must be different
// strings, because out is cleared before text is read.
void CRestTXRX::UrlEncode(const std::string& text, std::string& out)
{
    static const char hex[] = "0123456789ABCDEF";
    out.clear();
    out.reserve(text.size() * 3);
    // Unsigned, so that bytes from 0x80 up do not become negative indexes into hex.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~' || c == '-' ||
            c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

std::string CRestTXRX::UrlEncode(const std::string& text)
{
    std::string out;
    UrlEncode(text, out);
    return out;
}

// Makes a host fit for a URL: "fe80::1%eth0" becomes "[fe80::1%25eth0]", and "[::1]" stays as it
// is.
std::string CRestTXRX::EscapeUrlPercent(const std::string& host)
{
    if (host.empty())
        return host;
    auto fixZone = [](std::string s) {
        const std::size_t p = s.find('%');
        // A zone that is already escaped is left alone, so applying this twice does not give
        // "%2525".
        if (p != std::string::npos && s.compare(p, 3, "%25") != 0)
            s.replace(p, 1, "%25");
        return s;
    };
    if (host[0] == '[')
        return fixZone(host);
    // True for no colon or exactly one, so names and IPv4 addresses pass unchanged; an IPv6
    // address has at least two.
    if (host.find(':') == host.rfind(':'))
        return host;
    return "[" + fixZone(host) + "]";
}

// The number the next request will get, unless a request on another thread takes it first.
int32_t CRestTXRX::PeekRequestIndex()
{
    return g_requestIndex.load();
}
