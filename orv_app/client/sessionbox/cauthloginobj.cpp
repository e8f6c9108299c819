#include "cauthloginobj.h"

CAuthLoginObj::CAuthLoginObj(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry, IArdunAgent* agent,
                             int32_t nasOsType)
    : m_entry(std::move(entry)), m_agent(agent), m_nasOsType(nasOsType)
{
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
            r = m_agent->Login(id, true, login);
            sid = QString::fromStdString(login->auth_sid);
            twoStep = QString::fromStdString(login->ztoken);
        }
    }
    if (r != 0)
        sid.clear();
    emit sendSID(r, sid, twoStep);
    emit finished();
}
