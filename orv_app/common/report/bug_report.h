#pragma once
// The problem report: zips the user's logs, dumps and chosen files and files
// them as a help-desk ticket with one attachment (three signed multipart
// requests over libcurl on a worker thread). Notifications reach the caller
// through a 100 ms timer on the thread that made the report object.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>

// Notification numbers (AssistPanel's UploadStatus uses the same values).
enum BugReportStatus {
    FileZiping = 0,
    KayokoConnecting = 1,
    KayokoAuthOK = 2,
    SetFielding = 3,
    SetFieldSuccess = 4,
    FileUploading = 5,
    FileUploadFinished = 6,
    FileUploadThreadReturn = 7,
    UserCancel = 8,
    Done = 9,
    ParamError = 10,
    ZipInstanceError = 11,
    CurlInitalError = 12,
    CurlMultiHandelInitalError = 13,
    AuthError = 14,
    KayokoConnectingTimeOut = 15,
    FileUploadingTimeOut = 16,
    FileUploadFail = 17,
};

// The help desk this installation files tickets with: a 0600 INI file
// ($ORV_HELPDESK_SETTINGS, else $XDG_CONFIG_HOME/ZOLT/helpdesk.ini), group
// [HelpDesk]: Origin (https://…), ApiKey, Secret, CaFile (extra CA, optional),
// ConnectTimeoutSeconds (30), StallSeconds (60: a transfer that moves no byte
// for that long ends).
struct HelpDeskSettings {
    QString origin;
    QString apiKey;
    QString secret;
    QString caFile;
    int connectTimeoutSeconds = 30;
    int stallSeconds = 60;
    QString error; // why the settings are unusable; empty when usable

    static QString path();
    static HelpDeskSettings load();
};

class Ibug_report_interface {
public:
    using ReportNotify = std::function<void(int status, int value)>;
    using TicketNotify = std::function<void(const QString& ticketId)>;

    virtual ~Ibug_report_interface() = default;
    virtual bool startReport(const QString& fullName, const QString& email, const QString& subject,
                             const QString& message, const QString& customFieldValue, const QString& clientVersion,
                             const QString& serverVersion, const QString& reportArchive, const QString& logFolder,
                             const QString& dumpFolder, const QString& reportTextFile, const QStringList& attachments,
                             ReportNotify reportNotify, TicketNotify ticketNotify) = 0;
    virtual void cancelReport() = 0;
    virtual void zipLogs(const QString& archivePath, const QString& logFolder, const QString& dumpFolder) = 0;
};

class Bug_reportThreadObject;
class QThread;
struct BugReportWorkerState;

class Bug_report : public QObject, public Ibug_report_interface {
    Q_OBJECT
public:
    explicit Bug_report(QObject* parent = nullptr);
    ~Bug_report() override;

    bool startReport(const QString& fullName, const QString& email, const QString& subject, const QString& message,
                     const QString& customFieldValue, const QString& clientVersion, const QString& serverVersion,
                     const QString& reportArchive, const QString& logFolder, const QString& dumpFolder,
                     const QString& reportTextFile, const QStringList& attachments, ReportNotify reportNotify,
                     TicketNotify ticketNotify) override;
    void cancelReport() override;
    void zipLogs(const QString& archivePath, const QString& logFolder, const QString& dumpFolder) override;

    // Worker side: queue one notification for the owner's thread.
    void postNotify(int status, int value);

    // Files of `folder` (not recursive, sorted by name ignoring case) whose
    // suffix is exactly `suffix` (any when empty).
    static QStringList getDirectoryFiles(const QString& folder, const QString& suffix);
    // Archives a report leaves behind when its upload fails: the only ".zip"
    // files beside a report archive that a later report retries.
    static bool isReportArchiveName(const QString& fileName);

public slots:
    void OnNotifyTimer();

private:
    struct Worker {
        QThread* thread = nullptr;
        std::shared_ptr<BugReportWorkerState> state;
    };
    struct Values {
        QString fullName, email, subject, message, customFieldValue, clientVersion, serverVersion, reportArchive,
            logFolder, dumpFolder, reportTextFile;
        QStringList attachments;
    };
    void startWorker(const std::shared_ptr<Worker>& worker, const QString& ownArchive);
    void notify(int status, int value);

    ReportNotify m_reportNotify;
    TicketNotify m_ticketNotify;
    Values m_values;
    QStringList m_pending;
    int m_workerCount = 0;
    float m_share = 100.0f;
    QMutex m_listMutex;
    std::list<std::shared_ptr<Worker>> m_listThreadStack;
    QList<QPointer<QThread>> m_allThreads;
    QMutex m_queueMutex;
    QList<std::pair<int, int>> m_queue;
    QTimer m_timer;

    friend class Bug_reportThreadObject;
};

Ibug_report_interface* CreateBugReport();
void ReleaseBugReport();
