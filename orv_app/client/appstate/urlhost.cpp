#include "urlhost.h"

namespace {

QString escapeZone(QString host)
{
    const qsizetype pct = host.indexOf(QLatin1Char('%'));
    if (pct >= 0 && host.mid(pct, 3) != QLatin1String("%25"))
        host.replace(pct, 1, QStringLiteral("%25"));
    return host;
}

} // namespace

QString hostForUrl(const QString& host)
{
    if (host.isEmpty())
        return host;
    if (host.startsWith(QLatin1Char('[')))
        return escapeZone(host);
    if (host.indexOf(QLatin1Char(':')) == host.lastIndexOf(QLatin1Char(':')))
        return host;
    return QLatin1Char('[') + escapeZone(host) + QLatin1Char(']');
}
