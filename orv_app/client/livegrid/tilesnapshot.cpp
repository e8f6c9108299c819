#include "livegrid/tilesnapshot.h"

#include "videoplayer/zoltvideosurface.h"

#include <QDir>
#include <QFileInfo>

namespace tilesnapshot {

QString fileNamePart(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out = text;
    for (QChar& c : out) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return out;
}

QString fileName(const QString& host, int channelIndex, const QString& channelName, const QDateTime& time,
                 const QString& dateFormat, const QString& format)
{
    QString date = dateFormat;
    date.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    const QString stamp = time.toString(QStringLiteral("_%1_hh-mm-ss").arg(date));
    const QString name =
        host + QStringLiteral("_Ch") + QString::number(channelIndex + 1) + QLatin1Char('_') + channelName + stamp;
    return fileNamePart(name) + QLatin1Char('.') + fileNamePart(format.toLower());
}

QString caption(const QDateTime& time, const QString& dateFormat)
{
    if (!time.isValid() || time.toMSecsSinceEpoch() <= 0)
        return {};
    return time.toString(QStringLiteral("%1 hh:mm:ss").arg(dateFormat));
}

Result save(const QImage& image, const QString& folder, const QString& name, const QString& serverAlias,
            const QString& cameraName, const QString& captionText, const QString& format)
{
    Result result{false, folder, name};
    if (image.isNull() || folder.isEmpty() || !QFileInfo(folder).isDir())
        return result;
    const QString path = QDir(folder).filePath(name);
    // The name is one component: it cannot reach outside the folder.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return result;
    const QImage captioned = ZoltVideoSurface::saveSnapshotImage(serverAlias, cameraName, image, captionText);
    result.ok = captioned.save(path, format.toUpper().toLatin1().constData());
    return result;
}

} // namespace tilesnapshot
