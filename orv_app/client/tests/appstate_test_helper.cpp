// Child process for the application-state tests:
//   key <dir>                  load or create the installation key, print it in hex
//   hold-lock <lockfile>       take the lock, print "locked", hold it until stdin closes
//   lock-and-die <lockfile>    take the lock and end without releasing it
//   write <db> <prefix> <n>    write n keys "<prefix><i>" into table setting, print failures
#include "installationkey.h"
#include "localdatabase.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.at(1);
    QTextStream out(stdout);

    if (mode == QLatin1String("key")) {
        QString error;
        const QByteArray key = InstallationKey::loadOrCreate(args.at(2), &error);
        if (key.isEmpty()) {
            out << "error " << error << Qt::endl;
            return 1;
        }
        out << key.toHex() << Qt::endl;
        return 0;
    }
    if (mode == QLatin1String("hold-lock") || mode == QLatin1String("lock-and-die")) {
        QLockFile lock(args.at(2));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return 1;
        if (mode == QLatin1String("lock-and-die"))
            ::_exit(0); // leaves the lock file behind, owned by a process that is gone
        out << "locked" << Qt::endl;
        char buffer[64];
        while (std::fread(buffer, 1, sizeof(buffer), stdin) > 0) {
        }
        return 0;
    }
    if (mode == QLatin1String("write") && args.size() >= 5) {
        const QString conn = QStringLiteral("helper");
        if (!LocalDatabase::open(conn, args.at(2)))
            return 1;
        LocalDatabase::createSchema(conn);
        const int n = args.at(4).toInt();
        int failures = 0;
        for (int i = 0; i < n; ++i) {
            if (!LocalDatabase::writeKeyValue(conn, QStringLiteral("setting"), args.at(3) + QString::number(i),
                                              QString::number(i)))
                ++failures;
        }
        out << "failures " << failures << Qt::endl;
        return failures == 0 ? 0 : 1;
    }
    return 2;
}
