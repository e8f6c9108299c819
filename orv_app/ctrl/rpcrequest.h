// One automation request built from a parsed command line.
#pragma once

#include "ctrloptions.h"

#include <QJsonObject>
#include <QString>

struct RpcRequest
{
    QString method;          // JSON-RPC method; empty when the options name no method
    QJsonObject params;      // empty object when nothing is sent
    int callTimeoutMs = 5000; // how long the transport waits for the reply
};

// The request for options that passed parseCtrlArguments. No input or output.
RpcRequest buildRpcRequest(const CtrlOptions& options);

// Inserts value under key as a JSON string, only when value is not empty.
void insertNonEmpty(QJsonObject& params, const QString& key, const QString& value);
