#pragma once
// The installed manifest of a speech or sound-event model folder and the
// SHA-256 check of every file it names, run off the GUI thread before a model
// is handed to an engine.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

struct ModelFileEntry {
    QString path; // relative to the model folder
    QString sha256; // hexadecimal, compared without regard to case
    QString role; // "encoder", "labels", ...
};

// Entries in ascending order of role. No entries: the folder has no usable
// manifest.
struct ModelManifest {
    QString modelId;
    QList<ModelFileEntry> files;

    // The path of the first entry with exactly this role; empty when none.
    QString pathOf(const QString& role) const;
};

struct ModelVerifyResult {
    bool ok = false;
    QString file; // the failing entry's path; empty when ok
    QString error; // "missing file: ...", "unreadable file: ...", "hash mismatch: ..."
};
Q_DECLARE_METATYPE(ModelVerifyResult)

namespace ModelStore {
// Reads "manifest.json" of the folder in its role-keyed form. Never fails
// outright: a missing or unusable manifest gives one without files, after a
// warning.
ModelManifest loadManifestFromDir(const QString& modelDir);
} // namespace ModelStore

// Hashes each listed file from the open file in one pass; stops at the first
// failure. Blocks: only the verify job runs it.
ModelVerifyResult verifyModelDir(const QString& modelDir, const ModelManifest& manifest);

// One verification at a time on a private one-thread pool. Each start or
// invalidate opens a new generation; only the newest generation's result is
// announced, on the job's thread. Destruction waits for a hash under way.
class ModelVerifyJob : public QObject {
    Q_OBJECT
public:
    explicit ModelVerifyJob(QObject* parent = nullptr);
    ~ModelVerifyJob() override;

    void start(const QString& modelDir, const ModelManifest& manifest);
    void invalidate();
    qint64 generation() const { return m_generation; }

signals:
    void finished(ModelVerifyResult result);

private:
    // Tasks not yet ended, counted under our own lock so that the end of a
    // task is ordered before the destructor returns.
    struct Running {
        std::mutex mutex;
        std::condition_variable ended;
        int tasks = 0;
    };
    void deliver(qint64 generation, const ModelVerifyResult& result);

    qint64 m_generation = 0;
    std::shared_ptr<Running> m_running = std::make_shared<Running>();
    QThreadPool m_pool;
};
