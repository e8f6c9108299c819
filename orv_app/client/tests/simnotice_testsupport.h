#pragma once
// A notification socket to the simulator for tests: sends notice requests
// built by the request writer and waits for the answer with their command id.

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <optional>
#include <string>
#include <vector>

#include "noticereason.h"
#include "replyrecords.h"
#include "SimulatorFixture.h"

// A named namespace: the grid session of tests/support keeps a socket in a
// header-defined class, which a type of an unnamed namespace cannot be part of.
namespace orvtest {

class NoticeSocket {
public:
    explicit NoticeSocket(int port)
    {
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/orvpro/ardun/").arg(port)));
        request.setRawHeader("Sec-WebSocket-Protocol", "notify-protocol");
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { messages_.push_back(text.toStdString()); });
        QEventLoop loop;
        QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        socket_.open(request);
        loop.exec();
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // Sends one request and waits (at most 5 s) for the notice that carries
    // its command id.
    std::optional<std::string> ask(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase>& reason)
    {
        using namespace ArdunAgentData;
        std::string text;
        if (NoticeReason::BuildNoticeRequest(reason, text) != 0)
            return std::nullopt;
        socket_.sendTextMessage(QString::fromStdString(text));
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(5000);
        while (deadline.isActive()) {
            for (auto it = messages_.begin(); it != messages_.end(); ++it) {
                NoticeReason::NoticeReasonBase head;
                if (NoticeReason::ParseNoticeReason(it->c_str(), head) == 0 && head.command_id == reason->command_id) {
                    std::string found = *it;
                    messages_.erase(it);
                    return found;
                }
            }
            QTimer tick;
            tick.setSingleShot(true);
            QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
            tick.start(20);
            loop.exec();
        }
        return std::nullopt;
    }

    // Waits (at most 5 s) for a notice whose text contains `needle`: pushed
    // notices carry no command id of ours.
    std::optional<std::string> waitFor(const std::string& needle)
    {
        QEventLoop loop;
        for (int i = 0; i < 250; ++i) {
            for (auto it = messages_.begin(); it != messages_.end(); ++it) {
                if (it->find(needle) != std::string::npos) {
                    std::string found = *it;
                    messages_.erase(it);
                    return found;
                }
            }
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return std::nullopt;
    }

private:
    QWebSocket socket_;
    std::vector<std::string> messages_;
};

// Signs in as the scenario's administrator; the session id, or "" on failure.
inline std::string simulatorAdminSid(int httpPort)
{
    auto reply =
        orvsim::httpRequest(httpPort, "POST", "/cgi-bin/authLogin.cgi", "user=admin&serviceKey=1&pwd=YWRtaW4%3D",
                            {"Content-Type: application/x-www-form-urlencoded"});
    ArdunAgentData::AuthLoginData login;
    if (reply.status != 200 || ArdunAgentData::ParseAuthLoginReply(reply.body.c_str(), login) != 0)
        return {};
    return login.auth_sid;
}

} // namespace orvtest

using orvtest::NoticeSocket;
using orvtest::simulatorAdminSid;
