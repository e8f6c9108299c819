#include "serverobjects/qardunfacesearchitem.h"

#include <QDateTime>
#include <QDebug>
#include <QUrl>

#include "serverobjects/qardunchannel.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/recordtext.h"
#include "serverobjects/serverobjecthost.h"

QArdunFaceSearchItem::QArdunFaceSearchItem(const ArdunAgentData::AiMetadataObj& r, QObject* parent)
    : QObject(parent), m_guid(ServerObjectHost::createGUID()), m_channelID(qs(r.channel_sid)),
      m_userName(qs(r.person_name)), m_userKey(qs(r.person_key)), m_taskName(qs(r.task_name)),
      m_appName(qs(r.app_name)), m_version(qs(r.version)), m_description(qs(r.description)),
      m_groupName(qs(r.group_name)), m_model(qs(r.model)), m_age(ageGroup(r.age)), m_confidence(r.confidence),
      m_sex(r.gender == "male"     ? Male
            : r.gender == "female" ? Female
                                   : UnknownSex),
      m_registered(r.registered), m_providerID(qs(r.provider_id)), m_strangerID(qs(r.stranger_id)),
      m_resultID(qs(r.result_id))
{
    bool ok = false;
    const qlonglong ms = qs(r.date).toLongLong(&ok, 10);
    m_timestamp = ok ? ms : 0;
    const QString raw =
        m_providerID + QLatin1Char('_') + (m_registered ? m_userKey : m_strangerID) + QStringLiteral("_photo");
    m_photoID = QUrl::fromEncoded(raw.toLatin1(), QUrl::TolerantMode).toString();
}

QString QArdunFaceSearchItem::ageGroup(int age)
{
    if (age < 0)
        return {};
    if (age <= 12)
        return QStringLiteral("0~12");
    if (age <= 19)
        return QStringLiteral("13~19");
    if (age <= 45)
        return QStringLiteral("20~45");
    if (age <= 64)
        return QStringLiteral("46~64");
    return QStringLiteral("65~");
}

QString QArdunFaceSearchItem::timetext() const
{
    return QArdunEventLog::timeText(m_timestamp, QDateTime::currentDateTime(),
                                    ServerObjectHost::instance()->dateFormat());
}

void QArdunFaceSearchItem::onResultPhotoDownloaded(QString photoID)
{
    if (photoID != m_photoID || m_photoDownloaded)
        return;
    m_photoDownloaded = true;
    emit itemPhotoDownloadedChanged();
}

bool QArdunFaceSearchItem::saveSnapshotTo(QImage sourceImg, QString savePath)
{
    qDebug() << "saveSnapshotTo" << savePath;
    const QImage copy = sourceImg.copy();
    const auto* channel = qobject_cast<QArdunChannel*>(ServerObjectHost::instance()->channelById(m_channelID));
    if (!channel) {
        qDebug() << "save face search snapshot error! can't get channel object";
        return false;
    }
    return saveImageWithCaption(copy, snapshotCaption(channel->serverAliasName(), channel->channelName(), m_timestamp),
                                savePath);
}
