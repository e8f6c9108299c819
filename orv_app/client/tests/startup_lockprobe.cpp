// Test helper: takes the session lock of <sid> in <folder> like the client
// does (100 ms), prints "locked" and holds it for <holdMs>. Exit 0 when it
// held the lock or had none to take, 3 when another process holds it.
#include "startup/zoltlockfile.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    ZoltLockFile lock(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]));
    if (!lock.acquire(100))
        return 3;
    std::puts("locked");
    std::fflush(stdout);
    QThread::msleep(QByteArray(argv[3]).toULong());
    return 0;
}
