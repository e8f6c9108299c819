/*
 * Keeps a long-lived HTTP request open to the server and turns what arrives into change signals
 * and log events. NotifyLoop runs on its own thread and clones a fresh connection from the
 * template for each stream. Get blocks while curl hands the bytes through OnWrite to NotifyFramer,
 * which cuts them into notices. OnNotify then sorts each notice: changes go to the cross match,
 * events are parsed and passed to the sink. Init must succeed before Start. The mutex guards the
 * pending connections and the timing, and m_stop ends the loop.
 */
#include "cnotifyprocess.h"

#include "clogdumper.h"
#include "jsonaccess.h"

#include <QDateTime>
#include <QString>

#include <curl/curl.h>

using namespace ArdunAgentData;

namespace {

// Shared by all connections of the process. A received notice takes the next number, while a
// [SEND] line only shows the current one.
std::atomic<int32_t> g_noticeNumber{0};

void logLine(const std::shared_ptr<CLogDumper>& log, const std::string& line)
{
    if (log)
        WriteAgentLog(*log, line.data(), uint32_t(line.size()));
}

// The end of the JSON object that starts at from, or npos while it is still
// open.
size_t objectEnd(const std::string& s, size_t from)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

// Returns the notices completed by this piece of data and keeps the rest for the next call. After
// the bytes 1, line feed and {"g the result holds the "1\n" line, and {"g stays in the buffer
// until its object is closed.
std::vector<std::string> NotifyFramer::Feed(const char* data, size_t size)
{
    std::vector<std::string> out;
    m_buffer.append(data, size);
    size_t pos = 0;
    while (pos < m_buffer.size()) {
        // The rest of an oversized notice is thrown away up to the next line feed, where normal
        // reading starts again. The state outlives the call, as that line feed may come much
        // later.
        if (m_skipping) {
            const size_t lf = m_buffer.find('\n', pos);
            if (lf == std::string::npos) {
                pos = m_buffer.size();
                break;
            }
            pos = lf + 1;
            m_skipping = false;
            continue;
        }
        const char c = m_buffer[pos];
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            ++pos;
            continue;
        }
        if (c == '{') {
            // The scan starts again at the opening brace with each call, so no depth or string
            // state has to be kept between pieces.
            const size_t end = objectEnd(m_buffer, pos);
            if (end == std::string::npos) {
                // Bounds the memory an object that never closes can take. What has gathered is
                // dropped, and m_skipping makes sure its tail is not read as a new notice.
                if (m_buffer.size() - pos > kMaxNotice) {
                    m_skipping = true;
                    pos = m_buffer.size();
                }
                break;
            }
            out.push_back(m_buffer.substr(pos, end - pos));
            pos = end;
            continue;
        }
        // A line: a change signal, or something the client does not know.
        const size_t lf = m_buffer.find('\n', pos);
        if (lf == std::string::npos) {
            if (m_buffer.size() - pos > kMaxNotice) {
                m_skipping = true;
                pos = m_buffer.size();
            }
            break;
        }
        // The line feed stays part of the notice, because ClassifyNotice looks for it as the
        // second character.
        out.push_back(m_buffer.substr(pos, lf + 1 - pos));
        pos = lf + 1;
    }
    // Everything before pos was delivered or dropped. Only an unfinished notice remains, now at
    // the start of the buffer.
    m_buffer.erase(0, pos);
    return out;
}

void NotifyFramer::Reset()
{
    m_buffer.clear();
    m_skipping = false;
}

// ---- stream connection -----------------------------------------------------

int32_t CNotifyCGIConnect::Setup(const AutonomyConnectInfo& connect, int32_t timeoutSeconds,
                                 const std::shared_ptr<ProxyConfig>& proxy)
{
    auto t = std::make_shared<CRestConnectInfo>();
    const int32_t r = t->Init(connect.userName.c_str(), connect.password.c_str(), connect.host.c_str(),
                              connect.useSSL, uint32_t(connect.port), timeoutSeconds, proxy);
    if (r != 0)
        return r;
    // Stored only after Init succeeded, so a failed Setup leaves an earlier transport in place.
    m_transport = std::move(t);
    m_timeoutSeconds = timeoutSeconds;
    return 0;
}

// Copies the transport and the time limit only. The sink is not taken over and the framer starts
// empty, so the caller has to set a sink. An empty pointer means there was nothing to clone or the
// transport could not be cloned.
std::shared_ptr<CNotifyCGIConnect> CNotifyCGIConnect::Clone(const std::shared_ptr<CNotifyCGIConnect>& source)
{
    if (!source || !source->m_transport)
        return {};
    auto transport = CRestConnectInfo::Clone(source->m_transport);
    if (!transport)
        return {};
    auto c = std::make_shared<CNotifyCGIConnect>();
    c->m_transport = std::move(transport);
    c->m_timeoutSeconds = source->m_timeoutSeconds;
    return c;
}

bool CNotifyCGIConnect::SetPort(uint32_t port)
{
    return m_transport && m_transport->SetPort(port);
}

void CNotifyCGIConnect::SetLog(const std::shared_ptr<CLogDumper>& log)
{
    if (m_transport)
        m_transport->SetLog(log);
}

void CNotifyCGIConnect::SetTimeout(int32_t seconds)
{
    m_timeoutSeconds = seconds;
    if (m_transport)
        CRestTXRX::SetTimeout(m_transport->Handle(), seconds);
}

const std::string& CNotifyCGIConnect::BaseUrl() const
{
    static const std::string none;
    return m_transport ? m_transport->BaseUrl() : none;
}

bool CNotifyCGIConnect::Cancel(bool on)
{
    return m_transport && m_transport->Cancel(on);
}

size_t CNotifyCGIConnect::OnWrite(char* data, size_t size, size_t count, void* self)
{
    // The pointer is the one Get passed as CURLOPT_WRITEDATA, so the connection must outlive the
    // transfer. NotifyLoop holds a shared pointer to it for that time.
    auto* c = static_cast<CNotifyCGIConnect*>(self);
    const size_t n = size * count;
    if (!data || n == 0)
        return 0;
    if (c->m_transport->IsCancelled())
        return n + 1; // a count other than the size ends the transfer
    c->OnData(data, n);
    return n;
}

void CNotifyCGIConnect::OnData(const char* data, size_t size)
{
    for (const std::string& notice : m_framer.Feed(data, size)) {
        const int32_t number = g_noticeNumber.fetch_add(1);
        logLine(m_transport ? m_transport->Log() : nullptr, "[RECV]" + std::to_string(number) + "[GET]\r" + notice);
        if (m_sink)
            m_sink->OnNotify(notice);
    }
}

// Blocks until the stream ends. Returns 0 only when the time limit ended a stream that had
// answered 200, -1 without a transport, -3 when cancelled beforehand, -13 for a redirect and -6
// for every other end, including one where the server closes the stream.
int32_t CNotifyCGIConnect::Get(const std::string& path, const std::string& query, const std::string& credentials,
                               const std::string& secret)
{
    if (!m_transport)
        return -1;
    CURL* h = m_transport->Handle()->handle;
    const std::string url = m_transport->BaseUrl() + path + "?" + query;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CNotifyCGIConnect::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // Limits the whole transfer, not the wait for the next byte, so even a busy stream ends after
    // this time and is opened anew.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(m_timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (!credentials.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERPWD, credentials.c_str());
    }
    // Catches a cancel that came before the transfer; during it, OnWrite looks at the same state.
    if (m_transport->IsCancelled())
        return -3;
    // Half a notice left from an earlier stream must not be joined to the first bytes of this one.
    m_framer.Reset();
    std::string shown = url;
    if (!secret.empty()) {
        // Only the logged copy is masked. The secret has to be given as it stands in the URL,
        // which is why the caller passes the encoded form. The search goes on behind the three new
        // characters; otherwise a secret of "x" would be found in its own replacement without end.
        for (size_t at = shown.find(secret); at != std::string::npos; at = shown.find(secret, at + 3))
            shown.replace(at, secret.size(), "xxx");
    }
    logLine(m_transport->Log(), "[SEND]" + std::to_string(g_noticeNumber.load()) + "[GET]\r" + shown);
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OPERATION_TIMEDOUT && status == 200)
        return 0; // the normal end of a stream
    if (status >= 300 && status <= 399)
        return -13;
    return -6;
}

// ---- notification process ----------------------------------------------------

CNotifyProcess::CNotifyProcess(const AutonomyConnectInfo& connect) : m_connect(connect) {}

CNotifyProcess::~CNotifyProcess()
{
    Stop();
}

uint32_t CNotifyProcess::Init(const std::shared_ptr<ProxyConfig>& proxy)
{
    auto t = std::make_shared<CNotifyCGIConnect>();
    const int32_t r = t->Setup(m_connect, m_streamSeconds, proxy);
    if (r == -12)
        return 0xD4300108;
    if (r != 0)
        return 0xD4401405;
    // The template never opens a stream itself; NotifyLoop clones it for each connection.
    m_template = std::move(t);
    return 0;
}

bool CNotifyProcess::SetLogDumper(const std::shared_ptr<CLogDumper>& log)
{
    if (!m_template)
        return false;
    m_template->SetLog(log);
    return true;
}

void CNotifyProcess::SetTiming(int32_t streamSeconds, std::chrono::milliseconds retryPause)
{
    // The running stream's thread clones the template under the same lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept for a later Init as well. A stream that is already open works on its own clone, so the
    // new limit counts from the next connection.
    m_streamSeconds = streamSeconds;
    m_retryPause = retryPause;
    if (m_template)
        m_template->SetTimeout(streamSeconds);
}

uint32_t CNotifyProcess::Start()
{
    if (!m_template)
        return 0xFFFFFFFF;
    // An earlier thread must be joined before m_stop is cleared, or it would see false and carry
    // on. Assigning to a std::thread that is still joinable would also end the program.
    Stop();
    m_stop = false;
    m_thread = std::thread([this] { NotifyLoop(); });
    return 0;
}

uint32_t CNotifyProcess::Stop()
{
    // The flag has to be set before the pending streams are cancelled. NotifyLoop checks it under
    // the same mutex before it adds a stream, so a stream is either in the list and gets cancelled
    // or is never opened.
    m_stop = true;
    CancelPending();
    // A thread cannot join itself. When called from a notice handler, Stop returns at once and the
    // loop ends after the handler has returned.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return 0;
}

// Serves Stop, and also the loop, which drops its finished stream this way before it opens the
// next.
void CNotifyProcess::CancelPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& c : m_pending)
        c->Cancel(true);
    m_pending.clear();
}

void CNotifyProcess::NotifyLoop()
{
    while (!m_stop.load()) {
        std::shared_ptr<CNotifyCGIConnect> stream;
        std::chrono::milliseconds retryPause;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stream = CNotifyCGIConnect::Clone(m_template);
            retryPause = m_retryPause;
        }
        // Without a clone there is nothing to connect with, so the thread ends instead of trying
        // again.
        if (!stream)
            return;
        stream->SetPort(uint32_t(m_connect.port));
        stream->SetSink(this);
        const std::string credentials = m_connect.userName + ":" + m_connect.password;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop.load())
                return;
            m_pending.push_back(stream);
        }
        ++m_connections;
        // The session id rides in the query, as the server's other reads.
        const std::string sid = CRestTXRX::UrlEncode(m_connect.sid);
        // The encoded id is passed twice: once in the query and once as the secret to be masked in
        // the log.
        const int32_t result = stream->Get("/cgi-bin/notify.cgi", "clientVer=1&sid=" + sid, credentials, sid);
        if (m_stop.load())
            return;
        // Only failures pause. A stream that reached its time limit returned 0 and is followed by
        // the next at once, which keeps the gap without notices short.
        if (result < 0) {
            // Sleep in small steps so that Stop is not kept waiting.
            const auto until = std::chrono::steady_clock::now() + retryPause;
            while (!m_stop.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        CancelPending();
    }
}

// Goes by the first bytes alone, without parsing. "1\n" is kChange1, while "12\n" is ignored. An
// object counts as an event only if it starts with exactly {"g, so one with a space after the
// brace or another first key is ignored.
CNotifyProcess::Kind CNotifyProcess::ClassifyNotice(const std::string& notice)
{
    if (notice.size() >= 2 && notice[1] == '\n') {
        if (notice[0] == '1')
            return kChange1;
        if (notice[0] == '2')
            return kChange2;
        if (notice[0] == '6')
            return kChange6;
    }
    if (notice.size() >= 3 && notice[0] == '{' && notice[1] == '"' && notice[2] == 'g')
        return kEvent;
    return kIgnored;
}

// Returns 0 for an event and a nonzero code otherwise. Fields that are absent or of the wrong type
// keep the value event came in with, so callers should pass a fresh one.
uint32_t CNotifyProcess::ParseNotifyEvent(const char* text, NotifyEvent& event)
{
    if (!text)
        return kNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kNotJson;
    const JsonValue* group = JsonObjGetNoCase(&doc, "group");
    // Only "suvlog" carries an event; "ivacfg" and groups this client does
    // not know are no events.
    if (!group || !group->IsString() || std::string(group->GetString()) != "suvlog")
        return kNotAnEvent;
    const JsonValue* data = JsonObjGetNoCase(&doc, "data");
    if (!data || !data->IsObject())
        return kNotAnEvent;
    if (const JsonValue* v = JsonObjGetNoCase(data, "eventID"); v && v->IsNumber())
        event.eventID = JsonGetInt32(v);
    if (const JsonValue* v = JsonObjGetNoCase(data, "type"); v && v->IsNumber())
        event.type = JsonGetInt32(v);
    if (const JsonValue* v = JsonObjGetNoCase(data, "level"); v && v->IsNumber())
        event.level = JsonGetInt32(v);
    // The server counts channels from 1 and the client from 0: ch 3 becomes channel 2.
    if (const JsonValue* v = JsonObjGetNoCase(data, "ch"); v && v->IsNumber())
        event.channel = JsonGetInt32(v) - 1;
    if (const JsonValue* v = JsonObjGetNoCase(data, "time"); v && v->IsString())
        event.time = v->GetString();
    if (const JsonValue* v = JsonObjGetNoCase(data, "msg"); v && v->IsString())
        event.msg = v->GetString();
    return 0;
}

void CNotifyProcess::ToLogObj(const NotifyEvent& event, RealtimeEvent::LogObj& log)
{
    log.source_kind = 0; // pushed
    log.event_id = event.eventID;
    log.channel_number = event.channel;
    // The two scales run in opposite directions: 1 becomes 2, 2 becomes 1 and 4 becomes 0. Any
    // other level, such as 3, becomes -1.
    log.level = event.level == 1 ? 2 : event.level == 2 ? 1 : event.level == 4 ? 0 : -1;
    if (!event.time.empty()) {
        // The text names no time zone, so Qt reads it as local time of this machine. If it does
        // not fit the pattern, date_time is left alone.
        const QDateTime t =
            QDateTime::fromString(QString::fromStdString(event.time), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (t.isValid())
            log.date_time = uint64_t(t.toMSecsSinceEpoch());
    }
    log.message = event.msg;
}

// Runs on the stream's thread inside curl's write callback, so slow work here holds up the stream.
// That is why a change only asks for a cross match, which does its reads on the worker pool.
void CNotifyProcess::OnNotify(const std::string& notice)
{
    if (!m_enabled.load())
        return;
    const Kind kind = ClassifyNotice(notice);
    if (kind == kChange1 || kind == kChange2 || kind == kChange6) {
        if (m_crossMatch)
            m_crossMatch->RequestCrossMatch();
        return;
    }
    if (kind != kEvent)
        return;
    NotifyEvent parsed;
    if (ParseNotifyEvent(notice.c_str(), parsed) != 0)
        return;
    auto event = std::make_shared<RealtimeEvent::LogObj>();
    ToLogObj(parsed, *event);
    if (m_sink)
        m_sink->OnLogReceived({event});
}
