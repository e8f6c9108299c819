// The session of the face-profile operation controller: discovery of the
// stores, starting, pumping, retrying and re-arming operations, and the
// base-class operations that reach no server. The per-store pipeline is in
// qfaceprofileoperationcontroller_pipeline.cpp.
#include "aiservices/qfaceprofileoperationcontroller.h"

#include "aiservices/qaiservice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>

QFaceProfileOperationController::QFaceProfileOperationController(QObject* parent) : QObject(parent)
{
    m_targets.setParent(this);
    QQmlEngine::setObjectOwnership(&m_targets, QQmlEngine::CppOwnership);
}

QFaceProfileOperationController::~QFaceProfileOperationController()
{
    // The model is a member: take it out of the children before the base
    // class would delete it.
    m_targets.setParent(nullptr);
}

bool QFaceProfileOperationController::running() const
{
    for (const OperationPtr& op : m_operations) {
        if (!op->finished)
            return true;
    }
    return false;
}

bool QFaceProfileOperationController::initiatingEligible() const
{
    const int row = m_targets.rowIndexOf(m_initiatingStoreId);
    return !m_initiatingStoreId.isEmpty() && row >= 0 && m_targets.rows().at(row).eligible;
}

bool QFaceProfileOperationController::canApply() const
{
    return m_multiStore && !m_discovering && !m_applied && initiatingEligible() && m_targets.selectedCount() > 0;
}

QList<FaceProfileStoreBucket> QFaceProfileOperationController::currentBuckets()
{
    return QFaceProfileStoreCatalog::buildBuckets(faceServices(),
                                                  [this](const QString& channelId) { return ownerInfo(channelId); });
}

// ---- session ----

void QFaceProfileOperationController::resetSession()
{
    if (m_current) {
        if (m_current->finished)
            m_operations.remove(m_current->id);
        else
            m_current->visible = false; // goes on in the background
        m_current.reset();
    }
    ++m_sessionGeneration;
    m_pendingDiscoveries = 0;
    m_discovering = m_applied = m_multiStore = false;
    m_mode.clear();
    m_channelId.clear();
    m_subject.clear();
    m_profileKey.clear();
    m_sourceProfileId.clear();
    m_initiatingStoreId.clear();
    m_targets.setSelectionLocked(false);
    m_targets.clear();
}

void QFaceProfileOperationController::clearSession()
{
    resetSession();
    emit stateChanged();
}

void QFaceProfileOperationController::beginDiscovery(const QString& mode, const QString& channelId,
                                                     const QString& subject, const QString& profileKey,
                                                     const QString& sourceProfileId)
{
    resetSession();
    m_mode = mode;
    m_channelId = channelId;
    m_subject = subject;
    m_profileKey = profileKey;
    m_sourceProfileId = sourceProfileId;

    const QList<FaceProfileStoreBucket> buckets = currentBuckets();
    for (const FaceProfileStoreBucket& b : buckets) {
        if (subject.isEmpty() ? b.channelIds.contains(channelId) : b.subjects.contains(subject)) {
            m_initiatingStoreId = b.key;
            break;
        }
    }
    m_multiStore = buckets.size() >= 2 && !m_initiatingStoreId.isEmpty();
    if (!m_multiStore) {
        emit stateChanged();
        emit discoveryFinished();
        return;
    }

    const bool checksKey = mode == QLatin1String("edit") || mode == QLatin1String("delete");
    QList<FaceProfileTargetRow> rows;
    for (const FaceProfileStoreBucket& b : buckets) {
        FaceProfileTargetRow r;
        r.storeId = b.key;
        r.label = b.label;
        r.channelId = b.channelId;
        r.subject = b.subject;
        r.locked = b.key == m_initiatingStoreId;
        if (!b.enabled) {
            r.phase = QFaceProfileTargetModel::Ready;
            r.errorText = tr("This server is currently disabled.");
        } else if (r.locked) {
            r.eligible = r.selected = true;
            r.phase = QFaceProfileTargetModel::Ready;
            r.profileId = sourceProfileId;
        } else if (checksKey) {
            r.phase = QFaceProfileTargetModel::Discovering;
        } else {
            r.eligible = true;
            r.phase = QFaceProfileTargetModel::Ready;
        }
        rows.append(r);
    }
    for (int i = 1; i < rows.size(); ++i) {
        if (rows.at(i).locked) {
            rows.move(i, 0);
            break;
        }
    }
    m_targets.setRows(rows);

    if (checksKey) {
        const QString path = QStringLiteral("/face/profiles?from=non_mobile&limit=100&page=1&filter=%1&filter_field=key")
                                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(profileKey)));
        const quint64 generation = m_sessionGeneration;
        for (const FaceProfileStoreBucket& b : buckets) {
            if (!b.enabled || b.key == m_initiatingStoreId)
                continue;
            ++m_pendingDiscoveries;
            const QString storeId = b.key;
            sendCommand(b.channelId, b.subject, path, QStringLiteral("GET"), QJsonObject(),
                        [this, generation, storeId](bool ok, const QJsonObject& reply) {
                            handleKeyDiscoveryReply(generation, storeId, ok, reply);
                        });
        }
    }
    m_discovering = m_pendingDiscoveries > 0;
    emit stateChanged();
    if (!m_discovering)
        emit discoveryFinished();
}

void QFaceProfileOperationController::handleKeyDiscoveryReply(quint64 generation, const QString& storeId, bool ok,
                                                              const QJsonObject& reply)
{
    if (generation != m_sessionGeneration)
        return;
    m_targets.updateRow(storeId, [&](FaceProfileTargetRow& r) {
        r.phase = QFaceProfileTargetModel::Ready;
        if (!ok) {
            r.eligible = false;
            r.errorText = tr("Unable to check this server.");
            return;
        }
        QJsonObject match;
        for (const QJsonValue& v : reply.value(QStringLiteral("profiles")).toArray()) {
            const QJsonObject p = v.toObject();
            if (v.isObject() && p.value(QStringLiteral("key")).toString() == m_profileKey) {
                match = p;
                break;
            }
        }
        r.profileId = match.value(QStringLiteral("profile_id")).toString();
        r.groupId = match.value(QStringLiteral("group")).toObject().value(QStringLiteral("group_id")).toString();
        if (r.profileId.isEmpty()) {
            r.eligible = false;
            r.errorText = tr("No profile with the same key exists on this server.");
        } else {
            r.eligible = true;
        }
    });
    if (--m_pendingDiscoveries <= 0) {
        m_pendingDiscoveries = 0;
        m_discovering = false;
        emit stateChanged();
        emit discoveryFinished();
    } else {
        emit stateChanged();
    }
}

// ---- operations ----

bool QFaceProfileOperationController::applyOperation(const QVariantMap& snapshot)
{
    return startOperation(snapshot, false);
}

bool QFaceProfileOperationController::applyDelete()
{
    return startOperation(QVariantMap(), true);
}

QString QFaceProfileOperationController::safeStrangerImagePath(const QString& path, const QString& subject)
{
    if (path.isEmpty())
        return QString();
    const QString dir = QAiService::faceCacheDirPathOf(subject);
    if (dir.isEmpty())
        return QString();
    const QFileInfo file(path);
    if (file.exists()) {
        // Compared canonically: "..", or a link out of the folder, is out.
        const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
        const QString canonicalFile = file.canonicalFilePath();
        return !canonicalDir.isEmpty() && canonicalFile.startsWith(canonicalDir + QLatin1Char('/')) ? canonicalFile
                                                                                                  : QString();
    }
    // A crop that is gone is kept when it was named inside the folder, so
    // that the other stores fail with a photo that could not be transferred
    // instead of silently going without it.
    const QString cleanFile = QDir::cleanPath(file.absoluteFilePath());
    return cleanFile.startsWith(QDir::cleanPath(dir) + QLatin1Char('/')) ? cleanFile : QString();
}

bool QFaceProfileOperationController::startOperation(const QVariantMap& snapshot, bool isDelete)
{
    if (m_applied || m_discovering || !m_multiStore)
        return false;
    if (isDelete != (m_mode == QLatin1String("delete")))
        return false;
    if (!initiatingEligible())
        return false;

    auto op = std::make_shared<Operation>();
    ++m_operationCounter;
    op->id = QStringLiteral("fpop-%1-%2")
                 .arg(m_operationCounter)
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    op->mode = m_mode;
    op->initiatingStoreId = m_initiatingStoreId;
    op->channelId = m_channelId;
    op->subject = m_subject;
    op->sourceProfileId = m_sourceProfileId;
    op->profileKey = m_profileKey;
    if (!isDelete) {
        auto text = [&](const char* key) { return snapshot.value(QLatin1String(key)).toString(); };
        op->name = text("name");
        op->description = text("description");
        op->groupId = text("groupId");
        op->strangerId = text("strangerId");
        op->resultId = text("resultId");
        op->strangerImagePath = safeStrangerImagePath(text("strangerImagePath"), m_subject);
        if (!text("strangerImagePath").isEmpty() && op->strangerImagePath.isEmpty())
            qWarning().noquote() << "QFaceProfileOperationController: stranger image outside the face cache ignored";
        if (m_mode == QLatin1String("add"))
            op->profileKey = text("key");
        for (const QVariant& v : snapshot.value(QStringLiteral("photos")).toList()) {
            const QVariantMap m = v.toMap();
            FaceProfilePhotoSpec p;
            p.faceId = m.value(QStringLiteral("face_id")).toString();
            p.source = m.value(QStringLiteral("source")).toString();
            p.localPath = m.value(QStringLiteral("local_path")).toString();
            p.hasRect = m.contains(QStringLiteral("x")) && m.contains(QStringLiteral("y")) &&
                        m.contains(QStringLiteral("w")) && m.contains(QStringLiteral("h"));
            if (p.hasRect) {
                p.x = m.value(QStringLiteral("x")).toDouble();
                p.y = m.value(QStringLiteral("y")).toDouble();
                p.w = m.value(QStringLiteral("w")).toDouble();
                p.h = m.value(QStringLiteral("h")).toDouble();
            }
            p.hasKeyFace = m.contains(QStringLiteral("key_face"));
            p.keyFace = m.value(QStringLiteral("key_face")).toBool();
            op->photos.append(p);
        }
    }
    for (const FaceProfileTargetRow& r : m_targets.rows()) {
        if (!r.eligible || !(r.selected || r.locked))
            continue;
        FaceProfileOperationTarget t;
        t.storeId = r.storeId;
        t.label = r.label;
        t.channelId = r.channelId;
        t.subject = r.subject;
        t.profileId = r.profileId;
        t.groupId = r.groupId;
        t.isInitiating = r.storeId == m_initiatingStoreId;
        op->targets.append(t);
    }
    if (op->targets.isEmpty())
        return false;

    m_targets.setSelectionLocked(true);
    for (const FaceProfileOperationTarget& t : op->targets) {
        m_targets.updateRow(t.storeId, [](FaceProfileTargetRow& r) {
            r.phase = QFaceProfileTargetModel::Pending;
            r.errorText.clear();
            r.retryable = false;
        });
    }
    m_applied = true;
    m_current = op;
    m_operations.insert(op->id, op);
    emit stateChanged();
    pumpOperation(op);
    return true;
}

void QFaceProfileOperationController::pumpOperation(const OperationPtr& op)
{
    if (op->finished)
        return;
    auto done = [](const FaceProfileOperationTarget& t) {
        return t.phase == QFaceProfileTargetModel::Succeeded || t.phase == QFaceProfileTargetModel::Failed;
    };
    auto inFlight = [&] {
        return std::count_if(op->targets.begin(), op->targets.end(),
                             [&](const FaceProfileOperationTarget& t) { return t.started && !done(t); });
    };
    // Counted afresh for each store: one that fails while starting runs the
    // pump itself, which may start others.
    for (int i = 0; i < op->targets.size() && !op->finished; ++i) {
        const FaceProfileOperationTarget& t = op->targets.at(i);
        if (t.phase == QFaceProfileTargetModel::Pending && !t.started && inFlight() < MaxStoresInFlight)
            startTarget(op, i);
    }
    if (op->finished)
        return;
    int succeeded = 0, failed = 0;
    for (const FaceProfileOperationTarget& t : op->targets) {
        if (!done(t))
            return;
        (t.phase == QFaceProfileTargetModel::Succeeded ? succeeded : failed)++;
    }
    op->finished = true;
    emit stateChanged();
    emit operationCompleted(op->mode, succeeded, failed, op->visible);
    if (!op->visible)
        m_operations.remove(op->id);
}

void QFaceProfileOperationController::retryTarget(const QString& storeId)
{
    const OperationPtr op = m_current;
    if (!op)
        return;
    for (int i = 0; i < op->targets.size(); ++i) {
        FaceProfileOperationTarget& t = op->targets[i];
        if (t.storeId != storeId)
            continue;
        if (t.phase != QFaceProfileTargetModel::Failed || !t.retryable)
            return;
        ++t.attempt;
        t.started = false;
        t.errorText.clear();
        t.retryable = false;
        t.photoIndex = 0;
        t.faces = QJsonArray();
        op->finished = false;
        t.phase = QFaceProfileTargetModel::Pending;
        mirrorTarget(op, i);
        emit stateChanged();
        pumpOperation(op);
        return;
    }
}

void QFaceProfileOperationController::retryAllFailed()
{
    if (!m_current)
        return;
    QStringList ids;
    for (const FaceProfileOperationTarget& t : m_current->targets) {
        if (t.phase == QFaceProfileTargetModel::Failed && t.retryable)
            ids << t.storeId;
    }
    for (const QString& id : ids)
        retryTarget(id);
}

void QFaceProfileOperationController::prepareReapply()
{
    if (!m_applied)
        return;
    if (m_current) {
        if (!m_current->finished)
            return;
        m_operations.remove(m_current->id);
        m_current.reset();
    }
    m_applied = false;
    m_targets.setSelectionLocked(false);
    for (const FaceProfileTargetRow& r : m_targets.rows()) {
        if (!r.eligible)
            continue;
        m_targets.updateRow(r.storeId, [](FaceProfileTargetRow& row) {
            row.phase = QFaceProfileTargetModel::Ready;
            row.errorText.clear();
            row.retryable = false;
        });
    }
    emit stateChanged();
}

// ---- what this class answers without a transport ----

void QFaceProfileOperationController::failLater(std::function<void()> call)
{
    qWarning("QFaceProfileOperationController: transport not implemented");
    QTimer::singleShot(0, this, std::move(call));
}

QJsonArray QFaceProfileOperationController::faceServices()
{
    return {};
}

QFaceProfileStoreCatalog::OwnerInfo QFaceProfileOperationController::ownerInfo(const QString&)
{
    return {};
}

void QFaceProfileOperationController::sendCommand(const QString&, const QString&, const QString&, const QString&,
                                                  const QJsonObject&, CommandCallback callback)
{
    failLater([callback = std::move(callback)] { callback(false, QJsonObject()); });
}

void QFaceProfileOperationController::fetchProfileImage(const QString&, const QString&, const QString&,
                                                        const QString&, BytesCallback callback)
{
    failLater([callback = std::move(callback)] { callback(false, QByteArray()); });
}

void QFaceProfileOperationController::uploadPhoto(const QString&, const QString&, const QString&, const QByteArray&,
                                                  CommandCallback callback)
{
    failLater([callback = std::move(callback)] { callback(false, QJsonObject()); });
}

QByteArray QFaceProfileOperationController::readPhotoFile(const QString& localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size <= 0 || size > MaxPhotoBytes)
        return {};
    // Read no more than the limit, should the file grow meanwhile.
    const QByteArray bytes = file.read(MaxPhotoBytes + 1);
    return bytes.size() > MaxPhotoBytes ? QByteArray() : bytes;
}
