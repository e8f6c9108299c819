#pragma once

// The local translator QML reaches as `qTranslator`. Its model manager finds
// the newest version the connected servers offer, downloads it with its
// manifest into the per-user application-data folder, checks every file by
// size and SHA-256, marks a complete version with ".ready" and removes older
// and unfinished ones (zolttranslator_models.cpp). Its translation requests
// are answered on the GUI thread by `translationReady` within a deadline
// (fail-open: the untranslated input when no translation comes), with the
// inference on a worker thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QUrl;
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
    static constexpr int kListingTimeoutMs = 15000;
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
    bool available() const { return true; }
    QString availableVersion() const { return m_availableVersion; }
    bool updateAvailable() const;

    // The servers to ask, in order; the documents rebuild the list before
    // every update check or download.
    Q_INVOKABLE void clearModelSources();
    Q_INVOKABLE void addModelSource(const QString& baseUrl, const QString& sid, const QString& serverId = QString());
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void deleteModel();
    Q_INVOKABLE void preloadEngine();
    Q_INVOKABLE void unloadEngine();
    Q_INVOKABLE void translateToEnglish(int reqId, const QString& text);

    // Ends the worker: asks a running inference to abort, waits at most
    // stopWaitMs, then leaves a worker that is still busy (a model load
    // cannot be aborted) to end by itself, ignoring what it reports.
    void stopWorker();
    // Re-reads the installed version: the greatest one whose folder holds
    // ".ready" and passes the manifest check.
    void refreshInstalledModel();

    // Tests.
    int tokenCounter() const { return m_tokenCounter; }
    void setTokenCounterForTest(int value) { m_tokenCounter = value; }
    int pendingCount() const { return int(m_pending.size()); }
    int detachedWorkerCount() const { return int(m_detachedThreads.size()); }
    int sourceCount() const { return int(m_sources.size()); }
    QString sourceSid(int i) const { return m_sources.value(i).sid; }
    void setWorkerHookForTest(std::function<void(int)> hook) { m_workerHook = std::move(hook); }
    void setLoadHookForTest(std::function<void()> hook) { m_loadHook = std::move(hook); }

signals:
    void modelStateChanged();
    void downloadProgressChanged();
    void availableVersionChanged();
    void networkLog(const QString& serverId, const QString& line);
    void translationReady(int reqId, const QString& original, const QString& english, const QString& srcLang,
                          bool translated);
    void errorOccurred(const QString& message);

private:
    struct ModelSource {
        QString baseUrl; // trimmed, without trailing "/"
        QString sid;
        QString serverId; // names the per-server network log
    };
    struct ManifestFile {
        QString file;
        qint64 sizeBytes = 0;
        QString sha256;
    };
    // Shared by the chained steps of one download.
    struct DownloadCtx {
        QList<ManifestFile> files;
        qint64 totalBytes = 0;
        int generation = 0;
    };
    struct PendingTranslation {
        int reqId = 0;
        QString text;
    };
    // Shared with the current worker's hand-offs: detached is read on the GUI
    // thread only; owner, under lock, by the worker thread to reach us.
    struct WorkerLink {
        bool detached = false;
        std::mutex lock;
        ZoltTranslator* owner = nullptr;
    };
    void ensureWorker();
    void onDeadline(int token, const QString& name);
    void onDone(int token, const QString& original, const QString& english, const QString& srcLang, bool translated);
    void onInferenceStarting(int token);
    void onLoadFailed(const QString& workerDir);
    int nextToken();

    QUrl buildSourceUrl(const ModelSource& source, const QString& path) const;
    QNetworkReply* sendGet(const ModelSource& source, const QUrl& url, int timeoutMs);
    void startSourceWalk(int generation, std::function<void(bool)> done, int index = 0);
    void fetchManifest(const QString& version, int generation);
    void downloadFile(std::shared_ptr<DownloadCtx> ctx, int index, qint64 bytesDone);
    void completeDownload(const std::shared_ptr<DownloadCtx>& ctx);
    void failDownload(const QString& message, int generation);
    void discardIncompleteDir(const QString& folder);
    void removeSupersededVersions(const QString& version);
    QString versionUrlPath(const QString& version, const QString& file) const;

    const QString m_familyFolder;
    const Timings m_timings;
    ModelState m_modelState = NotDownloaded;
    int m_downloadProgress = 0;
    qint64 m_modelSizeBytes = 0;
    QString m_modelVersion;
    QString m_modelDir;
    QString m_availableVersion;
    QString m_installedDir; // the installed version's folder, also while another downloads
    int m_bestSourceIndex = -1;
    QList<ModelSource> m_sources;
    ModelSource m_activeSource;
    int m_generation = 0;
    QPointer<QNetworkReply> m_currentReply;
    QNetworkAccessManager* m_network = nullptr;

    QThread* m_workerThread = nullptr;
    QPointer<TranslateWorker> m_worker;
    std::shared_ptr<WorkerLink> m_workerLink;
    int m_workerGeneration = 0; // reports of an older (stopped or detached) worker are ignored
    QSet<const QThread*> m_detachedThreads; // left to end by themselves; their answers are ignored
    int m_tokenCounter = 0;
    QHash<int, PendingTranslation> m_pending;
    std::function<void(int)> m_workerHook;
    std::function<void()> m_loadHook;
};
