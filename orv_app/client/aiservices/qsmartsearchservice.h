#pragma once

// Client of one recording server's smart-search application: availability,
// versions and functions, the server's search tasks (kept in step with the
// data service's background-task list), task commands and results, and the
// server's GPU count. Everything runs on the GUI thread; results reach QML
// through JavaScript callbacks.

#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

class QSmartSearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY availableChanged)
    Q_PROPERTY(QString functions READ functions NOTIFY functionsChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY versionsChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY versionsChanged)
public:
    // Called exactly once per request unless the request is dropped: code (0,
    // the server's error_code, a network error number or -1), message, the
    // reply object (empty on transport or parse errors), HTTP status (0 when
    // nothing was sent).
    using ReplyCallback = std::function<void(qint64, const QString&, const QJsonObject&, int)>;

    static constexpr int kTransferTimeoutMs = 30000;
    static constexpr int kGpuTimeoutMs = 5000;

    // `server` is the recording-server object (guid, status, statusChanged);
    // it is the parent and is not owned.
    explicit QSmartSearchService(QObject* server = nullptr);

    bool available() const;
    void setAvailable(bool on);
    QString functions() const { return m_functions; }
    QString currentVersion() const { return m_currentVersion; }
    QString latestVersion() const { return m_latestVersion; }

    // The last support state the server object computed from its service table.
    bool supported() const { return m_smartSearchSupported; }
    void setSupported(bool on) { m_smartSearchSupported = on; }
    // The server object's manager; every request goes through it.
    void setNetworkManager(QNetworkAccessManager* nam);
    // Shorter time-outs for tests.
    void setTimeouts(int transferMs, int gpuMs)
    {
        m_transferTimeoutMs = transferMs;
        m_gpuTimeoutMs = gpuMs;
    }

    Q_INVOKABLE void requestGpuStatus(QJSValue callback);
    Q_INVOKABLE void checkStatus();
    Q_INVOKABLE void getIvaInfo(QJSValue callback);
    Q_INVOKABLE void queryTaskList();
    Q_INVOKABLE void createTask(QVariantMap params, QJSValue callback);
    Q_INVOKABLE void taskAction(QString taskGuid, QString action, QJSValue callback);
    Q_INVOKABLE void getTaskResult(QString taskGuid, QJSValue callback);

    // Native forms of the calls above, for callers without a JS engine.
    void fetchIvaInfo(ReplyCallback done);
    void createTask(const QVariantMap& params, ReplyCallback done);
    void taskAction(const QString& taskGuid, const QString& action, ReplyCallback done);
    void getTaskResult(const QString& taskGuid, ReplyCallback done);
    void requestGpuStatus(std::function<void(int)> done);

    // Disconnects, aborts and deletes the tracked reply; its callback never runs.
    void dropPendingReply(QPointer<QNetworkReply>& tracked);
    // Both tracked replies (IVA information and task list).
    void dropPendingReplies();

signals:
    void availableChanged();
    void functionsChanged();
    void versionsChanged();

private slots:
    void onAutonomyStatusChanged();

private:
    QString guid() const;
    int serverStatus() const;
    QString smartSearchUrl(const QString& query) const;
    void sendRequest(const QString& serverId, const QString& url, const QString& verb, const QByteArray& body,
                     ReplyCallback done, QPointer<QNetworkReply>* tracking = nullptr);
    void handleReply(QNetworkReply* reply, const ReplyCallback& done, QPointer<QNetworkReply>* tracking);
    void applyIvaInfo(qint64 code, const QJsonObject& reply);
    void applyTaskList(qint64 code, const QJsonObject& reply);
    // A callback into JS (code, message, httpStatus), or none when no engine owns this object.
    ReplyCallback makeJsInvoker(const QJSValue& callback);

    QPointer<QObject> m_server;
    int m_lastAutonomyStatus = -1;
    QPointer<QNetworkReply> m_ivaInfoReply;
    QPointer<QNetworkReply> m_taskListReply;
    bool m_available = false;
    bool m_smartSearchSupported = false;
    QString m_functions;
    QString m_currentVersion;
    QString m_latestVersion;
    QPointer<QNetworkAccessManager> m_nam;
    int m_transferTimeoutMs = kTransferTimeoutMs;
    int m_gpuTimeoutMs = kGpuTimeoutMs;
};
