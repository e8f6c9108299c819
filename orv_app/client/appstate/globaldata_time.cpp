// Time texts in the display time zone, the running time, the snapshot overlay,
// the user manual, the machine's address, the HEVC check through the media
// engine, the per-screen adapter look-ups and the file listing.

#include "globaldata.h"

#include "machineprobes/hwaccelchecker.h"

#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkInterface>
#include <QPainter>
#include <QTimeZone>
#include <QUrl>

// The signal goes out on every call, even when the zone is the one already set.
void GlobalData::setDisplayTimeZone(const QTimeZone& zone)
{
    m_displayTimeZone = zone;
    emit timeZoneChanged();
}

// The month counts from 0, as in JavaScript dates, while QDate counts from 1: M = 0 is January. M
// = 12 makes an invalid date and so an invalid result.
QDateTime GlobalData::getTime(int y, int M, int d, int h, int m, int s) const
{
    return QDateTime(QDate(y, M + 1, d), QTime(h, m, s, 0), m_displayTimeZone);
}

// The calendar day is read in the display zone first: 23:30 UTC on 1 March is already 2 March in a
// UTC+8 zone.
QDateTime GlobalData::getDayStart(const QDateTime& dateTime) const
{
    return QDateTime(dateTime.toTimeZone(m_displayTimeZone).date(), QTime(0, 0), Qt::LocalTime);
}

// The C locale keeps day and month names in English whatever language the client runs in.
QString GlobalData::printTime(const QDateTime& dateTime, const QString& format) const
{
    return QLocale::c().toString(dateTime.toTimeZone(m_displayTimeZone), format);
}

QString GlobalData::getTimeZoneFromDateTime(const QDateTime& dateTime) const
{
    const int offset = m_displayTimeZone.offsetFromUtc(dateTime);
    // The sign is written separately, so the divisions work on the absolute value. An offset of
    // -9000 s in daylight time gives 2 hours and 30 minutes: "(UTC-02:30D)" followed by the zone
    // ID.
    const int absolute = qAbs(offset);
    return QStringLiteral("(UTC%1%2:%3%4) %5")
        .arg(offset >= 0 ? QStringLiteral("+") : QStringLiteral("-"))
        .arg(absolute / 3600, 2, 10, QLatin1Char('0'))
        .arg((absolute % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(m_displayTimeZone.isDaylightTime(dateTime) ? QStringLiteral("D") : QString())
        .arg(QString::fromLatin1(m_displayTimeZone.id()));
}

QImage GlobalData::addOsdOnImage(const QImage& image, const QString& serverName, const QString& cameraName,
                                 const QString& timestamp)
{
    if (image.isNull()) {
        qWarning() << "no img for add osd";
        return image;
    }
    // Painting happens on a deep copy, so the caller's image stays untouched.
    QImage copy = image.copy();
    QStringList parts;
    if (readSetting(QStringLiteral("snapshotWithServerName")).toBool())
        parts << serverName;
    if (readSetting(QStringLiteral("snapshotWithChannelName")).toBool())
        parts << cameraName;
    if (readSetting(QStringLiteral("snapshotWithTimestamp")).toBool())
        parts << timestamp;
    const QString text = parts.join(QLatin1Char(' '));
    // With all three settings off there is nothing to draw, and the plain copy is returned.
    if (text.isEmpty())
        return copy;
    QPainter painter(&copy);
    QFont font(QStringLiteral("Roboto"));
    font.setPointSize(15);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0, 150));
    painter.drawText(copy.rect(), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return copy;
}

// A file that can't be loaded gives a null image, which the other overload logs and returns.
QImage GlobalData::addOsdOnImage(const QString& imagePath, const QString& serverName, const QString& cameraName,
                                 const QString& timestamp)
{
    return addOsdOnImage(QImage(imagePath), serverName, cameraName, timestamp);
}

// Chinese needs the region to pick the right manual; other languages drop theirs, so "pt-BR"
// becomes "pt".
QString GlobalData::userManualLanguage(const QString& bcp47Name)
{
    if (bcp47Name == QLatin1String("zh"))
        return QStringLiteral("zh_CN");
    if (bcp47Name == QLatin1String("zh-Hant") || bcp47Name == QLatin1String("zh-TW"))
        return QStringLiteral("zh_TW");
    return bcp47Name.section(QLatin1Char('-'), 0, 0);
}

void GlobalData::openUserManual()
{
    const QString preferred = readSetting(QStringLiteral("preferLanguage")).toString().replace(QLatin1Char('-'),
                                                                                               QLatin1Char('_'));
    // Without a preferred language the default locale decides. A setting of "de-AT" becomes
    // "de_AT" and ends as help_de.pdf.
    const QLocale locale = preferred.isEmpty() ? QLocale() : QLocale(preferred);
    const QString code = userManualLanguage(locale.bcp47Name());
    // fromLocalFile: the absolute folder already starts with "/".
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/help/help_%1.pdf").arg(code)));
}

namespace {
// The cast gives null for a null object as well as for one of another type, so each caller has to
// handle null.
HwAccelChecker* checkerOf(QObject* object)
{
    return qobject_cast<HwAccelChecker*>(object);
}
} // namespace

bool GlobalData::isResolutionSupportedOnScreen(const QString& screenName, int width, int height) const
{
    const HwAccelChecker* checker = checkerOf(m_hwAccelChecker);
    if (!checker)
        return false;
    const QSize limit = checker->maxDecodeSize(screenName);
    // Width and height are compared separately, without rotation: a limit of 4096x2160 accepts
    // 3840x2160 but not 2160x3840.
    return limit.width() >= width && limit.height() >= height;
}

QString GlobalData::getHwDeviceIndex(const QString& screenName) const
{
    const HwAccelChecker* checker = checkerOf(m_hwAccelChecker);
    return checker ? checker->adapterIndex(screenName) : QString();
}

// Without a checker this still returns a displayable name, while getHwDeviceIndex returns an empty
// string.
QString GlobalData::getHwDeviceName(const QString& screenName) const
{
    const HwAccelChecker* checker = checkerOf(m_hwAccelChecker);
    return checker ? checker->adapterName(screenName) : QStringLiteral("GPU 1");
}

bool GlobalData::isScreenOnDifferentGpu(const QString& screenName, const QString& otherScreenName) const
{
    const HwAccelChecker* checker = checkerOf(m_hwAccelChecker);
    if (gpuCount() < 2 || !checker)
        return false;
    const QString one = checker->adapterName(screenName);
    const QString other = checker->adapterName(otherScreenName);
    // An unknown adapter name counts as "not different", so only two known, unequal names give
    // true.
    return !one.isEmpty() && !other.isEmpty() && one != other;
}

// 93784 s is 1 day with 7384 s left, which gives "1 02:03:04".
QString GlobalData::executeTimeText(qint64 secs)
{
    // Whole days, however many; the rest as a clock text.
    const qint64 rest = secs % 86400;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(secs / 86400)
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg((rest % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

QString GlobalData::executeTime() const
{
    return executeTimeText(getExecuteTimeSecs());
}

qint64 GlobalData::getExecuteTimeSecs() const
{
    // Integer division drops the started second: 1999 ms counts as 1.
    return msecsSinceStart() / 1000;
}

// Only interfaces whose name begins with "e", such as eth0, are considered. The first IPv4 address
// found wins; an interface's first IPv6 address is used only if that interface has no IPv4, and
// then it comes before later interfaces. Loopback is the last resort.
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
    zplayer::IQMediaService* service = m_mediaService;
    if (!service) {
        qDebug() << "global data media service is null!!!";
        return;
    }
    zplayer::IQPropertyStore* store = nullptr;
    if (ZFAILED(service->QueryInterface(&zplayer::IID_IQPropertyStore, reinterpret_cast<void**>(&store))) || !store)
        return;
    uint8_t installed = 0;
    // A failed read counts as "not installed", the same as a zero byte.
    const bool value = ZSUCCEEDED(store->GetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &installed, 1)) &&
                       installed != 0;
    // The exchange returns the previous value, so the signal is emitted only on a real change.
    if (m_isHEVCInstalled.exchange(value) != value) {
        qDebug() << "check HEVC installed:" << value;
        emit isHEVCInstalledChanged();
    }
    // The enable flag is written back on every check, changed or not, so the media service follows
    // the latest reading. Release comes last because it gives up the reference obtained from
    // QueryInterface.
    const uint8_t flag = value ? 1 : 0;
    store->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &flag, 1);
    store->Release();
}

// Replaces the list's old content; files come sorted by name without regard to case. The suffix is
// given without a dot and does respect case: "jpg" takes a.jpg but not a.JPG. An empty suffix
// takes every file.
void GlobalData::collectFiles(QStringList& files, const QString& dir, const QString& suffix)
{
    files.clear();
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (suffix.isEmpty() || entry.suffix() == suffix)
            files << entry.absoluteFilePath();
    }
}
