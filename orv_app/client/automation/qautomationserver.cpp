#include "automation/qautomationserver.h"

#include <QDebug>

QAutomationServer::QAutomationServer(QObject* parent) : QObject(parent) {}

bool QAutomationServer::start()
{
    qDebug() << "[automation] server not built";
    return false;
}

void QAutomationServer::stop()
{
    m_stopped = true;
}

QJsonObject QAutomationServer::answer(const QJsonValue& id, int* status) const
{
    QJsonObject error;
    if (m_stopped) {
        error = {{"code", -32603}, {"message", "Server shutting down"}};
        if (status)
            *status = 503;
    } else {
        error = {{"code", -32601}, {"message", "Method not found"}};
        if (status)
            *status = 404;
    }
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", error}};
}
