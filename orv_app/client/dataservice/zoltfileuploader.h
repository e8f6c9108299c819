#pragma once

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// Sends one local file to a server CGI as a multipart form and hands back the
// server's answer. Each call blocks its caller while a local event loop runs,
// so a QML screen gets the answer as the return value; the progress of the
// transfer is published through `uploadProgress` meanwhile. One uploader
// carries one transfer at a time; screens create their own.
class ZoltFileUploader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int uploadProgress READ uploadProgress WRITE setUploadProgress NOTIFY uploadProgressChanged)
public:
    enum CGI_QUERY_RESULT {
        QUERY_SUCCESS = 0,
        QUERY_FAILED = 1,
        QUERY_AUTH_FAILED = 2,
        QUERY_FAIL_NEED_SSL = 3,
        QUERY_ABORT = 4,
        QUERY_NO_RESPONSE = 5,
        QUERY_FAILE_IGNORED = 6,
        QUERY_FAILE_GENERAL = 7,
        QUERY_FAILE_LOCK = 8,
        QUERY_FAILE_FORMAT = 9,
        QUERY_FAILE_DOWNGRADE = 10,
        QUERY_FAILE_CODE_SIGNING = 11,
    };
    Q_ENUM(CGI_QUERY_RESULT)

    explicit ZoltFileUploader(QObject* parent = nullptr);
    ~ZoltFileUploader() override;

    int uploadProgress() const { return m_uploadProgress; }
    void setUploadProgress(int percent);

    // The answer text of the CSV upload (form part "importname"), empty when
    // the file is missing or unreadable; a failed request answers with its
    // HTTP status as text.
    Q_INVOKABLE QString uploadCsvToServer(const QString& url, const QString& filePath);

    // The time-out of a firmware upload of `bytes`: a second per 10,000
    // bytes, 10 s for smaller files.
    static int firmwareTimeoutMs(qint64 bytes);
    // The update result a firmware upload's answer names (see uploadFirmwareDaros).
    static CGI_QUERY_RESULT firmwareResult(const QString& answer, int* terminatedStatus);

public slots:
    // Uploads a firmware package to a device API base ending with "/" with
    // the data service's session as bearer token. An answer that is an HTTP
    // status emits asyncCmdTerminated; a JSON answer emits asyncCmdFinish
    // with its "update_result".
    CGI_QUERY_RESULT uploadFirmwareDaros(const QString& url, const QString& imagePath, bool autoReboot);
    // The transfer both uploads use; `pbUseSSL` is unused, `nTimeout` in ms
    // (0 means 10000). Takes ownership of `multiPart`.
    QString postFiletoCGI(const QUrl& url, QHttpMultiPart* multiPart, bool* pbUseSSL, int nTimeout);

    // For tests and callers that sign in elsewhere: the bearer token sent.
    void setBearerToken(const QString& token) { m_bearerToken = token; }
    QVariant lastHttpStatus() const { return m_httpStatus; }

signals:
    void uploadProgressChanged();
    void asyncCmdFinish(ZoltFileUploader::CGI_QUERY_RESULT result);
    void asyncCmdTerminated(int statusCode);

private slots:
    void slotNetworkAccessManagerFinish(QNetworkReply* pReply);
    void uploadProgressUpdated(qint64 bytesSent, qint64 bytesTotal);
    void onSslError(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    QNetworkAccessManager* m_manager = nullptr;
    QEventLoop* m_activeLoop = nullptr;
    QPointer<QNetworkReply> m_reply;
    QVariant m_httpStatus;
    QString m_bearerToken;
    int m_uploadProgress = 0;
    bool m_busy = false;
};
