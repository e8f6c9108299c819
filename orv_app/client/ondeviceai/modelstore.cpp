/*
 * Reads which files a model folder should hold and checks each against its SHA-256. Loading and
 * hashing are plain blocking functions; the job wraps the hashing in a pool task and posts the
 * result back to itself. A generation number, raised by start and invalidate, decides on delivery
 * whether a result is still wanted. A separate task count under a lock lets the destructor wait
 * for queued and running tasks.
 */
#include "ondeviceai/modelstore.h"

#include "videoplayer/threadhandoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

QString ModelManifest::pathOf(const QString& role) const
{
    for (const ModelFileEntry& entry : files) {
        if (entry.role == role)
            return entry.path;
    }
    return QString();
}

ModelManifest ModelStore::loadManifestFromDir(const QString& modelDir)
{
    ModelManifest manifest;
    QFile file(QDir(modelDir).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "ModelStore::loadManifestFromDir: no manifest.json in the model dir";
        return manifest;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue filesValue = root.value(QStringLiteral("files"));
    const QJsonObject files = filesValue.toObject();
    // A "files" value of another type, such as an array, converts to an empty object, so both
    // cases end here, before the model id is set.
    if (!filesValue.isObject() || files.isEmpty()) {
        qWarning() << "ModelStore::loadManifestFromDir: manifest.json has no role-keyed 'files' object";
        return manifest;
    }
    manifest.modelId = root.value(QStringLiteral("modelId")).toString();
    // QJsonObject yields its members in ascending order of name.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const QString sha256 = entry.value(QStringLiteral("sha256")).toString();
        if (path.isEmpty() || sha256.isEmpty()) {
            qWarning("ModelStore::loadManifestFromDir: role '%s' lacks a path or sha256; ignoring it",
                     qUtf8Printable(it.key()));
            continue;
        }
        manifest.files.append({path, sha256, it.key()});
    }
    return manifest;
}

ModelVerifyResult verifyModelDir(const QString& modelDir, const ModelManifest& manifest)
{
    const QDir dir(QFileInfo(modelDir).absoluteFilePath());
    for (const ModelFileEntry& entry : manifest.files) {
        const QString target = dir.filePath(entry.path);
        if (!QFileInfo::exists(target))
            return {false, entry.path, QStringLiteral("missing file: %1").arg(entry.path)};
        QFile file(target);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData(QIODevice*) reads in blocks of its own: no copy of the file
        // is held in memory.
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError)
            return {false, entry.path, QStringLiteral("unreadable file: %1").arg(entry.path)};
        // toHex() gives lower-case digits; ignoring case lets a manifest written in upper case
        // match too.
        if (QString::fromLatin1(hash.result().toHex()).compare(entry.sha256, Qt::CaseInsensitive) != 0)
            return {false, entry.path, QStringLiteral("hash mismatch: %1").arg(entry.path)};
    }
    return {true, QString(), QString()};
}

ModelVerifyJob::ModelVerifyJob(QObject* parent) : QObject(parent)
{
    // Needed for finished() to carry the result through a queued connection.
    qRegisterMetaType<ModelVerifyResult>();
    // With one thread, overlapping starts are hashed one after another instead of competing for
    // the disk.
    m_pool.setMaxThreadCount(1);
}

ModelVerifyJob::~ModelVerifyJob()
{
    // Without a time limit: the task reads files of the folder its owner may
    // remove next.
    {
        std::unique_lock lock(m_running->mutex);
        m_running->ended.wait(lock, [this] { return m_running->tasks == 0; });
    }
    // The count drops before the task's last statements run, so the pool is waited for as well.
    m_pool.waitForDone();
}

void ModelVerifyJob::start(const QString& modelDir, const ModelManifest& manifest)
{
    const qint64 generation = ++m_generation;
    {
        // Counted before the task is queued, so the destructor also waits for one that has not
        // begun.
        std::lock_guard lock(m_running->mutex);
        ++m_running->tasks;
    }
    // The job outlives the task (its destructor waits for it), and a call
    // still queued when the job goes is dropped with it.
    auto task = [job = this, running = m_running, modelDir, manifest, generation] {
        const ModelVerifyResult result = verifyModelDir(modelDir, manifest);
        // Posted before the count drops: until then the destructor is held back and the job
        // pointer stays valid.
        videoplayer::postTo(job, [job, generation, result] { job->deliver(generation, result); });
        {
            std::lock_guard lock(running->mutex);
            --running->tasks;
        }
        running->ended.notify_all();
    };
    m_pool.start(new videoplayer::PoolJob<decltype(task)>(std::move(task)));
}

void ModelVerifyJob::invalidate()
{
    // A hash under way is not interrupted; it runs to its end and deliver() drops its result.
    ++m_generation;
}

void ModelVerifyJob::deliver(qint64 generation, const ModelVerifyResult& result)
{
    // After two quick starts from 0 the generation is 2: the first task's result carries 1 and is
    // dropped, the second's is announced.
    if (generation == m_generation)
        emit finished(result);
}
