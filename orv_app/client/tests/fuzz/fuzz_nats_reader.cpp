// The NATS client's reader of server lines on arbitrary server bytes, over a
// loopback connection: the INFO line (and its TLS flags), then +OK, -ERR,
// PING, MSG and HMSG with their payloads, cut into pieces as the network
// cuts them. The first input byte is the piece size (0: the rest at once);
// the INFO line, up to its line end, always comes alone, as servers send it.
// Each piece is sent once the client has been handed the one before, so an
// input always reaches the reader in the same pieces.
//
// The client subscribes as an AI service's owner does: "a.b" (sid 1; a
// message with a reply subject is answered, "unsub" unsubscribes it), "q.c"
// in queue group "grp" (sid 2; "close" closes the connection from inside the
// callback) and one request (sid 3, unsubscribed after one answer).
#include "nats/natsclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 2000;

QCoreApplication* g_app = nullptr;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QList<QByteArray> pieces(const uint8_t* data, size_t size)
{
    QList<QByteArray> out;
    if (size == 0)
        return out;
    const int cut = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype infoEnd = bytes.indexOf("\r\n");
    qsizetype p = infoEnd < 0 ? bytes.size() : infoEnd + 2;
    out.append(bytes.left(p));
    while (p < bytes.size()) {
        const qsizetype n = cut == 0 ? bytes.size() - p : std::min<qsizetype>(cut, bytes.size() - p);
        out.append(bytes.mid(p, n));
        p += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    g_app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTcpServer server;
    if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
        std::abort();
    while (server.hasPendingConnections())
        delete server.nextPendingConnection();
    const QList<QByteArray> script = pieces(data, size);
    if (script.isEmpty())
        return 0;

    {
        auto client = std::make_unique<Nats::Client>();
        bool gone = false;
        qint64 handed = 0;
        QObject::connect(client.get(), &Nats::Client::disconnected, [&] { gone = true; });
        Nats::Client* c = client.get();
        client->connect(QStringLiteral("127.0.0.1"), server.serverPort(), Nats::Options(), [c] {
            c->subscribe(QStringLiteral("a.b"), [c](QString message, QString inbox, QString) {
                if (!inbox.isEmpty())
                    c->publish(inbox, message);
                if (message == QLatin1String("unsub"))
                    c->unsubscribe(1);
            });
            c->subscribe(QStringLiteral("q.c"), QStringLiteral("grp"), [c](QString message, QString, QString) {
                if (message == QLatin1String("close"))
                    c->closeConnection();
            });
            c->request(QStringLiteral("r.s"), QStringLiteral("ask"), [](QString, QString, QString) {});
        });
        // What the transport hands the reader, counted as it goes.
        auto* transport = client->findChild<Nats::NatsTransport*>();
        if (!transport)
            std::abort();
        QObject::connect(transport, &Nats::NatsTransport::dataReceived,
                         [&](const QByteArray& bytes) { handed += bytes.size(); });

        if (!waitFor([&] { return server.hasPendingConnections() || gone; }) || gone)
            return 0;
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        // Small pieces go out at once, not held for the last one's
        // acknowledgement.
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        bool tls = false;
        // What the client sends is dropped; a TLS hello (after an INFO that
        // asks for TLS) ends the input, as no piece would reach the reader.
        QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] {
            const QByteArray sent = peer->readAll();
            if (sent.startsWith('\x16'))
                tls = true;
        });
        qint64 sent = 0;
        for (qsizetype i = 0; i < script.size(); ++i) {
            peer->write(script[i]);
            peer->flush();
            sent += script[i].size();
            // The last piece is read before the end of the connection is.
            if (i + 1 == script.size())
                break;
            if (!waitFor([&] { return handed >= sent || gone || tls; }) || gone || tls)
                break;
        }
        peer->disconnectFromHost();
        waitFor([&] { return gone; });
        client.reset();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
