#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QFile;
class QTcpSocket;
class QUrl;
class ZoltDataService;

// The client of the recording server's time-lapse service: creates, lists,
// queries, cancels and deletes the server's time-lapse tasks, polls the
// current task every 2 s while asked to, and downloads a finished file from
// the NAS's file manager. The data service owns one and links its list,
// current-task and download signals to the background task list.
//
// Every request authenticates with the data service's session; all of it
// runs on the GUI thread.
class QTimelapseApiClient : public QObject {
    Q_OBJECT
public:
    explicit QTimelapseApiClient(ZoltDataService* service, QObject* parent = nullptr);
    ~QTimelapseApiClient() override;

    // A service reply longer than this fails; a time-lapse answer is a few
    // kilobytes of JSON.
    static constexpr qint64 kMaxServiceReply = 1024 * 1024;
    // A download body up to this size may be the file manager's JSON error.
    static constexpr qsizetype kErrorBodyLimit = 1024;
    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kMaxEmptyPolls = 10;
    static constexpr int kMaxPollFailures = 15;

    Q_INVOKABLE void addTask(QString channelId, int streamId, qint64 startTime, qint64 endTime, int frameRate,
                             int timeCompressRatio, QString outputPath, QString outputFilename);
    Q_INVOKABLE void listTasks();
    Q_INVOKABLE void getCurrentTask();
    Q_INVOKABLE void getTaskInfo(QString taskId);
    Q_INVOKABLE void cancelCurrentTask();
    Q_INVOKABLE void cancelTasks(QStringList taskIds);
    Q_INVOKABLE void deleteTasks(QStringList taskIds);
    Q_INVOKABLE void downloadFile(QString serverPath, QString localPath);
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();

    bool isPolling() const { return m_pollTimer.isActive(); }
    bool isPollPending() const { return m_pollReply != nullptr; }
    // The poll timer's interval (kPollIntervalMs); tests shorten or stretch it.
    void setPollInterval(int ms) { m_pollTimer.setInterval(ms); }
    bool isDownloading() const { return m_sizeReply || m_download; }

    // The free name for `path`: the path itself, else "<folder>/<base> (n)<.suffix>"
    // with the smallest n whose file does not exist.
    static QString freeLocalName(const QString& path);
    // `body` without a leading CGI header block ("Content-..." or "Status:"
    // lines ended by a blank line that starts before byte 512).
    static QByteArray stripCgiHeaders(const QByteArray& body);

signals:
    void addTaskSucceeded(int taskId);
    void addTaskFailed(QString errorMessage);
    void listTasksResult(QJsonObject result);
    void currentTaskResult(QJsonObject result);
    void taskInfoResult(QJsonObject result);
    void cancelTaskSucceeded();
    void cancelTaskFailed(QString errorMessage);
    void deleteTaskSucceeded();
    void deleteTaskFailed(QString errorMessage);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(QString localPath);
    void downloadFailed(QString errorMessage);
    // The file's request has just been written to its socket; tests hold
    // the GUI thread up here.
    void downloadRequestSent();

private:
    using Success = std::function<void(const QJsonObject&)>;
    using Failure = std::function<void(const QString&)>;

    QString serviceUrl(const QString& verb) const;
    QString fileManagerBase() const;
    QNetworkReply* send(const QString& verb, const QByteArray& method, const QString& extraQuery,
                        const QByteArray& body, Success onSuccess, Failure onFailure);
    void handleServiceReply(QNetworkReply* reply, const Success& onSuccess, const Failure& onFailure);
    // POSTs {"task_ids": [...]} to `verb`; the outcome raises one of the two signals.
    void postTaskIds(const QString& verb, const QStringList& taskIds, void (QTimelapseApiClient::*succeeded)(),
                     void (QTimelapseApiClient::*failed)(QString));
    void onPollSucceeded(const QJsonObject& result);
    void onPollFailed(const QString& message);
    void startFileDownload(const QString& folder, const QString& file, const QString& localPath);
    // Sends the file's GET to `url` on a socket of its own.
    void openDownload(const QUrl& url, int redirects);
    void redirectDownload(const QUrl& url, int redirects);
    void onDownloadData();
    void onDownloadClosed();
    // The body's bytes as the response hands them out.
    bool takeBody(const char* data, qsizetype size);
    void finishDownload();
    void failDownload(const QString& message);
    void dropDownload();
    // Ends the file's exchange (m_download) without a signal.
    void closeDownloadSocket();
    QString masked(const QString& url) const;

    ZoltDataService* m_service;
    QNetworkAccessManager* m_network;
    QTimer m_pollTimer;
    QPointer<QNetworkReply> m_pollReply;
    QPointer<QNetworkReply> m_sizeReply;
    // The file's own HTTP/1.1 exchange: its socket and where its response
    // stands.
    struct Download;
    std::unique_ptr<Download> m_download;
    // Counts the downloads begun and ended, so that a handler can tell
    // whether the one it serves is still the current one.
    quint64 m_downloadSerial = 0;
    // The download streams into this file beside the target; it is renamed
    // to the free name when the body is complete and removed otherwise.
    std::unique_ptr<QFile> m_downloadFile;
    QString m_downloadTarget;
    QByteArray m_downloadHead; // the first kErrorBodyLimit bytes of the body
    qint64 m_downloadBytes = 0;
    qint64 m_expectedSize = -1;
    quint32 m_pollFailures = 0;
    quint32 m_emptyPolls = 0;
};
