#pragma once
// Installs what the on-device speech features need, the speech engine bundle
// and the speech-to-text and sound-event models, from the model server: each
// artifact is a folder described by a "manifest.json", every file streamed to
// a save-file and its SHA-256 checked as it arrives, a complete folder marked
// by an empty ".ready". Hands out the folders of Ready artifacts only; never
// loads or runs anything itself. Everything runs on the GUI thread.
#include "speechengine/sherpaengine.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class ZoltSttManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedModelId READ selectedModelId WRITE setSelectedModelId NOTIFY selectedModelIdChanged)
    Q_PROPERTY(ArtifactState selectedModelState READ selectedModelState NOTIFY selectedModelStateChanged)
    Q_PROPERTY(int selectedModelDownloadProgress READ selectedModelDownloadProgress NOTIFY
                   selectedModelDownloadProgressChanged)
    Q_PROPERTY(QString selectedModelDir READ selectedModelDir NOTIFY selectedModelStateChanged)
    Q_PROPERTY(ArtifactState sedModelState READ sedModelState NOTIFY sedModelStateChanged)
    Q_PROPERTY(int sedModelDownloadProgress READ sedModelDownloadProgress NOTIFY sedModelDownloadProgressChanged)
    Q_PROPERTY(QString sedModelDir READ sedModelDir NOTIFY sedModelStateChanged)
    // The settings dialog reads these two as values, not as calls.
    Q_PROPERTY(QVariantList modelCatalog READ modelCatalog CONSTANT)
    Q_PROPERTY(qint64 sedModelApproxSizeBytes READ sedModelApproxSizeBytes CONSTANT)
public:
    enum ArtifactState { NotDownloaded = 0, Downloading = 1, Ready = 2, Error = 3 };
    Q_ENUM(ArtifactState)

    // Where artifacts come from and go, and which engine files the client
    // trusts. The defaults: "Speech/modelBaseUrl" of the app.ini beside the
    // program (no default host: empty fails every download), "stt" in the
    // per-user application data folder, the pins of the engine bundle this
    // client is built for.
    struct Options {
        QString baseUrl;
        QString root;
        sherpaengine::EnginePins enginePins = sherpaengine::bundlePins();
    };
    static Options defaultOptions();

    explicit ZoltSttManager(QObject* parent = nullptr);
    ZoltSttManager(Options options, QObject* parent);
    ~ZoltSttManager() override;

    QString selectedModelId() const { return m_selectedModelId; }
    void setSelectedModelId(const QString& id);
    ArtifactState selectedModelState() const { return modelState(m_selectedModelId); }
    int selectedModelDownloadProgress() const { return modelDownloadProgress(m_selectedModelId); }
    QString selectedModelDir() const { return modelDir(m_selectedModelId); }
    ArtifactState sedModelState() const { return modelState(sedModelId()); }
    int sedModelDownloadProgress() const { return modelDownloadProgress(sedModelId()); }
    QString sedModelDir() const { return modelDir(sedModelId()); }

    QVariantList modelCatalog() const;
    Q_INVOKABLE ArtifactState engineState() const;
    Q_INVOKABLE int engineDownloadProgress() const;
    // Empty unless Ready.
    Q_INVOKABLE QString engineDir() const;
    Q_INVOKABLE void downloadEngine();
    Q_INVOKABLE void cancelEngineDownload();
    Q_INVOKABLE void deleteEngine();
    Q_INVOKABLE ArtifactState modelState(const QString& modelId) const;
    Q_INVOKABLE int modelDownloadProgress(const QString& modelId) const;
    // Empty unless Ready.
    Q_INVOKABLE QString modelDir(const QString& modelId) const;
    Q_INVOKABLE void downloadModel(const QString& modelId);
    Q_INVOKABLE void cancelModelDownload(const QString& modelId);
    Q_INVOKABLE void deleteModel(const QString& modelId);
    Q_INVOKABLE void downloadSelectedModel();
    Q_INVOKABLE void cancelSelectedModelDownload();
    Q_INVOKABLE void deleteSelectedModel();
    Q_INVOKABLE QString sedModelId() const;
    qint64 sedModelApproxSizeBytes() const;
    Q_INVOKABLE void downloadSedModel();
    Q_INVOKABLE void cancelSedModelDownload();
    Q_INVOKABLE void deleteSedModel();
    Q_INVOKABLE void removeAll();

    // The name of a state for log lines ("Ready", ...).
    static QString stateName(ArtifactState state);
    // A name usable as one folder name: not empty, not "." or "..", not
    // beginning with ".", without "/" or "\".
    static bool isSafeArtifactId(const QString& name);
    // The folder of a key under the root (ready or not).
    QString artifactDir(const QString& key) const;
    // The key's folder on the server, relative to the base URL.
    static QString remoteFolder(const QString& key);
    QString baseUrl() const { return m_options.baseUrl; }

public slots:
    void refreshFromDisk();

signals:
    void engineStateChanged();
    void engineDownloadProgressChanged();
    void modelStateChanged(const QString& modelId);
    void modelDownloadProgressChanged(const QString& modelId);
    void selectedModelIdChanged();
    void selectedModelStateChanged();
    void selectedModelDownloadProgressChanged();
    void sedModelStateChanged();
    void sedModelDownloadProgressChanged();
    void artifactError(const QString& artifactKey, const QString& message);
    void networkLogEvent(const QString& message);

private:
    struct Artifact;
    struct DownloadCtx;
    struct FileEntry;
    struct FileTransfer;

    Artifact& record(const QString& key) const;
    // The names under "models" that pass the path-safety guard, by name.
    QStringList modelFolders() const;
    void refreshArtifact(const QString& key);
    void downloadArtifact(const QString& key);
    void fetchManifest(const QString& key, int generation);
    void onManifestReply(QNetworkReply* reply, const QString& key, int generation);
    QString checkEnginePins(const QList<FileEntry>& files) const;
    void downloadFile(const std::shared_ptr<DownloadCtx>& ctx, int index, qint64 bytesBefore);
    void onFileFinished(const std::shared_ptr<FileTransfer>& transfer);
    void markReady(const QString& key);
    void failArtifact(const QString& key, int generation, const QString& message);
    void cancelArtifact(const QString& key);
    void deleteArtifact(const QString& key);
    void emitStateChanged(const QString& key);
    void emitProgressChanged(const QString& key);
    QNetworkReply* get(const QString& url);

    Options m_options;
    QString m_selectedModelId;
    // Looking a key up makes its record: every query of an unknown key adds one.
    mutable QHash<QString, std::shared_ptr<Artifact>> m_artifacts;
    QNetworkAccessManager* m_network = nullptr;
};
