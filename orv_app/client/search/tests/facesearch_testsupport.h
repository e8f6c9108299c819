// What the face search programs share: pictures made for the simulator's
// face data.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>

namespace orvtest {

// A `w` x `h` PNG of one colour, as Base64 text.
inline QString pngBase64(const QColor& colour, int w = 8, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace orvtest
