/*
 * Carries the legacy agent's HTTP requests over the libcurl handle of a shared REST record. Get
 * and Post take the same course: reset the reply, set the options, test the cancel flag, log, run
 * the transfer, copy the body out and detach what the handle only points to. Options persist on a
 * handle between transfers, so each call sets again whatever an earlier one may have changed. Two
 * transfers must not overlap on one record; parallel work uses Clone, while Cancel may be called
 * during a transfer because it only sets a flag.
 */
#include "legacytransport.h"

#include "clogdumper.h"

#include <curl/curl.h>

namespace {

// Shared by all records, so one number pairs the send and receive lines of a transfer in the log;
// atomic because clones may run on different threads.
std::atomic<int32_t> g_requestNumber{0};

void transportLogLine(const CRestConnectInfo& info, std::string line, const std::string& secret)
{
    if (!info.Log())
        return;
    // Masking runs over the finished line, so it covers the URL and the body alike.
    if (!secret.empty())
        line = MaskText(line, secret);
    WriteAgentLog(*info.Log(), line.data(), uint32_t(line.size()));
}

std::string buildUrl(const std::string& base, const std::string& path, const std::string& query)
{
    // The query is appended as it is, so callers must have URL-encoded its values.
    return query.empty() ? base + path : base + path + "?" + query;
}

std::string baseUrlOf(const CRestTXRX::CRestConnectInfo& r)
{
    return std::string(r.useSsl ? "https://" : "http://") + CRestTXRX::EscapeUrlPercent(r.host) + ":" +
           std::to_string(r.port);
}

// The header list of one transfer; an empty line adds nothing. False when
// libcurl cannot make the list.
bool headerList(const std::string& header, curl_slist*& list)
{
    list = nullptr;
    if (header.empty())
        return true;
    // libcurl copies the string but not the list: the caller must keep the list until the transfer
    // ends and then free it.
    list = curl_slist_append(nullptr, header.c_str());
    return list != nullptr;
}

// Credentials of one transfer: the caller's pair, else the record's.
void setCredentials(CURL* h, const CRestTXRX::CRestConnectInfo& r, const std::string& userAndPassword)
{
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    // Both branches replace the user name and the password, so nothing remains from the previous
    // transfer. libcurl splits the pair at its first colon; the record's values are set
    // separately, so a colon in that user name does no harm.
    if (!userAndPassword.empty()) {
        curl_easy_setopt(h, CURLOPT_USERPWD, userAndPassword.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_USERNAME, r.userName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, r.password.c_str());
    }
}

} // namespace

// The record exists before Init because SetPort, SetLog and Log dereference it unchecked.
CRestConnectInfo::CRestConnectInfo() : m_record(std::make_shared<CRestTXRX::CRestConnectInfo>()) {}
CRestConnectInfo::~CRestConnectInfo() = default;

int32_t CRestConnectInfo::Init(const char* user, const char* password, const char* host, bool ssl, uint32_t port,
                               int32_t timeoutSeconds, const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy)
{
    if (!user || !password || !host)
        return -1;
    const int32_t r =
        CRestTXRX::InitConnectInfo(m_record, "", user, password, host, ssl, port, timeoutSeconds, proxy);
    // Built from the record's own fields, so it has to come after InitConnectInfo.
    m_baseUrl = baseUrlOf(*m_record);
    return r;
}

std::shared_ptr<CRestConnectInfo> CRestConnectInfo::Clone(const std::shared_ptr<CRestConnectInfo>& source)
{
    if (!source || !source->m_record->handle)
        return {};
    auto copy = std::make_shared<CRestConnectInfo>();
    copy->m_record = CRestTXRX::CloneConnectInfo(source->m_record);
    if (!copy->m_record)
        return {};
    // Taken over rather than rebuilt; SetPort keeps the source's text current.
    copy->m_baseUrl = source->m_baseUrl;
    return copy;
}

bool CRestConnectInfo::SetPort(uint32_t port)
{
    m_record->port = port;
    // The port is part of the cached base URL; without this rebuild requests would still go to the
    // old one.
    m_baseUrl = baseUrlOf(*m_record);
    return true;
}

void CRestConnectInfo::SetLog(const std::shared_ptr<CLogDumper>& log)
{
    m_record->log = log;
}

const std::shared_ptr<CLogDumper>& CRestConnectInfo::Log() const
{
    return m_record->log;
}

const std::string& CRestConnectInfo::BaseUrl() const
{
    return m_baseUrl;
}

int32_t CRestConnectInfo::PeekRequestNumber()
{
    return g_requestNumber.load();
}

int32_t CRestConnectInfo::NextRequestNumber()
{
    return g_requestNumber.fetch_add(1);
}

int32_t CRestConnectInfo::Get(const std::string& path, const std::string& header, const std::string& query,
                              const std::string& userAndPassword, const std::string& userAgent, std::string& out,
                              ReplyLog replyLog, const std::string& secret)
{
    CRestTXRX::CRestConnectInfo& r = *m_record;
    CURL* h = r.handle;
    if (!h)
        return -1;
    const std::string url = buildUrl(m_baseUrl, path, query);
    curl_slist* headers = nullptr;
    if (!headerList(header, headers))
        return -5;
    // The record still holds the last transfer's body and overflow mark.
    r.responseBody.clear();
    r.overflowed = false;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Switches the handle back to GET when its previous transfer was a POST.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    setCredentials(h, r, userAndPassword);
    // A null value removes an agent text that an earlier GET left on the handle.
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.empty() ? nullptr : userAgent.c_str());
    // Tested before a number is taken, so a cancelled request leaves neither a gap in the
    // numbering nor a line in the log.
    if (r.cancel.load()) {
        curl_slist_free_all(headers);
        return -3;
    }
    const std::string n = std::to_string(NextRequestNumber());
    transportLogLine(*this, "[SEND]" + n + "[GET]\r" + url, secret);
    const CURLcode code = curl_easy_perform(h);
    // Stays 0 when no response arrived, which ends as -6 below.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Copied before the result is judged, so the caller can read an error reply's body too.
    out = r.responseBody;
    const std::string shown =
        replyLog == ReplyLog::Whole ? out : "(" + std::to_string(out.size()) + " bytes, not logged)";
    transportLogLine(*this,
            "[RECV Http Response:" + std::to_string(status) + " curl_code:" + std::to_string(int(code)) + "]" + n +
                "\r" + shown,
            secret);
    // The handle keeps only a pointer to the list, so it must let go before the list is freed.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // A 200 whose transfer broke off gives -14, 302 gives -13, and 404 or no response gives -6. A
    // 204 is also -6 here, although Post accepts it.
    if (code == CURLE_OK && status == 200)
        return 0;
    if (status >= 300 && status <= 399)
        return -13;
    if (status == 200)
        return -14;
    return -6;
}

int32_t CRestConnectInfo::Post(const std::string& path, const std::string& header, const std::string& query,
                               const std::string& userAndPassword, const std::string& body, std::string& out,
                               const std::string& secret)
{
    CRestTXRX::CRestConnectInfo& r = *m_record;
    CURL* h = r.handle;
    if (!h)
        return -1;
    r.responseBody.clear();
    r.overflowed = false;
    const std::string url = buildUrl(m_baseUrl, path, query);
    curl_slist* headers = nullptr;
    if (!headerList(header, headers))
        return -5;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Setting the body also makes the request a POST. libcurl does not copy it, so body must stay
    // unchanged until the transfer returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    // The explicit size sends a body with NUL bytes whole and an empty body as length 0.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    setCredentials(h, r, userAndPassword);
    curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr);
    if (r.cancel.load()) {
        curl_slist_free_all(headers);
        return -3;
    }
    const std::string n = std::to_string(NextRequestNumber());
    transportLogLine(*this, "[SEND]" + n + "[POST]\r" + url + "\r" + body, secret);
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out = r.responseBody;
    transportLogLine(*this, "[RECV]" + n + "\r" + out, secret);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    // The body belongs to the caller and may be gone after the return, so the handle must not keep
    // its address.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);
    // A refused POST (a 500 with a complete body) is a failure like a broken
    // transfer, not a success.
    return code == CURLE_OK && status >= 200 && status <= 299 ? 0 : -6;
}

bool CRestConnectInfo::Cancel(bool on)
{
    // The progress and write callbacks read the flag, so a running transfer
    // stops within one callback without its handle being touched here.
    CRestTXRX::SetCancel(m_record, on);
    return true;
}

bool CRestConnectInfo::IsCancelled() const
{
    // Reads the same atomic flag that Get and Post test, so it can be asked while a transfer runs.
    return m_record->cancel.load();
}

int32_t LegacyLoginRequest(const CRestConnectInfoPtr& info, const std::string& query, std::string& reply,
                           const std::string& secret)
{
    // The login values travel in the query; the body is empty, and the empty credential pair makes
    // Post use the record's own.
    return info ? info->Post("/cgi-bin/authLogin.cgi", "", query, "", "", reply, secret) : -1;
}

int32_t LegacyPtzRequest(const CRestConnectInfoPtr& info, const std::string& query, std::string& reply)
{
    return info ? info->Get("/cgi-bin/ptz.cgi", "", query, "", "", reply) : -1;
}

int32_t LegacyCruisingRequest(const CRestConnectInfoPtr& info, const std::string& userAndPassword,
                              const std::string& query, const std::string& body, std::string& reply)
{
    // Unlike the other two requests, this one sends the caller's credential pair and a document as
    // its body.
    return info ? info->Post("/cgi-bin/setcact.cgi", "", query, userAndPassword, body, reply) : -1;
}
