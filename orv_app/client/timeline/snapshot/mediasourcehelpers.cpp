#include "timeline/snapshot/mediasourcehelpers.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace mediasource {

QString serverLid(const AutonomyConnectInfo& record)
{
    return QString::fromStdString(record.lid.empty() ? record.serverKey : record.lid);
}

void copyRecordField(char* field, size_t size, const QByteArray& text)
{
    if (!field || size == 0)
        return;
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min(size - 1, size_t(text.size())));
}

} // namespace mediasource

bool isCentralizedServerKind(int32_t kind)
{
    return kind == 1 || kind == 3 || kind == 5;
}

int32_t mediaAuthKind(const AutonomyConnectInfo& record)
{
    if (isCentralizedServerKind(record.serverType))
        return mediasource::kAuthCenterToken;
    if (record.nasOSType == "daros" || record.webPrefix == "orvsurveillance")
        return mediasource::kAuthUrlToken;
    return mediasource::kAuthSessionId;
}

std::string mediaSessionToken(const AutonomyConnectInfo& record, const QString& loginToken)
{
    return isCentralizedServerKind(record.serverType) ? loginToken.toLatin1().toStdString() : record.sid;
}

void applyCenterProxyRoute(zplayer::ServerSourceHead* record, const QString& lid, const char* label,
                           const mediasource::CenterEndpoint& center)
{
    if (!record)
        return;
    const QByteArray old(record->pathPrefix, int(qstrnlen(record->pathPrefix, sizeof record->pathPrefix)));
    const QString prefix = QStringLiteral("orvcenter/autonomies/%1/%2")
                               .arg(lid, old.isEmpty() ? QStringLiteral("orvpro") : QString::fromLatin1(old));
    mediasource::copyRecordField(record->pathPrefix, sizeof record->pathPrefix, prefix.toLocal8Bit());
    mediasource::copyRecordField(record->host, sizeof record->host, center.host.toLocal8Bit());
    record->port = center.port;
    record->useSsl = center.useSsl ? 1 : 0;
    const auto yesNo = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    qDebug().noquote() << QStringLiteral("[AutonomyProxy] %1 via Center proxy source_type=%2 channel=%3 streamId=%4 "
                                         "mobile=%5 host=%6 port=%7 ssl=%8 prefix=%9 auth_type=%10 token_len=%11")
                              .arg(QString::fromLatin1(label ? label : ""))
                              .arg(record->type)
                              .arg(QString::fromLatin1(record->channelId,
                                                       int(qstrnlen(record->channelId, sizeof record->channelId))))
                              .arg(record->streamId)
                              .arg(yesNo(record->mobile != 0))
                              .arg(QString::fromLocal8Bit(record->host))
                              .arg(record->port)
                              .arg(yesNo(record->useSsl != 0))
                              .arg(QString::fromLocal8Bit(record->pathPrefix))
                              .arg(record->authType)
                              .arg(qstrnlen(record->authToken, sizeof record->authToken));
}
