#pragma once

// Face-profile operations across several profile stores: one person's profile
// created ("add"), edited ("edit") or deleted ("delete") on the stores the
// operator picks, starting from the store of the face service being worked
// with (the initiating store).
//
// A session first discovers the stores (and, for edit and delete, which of
// them hold a profile with the same key); the operator chooses stores in the
// target model; an operation then runs per store (group resolution and photo
// transfer where needed, then one create, update or delete request), at most
// three stores at a time, each ending Succeeded or Failed with a text and a
// retry possibility. An operation outlives its session: a reset while it runs
// lets it finish in the background.
//
// The servers are reached only through the six virtual operations; this class
// fails each request (from the event loop) and the transport subclass sends
// them. Every callback must come later from the event loop, never from inside
// the call. GUI thread only.

#include "aiservices/qfaceprofilestorecatalog.h"
#include "aiservices/qfaceprofiletargetmodel.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

struct FaceProfilePhotoSpec {
    QString faceId;
    QString source;
    double x = 0, y = 0, w = 0, h = 0;
    bool hasRect = false;
    bool keyFace = false;
    bool hasKeyFace = false;
    QString localPath;
};

struct FaceProfileOperationTarget {
    QString storeId;
    QString label;
    QString channelId;
    QString subject;
    QString profileId;
    QString groupId;
    bool isInitiating = false;
    int phase = QFaceProfileTargetModel::Pending;
    QString errorText;
    bool retryable = false;
    int attempt = 0;
    bool started = false;
    int photoIndex = 0;
    QJsonArray faces; // face objects uploaded to this store
};

class QFaceProfileOperationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QFaceProfileTargetModel* targets READ targets CONSTANT)
    Q_PROPERTY(QString mode READ mode NOTIFY stateChanged)
    Q_PROPERTY(bool discovering READ discovering NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool applied READ applied NOTIFY stateChanged)
    Q_PROPERTY(bool multiStore READ multiStore NOTIFY stateChanged)
    Q_PROPERTY(QString initiatingStoreId READ initiatingStoreId NOTIFY stateChanged)
    Q_PROPERTY(bool initiatingEligible READ initiatingEligible NOTIFY stateChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY stateChanged)

public:
    using CommandCallback = std::function<void(bool ok, const QJsonObject& reply)>;
    using BytesCallback = std::function<void(bool ok, const QByteArray& bytes)>;

    // Photos above this size are not carried to another store.
    static constexpr qint64 MaxPhotoBytes = 20 * 1024 * 1024;
    // Stores worked on at once within one operation.
    static constexpr int MaxStoresInFlight = 3;

    struct Operation {
        QString id;
        QString mode, initiatingStoreId, channelId, subject, sourceProfileId, profileKey;
        QString name, description, groupId, strangerId, resultId, strangerImagePath;
        QList<FaceProfilePhotoSpec> photos;
        QList<FaceProfileOperationTarget> targets;
        bool visible = true;
        bool finished = false;
    };
    using OperationPtr = std::shared_ptr<Operation>;

    explicit QFaceProfileOperationController(QObject* parent = nullptr);
    ~QFaceProfileOperationController() override;

    QFaceProfileTargetModel* targets() { return &m_targets; }
    QString mode() const { return m_mode; }
    bool discovering() const { return m_discovering; }
    bool running() const;
    bool applied() const { return m_applied; }
    bool multiStore() const { return m_multiStore; }
    QString initiatingStoreId() const { return m_initiatingStoreId; }
    bool initiatingEligible() const;
    bool canApply() const;

    Q_INVOKABLE void beginDiscovery(const QString& mode, const QString& channelId, const QString& subject,
                                    const QString& profileKey, const QString& sourceProfileId);
    Q_INVOKABLE void clearSession();
    // Starts a create or edit operation from the dialog's snapshot; false,
    // with nothing changed, when the session cannot apply it.
    Q_INVOKABLE bool applyOperation(const QVariantMap& snapshot);
    Q_INVOKABLE bool applyDelete();
    // Lets a finished session be saved again (rows back to Ready).
    Q_INVOKABLE void prepareReapply();
    Q_INVOKABLE void retryTarget(const QString& storeId);
    Q_INVOKABLE void retryAllFailed();

    // The text of a server's error code for a create, update or delete.
    static QString crudErrorText(quint32 code, const QString& message);
    // For tests: the operations still held (current and background).
    int operationCount() const { return int(m_operations.size()); }
    OperationPtr currentOperation() const { return m_current; }

signals:
    void stateChanged();
    void discoveryFinished();
    void operationCompleted(QString mode, int succeeded, int failed, bool visible);
    void initiatingCrudSucceeded(QString mode, QVariantMap response);

protected:
    // ---- how the servers are reached ----
    virtual QJsonArray faceServices();
    virtual QFaceProfileStoreCatalog::OwnerInfo ownerInfo(const QString& channelId);
    virtual void sendCommand(const QString& channelId, const QString& subject, const QString& path,
                             const QString& method, const QJsonObject& body, CommandCallback callback);
    virtual void fetchProfileImage(const QString& channelId, const QString& subject, const QString& profileId,
                                   const QString& faceId, BytesCallback callback);
    virtual void uploadPhoto(const QString& channelId, const QString& subject, const QString& fileName,
                             const QByteArray& bytes, CommandCallback callback);
    // The whole file when it opens and holds 1 byte to 20 MiB; else empty.
    virtual QByteArray readPhotoFile(const QString& localPath);

private:
    QList<FaceProfileStoreBucket> currentBuckets();
    void resetSession();
    void handleKeyDiscoveryReply(quint64 generation, const QString& storeId, bool ok, const QJsonObject& reply);
    bool startOperation(const QVariantMap& snapshot, bool isDelete);
    void pumpOperation(const OperationPtr& op);
    // A stranger's crop is taken only from the initiating service's own face
    // cache folder; any other path (or an unsafe subject) gives "".
    static QString safeStrangerImagePath(const QString& path, const QString& subject);

    // ---- per-store pipeline ----
    void startTarget(const OperationPtr& op, int index);
    void requestGroupResolution(const OperationPtr& op, int index);
    void processNextPhoto(const OperationPtr& op, int index);
    void uploadTargetPhoto(const OperationPtr& op, int index, const FaceProfilePhotoSpec& photo,
                           const QString& fileName, const QByteArray& bytes);
    void sendCrudRequest(const OperationPtr& op, int index);
    void setTargetPhase(const OperationPtr& op, int index, int phase);
    void failTarget(const OperationPtr& op, int index, const QString& text, bool retryable);
    void succeedTarget(const OperationPtr& op, int index, const QJsonObject& reply);
    bool photoAt(const Operation& op, int index, FaceProfilePhotoSpec* photo) const;
    QJsonObject buildInitiatingBody(const Operation& op) const;
    // Mirrors a target's phase, text and retry flag into its row while its
    // operation is the current one.
    void mirrorTarget(const OperationPtr& op, int index);
    // A reply still belongs to the target's present attempt.
    static bool sameAttempt(const OperationPtr& op, int index, int attempt);
    // Calls a base-class failure callback later from the event loop.
    void failLater(std::function<void()> call);

    QFaceProfileTargetModel m_targets;
    QString m_mode, m_channelId, m_subject, m_profileKey, m_sourceProfileId, m_initiatingStoreId;
    bool m_discovering = false;
    bool m_applied = false;
    bool m_multiStore = false;
    int m_pendingDiscoveries = 0;
    quint64 m_sessionGeneration = 0;
    quint64 m_operationCounter = 0;
    OperationPtr m_current;
    QHash<QString, OperationPtr> m_operations;
};
