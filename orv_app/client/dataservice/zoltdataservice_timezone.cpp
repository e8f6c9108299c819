// The server's time zone, clock and date patterns from its time information;
// the check of the server's clock and zone against this computer's; the purge
// of the sequential view list.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "dataservice/timezonealiases.h"
#include "serverobjects/qardunaccessright.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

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
// The platform's zone of that id (links and old names included when its
// database still carries them); invalid when it has none. Qt alone would
// read an unknown name as a rule text and make some zone of it, so the
// name must be listed or be a file of the zone database.
QTimeZone zoneIfKnown(const QByteArray& id)
{
    if (id.isEmpty() || id.startsWith('/') || id.contains(".."))
        return QTimeZone();
    if (!QTimeZone::isTimeZoneIdAvailable(id)) {
        const QByteArray dir = qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR") : QByteArray("/usr/share/zoneinfo");
        if (!QFileInfo(QString::fromLocal8Bit(dir + '/' + id)).isFile())
            return QTimeZone();
    }
    QTimeZone z(id);
    return z.isValid() ? z : QTimeZone();
}

// The zone of `id` itself, else of the id the alias table maps it to.
QTimeZone knownOrAliased(const QByteArray& id)
{
    if (QTimeZone z = zoneIfKnown(id); z.isValid())
        return z;
    const auto& aliases = timeZoneAliasTable();
    const auto it = aliases.constFind(id);
    return it == aliases.cend() ? QTimeZone() : zoneIfKnown(it.value());
}

struct DatePatterns {
    QString month;
    QString date;
};

DatePatterns datePatternsFor(int index)
{
    switch (index) {
    case 1: return {QStringLiteral("yyyy/MM"), QStringLiteral("yyyy/MM/dd")};
    case 2: return {QStringLiteral("yyyy.MM"), QStringLiteral("yyyy.MM.dd")};
    case 3: return {QStringLiteral("yyyy-MM"), QStringLiteral("yyyy-MM-dd")};
    case 4: return {QStringLiteral("MM/yyyy"), QStringLiteral("MM/dd/yyyy")};
    case 5: return {QStringLiteral("MM.yyyy"), QStringLiteral("MM.dd.yyyy")};
    case 6: return {QStringLiteral("MM-yyyy"), QStringLiteral("MM-dd-yyyy")};
    case 8: return {QStringLiteral("MM.yyyy"), QStringLiteral("dd.MM.yyyy")};
    case 9: return {QStringLiteral("MM-yyyy"), QStringLiteral("dd-MM-yyyy")};
    default: return {QStringLiteral("MM/yyyy"), QStringLiteral("dd/MM/yyyy")};
    }
}

} // namespace

QTimeZone ZoltDataService::resolveServerTimeZone(const QByteArray& id, const QByteArray& display)
{
    if (QTimeZone z = knownOrAliased(id); z.isValid())
        return z;
    // A zone-file path: the id follows its "zoneinfo/" folder (for
    // "Region/City" zones the last element alone is no id)...
    if (const qsizetype at = id.lastIndexOf("zoneinfo/"); at >= 0) {
        if (QTimeZone z = knownOrAliased(id.mid(at + 9)); z.isValid())
            return z;
    }
    // ...or is the path's last element.
    if (const qsizetype slash = id.lastIndexOf('/'); slash >= 0) {
        const QByteArray tail = id.mid(slash + 1);
        if (!tail.isEmpty() && tail != id) {
            if (QTimeZone z = knownOrAliased(tail); z.isValid())
                return z;
        }
    }
    static const QRegularExpression offsetText(QStringLiteral("(?:GMT|UTC)\\s*([+-])(\\d{1,2}):(\\d{2})"));
    const QRegularExpressionMatch m = offsetText.match(QString::fromUtf8(display));
    if (!m.hasMatch())
        return QTimeZone();
    const int h = m.captured(2).toInt();
    const int min = m.captured(3).toInt();
    if (h > 14 || min >= 60) {
        qWarning().noquote() << "server tz display offset out of range, drop to client tz:" << id << h << min;
        return QTimeZone();
    }
    const int offset = (h * 60 + min) * 60 * (m.captured(1) == QLatin1String("-") ? -1 : 1);
    qWarning().noquote() << "server tz path unrecognized, fall back to fixed offset:" << id << offset;
    return QTimeZone(offset);
}

void ZoltDataService::updateTimezone()
{
    // Box threads write the record under the mutex; it is copied out so
    // that no handler of the signals below runs while the mutex is held (a
    // handler that reads server information would wait on it forever).
    ArdunAgentData::SystemInformation::TimeInfoObj info;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        info = m_serverInfo.system_information.time_information;
    }
    const QByteArray id = QByteArray::fromStdString(info.timezone_path);
    m_serverTimeZoneText = QByteArray::fromStdString(info.time_zone);
    GlobalData* gd = GlobalData::instance();
    const QDateTime reported = QDateTime::fromSecsSinceEpoch(info.server_gmt_time, QTimeZone::utc());
    const QTimeZone zone = resolveServerTimeZone(id, m_serverTimeZoneText);
    if (zone.isValid()) {
        setServerTime(reported.toTimeZone(zone));
        if (!zone.isDaylightTime(m_serverTime) || info.daylight_saving) {
            qDebug().noquote() << "apply server tz:" << id << "->" << zone.id();
            if (gd)
                gd->setDisplayTimeZone(zone);
        } else {
            // Daylight saving switched off on the server: its clocks keep the
            // zone's standard offset all year.
            const int offset = zone.standardTimeOffset(m_serverTime);
            qDebug() << "Server forcefully disable DST. Apply server timezone from offset:" << offset;
            if (gd)
                gd->setDisplayTimeZone(QTimeZone(offset));
        }
    } else {
        qWarning().noquote() << "invalid server tz" << id << info.server_gmt_time;
        const QTimeZone client = GlobalData::systemTimeZone();
        if (gd)
            gd->setDisplayTimeZone(client);
        setServerTime(reported.toTimeZone(client));
    }

    const DatePatterns patterns = datePatternsFor(info.dateformatindex);
    m_monthFormat = patterns.month;
    if (m_dateFormat != patterns.date) {
        m_dateFormat = patterns.date;
        emit dateFormatChanged();
    }
    onCheckTimeZone();
}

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
