// Sign-in, session and token operations of the agent.
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "restendpoints.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <random>

using namespace ArdunAgentResult;
using namespace RestEndpoints;

namespace {

std::mutex g_oauthMutex;
std::string g_oauthClientId;
std::string g_oauthClientSecret;

// A pre-built query or form part must not be able to end the request line,
// start a fragment or smuggle a header.
bool safeRequestText(const std::string& text)
{
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '#' || c == '\0')
            return false;
    }
    return true;
}

std::string encodedPassword(const std::string& password)
{
    std::string b64;
    ArdunAgentData::Base64Encode(password, b64);
    return CRestTXRX::UrlEncode(b64);
}

uint32_t redirectCode(const std::string& reply)
{
    if (reply.size() > 8 && reply.find("tethra") != std::string::npos)
        return kRedirected;
    if (reply.size() < 5)
        return kRedirected;
    if (reply.find("https") != std::string::npos)
        return kRedirectedToHttps;
    return kRedirected;
}

bool hasTokenType(const std::string& reply)
{
    ArdunAgentData::JsonDocument doc;
    if (!ArdunAgentData::JsonParseText(reply.c_str(), doc))
        return true; // the reader reports the unreadable reply itself
    std::string type;
    return ArdunAgentData::JsonReadString(&doc, "token_type", type) && !type.empty();
}

} // namespace

int32_t CArdunAgent::XmlTagInt(const std::string& xml, const std::string& tag)
{
    const std::string open = "<" + tag + ">";
    const std::size_t a = xml.find(open);
    if (a == std::string::npos)
        return 0;
    const std::size_t start = a + open.size();
    const std::size_t b = xml.find("</" + tag + ">", start);
    if (b == std::string::npos)
        return 0;
    std::string inner = xml.substr(start, b - start);
    // The value may come as CDATA.
    if (inner.rfind("<![CDATA[", 0) == 0)
        inner = inner.substr(9);
    errno = 0;
    const long long value = std::strtoll(inner.c_str(), nullptr, 10);
    // A value past int32 would wrap into another number: it reads as none.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

void CArdunAgent::SetCenterOAuthClient(const std::string& clientId, const std::string& clientSecret)
{
    std::lock_guard<std::mutex> lock(g_oauthMutex);
    g_oauthClientId = clientId;
    g_oauthClientSecret = clientSecret;
}

uint32_t CArdunAgent::Login(int32_t requestId, bool perform, std::shared_ptr<ArdunAgentData::AuthLoginData> login)
{
    if (!login)
        return kLoginNoRecord;
    if (!perform) {
        login->auth_sid = Session();
        return 0;
    }
    const std::string extra = login->auth_sid;
    if (!safeRequestText(extra))
        return kUnsafeRequestText;

    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;

    std::string mask = encodedPassword(m_password);
    std::string body;
    if (login->use_token_login) {
        body = "serviceKey=1&force_to_check_2sv=1&remme=1&" + extra;
        if (!m_clientId.empty())
            body += "&client_id=" + CRestTXRX::UrlEncode(m_clientId);
        const std::size_t p = extra.find("zid_access_token=");
        if (p != std::string::npos) {
            const std::size_t v = p + 17;
            const std::size_t e = extra.find('&', v);
            mask = extra.substr(v, e == std::string::npos ? std::string::npos : e - v);
        }
    } else {
        body = "user=" + CRestTXRX::UrlEncode(m_userName) + "&serviceKey=1&pwd=" + mask;
        if (!m_clientId.empty())
            body += "&client_id=" + CRestTXRX::UrlEncode(m_clientId);
        if (!extra.empty())
            body += "&" + extra;
        if (login->remember_me)
            body += "&remme=1";
    }
    // The record carries the reply from here on; what came in is in the body.
    login->auth_sid.clear();
    login->ztoken.clear();
    login->username.clear();

    auto finish = [&](uint32_t reader, const std::string& reply) -> uint32_t {
        if (reader == 0 && login->auth_sid.empty())
            reader = kTwoStepForced;
        if (reader == 0)
            UpdateSession(login->auth_sid);
        else if (login->use_token_login)
            login->access_token_ret = XmlTagInt(reply, "access_token_ret");
        return reader;
    };

    std::string reply;
    const int32_t first = RestPostAuthLogin(frame.connection(), std::string(), body, reply, mask);
    if (first < 0 && frame.connection()->certificateRefused)
        return kLoginCertificateUntrusted;
    if (first >= 0) {
        const uint32_t r = finish(ArdunAgentData::ParseAuthLoginReply(reply.c_str(), *login), reply);
        if (login->use_token_login) {
            if (r == 0 || r == kLoginRejected)
                return r;
        } else if (r == 0 || r == kLoginRejected) {
            return r;
        }
        login->auth_sid.clear();
        login->ztoken.clear();
        login->username.clear();
    }

    // Second attempt as GET: servers that ask for two-step verification answer
    // the form only this way. The password then travels in the URL.
    if (!frame.restart())
        return kLoginNoTransfer;
    reply.clear();
    const int32_t second = RestGetAuthLogin(frame.connection(), body, reply, mask);
    if (second >= 0)
        return finish(ArdunAgentData::ParseAuthLoginReply(reply.c_str(), *login), reply);
    if (second == -13)
        return redirectCode(reply);
    return frame.connection()->certificateRefused ? kLoginCertificateUntrusted : kLoginRequestFailed;
}

uint32_t CArdunAgent::Logout(int32_t requestId)
{
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    std::string reply;
    return RestGetAuthLogout(frame.connection(), "logout=1&sid=" + CRestTXRX::UrlEncode(Session()), reply) >= 0
               ? 0
               : kLoginRequestFailed;
}

uint32_t CArdunAgent::UserConfig(int32_t requestId)
{
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    std::mt19937 rng(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::string func;
    for (int i = 0; i < 5; ++i)
        func += kAlphabet[rng() % 62];
    std::string reply;
    if (RestPostUserConfig(frame.connection(), "func=" + func + "&sid=" + CRestTXRX::UrlEncode(Session()), reply) < 0)
        return kLoginRequestFailed;
    return reply.empty() ? 0 : kProbeReplyNotEmpty;
}

uint32_t CArdunAgent::OrvUserQuery(int32_t requestId, bool login, const std::string& computerName,
                                   const std::string& ipAddress)
{
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kUserQueryNoTransfer;
    const std::string query = "sid=" + CRestTXRX::UrlEncode(Session()) + "&act=" + (login ? "login" : "logout") +
                              "&ip=" + CRestTXRX::UrlEncode(ipAddress) +
                              "&comp_name=" + CRestTXRX::UrlEncode(computerName);
    std::string reply;
    const int32_t r = RestGetOrvUser(frame.connection(), query, reply);
    if (r == -13)
        return kRedirected;
    if (r < 0)
        return kUserQueryFailed;
    ArdunAgentData::CommandResult result;
    result.error_code = -1;
    if (const uint32_t code = ArdunAgentData::ParseCommandReply(reply.c_str(), result))
        return code;
    return static_cast<uint32_t>(result.error_code);
}

uint32_t CArdunAgent::DarosLogin(int32_t requestId, int32_t, bool perform,
                                 std::shared_ptr<ArdunAgentData::DarosTokenData> tokens)
{
    if (!tokens)
        return kLoginNoRecord;
    if (!perform) {
        tokens->access_token = Session();
        return 0;
    }
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    const std::string pwd = encodedPassword(m_password);
    // The token service takes the password only in the query of a GET.
    const std::string query = "grant_type=password&username=" + CRestTXRX::UrlEncode(m_userName) + "&password=" + pwd;
    std::string reply;
    const int32_t r = RestGetDarosTokenByPassword(frame.connection(), query, reply, pwd);
    const uint32_t reader = ArdunAgentData::ParseDarosTokenReply(reply.c_str(), *tokens);
    if (r < 0) {
        if (reader != 0)
            return reader;
        if (frame.connection()->certificateRefused)
            return kLoginCertificateUntrusted;
        return r == -13 ? redirectCode(reply) : kLoginRequestFailed;
    }
    if (reader == 0) {
        UpdateSession(tokens->access_token);
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_refreshToken = tokens->refresh_token;
    }
    return reader;
}

uint32_t CArdunAgent::DarosLogout(int32_t requestId)
{
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    const std::string query = "zsauth_type=3&access_token=" + CRestTXRX::UrlEncode(Session()) +
                              "&refresh_token=" + CRestTXRX::UrlEncode(RefreshToken());
    std::string reply;
    return RestGetDarosLogout(frame.connection(), authHeader(), query, reply) >= 0 ? 0 : kLoginRequestFailed;
}

uint32_t CArdunAgent::DarosRefresh(int32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens)
{
    if (!tokens)
        return kLoginNoRecord;
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    const std::string refresh = CRestTXRX::UrlEncode(RefreshToken());
    std::string query = "zsauth_type=3&grant_type=refresh_token&refresh_token=" + refresh;
    if (!m_clientId.empty())
        query += "&client_id=" + CRestTXRX::UrlEncode(m_clientId);
    std::string reply;
    if (RestGetDarosTokenByRefresh(frame.connection(), authHeader(), query, reply, refresh) < 0)
        return kLoginRequestFailed;
    const uint32_t reader = ArdunAgentData::ParseDarosTokenReply(reply.c_str(), *tokens);
    if (reader == 0) {
        UpdateSession(tokens->access_token);
        if (!tokens->refresh_token.empty()) {
            std::lock_guard<std::mutex> lock(m_sessionMutex);
            m_refreshToken = tokens->refresh_token;
        }
    }
    return reader;
}

uint32_t CArdunAgent::takeOAuthReply(const std::string& reply, std::string* token, int32_t* expiry)
{
    if (!hasTokenType(reply))
        return kTokenMissing;
    std::string authorization, refresh;
    int32_t expiresAt = 0;
    const uint32_t reader = ArdunAgentData::ParseOAuthTokenReply(reply.c_str(), authorization, refresh, expiresAt);
    if (reader != 0)
        return reader;
    *token = authorization;
    if (expiry)
        *expiry = expiresAt;
    if (!refresh.empty()) {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_refreshToken = refresh;
    }
    UpdateSession(authorization);
    return 0;
}

uint32_t CArdunAgent::OAuthPasswordLogin(int32_t requestId, bool perform, const std::string& computerName,
                                         std::string* token, int32_t* expiry)
{
    if (!token)
        return kLoginNoRecord;
    if (!perform) {
        *token = Session();
        return 0;
    }
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    std::string id, secret;
    {
        std::lock_guard<std::mutex> lock(g_oauthMutex);
        id = g_oauthClientId;
        secret = g_oauthClientSecret;
    }
    const std::string pwd = encodedPassword(m_password);
    const std::string body = "grant_type=password&username=" + CRestTXRX::UrlEncode(m_userName) + "&password=" + pwd +
                             "&client_id=" + CRestTXRX::UrlEncode(id) +
                             "&client_secret=" + CRestTXRX::UrlEncode(secret) +
                             "&computer_name=" + CRestTXRX::UrlEncode(computerName);
    std::string reply;
    const int32_t r = RestPostAuthToken(frame.connection(), body, reply, pwd);
    if (r == -1)
        return kOAuthRefused;
    if (r < 0)
        return kLoginRequestFailed;
    return takeOAuthReply(reply, token, expiry);
}

uint32_t CArdunAgent::OAuthRefresh(int32_t requestId, std::string* token, int32_t* expiry)
{
    if (!token)
        return kLoginNoRecord;
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    std::string id, secret;
    {
        std::lock_guard<std::mutex> lock(g_oauthMutex);
        id = g_oauthClientId;
        secret = g_oauthClientSecret;
    }
    const std::string refresh = CRestTXRX::UrlEncode(RefreshToken());
    const std::string body = "grant_type=refresh_token&client_id=" + CRestTXRX::UrlEncode(id) +
                             "&client_secret=" + CRestTXRX::UrlEncode(secret) + "&refresh_token=" + refresh;
    std::string reply;
    if (RestPostAuthToken(frame.connection(), body, reply, refresh) < 0)
        return kLoginRequestFailed;
    return takeOAuthReply(reply, token, expiry);
}

uint32_t CArdunAgent::InvalidateToken(int32_t requestId, const std::string& computerName)
{
    RunningRequest frame(*this, requestId);
    if (!frame)
        return kLoginNoTransfer;
    std::string reply;
    return RestInvalidateToken(frame.connection(), authHeader(), "computer_name=" + CRestTXRX::UrlEncode(computerName),
                               reply) >= 0
               ? 0
               : kLoginRequestFailed;
}
