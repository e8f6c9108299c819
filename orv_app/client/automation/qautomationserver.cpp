#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <chrono>

QAutomationServer::QAutomationServer(QObject* parent)
    : QObject(parent), m_rightsSource(std::make_shared<QAutomationRightsSource*>(nullptr))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        m_guiThread = app->thread();
}

QAutomationServer::~QAutomationServer()
{
    // Checks still queued see no source from now on.
    *m_rightsSource = nullptr;
}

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

QJsonObject QAutomationServer::ErrorPayload::toJson() const
{
    return {{"code", code}, {"message", message}, {"httpStatus", httpStatus}};
}

bool QAutomationServer::isErrorObject(const QJsonObject& object)
{
    return object.contains("httpStatus") && object.contains("code") && object.contains("message");
}

namespace {

QAutomationServer::DispatchOutcome outcomeOf(const QJsonObject& returned)
{
    QAutomationServer::DispatchOutcome outcome;
    if (QAutomationServer::isErrorObject(returned)) {
        outcome.state = QAutomationServer::DispatchOutcome::Failed;
        outcome.code = returned.value("code").toString();
        outcome.message = returned.value("message").toString();
        const QJsonValue status = returned.value("httpStatus");
        outcome.httpStatus = status.isDouble() ? status.toInt() : 500;
    } else {
        outcome.state = QAutomationServer::DispatchOutcome::Done;
        outcome.result = returned;
    }
    return outcome;
}

// Shared by the waiting caller and the queued job; whichever lets go last
// frees it.
struct HandOff {
    QMutex mutex;
    QWaitCondition finishedCondition;
    bool finished = false;
    QAutomationServer::DispatchOutcome outcome;
};

} // namespace

QAutomationServer::DispatchOutcome&
QAutomationServer::dispatchOnGuiThread(DispatchOutcome& outcome, std::function<QJsonObject()> job, int waitMs) const
{
    outcome = DispatchOutcome();
    if (!m_guiThread)
        return outcome;
    if (QThread::currentThread() == m_guiThread) {
        outcome = outcomeOf(job());
        return outcome;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != m_guiThread)
        return outcome;

    auto record = std::make_shared<HandOff>();
    const bool posted = QMetaObject::invokeMethod(
        app,
        [record, job = std::move(job)]() {
            DispatchOutcome done = outcomeOf(job());
            QMutexLocker lock(&record->mutex);
            if (record->finished)
                return; // the caller gave up; drop the late outcome
            record->outcome = std::move(done);
            record->finished = true;
            record->finishedCondition.wakeAll();
        },
        Qt::QueuedConnection);
    if (!posted) {
        outcome.state = DispatchOutcome::Failed;
        return outcome;
    }

    QMutexLocker lock(&record->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, waitMs));
    while (!record->finished) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        record->finishedCondition.wait(&record->mutex, QDeadlineTimer(left));
    }
    if (record->finished) {
        outcome = record->outcome;
        return outcome;
    }
    record->finished = true; // abandoned
    outcome.state = DispatchOutcome::TimedOut;
    return outcome;
}

QJsonObject QAutomationServer::marshalError(int state)
{
    if (state == DispatchOutcome::TimedOut)
        return ErrorPayload{"MARSHAL_TIMEOUT", "GUI thread marshal timed out", 504}.toJson();
    return ErrorPayload{"MARSHAL_ERROR", "GUI thread not ready", 503}.toJson();
}

QJsonObject QAutomationServer::outcomeToJson(const DispatchOutcome& outcome)
{
    if (outcome.state == DispatchOutcome::Done)
        return outcome.result;
    if (outcome.state == DispatchOutcome::Failed && !outcome.code.isEmpty())
        return ErrorPayload{outcome.code, outcome.message, outcome.httpStatus}.toJson();
    return marshalError(outcome.state);
}
