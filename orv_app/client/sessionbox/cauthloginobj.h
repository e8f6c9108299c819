// One login of a member server of the local multi-server list, done on a
// thread of its own so the entity that owns the server's agent never waits for
// the server. The owner moves the object to a thread named "AuthLogin",
// starts DoAuthLogin from the thread's started signal and ends the thread on
// finished.
#pragma once

#include "autonomylist.h"
#include "iardunagent.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class CAuthLoginObj : public QObject {
    Q_OBJECT
public:
    CAuthLoginObj(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry, IArdunAgent* agent,
                  int32_t nasOsType);

    // The extra sign-in parameters of an entry: a cloud account's tokens, a
    // stored two-step token or a security code, each value percent-encoded.
    static std::string LoginParameters(const ArdunAgentData::AutonomyList::AutonomyListObj& entry, bool* tokenLogin);

signals:
    void finished();
    // Once per run, before finished: the agent's result, the session id (or
    // access token) and the two-step verification token (empty when none).
    void sendSID(uint returnCode, QString sid, QString strTwoSVToken);

private slots:
    // Started by the login thread's started signal (a connection by name).
    void DoAuthLogin();

private:
    std::atomic<uint32_t> m_requestCounter{0};
    std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> m_entry;
    IArdunAgent* m_agent;
    int32_t m_nasOsType;
};
