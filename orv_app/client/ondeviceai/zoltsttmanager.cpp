#include "ondeviceai/zoltsttmanager.h"

#include "appstate/tlspeertrust.h"
#include "registry/builtinconstants.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace {

const QString kEngineKey = QString::fromLatin1(orv::constants::kSttEngineArtifactKey);
const QString kSedModelId = QString::fromLatin1(orv::constants::kSedModelId);
constexpr qint64 kSedModelApproxSizeBytes = 27000000;
constexpr qint64 kReadBufferBytes = 1 << 20;

struct CatalogEntry {
    const char* modelId;
    const char* displayName;
    QStringList languages;
    qint64 approxSizeBytes;
};

const QList<CatalogEntry>& catalog()
{
    static const QList<CatalogEntry> entries = {
        {"streaming-zipformer-bilingual-zh-en-2023-02-20", QT_TRANSLATE_NOOP("ZoltSttManager", "Chinese + English"),
         {"zh", "en"}, 175000000},
        {"streaming-zipformer-en-2023-06-26", QT_TRANSLATE_NOOP("ZoltSttManager", "English"), {"en"}, 70000000},
        {"streaming-zipformer-zh-2025-06-30", QT_TRANSLATE_NOOP("ZoltSttManager", "Chinese"), {"zh"}, 167000000},
        {"streaming-zipformer-zh-xlarge-2025-06-30", QT_TRANSLATE_NOOP("ZoltSttManager", "Chinese (High Accuracy)"),
         {"zh"}, 771000000},
    };
    return entries;
}

// Sum of the sizes of the plain files directly in the folder.
qint64 installedSize(const QString& dir)
{
    qint64 bytes = 0;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files)
        bytes += file.size();
    return bytes;
}

QString readyMarker(const QString& dir)
{
    return dir + QStringLiteral("/.ready");
}

} // namespace

struct ZoltSttManager::Artifact {
    ArtifactState state = NotDownloaded;
    int progress = 0;
    qint64 bytes = 0;
    QString dir;
    QPointer<QNetworkReply> reply;
    int generation = 0;
};

struct ZoltSttManager::FileEntry {
    QString name; // its key in the manifest
    QString path;
    qint64 size = 0;
    QString sha256;
};

struct ZoltSttManager::DownloadCtx {
    QString key;
    QList<FileEntry> files;
    qint64 totalBytes = 0;
    int generation = 0;
};

// One file on its way: the save-file it goes to and the hash of what came.
struct ZoltSttManager::FileTransfer {
    std::shared_ptr<DownloadCtx> ctx;
    int index = 0;
    qint64 bytesBefore = 0;
    std::unique_ptr<QSaveFile> file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool writeFailed = false;
    QPointer<QNetworkReply> reply;

    const FileEntry& entry() const { return ctx->files.at(index); }
    void take(const QByteArray& data)
    {
        if (file->write(data) != data.size())
            writeFailed = true;
        hash.addData(data);
    }
};

namespace {

// The entries of a manifest's "files" in ascending order of their key: the
// path for the array form (a later entry replaces an earlier one of the same
// path), the member name for the object form. Missing members give empty
// text or 0.
template <class Entry> QList<Entry> manifestEntries(const QJsonObject& manifest)
{
    QMap<QString, Entry> byKey;
    auto entryOf = [](const QString& name, const QJsonObject& o) {
        Entry e;
        e.name = name;
        e.path = o.value(QStringLiteral("path")).toString();
        e.size = qint64(o.value(QStringLiteral("size")).toDouble());
        e.sha256 = o.value(QStringLiteral("sha256")).toString();
        return e;
    };
    const QJsonValue files = manifest.value(QStringLiteral("files"));
    if (files.isArray()) {
        for (const QJsonValue& v : files.toArray()) {
            const QJsonObject o = v.toObject();
            const QString path = o.value(QStringLiteral("path")).toString();
            byKey.insert(path, entryOf(path, o));
        }
    } else if (files.isObject()) {
        const QJsonObject members = files.toObject();
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            byKey.insert(it.key(), entryOf(it.key(), it.value().toObject()));
    }
    return byKey.values();
}

} // namespace

ZoltSttManager::Options ZoltSttManager::defaultOptions()
{
    Options options;
    const QSettings ini(QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini"), QSettings::IniFormat);
    options.baseUrl = ini.value(QStringLiteral("Speech/modelBaseUrl")).toString().trimmed();
    options.root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/stt");
    return options;
}

ZoltSttManager::ZoltSttManager(QObject* parent) : ZoltSttManager(defaultOptions(), parent) {}

ZoltSttManager::ZoltSttManager(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_selectedModelId(QString::fromLatin1(orv::constants::kDefaultSttModelId)),
      m_network(new QNetworkAccessManager(this))
{
    while (m_options.baseUrl.endsWith(QLatin1Char('/')))
        m_options.baseUrl.chop(1);
    connect(this, &ZoltSttManager::modelStateChanged, this, [this](const QString& id) {
        if (id == m_selectedModelId)
            emit selectedModelStateChanged();
        if (id == kSedModelId)
            emit sedModelStateChanged();
    });
    connect(this, &ZoltSttManager::modelDownloadProgressChanged, this, [this](const QString& id) {
        if (id == m_selectedModelId)
            emit selectedModelDownloadProgressChanged();
        if (id == kSedModelId)
            emit sedModelDownloadProgressChanged();
    });
}

ZoltSttManager::~ZoltSttManager()
{
    // Requests in flight end with the manager; their handlers must not run.
    for (const auto& artifact : std::as_const(m_artifacts)) {
        ++artifact->generation;
        if (QNetworkReply* reply = artifact->reply.data()) {
            reply->disconnect(this);
            reply->abort();
        }
    }
}

ZoltSttManager::Artifact& ZoltSttManager::record(const QString& key) const
{
    std::shared_ptr<Artifact>& artifact = m_artifacts[key];
    if (!artifact)
        artifact = std::make_shared<Artifact>();
    return *artifact;
}

void ZoltSttManager::setSelectedModelId(const QString& id)
{
    if (id == m_selectedModelId)
        return;
    m_selectedModelId = id;
    emit selectedModelIdChanged();
    emit selectedModelStateChanged();
    emit selectedModelDownloadProgressChanged();
}

QVariantList ZoltSttManager::modelCatalog() const
{
    QVariantList list;
    for (const CatalogEntry& e : catalog()) {
        list << QVariantMap{{QStringLiteral("modelId"), QString::fromLatin1(e.modelId)},
                            {QStringLiteral("displayName"), tr(e.displayName)},
                            {QStringLiteral("languages"), e.languages},
                            {QStringLiteral("mode"), QStringLiteral("streaming")},
                            {QStringLiteral("approxSizeBytes"), e.approxSizeBytes}};
    }
    return list;
}

ZoltSttManager::ArtifactState ZoltSttManager::engineState() const
{
    return modelState(kEngineKey);
}

int ZoltSttManager::engineDownloadProgress() const
{
    return modelDownloadProgress(kEngineKey);
}

QString ZoltSttManager::engineDir() const
{
    return modelDir(kEngineKey);
}

void ZoltSttManager::downloadEngine()
{
    downloadArtifact(kEngineKey);
}

void ZoltSttManager::cancelEngineDownload()
{
    cancelArtifact(kEngineKey);
}

void ZoltSttManager::deleteEngine()
{
    deleteArtifact(kEngineKey);
}

ZoltSttManager::ArtifactState ZoltSttManager::modelState(const QString& modelId) const
{
    return record(modelId).state;
}

int ZoltSttManager::modelDownloadProgress(const QString& modelId) const
{
    return record(modelId).progress;
}

QString ZoltSttManager::modelDir(const QString& modelId) const
{
    const Artifact& artifact = record(modelId);
    return artifact.state == Ready ? artifact.dir : QString();
}

namespace {
bool guarded(const QString& modelId)
{
    if (ZoltSttManager::isSafeArtifactId(modelId))
        return true;
    qWarning().noquote() << "[SttDownload] rejected unsafe modelId (path-safety guard)";
    return false;
}
} // namespace

void ZoltSttManager::downloadModel(const QString& modelId)
{
    if (guarded(modelId))
        downloadArtifact(modelId);
}

void ZoltSttManager::cancelModelDownload(const QString& modelId)
{
    cancelArtifact(modelId);
}

void ZoltSttManager::deleteModel(const QString& modelId)
{
    if (guarded(modelId))
        deleteArtifact(modelId);
}

void ZoltSttManager::downloadSelectedModel()
{
    downloadModel(m_selectedModelId);
}

void ZoltSttManager::cancelSelectedModelDownload()
{
    cancelModelDownload(m_selectedModelId);
}

void ZoltSttManager::deleteSelectedModel()
{
    deleteModel(m_selectedModelId);
}

QString ZoltSttManager::sedModelId() const
{
    return kSedModelId;
}

qint64 ZoltSttManager::sedModelApproxSizeBytes() const
{
    return kSedModelApproxSizeBytes;
}

void ZoltSttManager::downloadSedModel()
{
    downloadModel(kSedModelId);
}

void ZoltSttManager::cancelSedModelDownload()
{
    cancelModelDownload(kSedModelId);
}

void ZoltSttManager::deleteSedModel()
{
    deleteModel(kSedModelId);
}

QStringList ZoltSttManager::modelFolders() const
{
    QStringList names =
        QDir(m_options.root + QStringLiteral("/models")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return !isSafeArtifactId(name); });
    return names;
}

void ZoltSttManager::removeAll()
{
    // Keys first: signals of a delete may make records (QML asks for states).
    const QStringList keys = m_artifacts.keys();
    for (const QString& key : keys) {
        if (isSafeArtifactId(key))
            deleteArtifact(key);
    }
    for (const QString& name : modelFolders())
        deleteArtifact(name);
}

QString ZoltSttManager::stateName(ArtifactState state)
{
    switch (state) {
    case NotDownloaded: return QStringLiteral("NotDownloaded");
    case Downloading: return QStringLiteral("Downloading");
    case Ready: return QStringLiteral("Ready");
    case Error: return QStringLiteral("Error");
    }
    return QString();
}

bool ZoltSttManager::isSafeArtifactId(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'));
}

QString ZoltSttManager::artifactDir(const QString& key) const
{
    if (key == kEngineKey)
        return m_options.root + QStringLiteral("/engine");
    return m_options.root + QStringLiteral("/models/") + key;
}

QString ZoltSttManager::remoteFolder(const QString& key)
{
    // The engine bundle of this platform's client; a key not listed is its
    // own folder.
    static const QHash<QString, QString> folders = {
        {kEngineKey, QStringLiteral("engine/linux-x64/2.0.3")},
        {QStringLiteral("streaming-zipformer-bilingual-zh-en-2023-02-20"),
         QStringLiteral("models/streaming-zipformer-bilingual-zh-en/2023-02-20")},
        {QStringLiteral("streaming-zipformer-en-2023-06-26"), QStringLiteral("models/streaming-zipformer-en/2023-06-26")},
        {QStringLiteral("streaming-zipformer-zh-2025-06-30"), QStringLiteral("models/streaming-zipformer-zh/2025-06-30")},
        {QStringLiteral("streaming-zipformer-zh-xlarge-2025-06-30"),
         QStringLiteral("models/streaming-zipformer-zh-xlarge/2025-06-30")},
        {kSedModelId, QStringLiteral("models/audio-tagging-zipformer-small/2024-04-15")},
    };
    return folders.value(key, key);
}

void ZoltSttManager::refreshFromDisk()
{
    refreshArtifact(kEngineKey);
    for (const QString& name : modelFolders())
        refreshArtifact(name);
}

void ZoltSttManager::refreshArtifact(const QString& key)
{
    const QString dir = artifactDir(key);
    if (!QFileInfo::exists(readyMarker(dir)))
        return;
    QFile manifestFile(dir + QStringLiteral("/manifest.json"));
    if (!manifestFile.open(QIODevice::ReadOnly))
        return;
    // Sizes only: the live services hash the models before use, the engine
    // loader its libraries.
    const QList<FileEntry> files = manifestEntries<FileEntry>(QJsonDocument::fromJson(manifestFile.readAll()).object());
    if (files.isEmpty())
        return;
    for (const FileEntry& e : files) {
        const QFileInfo file(dir + QLatin1Char('/') + e.path);
        if (!isSafeArtifactId(e.path) || !file.isFile() || file.size() != e.size)
            return;
    }
    // An engine installed for other pins would be refused at load: download
    // it anew rather than report it ready.
    if (key == kEngineKey && !checkEnginePins(files).isEmpty())
        return;
    Artifact& artifact = record(key);
    artifact.dir = dir;
    artifact.bytes = installedSize(dir);
    artifact.progress = 100;
    artifact.state = Ready;
}

void ZoltSttManager::downloadArtifact(const QString& key)
{
    Artifact& artifact = record(key);
    if (artifact.state == Downloading || artifact.state == Ready)
        return;
    const int generation = ++artifact.generation;
    artifact.state = Downloading;
    artifact.progress = 0;
    emitStateChanged(key);
    emitProgressChanged(key);
    if (m_options.baseUrl.isEmpty()) {
        failArtifact(key, generation, QStringLiteral("no model server configured"));
        return;
    }
    fetchManifest(key, generation);
}

QNetworkReply* ZoltSttManager::get(const QString& url)
{
    emit networkLogEvent(QStringLiteral("[SttDownload] GET %1").arg(url));
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
    TlsPeerTrust::watch(reply);
    return reply;
}

void ZoltSttManager::fetchManifest(const QString& key, int generation)
{
    QNetworkReply* reply = get(m_options.baseUrl + QLatin1Char('/') + remoteFolder(key) + QStringLiteral("/manifest.json"));
    record(key).reply = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, key, generation] { onManifestReply(reply, key, generation); });
}

QString ZoltSttManager::checkEnginePins(const QList<FileEntry>& files) const
{
    const QList<std::pair<QString, QByteArray>> pinned = {
        {QString::fromLatin1(sherpaengine::kOnnxRuntimeLibrary), m_options.enginePins.onnxRuntimeSha256},
        {QString::fromLatin1(sherpaengine::kEngineLibrary), m_options.enginePins.engineSha256}};
    for (const FileEntry& e : files) {
        auto it = std::find_if(pinned.cbegin(), pinned.cend(), [&e](const auto& p) { return p.first == e.path; });
        if (it == pinned.cend() || it->second.isEmpty() || e.sha256 != QString::fromLatin1(it->second))
            return e.path;
    }
    for (const auto& [name, sha] : pinned) {
        if (std::none_of(files.cbegin(), files.cend(), [&pinnedName = name](const FileEntry& e) { return e.path == pinnedName; }))
            return name;
    }
    return QString();
}

void ZoltSttManager::onManifestReply(QNetworkReply* reply, const QString& key, int generation)
{
    reply->deleteLater();
    Artifact& artifact = record(key);
    if (artifact.generation != generation)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        emit networkLogEvent(
            QStringLiteral("[SttDownload] manifest fetch failed key=%1 error=%2").arg(key, reply->errorString()));
        failArtifact(key, generation, reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    auto ctx = std::make_shared<DownloadCtx>();
    ctx->key = key;
    ctx->generation = generation;
    ctx->files = manifestEntries<FileEntry>(QJsonDocument::fromJson(body).object());
    for (const FileEntry& e : std::as_const(ctx->files)) {
        if (!isSafeArtifactId(e.path)) {
            failArtifact(key, generation, QStringLiteral("unsafe file path in manifest: ") + e.path);
            return;
        }
        ctx->totalBytes += e.size;
    }
    if (ctx->files.isEmpty()) {
        failArtifact(key, generation, QStringLiteral("empty manifest"));
        return;
    }
    // The engine is native code: only the bundle this client was built for
    // is taken, whatever the server's manifest says.
    if (key == kEngineKey) {
        const QString file = checkEnginePins(ctx->files);
        if (!file.isEmpty()) {
            emit networkLogEvent(QStringLiteral("[SttDownload] checksum mismatch key=%1 file=%2").arg(key, file));
            failArtifact(key, generation, QStringLiteral("checksum mismatch on ") + file);
            return;
        }
    }
    const QString dir = artifactDir(key);
    QDir().mkpath(dir);
    QFile::remove(readyMarker(dir));
    artifact.dir = dir;
    QSaveFile manifest(dir + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(body) != body.size() || !manifest.commit()) {
        failArtifact(key, generation, QStringLiteral("cannot persist manifest.json"));
        return;
    }
    emit networkLogEvent(QStringLiteral("[SttDownload] manifest ok key=%1 files=%2 totalBytes=%3")
                             .arg(key)
                             .arg(ctx->files.size())
                             .arg(ctx->totalBytes));
    downloadFile(ctx, 0, 0);
}

void ZoltSttManager::downloadFile(const std::shared_ptr<DownloadCtx>& ctx, int index, qint64 bytesBefore)
{
    Artifact& artifact = record(ctx->key);
    if (artifact.generation != ctx->generation)
        return;
    if (index >= ctx->files.size()) {
        markReady(ctx->key);
        return;
    }
    const FileEntry& entry = ctx->files.at(index);
    auto transfer = std::make_shared<FileTransfer>();
    transfer->ctx = ctx;
    transfer->index = index;
    transfer->bytesBefore = bytesBefore;
    transfer->file = std::make_unique<QSaveFile>(artifactDir(ctx->key) + QLatin1Char('/') + entry.path);
    if (!transfer->file->open(QIODevice::WriteOnly)) {
        failArtifact(ctx->key, ctx->generation, QStringLiteral("cannot write ") + entry.path);
        return;
    }
    QNetworkReply* reply =
        get(m_options.baseUrl + QLatin1Char('/') + remoteFolder(ctx->key) + QLatin1Char('/') + entry.path);
    // Bounded: at most this much of a file waits in memory, and each chunk
    // the GUI thread writes and hashes stays short.
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    artifact.reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [transfer, reply] { transfer->take(reply->readAll()); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, transfer](qint64 received, qint64) {
        const DownloadCtx& c = *transfer->ctx;
        Artifact& a = record(c.key);
        if (a.generation != c.generation || c.totalBytes <= 0)
            return;
        const int percent = int(qBound(qint64(0), (received + transfer->bytesBefore) * 100 / c.totalBytes, qint64(99)));
        if (percent != a.progress) {
            a.progress = percent;
            emitProgressChanged(c.key);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, transfer] { onFileFinished(transfer); });
}

void ZoltSttManager::onFileFinished(const std::shared_ptr<FileTransfer>& transfer)
{
    QNetworkReply* reply = transfer->reply.data();
    if (!reply)
        return;
    reply->deleteLater();
    const DownloadCtx& ctx = *transfer->ctx;
    const FileEntry& entry = transfer->entry();
    if (record(ctx.key).generation != ctx.generation) {
        transfer->file->cancelWriting();
        return;
    }
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        transfer->take(reply->readAll());
    if (reply->error() != QNetworkReply::NoError || transfer->writeFailed) {
        transfer->file->cancelWriting();
        const QString message = transfer->writeFailed ? QStringLiteral("disk write failed") : reply->errorString();
        emit networkLogEvent(QStringLiteral("[SttDownload] file fetch failed key=%1 file=%2 error=%3")
                                 .arg(ctx.key, entry.path, message));
        failArtifact(ctx.key, ctx.generation, message);
        return;
    }
    if (QString::fromLatin1(transfer->hash.result().toHex()) != entry.sha256) {
        transfer->file->cancelWriting();
        emit networkLogEvent(QStringLiteral("[SttDownload] checksum mismatch key=%1 file=%2").arg(ctx.key, entry.path));
        failArtifact(ctx.key, ctx.generation, QStringLiteral("checksum mismatch on ") + entry.path);
        return;
    }
    if (!transfer->file->commit()) {
        failArtifact(ctx.key, ctx.generation, QStringLiteral("cannot commit ") + entry.path);
        return;
    }
    emit networkLogEvent(
        QStringLiteral("[SttDownload] file ok key=%1 file=%2 bytes=%3").arg(ctx.key, entry.path).arg(entry.size));
    downloadFile(transfer->ctx, transfer->index + 1, transfer->bytesBefore + entry.size);
}

void ZoltSttManager::markReady(const QString& key)
{
    Artifact& artifact = record(key);
    const QString dir = artifactDir(key);
    QFile marker(readyMarker(dir));
    if (!marker.open(QIODevice::WriteOnly)) {
        artifact.state = Error;
        emitStateChanged(key);
        emit artifactError(key, QStringLiteral("cannot write ready marker"));
        return;
    }
    marker.close();
    artifact.dir = dir;
    artifact.bytes = installedSize(dir);
    artifact.progress = 100;
    artifact.state = Ready;
    emit networkLogEvent(QStringLiteral("[SttDownload] artifact ready key=%1 bytes=%2").arg(key).arg(artifact.bytes));
    emitProgressChanged(key);
    emitStateChanged(key);
}

void ZoltSttManager::failArtifact(const QString& key, int generation, const QString& message)
{
    Artifact& artifact = record(key);
    if (artifact.generation != generation)
        return;
    artifact.state = Error;
    emitStateChanged(key);
    emit artifactError(key, message);
}

void ZoltSttManager::cancelArtifact(const QString& key)
{
    Artifact& artifact = record(key);
    if (artifact.state != Downloading)
        return;
    ++artifact.generation;
    if (QNetworkReply* reply = artifact.reply.data())
        reply->abort();
    artifact.state = NotDownloaded;
    artifact.progress = 0;
    emitProgressChanged(key);
    emitStateChanged(key);
}

void ZoltSttManager::deleteArtifact(const QString& key)
{
    Artifact& artifact = record(key);
    ++artifact.generation;
    if (QNetworkReply* reply = artifact.reply.data())
        reply->abort();
    QDir dir(artifactDir(key));
    if (!dir.exists() || dir.removeRecursively()) {
        artifact.state = NotDownloaded;
        artifact.progress = 0;
        artifact.bytes = 0;
        artifact.dir.clear();
        emit networkLogEvent(QStringLiteral("[SttDownload] deleted key=%1").arg(key));
        emitProgressChanged(key);
    } else {
        artifact.state = Error;
        emit artifactError(key, QStringLiteral("could not remove files"));
    }
    emitStateChanged(key);
}

void ZoltSttManager::emitStateChanged(const QString& key)
{
    if (key == kEngineKey)
        emit engineStateChanged();
    else
        emit modelStateChanged(key);
}

void ZoltSttManager::emitProgressChanged(const QString& key)
{
    if (key == kEngineKey)
        emit engineDownloadProgressChanged();
    else
        emit modelDownloadProgressChanged(key);
}
