// The way of one store through a face-profile operation: the store looked up
// again, its group resolved (other stores, add and edit), the photos carried
// over one after another, then one create, update or delete request. Every
// step holds the operation and the target's attempt number; a reply of an
// earlier attempt is dropped.
#include "aiservices/qfaceprofileoperationcontroller.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

QString encoded(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

constexpr quint32 kProfileGone = 0xC0040900u;
constexpr quint32 kKeyExists = 0xC0040901u;
constexpr quint32 kFaceTaken = 0xC0040909u;
constexpr quint32 kFaceGone = 0xC0040960u;
constexpr quint32 kBusy = 0xC004094Fu;

} // namespace

bool QFaceProfileOperationController::sameAttempt(const OperationPtr& op, int index, int attempt)
{
    return index >= 0 && index < op->targets.size() && op->targets.at(index).attempt == attempt;
}

void QFaceProfileOperationController::mirrorTarget(const OperationPtr& op, int index)
{
    if (op != m_current)
        return;
    const FaceProfileOperationTarget& t = op->targets.at(index);
    m_targets.updateRow(t.storeId, [&t](FaceProfileTargetRow& r) {
        r.phase = t.phase;
        r.errorText = t.errorText;
        r.retryable = t.retryable;
    });
}

void QFaceProfileOperationController::setTargetPhase(const OperationPtr& op, int index, int phase)
{
    op->targets[index].phase = phase;
    mirrorTarget(op, index);
}

void QFaceProfileOperationController::failTarget(const OperationPtr& op, int index, const QString& text,
                                                 bool retryable)
{
    FaceProfileOperationTarget& t = op->targets[index];
    t.phase = QFaceProfileTargetModel::Failed;
    t.errorText = text;
    t.retryable = retryable;
    mirrorTarget(op, index);
    emit stateChanged();
    pumpOperation(op);
}

void QFaceProfileOperationController::succeedTarget(const OperationPtr& op, int index, const QJsonObject& reply)
{
    if (op->targets.at(index).isInitiating && op->mode != QLatin1String("delete"))
        emit initiatingCrudSucceeded(op->mode, reply.toVariantMap());
    FaceProfileOperationTarget& target = op->targets[index];
    target.phase = QFaceProfileTargetModel::Succeeded;
    target.errorText.clear();
    target.retryable = false;
    mirrorTarget(op, index);
    emit stateChanged();
    pumpOperation(op);
}

void QFaceProfileOperationController::startTarget(const OperationPtr& op, int index)
{
    {
        FaceProfileOperationTarget& t = op->targets[index];
        t.started = true;
        t.photoIndex = 0;
        t.faces = QJsonArray();
    }
    const QString storeId = op->targets.at(index).storeId;
    const QList<FaceProfileStoreBucket> buckets = currentBuckets();
    const auto it = std::find_if(buckets.begin(), buckets.end(),
                                 [&](const FaceProfileStoreBucket& b) { return b.key == storeId; });
    if (it == buckets.end() || !it->enabled) {
        failTarget(op, index, tr("This server is no longer available."), true);
        return;
    }
    FaceProfileOperationTarget& t = op->targets[index];
    t.channelId = it->channelId;
    t.subject = it->subject;
    if (op->mode != QLatin1String("add") && t.profileId.isEmpty()) {
        failTarget(op, index, tr("No profile with the same key exists on this server."), false);
        return;
    }
    if (op->mode == QLatin1String("delete") || t.isInitiating) {
        sendCrudRequest(op, index);
        return;
    }
    setTargetPhase(op, index, QFaceProfileTargetModel::Preparing);
    requestGroupResolution(op, index);
}

void QFaceProfileOperationController::requestGroupResolution(const OperationPtr& op, int index)
{
    const FaceProfileOperationTarget& t = op->targets.at(index);
    const int attempt = t.attempt;
    if (op->mode == QLatin1String("add")) {
        sendCommand(t.channelId, t.subject, QStringLiteral("/face/groups?from=non_mobile"), QStringLiteral("GET"),
                    QJsonObject(), [this, op, index, attempt](bool ok, const QJsonObject& reply) {
                        if (!sameAttempt(op, index, attempt))
                            return;
                        if (!ok) {
                            failTarget(op, index, tr("An unexpected error has occurred."), true);
                            return;
                        }
                        for (const QJsonValue& v : reply.value(QStringLiteral("data")).toArray()) {
                            const QJsonObject g = v.toObject();
                            if (g.value(QStringLiteral("default")).toBool()) {
                                op->targets[index].groupId = g.value(QStringLiteral("group_id")).toVariant().toString();
                                processNextPhoto(op, index);
                                return;
                            }
                        }
                        failTarget(op, index, tr("No default group is available on this server."), true);
                    });
        return;
    }
    if (!t.groupId.isEmpty()) {
        processNextPhoto(op, index);
        return;
    }
    const QString path = QStringLiteral("/face/profiles/%1/info?from=non_mobile&task_type=live").arg(encoded(t.profileId));
    sendCommand(t.channelId, t.subject, path, QStringLiteral("GET"), QJsonObject(),
                [this, op, index, attempt](bool ok, const QJsonObject& reply) {
                    if (!sameAttempt(op, index, attempt))
                        return;
                    const QString group = reply.value(QStringLiteral("profile"))
                                              .toObject()
                                              .value(QStringLiteral("group"))
                                              .toObject()
                                              .value(QStringLiteral("group_id"))
                                              .toVariant()
                                              .toString();
                    if (!ok || group.isEmpty()) {
                        failTarget(op, index, tr("An unexpected error has occurred."), true);
                        return;
                    }
                    op->targets[index].groupId = group;
                    processNextPhoto(op, index);
                });
}

bool QFaceProfileOperationController::photoAt(const Operation& op, int index, FaceProfilePhotoSpec* photo) const
{
    if (index < op.photos.size()) {
        *photo = op.photos.at(index);
        return true;
    }
    if (index == op.photos.size() && !op.strangerImagePath.isEmpty()) {
        *photo = FaceProfilePhotoSpec();
        photo->source = QStringLiteral("local");
        photo->localPath = op.strangerImagePath;
        return true;
    }
    return false;
}

void QFaceProfileOperationController::processNextPhoto(const OperationPtr& op, int index)
{
    const FaceProfileOperationTarget& t = op->targets.at(index);
    FaceProfilePhotoSpec photo;
    if (!photoAt(*op, t.photoIndex, &photo)) {
        sendCrudRequest(op, index);
        return;
    }
    const QString failed = tr("A photo could not be transferred to this server.");
    if (!photo.localPath.isEmpty()) {
        const QByteArray bytes = readPhotoFile(photo.localPath);
        if (bytes.isEmpty()) {
            failTarget(op, index, failed, true);
            return;
        }
        uploadTargetPhoto(op, index, photo, QFileInfo(photo.localPath).fileName(), bytes);
        return;
    }
    if (photo.faceId.isEmpty() || op->sourceProfileId.isEmpty()) {
        failTarget(op, index, failed, false);
        return;
    }
    const int attempt = t.attempt;
    const QString fileName = QStringLiteral("photo_%1.jpg").arg(t.photoIndex + 1);
    fetchProfileImage(op->channelId, op->subject, op->sourceProfileId, photo.faceId,
                      [this, op, index, attempt, photo, fileName, failed](bool ok, const QByteArray& bytes) {
                          if (!sameAttempt(op, index, attempt))
                              return;
                          if (!ok || bytes.isEmpty() || bytes.size() > MaxPhotoBytes) {
                              failTarget(op, index, failed, true);
                              return;
                          }
                          uploadTargetPhoto(op, index, photo, fileName, bytes);
                      });
}

void QFaceProfileOperationController::uploadTargetPhoto(const OperationPtr& op, int index,
                                                        const FaceProfilePhotoSpec& photo, const QString& fileName,
                                                        const QByteArray& bytes)
{
    const FaceProfileOperationTarget& t = op->targets.at(index);
    const int attempt = t.attempt;
    uploadPhoto(t.channelId, t.subject, fileName, bytes,
                [this, op, index, attempt, photo](bool ok, const QJsonObject& reply) {
                    if (!sameAttempt(op, index, attempt))
                        return;
                    const QJsonArray faces = reply.value(QStringLiteral("faces")).toArray();
                    if (!ok || reply.value(QStringLiteral("error_code")).toDouble() != 0 || faces.isEmpty()) {
                        failTarget(op, index, tr("A photo could not be transferred to this server."), true);
                        return;
                    }
                    const QJsonObject stored = faces.first().toObject();
                    QJsonObject face{{QStringLiteral("face_id"), stored.value(QStringLiteral("face_id"))},
                                     {QStringLiteral("source"), QStringLiteral("local")}};
                    const QJsonObject pos = stored.value(QStringLiteral("face_postion")).toObject();
                    if (pos.contains(QStringLiteral("x"))) {
                        for (const char* k : {"x", "y", "w", "h"})
                            face.insert(QLatin1String(k), pos.value(QLatin1String(k)));
                    }
                    if (photo.hasKeyFace && photo.keyFace)
                        face.insert(QStringLiteral("key_face"), true);
                    FaceProfileOperationTarget& target = op->targets[index];
                    target.faces.append(face);
                    ++target.photoIndex;
                    processNextPhoto(op, index);
                });
}

QJsonObject QFaceProfileOperationController::buildInitiatingBody(const Operation& op) const
{
    QJsonArray faces;
    for (const FaceProfilePhotoSpec& p : op.photos) {
        QJsonObject f{{QStringLiteral("source"), p.source}, {QStringLiteral("face_id"), p.faceId}};
        if (p.hasRect) {
            f.insert(QStringLiteral("x"), p.x);
            f.insert(QStringLiteral("y"), p.y);
            f.insert(QStringLiteral("w"), p.w);
            f.insert(QStringLiteral("h"), p.h);
        }
        if (p.hasKeyFace)
            f.insert(QStringLiteral("key_face"), p.keyFace);
        faces.append(f);
    }
    if (!op.strangerId.isEmpty()) {
        QJsonObject s{{QStringLiteral("stranger_id"), op.strangerId}, {QStringLiteral("source"), QStringLiteral("database")}};
        if (!op.resultId.isEmpty())
            s.insert(QStringLiteral("result_id"), op.resultId);
        faces.append(s);
    }
    return {{QStringLiteral("name"), op.name},
            {QStringLiteral("key"), op.profileKey},
            {QStringLiteral("description"), op.description},
            {QStringLiteral("group_id"), op.groupId},
            {QStringLiteral("faces"), faces}};
}

void QFaceProfileOperationController::sendCrudRequest(const OperationPtr& op, int index)
{
    setTargetPhase(op, index, QFaceProfileTargetModel::Applying);
    const FaceProfileOperationTarget& t = op->targets.at(index);
    const int attempt = t.attempt;
    QString path, method;
    QJsonObject body;
    if (op->mode == QLatin1String("delete")) {
        path = QStringLiteral("/face/profiles/%1?from=non_mobile").arg(encoded(t.profileId));
        method = QStringLiteral("DELETE");
    } else {
        body = t.isInitiating ? buildInitiatingBody(*op)
                              : QJsonObject{{QStringLiteral("name"), op->name},
                                            {QStringLiteral("key"), op->profileKey},
                                            {QStringLiteral("description"), op->description},
                                            {QStringLiteral("group_id"), t.groupId},
                                            {QStringLiteral("faces"), t.faces}};
        if (op->mode == QLatin1String("edit")) {
            path = QStringLiteral("/face/profiles/%1?from=non_mobile&").arg(encoded(t.profileId));
            method = QStringLiteral("PATCH");
        } else {
            path = QStringLiteral("/face/profiles?from=non_mobile&");
            method = QStringLiteral("POST");
        }
    }
    sendCommand(t.channelId, t.subject, path, method, body, [this, op, index, attempt](bool ok, const QJsonObject& reply) {
        if (!sameAttempt(op, index, attempt))
            return;
        if (!ok) {
            failTarget(op, index, tr("An unexpected error has occurred."), true);
            return;
        }
        // Numbers of 0xC004… do not fit an int: read as a double, kept as
        // the unsigned 32-bit code.
        const quint32 code = quint32(qint64(reply.value(QStringLiteral("error_code")).toDouble(0)));
        if (code != 0 && !(op->mode == QLatin1String("delete") && code == kProfileGone)) {
            const bool retryable = code != kKeyExists && code != kFaceTaken && code != kFaceGone;
            failTarget(op, index, crudErrorText(code, reply.value(QStringLiteral("error_message")).toString()),
                       retryable);
            return;
        }
        succeedTarget(op, index, reply);
    });
}

QString QFaceProfileOperationController::crudErrorText(quint32 code, const QString& message)
{
    switch (code) {
    case kKeyExists: return tr("This profile key already exists.");
    case kFaceTaken:
    case kFaceGone: return tr("This face has already been added to a profile or is no longer available.");
    case kBusy: return tr("The system is busy, please try again later.");
    }
    if (!message.isEmpty())
        return message;
    return tr("An unexpected error has occurred.") + QStringLiteral(" (0x%1)").arg(code, 0, 16);
}
