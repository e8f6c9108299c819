// What the server-configuration test programs share: the simulator's
// configuration request log read back, queued replies, a wait for a signal
// spy, and the transport a program runs over (plain HTTP, or HTTPS with the
// simulator's certificate pinned in the client's database).
#pragma once

#include "SimulatorFixture.h"
#include "appstate/certificatepinstore.h"
#include "appstate/localdatabase.h"
#include "clienttestsupport.h"
#include "dataservice_testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <string>

namespace cfgtest {

// A loopback HTTP target: records each request and answers with `status`.
class Target : public QObject {
public:
    struct Seen {
        QByteArray method, path, authorization, key, body;
        QList<QPair<QByteArray, QByteArray>> headers; // every header line, in order
    };
    QList<Seen> seen;
    int status = 204;

    Target()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        });
    }
    int port() const { return server.serverPort(); }

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buf = buffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        Seen r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        int length = 0;
        for (const QByteArray& l : lines.mid(1)) {
            const int colon = l.indexOf(':');
            const QByteArray name = l.left(colon).trimmed().toLower(), value = l.mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name == "content-length")
                length = value.toInt();
            else if (name == "authorization")
                r.authorization = value;
            else if (name == "x-key")
                r.key = value;
        }
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        seen << r;
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        buffers.remove(s);
    }
    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> buffers;
};


// The requests `server` recorded in a control group ("/config-rest",
// "/event-rules", "/camera-config"), oldest first; only those of `path` when
// it is given.
inline QJsonArray recorded(const orvsim::Simulator& sim, const char* server, const QString& path = QString(),
                           const char* group = "/config-rest")
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", group))).object();
    const QJsonArray requests = all.value(QLatin1String(server)).toObject().value("requests").toArray();
    if (path.isEmpty())
        return requests;
    QJsonArray out;
    for (const QJsonValue& v : requests)
        if (v.toObject().value("path").toString() == path)
            out.append(v);
    return out;
}

// The camera configuration the simulator keeps of `server` (its
// "/camera-config" control group: cameras, records, requests, switches).
inline QJsonObject cameraConfig(const orvsim::Simulator& sim, const char* server = "nvr1")
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/camera-config")))
        .object()
        .value(QLatin1String(server))
        .toObject();
}

// Sets switches of that group (faults, delays, answers of its CGIs).
inline void controlCameraConfig(const orvsim::Simulator& sim, const QJsonObject& body)
{
    sim.control("POST", "/camera-config", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The last set_settings form among recorded `requests`, decoded (key -> value).
inline QMap<QString, QString> lastSetSettings(const QJsonArray& requests)
{
    QMap<QString, QString> out;
    for (int i = requests.size() - 1; i >= 0; --i) {
        const QString body = requests.at(i).toObject().value("body").toString();
        if (!body.startsWith("act=set_settings"))
            continue;
        for (const QString& kv : body.split('&')) {
            const int eq = kv.indexOf('=');
            out.insert(kv.left(eq), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
        }
        break;
    }
    return out;
}

// Queues one reply of `server` for the next request of `path`.
inline void queueReply(const orvsim::Simulator& sim, const char* server, const QString& path, const QJsonValue& body,
                       int status = 200)
{
    const QJsonObject reply{{"path", path}, {"status", status}, {"body", body}};
    const QJsonObject request{{"server", QString::fromLatin1(server)}, {"replies", QJsonArray{reply}}};
    sim.control("POST", "/config-rest", QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString());
}

// Every line the agents' dump logs (network log included) hold under `dir`
// now. The logs write on their own thread and a flush asked here is only
// queued: what this returns may lack the latest lines (see settledLogs).
inline QString dumpLogs(const QString& dir)
{
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    QString all;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// The dump logs under `dir` with every line written before this call: a
// marker line goes through the data service's network log behind them, and
// the files are read until it arrives (empty when it never does).
inline QString settledLogs(const QString& dir, int ms = 10000)
{
    const QString marker = QStringLiteral("[TEST] settled %1").arg(QUuid::createUuid().toString(QUuid::Id128));
    ZoltDataService::instance()->writeNetworkLog(QString(), marker);
    QString text;
    if (!orvtest::waitFor([&] { return (text = dumpLogs(dir)).contains(marker); }, ms))
        return QString();
    return text;
}

inline bool waitForCount(QSignalSpy& spy, int n, int ms = 15000)
{
    return orvtest::waitFor([&] { return spy.count() >= n; }, ms);
}

// Calls `call` and waits for the first emission of the data service's
// `signal`; its arguments (none, and the test failed, when it does not come).
template <typename Signal, typename Call>
QList<QVariant> awaitSignal(Signal signal, Call call)
{
    QSignalSpy spy(ZoltDataService::instance(), signal);
    call();
    EXPECT_TRUE(waitForCount(spy, 1)) << "no signal";
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

// ---- transport ----
// ORV_CFGTEST_TRANSPORT=pinned-https runs a program over the login server's
// HTTPS port. The simulator's certificate authority is then not trusted: the
// server's own certificate is pinned for 127.0.0.1 and that port, so every
// request passes only through the client's pin check (libcurl agent and Qt
// managers alike).

inline bool overPinnedHttps()
{
    return qgetenv("ORV_CFGTEST_TRANSPORT") == "pinned-https";
}

// Signs the data service in to the simulator's default server over the
// program's transport, pinning its certificate first when that is HTTPS.
inline ::testing::AssertionResult signIn(const orvsim::Simulator& sim, int cameras)
{
    if (!overPinnedHttps())
        return orvtest::signInDataService(sim.httpPort(), cameras);
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(sim.readyJson())).object();
    const QString leaf = ready.value("state").toString() + "/tls/server.pem";
    if (!CertificatePinStore(QString::fromLatin1(LocalDatabase::kConnectionName))
             .pinFromCertificateFile(QStringLiteral("127.0.0.1"), sim.httpsPort(), leaf))
        return ::testing::AssertionFailure() << "cannot pin " << leaf.toStdString();
    return orvtest::signInDataService(sim.httpsPort(), cameras, "admin", "admin", 20000, true);
}

// How many requests the simulator logged so far (the start of a later
// transportMismatches()).
inline int requestCount(const orvsim::Simulator& sim)
{
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(sim.control("GET", "/requests"))).array().size());
}

// The requests `server` received since `since` over the other transport than
// the program's ("METHOD path port"), and how many came over the right one.
inline QStringList transportMismatches(const orvsim::Simulator& sim, int since, int* matching = nullptr,
                                       const char* server = "nvr1")
{
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                       sim.control("GET", "/requests?since=" + std::to_string(since))))
                               .array();
    const bool tls = overPinnedHttps();
    const int port = tls ? sim.httpsPort() : sim.httpPort();
    QStringList wrong;
    int right = 0;
    for (const QJsonValue& v : all) {
        const QJsonObject r = v.toObject();
        if (r.value("server").toString() != QLatin1String(server))
            continue;
        if (r.value("tls").toBool() == tls && r.value("port").toInt() == port)
            ++right;
        else
            wrong << r.value("method").toString() + ' ' + r.value("path").toString() + ' ' +
                         QString::number(r.value("port").toInt());
    }
    if (matching)
        *matching = right;
    return wrong;
}

// main() of a configuration test program on `scenario` over its transport:
// the simulator's authority is trusted only over plain HTTP.
inline int runConfigTests(int argc, char** argv, const char* scenario, std::unique_ptr<orvsim::Simulator>& sim,
                          const std::function<void()>& prepare = {})
{
    return orvtest::runDataServiceTests(argc, argv, scenario, sim, prepare, !overPinnedHttps());
}

} // namespace cfgtest
