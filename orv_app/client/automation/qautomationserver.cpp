#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

static QObject* makeGuiRunner(QThread* guiThread);

QAutomationServer::QAutomationServer(QObject* parent)
    : QObject(parent), m_rightsSource(std::make_shared<QAutomationRightsSource*>(nullptr))
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_guiThread = app->thread();
        m_guiRunner = makeGuiRunner(m_guiThread);
    }
    // The endpoint's own methods only; the client's come with
    // installClientMethods().
    registerCoreHandlers();
}

QAutomationServer::~QAutomationServer()
{
    stop();
    // Checks still queued see no source from now on.
    *m_rightsSource = nullptr;
    if (!m_guiRunner)
        return;
    if (m_guiRunner->thread() == QThread::currentThread())
        delete m_guiRunner;
    else
        m_guiRunner->deleteLater();
}

QJsonObject QAutomationServer::ErrorPayload::toJson() const
{
    return {{"code", code}, {"message", message}, {"httpStatus", httpStatus}};
}

void QAutomationPendingReply::resolve(const QJsonObject& returned)
{
    if (m_resolved)
        return;
    m_resolved = true;
    m_value = returned;
    if (auto continuation = std::exchange(m_continuation, nullptr))
        continuation(m_value);
}

void QAutomationPendingReply::onResolved(std::function<void(const QJsonObject&)> continuation)
{
    if (m_resolved)
        continuation(m_value);
    else
        m_continuation = std::move(continuation);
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

} // namespace

// Shared by the waiting caller and the queued job; whichever lets go last
// frees it. Standard primitives: the thread sanitizer follows their waits.
// Not in the unnamed namespace: the runner below holds it, and a named class
// holding an unnamed namespace's type is a warning when this file is built
// in a unity batch. The name is this file's own.
struct QAutomationGuiHandOff {
    std::function<QJsonObject()> job;
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    QAutomationServer::DispatchOutcome outcome;
};

// Lives on the GUI thread and runs the jobs handed to it. Jobs travel through
// its own locked queue, not inside the posted call, so everything a job reads
// is published by a lock the thread sanitizer sees.
class QAutomationGuiRunner : public QObject {
    Q_OBJECT
public:
    void enqueue(std::shared_ptr<QAutomationGuiHandOff> record)
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(record));
    }

public slots:
    void runPending()
    {
        std::deque<std::shared_ptr<QAutomationGuiHandOff>> batch;
        {
            std::lock_guard lock(m_mutex);
            batch.swap(m_pending);
        }
        for (const std::shared_ptr<QAutomationGuiHandOff>& record : batch) {
            QAutomationServer::DispatchOutcome done = outcomeOf(record->job());
            std::lock_guard lock(record->mutex);
            if (record->finished)
                continue; // the caller gave up; drop the late outcome
            record->outcome = std::move(done);
            record->finished = true;
            record->finishedCondition.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<QAutomationGuiHandOff>> m_pending;
};

static QObject* makeGuiRunner(QThread* guiThread)
{
    auto* runner = new QAutomationGuiRunner;
    runner->moveToThread(guiThread);
    return runner;
}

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

    auto* runner = static_cast<QAutomationGuiRunner*>(m_guiRunner);
    if (!runner)
        return outcome;
    auto record = std::make_shared<QAutomationGuiHandOff>();
    record->job = std::move(job);
    runner->enqueue(record);
    const bool posted = QMetaObject::invokeMethod(runner, "runPending", Qt::QueuedConnection);
    if (!posted) {
        outcome.state = DispatchOutcome::Failed;
        return outcome;
    }

    std::unique_lock lock(record->mutex);
    record->finishedCondition.wait_for(lock, std::chrono::milliseconds(qMax(0, waitMs)),
                                       [&record] { return record->finished; });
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

#include "qautomationserver.moc"
