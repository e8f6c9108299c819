// Asking the agent's instance registry for the running clients, and
// choosing the one a command goes to.
#pragma once

#include "ctrloptions.h"
#include "instancerecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct DiscoveryResult
{
    bool ok = false;
    QString code; // the registry's code, or REGISTRY_UNAVAILABLE / REGISTRY_PROTOCOL_UNSUPPORTED
    QList<InstanceRecord> instances; // newest startedAt first; empty unless ok
};

// Port of the registry: ORV_CTRL_AGENT_REGISTRY_PORT when it holds 1..65535, else 9143.
int registryPort();
// The agent certificate trusted for the registry connection:
// ORV_CTRL_AGENT_CERT_FILE, else the agent's data folder.
QString agentCertificateFile();

// One instance.list query over wss://127.0.0.1:<registryPort()>.
DiscoveryResult discoverRegistryInstances();
// Checks one listed instance and fills record; true when usable.
bool parseRegistryEntry(const QJsonObject& entry, InstanceRecord& record);
// Sorts newest startedAt first (text order).
void sortInstances(QList<InstanceRecord>& instances);
// 0 and record filled, or -20 (none matches) / -37 (several).
int selectRegistryInstance(const QList<InstanceRecord>& instances, const CtrlOptions& options,
                           InstanceRecord& record);
void printInstanceList(const QList<InstanceRecord>& instances, bool json);
void printSelectionError(int code, bool json);
