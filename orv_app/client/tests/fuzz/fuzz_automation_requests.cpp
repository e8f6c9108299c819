// The automation endpoint's reading of requests on arbitrary text, over a
// loopback WebSocket connection: each input line is one text message (one
// JSON-RPC request). Every message runs what a request runs: the envelope
// check, the trust handshake, the trust gate, the list check, the permission
// check against a rights fixture, the handler (the core and documentation
// methods, and stand-ins for the permission table's methods that read their
// params as handlers do) and the call's log line. Each message gets one reply;
// the input ends when all have come or the server closed the connection (an
// input whose requests go unanswered for 5 s is a fault).
#include "automation/qautomationparams.h"
#include "automation/qautomationrightssource.h"
#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QWebSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kWaitMs = 5000;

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

// Cameras "1" (every right), "2" (video only) and "5" (no rights), view "v1",
// e-map "e1"; the active tile shows camera 1, tile "g2" camera 2.
class Rights : public QAutomationRightsSource {
public:
    bool hasAccessRights() const override { return true; }
    bool rightsLoaded() const override { return true; }
    bool logManagementRight() const override { return true; }
    bool channelManagementRight() const override { return false; }
    bool isAdminRole() const override { return false; }
    bool isAdminGroup() const override { return false; }
    bool hasChannel(const QString& id) const override { return id == "1" || id == "2" || id == "5"; }
    bool supportExportRight(const QString& id) const override { return id != "2"; }
    std::optional<ChannelRight> channelRight(const QString& id) const override
    {
        if (id == "5")
            return std::nullopt;
        ChannelRight right;
        right.videoRight = true;
        const bool all = id == "1";
        right.playbackRight = right.ptzRight = right.exportRight = right.bookmarkRight = all;
        return right;
    }
    bool hasView(const QString& id) const override { return id == "v1"; }
    bool viewShowRight(const QString& id) const override { return id == "v1"; }
    bool hasEmap(const QString& id) const override { return id == "e1"; }
    bool emapShowRight(const QString&) const override { return false; }
    QString activeTileChannelId() const override { return "1"; }
    QString tileChannelId(const QString& guid) const override { return guid == "g2" ? "2" : QString(); }
};

// Stand-ins for the client's methods (orv_automation_clientmethods, which this
// program does not link), one of each kind of target and right, the
// trust-gated one among them. They read their params the way handlers
// do; "error" in the params comes back as the handler's error object.
class Server : public QAutomationServer {
public:
    Server()
    {
        for (const char* method :
             {"export.start", "ptz.move", "playback.start", "playback.live", "playback.seek", "bookmark.add",
              "bookmark.list", "bookmark.remove", "search.event", "cameras.add", "load.camera", "load.view",
              "load.emap", "profile.login", "windows.activate.byIndex", "task.add"}) {
            insertHandler(method, [](const QString& id, const QJsonObject& params) {
                const QAutomationParams read = QAutomationParams::fromJson(params);
                int number = 0;
                QAutomationServer::intParam(params, {"index", "speed", "timeout"}, number);
                QJsonObject result{{"id", id},
                                   {"channel", QAutomationServer::channelIdParam(params)},
                                   {"first", read.value("channelId", "<active tile>")},
                                   {"all", QJsonArray::fromStringList(read.values("id"))},
                                   {"number", number}};
                const QJsonValue error = params.value("error");
                return error.isObject() ? error.toObject() : result;
            });
        }
    }
};

struct Peer {
    Peer()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString&) { ++replies; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    QWebSocket socket;
    qsizetype replies = 0;
    bool closed = false;
};

struct Setup {
    Setup()
    {
        if (!server.start())
            std::abort();
        server.setInstanceIdentity(QAutomationInstance::makeFor(server.port()));
        server.setSessionReader([] {
            QAutomationSessionState state;
            state.isLoggedIn = true;
            state.connectStatus = 1;
            state.username = QStringLiteral("admin");
            return state;
        });
        server.setRightsSource(&rights);
        server.setDocsVersion(QStringLiteral("1.0"));
    }
    Rights rights;
    Server server;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    // One connection for every input, opened again when the server closed
    // it: admission reads the whole system's socket table, which would cost
    // more than the requests. An untrusted connection keeps nothing of one
    // input for the next.
    static std::unique_ptr<Peer> peer;
    if (!peer || peer->closed) {
        peer = std::make_unique<Peer>();
        peer->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/automation/v1").arg(setup.server.port())));
        if (!waitFor([&] { return peer->socket.state() == QAbstractSocket::ConnectedState || peer->closed; }) ||
            peer->closed)
            std::abort(); // the endpoint refused its own user
    }
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    const qsizetype expected = peer->replies + lines.size();
    for (const QByteArray& line : lines)
        peer->socket.sendTextMessage(QString::fromUtf8(line));
    if (!waitFor([&] { return peer->replies >= expected || peer->closed; })) {
        std::fprintf(stderr, "%lld of %lld requests answered\n", static_cast<long long>(peer->replies - expected +
                                                                                        lines.size()),
                     static_cast<long long>(lines.size()));
        std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
