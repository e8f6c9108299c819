#pragma once

// The local translator QML reaches as `qTranslator`: the installed model's
// state and the translation requests, answered on the GUI thread by
// `translationReady` within a deadline (fail-open: the untranslated input when
// no translation comes), with the inference on a worker thread.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class TranslateWorker;

class ZoltTranslator : public QObject {
    Q_OBJECT
    Q_PROPERTY(ModelState modelState READ modelState NOTIFY modelStateChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(qint64 modelSizeBytes READ modelSizeBytes NOTIFY modelStateChanged)
    Q_PROPERTY(QString modelVersion READ modelVersion NOTIFY modelStateChanged)
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableVersionChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY availableVersionChanged)
public:
    enum ModelState { NotDownloaded = 0, Downloading = 1, Ready = 2, Error = 3 };
    Q_ENUM(ModelState)

    static constexpr int kLoadDeadlineMs = 30000;
    static constexpr int kInferenceDeadlineMs = 10000;
    static constexpr int kStopWaitMs = 2000;
    static constexpr int kMaxInputChars = 1000;
    static const char* const kFamily;

    struct Timings {
        int loadDeadlineMs = kLoadDeadlineMs;
        int inferenceDeadlineMs = kInferenceDeadlineMs;
        int idleReleaseMs = 600000;
        int stopWaitMs = kStopWaitMs;
    };

    explicit ZoltTranslator(QObject* parent = nullptr);
    // familyFolder holds one subfolder per version (tests pass their own).
    ZoltTranslator(const QString& familyFolder, Timings timings, QObject* parent = nullptr);
    ~ZoltTranslator() override;

    static QString defaultFamilyFolder();

    ModelState modelState() const { return m_modelState; }
    int downloadProgress() const { return m_downloadProgress; }
    qint64 modelSizeBytes() const { return m_modelSizeBytes; }
    QString modelVersion() const { return m_modelVersion; }
    QString modelDir() const { return m_modelDir; }
    // The model manager (listing, download, update, delete) is not in this
    // build yet, so the documents keep their model boxes out.
    bool available() const { return false; }
    QString availableVersion() const { return m_availableVersion; }
    bool updateAvailable() const { return false; }

    Q_INVOKABLE void preloadEngine();
    Q_INVOKABLE void unloadEngine();
    Q_INVOKABLE void translateToEnglish(int reqId, const QString& text);

    // Ends the worker: asks a running inference to abort, waits at most
    // stopWaitMs, then leaves a worker that is still busy (a model load
    // cannot be aborted) to end by itself, ignoring what it reports.
    void stopWorker();
    // Re-reads the installed versions (the newest with ".ready").
    void rescan();

    // Tests.
    int tokenCounter() const { return m_tokenCounter; }
    void setTokenCounterForTest(int value) { m_tokenCounter = value; }
    int pendingCount() const { return int(m_pending.size()); }
    int detachedWorkerCount() const { return int(m_detachedThreads.size()); }
    void setWorkerHookForTest(std::function<void(int)> hook) { m_workerHook = std::move(hook); }

signals:
    void modelStateChanged();
    void downloadProgressChanged();
    void availableVersionChanged();
    void networkLog(const QString& serverId, const QString& line);
    void translationReady(int reqId, const QString& original, const QString& english, const QString& srcLang,
                          bool translated);
    void errorOccurred(const QString& message);

private:
    struct PendingTranslation {
        int reqId = 0;
        QString text;
    };
    // Shared with the current worker's hand-offs; read on the GUI thread only.
    struct WorkerLink {
        bool detached = false;
    };
    void ensureWorker();
    void onDeadline(int token, const QString& name);
    void onDone(int token, const QString& original, const QString& english, const QString& srcLang, bool translated);
    void onInferenceStarting(int token);
    void onLoadFailed();
    int nextToken();

    const QString m_familyFolder;
    const Timings m_timings;
    ModelState m_modelState = NotDownloaded;
    int m_downloadProgress = 0;
    qint64 m_modelSizeBytes = 0;
    QString m_modelVersion;
    QString m_modelDir;
    QString m_availableVersion;

    QThread* m_workerThread = nullptr;
    QPointer<TranslateWorker> m_worker;
    std::shared_ptr<WorkerLink> m_workerLink;
    int m_workerGeneration = 0; // reports of an older (stopped or detached) worker are ignored
    QSet<const QThread*> m_detachedThreads; // left to end by themselves; their answers are ignored
    int m_tokenCounter = 0;
    QHash<int, PendingTranslation> m_pending;
    std::function<void(int)> m_workerHook;
};
