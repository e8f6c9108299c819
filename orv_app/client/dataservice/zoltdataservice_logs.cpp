// Log collection for problem analysis: the client's logs and dumps, the
// server's diagnostic log, or both, packed into one zip archive the operator
// chose. The call blocks its QML caller but keeps the event loop running
// (download, then zip on the pool), so the progress dialog paints and its
// cancel button works.
#include "appstate/globaldata.h"
#include "PrivateFiles.h"
#include "serverautonomy/qardunautonomy.h"
#include "videoplayer/pooltask.h"
#include "zip_process.h"
#include "zoltdataservice.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

namespace {

// The operating-system word of this build in the archive's folder names.
constexpr auto kOsWord = "Linux";

QString networkErrorName(QNetworkReply::NetworkError e)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QString::number(int(e));
}

// Every file directly in `dir` (no sub-folders), in the listing's order;
// with `suffix`, only files whose suffix is exactly that.
void appendFolderFiles(QList<QPair<QString, QString>>& pairs, const QString& dir, const QString& archiveFolder,
               const QString& suffix = QString())
{
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files)
        if (suffix.isEmpty() || f.suffix() == suffix)
            pairs.append({f.absoluteFilePath(), archiveFolder});
}

// A text from a peer used as one folder name inside the archive: separators
// would make it a path ("../" entries escape the folder of whoever unpacks).
QString archiveFolderWord(QString word)
{
    word.replace(QLatin1Char('/'), QLatin1Char('_'));
    word.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return word == QLatin1String("..") || word == QLatin1String(".") ? QStringLiteral("_") : word;
}

} // namespace

QString ZoltDataService::serverLogFileName(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    static const QByteArray kKey("filename=");
    for (const auto& [name, value] : headers) {
        Q_UNUSED(name);
        const qsizetype at = value.indexOf(kKey);
        if (at < 0)
            continue;
        QByteArray rest = value.mid(at + kKey.size());
        const qsizetype next = rest.indexOf(kKey);
        if (next >= 0)
            rest.truncate(next);
        QString text = QString::fromUtf8(rest).trimmed();
        // A quoted name (the usual form) is the text between the quotes;
        // the quotes are no part of the file's name.
        if (text.startsWith(QLatin1Char('"'))) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
            text = close > 0 ? text.mid(1, close - 1) : text.mid(1);
        }
        // Only the last path component: the name never leaves the cache
        // folder, whichever separator the server used.
        const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        text = text.mid(cut + 1);
        if (text == QLatin1String(".") || text == QLatin1String(".."))
            text.clear();
        return text;
    }
    return QString();
}

int ZoltDataService::saveLogFiles(QString filePath, bool withClient, bool withServer)
{
    if (m_logs.running) {
        // The progress dialog is modal; a second call (another QML path, a
        // call from within the nested loops) would share the one cancel flag
        // and file state with the running one.
        qWarning().noquote() << "saveLogFiles refused: a log collection is already running";
        return 0;
    }
    m_logs.running = true;
    QPointer<ZoltDataService> guard(this);
    const int result = collectLogFiles(filePath, withClient, withServer, guard);
    if (guard)
        m_logs.running = false;
    return result;
}

int ZoltDataService::collectLogFiles(const QString& filePath, bool withClient, bool withServer,
                                     const QPointer<ZoltDataService>& guard)
{
    m_logs.cancel.store(false);
    m_logs.serverLogPath.clear();
    qDebug() << "saveLogFiles client:" << withClient << "server:" << withServer << filePath;
    GlobalData* gd = GlobalData::instance();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QList<QPair<QString, QString>> pairs;

    if (withClient && !m_logs.cancel.load() && gd) {
        const QString folder = QStringLiteral("ClientLog_%1_%2_%3").arg(gd->appVersion(), kOsWord, today);
        const QString logDir = gd->logDirPath();
        appendFolderFiles(pairs, logDir, folder);
        appendFolderFiles(pairs, logDir + QStringLiteral("/ArdunDmp"), folder + QStringLiteral("/ArdunDmp"));
        appendFolderFiles(pairs, logDir + QStringLiteral("/ArdunCMSDmp"), folder + QStringLiteral("/ArdunCMSDmp"));
        appendFolderFiles(pairs, gd->dataDirPath() + QStringLiteral("/Dmp"), folder + QStringLiteral("/dmp"),
                  QStringLiteral("dmp"));
        qDebug() << "get client log and dmp file path list finished.";
    }

    IFederateBox* box = m_federateBox.load();
    if (withServer && box && !m_logs.cancel.load()) {
        qDebug() << "start get server log.";
        QArdunAutonomy* server = nullptr;
        if (!m_isFederate && !inLocalMultiServerMode() && m_autonomies.login)
            server = m_autonomies.login;
        else
            server = m_autonomies.table.value(QString());
        if (!server) {
            qDebug() << "no server object for the server log";
            return 0;
        }
        AutonomyConnectInfo record;
        const bool haveRecord = box->GetAutonomyInfo(server->guid().toStdString(), &record) == 0;
        const QString sid = getSessionId();
        QString key;
        if (m_nasOSType == Daros)
            key = QStringLiteral("zsauth_type=3&zsauth_token");
        else if (sid.contains(QLatin1String("ZOLT_JWS")))
            key = QStringLiteral("zsauth_type=1&zsauth_token");
        else if (haveRecord && record.newApi)
            key = QStringLiteral("zsauth_type=0&zsauth_token");
        else
            key = QStringLiteral("sid");
        const QUrl target(QStringLiteral("%1/apis/diagnosis.cgi?%2=%3&nvr_ddb=download")
                              .arg(url(), key, QString::fromLatin1(QUrl::toPercentEncoding(sid))));

        QNetworkAccessManager nam;
        QNetworkRequest request(target);
        request.setTransferTimeout(kServerLogTransferTimeoutMs);
        QNetworkReply* reply = nam.get(request);
        QEventLoop loop;
        connect(this, &ZoltDataService::cancelGetLogs, reply, &QNetworkReply::abort);
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onServerLogDownloaded(reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onServerLogFinished(reply); });
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (!guard) {
            reply->deleteLater();
            return -1; // the data service went away while the log downloaded
        }
        qDebug() << "finished get server log.";
        const QNetworkReply::NetworkError error = reply->error();
        reply->deleteLater();
        if (m_logs.cancel.load()) {
            qDebug() << "user cancel get logs in write server log file.";
            return -1;
        }
        if (error != QNetworkReply::NoError || m_logs.serverLogPath.isEmpty()) {
            qDebug() << "download server log failed, error:" << networkErrorName(error)
                     << "file path:" << m_logs.serverLogPath;
            return 0;
        }
        const QString folder = QStringLiteral("ServerLog_%1_%2").arg(archiveFolderWord(m_merosModelName), today);
        pairs.append({m_logs.serverLogPath, folder});
        qDebug() << "append local sever log file" << m_logs.serverLogPath << folder;
    }

    qDebug() << "start zip log files.";
    bool zipped = false;
    // A writer serves one job (its stop flag is never lowered): a fresh one
    // per call, so a cancelled collection does not stop every later one.
    Izip_process_interface* zip = CreateZipProcess();
    if (zip && !m_logs.cancel.load()) {
        QFutureWatcher<bool> watcher;
        QEventLoop loop;
        connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
        connect(this, &ZoltDataService::cancelGetLogs, &watcher, [zip] { zip->stopZip(); });
        watcher.setFuture(videoplayer::runOnPool(QThreadPool::globalInstance(), [zip, filePath, pairs] {
            return zip->zipFilesWithFolders(filePath, pairs);
        }));
        if (!watcher.isFinished())
            loop.exec();
        watcher.waitForFinished();
        if (!guard)
            return -1;
        if (m_logs.cancel.load()) {
            qDebug() << "user cancel get logs in zip file.";
            // The writer has created the archive and stopped part-way: a
            // cancelled collection leaves no half archive that looks whole.
            QFile::remove(filePath);
            return -1;
        }
        zipped = watcher.result();
        if (!zipped)
            qDebug() << "zip log files failed.";
    }
    qDebug() << "finished zip log files.";
    return zipped ? 1 : 0;
}

void ZoltDataService::onServerLogDownloaded(QNetworkReply* reply)
{
    if (!m_logs.serverLogFile) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString name = serverLogFileName(reply->rawHeaderPairs());
        qDebug() << "server log file name:" << name << "http status:" << status;
        if (status != 200 || name.isEmpty()) {
            qDebug() << "unexpected server log response, abort download.";
            if (reply->error() == QNetworkReply::NoError) // an error reply ends by itself
                reply->abort();
            return;
        }
        GlobalData* gd = GlobalData::instance();
        m_logs.serverLogPath = QStringLiteral("%1/%2").arg(gd ? gd->cacheDirPath() : QDir::tempPath(), name);
        auto* file = new QFile(m_logs.serverLogPath, reply);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qDebug() << "open local server log file failed:" << m_logs.serverLogPath << file->errorString();
            file->deleteLater();
            m_logs.serverLogPath.clear();
            reply->abort();
            return;
        }
        m_logs.serverLogFile = file;
        qDebug() << "open local sever log file name:" << name;
    }
    const QByteArray bytes = reply->readAll();
    if (m_logs.serverLogFile->write(bytes) != bytes.size()) {
        // A short write (disk full) would pack a truncated log as if whole.
        qDebug() << "write local server log file failed:" << m_logs.serverLogFile->errorString();
        m_logs.serverLogPath.clear();
        reply->abort();
    }
}

void ZoltDataService::onServerLogFinished(QNetworkReply* reply)
{
    qDebug() << "download server finished!!!";
    if (reply->error() != QNetworkReply::NoError)
        qDebug() << "download server error!!! code:" << networkErrorName(reply->error()) << reply->errorString();
    if (m_logs.serverLogFile) {
        m_logs.serverLogFile->close();
        m_logs.serverLogFile->deleteLater();
        m_logs.serverLogFile = nullptr;
    }
}

void ZoltDataService::doCancelGetLogs()
{
    m_logs.cancel.store(true);
    emit cancelGetLogs();
}

void ZoltDataService::applyDumpLogSetting()
{
    GlobalData* gd = GlobalData::instance();
    IFederateBox* box = m_federateBox.load();
    if (!gd || !gd->logFile() || !box)
        return;
    const QString single = gd->logDirPath() + QStringLiteral("/ArdunDmp");
    QString folder = single;
    if (m_isFederate || inLocalMultiServerMode()) {
        folder = gd->logDirPath() + QStringLiteral("/ArdunCMSDmp");
        orv::privatefiles::makeFolder(single);
    }
    // Traffic dumps hold whole server replies: owner-only.
    orv::privatefiles::makeFolder(folder);
    box->SetDumpLogPath(1, 1, folder.toStdWString(), gd->networkLogEnabled());
}
