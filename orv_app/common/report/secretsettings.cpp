#include "secretsettings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace orv {

QString ownerOnlySettingsError(const QString& path, const QString& what)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("no %1 at %2").arg(what, path);
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("%1 readable by others: %2").arg(what, path);
    return QString();
}

QString secretSettingsPath(const char* envVar, const QString& fileName)
{
    const QByteArray env = qgetenv(envVar);
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QStringList l = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return (l.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : l.first()) + QStringLiteral("/ZOLT/") +
           fileName;
}

} // namespace orv
