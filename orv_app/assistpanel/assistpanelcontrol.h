#pragma once
// The report form's controller: attachments and their limits, the ticket's
// subject, message and report text file, and the hand-over to the problem
// report, whose statuses it passes to QML unchanged.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class Ibug_report_interface;

class AssistPanelControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAutoUpload READ isAutoUpload WRITE setIsAutoUpload)
    Q_PROPERTY(int maxFileCount READ maxFileCount WRITE setMaxFileCount)
    Q_PROPERTY(int maxFileSize READ maxFileSize WRITE setMaxFileSize)
    Q_PROPERTY(int totalFileSize READ totalFileSize WRITE setTotalFileSize)
    Q_PROPERTY(int currentFileCount READ currentFileCount WRITE setCurrentFileCount)
    Q_PROPERTY(QString ticketID READ ticketID WRITE setTicketID)
public:
    enum AddFileResult { Success = 0, OverMaxFileCount = 1 };
    Q_ENUM(AddFileResult)
    enum UploadStatus {
        FileZiping = 0,
        KayokoConnecting,
        KayokoAuthOK,
        SetFielding,
        SetFieldSuccess,
        FileUploading,
        FileUploadFinished,
        FileUploadThreadReturn,
        UserCancel,
        Done,
        ParamError,
        ZipInstanceError,
        CurlInitalError,
        CurlMultiHandelInitalError,
        AuthError,
        KayokoConnectingTimeOut,
        FileUploadingTimeOut,
        FileUploadFail,
    };
    Q_ENUM(UploadStatus)

    explicit AssistPanelControl(QObject* parent = nullptr);

    bool isAutoUpload() const { return m_isAutoUpload; }
    void setIsAutoUpload(bool v) { m_isAutoUpload = v; }
    int maxFileCount() const { return m_maxFileCount; }
    void setMaxFileCount(int v) { m_maxFileCount = v; }
    int maxFileSize() const { return m_maxFileSize; }
    void setMaxFileSize(int v) { m_maxFileSize = v; }
    int totalFileSize() const { return m_totalFileSize; }
    void setTotalFileSize(int v) { m_totalFileSize = v; }
    int currentFileCount() const { return m_currentFileCount; }
    void setCurrentFileCount(int v) { m_currentFileCount = v; }
    QString ticketID() const { return m_ticketID; }
    void setTicketID(const QString& v) { m_ticketID = v; }

    Q_INVOKABLE AddFileResult addNewFile(const QStringList& listFiles);
    Q_INVOKABLE void clearUserFilesStack();
    Q_INVOKABLE void appendUserFiles(const QString& strFile, int iFileSize);
    Q_INVOKABLE void setUserData(const QString& strName, const QString& strEmail, const QString& strSubject,
                                 const QString& strMessage, bool view, bool camera, bool emap, bool live, bool playback,
                                 bool timeline, bool fullscreen, bool dualMonitor, bool exportPlayaback, bool other,
                                 const QString& strOther, bool withLogFiles);
    Q_INVOKABLE void zipLogFiles(const QString& strPathName);

    QStringList attachments() const { return m_files; }
    static QString subjectPrefix();
    static QString platformTag() { return QStringLiteral("[Linux]"); }
    // What the last setUserData handed to the problem report.
    QString lastSubject() const { return m_lastSubject; }
    QString lastMessage() const { return m_lastMessage; }
    QString lastReportTextFile() const { return m_lastReportText; }
    QString lastZipPath() const { return m_lastZip; }

signals:
    void notifyStatus(AssistPanelControl::UploadStatus status, int progress);
    void addFileToFileGrid(QVariant jsobjec);

public slots:
    void onAutoUploadDmpFiles();
    void cancelUpload();

private:
    void onBugReportNotify(int type, int progress);
    void onTicketNotify(const QString& ticketId);
    QString systemInformation(const QString& message, const QString& name, const QString& email) const;

    bool m_isAutoUpload = false;
    int m_maxFileCount = 0;
    int m_maxFileSize = 0;
    int m_totalFileSize = 0;
    int m_currentFileCount = 0;
    QString m_ticketID;
    QStringList m_files;
    Ibug_report_interface* m_report = nullptr;
    QString m_lastSubject, m_lastMessage, m_lastReportText, m_lastZip;
};
