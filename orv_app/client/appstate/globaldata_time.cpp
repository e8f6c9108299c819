// Time texts in the display time zone, machine queries and the resource-usage
// members. The snapshot overlay, the user manual, the adapter look-ups and the
// usage sampling are not built yet and answer with their neutral values.

#include "globaldata.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QNetworkInterface>
#include <QTimeZone>

void GlobalData::setDisplayTimeZone(const QTimeZone& zone)
{
    m_displayTimeZone = zone;
    emit timeZoneChanged();
}

QDateTime GlobalData::getTime(int y, int M, int d, int h, int m, int s) const
{
    return QDateTime(QDate(y, M + 1, d), QTime(h, m, s, 0), m_displayTimeZone);
}

QDateTime GlobalData::getDayStart(const QDateTime& dateTime) const
{
    return QDateTime(dateTime.toTimeZone(m_displayTimeZone).date(), QTime(0, 0), Qt::LocalTime);
}

QString GlobalData::printTime(const QDateTime& dateTime, const QString& format) const
{
    return QLocale::c().toString(dateTime.toTimeZone(m_displayTimeZone), format);
}

QString GlobalData::getTimeZoneFromDateTime(const QDateTime& dateTime) const
{
    const int offset = m_displayTimeZone.offsetFromUtc(dateTime);
    const int absolute = qAbs(offset);
    return QStringLiteral("(UTC%1%2:%3%4) %5")
        .arg(offset >= 0 ? QStringLiteral("+") : QStringLiteral("-"))
        .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
        .arg((absolute % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(m_displayTimeZone.isDaylightTime(dateTime) ? QStringLiteral("D") : QString())
        .arg(QString::fromLatin1(m_displayTimeZone.id()));
}

QImage GlobalData::addOsdOnImage(const QImage& image, const QString&, const QString&, const QString&)
{
    qDebug() << "snapshot overlay not built";
    return image;
}

QImage GlobalData::addOsdOnImage(const QString& imagePath, const QString& serverName, const QString& cameraName,
                                 const QString& timestamp)
{
    return addOsdOnImage(QImage(imagePath), serverName, cameraName, timestamp);
}

void GlobalData::openUserManual()
{
    qDebug() << "user manual not built";
}

QString GlobalData::getHwDeviceIndex(const QString&) const
{
    return QString();
}

QString GlobalData::getHwDeviceName(const QString&) const
{
    return m_hwAccelChecker ? QString() : QStringLiteral("GPU 1");
}

bool GlobalData::isScreenOnDifferentGpu(const QString&, const QString&) const
{
    return false;
}

QString GlobalData::executeTime() const
{
    const qint64 secs = getExecuteTimeSecs();
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    return QStringLiteral("%1 %2")
        .arg(moment.date().dayOfYear() - 1)
        .arg(moment.time().toString(QStringLiteral("hh:mm:ss")));
}

qint64 GlobalData::getExecuteTimeSecs() const
{
    return msecsSinceStart() / 1000;
}

QString GlobalData::getLocalMachineIP() const
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack) || !iface.name().startsWith(QLatin1Char('e')))
            continue;
        QString v6;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                return a.toString();
            if (v6.isEmpty() && a.protocol() == QAbstractSocket::IPv6Protocol)
                v6 = a.toString();
        }
        if (!v6.isEmpty())
            return v6;
    }
    return QStringLiteral("127.0.0.1");
}

void GlobalData::checkIsHEVCInstalled()
{
    qDebug() << "HEVC check from QML not built; isHEVCInstalled stays" << m_isHEVCInstalled;
}

QVariantList GlobalData::getGpuTotalInfo() const
{
    return {};
}

void GlobalData::increaseFrameCount()
{
    ++m_frameCount;
}

void GlobalData::updateCpuUsage(bool) {}

void GlobalData::updateMemoryUsage(bool) {}

void GlobalData::overloadCheck() {}

bool GlobalData::downloadImage(const QString& src, const QString& dest)
{
    qDebug() << "image download not built; src" << src;
    return QFile::exists(dest);
}
