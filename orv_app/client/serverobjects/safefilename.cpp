/*
 * Encodes an id byte by byte into a file name part and limits image extensions to a fixed list.
 */
#include "serverobjects/safefilename.h"

#include <QByteArray>
#include <QStringList>

QString safeFileComponent(const QString& id)
{
    QString out;
    // The walk is over bytes, not characters, so "é" becomes "%C3%A9". "%" is itself encoded, as
    // "%25", which keeps different ids apart.
    for (const char c : id.toUtf8()) {
        const uchar u = uchar(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString safeImageExtension(const QString& extension)
{
    static const QStringList allowed = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("webp")};
    const QString lower = extension.toLower();
    return allowed.contains(lower) ? lower : QStringLiteral("img");
}
