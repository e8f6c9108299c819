/*
 * Lists the machine's graphics cards from sysfs text files and reads version and vendor strings
 * from a short-lived OpenGL context. For the list, card folders are filtered and ordered first,
 * then small helpers turn each card's files into ids, with an unreadable file ending up as id 0
 * instead of an error. The two OpenGL queries each build and drop their own context, so they share
 * no state and can be called in either order. The Direct3D and NVAPI queries return constants.
 */
#include "gpu/graphicsadapters.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>

namespace orv::platform {

namespace {

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096).trimmed();
}

// Takes the id with or without its prefix: "0x10de" gives 4318. Text that is not a hex number,
// including the empty text of a missing file, gives 0.
quint32 parseHexId(const QByteArray& text)
{
    bool ok = false;
    const quint32 v = text.startsWith("0x") ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 16);
    return ok ? v : 0;
}

} // namespace

std::vector<GraphicsAdapter> enumerateGraphicsAdapters(const QString& drmRoot)
{
    std::vector<GraphicsAdapter> out;
    QDir root(drmRoot);
    // Only the primary nodes "cardN"; "cardN-HDMI-A-1" are connectors and
    // "renderD128" duplicates a card.
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QStringList cards;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        if (cardName.match(name).hasMatch())
            cards << name;
    }
    // Compares the numbers after "card", because as text card10 would sort ahead of card2.
    std::sort(cards.begin(), cards.end(),
              [](const QString& a, const QString& b) { return a.mid(4).toInt() < b.mid(4).toInt(); });
    for (const QString& card : cards) {
        const QString dev = root.absoluteFilePath(card) + QStringLiteral("/device/");
        GraphicsAdapter a;
        a.vendorId = parseHexId(readSmallFile(dev + QStringLiteral("vendor")));
        a.deviceId = parseHexId(readSmallFile(dev + QStringLiteral("device")));
        QString driver;
        for (const QByteArray& line : readSmallFile(dev + QStringLiteral("uevent")).split('\n')) {
            if (line.startsWith("DRIVER="))
                driver = QString::fromUtf8(line.mid(7)).trimmed();
        }
        // The folder name stands in, so a card without a DRIVER line still gets a readable
        // description.
        if (driver.isEmpty())
            driver = card;
        // Also true when the vendor file could not be read, since that parses to 0 too.
        a.software = a.vendorId == 0;
        const auto hex4 = [](quint32 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper(); };
        a.description = QStringLiteral("%1 [%2:%3]").arg(driver, hex4(a.vendorId), hex4(a.deviceId));
        out.push_back(a);
    }
    return out;
}

bool direct3D11Available()
{
    return false;
}
int defaultAdapterVendorId()
{
    return 0;
}
bool nvapiAvailable()
{
    return false;
}

OpenGLVersion probeOpenGLVersion()
{
    OpenGLVersion v;
    QOpenGLContext ctx;
    if (!ctx.create())
        return v;
    v.created = true;
    const QSurfaceFormat fmt = ctx.format();
    v.major = fmt.majorVersion();
    v.minor = fmt.minorVersion();
    v.gles = ctx.isOpenGLES();
    return v;
}

bool readOpenGLStrings(QString& vendor, QString& renderer)
{
    QOpenGLContext ctx;
    if (!ctx.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(ctx.format());
    surface.create();
    if (!surface.isValid() || !ctx.makeCurrent(&surface))
        return false;
    QOpenGLFunctions* f = ctx.functions();
    const auto* v = reinterpret_cast<const char*>(f->glGetString(GL_VENDOR));
    const auto* r = reinterpret_cast<const char*>(f->glGetString(GL_RENDERER));
    if (v)
        vendor = QString::fromLocal8Bit(v);
    if (r)
        renderer = QString::fromLocal8Bit(r);
    // Both strings are copied by now; the pointers GL returned belong to the context.
    ctx.doneCurrent();
    return v || r;
}

} // namespace orv::platform
