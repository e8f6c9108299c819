#pragma once
// What the deep-search jobs share: one job command posted in the AI command
// envelope and its answer read, the job status record, result pages merged
// into a per-job buffer without duplicates, the retry rule, job-id
// validation and the local list of jobs this client created and has not
// seen deleted (so that a later run deletes what a crash left on a server).
// The job, the job set and the automation interface's deep search use it.
// GUI thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>

class QNetworkAccessManager;
class QObject;

// AI error codes of the job protocol (unsigned 32-bit).
namespace DeepSearchCode {
// The job no longer exists on the server: polling and fetching end it as
// finished with the rows fetched so far; a delete answered so is done.
constexpr quint32 JobGone = 0xC0040C20u;
// A transient server condition, retried with back-off; also given to a
// create or poll failure that carries no code.
constexpr quint32 Transient = 0xC0040C21u;
// Retried once quickly when fetching results; also given to a fetch failure
// that carries no code.
constexpr quint32 FetchRetry = 0xC0040C23u;
// Set by the client when a create reply's job id fails validation.
constexpr quint32 InvalidJobId = 0xC004000Eu;
} // namespace DeepSearchCode

// The intervals of deep search; tests shorten them. All in milliseconds.
struct DeepSearchTimings {
    int commandTimeoutMs = 30000;    // a job command that gets no answer is aborted
    int pollFastMs = 1000;           // poll interval during the first seconds of a job
    int pollSlowMs = 2500;           // poll interval after that
    int fastPollWindowMs = 5000;     // how long polls use the fast interval
    int backoffBaseMs = 2000;        // back-off retries wait 1, 2 and 4 times this
    int quickRetryMs = 500;          // the one quick retry of a result fetch
    int noGoodPollLimitMs = 60000;   // a running job without a good poll this long fails
    int releaseGraceMs = 35000;      // a released job object is deleted by then at the latest
    qint64 recordMaxAgeMs = 86400000; // job records older than this are dropped (24 h)
};
DeepSearchTimings& deepSearchTimings();
// Milliseconds since the epoch for the job records' time stamps; tests set
// their own clock (an empty function restores the system clock).
void setDeepSearchClock(std::function<qint64()> clock);
qint64 deepSearchNowMs();

// Posts one job command to `url` in the AI command envelope under `subject`
// (always an HTTP POST; the envelope's "method" names `method`). `callback`
// runs exactly once on `context`'s thread with (ok, code, reply object): a
// transport failure, the time-out abort or an answer that is no JSON object
// give (false, 0, {}); otherwise ok is code == 0, the code read from
// "error_code". When `context` is destroyed first the callback never runs.
using AiCommandCallback = std::function<void(bool ok, quint32 code, const QJsonObject& reply)>;
void postAiCommand(QNetworkAccessManager* nam, QObject* context, const QString& url, const QString& subject,
                   const QString& cmd, const QString& method, const QJsonObject& body, AiCommandCallback callback);

// An AI error code: a decimal string or a number, low 32 bits kept; any
// other value (hexadecimal text, missing) reads 0.
quint32 readAiErrorCode(const QJsonValue& value);

// "j-" and 8 to 32 lower-case hexadecimal digits, nothing else.
bool isValidDeepSearchJobId(const QString& id);

struct DeepSearchJobStatus {
    QString status; // "running" while the job runs; other non-empty text is terminal
    double progress = 0; // percent
    qint64 resultCount = 0;
    bool truncated = false; // the server stopped before listing every match
    int sealedParts = 0;
    int activePart = 0;
    int nextPart = 1;
    quint32 errorCode = 0; // from "job_error"
    QString errorMessage;
    bool hasStartTime = false, hasEndTime = false;
    qint64 startTime = 0, endTime = 0; // the query range, ms since the epoch
    bool hasScannedFrom = false, hasScannedUntil = false;
    qint64 scannedFrom = 0, scannedUntil = 0; // how far the scan has got
    QString scanDirection;
};
DeepSearchJobStatus parseDeepSearchJobStatus(const QJsonObject& data);
// True for non-empty text other than exactly "running".
bool isDeepSearchStatusTerminal(const QString& status);

// The rows fetched for one job. Each row carries "__part" while it sits here.
struct DeepSearchResultBuffer {
    QJsonArray rows;
    QSet<QString> emittedIds; // ids already handed out
    int activePart = 0;       // the part still being written when last fetched
    int nextPart = 1;         // the first part to fetch next
};
// Merges one result page; returns the rows never handed out before, in page
// order (still tagged with "__part").
QJsonArray parseDeepSearchResultPage(DeepSearchResultBuffer& buffer, const QJsonObject& page);

struct DeepSearchRetry {
    enum Kind { None, Backoff, Quick };
    Kind kind = None;
    int delayMs = 0;
};
// The retry rule of a failed command after `attempts` retries so far.
DeepSearchRetry deepSearchRetryVerdict(quint32 code, int attempts);

// The local list of jobs this client created and has not seen deleted:
// {"ch", "subj", "job", "ts"} records under "deepSearchJobRecords" in the
// table "experimentFeatures". Loading drops records older than 24 hours
// (and writes nothing back).
QJsonArray loadDeepSearchJobRecords();
void saveDeepSearchJobRecords(const QJsonArray& records);
void recordDeepSearchJob(const QString& channelId, const QString& subject, const QString& jobId);
void forgetDeepSearchJob(const QString& jobId);
