// The translator's model manager: the sources, the walk over their listings,
// the download of one version (manifest, then each file streamed to a save
// file and hashed as it arrives), cancel, delete and the installed version.
// Everything runs on the GUI thread; every step carries the generation of
// the action that started it and does nothing once that has moved on.

#include "zolttranslator.h"

#include "appstate/tlspeertrust.h"
#include "translatormodelfiles.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

using translatormodel::compareVersions;
using translatormodel::isSafePathComponent;
using translatormodel::redactSid;

// Holds only in the Ready state, where m_modelVersion names the installed version; while a
// download runs it names the version being fetched, so the answer is then false. An offer equal to
// the installed version compares as 0 and is no update.
bool ZoltTranslator::updateAvailable() const {
    return m_modelState == Ready && !m_availableVersion.isEmpty() &&
           compareVersions(m_availableVersion, m_modelVersion) > 0;
}

// ---- sources ----

void ZoltTranslator::clearModelSources() {
    // Only the list goes. A download past its source walk continues, since it works from
    // m_activeSource, a copy.
    m_sources.clear();
}

void ZoltTranslator::addModelSource(const QString& baseUrl, const QString& sid, const QString& serverId) {
    QString base = baseUrl.trimmed();
    // Paths are later appended with their own leading "/", and the duplicate test below compares
    // plain strings, so every trailing slash must go: "base//" and "base" both end up as "base".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return;
    // The first entry for an address wins together with its sid and serverId. A changed sid for
    // the same address therefore takes effect only after clearModelSources().
    for (const ModelSource& s : std::as_const(m_sources))
        if (s.baseUrl == base)
            return;
    m_sources.append(ModelSource{base, sid, serverId});
    qInfo().noquote() << "[QTranslator] model source added:" << redactSid(base);
}

// ---- requests ----

QUrl ZoltTranslator::buildSourceUrl(const ModelSource& source, const QString& path) const {
    // The base has no trailing slash and path brings its own, or is empty for the listing, which
    // is served at the base address itself.
    QUrl url(source.baseUrl + path, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sid"), source.sid);
    // Replaces any query the base address carried; the sid is the only item sent.
    url.setQuery(query);
    return url;
}

// Builds, for version "1.2" and file "manifest.json", "/qwen3.5-0.8b-q4km/1.2/manifest.json".
// Neither part is checked here, so callers pass only names that went through
// isSafePathComponent().
QString ZoltTranslator::versionUrlPath(const QString& version, const QString& file) const {
    return QLatin1Char('/') + QLatin1String(kFamily) + QLatin1Char('/') + version + QLatin1Char('/') + file;
}

QNetworkReply* ZoltTranslator::sendGet(const ModelSource& source, const QUrl& url, int timeoutMs) {
    // The path excludes the query, which keeps the sid out of both network log lines.
    const QString path = url.path(QUrl::FullyDecoded);
    emit networkLog(source.serverId, QStringLiteral("[SEND] GET %1").arg(path));
    QNetworkRequest request(url);
    // 0 means no transfer timeout, as the manifest and the model files are requested; the listings
    // pass kListingTimeoutMs so that a silent server cannot hold up the walk.
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    TlsPeerTrust::watch(reply);
    QElapsedTimer clock;
    clock.start();
    // Connected first, so the line is written before any other handler of
    // the reply runs.
    const QString serverId = source.serverId;
    connect(reply, &QNetworkReply::finished, this, [this, reply, path, serverId, clock] {
        // Invalid when no HTTP response arrived, for example after a refused connection; the log
        // then shows "-" for the status.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        bool sized = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&sized);
        QString line = QStringLiteral("[RECV] %1 status:%2 bytes:%3 elapsed:%4ms")
                           .arg(path, status.isValid() ? QString::number(status.toInt()) : QStringLiteral("-"))
                           .arg(sized ? length : reply->bytesAvailable())
                           .arg(clock.elapsed());
        if (reply->error() != QNetworkReply::NoError)
            line += QStringLiteral(" error:") + redactSid(reply->errorString());
        emit networkLog(serverId, line);
    });
    // Deletion waits for the event loop, so the finished handlers that callers connect after this
    // one can still read the reply.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Only the latest request is remembered for abort(). An earlier one that is still running is
    // made harmless by the generation check in its handler. The QPointer turns null once the reply
    // is deleted.
    m_currentReply = reply;
    return reply;
}

// ---- installed version ----

void ZoltTranslator::refreshInstalledModel() {
    // Starts from "nothing installed" and fills the fields only if a usable version turns up. It
    // emits nothing, so callers that change the state at run time emit the signals themselves once
    // their own changes are done.
    m_modelVersion.clear();
    m_modelDir.clear();
    m_installedDir.clear();
    m_modelSizeBytes = 0;
    m_modelState = NotDownloaded;
    QString best;
    const QStringList names = QDir(m_familyFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString folder = m_familyFolder + QLatin1Char('/') + name;
        // The marker alone is not enough: a folder whose files no longer pass the completeness
        // check is skipped, and an older complete version can be chosen instead.
        if (!isSafePathComponent(name) || !QFile::exists(folder + QStringLiteral("/.ready")) ||
            !translatormodel::isModelDirComplete(folder))
            continue;
        // The version comparison decides, not the order in which the folders are listed.
        if (best.isEmpty() || compareVersions(name, best) > 0)
            best = name;
    }
    if (best.isEmpty())
        return;
    m_modelVersion = best;
    m_modelDir = m_familyFolder + QLatin1Char('/') + best;
    m_installedDir = m_modelDir;
    m_modelSizeBytes = translatormodel::folderFileBytes(m_modelDir);
    m_modelState = Ready;
}

// ---- the walk over the sources ----

void ZoltTranslator::startSourceWalk(int generation, std::function<void(bool)> done, int index) {
    // The first step drops the previous result. No signal is sent here, so whoever starts a walk
    // has to emit availableVersionChanged() when it ends.
    if (index == 0) {
        m_availableVersion.clear();
        m_bestSourceIndex = -1;
    }
    // The size is read anew at every step because the list can be rebuilt between two replies.
    // With no sources left, or none at all, done runs at once, inside this call.
    if (index >= m_sources.size()) {
        done(m_bestSourceIndex >= 0);
        return;
    }
    const ModelSource source = m_sources.at(index);
    const QUrl url = buildSourceUrl(source, QString());
    qInfo().noquote() << "[QTranslator] fetching model listing:"
                      << redactSid(url.toString(QUrl::RemoveQuery | QUrl::FullyDecoded));
    QNetworkReply* reply = sendGet(source, url, kListingTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, done, index, source] {
        // In this case done is never called, so nothing that must happen may depend on it alone;
        // the action that advanced the generation takes over the state and the signals.
        if (generation != m_generation)
            return; // superseded: the walk ends without an answer
        const QString base = redactSid(source.baseUrl);
        // A source that fails, rejects the request or lacks the family is only logged; the walk
        // goes on to the next one.
        if (reply->error() != QNetworkReply::NoError) {
            qWarning().noquote() << "[QTranslator] listing failed at" << base << ":"
                                 << translatormodel::serverErrorText(reply);
        } else {
            // A body that is not a JSON object gives an empty object here. Its error_code then
            // reads as 0 and its families as an empty list, so the source counts as not offering
            // the model.
            const QJsonObject root = QJsonDocument::fromJson(reply->readAll()).object();
            const qint64 code = qint64(root.value(QLatin1String("error_code")).toDouble());
            if (code != 0) {
                qWarning().noquote() << "[QTranslator] listing rejected at" << base << "error_code" << code;
            } else {
                QString latest;
                bool listed = false;
                for (const QJsonValue& v : root.value(QLatin1String("families")).toArray()) {
                    const QJsonObject family = v.toObject();
                    if (family.value(QLatin1String("name")).toString() == QLatin1String(kFamily)) {
                        latest = family.value(QLatin1String("latest")).toString();
                        listed = true;
                    }
                }
                if (!listed) {
                    qInfo().noquote() << "[QTranslator] family not offered at" << base;
                } else if (!isSafePathComponent(latest)) {
                    qWarning().noquote() << "[QTranslator] unsafe version string from" << base;
                } else if (m_bestSourceIndex < 0 || compareVersions(latest, m_availableVersion) > 0) {
                    m_availableVersion = latest;
                    m_bestSourceIndex = index;
                }
            }
        }
        // Called from the finished handler, so the sources are asked one after another and never
        // in parallel.
        startSourceWalk(generation, done, index + 1);
    });
}

void ZoltTranslator::checkForUpdate() {
    // A walk resets m_availableVersion and m_bestSourceIndex, which a running download is using;
    // the Ready test keeps a check from disturbing it.
    if (m_modelState != Ready)
        return;
    if (m_sources.isEmpty()) {
        qInfo().noquote() << "[QTranslator] update check skipped: no source";
        return;
    }
    qInfo().noquote() << QStringLiteral("[QTranslator] checking %1 source(s) for a newer model than v%2")
                             .arg(m_sources.size())
                             .arg(m_modelVersion);
    // Passes the current generation without advancing it. A download or a deletion started
    // meanwhile advances it and so silences this check.
    startSourceWalk(m_generation, [this](bool found) {
        qInfo().noquote() << QStringLiteral("[QTranslator] update check done: offered=%1 installed=%2 update=%3")
                                 .arg(found ? m_availableVersion : QStringLiteral("-"), m_modelVersion)
                                 .arg(updateAvailable() ? 1 : 0);
        // Sent also when nothing was found, because the walk has cleared the version that was
        // offered before.
        emit availableVersionChanged();
    });
}

// ---- download ----

void ZoltTranslator::downloadModel() {
    // Not downloaded and Error both pass, so a failed download can be retried. From Ready it takes
    // an update found by an earlier check.
    if (m_modelState == Downloading || (m_modelState == Ready && !updateAvailable()))
        return;
    // Advancing the generation drops an update check still under way; its walk would otherwise
    // write the same fields as the one started below.
    const int generation = ++m_generation;
    m_downloadProgress = 0;
    m_modelState = Downloading;
    emit modelStateChanged();
    emit downloadProgressChanged();
    qInfo().noquote() << "[QTranslator] model download requested";
    // The state is already Downloading here, so failDownload() takes it back to Ready or on to
    // Error and reports the reason.
    if (m_sources.isEmpty()) {
        failDownload(QStringLiteral("no download source: not connected to a server that provides the model"),
                     generation);
        return;
    }
    startSourceWalk(generation, [this, generation](bool found) {
        // The list may have been rebuilt while the walk ran.
        if (!found || m_bestSourceIndex >= m_sources.size()) {
            failDownload(QStringLiteral("no connected server offers the model"), generation);
            return;
        }
        // A copy, so the manifest and all files come from one server with one sid even if the list
        // is rebuilt during the download.
        m_activeSource = m_sources.at(m_bestSourceIndex);
        qInfo().noquote() << QStringLiteral("[QTranslator] downloading v%1 from %2")
                                 .arg(m_availableVersion, redactSid(m_activeSource.baseUrl));
        fetchManifest(m_availableVersion, generation);
    });
}

void ZoltTranslator::fetchManifest(const QString& version, int generation) {
    QNetworkReply* reply =
        sendGet(m_activeSource, buildSourceUrl(m_activeSource, versionUrlPath(version, "manifest.json")), 0);
    connect(reply, &QNetworkReply::finished, this, [this, reply, version, generation] {
        // After a cancel or delete the fields belong to another action; going on would create the
        // version folder again.
        if (generation != m_generation)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            failDownload(translatormodel::serverErrorText(reply), generation);
            return;
        }
        const QByteArray bytes = reply->readAll();
        auto ctx = std::make_shared<DownloadCtx>();
        ctx->generation = generation;
        for (const QJsonValue& v : QJsonDocument::fromJson(bytes).object().value(QLatin1String("files")).toArray()) {
            const QJsonObject entry = v.toObject();
            ManifestFile file{entry.value(QLatin1String("file")).toString(),
                              qint64(entry.value(QLatin1String("size_bytes")).toDouble()),
                              entry.value(QLatin1String("sha256")).toString()};
            // Each name is joined to the version folder and opened for writing. One bad name
            // rejects the whole manifest, before anything is written to disk.
            if (!isSafePathComponent(file.file)) {
                failDownload(QStringLiteral("unsafe file name in manifest"), generation);
                return;
            }
            // The sum of the announced sizes is what the progress is measured against.
            ctx->totalBytes += file.sizeBytes;
            ctx->files.append(file);
        }
        if (ctx->files.isEmpty()) {
            failDownload(QStringLiteral("empty manifest"), generation);
            return;
        }
        qInfo().noquote() << QStringLiteral("[QTranslator] manifest resolved version=%1 files=%2 totalBytes=%3")
                                 .arg(version)
                                 .arg(ctx->files.size())
                                 .arg(ctx->totalBytes);
        // From here both fields name the version being fetched, while m_installedDir keeps the
        // installed one. They are set before the first write because failDownload() and
        // cancelDownload() take m_modelDir as the folder to clean up.
        m_modelVersion = version;
        m_modelDir = m_familyFolder + QLatin1Char('/') + version;
        QDir().mkpath(m_modelDir);
        // Goes before any file is replaced: a download interrupted later, even by the end of the
        // process, must not leave a folder that is marked complete.
        QFile::remove(m_modelDir + QStringLiteral("/.ready"));
        // Stored byte for byte as received. QSaveFile writes to a temporary file and puts it in
        // place on commit, so a half-written manifest never appears under this name.
        QSaveFile manifest(m_modelDir + QStringLiteral("/manifest.json"));
        if (!manifest.open(QIODevice::WriteOnly) || manifest.write(bytes) != bytes.size() || !manifest.commit()) {
            failDownload(QStringLiteral("cannot persist manifest.json"), generation);
            return;
        }
        downloadFile(ctx, 0, 0);
    });
}

void ZoltTranslator::downloadFile(std::shared_ptr<DownloadCtx> ctx, int index, qint64 bytesDone) {
    // The generation travels in ctx, so a chain that was cancelled between two files ends here.
    if (ctx->generation != m_generation)
        return;
    if (index >= ctx->files.size()) {
        completeDownload(ctx);
        return;
    }
    const ManifestFile entry = ctx->files.at(index);
    // Shared by the handlers below, which keep the file, the hash and the flag alive between the
    // chunks. Without a commit the target name is left untouched.
    auto target = std::make_shared<QSaveFile>(m_modelDir + QLatin1Char('/') + entry.file);
    if (!target->open(QIODevice::WriteOnly)) {
        failDownload(QStringLiteral("cannot write ") + entry.file, ctx->generation);
        return;
    }
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto writeFailed = std::make_shared<bool>(false);
    QNetworkReply* reply =
        sendGet(m_activeSource, buildSourceUrl(m_activeSource, versionUrlPath(m_modelVersion, entry.file)), 0);
    // Moves everything now buffered into the file and the hash, so a large model is never held in
    // memory as a whole. A failed write is only noted here and judged when the reply finishes.
    const auto take = [reply, target, hash, writeFailed] {
        const QByteArray data = reply->readAll();
        if (data.isEmpty())
            return;
        if (target->write(data) != data.size())
            *writeFailed = true;
        hash->addData(data);
    };
    connect(reply, &QIODevice::readyRead, this, take);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, ctx, bytesDone](qint64 received, qint64) {
        if (ctx->generation != m_generation || ctx->totalBytes <= 0)
            return;
        // bytesDone counts the files before this one. With 1000 bytes in total, 400 done and 250
        // received this gives 65. The cap of 99 leaves 100 to completeDownload(), after the last
        // checksum and the marker.
        const int percent = int(qBound(qint64(0), (bytesDone + received) * 100 / ctx->totalBytes, qint64(99)));
        if (percent != m_downloadProgress) {
            m_downloadProgress = percent;
            emit downloadProgressChanged();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, ctx, index, bytesDone, entry, target, hash,
                                                    writeFailed, take] {
        // abort() in cancelDownload() and deleteModel() brings us here after they advanced the
        // generation; the temporary file is dropped and no error is reported.
        if (ctx->generation != m_generation) {
            target->cancelWriting();
            return;
        }
        // Picks up data that no readyRead has delivered yet; without it the last bytes could be
        // missing from the file and the hash.
        if (reply->error() == QNetworkReply::NoError)
            take();
        if (reply->error() != QNetworkReply::NoError || *writeFailed) {
            target->cancelWriting();
            // A disk failure is reported ahead of a network error if both occurred.
            failDownload(*writeFailed ? QStringLiteral("disk write failed") : reply->errorString(), ctx->generation);
            return;
        }
        // toHex() yields lower-case digits and the comparison is exact, so the manifest must give
        // its hashes in lower case.
        if (QString::fromLatin1(hash->result().toHex()) != entry.sha256) {
            target->cancelWriting();
            failDownload(QStringLiteral("checksum mismatch on ") + entry.file, ctx->generation);
            return;
        }
        // Comes after the checksum, so a file gets its final name only with the content the
        // manifest promises.
        if (!target->commit()) {
            failDownload(QStringLiteral("cannot commit ") + entry.file, ctx->generation);
            return;
        }
        // Advances by the size from the manifest, the same figures totalBytes was summed from.
        downloadFile(ctx, index + 1, bytesDone + entry.sizeBytes);
    });
}

void ZoltTranslator::completeDownload(const std::shared_ptr<DownloadCtx>& ctx) {
    // Written last, when every file is committed, since refreshInstalledModel() takes no folder
    // without it. The file's existence is the whole message; it stays empty.
    QFile ready(m_modelDir + QStringLiteral("/.ready"));
    if (!ready.open(QIODevice::WriteOnly)) {
        failDownload(QStringLiteral("cannot write ready marker"), ctx->generation);
        return;
    }
    ready.close();
    // Must also precede the removal of older versions below, as the worker was working from one of
    // those folders.
    stopWorker(); // the next use loads the new version
    m_installedDir = m_modelDir;
    m_modelSizeBytes = translatormodel::folderFileBytes(m_modelDir);
    m_downloadProgress = 100;
    m_modelState = Ready;
    qInfo().noquote() << QStringLiteral("[QTranslator] model ready version=%1 bytes=%2 dir=%3")
                             .arg(m_modelVersion)
                             .arg(m_modelSizeBytes)
                             .arg(m_modelDir);
    // The signals follow only after the fields and the folders have settled, so a handler that
    // reads the properties sees the finished state.
    removeSupersededVersions(m_modelVersion);
    emit downloadProgressChanged();
    emit modelStateChanged();
    // The offer itself is unchanged, but updateAvailable shares this signal and has just turned
    // false.
    emit availableVersionChanged();
}

// Keeps the given version alone and removes every other subfolder, hidden ones and unfinished
// downloads included. It may run only once that version is marked ready. A folder that cannot be
// removed is logged and does not fail the download.
void ZoltTranslator::removeSupersededVersions(const QString& version) {
    const QStringList names = QDir(m_familyFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        if (name == version)
            continue;
        const bool removed = QDir(m_familyFolder + QLatin1Char('/') + name).removeRecursively();
        qInfo().noquote() << QStringLiteral("[QTranslator] removed superseded model version %1: %2")
                                 .arg(name)
                                 .arg(removed ? 1 : 0);
    }
}

// The single exit for a failed download. A report from a superseded step is ignored, so it cannot
// overwrite the state of a newer action.
void ZoltTranslator::failDownload(const QString& message, int generation) {
    if (generation != m_generation)
        return;
    const QString text = redactSid(message);
    qWarning().noquote() << "[QTranslator] model download failed:" << text;
    // Must be read before refreshInstalledModel(), which resets m_modelDir to the installed
    // version or to empty.
    const QString partial = m_modelDir;
    refreshInstalledModel();
    discardIncompleteDir(partial);
    // A failed update falls back to the version still installed and stays Ready; Error is left for
    // the case with nothing usable on disk. The message is emitted either way.
    if (m_modelState != Ready)
        m_modelState = Error;
    emit errorOccurred(text);
    emit modelStateChanged();
    emit availableVersionChanged();
}

// Expects m_modelDir to be refreshed already. An empty path would make QDir mean the working
// directory, so it is refused first. The installed folder is kept, which covers a failure before
// the manifest arrived, and so is any folder with a marker.
void ZoltTranslator::discardIncompleteDir(const QString& folder) {
    if (folder.isEmpty() || folder == m_modelDir || QFile::exists(folder + QStringLiteral("/.ready")))
        return;
    const bool removed = QDir(folder).removeRecursively();
    qInfo().noquote() << QStringLiteral("[QTranslator] discarded incomplete download dir %1: %2")
                             .arg(folder)
                             .arg(removed ? 1 : 0);
}

void ZoltTranslator::cancelDownload() {
    if (m_modelState != Downloading)
        return;
    // Has to come before abort(), which can run the finished handlers at once: with the old
    // generation they would report the cancel as a failed download.
    ++m_generation;
    qInfo().noquote() << QStringLiteral("[QTranslator] model download cancelled at %1%").arg(m_downloadProgress);
    if (m_currentReply)
        m_currentReply->abort();
    // Same order as in failDownload(): note the folder, find the installed version again, then
    // discard. A cancelled update thus ends in Ready with the old version, a cancelled first
    // download in NotDownloaded.
    const QString partial = m_modelDir;
    refreshInstalledModel();
    discardIncompleteDir(partial);
    m_downloadProgress = 0;
    emit downloadProgressChanged();
    emit modelStateChanged();
    emit availableVersionChanged();
}

// ---- delete ----

void ZoltTranslator::deleteModel() {
    // Stops a running download and also an update check, whose result would otherwise arrive after
    // the model is gone.
    ++m_generation;
    if (m_currentReply)
        m_currentReply->abort();
    stopWorker(); // releases the model files
    // During a download modelDir names the version being fetched; the
    // installed one goes as well, or it would be Ready again at the next
    // start although the user deleted the model.
    QStringList folders{m_modelDir};
    if (m_modelState == Downloading && !m_installedDir.isEmpty() && m_installedDir != m_modelDir)
        folders.append(m_installedDir);
    bool removed = true;
    for (const QString& folder : std::as_const(folders))
        if (!folder.isEmpty() && QFileInfo::exists(folder))
            removed &= QDir(folder).removeRecursively();
    if (!removed) {
        qWarning().noquote() << "[QTranslator] model delete failed: could not remove" << folders.join(QLatin1Char(' '));
        // The version and folder fields are kept, so a further deleteModel() tries the same folder
        // again.
        m_modelState = Error;
        emit errorOccurred(QStringLiteral("could not remove model files"));
        emit modelStateChanged();
        return;
    }
    qInfo().noquote() << QStringLiteral("[QTranslator] model deleted version=%1 dir=%2")
                             .arg(m_modelVersion.isEmpty() ? QStringLiteral("-") : m_modelVersion,
                                  m_modelDir.isEmpty() ? QStringLiteral("-") : m_modelDir);
    // Cleared after the log line, which still needs the version and the folder.
    m_modelVersion.clear();
    m_modelDir.clear();
    m_installedDir.clear();
    m_modelSizeBytes = 0;
    m_downloadProgress = 0;
    m_modelState = NotDownloaded;
    emit downloadProgressChanged();
    emit modelStateChanged();
    emit availableVersionChanged();
}
