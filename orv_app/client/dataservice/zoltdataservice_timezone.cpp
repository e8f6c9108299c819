// The check of the server's clock and time zone against this computer's, and
// the purge of the sequential view list.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunaccessright.h"

#include <QDebug>

namespace {
const QString kLogFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
const QString kShownFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// "(UTC+08:00) Asia/Taipei", with "D" after the offset in daylight-saving time.
QString zoneLabel(const QTimeZone& zone, const QDateTime& at)
{
    const int offset = zone.offsetFromUtc(at);
    const int minutes = qAbs(offset) / 60;
    return QStringLiteral("(UTC%1%2:%3%4) %5")
        .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(zone.isDaylightTime(at) ? QStringLiteral("D") : QString(), QString::fromUtf8(zone.id()));
}
} // namespace

ZoltDataService::TimeZoneCheck ZoltDataService::checkTimeZone(const QTimeZone& serverZone, const QDateTime& serverTime,
                                                              const QTimeZone& clientZone, const QDateTime& clientNow)
{
    TimeZoneCheck r;
    const qint64 diff = serverTime.isValid() ? serverTime.secsTo(clientNow) : 0;
    const QDateTime serverAt = serverTime.isValid() ? serverTime : clientNow;
    const bool zonesDiffer = serverZone.offsetFromUtc(serverAt) != clientZone.offsetFromUtc(clientNow);
    r.mismatch = qAbs(diff) > 300 || zonesDiffer;
    if (!r.mismatch)
        return r;
    const QDateTime clientLocal = clientNow.toTimeZone(clientZone);
    const QDateTime serverLocal = serverAt.toTimeZone(serverZone);
    r.message = tr("Client System Time") +
                QStringLiteral(": %1 %2\n").arg(zoneLabel(clientZone, clientNow), clientLocal.toString(kShownFormat)) +
                tr("NAS System Time") +
                QStringLiteral(": %1 %2").arg(zoneLabel(serverZone, serverAt), serverLocal.toString(kShownFormat));
    r.mustShow = qAbs(diff) > 1200;
    return r;
}

void ZoltDataService::onCheckTimeZone()
{
    GlobalData* gd = GlobalData::instance();
    const QTimeZone serverZone = gd ? gd->displayTimeZone() : QTimeZone::systemTimeZone();
    const QTimeZone clientZone = QTimeZone::systemTimeZone();
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    qDebug().noquote() << QStringLiteral("server time zone: %1").arg(QString::fromUtf8(serverZone.id()));
    qDebug().noquote() << QStringLiteral("server time: %1 UTC: %2")
                              .arg(m_serverTime.toTimeZone(serverZone).toString(kLogFormat),
                                   m_serverTime.toUTC().toString(kLogFormat));
    qDebug().noquote() << QStringLiteral("client time: %1").arg(QString::fromUtf8(clientZone.id()));
    qDebug().noquote()
        << QStringLiteral("client time: %1 UTC: %2").arg(now.toString(kLogFormat), now.toUTC().toString(kLogFormat));
    const TimeZoneCheck r = checkTimeZone(serverZone, m_serverTime, clientZone, now);
    if (!r.mismatch)
        return;
    qDebug() << "Server and client have mismatch timezone/time.";
    qDebug().noquote() << "server time zone" << serverZone.id() << "client time zone" << clientZone.id();
    qDebug().noquote() << "client time" << now.toString(kLogFormat) << "utc:" << now.toUTC().toString(kLogFormat)
                       << now.toSecsSinceEpoch();
    qDebug().noquote() << "server time" << m_serverTime.toString(kLogFormat)
                       << "utc:" << m_serverTime.toUTC().toString(kLogFormat) << m_serverTime.toSecsSinceEpoch();
    emit notifyTimeZoneAlert(r.message, r.mustShow);
}

void ZoltDataService::verifySequentialViewList()
{
    if (!m_viewDataReady)
        return;
    QStringList& list = m_iface.sequentialViewList;
    bool dropped = false;
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        const QString id = list.at(i);
        if (getViewById(id) && m_accessright->viewShowRight(id))
            continue;
        qDebug().noquote() << "[Sequential] drop view missing or not permitted:" << id;
        list.removeAt(i);
        dropped = true;
    }
    if (dropped)
        emit sequentialViewListChanged();
}
