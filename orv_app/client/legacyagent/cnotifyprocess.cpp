#include "cnotifyprocess.h"

#include "clogdumper.h"
#include "jsonaccess.h"

#include <QDateTime>
#include <QString>

#include <curl/curl.h>

using namespace ArdunAgentData;

namespace {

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

std::vector<std::string> NotifyFramer::Feed(const char* data, size_t size)
{
    std::vector<std::string> out;
    m_buffer.append(data, size);
    size_t pos = 0;
    while (pos < m_buffer.size()) {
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
            const size_t end = objectEnd(m_buffer, pos);
            if (end == std::string::npos) {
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
        out.push_back(m_buffer.substr(pos, lf + 1 - pos));
        pos = lf + 1;
    }
    m_buffer.erase(0, pos);
    return out;
}

void NotifyFramer::Reset()
{
    m_buffer.clear();
    m_skipping = false;
}

CNotifyProcess::CNotifyProcess(const AutonomyConnectInfo& connect) : m_connect(connect) {}

CNotifyProcess::~CNotifyProcess()
{
    Stop();
}

uint32_t CNotifyProcess::Init(const std::shared_ptr<ProxyConfig>& proxy)
{
    auto t = std::make_shared<CRestConnectInfo>();
    const int32_t r = t->Init(m_connect.userName.c_str(), m_connect.password.c_str(), m_connect.host.c_str(),
                              m_connect.useSSL, uint32_t(m_connect.port), m_streamSeconds, proxy);
    if (r == -12)
        return 0xD4300108;
    if (r != 0)
        return 0xD4401405;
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
    m_streamSeconds = streamSeconds;
    m_retryPause = retryPause;
    if (m_template)
        CRestTXRX::SetTimeout(m_template->Handle(), streamSeconds);
}

uint32_t CNotifyProcess::Start()
{
    if (!m_template)
        return 0xFFFFFFFF;
    Stop();
    m_stop = false;
    m_thread = std::thread([this] { NotifyLoop(); });
    return 0;
}

uint32_t CNotifyProcess::Stop()
{
    m_stop = true;
    CancelPending();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return 0;
}

void CNotifyProcess::CancelPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& c : m_pending)
        c->Cancel(true);
    m_pending.clear();
}

size_t CNotifyProcess::OnWrite(char* data, size_t size, size_t count, void* self)
{
    auto* p = static_cast<CNotifyProcess*>(self);
    const size_t n = size * count;
    if (!data || n == 0)
        return 0;
    if (p->m_stop.load())
        return n + 1; // a count other than the size ends the transfer
    for (const std::string& notice : p->m_framer.Feed(data, n)) {
        const int32_t number = g_noticeNumber.fetch_add(1);
        logLine(p->m_template ? p->m_template->Log() : nullptr,
                "[RECV]" + std::to_string(number) + "[GET]\r" + notice);
        p->OnNotify(notice);
    }
    return n;
}

void CNotifyProcess::NotifyLoop()
{
    while (!m_stop.load()) {
        auto stream = CRestConnectInfo::Clone(m_template);
        if (!stream)
            return;
        stream->SetPort(uint32_t(m_connect.port));
        CURL* h = stream->Handle()->handle;
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CNotifyProcess::OnWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, long(m_streamSeconds));
        curl_easy_setopt(h, CURLOPT_URL,
                         (stream->BaseUrl() + "/cgi-bin/notify.cgi?clientVer=1&sid=" +
                          CRestTXRX::UrlEncode(m_connect.sid))
                             .c_str());
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop.load())
                return;
            m_pending.push_back(stream);
        }
        m_framer.Reset();
        ++m_connections;
        logLine(stream->Log(), "[SEND]" + std::to_string(g_noticeNumber.load()) + "[GET]\r" + stream->BaseUrl() +
                                   "/cgi-bin/notify.cgi?clientVer=1");
        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        int32_t result = -6;
        if (code == CURLE_OPERATION_TIMEDOUT && status == 200)
            result = 0; // the normal end of a stream
        else if (status >= 300 && status <= 399)
            result = -13;
        if (m_stop.load())
            return;
        if (result < 0) {
            // Sleep in small steps so that Stop is not kept waiting.
            const auto until = std::chrono::steady_clock::now() + m_retryPause;
            while (!m_stop.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        CancelPending();
    }
}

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

uint32_t CNotifyProcess::ParseNotifyEvent(const char* text, RealtimeEvent::LogObj& event)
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
    event.source_kind = 0; // pushed
    if (const JsonValue* v = JsonObjGetNoCase(data, "eventID"); v && v->IsNumber())
        event.event_id = JsonGetInt32(v);
    if (const JsonValue* v = JsonObjGetNoCase(data, "level"); v && v->IsNumber()) {
        const int32_t level = JsonGetInt32(v);
        event.level = level == 1 ? 2 : level == 2 ? 1 : level == 4 ? 0 : -1;
    } else {
        event.level = -1;
    }
    if (const JsonValue* v = JsonObjGetNoCase(data, "ch"); v && v->IsNumber())
        event.channel_number = JsonGetInt32(v) - 1;
    if (const JsonValue* v = JsonObjGetNoCase(data, "time"); v && v->IsString()) {
        const QDateTime t = QDateTime::fromString(QString::fromUtf8(v->GetString()), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (t.isValid())
            event.date_time = uint64_t(t.toMSecsSinceEpoch());
    }
    if (const JsonValue* v = JsonObjGetNoCase(data, "msg"); v && v->IsString())
        event.message = v->GetString();
    return 0;
}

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
    auto event = std::make_shared<RealtimeEvent::LogObj>();
    if (ParseNotifyEvent(notice.c_str(), *event) != 0)
        return;
    if (m_sink)
        m_sink->OnLogReceived({event});
}
