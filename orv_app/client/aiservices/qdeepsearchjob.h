#pragma once
// One deep search on one AI service of one server: creates the job on the
// server, polls it, fetches its result parts while it runs and after it
// ends, hands out every new row once, honours a cancel and deletes the job on
// the server when it is done or no longer wanted. Made only by the job set
// (its parent). GUI thread only; every reply and timer has the job as
// context, so none arrives after the job is destroyed.

#include "deepsearchprotocol.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

class QNetworkAccessManager;

class QDeepSearchJob : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, Creating = 1, Running = 2, Draining = 3, Finished = 4, Failed = 5, Released = 6 };
    Q_ENUM(State)

    // `nam` (not owned) sends every command; the commands go to the AI
    // command CGI of the server that records `channelId`.
    QDeepSearchJob(QNetworkAccessManager* nam, const QString& channelId, const QString& subject,
                   const QString& searchType, QObject* parent = nullptr);

    // Sends the create command with `body` (kept for its retries); only in Idle.
    void create(const QJsonObject& body);
    // Asks the server to stop the job; before the job id arrives the cancel
    // is sent as soon as it does. The job then drains what was found.
    void cancel();
    // Stops polling and deletes the job on the server (once). releasedJob
    // follows the delete's reply, or comes at once when nothing is deleted.
    // A job whose create command is in flight waits for its reply: an id
    // that arrives then is recorded and deleted.
    void release();

    State state() const { return m_state; }
    QString channelId() const { return m_channelId; }
    QString subject() const { return m_subject; }
    QString searchType() const { return m_searchType; }
    QString commandUrl() const { return m_commandUrl; }
    QString jobId() const { return m_jobId; }
    const DeepSearchJobStatus& status() const { return m_status; }
    quint32 lastErrorCode() const { return m_lastErrorCode; }
    // Rows fetched so far (the buffer), and rows handed out.
    int bufferedRowCount() const { return int(m_buffer.rows.size()); }
    int emittedRowCount() const { return int(m_buffer.emittedIds.size()); }

signals:
    // New rows, each once, without the buffer's part tag.
    void partsArrived(QVariantList rows);
    void pollUpdated();
    void jobFinished();
    void jobFailed();
    void releasedJob();

private:
    void sendCommand(const QString& cmd, const QString& method, const QJsonObject& body, AiCommandCallback handler);
    void onCreateReply(bool ok, quint32 code, const QJsonObject& reply);
    void pollOnce();
    void onPollReply(bool ok, quint32 code, const QJsonObject& reply);
    void applyStatus(const DeepSearchJobStatus& next);
    void fetchNext();
    void onFetchReply(int from, bool ok, quint32 code, const QJsonObject& reply);
    void markGone();
    void finish();
    void fail(quint32 code, const QString& message);
    void sendDelete();
    void startPollTimer(int ms);
    void log(const QString& line) const;
    QString path(const QString& cmd) const;

    QNetworkAccessManager* m_network;
    QString m_channelId;
    QString m_subject;
    QString m_searchType;
    QString m_commandUrl;
    State m_state = Idle;
    QString m_jobId;
    QJsonObject m_createBody;
    DeepSearchJobStatus m_status;
    DeepSearchResultBuffer m_buffer;
    quint32 m_lastErrorCode = 0;
    int m_pollCount = 0;
    int m_pollAttempts = 0;
    int m_fetchAttempts = 0;
    int m_createAttempts = 0;
    QElapsedTimer m_clock;
    qint64 m_lastGoodPollMs = 0;
    qint64 m_seenResultCount = 0;
    bool m_cancelRequested = false;
    bool m_fetchInFlight = false;
    bool m_cancelSent = false;
    bool m_releaseSent = false;
    bool m_gone = false;
    bool m_createInFlight = false;
    bool m_releaseAwaitsCreate = false; // released while the create command was in flight
    QTimer m_pollTimer;
};
