// One running client instance as listed by the agent's registry.
#pragma once

#include <QString>

struct InstanceRecord
{
    QString instanceId;
    QString startedAt;
    QString automationSecret; // never printed, logged or stored
    QString readyState;
    QString ip;
    QString username;
    QString profileGuid;
    qint64 pid = 0;
    int port = 0; // automation port on 127.0.0.1
    bool isLoggedIn = false;
    QString protocolVersion;
};
