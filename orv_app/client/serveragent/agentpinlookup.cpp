#include "agentpinlookup.h"

#include "certificatepinstore.h"
#include "localdatabase.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QThread>
#include <QThreadStorage>

#include <atomic>

namespace {

QMutex g_pathMutex;
QString g_path;
std::atomic<quint64> g_generation{0};

struct ThreadConnection {
    QString name;
    quint64 generation = 0;
    ~ThreadConnection()
    {
        if (!name.isEmpty()) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};

QThreadStorage<ThreadConnection*> g_connections;

} // namespace

namespace AgentPinLookup {

void setDatabasePath(const QString& path)
{
    QMutexLocker lock(&g_pathMutex);
    g_path = path;
    ++g_generation;
}

QString databasePath()
{
    QMutexLocker lock(&g_pathMutex);
    return g_path;
}

QString threadConnection()
{
    const QString path = databasePath();
    if (path.isEmpty())
        return {};
    if (!g_connections.hasLocalData())
        g_connections.setLocalData(new ThreadConnection);
    ThreadConnection* c = g_connections.localData();
    if (c->name.isEmpty() || c->generation != g_generation.load()) {
        if (c->name.isEmpty())
            c->name = QStringLiteral("agentPins_%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
        if (!LocalDatabase::open(c->name, path))
            return {};
        c->generation = g_generation.load();
    }
    return c->name;
}

bool isPinned(const QString& host, int port, const QString& sha256)
{
    const QString name = threadConnection();
    if (name.isEmpty())
        return false;
    return CertificatePinStore(name).isPinned(host, port, sha256);
}

} // namespace AgentPinLookup
