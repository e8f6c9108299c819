/*
 * Packs logs and dumps into a zip, files it as a help-desk ticket over HTTPS and deletes the
 * packed files once the attachment is accepted. startReport queues one worker for the new archive
 * and one for each older archive left in the same folder. Workers run one after another on their
 * own threads, and the front of the list is the running one. They never call the callbacks
 * themselves: they queue status pairs, which a timer in the owner takes out one by one, and the
 * Done status starts the next worker.
 */
#include "bug_report.h"

#include "secretsettings.h"
#include "zip_process.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <mutex>

// Shared by the owner's list and the worker through a shared_ptr, so it lives until both have let
// go. The cancel flag is set by the owner and polled by the worker; ticketId goes the other way,
// under the mutex.
struct BugReportWorkerState {
    std::atomic<bool> cancel{false};
    QMutex mutex;
    QString ticketId;
};
using WorkerState = BugReportWorkerState;

namespace {

std::mutex g_reportFactoryMutex;
std::vector<std::unique_ptr<Bug_report>> g_reports; // freed at exit
Bug_report* g_currentReport = nullptr;

// Outcome of one request. When no curl handle could be made, madeRequest is false while code still
// reads CURLE_OK, so callers must test madeRequest before they trust code.
struct Reply {
    CURLcode code = CURLE_OK;
    long http = 0;
    QByteArray body;
    bool cancelled = false;
    bool madeRequest = true;
};

// libcurl's write callback. Returning less than size * n makes libcurl fail the transfer with a
// write error; what was collected before stays in the body. With 4194000 bytes stored, a chunk of
// 500 would pass the 4194304 limit and is rejected.
size_t collectBody(char* data, size_t size, size_t n, void* user)
{
    auto* body = static_cast<QByteArray*>(user);
    // Help-desk replies are small XML documents; a runaway answer is cut.
    if (body->size() + qsizetype(size * n) > 4 * 1024 * 1024)
        return 0;
    body->append(data, qsizetype(size * n));
    return size * n;
}

// Both the connect limit and the stall limit set in perform end with this one code.
bool isTimeout(CURLcode c)
{
    return c == CURLE_OPERATION_TIMEDOUT;
}

} // namespace

// ---- settings ----

QString HelpDeskSettings::path()
{
    return orv::secretSettingsPath("ORV_HELPDESK_SETTINGS", QStringLiteral("helpdesk.ini"));
}

// Failures are reported through the error field, not by the return value. bugReportProcess tests
// it after packing, so bad settings still leave an archive behind. The file is read again for each
// worker.
HelpDeskSettings HelpDeskSettings::load()
{
    HelpDeskSettings s;
    const QString p = path();
    // The file holds the signing secret: refuse one that others can read.
    s.error = orv::ownerOnlySettingsError(p, QStringLiteral("help-desk settings"));
    if (!s.error.isEmpty())
        return s;
    QSettings ini(p, QSettings::IniFormat);
    s.origin = ini.value(QStringLiteral("HelpDesk/Origin")).toString();
    s.apiKey = ini.value(QStringLiteral("HelpDesk/ApiKey")).toString();
    s.secret = ini.value(QStringLiteral("HelpDesk/Secret")).toString();
    s.caFile = ini.value(QStringLiteral("HelpDesk/CaFile")).toString();
    // A missing key gives the default, and text that is no number gives 0, raised here to 1. A
    // zero would make libcurl use its own connect timeout, and in the next setting it would switch
    // the stall check off.
    s.connectTimeoutSeconds = qMax(1, ini.value(QStringLiteral("HelpDesk/ConnectTimeoutSeconds"), 30).toInt());
    s.stallSeconds = qMax(1, ini.value(QStringLiteral("HelpDesk/StallSeconds"), 60).toInt());
    if (!s.origin.startsWith(QLatin1String("https://")) || s.apiKey.isEmpty() || s.secret.isEmpty())
        s.error = QStringLiteral("help-desk settings incomplete (Origin https, ApiKey, Secret)");
    return s;
}

// ---- worker ----

class Bug_reportThreadObject : public QObject {
    Q_OBJECT
public:
    // The owner is held as a plain pointer and must outlive the worker, because post calls into it
    // from the worker's thread.
    Bug_reportThreadObject(Bug_report* owner, std::shared_ptr<WorkerState> state)
        : m_owner(owner), m_state(std::move(state))
    {
    }

    // Filled in by startWorker before the thread starts and read by the worker after that, so they
    // need no lock. An empty ownArchive means "build reportArchive"; otherwise it names an older
    // archive to send as it is.
    QString fullName, email, subject, message, reportArchive, logFolder, dumpFolder, reportTextFile, ownArchive;
    QStringList attachments;
    QString m_kayakoCustomFieldId = QStringLiteral("2599");
    QString m_orvProClientVersion = QStringLiteral("test");
    QString serverVersion = QStringLiteral("test");
    QString salt, signature;
    HelpDeskSettings settings;

signals:
    void finished();

public slots:
    void bugReportProcess();

private:
    void post(int s, int v) { m_owner->postNotify(s, v); }
    bool cancelled() const { return m_state->cancel.load(); }
    void endWith(int status);
    void endQuietly();
    bool zipProcess();
    Reply perform(const QString& path, const QList<QPair<QByteArray, QByteArray>>& fields, int startStatus,
                  bool progress, const char* logLabel);
    QList<QPair<QByteArray, QByteArray>> signing() const;

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow);

    Bug_report* m_owner;
    std::shared_ptr<WorkerState> m_state;
    // Deleted on the early exits, through endQuietly. m_movedFiles is deleted only after the help
    // desk has accepted the attachment, so a failed upload does not cost the user any logs or
    // dumps.
    QStringList m_filesToRemove;
    QStringList m_movedFiles;
    QByteArray m_contents;
    QString m_ticketId, m_postId;
    int m_lastProgress = 0;
};

QList<QPair<QByteArray, QByteArray>> Bug_reportThreadObject::signing() const
{
    return {{"apikey", settings.apiKey.toUtf8()}, {"salt", salt.toUtf8()}, {"signature", signature.toUtf8()}};
}

// Runs inside perform on the worker's thread; a nonzero return makes libcurl abort the transfer.
// libcurl calls this far more often than the percentage changes, so a status is queued only for a
// new value: 512 of 2048 bytes gives 25 once. A total of 0 means the size is not known yet.
int Bug_reportThreadObject::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* self = static_cast<Bug_reportThreadObject*>(user);
    if (self->cancelled())
        return 1;
    if (ultotal > 0) {
        const int percent = int(double(ulnow) / double(ultotal) * 100.0);
        if (percent != self->m_lastProgress) {
            self->m_lastProgress = percent;
            qDebug() << "UploadFileProgress progress:" << percent;
            self->post(FileUploading, percent);
        }
    }
    return 0;
}

// Sends one multipart POST and blocks until it ends. The multi interface is used for a single
// transfer because its loop returns regularly and can look at the cancel flag, which also works
// for requests without a progress callback.
Reply Bug_reportThreadObject::perform(const QString& path, const QList<QPair<QByteArray, QByteArray>>& fields,
                                      int startStatus, bool progress, const char* logLabel)
{
    Reply r;
    CURL* easy = curl_easy_init();
    if (!easy) {
        post(CurlInitalError, -1);
        r.madeRequest = false;
        return r;
    }
    CURLM* multi = curl_multi_init();
    if (!multi) {
        curl_easy_cleanup(easy);
        post(CurlMultiHandelInitalError, -1);
        r.madeRequest = false;
        return r;
    }
    curl_mime* mime = curl_mime_init(easy);
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, name.constData());
        // The explicit length lets a value hold zero bytes, and libcurl makes its own copy of the
        // data.
        curl_mime_data(part, value.constData(), size_t(value.size()));
    }
    // A header name without a value removes the "Expect: 100-continue" that libcurl may add to
    // larger posts, so the upload does not wait for a server that ignores it.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    const QByteArray url = (settings.origin + path).toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    const QByteArray ca = settings.caFile.toLocal8Bit();
    // Without a CA file libcurl keeps its default certificate store; verification stays on either
    // way.
    if (!ca.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(settings.connectTimeoutSeconds));
    // Less than 1 byte per second for stallSeconds ends the transfer as a timeout. There is no
    // limit on the total time, so a large upload over a slow line may take as long as it needs
    // while it keeps moving.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(settings.stallSeconds));
    // Keeps libcurl from using signals for its timeouts, which is required when transfers run
    // outside the main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r.body);
    if (progress) {
        m_lastProgress = 0;
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }
    curl_multi_add_handle(multi, easy);
    post(startStatus, 0);
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    qDebug() << logLabel << int(mc);
    while (running > 0 && !cancelled() && mc == CURLM_OK) {
        // Waits at most 1 s, so a cancel is seen within a second.
        mc = curl_multi_wait(multi, nullptr, 0, 1000, nullptr);
        if (mc != CURLM_OK) {
            qDebug() << "curl_multi_wait() failed, code:" << int(mc);
            break;
        }
        mc = curl_multi_perform(multi, &running);
    }
    r.cancelled = cancelled();
    int left = 0;
    // Stands when no finished message is found, as after a cancel or a failed multi call, so that
    // an unfinished transfer cannot pass for CURLE_OK.
    r.code = CURLE_GOT_NOTHING;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE)
            r.code = msg->data.result;
    }
    // Must be read while the easy handle exists. The handle is then detached from the multi handle
    // before either of them is cleaned up.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.http);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (r.code != CURLE_OK && !r.cancelled)
        qDebug().noquote() << "Bug_reportThreadObject transfer error:" << curl_easy_strerror(r.code) << "http"
                           << r.http;
    return r;
}

void Bug_reportThreadObject::endWith(int status)
{
    post(status, 100);
    endQuietly();
}

// For exits that have already posted their closing status, usually with the value -1; endWith
// would add a second one. The finished signal stops the thread and deletes this object, so nothing
// may follow it.
void Bug_reportThreadObject::endQuietly()
{
    for (const QString& f : std::as_const(m_filesToRemove))
        qDebug().noquote() << "remove file:" << QFile::remove(f) << f;
    emit finished();
}

// Leaves the base64 text of the archive in m_contents for the attachment request. An older archive
// is read unchanged, and no source files are recorded for deletion. False means there is nothing
// to upload.
bool Bug_reportThreadObject::zipProcess()
{
    if (!ownArchive.isEmpty()) {
        QFile f(ownArchive);
        if (!f.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "readFileBase64 cannot open" << ownArchive;
            return false;
        }
        m_contents = f.readAll().toBase64();
        post(FileZiping, 0);
        return !m_contents.isEmpty();
    }
    Izip_process_interface* zip = CreateZipProcess();
    if (!zip) {
        post(ZipInstanceError, -1);
        return false;
    }
    m_filesToRemove.clear();
    post(FileZiping, 0);
    QStringList collected;
    if (!logFolder.isEmpty()) {
        collected << Bug_report::getDirectoryFiles(logFolder, QString())
                  << Bug_report::getDirectoryFiles(logFolder + QStringLiteral("/ArdunDmp"), QString())
                  << Bug_report::getDirectoryFiles(logFolder + QStringLiteral("/ArdunCMSDmp"), QString());
    }
    if (!dumpFolder.isEmpty())
        collected << Bug_report::getDirectoryFiles(dumpFolder, QStringLiteral("dmp"));
    if (!reportTextFile.isEmpty())
        collected << reportTextFile;
    // Attachments join only in this call and are not in collected, so packing a file the user
    // picked does not put it on the deletion lists.
    zip->zipFiles(reportArchive, collected + attachments);
    // Only files that are whole in the closed archive may go; a skipped or
    // cut file stays where it is.
    const QStringList written = zip->writtenFiles();
    ReleaseZipProcess();
    if (written.isEmpty())
        return false;
    for (const QString& f : std::as_const(collected))
        if (written.contains(f))
            m_movedFiles << f;
    // Once the text is inside the closed archive the loose copy can go even if the upload fails,
    // since the archive stays for a later report.
    if (!reportTextFile.isEmpty() && written.contains(reportTextFile))
        m_filesToRemove << reportTextFile;
    QFile f(reportArchive);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Base64 turns 3 bytes into 4, so a 30 MB archive takes 40 MB here and is held until the
    // worker is deleted.
    m_contents = f.readAll().toBase64();
    if (m_contents.isEmpty())
        return false;
    post(FileZiping, 100);
    return true;
}

// Works through packing, ticket, custom fields, attachment and deletion, in that order, because
// the later requests need the ids from the ticket reply. After each request it tests for cancel
// first, then timeout, then the answer itself, so a cancelled transfer is not reported as a
// failure. Every exit emits finished exactly once; without it the thread would never be told to
// stop.
void Bug_reportThreadObject::bugReportProcess()
{
    if (!zipProcess()) {
        qDebug() << "zipProcess FAIL";
        m_filesToRemove.clear(); // nothing went into a closed archive: keep everything
        return endWith(FileUploadFail);
    }
    if (cancelled())
        return endWith(UserCancel);
    if (!settings.error.isEmpty()) {
        qWarning().noquote() << "Bug_reportThreadObject" << settings.error;
        return endWith(FileUploadFail);
    }

    // Ticket.
    QList<QPair<QByteArray, QByteArray>> fields = signing();
    fields << QPair<QByteArray, QByteArray>{"ticketstatusid", "1"}
           << QPair<QByteArray, QByteArray>{"ticketpriorityid", "1"} << QPair<QByteArray, QByteArray>{"autouserid", "1"}
           << QPair<QByteArray, QByteArray>{"email", email.toUtf8()}
           << QPair<QByteArray, QByteArray>{"fullname", fullName.toUtf8()}
           << QPair<QByteArray, QByteArray>{"departmentid", "61"} << QPair<QByteArray, QByteArray>{"tickettypeid", "29"}
           << QPair<QByteArray, QByteArray>{"subject", subject.toUtf8()}
           << QPair<QByteArray, QByteArray>{"contents", message.toUtf8()};
    Reply r = perform(QStringLiteral("/api/index.php?e=/Tickets/Ticket"), fields, KayokoConnecting, false,
                      "getTicketProcess curl_multi_perform mode:");
    if (r.cancelled || cancelled())
        return endWith(UserCancel);
    if (!r.madeRequest || isTimeout(r.code)) {
        post(KayokoConnectingTimeOut, -1);
        return endQuietly();
    }
    // A broken transfer that still delivered some text goes on: it is not parsed, so both ids stay
    // empty and the text is logged with AuthError below.
    if (r.code != CURLE_OK && r.body.isEmpty())
        return endWith(FileUploadFail);
    m_ticketId.clear();
    m_postId.clear();
    QDomDocument doc;
    const bool parsed = r.code == CURLE_OK && r.http >= 200 && r.http < 300 && !r.body.isEmpty() &&
                        bool(doc.setContent(QString::fromUtf8(r.body)));
    if (parsed) {
        // Looks at each child of the root element. The ticket id is an attribute, while the post
        // id is text nested under posts, post and id; a missing level gives a null element and is
        // skipped. If several children match, the last one wins.
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == QLatin1String("ticket")) {
                m_ticketId = e.attribute(QStringLiteral("id"));
                qDebug().noquote() << "getTicketID:" << m_ticketId;
            }
            const QDomElement id = e.firstChildElement(QStringLiteral("posts"))
                                       .firstChildElement(QStringLiteral("post"))
                                       .firstChildElement(QStringLiteral("id"));
            if (!id.isNull()) {
                m_postId = id.text();
                qDebug().noquote() << "getTicketPostID:" << m_postId;
            }
        }
    }
    if (m_ticketId.isEmpty() || m_postId.isEmpty()) {
        qDebug().noquote() << "Bug_reportThreadObject AuthError:" << QString::fromUtf8(r.body.left(2000)) << "http"
                           << r.http;
        post(AuthError, -1);
        qDebug() << "error to exit bugReportProcess loop";
        return endQuietly();
    }
    {
        // Stored before SetFieldSuccess can be queued, because the owner reads the id when it
        // handles that status.
        QMutexLocker lock(&m_state->mutex);
        m_state->ticketId = m_ticketId;
    }
    post(KayokoAuthOK, 100);

    // Custom fields.
    if (cancelled())
        return endWith(UserCancel);
    qDebug().noquote() << "Bug_reportThreadObject setFieldCURL m_kayakoCustomFieldId:" << m_kayakoCustomFieldId
                       << "m_orvProClientVersion:" << m_orvProClientVersion;
    fields = signing();
    fields << QPair<QByteArray, QByteArray>{"n4qvfih7o1ts[0]", "2289"}
           << QPair<QByteArray, QByteArray>{"n4qvfih7o1ts[1][2289]", m_kayakoCustomFieldId.toUtf8()}
           << QPair<QByteArray, QByteArray>{"t61nlts6q8u6[0]", "308"}
           << QPair<QByteArray, QByteArray>{"t61nlts6q8u6[1][308]", "2112"}
           << QPair<QByteArray, QByteArray>{"xqsqwjowath1", m_orvProClientVersion.toUtf8()}
           << QPair<QByteArray, QByteArray>{"4a09ov7crls8", "N/A"}
           << QPair<QByteArray, QByteArray>{"oh6k95stxbqx", "N/A"}
           << QPair<QByteArray, QByteArray>{"fj9qlpvfqrqr", "2169"};
    // The id comes from the server's reply; encoding keeps a character such as & from starting a
    // new query parameter.
    r = perform(QStringLiteral("/api/index.php?e=/Tickets/TicketCustomField/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(m_ticketId)),
                fields, SetFielding, true, "setFieldProcess curl_multi_perform mode:");
    if (r.cancelled || cancelled())
        return endWith(UserCancel);
    if (!r.madeRequest || isTimeout(r.code)) {
        post(KayokoConnectingTimeOut, -1);
        return endQuietly();
    }
    if (r.code != CURLE_OK || r.http < 200 || r.http >= 300) {
        qDebug() << "error to exit bugReportProcess loop" << r.http;
        return endWith(FileUploadFail);
    }
    qDebug() << "Bug_reportThreadObject Upload File Success";
    post(SetFieldSuccess, 100);

    // Attachment.
    if (cancelled())
        return endWith(UserCancel);
    const QString uploaded = ownArchive.isEmpty() ? reportArchive : ownArchive;
    // The same salt and signature serve all three requests of a worker.
    fields = signing();
    fields << QPair<QByteArray, QByteArray>{"ticketid", m_ticketId.toUtf8()}
           << QPair<QByteArray, QByteArray>{"ticketpostid", m_postId.toUtf8()}
           << QPair<QByteArray, QByteArray>{"filename", QFileInfo(uploaded).fileName().toLocal8Bit()}
           << QPair<QByteArray, QByteArray>{"contents", m_contents};
    r = perform(QStringLiteral("/api/index.php?e=/Tickets/TicketAttachment"), fields, FileUploading, true,
                "uploadFileProcess curl_multi_perform mode:");
    if (r.cancelled || cancelled())
        return endWith(UserCancel);
    if (!r.madeRequest || isTimeout(r.code)) {
        post(FileUploadingTimeOut, -1);
        return endQuietly();
    }
    // Says only that the transfer ended without cancel or timeout; whether the file was accepted
    // is decided next. Unlike the custom-field step, an empty answer counts as a refusal here.
    post(FileUploadThreadReturn, 100);
    if (r.code != CURLE_OK || r.http < 200 || r.http >= 300 || r.body.isEmpty()) {
        qDebug() << "attachment refused, http" << r.http;
        return endWith(FileUploadFail);
    }
    qDebug() << "Bug_reportThreadObject Upload File Success";
    post(FileUploadFinished, 100);

    // Filed: now the packed logs, dumps and the archives may go.
    for (const QString& f : std::as_const(m_movedFiles))
        qDebug().noquote() << "remove file:" << QFile::remove(f) << f;
    if (!ownArchive.isEmpty())
        QFile::remove(ownArchive);
    // When an older archive was sent, the new one has already been deleted by the first worker, so
    // this finds nothing to remove.
    QFile::remove(reportArchive);
    // Has to be the worker's last status: handling it removes the worker from the list, and a
    // later one would be dropped or counted for the next worker.
    post(Done, 100);
    qDebug() << "success to exit bugReportProcess loop";
    emit finished();
}

// ---- owner ----

Bug_report::Bug_report(QObject* parent) : QObject(parent)
{
    // Done before any worker of this object exists, so that libcurl's global set-up is not left to
    // the first curl_easy_init on a worker's thread.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    connect(&m_timer, &QTimer::timeout, this, &Bug_report::OnNotifyTimer);
    // Needs a running event loop in the owner's thread. One status is delivered per tick, so at
    // most about ten per second.
    m_timer.start(100);
}

Bug_report::~Bug_report()
{
    {
        QMutexLocker lock(&m_listMutex);
        // The flags are set before waiting so that a worker in the middle of a transfer leaves its
        // loop within about a second.
        for (const auto& w : m_listThreadStack)
            w->state->cancel = true;
    }
    for (const QPointer<QThread>& t : std::as_const(m_allThreads)) {
        if (t) {
            // The connection from finished to quit is queued to this thread, which is blocked in
            // wait, so quit is called directly. It takes effect once bugReportProcess has
            // returned. Threads already deleted have a null pointer here.
            t->quit();
            t->wait(30000);
        }
    }
}

// Lists one folder without its subfolders, sorted by name ignoring case. The suffix is given
// without a dot, compares case-sensitively and is the part after the last dot, so "a.log.zip"
// counts as "zip". An empty suffix accepts every file, and a missing folder gives an empty list.
QStringList Bug_report::getDirectoryFiles(const QString& folder, const QString& suffix)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        if (!suffix.isEmpty() && fi.suffix() != suffix)
            continue;
        out << fi.filePath();
        qDebug().noquote() << "getDirectoryFiles" << fi.filePath();
    }
    return out;
}

// Keeps unrelated zip files in the report folder from being uploaded and then deleted.
// "x_ClientLog_5.zip" matches; "photos.zip" does not.
bool Bug_report::isReportArchiveName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^.*ClientLog_.*\\.zip$"));
    return pattern.match(fileName).hasMatch();
}

bool Bug_report::startReport(const QString& fullName, const QString& email, const QString& subject,
                             const QString& message, const QString& customFieldValue, const QString& clientVersion,
                             const QString& serverVersion, const QString& reportArchive, const QString& logFolder,
                             const QString& dumpFolder, const QString& reportTextFile, const QStringList& attachments,
                             ReportNotify reportNotify, TicketNotify ticketNotify)
{
    // Call this on the thread that runs the timer: the callbacks and m_values are kept without a
    // lock and are used again in OnNotifyTimer. False means no callback was given or a report is
    // still running.
    if (!reportNotify)
        return false;
    {
        QMutexLocker lock(&m_listMutex);
        if (!m_listThreadStack.empty())
            return false; // one report at a time
    }
    m_reportNotify = std::move(reportNotify);
    m_ticketNotify = std::move(ticketNotify);
    m_values = {fullName,      email,         subject,   message,    customFieldValue, clientVersion,
                serverVersion, reportArchive, logFolder, dumpFolder, reportTextFile,   attachments};
    const QString folder = reportArchive.left(reportArchive.lastIndexOf(QLatin1Char('/')));
    m_pending.clear();
    // Absolute paths are compared so that a new archive already present on disk is not queued a
    // second time as an old one.
    for (const QString& f : getDirectoryFiles(folder, QStringLiteral("zip")))
        if (QFileInfo(f).absoluteFilePath() != QFileInfo(reportArchive).absoluteFilePath() &&
            isReportArchiveName(QFileInfo(f).fileName()))
            m_pending << f;
    m_workerCount = int(m_pending.size()) + 1;
    // Each archive gets an equal part of the progress bar: with two older archives there are three
    // workers and 33.3 percent for each.
    m_share = 100.0f / float(m_workerCount);
    QList<std::shared_ptr<Worker>> made;
    for (int i = 0; i < m_workerCount; ++i) {
        auto w = std::make_shared<Worker>();
        w->state = std::make_shared<WorkerState>();
        made << w;
    }
    {
        // The whole list is filled before the first worker starts, because its length is what the
        // timer handler uses to work out how many archives are done.
        QMutexLocker lock(&m_listMutex);
        for (const auto& w : made)
            m_listThreadStack.push_back(w);
    }
    startWorker(made.first(), QString());
    return true;
}

void Bug_report::startWorker(const std::shared_ptr<Worker>& worker, const QString& ownArchive)
{
    auto* thread = new QThread;
    auto* object = new Bug_reportThreadObject(this, worker->state);
    object->fullName = m_values.fullName;
    object->email = m_values.email;
    object->subject = m_values.subject;
    object->message = m_values.message;
    // An empty value leaves the worker's built-in default in place.
    if (!m_values.customFieldValue.isEmpty())
        object->m_kayakoCustomFieldId = m_values.customFieldValue;
    if (!m_values.clientVersion.isEmpty())
        object->m_orvProClientVersion = m_values.clientVersion;
    if (!m_values.serverVersion.isEmpty())
        object->serverVersion = m_values.serverVersion;
    object->reportArchive = m_values.reportArchive;
    object->logFolder = m_values.logFolder;
    object->dumpFolder = m_values.dumpFolder;
    object->reportTextFile = m_values.reportTextFile;
    object->attachments = m_values.attachments;
    object->ownArchive = ownArchive;
    object->settings = HelpDeskSettings::load();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    // Takes ten characters after the opening brace and drops the dash: "{12345678-9abc-..." gives
    // "123456789". The signature is the HMAC-SHA256 of this salt, keyed with the secret, as base64
    // text.
    object->salt = uuid.mid(1, 10).remove(QLatin1Char('-')).toUpper();
    object->signature =
        QString::fromLatin1(QMessageAuthenticationCode::hash(object->salt.toUtf8(), object->settings.secret.toUtf8(),
                                                             QCryptographicHash::Sha256)
                                .toBase64());
    // Comes after the fields are filled in, since from the start of the thread they belong to the
    // worker. The object has no parent because Qt refuses to move one that has.
    object->moveToThread(thread);
    connect(thread, &QThread::started, object, &Bug_reportThreadObject::bugReportProcess);
    connect(object, &Bug_reportThreadObject::finished, thread, &QThread::quit);
    connect(object, &Bug_reportThreadObject::finished, object, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker->thread = thread;
    // Finished threads delete themselves, which leaves null entries; dropping them keeps the list
    // from growing with each report.
    m_allThreads.removeIf([](const QPointer<QThread>& t) { return t.isNull(); });
    m_allThreads << thread;
    thread->start(QThread::InheritPriority);
}

// Flags only the front worker, the one that is running. Its UserCancel status then clears the
// waiting ones. During packing the flag is not looked at until zipProcess returns.
void Bug_report::cancelReport()
{
    QMutexLocker lock(&m_listMutex);
    if (!m_listThreadStack.empty())
        m_listThreadStack.front()->state->cancel = true;
}

// Collects the same folders as a report but runs on the caller's thread, uploads nothing and
// deletes no source file.
void Bug_report::zipLogs(const QString& archivePath, const QString& logFolder, const QString& dumpFolder)
{
    Izip_process_interface* zip = CreateZipProcess();
    if (!zip)
        return;
    QStringList files = getDirectoryFiles(logFolder, QString());
    files << getDirectoryFiles(logFolder + QStringLiteral("/ArdunDmp"), QString())
          << getDirectoryFiles(logFolder + QStringLiteral("/ArdunCMSDmp"), QString());
    if (!dumpFolder.isEmpty())
        files << getDirectoryFiles(dumpFolder, QStringLiteral("dmp"));
    zip->zipFiles(archivePath, files);
    ReleaseZipProcess();
}

// Called from the worker's thread; statuses reach the callback in the order they were queued here.
void Bug_report::postNotify(int status, int value)
{
    QMutexLocker lock(&m_queueMutex);
    m_queue.append({status, value});
}

void Bug_report::notify(int status, int value)
{
    if (m_reportNotify)
        m_reportNotify(status, value);
}

// Entries are copied out under the locks and the callbacks run with no lock held, so a callback
// may call cancelReport without a deadlock. A status that arrives when the worker list is empty
// belongs to a run that has ended and is dropped.
void Bug_report::OnNotifyTimer()
{
    std::pair<int, int> n;
    {
        QMutexLocker lock(&m_queueMutex);
        if (m_queue.isEmpty())
            return;
        n = m_queue.takeFirst();
    }
    int left = 0;
    std::shared_ptr<Worker> front;
    {
        QMutexLocker lock(&m_listMutex);
        left = int(m_listThreadStack.size());
        if (left)
            front = m_listThreadStack.front();
    }
    if (!m_reportNotify || !front)
        return;
    const auto [status, value] = n;
    qDebug() << "OnNotifyTimer() type:" << status << "progress:" << value << "m_listThreadStack size:" << left;
    const int done = m_workerCount - left;
    switch (status) {
    // Grows by 100 for each finished archive instead of being scaled: the second one reports 100
    // when it begins.
    case FileZiping: notify(FileZiping, done * 100 + value); break;
    // Not passed on. The ticket callback waits for SetFieldSuccess, when the custom fields are in
    // place too.
    case KayokoAuthOK: break;
    case SetFieldSuccess:
        if (m_ticketNotify) {
            QString id;
            {
                QMutexLocker lock(&front->state->mutex);
                id = front->state->ticketId;
            }
            m_ticketNotify(id);
        }
        break;
    // With four workers the share is 25; one finished and the next at 50 percent gives 25 + 12.5,
    // reported as 37.
    case FileUploading: notify(FileUploading, int(float(done) * m_share + float(value) * m_share / 100.0f)); break;
    case Done: {
        QString next;
        std::shared_ptr<Worker> nextWorker;
        {
            // Removing the finished worker makes the next one the front, which pairs it with the
            // oldest waiting archive. The last worker empties both lists before the callback hears
            // Done, so a new report can be started from there.
            QMutexLocker lock(&m_listMutex);
            if (m_listThreadStack.size() <= 1) {
                m_listThreadStack.clear();
                m_pending.clear();
            } else {
                m_listThreadStack.pop_front();
                if (!m_pending.isEmpty()) {
                    nextWorker = m_listThreadStack.front();
                    next = m_pending.takeFirst();
                }
            }
        }
        // left was read before the removal and still counts the finished worker, so 1 means it was
        // the last. Otherwise its full share is reported: the first of four gives 25.
        if (left <= 1) {
            notify(Done, 100);
        } else {
            notify(FileUploading, int(float(done) * m_share + 100.0f * m_share / 100.0f));
            if (nextWorker)
                startWorker(nextWorker, next);
        }
        break;
    }
    default:
        // Clearing the list is what lets startReport accept a new report. CurlInitalError and
        // ZipInstanceError are not in the condition below because the worker posts one of the
        // listed statuses right after them.
        notify(status, value);
        // A run that ended without Done leaves the other archives for the
        // next report.
        if (status == UserCancel || status == FileUploadFail || status == KayokoConnectingTimeOut ||
            status == FileUploadingTimeOut || status == AuthError) {
            QMutexLocker lock(&m_listMutex);
            m_listThreadStack.clear();
            m_pending.clear();
        }
        break;
    }
}

Ibug_report_interface* CreateBugReport()
{
    std::lock_guard<std::mutex> lock(g_reportFactoryMutex);
    g_reports.push_back(std::make_unique<Bug_report>());
    g_currentReport = g_reports.back().get();
    return g_currentReport;
}

// Only forgets the current pointer. The object stays in g_reports, so a worker still running keeps
// a valid owner to post to.
void ReleaseBugReport()
{
    std::lock_guard<std::mutex> lock(g_reportFactoryMutex);
    g_currentReport = nullptr;
}

#include "bug_report.moc"
