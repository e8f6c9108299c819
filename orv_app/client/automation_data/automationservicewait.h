#pragma once
// One data-service exchange of a rule or schedule operation, in steps: each
// step listens to one answer signal of the data service, bounded by its own
// timer, and the request is issued queued once the step listens. The
// operation's pending reply resolves once (finish); the object is then
// deleted. It is a child of the data service, so the service's end ends the
// exchange unanswered. GUI thread only.

#include <functional>
#include <memory>

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "automation/qautomationbridge.h"
#include "dataservice/zoltdataservice.h"

namespace automationdata {

class ServiceWait : public QObject {
public:
    explicit ServiceWait(ZoltDataService* service)
        : QObject(service), service(service), pending(std::make_shared<QAutomationPendingReply>())
    {
        m_timer.setSingleShot(true);
        // The stated bounds hold: a coarse timer may end a wait up to 5% early.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            disconnect(m_answer);
            if (auto onTimeout = std::exchange(m_onTimeout, nullptr))
                onTimeout();
        });
    }

    // Listens to `signal` with `onAnswer` (which may call step again or
    // finish) for at most `ms`, then runs `request` queued. An answer the
    // slot does not take (it returns false) leaves the step waiting.
    template <typename Signal, typename Slot>
    void step(Signal signal, Slot onAnswer, int ms, std::function<void()> onTimeout, std::function<void()> request)
    {
        disconnect(m_answer);
        m_onTimeout = std::move(onTimeout);
        const int mine = ++m_steps;
        m_answer = connect(service.data(), signal, this, [this, onAnswer, mine](auto... args) {
            if (!onAnswer(args...))
                return;
            // Taken: this step is over unless the slot started another.
            if (m_steps == mine) {
                disconnect(m_answer);
                m_timer.stop();
            }
        });
        m_timer.start(ms);
        QPointer<ZoltDataService> guard(service);
        QMetaObject::invokeMethod(
            this,
            [guard, request = std::move(request)] {
                if (guard)
                    request();
            },
            Qt::QueuedConnection);
    }

    void finish(const QJsonObject& answer)
    {
        if (pending->isResolved())
            return;
        disconnect(m_answer);
        m_timer.stop();
        pending->resolve(answer);
        deleteLater();
    }
    void fail(const QString& code, const QString& message, int status)
    {
        finish(QAutomationServer::ErrorPayload{code, message, status}.toJson());
    }

    QAutomationBridge::OperationResult result() const
    {
        QAutomationBridge::OperationResult r;
        r.pending = pending;
        return r;
    }

    QPointer<ZoltDataService> service;
    std::shared_ptr<QAutomationPendingReply> pending;

private:
    QTimer m_timer;
    QMetaObject::Connection m_answer;
    std::function<void()> m_onTimeout;
    int m_steps = 0;
};

// An operation's error, answered at once.
inline QAutomationBridge::OperationResult failedResult(const QString& code, const QString& message, int status)
{
    QAutomationBridge::OperationResult r;
    r.error = {code, message, status};
    return r;
}

inline QAutomationBridge::OperationResult failedResult(const QAutomationServer::ErrorPayload& error)
{
    QAutomationBridge::OperationResult r;
    r.error = error;
    return r;
}

inline QAutomationBridge::OperationResult serviceMissing()
{
    return failedResult(QStringLiteral("NOT_READY"), QStringLiteral("Data service is not available"), 503);
}

// {success: true, data}, the answer of the rule and schedule operations.
inline QJsonObject successData(const QJsonObject& data)
{
    return {{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
}

} // namespace automationdata
