/*
 * Follows one deep-search job on a server from its first poll until it is deleted there, without
 * blocking. pass() is the head of the loop: it checks for a stop, the deadline and stale polls,
 * then polls; onPoll() fetches new result parts or sleeps and comes back to pass(). Every way out
 * goes through endLoop(), which cancels if needed, deletes the job and lets finish() report once.
 * m_busy marks a command in flight, and m_wait numbers the sleeps so that an outdated one does
 * nothing when it wakes.
 */
#include "automationdeepsearchjob.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include "automationhttp.h"
#include "dataservice/zoltdataservice.h"

namespace automationdata {
namespace {

using namespace deepsearchjob;

// Readings count from the clock's own start and mean something only as differences; the runner
// subtracts its own start time. Changes of the wall clock do not disturb a budget where Qt has a
// monotonic source.
class SystemClock : public DeepSearchClock {
public:
    SystemClock() { m_clock.start(); }
    qint64 nowMs() override { return m_clock.elapsed(); }
    void sleep(int ms, QObject* context, std::function<void()> next) override
    {
        // Qt drops the call if `context` is destroyed before the time is up, so a deleted runner
        // is not called back.
        QTimer::singleShot(ms, context, std::move(next));
    }

private:
    QElapsedTimer m_clock;
};

// Serves two commands: GET reads the job's status, DELETE in release() removes the job.
const QString kPoll = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile");
// One request asks for at most 4 parts, starting at part %2; fetchFrom() repeats it to get the
// rest.
const QString kParts = QStringLiteral("/v2/deepsearch/jobs/%1/results?from=non_mobile&from_part=%2&max_parts=4");
const QString kCancel = QStringLiteral("/v2/deepsearch/jobs/%1/cancel?from=non_mobile");

} // namespace

std::shared_ptr<DeepSearchClock> systemDeepSearchClock()
{
    static const std::shared_ptr<DeepSearchClock> clock = std::make_shared<SystemClock>();
    return clock;
}

// The HTTP request is a POST in all cases; `method` is only a field of the envelope. `done` gets
// true with code 0 on success, false with the server's code on a refusal, and false with code 0
// when the transport failed. Callers tell the two failures apart by that code.
void sendDeepSearchJobCommand(ZoltDataService* service, const QString& channelId, const QString& url,
                              const QString& subject, const QString& cmd, const QString& method, QObject* context,
                              DeepSearchCommandDone done)
{
    const QJsonObject envelope{{QStringLiteral("cmd"), cmd},
                               {QStringLiteral("subject_name"), subject},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("body"), QJsonObject()}};
    runHttpJsonRequest(service->restAccessManager(), HttpPost, QUrl(url), envelope, kCommandBoundMs, context,
                       [service, channelId, cmd, done = std::move(done)](const HttpJsonResult& r) {
                           if (!r.ok) {
                               service->writeNetworkLogByChannelID(
                                   channelId, QStringLiteral("[RECV] search.deep %1 transport error: %2").arg(cmd, r.message));
                               done(false, 0, QJsonObject(), r.message);
                               return;
                           }
                           const quint32 code = readAiErrorCode(r.json.value(QStringLiteral("error_code")));
                           if (code == 0) {
                               done(true, 0, r.json, QString());
                               return;
                           }
                           // The job protocol names it "message"; some services answer "error_message".
                           QString message = r.json.value(QStringLiteral("message")).toString();
                           if (message.isEmpty())
                               message = r.json.value(QStringLiteral("error_message")).toString();
                           done(false, code, r.json, message);
                       });
}

// The runner has no owner: it deletes itself after reporting, so callers should keep the result
// only in a guarded pointer. The budget counts from this call.
DeepSearchJobRunner* DeepSearchJobRunner::start(ZoltDataService* service, const QString& channelId, const QString& url,
                                                const QString& subject, const QString& jobId, int budgetMs, Done done,
                                                std::shared_ptr<DeepSearchClock> clock)
{
    auto* r = new DeepSearchJobRunner;
    r->m_service = service;
    r->m_channelId = channelId;
    r->m_url = url;
    r->m_subject = subject;
    r->m_jobId = jobId;
    r->m_budgetMs = budgetMs;
    r->m_done = std::move(done);
    r->m_clock = clock ? std::move(clock) : systemDeepSearchClock();
    r->m_startMs = r->m_clock->nowMs();
    // Deferred to the event loop, so that the caller has the pointer before anything can be sent
    // or reported.
    QTimer::singleShot(0, r, [r] { r->pass(); });
    return r;
}

// With a command in flight only the flag is set, and the reply's handler ends the loop; otherwise
// it ends here. Repeated calls do nothing.
void DeepSearchJobRunner::stop()
{
    if (m_ending || m_stopRequested)
        return;
    m_stopRequested = true;
    if (!m_busy) {
        ++m_wait; // the wait in progress, if any, no longer goes on
        endLoop();
    }
}

qint64 DeepSearchJobRunner::elapsed() const
{
    return m_clock->nowMs() - m_startMs;
}

void DeepSearchJobRunner::log(const QString& line) const
{
    m_service->writeNetworkLogByChannelID(m_channelId, line);
}

// Example: a sleep takes token 5, then stop() raises m_wait to 6; on waking, 5 no longer matches
// and `next` is not called.
void DeepSearchJobRunner::sleepThen(int ms, void (DeepSearchJobRunner::*next)())
{
    const quint64 token = ++m_wait;
    m_busy = false;
    m_clock->sleep(ms, this, [this, token, next] {
        if (token == m_wait && !m_ending)
            (this->*next)();
    });
}

void DeepSearchJobRunner::pass()
{
    if (m_stopRequested) {
        endLoop();
        return;
    }
    const qint64 now = elapsed();
    // At the deadline the job is cancelled once, yet polling goes on for up to kGraceMs to collect
    // what it has found. The cancel's own result is ignored, and m_cancelSent keeps the next pass
    // from sending another.
    if (!m_cancelSent && now >= m_budgetMs) {
        m_cancelSent = true;
        m_outcome.partial = true;
        log(QStringLiteral("[SEND] search.deep job %1 cancel (client deadline)").arg(m_jobId));
        m_busy = true;
        sendDeepSearchJobCommand(m_service, m_channelId, m_url, m_subject, kCancel.arg(m_jobId), QStringLiteral("POST"),
                                 this, [this](bool, quint32, const QJsonObject&, const QString&) {
                                     m_busy = false;
                                     if (m_stopRequested)
                                         endLoop();
                                     else
                                         pass();
                                 });
        return;
    }
    // No error is set here, so the rows collected so far can still be the answer, marked partial.
    if (m_cancelSent && now >= m_budgetMs + kGraceMs) {
        endLoop();
        return;
    }
    // Applies only after a first good poll; before that, the retry limit in onPoll() ends the
    // loop.
    if (m_hadGoodPoll && now - m_lastGoodPollMs > kNoGoodPollMs) {
        fail(DeepSearchCode::Transient, QStringLiteral("no successful poll for 60 s"));
        endLoop();
        return;
    }
    poll();
}

void DeepSearchJobRunner::poll()
{
    log(QStringLiteral("[SEND] search.deep job %1 poll").arg(m_jobId));
    m_busy = true;
    sendDeepSearchJobCommand(m_service, m_channelId, m_url, m_subject, kPoll.arg(m_jobId), QStringLiteral("GET"), this,
                             [this](bool ok, quint32 code, const QJsonObject& reply, const QString& message) {
                                 onPoll(ok, code, reply, message);
                             });
}

void DeepSearchJobRunner::onPoll(bool ok, quint32 code, const QJsonObject& reply, const QString& message)
{
    m_busy = false;
    if (m_stopRequested) {
        endLoop();
        return;
    }
    if (!ok) {
        // The server no longer has the job. The rows in hand still count, as a partial result.
        if (code == DeepSearchCode::JobGone) {
            m_outcome.partial = true;
            m_gone = true;
            endLoop();
        } else if ((code == 0 || code == DeepSearchCode::Transient) && m_attempts < kMaxBackoffRetries) {
            // The wait doubles with each failure in a row: once, twice, then four times the base.
            const int delay = kBackoffBaseMs << m_attempts;
            ++m_attempts;
            sleepThen(delay, &DeepSearchJobRunner::pass);
        } else {
            // A transport failure has code 0, which finish() would take for success, so it is
            // given a code of its own.
            fail(code == 0 ? DeepSearchCode::Transient : code, message);
            endLoop();
        }
        return;
    }
    m_hadGoodPoll = true;
    m_lastGoodPollMs = elapsed();
    // Only failures in a row count towards the retry limit.
    m_attempts = 0;
    m_status = parseDeepSearchJobStatus(reply.value(QStringLiteral("data")).toObject());
    m_outcome.truncated = m_status.truncated;
    if (isDeepSearchStatusTerminal(m_status.status)) {
        // The job is over, so what remains is drained. The loop ends whether that works or not; a
        // failure has already been recorded by then.
        fetchParts(true, [this](bool) { endLoop(); });
        return;
    }
    // Fetches only when the server reports further parts or more rows than are held.
    if (m_status.nextPart > m_parts.nextPart || m_status.resultCount > m_parts.rows.size()) {
        fetchParts(false, [this](bool fine) {
            if (!fine || m_gone)
                endLoop();
            else
                sleepThen(elapsed() < kFastWindowMs ? kFastPollMs : kSlowPollMs, &DeepSearchJobRunner::pass);
        });
        return;
    }
    sleepThen(elapsed() < kFastWindowMs ? kFastPollMs : kSlowPollMs, &DeepSearchJobRunner::pass);
}

// Starts a fresh retry count; fetchFrom() keeps it across its own retries.
void DeepSearchJobRunner::fetchParts(bool drain, std::function<void(bool)> then)
{
    m_fetchAttempts = 0;
    fetchFrom(drain, std::move(then));
}

// Calls itself from its reply until nothing new comes, handing `then` along. `then` gets false
// only after fail() was called, and is not called at all when a stop ends the loop.
void DeepSearchJobRunner::fetchFrom(bool drain, std::function<void(bool)> then)
{
    const int from = m_parts.nextPart;
    m_busy = true;
    sendDeepSearchJobCommand(
        m_service, m_channelId, m_url, m_subject, kParts.arg(m_jobId).arg(from), QStringLiteral("GET"), this,
        [this, from, drain, then = std::move(then)](bool ok, quint32 code, const QJsonObject& reply,
                                                    const QString& message) mutable {
            m_busy = false;
            if (m_stopRequested) {
                endLoop();
                return;
            }
            if (!ok) {
                // m_busy is false during this wait, so stop() can end the loop at once; the token
                // then keeps the retry from running.
                const auto retry = [&](int delay) {
                    ++m_fetchAttempts;
                    const quint64 token = ++m_wait;
                    m_clock->sleep(delay, this, [this, token, drain, then = std::move(then)]() mutable {
                        if (token == m_wait && !m_ending)
                            fetchFrom(drain, std::move(then));
                    });
                };
                if (code == DeepSearchCode::JobGone) {
                    m_outcome.partial = true;
                    m_gone = true;
                    then(true);
                } else if ((code == 0 || code == DeepSearchCode::Transient) && m_fetchAttempts < kMaxBackoffRetries) {
                    retry(kBackoffBaseMs << m_fetchAttempts);
                } else if (code == DeepSearchCode::FetchRetry && m_fetchAttempts < 1) {
                    // One short retry, and only if this fetch has not been retried since its last
                    // progress.
                    retry(kQuickRetryMs);
                } else {
                    fail(code == 0 ? DeepSearchCode::FetchRetry : code, message);
                    then(false);
                }
                return;
            }
            const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
            const qsizetype rows = data.value(QStringLiteral("results")).toArray().size();
            // Adds the page to m_parts and may advance nextPart, so it must run before the
            // comparison below.
            const qsizetype fresh = parseDeepSearchResultPage(m_parts, data).size();
            log(QStringLiteral("[RECV] search.deep job %1 parts from=%2 rows=%3 next=%4 total=%5")
                    .arg(m_jobId)
                    .arg(from)
                    .arg(rows)
                    .arg(m_parts.nextPart)
                    .arg(m_parts.rows.size()));
            // Again while the parts move on, or while a drain still brings
            // rows not seen before; a server that repeats itself without
            // advancing ends the drain, and so does the end of the grace.
            const bool moved = m_parts.nextPart > from;
            // Example: from 4 to 8 asks again. Staying at 8 asks again only in a drain that
            // brought at least one fresh row.
            const bool again = moved || (drain && rows > 0 && fresh > 0);
            if (again && elapsed() < m_budgetMs + kGraceMs) {
                m_fetchAttempts = 0;
                fetchFrom(drain, std::move(then));
                return;
            }
            then(true);
        });
}

// Only records the error; ending the loop is left to the caller. The code must not be 0.
void DeepSearchJobRunner::fail(quint32 code, const QString& message)
{
    m_outcome.errorCode = code;
    m_outcome.message = message;
}

// Takes effect once and makes any pending sleep void. A job that is gone needs no command; a
// stopped one is cancelled first, unless the deadline already did so; all others are deleted
// directly.
void DeepSearchJobRunner::endLoop()
{
    if (m_ending)
        return;
    m_ending = true;
    ++m_wait;
    if (m_gone) {
        forgetDeepSearchJob(m_jobId);
        finish();
        return;
    }
    if (m_stopRequested && !m_cancelSent) {
        m_cancelSent = true;
        sendDeepSearchJobCommand(m_service, m_channelId, m_url, m_subject, kCancel.arg(m_jobId), QStringLiteral("POST"),
                                 this, [this](bool, quint32, const QJsonObject&, const QString&) { release(); });
        return;
    }
    release();
}

void DeepSearchJobRunner::release()
{
    sendDeepSearchJobCommand(m_service, m_channelId, m_url, m_subject, kPoll.arg(m_jobId), QStringLiteral("DELETE"), this,
                             [this](bool ok, quint32 code, const QJsonObject&, const QString&) {
                                 // If the delete failed for another reason, the job stays on
                                 // record.
                                 if (ok || code == DeepSearchCode::JobGone)
                                     forgetDeepSearchJob(m_jobId);
                                 log(QStringLiteral("[SEND] search.deep job %1 DELETE -> 0x%2")
                                         .arg(m_jobId, QString::number(code, 16)));
                                 finish();
                             });
}

// An error met by the runner goes before one the job reports; rows are handed over only when there
// is neither. The "__part" field is removed so that it does not reach the caller.
void DeepSearchJobRunner::finish()
{
    if (m_outcome.errorCode == 0) {
        if (m_status.errorCode != 0) {
            m_outcome.errorCode = m_status.errorCode;
            m_outcome.message = m_status.errorMessage;
        } else {
            for (const QJsonValue& v : std::as_const(m_parts.rows)) {
                QJsonObject row = v.toObject();
                row.remove(QStringLiteral("__part"));
                m_outcome.rows.append(row);
            }
            m_outcome.ok = true;
        }
    }
    const Done done = std::move(m_done);
    const DeepSearchJobOutcome outcome = m_outcome;
    // Only schedules the deletion, so the object still exists while `done` runs. If `done` leads
    // back to stop() on this runner, m_ending makes that a no-op.
    deleteLater();
    if (done)
        done(outcome);
}

} // namespace automationdata
