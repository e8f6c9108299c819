#pragma once
// A QWebSocket peer of the automation server for tests: connect, send one
// request and wait for its reply, wait for the close code. Every wait is
// bounded and pumps the test's event loop (the server lives on it too).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class AutomationPeer {
public:
    explicit AutomationPeer(const QString& origin = QString())
        : m_socket(std::make_unique<QWebSocket>(origin))
    {
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { m_replies.append(text); });
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, [this] {
            m_closed = true;
            m_closeCode = m_socket->closeCode();
            m_closeReason = m_socket->closeReason();
        });
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // True once open; false when the server refused or closed it at once.
    bool open(quint16 port)
    {
        m_socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/automation/v1").arg(port)));
        waitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_closed; });
        return m_socket->state() == QAbstractSocket::ConnectedState;
    }

    // Sends `text` and returns the next reply (empty object after 5 s).
    QJsonObject call(const QString& text)
    {
        const qsizetype before = m_replies.size();
        m_socket->sendTextMessage(text);
        waitFor([&] { return m_replies.size() > before || m_closed; });
        if (m_replies.size() <= before)
            return {};
        return QJsonDocument::fromJson(m_replies.at(before).toUtf8()).object();
    }
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& id = QStringLiteral("1"))
    {
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
        return call(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }

    // Sends without waiting for the reply.
    void send(const QString& method, const QJsonObject& params, const QString& id)
    {
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }
    // The replies received so far, parsed.
    QList<QJsonObject> replyObjects() const
    {
        QList<QJsonObject> out;
        for (const QString& text : m_replies)
            out.append(QJsonDocument::fromJson(text.toUtf8()).object());
        return out;
    }

    bool waitClosed(int ms = 5000)
    {
        return waitFor([this] { return m_closed; }, ms);
    }
    void close() { m_socket->close(); }
    bool closed() const { return m_closed; }
    int closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }
    QStringList replies() const { return m_replies; }

private:
    std::unique_ptr<QWebSocket> m_socket;
    QStringList m_replies;
    bool m_closed = false;
    int m_closeCode = 0;
    QString m_closeReason;
};
