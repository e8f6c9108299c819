/*
 * Drives one server-side job through a state machine whose state is re-checked whenever a reply,
 * timer or signal slot could have changed it. Creating yields a job id and starts a chain of
 * single-shot polls. Each poll status may start a fetch chain that reads result parts into a
 * shared buffer, and a terminal status switches to Draining, which fetches until a page brings
 * nothing more. Success, failure and a vanished job meet in finish() or fail(), which signal the
 * owner first and then call release() to delete the job on the server. Recorded ids outlive a lost
 * delete, so a later reconciliation can clean up.
 */
#include "qdeepsearchjob.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

const QString kDeepSearchCmdPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");

// Gives bare lower-case digits, so the callers write the 0x themselves: 0xC0040C20 comes out as
// c0040c20.
QString hex(quint32 code)
{
    return QString::number(code, 16);
}

QString yn(bool v)
{
    return v ? QStringLiteral("y") : QStringLiteral("n");
}

// Rows for QML: maps without the buffer's part tag.
QVariantList toQml(const QJsonArray& rows)
{
    QVariantList out;
    out.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        QJsonObject row = v.toObject();
        row.remove(QStringLiteral("__part"));
        out.append(row.toVariantMap());
    }
    return out;
}

} // namespace

QDeepSearchJob::QDeepSearchJob(QNetworkAccessManager* nam, const QString& channelId, const QString& subject,
                               const QString& searchType, QObject* parent)
    : QObject(parent), m_network(nam), m_channelId(channelId), m_subject(subject), m_searchType(searchType)
{
    // Without a data service the URL stays empty, and sendCommand() then answers every command
    // with a failure instead of sending it.
    if (ZoltDataService* ds = ZoltDataService::instance())
        m_commandUrl = ds->formatUrlWithChannelID(m_channelId, kDeepSearchCmdPath, QString());
    // Single shot, because the next poll is armed only after the reply to the last one has been
    // handled. Two polls of one job therefore never overlap, however slow the server is.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &QDeepSearchJob::pollOnce);
}

void QDeepSearchJob::log(const QString& line) const
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(m_channelId, line);
}

// Serves the log lines only; the request itself gets the URL and the command separately.
QString QDeepSearchJob::path(const QString& cmd) const
{
    return kDeepSearchCmdPath + QLatin1Char(' ') + cmd;
}

// Without a route the handler runs before this method returns, so callers must set their in-flight
// flags and state before calling it. Code 0 marks a failure that carries no server code.
void QDeepSearchJob::sendCommand(const QString& cmd, const QString& method, const QJsonObject& body,
                                 AiCommandCallback handler)
{
    if (m_commandUrl.isEmpty() || !m_network) {
        // No server for the channel: the command takes its failure path.
        log(QStringLiteral("[SEND] %1 skipped: no route for channel").arg(path(cmd)));
        handler(false, 0, QJsonObject());
        return;
    }
    postAiCommand(m_network, this, m_commandUrl, m_subject, cmd, method, body, std::move(handler));
}

// The state check lets callers arm the timer without looking: if a slot or a failed command has
// just ended the job, polling does not start again.
void QDeepSearchJob::startPollTimer(int ms)
{
    if (m_state == Running)
        m_pollTimer.start(ms);
}

// ---- create ----

void QDeepSearchJob::create(const QJsonObject& body)
{
    // A retry comes through here too, which is why onCreateReply() puts the state back to Idle
    // before it schedules one.
    if (m_state != Idle)
        return;
    m_createBody = body;
    m_state = Creating;
    // Restarted by each retry, so the fast polling window is measured from the latest create
    // command.
    m_clock.start();
    // Must be set before sending: release() reads it to decide whether an id may still arrive, and
    // the reply handler clears it.
    m_createInFlight = true;
    const QString cmd = QStringLiteral("/v2/deepsearch/%1?from=non_mobile").arg(m_searchType);
    log(QStringLiteral("[SEND] %1\r").arg(path(cmd)) +
        QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    sendCommand(cmd, QStringLiteral("POST"), body,
                [this](bool ok, quint32 code, const QJsonObject& reply) { onCreateReply(ok, code, reply); });
}

// Decides by what the reply holds, in this order: a release that was waiting, a job id, immediate
// results, then an error. The waiting release has to come first because the state is already
// Released and the state check below would drop the id, leaving a job on the server with nobody to
// delete it.
void QDeepSearchJob::onCreateReply(bool ok, quint32 code, const QJsonObject& reply)
{
    m_createInFlight = false;
    const QString cmd = QStringLiteral("/v2/deepsearch/%1?from=non_mobile").arg(m_searchType);
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const QString id = data.value(QLatin1String("job_id")).toString();
    const bool hasId = ok && data.contains(QLatin1String("job_id"));

    if (m_releaseAwaitsCreate) {
        // Released while the command was in flight: a job the server made
        // is recorded first, so that a lost delete is reconciled later.
        m_releaseAwaitsCreate = false;
        if (hasId && isValidDeepSearchJobId(id)) {
            m_jobId = id;
            recordDeepSearchJob(m_channelId, m_subject, id);
            log(QStringLiteral("[RECV] %1 job_id=%2").arg(path(cmd), id));
            sendDelete();
        } else {
            log(QStringLiteral("[RECV] %1 after release, nothing to delete").arg(path(cmd)));
            emit releasedJob();
        }
        return;
    }
    if (m_state != Creating)
        return;

    if (hasId) {
        // The id becomes part of later command paths, so it is checked before it is stored. On
        // rejection m_jobId stays empty, and the release() that follows fail() therefore sends no
        // DELETE.
        if (!isValidDeepSearchJobId(id)) {
            log(QStringLiteral("[RECV] %1 rejected: job_id fails format validation").arg(path(cmd)));
            fail(DeepSearchCode::InvalidJobId, QStringLiteral("job_id failed format validation"));
            return;
        }
        m_jobId = id;
        recordDeepSearchJob(m_channelId, m_subject, id);
        log(QStringLiteral("[RECV] %1 job_id=%2").arg(path(cmd), id));
        m_state = Running;
        // Starts the limit on time without a good poll at the arrival of the id, so a slow create
        // does not use any of it up.
        m_lastGoodPollMs = m_clock.elapsed();
        // Carries out a cancel asked for before the id was known. The state must already be
        // Running, or cancel() would only note the request again. Polling starts all the same,
        // since the job's end is learned from its status.
        if (m_cancelRequested)
            cancel();
        startPollTimer(deepSearchTimings().pollFastMs);
        return;
    }
    if (ok && data.value(QLatin1String("results")).isArray()) {
        // A server that answers at once: nothing to poll, nothing to delete.
        const QJsonArray rows = data.value(QLatin1String("results")).toArray();
        log(QStringLiteral("[RECV] %1 legacy results=%2").arg(path(cmd)).arg(rows.size()));
        m_status.status = QStringLiteral("done");
        m_status.progress = 100;
        m_status.resultCount = rows.size();
        if (!rows.isEmpty())
            emit partsArrived(toQml(rows));
        m_state = Finished;
        emit jobFinished();
        return;
    }
    log(QStringLiteral("[RECV] %1 error 0x%2").arg(path(cmd), hex(code)));
    // Code 0 covers a missing route as well as a reply with neither an id nor results. The delay
    // doubles by shifting: attempts 0, 1 and 2 wait one, two and four times the base, so the
    // command goes out at most four times before the job fails.
    if ((code == 0 || code == DeepSearchCode::Transient) && m_createAttempts < 3) {
        const int delay = deepSearchTimings().backoffBaseMs << m_createAttempts;
        ++m_createAttempts;
        m_state = Idle;
        QPointer<QDeepSearchJob> guard(this);
        const QJsonObject body = m_createBody;
        QTimer::singleShot(delay, this, [guard, body] {
            // A release during the wait moves the state to Released, and the Idle test then keeps
            // the retry from creating a job nobody wants.
            if (guard && guard->m_state == Idle)
                guard->create(body);
        });
        return;
    }
    fail(code ? code : DeepSearchCode::Transient, QStringLiteral("create failed"));
}

// ---- poll ----

void QDeepSearchJob::pollOnce()
{
    if (m_state != Running)
        return;
    // Checked before sending, so a job whose polls keep failing ends here even if the retry
    // verdict would allow more. The last server code is reported in preference to the general one.
    if (m_clock.elapsed() - m_lastGoodPollMs > deepSearchTimings().noGoodPollLimitMs) {
        fail(m_lastErrorCode ? m_lastErrorCode : DeepSearchCode::Transient,
             QStringLiteral("no successful poll for 60 s"));
        return;
    }
    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile").arg(m_jobId);
    log(QStringLiteral("[SEND] %1 poll#%2").arg(path(cmd)).arg(m_pollCount + 1));
    sendCommand(cmd, QStringLiteral("GET"), QJsonObject(),
                [this](bool ok, quint32 code, const QJsonObject& reply) { onPollReply(ok, code, reply); });
}

void QDeepSearchJob::onPollReply(bool ok, quint32 code, const QJsonObject& reply)
{
    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile").arg(m_jobId);
    // The job can leave Running while a poll is under way, for instance through a release or a
    // failed fetch. Applying the late status would start draining a job that has already ended.
    if (m_state != Running) {
        log(QStringLiteral("[RECV] %1 poll reply after leaving Running (state=%2), dropped")
                .arg(path(cmd))
                .arg(int(m_state)));
        return;
    }
    ++m_pollCount;
    if (!ok) {
        m_lastErrorCode = code;
        if (code == DeepSearchCode::JobGone) {
            markGone();
            return;
        }
        log(QStringLiteral("[RECV] %1 poll error 0x%2 (attempt %3)").arg(path(cmd), hex(code)).arg(m_pollAttempts));
        // The verdict gets the number of consecutive failures before this one, 0 for the first,
        // and a good reply resets the count. Only Backoff continues here, while the fetch path
        // retries on every verdict but None.
        const DeepSearchRetry verdict = deepSearchRetryVerdict(code, m_pollAttempts);
        if (verdict.kind == DeepSearchRetry::Backoff) {
            ++m_pollAttempts;
            startPollTimer(verdict.delayMs);
            return;
        }
        fail(code ? code : DeepSearchCode::Transient, QStringLiteral("poll failed"));
        return;
    }
    m_pollAttempts = 0;
    m_lastGoodPollMs = m_clock.elapsed();
    applyStatus(parseDeepSearchJobStatus(reply.value(QLatin1String("data")).toObject()));
}

void QDeepSearchJob::applyStatus(const DeepSearchJobStatus& next)
{
    // Compared before m_status is overwritten. Progress and result count are left out because they
    // move often; every tenth poll is logged anyway, so a long quiet job still leaves a trace.
    const bool changed = next.status != m_status.status || next.sealedParts != m_status.sealedParts ||
                         next.truncated != m_status.truncated || next.errorCode != m_status.errorCode;
    m_status = next;
    if (changed || m_pollCount % 10 == 0) {
        log(QStringLiteral("[RECV] %1 job %2 status=%3 progress=%4 sealed=%5 results=%6 truncated=%7")
                .arg(kDeepSearchCmdPath, m_jobId, m_status.status, QString::number(m_status.progress, 'g', 6))
                .arg(m_status.sealedParts)
                .arg(m_status.resultCount)
                .arg(yn(m_status.truncated)));
    }
    emit pollUpdated();
    if (m_state != Running)
        return; // a slot of pollUpdated ended the job
    if (!isDeepSearchStatusTerminal(m_status.status)) {
        // Two signs of new rows: the server is ahead of the buffer, as with next part 5 against 3,
        // or the result count has grown without a new part. The seen count is remembered so that
        // an unchanged count does not cause a fetch on every poll.
        if (m_status.nextPart > m_buffer.nextPart || m_status.resultCount > m_seenResultCount) {
            m_seenResultCount = m_status.resultCount;
            fetchNext();
        }
        const DeepSearchTimings& t = deepSearchTimings();
        startPollTimer(m_clock.elapsed() < t.fastPollWindowMs ? t.pollFastMs : t.pollSlowMs);
        return;
    }
    // Draining is set before fetching, so a fetch already in flight carries on the drain when its
    // reply arrives, even though fetchNext() returns at once in that case.
    m_state = Draining;
    m_pollTimer.stop();
    log(QStringLiteral("[RECV] %1 job %2 terminal (%3), draining from part %4")
            .arg(kDeepSearchCmdPath, m_jobId, m_status.status)
            .arg(m_buffer.nextPart));
    fetchNext();
}

// ---- result parts ----

void QDeepSearchJob::fetchNext()
{
    if (m_fetchInFlight || (m_state != Running && m_state != Draining))
        return;
    m_fetchInFlight = true;
    const int from = m_buffer.nextPart;
    const QString cmd =
        QStringLiteral("/v2/deepsearch/jobs/%1/results?from=non_mobile&from_part=%2&max_parts=4").arg(m_jobId).arg(from);
    log(QStringLiteral("[SEND] %1").arg(path(cmd)));
    sendCommand(cmd, QStringLiteral("GET"), QJsonObject(),
                [this, from](bool ok, quint32 code, const QJsonObject& reply) { onFetchReply(from, ok, code, reply); });
}

void QDeepSearchJob::onFetchReply(int from, bool ok, quint32 code, const QJsonObject& reply)
{
    m_fetchInFlight = false;
    if (m_state != Running && m_state != Draining)
        return;
    // Parsing may advance the buffer's next part, so its old value is taken first to tell whether
    // the page made progress.
    if (ok) {
        m_fetchAttempts = 0;
        const QJsonObject page = reply.value(QLatin1String("data")).toObject();
        const int before = m_buffer.nextPart;
        const qsizetype pageRows = page.value(QLatin1String("results")).toArray().size();
        const QJsonArray fresh = parseDeepSearchResultPage(m_buffer, page);
        log(QStringLiteral("[RECV] %1 job %2 parts from=%3 rows=%4 new=%5 next=%6 total=%7")
                .arg(kDeepSearchCmdPath, m_jobId)
                .arg(from)
                .arg(pageRows)
                .arg(fresh.size())
                .arg(m_buffer.nextPart)
                .arg(m_buffer.rows.size()));
        if (!fresh.isEmpty())
            emit partsArrived(toQml(fresh));
        // The state is read after the signal, since a slot may have released the job. While
        // draining, a page with rows continues the chain even if all of them are known, and the
        // first page with neither rows nor progress finishes the job. While running, only progress
        // continues it; otherwise the next poll decides.
        if (m_state == Draining) {
            if (pageRows > 0 || m_buffer.nextPart > before)
                fetchNext();
            else
                finish();
        } else if (m_state == Running && m_buffer.nextPart > before) {
            fetchNext();
        }
        return;
    }
    if (code == DeepSearchCode::JobGone) {
        markGone();
        return;
    }
    const QString cmd =
        QStringLiteral("/v2/deepsearch/jobs/%1/results?from=non_mobile&from_part=%2&max_parts=4").arg(m_jobId).arg(from);
    log(QStringLiteral("[RECV] %1 fetch error 0x%2 (attempt %3)").arg(path(cmd), hex(code)).arg(m_fetchAttempts));
    const DeepSearchRetry verdict = deepSearchRetryVerdict(code, m_fetchAttempts);
    if (verdict.kind != DeepSearchRetry::None) {
        ++m_fetchAttempts;
        // fetchNext() checks the state and the in-flight flag again when the timer fires, so a
        // retry that is no longer needed does nothing.
        QTimer::singleShot(verdict.delayMs, this, &QDeepSearchJob::fetchNext);
        return;
    }
    fail(code ? code : DeepSearchCode::FetchRetry, QStringLiteral("fetch parts failed"));
}

// ---- the end ----

void QDeepSearchJob::markGone()
{
    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile").arg(m_jobId);
    log(QStringLiteral("[RECV] %1 job gone (0xC0040C20), keeping %2 fetched rows")
            .arg(path(cmd))
            .arg(m_buffer.rows.size()));
    forgetDeepSearchJob(m_jobId);
    m_gone = true;
    finish();
}

void QDeepSearchJob::cancel()
{
    if (m_state == Idle || m_state == Creating) {
        m_cancelRequested = true;
        return;
    }
    // A draining job has already stopped on the server, so there is nothing left to cancel.
    if (m_state != Running || m_cancelSent)
        return;
    m_cancelSent = true;
    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1/cancel?from=non_mobile").arg(m_jobId);
    log(QStringLiteral("[SEND] %1").arg(path(cmd)));
    // The reply is only logged. The job goes on polling and ends when a poll reports a terminal
    // status, so the rows found up to then are still fetched.
    sendCommand(cmd, QStringLiteral("POST"), QJsonObject(), [this, cmd](bool ok, quint32 code, const QJsonObject& reply) {
        const QJsonObject data = reply.value(QLatin1String("data")).toObject();
        const QJsonValue accepted = data.value(QLatin1String("accepted"));
        log(QStringLiteral("[RECV] %1 ok=%2 error=0x%3 status=%4 accepted=%5")
                .arg(path(cmd), yn(ok), hex(code), data.value(QLatin1String("status")).toString(),
                     accepted.isUndefined() ? QStringLiteral("-")
                                            : (accepted.toBool() ? QStringLiteral("true") : QStringLiteral("false"))));
    });
}

void QDeepSearchJob::finish()
{
    if (m_state == Finished || m_state == Failed || m_state == Released)
        return;
    m_state = Finished;
    m_pollTimer.stop();
    log(QStringLiteral("[RECV] %1 job %2 finished status=%3 rows=%4 truncated=%5 jobError=0x%6")
            .arg(kDeepSearchCmdPath, m_jobId, m_status.status)
            .arg(m_buffer.rows.size())
            .arg(yn(m_status.truncated), hex(m_status.errorCode)));
    // Signalled while the state is still Finished, because release() turns it into Released. A
    // slot that releases the job itself does no harm: the sent flag prevents a second DELETE.
    emit jobFinished();
    release();
}

void QDeepSearchJob::fail(quint32 code, const QString& message)
{
    if (m_state == Finished || m_state == Failed || m_state == Released)
        return;
    // A zero code keeps the last known error rather than wiping it.
    if (code)
        m_lastErrorCode = code;
    m_state = Failed;
    m_pollTimer.stop();
    log(QStringLiteral("[RECV] %1 job %2 FAILED 0x%3: %4")
            .arg(kDeepSearchCmdPath, m_jobId.isEmpty() ? QStringLiteral("-") : m_jobId, hex(m_lastErrorCode), message));
    emit jobFailed();
    release();
}

void QDeepSearchJob::release()
{
    m_pollTimer.stop();
    // A second call while the create reply is outstanding must stay silent. Emitting releasedJob
    // here would let the owner destroy the job before its id is known.
    if (m_releaseAwaitsCreate)
        return;
    const bool createInFlight = m_createInFlight && m_jobId.isEmpty();
    // Failed is kept through the release, because the job set looks for that state later when it
    // decides whether the search had an error.
    if (m_state != Failed)
        m_state = Released;
    if (createInFlight) {
        m_releaseAwaitsCreate = true;
        return;
    }
    if (!m_releaseSent && !m_gone && !m_jobId.isEmpty()) {
        sendDelete();
        return;
    }
    emit releasedJob();
}

void QDeepSearchJob::sendDelete()
{
    // Set before sending, as without a route the handler runs at once and releasedJob is emitted
    // inside this call.
    m_releaseSent = true;
    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile").arg(m_jobId);
    log(QStringLiteral("[SEND] %1 DELETE").arg(path(cmd)));
    sendCommand(cmd, QStringLiteral("DELETE"), QJsonObject(), [this, cmd](bool ok, quint32 code, const QJsonObject&) {
        if (ok || code == DeepSearchCode::JobGone) {
            forgetDeepSearchJob(m_jobId);
            log(QStringLiteral("[RECV] %1 released").arg(path(cmd)));
        } else {
            // releasedJob follows in this case as well, so the owner can drop the object; the kept
            // record is what lets the server's job be found again.
            log(QStringLiteral("[RECV] %1 release failed 0x%2, record kept for reconciliation").arg(path(cmd), hex(code)));
        }
        emit releasedJob();
    });
}
