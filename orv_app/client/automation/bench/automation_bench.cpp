// Figures of the automation endpoint: "health" round trips per second on one
// loopback connection, and the build times of docs.index and docs.method.
#include "automation/qautomationcatalogue.h"
#include "automation/qautomationserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QAutomationServer server;
    // The client's whole method table, as the docs figures document it.
    server.installClientMethods();
    if (!server.start())
        return 1;
    QWebSocket peer;
    int replies = 0;
    QObject::connect(&peer, &QWebSocket::textMessageReceived, [&replies](const QString&) { ++replies; });
    peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/automation/v1").arg(server.port())));
    QElapsedTimer guard;
    guard.start();
    while (peer.state() != QAbstractSocket::ConnectedState && guard.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 10);
    if (peer.state() != QAbstractSocket::ConnectedState)
        return 1;

    const int rounds = 5000;
    const QString request = QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"health"})");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        const int before = replies;
        peer.sendTextMessage(request);
        while (replies == before && timer.elapsed() < 60000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("health round trips: %d in %.3f s = %.0f per second (one connection, sequential)\n", replies, seconds,
                replies / seconds);

    const QStringList names = server.methodNames();
    const QSet<QString> dispatched(names.begin(), names.end());
    const int builds = 200;
    timer.restart();
    for (int i = 0; i < builds; ++i)
        buildDocsIndex(dispatched, QStringLiteral("bench"));
    std::printf("docs.index build: %.1f us\n", timer.nsecsElapsed() / 1e3 / builds);
    timer.restart();
    QJsonObject data;
    QAutomationServer::ErrorPayload error;
    for (int i = 0; i < builds; ++i)
        buildDocsMethod(dispatched, {{"name", "docs.method"}}, data, error);
    std::printf("docs.method build (one name): %.1f us\n", timer.nsecsElapsed() / 1e3 / builds);
    return 0;
}
