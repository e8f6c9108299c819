/*
 * Performs one login through an agent, by access token for type 3 and by sign-in parameters
 * otherwise, and reports the outcome by signals even when there is no agent.
 */
#include "cauthloginobj.h"

#include <QByteArray>

namespace {

// RFC 3986 percent-encoding: a stored token or code is one parameter value,
// whatever characters it holds ("&" would otherwise start a parameter).
std::string encoded(const std::string& value)
{
    return QByteArray::fromStdString(value).toPercentEncoding().toStdString();
}

} // namespace

CAuthLoginObj::CAuthLoginObj(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry, IArdunAgent* agent,
                             int32_t nasOsType)
    : m_entry(std::move(entry)), m_agent(agent), m_nasOsType(nasOsType)
{
}

// The first method that is filled in wins: account tokens, then the two-step token, then the
// security code. An entry with none of them gives an empty string. tokenLogin may be null and
// becomes true only for the account tokens.
std::string CAuthLoginObj::LoginParameters(const ArdunAgentData::AutonomyList::AutonomyListObj& entry, bool* tokenLogin)
{
    if (tokenLogin)
        *tokenLogin = false;
    if (entry.zid_login && !entry.zid_account.empty()) {
        if (tokenLogin)
            *tokenLogin = true;
        return "zid_access_token=" + encoded(entry.zid_access_token) + "&zid_user_id=" + encoded(entry.zid_user_id);
    }
    if (!entry.two_step_token.empty())
        return "force_to_check_2sv=1&ztoken=" + encoded(entry.two_step_token);
    if (!entry.security_code.empty())
        return "security_code=" + encoded(entry.security_code);
    return {};
}

void CAuthLoginObj::DoAuthLogin()
{
    const int32_t id = static_cast<int32_t>(++m_requestCounter);
    uint32_t r = 0xFFFFFFFF;
    QString sid, twoStep;
    if (m_agent) {
        if (m_nasOsType == 3) {
            auto tokens = std::make_shared<ArdunAgentData::DarosTokenData>();
            r = m_agent->DarosLogin(id, 0, true, tokens);
            sid = QString::fromStdString(tokens->access_token);
        } else {
            auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
            // auth_sid works both ways: it carries the parameters into Login, and the session id
            // is read from it afterwards.
            if (m_entry)
                login->auth_sid = LoginParameters(*m_entry, &login->use_token_login);
            r = m_agent->Login(id, true, login);
            sid = QString::fromStdString(login->auth_sid);
            twoStep = QString::fromStdString(login->ztoken);
        }
    }
    // On failure the parameters may still be in auth_sid, so sid is emptied, while twoStep is
    // passed on as the agent left it.
    if (r != 0)
        sid.clear();
    emit sendSID(r, sid, twoStep);
    // Always: the owner ends the thread on finished and waits for it.
    emit finished();
}
