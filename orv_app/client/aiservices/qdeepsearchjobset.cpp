/*
 * Runs one search as a group of jobs, one for each target, and merges their signals into a single
 * set of figures and a single completion. A new search first releases the old jobs, then raises
 * the generation number and creates the new ones. Job signals lead to updateAggregates() and
 * onJobDone(), which recompute from all jobs in the list, so ended jobs stay there until
 * releaseAll(). Separately, reconcile() compares the recorded job ids with each server's own list
 * and deletes or forgets what was left behind.
 */
#include "qdeepsearchjobset.h"

#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <memory>

namespace {

const QString kJobSetCmdPath = QStringLiteral("/open_ai/orv_ai_cgi/iva/cmd");

void logFor(const QString& channelId, const QString& line)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLogByChannelID(channelId, line);
}

// Released counts as ended because a finished job moves on to that state as soon as it starts its
// own release.
bool ended(QDeepSearchJob::State s)
{
    return s == QDeepSearchJob::Finished || s == QDeepSearchJob::Failed || s == QDeepSearchJob::Released;
}

} // namespace

QDeepSearchJobSet::QDeepSearchJobSet(QObject* parent) : QObject(parent), m_network(new ZoltHttp1Nam(this)) {}

void QDeepSearchJobSet::resetFigures()
{
    // The range values themselves are not cleared, so they mean something only while their flag is
    // true.
    m_progress = 0;
    m_resultCount = 0;
    m_truncated = false;
    m_hasScannedRange = false;
    m_hasQueryRange = false;
}

// The generation is raised after the old jobs are cut off and before any new job exists, so rows
// arriving after the change belong to the new search. Targets without a subject or channels are
// skipped; if none is left, the search completes with an error and code 0 before this method
// returns.
double QDeepSearchJobSet::startSearch(const QVariantList& targets, const QVariantMap& commonBody,
                                      const QString& searchType)
{
    releaseAll();
    ++m_generation;
    emit generationChanged();
    m_searching = true;
    resetFigures();
    const QJsonObject common = QJsonObject::fromVariantMap(commonBody);
    for (const QVariant& t : targets) {
        const QVariantMap target = t.toMap();
        const QString subject = target.value(QStringLiteral("subject")).toString();
        const QStringList channels = target.value(QStringLiteral("channelIDs")).toStringList();
        if (subject.isEmpty() || channels.isEmpty())
            continue;
        QJsonObject body = common;
        body.insert(QStringLiteral("guids"), QJsonArray::fromStringList(channels));
        // The first channel only chooses the server and the log for the job. All channels of the
        // target go into the body, so they are expected to belong to that one server.
        auto* job = new QDeepSearchJob(m_network, channels.first(), subject, searchType, this);
        // Connected before create(), so that no signal raised during the call is lost.
        connect(job, &QDeepSearchJob::partsArrived, this, &QDeepSearchJobSet::onJobParts);
        connect(job, &QDeepSearchJob::pollUpdated, this, &QDeepSearchJobSet::updateAggregates);
        connect(job, &QDeepSearchJob::jobFinished, this, &QDeepSearchJobSet::onJobDone);
        connect(job, &QDeepSearchJob::jobFailed, this, &QDeepSearchJobSet::onJobDone);
        m_jobs.append(job);
        job->create(body);
    }
    if (!m_jobs.isEmpty()) {
        emit stateChanged();
    } else {
        m_searching = false;
        emit stateChanged();
        emit searchCompleted(true, 0);
    }
    return double(m_generation);
}

void QDeepSearchJobSet::onJobParts(const QVariantList& rows)
{
    // The sender supplies the subject, which the signal does not carry. This works only while the
    // slot is called directly by a job's signal.
    auto* job = qobject_cast<QDeepSearchJob*>(sender());
    m_resultCount += rows.size();
    emit partsArrived(rows, job ? job->subject() : QString());
    emit stateChanged();
}

void QDeepSearchJobSet::updateAggregates()
{
    double sum = 0;
    bool truncated = false;
    bool scanned = false, query = false;
    qint64 from = 0, until = 0;
    for (QDeepSearchJob* job : std::as_const(m_jobs)) {
        const DeepSearchJobStatus& s = job->status();
        // An ended job counts as 100 whatever its last status said, so a failed one cannot hold
        // the average down. With one job ended and another at 40, the progress is (100 + 40) / 2 =
        // 70.
        sum += ended(job->state()) ? 100.0 : s.progress;
        truncated = truncated || s.truncated;
        if (s.hasScannedFrom && s.hasScannedUntil) {
            if (!scanned) {
                from = s.scannedFrom;
                until = s.scannedUntil;
                scanned = true;
            } else {
                // Keeps the span that every reporting job has covered: 10 to 50 and 20 to 60 give
                // 20 to 50. Jobs that lack either bound are left out and do not shrink it.
                from = std::max(from, s.scannedFrom);
                until = std::min(until, s.scannedUntil);
            }
        }
        // The first job in the list that reports both times supplies the query range; the others
        // are not compared with it.
        if (!query && s.hasStartTime && s.hasEndTime) {
            m_queryStart = s.startTime;
            m_queryEnd = s.endTime;
            query = true;
        }
    }
    m_progress = m_jobs.isEmpty() ? 0 : sum / double(m_jobs.size());
    m_truncated = truncated;
    m_hasScannedRange = scanned;
    if (scanned) {
        m_scannedFrom = from;
        m_scannedUntil = until;
    }
    m_hasQueryRange = query;
    emit stateChanged();
}

// Runs at the end of each job, but gets past the loop only when no job is still working, so the
// completion is reported with the last one.
void QDeepSearchJobSet::onJobDone()
{
    updateAggregates();
    for (QDeepSearchJob* job : std::as_const(m_jobs)) {
        if (!ended(job->state()))
            return;
    }
    m_searching = false;
    bool hadError = false;
    quint32 code = 0;
    for (QDeepSearchJob* job : std::as_const(m_jobs)) {
        // A job can finish normally and still carry an error in its status, so both are tested.
        // The first such job in list order supplies the code, its status error going before the
        // last command error. Errors that a retry overcame do not count, since the job is then not
        // Failed.
        if (job->state() == QDeepSearchJob::Failed || job->status().errorCode != 0) {
            hadError = true;
            code = job->status().errorCode ? job->status().errorCode : job->lastErrorCode();
            break;
        }
    }
    emit stateChanged();
    emit searchCompleted(hadError, double(code));
}

// The jobs stay in the list and connected, so rows still being drained arrive and the search
// completes in the usual way.
void QDeepSearchJobSet::cancelAll()
{
    for (QDeepSearchJob* job : std::as_const(m_jobs))
        job->cancel();
}

void QDeepSearchJobSet::releaseAll()
{
    if (m_jobs.isEmpty())
        return;
    // Works on a copy and empties the member first, so the set already counts as empty while the
    // jobs are being released.
    const QList<QDeepSearchJob*> jobs = m_jobs;
    m_jobs.clear();
    for (QDeepSearchJob* job : jobs) {
        // Late rows or an end signal from an old job must not reach the figures of the next
        // search. The releasedJob connection has to be made before release(), which may emit it at
        // once, and deleteLater is needed because the job is then still inside its own method.
        disconnect(job, nullptr, this, nullptr);
        connect(job, &QDeepSearchJob::releasedJob, job, &QObject::deleteLater);
        QPointer<QDeepSearchJob> guard(job);
        // Bounds the wait for the server: a job whose reply does not come within the grace time is
        // destroyed anyway. The guarded pointer covers the usual case, where the job is already
        // gone by then.
        QTimer::singleShot(deepSearchTimings().releaseGraceMs, this, [guard] {
            if (guard)
                guard->deleteLater();
        });
        job->release();
    }
    m_searching = false;
    resetFigures();
    emit stateChanged();
}

void QDeepSearchJobSet::reconcile()
{
    // The flag covers the list requests only; it falls once every group has its answer, even if
    // DELETE commands are still under way.
    if (m_reconcileInFlight)
        return;
    const QJsonArray records = loadDeepSearchJobRecords();
    saveDeepSearchJobRecords(records); // keeps the 24-hour pruning
    if (records.isEmpty())
        return;
    struct Group {
        QString channel, subject;
        QStringList jobs;
    };
    QList<Group> groups;
    // Maps channel and subject to a position in the list, not to an element, because appending may
    // move the elements. Three records for the same pair thus cost one list request instead of
    // three.
    QHash<QString, qsizetype> index;
    for (const QJsonValue& v : records) {
        const QJsonObject r = v.toObject();
        const QString ch = r.value(QLatin1String("ch")).toString();
        const QString subj = r.value(QLatin1String("subj")).toString();
        const QString job = r.value(QLatin1String("job")).toString();
        // The id is inserted into a command path below, so a malformed record is passed over.
        if (ch.isEmpty() || subj.isEmpty() || !isValidDeepSearchJobId(job))
            continue;
        const QString key = ch + QLatin1Char('|') + subj;
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, groups.size());
            groups.append({ch, subj, {}});
        }
        groups[*it].jobs.append(job);
    }
    if (groups.isEmpty())
        return;
    m_reconcileInFlight = true;
    // Counts all groups before the loop starts, so groups without a route, which are done at once,
    // cannot bring it to zero while others have yet to be sent. Each group must call groupDone
    // exactly once on every path, or the flag would stay set and block later runs.
    auto pending = std::make_shared<qsizetype>(groups.size());
    QPointer<QDeepSearchJobSet> self(this);
    auto groupDone = [self, pending] {
        if (--*pending == 0 && self)
            self->m_reconcileInFlight = false;
    };
    ZoltDataService* ds = ZoltDataService::instance();
    for (const Group& g : std::as_const(groups)) {
        const QString url = ds ? ds->formatUrlWithChannelID(g.channel, kJobSetCmdPath, QString()) : QString();
        if (url.isEmpty()) {
            groupDone();
            continue;
        }
        logFor(g.channel, QStringLiteral("[SEND] %1 /v2/deepsearch/jobs reconcile (%2 recorded)")
                              .arg(kJobSetCmdPath)
                              .arg(g.jobs.size()));
        postAiCommand(
            m_network, this, url, g.subject, QStringLiteral("/v2/deepsearch/jobs?from=non_mobile"), QStringLiteral("GET"),
            QJsonObject(), [this, g, url, groupDone](bool ok, quint32 code, const QJsonObject& reply) {
                // A failed list says nothing about which jobs still exist, so the records stay for
                // another run.
                if (!ok) {
                    logFor(g.channel, QStringLiteral("[RECV] %1 /v2/deepsearch/jobs reconcile list failed 0x%2, "
                                                     "records kept")
                                          .arg(kJobSetCmdPath, QString::number(code, 16)));
                    groupDone();
                    return;
                }
                QSet<QString> listed;
                for (const QJsonValue& v : reply.value(QLatin1String("data")).toArray())
                    listed.insert(v.toObject().value(QLatin1String("job_id")).toString());
                int ours = 0, dropped = 0;
                for (const QString& job : g.jobs) {
                    // A recorded job that the server no longer lists needs no DELETE, and its
                    // record can go.
                    if (!listed.contains(job)) {
                        forgetDeepSearchJob(job);
                        ++dropped;
                        continue;
                    }
                    ++ours;
                    const QString cmd = QStringLiteral("/v2/deepsearch/jobs/%1?from=non_mobile").arg(job);
                    // The record is forgotten only when the server confirms the delete or says the
                    // job is gone; after any other error the next run tries again.
                    postAiCommand(m_network, this, url, g.subject, cmd, QStringLiteral("DELETE"), QJsonObject(),
                                  [channel = g.channel, job](bool ok, quint32 code, const QJsonObject&) {
                                      if (ok || code == DeepSearchCode::JobGone)
                                          forgetDeepSearchJob(job);
                                      logFor(channel, QStringLiteral("[RECV] %1 reconcile DELETE %2 -> 0x%3")
                                                          .arg(kJobSetCmdPath, job, QString::number(code, 16)));
                                  });
                }
                logFor(g.channel, QStringLiteral("[RECV] %1 /v2/deepsearch/jobs reconcile: %2 listed, %3 ours "
                                                 "deleted, %4 records dropped, %5 foreign (untouched)")
                                      .arg(kJobSetCmdPath)
                                      .arg(listed.size())
                                      .arg(ours)
                                      .arg(dropped)
                                      .arg(listed.size() - ours));
                groupDone();
            });
    }
}
