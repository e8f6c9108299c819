#pragma once
// Local automation endpoint. The request handling is built with the
// automation subsystem; start-up only needs the stop rule.

#include <QJsonObject>
#include <QObject>

class QAutomationServer : public QObject {
    Q_OBJECT
public:
    explicit QAutomationServer(QObject* parent = nullptr);

    // The request dispatcher is not built yet: always false ("not built").
    bool start();
    // Stops listening. Every request from now on, and every one still pending,
    // is answered with error -32603 "Server shutting down" (status 503).
    void stop();
    bool isStopped() const { return m_stopped; }

    // The JSON-RPC answer to a request with `id`, and its HTTP-like status.
    QJsonObject answer(const QJsonValue& id, int* status) const;

private:
    bool m_stopped = false;
};
