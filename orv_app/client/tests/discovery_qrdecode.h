// What zbarimg (zbar-tools) reads from a picture, for the QR code tests.
#pragma once

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace qrtest {

inline bool haveZbarimg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// The code's text; empty when none is found, "<not saved>" when the
// picture could not be written.
inline QString decodeQr(const QImage& image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qr.png");
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {"--raw", "-q", path});
    zbar.waitForFinished(20000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace qrtest
