// Recording settings and camera web addresses: a camera's pre- and
// post-recording times read from the capability cache and written to the
// server's recording settings (the event half of the cache refreshed after a
// write), and the addresses of a camera's own web page: direct, through the
// reverse proxy of its recording server or of the Center, or through the
// browser-container NAS app. Values from peers (session, channel id, lid) go
// into the addresses percent-encoded once.
#include "configrequest.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QNetworkReply>
#include <QUrl>

namespace {

constexpr int kPreMin = 2;
constexpr int kPostMin = 10;
constexpr int kTimeMax = 300;

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A whole JSON number, else `fallback`.
int wholeNumber(const QJsonValue& v, int fallback)
{
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

} // namespace

QVariantMap ZoltDataService::getPreRecording(QString cameraGuid) const
{
    int pre = kPreMin;
    int post = kPostMin;
    const QJsonValue list = m_capabilities.cache.value(QLatin1String("pre_recording"));
    if (list.isArray()) {
        for (const QJsonValue& v : list.toArray()) {
            const QJsonObject e = v.toObject();
            if (e.value(QLatin1String("guid")).toString() != cameraGuid)
                continue;
            pre = wholeNumber(e.value(QLatin1String("pre_rec_sec")), kPreMin);
            post = wholeNumber(e.value(QLatin1String("post_rec_sec")), kPostMin);
            break;
        }
    }
    return QVariantMap{{"pre", pre}, {"post", post}};
}

void ZoltDataService::setPrePostRecording(QString autonomyID, QString cameraGuid, int preRecSec, int postRecSec)
{
    if (cameraGuid.isEmpty()) {
        qWarning().noquote() << "[setPrePostRecording] empty cameraGuid, aborting";
        emit prePostRecordingSet(false, QString(), preRecSec, postRecSec);
        return;
    }
    const int pre = std::clamp(preRecSec, kPreMin, kTimeMax);
    const int post = std::clamp(postRecSec, kPostMin, kTimeMax);

    serverconfig::ConfigRequest request;
    request.verb = "POST";
    request.path = QStringLiteral("/apis/recording_settings.cgi");
    request.rule = serverconfig::AuthRule::A;
    request.contentType = "application/x-www-form-urlencoded; charset=UTF-8";
    request.sendSuffix = QStringLiteral(" (set_pre_recording guid=%1 pre=%2 post=%3)").arg(cameraGuid).arg(pre).arg(post);
    request.body = QStringLiteral("act=set_pre_recording&guid=%1&pre_recording_time=%2&post_recording_time=%3")
                       .arg(encoded(cameraGuid))
                       .arg(pre)
                       .arg(post)
                       .toUtf8();
    serverconfig::send(this, request, autonomyID, [this, autonomyID, cameraGuid, pre, post](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError) {
            serverconfig::logNetwork(this, QStringLiteral("[RECV] recording_settings.cgi error: %1").arg(reply->errorString()));
            emit prePostRecordingSet(false, cameraGuid, pre, post);
            return;
        }
        const QByteArray body = reply->readAll();
        serverconfig::logNetwork(this, QStringLiteral("[RECV] recording_settings.cgi %1 bytes").arg(body.size()));
        if (!serverconfig::parseLenient(body).value(QLatin1String("success")).toBool()) {
            emit prePostRecordingSet(false, cameraGuid, pre, post);
            return;
        }
        // The server's cached event half would still answer the old times.
        fetchEventCapability(autonomyID, true);
        emit prePostRecordingSet(true, cameraGuid, pre, post);
    });
}

QString ZoltDataService::getCameraDirectUrl(QString channelId)
{
    const QArdunChannel* channel = getChannel(channelId);
    const QArdunNetworkSettingInfo* network = channel ? channel->networkSettingInfo() : nullptr;
    if (!network || network->lanAddr().isEmpty())
        return QString();
    return QStringLiteral("http://%1:%2").arg(network->lanAddr()).arg(network->lanPort());
}

QString ZoltDataService::getCameraProxyUrl(QString channelId)
{
    if (!getChannel(channelId))
        return QString();
    AutonomyConnectInfo info;
    if (getAutonomyInfoByChannelID(channelId, info)) {
        const QString lid = QString::fromStdString(info.lid.empty() ? info.serverKey : info.lid);
        if (shouldRouteAutonomyViaProxy(lid)) {
            const QString address =
                QStringLiteral("%1/proxy_web/?orvcenter_token=%2&type=reverse_proxy&guid=%3&autonomy_lid=%4")
                    .arg(url(), encoded(getSessionId()), encoded(channelId), encoded(lid));
            const QString line = QStringLiteral("[AutonomyProxy] camera web page via Center lid=%1 guid=%2 url=%3")
                                     .arg(lid, channelId, maskUrlSecrets(address));
            qInfo().noquote() << line;
            writeNetworkLog(QString(), line);
            return address;
        }
    }
    return formatUrlWithChannelID(channelId, QStringLiteral("/proxy_web/"),
                                  QStringLiteral("type=reverse_proxy&guid=%1").arg(encoded(channelId)));
}

QString ZoltDataService::getCameraPelmoraStationUrl(QString channelId, QString browserType)
{
    if (!getChannel(channelId))
        return QString();
    if (browserType != QLatin1String("chrome") && browserType != QLatin1String("seamonkey"))
        return QString();
    return formatUrlWithChannelID(
        channelId, QStringLiteral("/proxy_web/"),
        QStringLiteral("type=pelmora_station&browser_type=%1&guid=%2").arg(browserType, encoded(channelId)));
}
