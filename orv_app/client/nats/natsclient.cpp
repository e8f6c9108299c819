/*
 * Speaks the NATS text protocol as a client over a TCP or WebSocket transport. connect() creates a
 * new transport and clears the session state; the first data from the server is answered with
 * CONNECT, after which callers can subscribe, publish and send requests. Later data gathers in a
 * receive buffer, processChunk cuts it into protocol lines, and a message's payload goes to the
 * callback stored under its subscription number. Callbacks and slots run in the middle of parsing
 * and may close or reconnect, so a generation counter tells the parser when the data it holds no
 * longer counts.
 */
#include "nats/natsclient.h"

#include "LogRedaction.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace Nats {

const char* const Client::NoRespondersText = "[QT-NATS] 503 no responders";

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// A size field: a decimal number of at most 31 bits; -1 for anything else.
qint64 readSize(const QByteArray& field)
{
    bool ok = false;
    const qint64 v = field.toLongLong(&ok);
    if (!ok || v < 0 || v > std::numeric_limits<qint32>::max())
        return -1;
    // toLongLong also takes a leading plus sign or blanks, so "+5" gets this far and is refused
    // here.
    for (char c : field)
        if (c < '0' || c > '9')
            return -1;
    return v;
}

QString jsonString(const QString& s)
{
    // A one-element array gives the escaped JSON text of the string.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets and keeps the string's own quotes: ["a"] becomes "a" with its
    // quotes.
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

Client::Client(QObject* parent) : QObject(parent)
{
    m_debugMode = QCoreApplication::arguments().contains(QStringLiteral("-natsdebug"));
    if (m_debugMode)
        qDebug() << "nats"
                 << "debug mode";
    // Single shot, 30 seconds; connect() starts it anew for each attempt.
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(30000);
}

// The connected lambdas use members, and QObject's own destructor drops connections only after
// those members are gone, so the transport is cut off here first.
Client::~Client()
{
    if (m_transport)
        QObject::disconnect(m_transport, nullptr, this, nullptr);
}

// Blanks separate the fields of a protocol line and CRLF ends it, so either one inside a subject
// would change the command sent. Empty tokens are refused too: "a..b", ".a" and "a." all fail. The
// wildcards * and > pass. Inboxes and queue names go through the same test.
bool Client::isValidSubject(const QString& subject)
{
    if (subject.isEmpty())
        return false;
    for (QChar c : subject)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace())
            return false;
    for (const QString& token : subject.split(QLatin1Char('.')))
        if (token.isEmpty())
            return false;
    return true;
}

// ---- connect ----

void Client::connect(const QString& host, quint16 port, Nats::ConnectCallback callback)
{
    connect(host, port, m_options, std::move(callback));
}

void Client::connect(const QString& host, quint16 port, const Nats::Options& options, Nats::ConnectCallback callback)
{
    QUrl url;
    url.setScheme(QStringLiteral("nats"));
    url.setHost(host);
    url.setPort(port);
    connect(url, options, std::move(callback));
}

void Client::connect(const QUrl& url, const Nats::Options& options, Nats::ConnectCallback callback)
{
    // While connected the whole call is ignored: the new options are not stored and the callback
    // is not kept.
    if (m_transport && m_transport->isConnected())
        return;
    // A callback that reconnects from within processChunk returns to a loop whose data is from the
    // old session; the changed number makes that loop stop.
    ++m_generation;
    m_connectTimer.stop();
    // The timeout lambda is connected afresh below. Without this, a second attempt would report
    // one timeout several times.
    QObject::disconnect(&m_connectTimer, &QTimer::timeout, nullptr, nullptr);
    delete m_transport;
    m_transport = nullptr;
    m_receiveBuffer.clear();
    m_callbacks.clear();
    m_autoUnsubscribe.clear();
    // Numbers start again at 1 and the old callbacks are gone, so callers must subscribe again
    // after each connect.
    m_nextSid = 0;
    m_infoReceived = false;

    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws") || scheme == QLatin1String("wss")) {
        m_transport = new WsNatsTransport(this);
        m_transportKind = scheme.toUpper();
    } else {
        // Every scheme except ws and wss comes here, also an unknown one. "tls" differs at this
        // point only in the kind recorded.
        m_transport = new TcpNatsTransport(this);
        m_transportKind = scheme == QLatin1String("tls") ? QStringLiteral("TLS") : QStringLiteral("TCP");
    }
    // Nothing larger than one message with its line reaches us at once.
    m_transport->setMaxReceive(m_maxMessageBytes + MaxLineBytes);
    m_connectOptions = options;
    m_connectCallback = std::move(callback);
    NatsTransport* t = m_transport;
    QObject::connect(t, &NatsTransport::transportError, this, [this](const QString& text) {
        if (m_debugMode)
            qDebug().noquote() << "nats" << text;
        emit error(text);
    });
    QObject::connect(t, &NatsTransport::transportDisconnected, this, [this] {
        m_connectTimer.stop();
        if (m_debugMode)
            qDebug() << "nats"
                     << "transport disconnected";
        // Tells the timeout handler that disconnected() has already gone out, so that it is not
        // sent twice.
        m_disconnectedEmitted = true;
        emit disconnected();
    });
    QObject::connect(t, &NatsTransport::transportConnected, this, [this] {
        m_connectTimer.stop();
        if (m_debugMode)
            qDebug() << "nats"
                     << "transport connected";
    });
    QObject::connect(t, &NatsTransport::dataReceived, this, &Client::onData);
    // Closing may make the transport report its own disconnect, which emits the signal. When it
    // does not, the signal is sent here, so listeners hear of the end either way.
    QObject::connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        emit error(QStringLiteral("nats connect timeout"));
        closeConnection();
        if (!m_disconnectedEmitted)
            emit disconnected();
    });
    // User name and password in the URL are kept out of the log.
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "connect started" << url.toString(QUrl::RemoveUserInfo);
    t->connectToServer(url, options);
    m_connectTimer.start();
    m_infoReceived = false;
    m_disconnectedEmitted = false;
}

// Only dataReceived is cut off, so the transport's disconnect still reaches the listeners. The
// transport object stays until the next connect() or the client's end. The raised generation stops
// a processChunk that is further up the call stack.
void Client::closeConnection()
{
    ++m_generation;
    if (m_transport) {
        QObject::disconnect(m_transport, &NatsTransport::dataReceived, this, nullptr);
        m_transport->close();
    }
    m_callbacks.clear();
    m_autoUnsubscribe.clear();
    m_receiveBuffer.clear();
}

// Builds the CONNECT line from the options. The masked form is for the log: a password or token
// that is set shows as ***, an empty one stays visibly empty. no_responders follows the headers
// option because the server reports a missing responder in a message header.
QByteArray Client::connectLine(const Options& o, bool masked) const
{
    // Values are JSON strings: a quote or backslash in a token or password
    // cannot break the line or add keys.
    auto str = [&](const QString& v, bool secret) {
        return secret && masked && !v.isEmpty() ? QStringLiteral("\"***\"") : jsonString(v);
    };
    const QString text =
        QStringLiteral("CONNECT {\"verbose\":%1,\"pedantic\":%2,\"ssl_required\":%3,\"headers\":%4,"
                       "\"no_responders\":%5,\"name\":%6,\"lang\":%7,\"user\":%8,\"pass\":%9,"
                       "\"auth_token\":%10} ")
            .arg(boolText(o.verbose), boolText(o.pedantic), boolText(o.sslRequired), boolText(o.headers),
                 boolText(o.headers), str(o.name, false), str(o.lang, false), str(o.user, false), str(o.pass, true))
            .arg(str(o.authToken, true));
    return text.toUtf8() + CRLF;
}

// ---- sending ----

void Client::send(const QByteArray& data)
{
    // Without a transport the data is dropped without notice.
    if (m_transport)
        m_transport->write(data);
}

void Client::publish(const QString& subject, const QString& message, const QString& inbox)
{
    if (!isValidSubject(subject) || (!inbox.isEmpty() && !isValidSubject(inbox))) {
        qWarning().noquote() << "nats"
                             << "refused to publish to an invalid subject:" << subject << inbox;
        return;
    }
    const QByteArray payload = message.toUtf8();
    QByteArray line = "PUB " + subject.toUtf8() + ' ';
    if (!inbox.isEmpty())
        line += inbox.toUtf8() + ' ';
    // The size counts UTF-8 bytes, not characters: the message "é" to "a.b" gives "PUB a.b 2",
    // then the two bytes and a closing CRLF.
    line += QByteArray::number(payload.size()) + CRLF + payload + CRLF;
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "published:" << QString::fromUtf8(line);
    send(line);
}

quint64 Client::subscribe(const QString& subject, MessageCallback callback)
{
    return subscribe(subject, QString(), std::move(callback));
}

// Returns the subscription number, or 0 when refused. Numbers are counted up from 1, so 0 cannot
// belong to a subscription.
quint64 Client::subscribe(const QString& subject, const QString& queue, MessageCallback callback)
{
    if (!isValidSubject(subject) || (!queue.isEmpty() && !isValidSubject(queue))) {
        qWarning().noquote() << "nats"
                             << "refused to subscribe to an invalid subject:" << subject << queue;
        return 0;
    }
    const quint64 sid = ++m_nextSid;
    // Stored before SUB is sent, so that a message cannot find its number without a callback.
    m_callbacks.insert(sid, std::move(callback));
    QByteArray line = "SUB " + subject.toUtf8() + ' ';
    if (!queue.isEmpty())
        line += queue.toUtf8() + ' ';
    line += QByteArray::number(sid) + CRLF;
    send(line);
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "subscribed:" << QString::fromUtf8(line);
    return sid;
}

// With max 0 the subscription and its callback end at once. request() passes 1: its reply is still
// to come, so the number is only marked, and handleMessage removes the callback when the reply is
// delivered.
void Client::unsubscribe(quint64 sid, int max)
{
    QByteArray line = "UNSUB " + QByteArray::number(sid);
    if (max > 0)
        line += ' ' + QByteArray::number(max);
    line += CRLF;
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "unsubscribed:" << QString::fromUtf8(line);
    send(line);
    if (max == 0)
        m_callbacks.remove(sid);
    else
        m_autoUnsubscribe.insert(sid);
}

// Listens on a fresh inbox, limits that subscription to one message and only then publishes;
// published earlier, the reply could arrive before anyone listens. Returns the inbox's
// subscription number, or 0 when refused. Nothing here limits the wait: the callback stays until a
// reply arrives, the session ends, or the caller unsubscribes with max 0.
quint64 Client::request(const QString& subject, const QString& message, MessageCallback callback)
{
    if (!isValidSubject(subject)) {
        qWarning().noquote() << "nats"
                             << "refused a request to an invalid subject:" << subject;
        return 0;
    }
    // Hexadecimal digits and hyphens only, so the name passes isValidSubject as a single token.
    const QString inbox = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const quint64 sid = subscribe(inbox, std::move(callback));
    unsubscribe(sid, 1);
    publish(subject, message, inbox);
    return sid;
}

// ---- receiving ----

void Client::fail(const QString& line)
{
    // Stops a running processChunk. After a broken size or an overlong line the start of the next
    // line is unknown, so the buffer is discarded and the connection closed.
    ++m_generation;
    qCritical().noquote() << "nats" << line;
    m_receiveBuffer.clear();
    if (m_transport)
        m_transport->close();
}

// Positions within a chunk are also positions in the buffer, because the chunk is the buffer's
// beginning. This holds only while nothing has been removed since the chunk was taken, so it is
// called once, as parsing ends.
void Client::dropThrough(qsizetype end)
{
    m_receiveBuffer.remove(0, end);
}

void Client::onData(const QByteArray& data)
{
    // The first data of a session is taken as the server's INFO and is not parsed.
    if (!m_infoReceived) {
        m_infoReceived = true;
        m_connectTimer.stop();
        if (m_debugMode)
            qDebug().noquote() << "nats"
                               << "received INFO:" << QString::fromUtf8(data);
        // CONNECT goes out before the callback and connected() run, so that whatever they
        // subscribe or publish is sent after it.
        send(connectLine(m_connectOptions, false));
        if (m_debugMode) {
            qDebug().noquote() << "nats"
                               << "send info message:"
                               << QString::fromUtf8(
                                      redactForLog(QString::fromUtf8(connectLine(m_connectOptions, true))));
            qDebug() << "nats"
                     << "set listeners";
        }
        if (m_connectCallback)
            m_connectCallback();
        emit connected();
        return;
    }
    // Tested before appending, so the buffer does not grow past one largest message plus two
    // protocol lines.
    if (m_receiveBuffer.size() + data.size() > m_maxMessageBytes + 2 * MaxLineBytes) {
        fail(QStringLiteral("receive buffer above its limit, connection closed"));
        return;
    }
    m_receiveBuffer += data;
    // Parsing goes up to the last CRLF and the rest waits for more data: with "PING" CRLF "MS" the
    // CRLF is at 4, six bytes are handled and "MS" stays. Without any CRLF the buffer is one
    // unfinished line, which may not exceed the line limit.
    const qsizetype last = m_receiveBuffer.lastIndexOf(CRLF);
    if (last < 0) {
        if (m_receiveBuffer.size() > MaxLineBytes)
            fail(QStringLiteral("protocol line above its limit, connection closed"));
        return;
    }
    processChunk(last + 2);
}

void Client::processChunk(qsizetype chunkLength)
{
    // A copy, so the loop can read on even if a callback clears the receive buffer.
    const QByteArray chunk = m_receiveBuffer.left(chunkLength);
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "handle message:" << QString::fromUtf8(chunk);
    // A callback may close the connection (or reconnect): the buffer and the
    // chunk then belong to nothing any more.
    const quint64 generation = m_generation;
    qsizetype p = 0;
    while (p < chunk.size()) {
        const qsizetype end = chunk.indexOf(CRLF, p);
        if (end < 0) {
            qCritical() << "CLRF not found, this should not happen";
            dropThrough(p);
            return;
        }
        if (end - p > MaxLineBytes) {
            fail(QStringLiteral("protocol line above its limit, connection closed"));
            return;
        }
        const QByteArray raw = chunk.mid(p, end - p);
        const QString line = QString::fromUtf8(raw);
        if (line.compare(QLatin1String("PING"), Qt::CaseInsensitive) == 0) {
            if (m_debugMode)
                qDebug() << "nats"
                         << "sending pong";
            // A server drops clients that leave its PING unanswered.
            send(QByteArrayLiteral("PONG\r\n"));
            p = end + 2;
        } else if (line.compare(QLatin1String("+OK"), Qt::CaseInsensitive) == 0) {
            if (m_debugMode)
                qDebug() << "nats"
                         << "+OK";
            p = end + 2;
        } else if (line.startsWith(QLatin1String("-ERR"), Qt::CaseInsensitive)) {
            const QString text = line.mid(4);
            qCritical().noquote() << "nats error:" << text;
            if (text.contains(QLatin1String("Authorization Violation")))
                emit authorizationViolated();
            if (text.contains(QLatin1String("Authentication Timeout")))
                emit authorizationViolated();
            // A slot of authorizationViolated() may have closed or reconnected; the buffer and
            // transport are then no longer the ones this line came from.
            if (m_generation != generation)
                return;
            dropThrough(end + 2);
            // A refused subject concerns one command only, so the connection stays open; every
            // other error closes it.
            if (!text.contains(QLatin1String("Invalid Subject")) && m_transport)
                m_transport->close();
            return;
        } else if (line.startsWith(QLatin1String("HMSG"), Qt::CaseInsensitive) ||
                   line.startsWith(QLatin1String("MSG"), Qt::CaseInsensitive)) {
            const bool headers = line.startsWith(QLatin1String("HMSG"), Qt::CaseInsensitive);
            // False means handleMessage has already settled what remains in the buffer, so nothing
            // more is dropped here.
            if (!handleMessage(chunk, p, end, headers))
                return;
            if (m_generation != generation)
                return;
        } else {
            qCritical() << "invalid message - no message left";
            dropThrough(end + 2);
            return;
        }
    }
    dropThrough(p);
}

// Handles the message whose line starts at p. True means p now stands behind the payload and the
// loop can go on, even if no callback was found. False means parsing must stop: the buffer was
// trimmed, cleared, or kept to wait for more data.
bool Client::handleMessage(const QByteArray& chunk, qsizetype& p, qsizetype lineEnd, bool headers)
{
    const QList<QByteArray> parts = chunk.mid(p, lineEnd - p).split(' ');
    QList<QByteArray> tokens;
    // Several blanks in a row give empty parts, which must not count as fields since the number of
    // fields decides the layout.
    for (const QByteArray& t : parts)
        if (!t.isEmpty())
            tokens.append(t);
    if (tokens.size() < 3) {
        qCritical() << "invalid message - malformed header, tokens:" << tokens.size();
        dropThrough(lineEnd + 2);
        return false;
    }
    const QString subject = QString::fromUtf8(tokens[1]);
    // Text that is no number gives 0, which no subscription has, so such a message ends at the
    // unknown-number warning below.
    const quint64 sid = tokens[2].toULongLong();
    QString inbox;
    qint64 headerSize = 0;
    qint64 total = 0;
    // The reply inbox is optional and shows only in the field count: "MSG a.b 7 5" has four fields
    // and no inbox, "MSG a.b 7 box 5" has five.
    if (!headers) {
        if (tokens.size() == 4) {
            total = readSize(tokens[3]);
        } else if (tokens.size() == 5) {
            inbox = QString::fromUtf8(tokens[3]);
            total = readSize(tokens[4]);
        } else {
            qCritical() << "invalid message - wrong length" << tokens.size();
            dropThrough(lineEnd + 2);
            return false;
        }
    } else {
        // The second size covers headers and payload together: "HMSG a 1 16 20" means 16 bytes of
        // headers followed by 4 of payload.
        if (tokens.size() == 5) {
            headerSize = readSize(tokens[3]);
            total = readSize(tokens[4]);
        } else if (tokens.size() == 6) {
            inbox = QString::fromUtf8(tokens[3]);
            headerSize = readSize(tokens[4]);
            total = readSize(tokens[5]);
        } else {
            qCritical() << "invalid hmsg - wrong length" << tokens.size();
            dropThrough(lineEnd + 2);
            return false;
        }
    }
    // Sizes decide what is read next: one that is no number or does not fit
    // leaves no safe way to find the next line.
    if (total < 0 || headerSize < 0 || headerSize > total) {
        fail(QStringLiteral("invalid message - bad size, connection closed"));
        return false;
    }
    // Refused on the announced size, before any waiting for the payload begins.
    if (total > m_maxMessageBytes) {
        fail(QStringLiteral("message of %1 bytes above the limit, connection closed").arg(total));
        return false;
    }
    const qsizetype start = lineEnd + 2;
    // The payload and its closing CRLF must be complete. For "MSG a 1 5" the line ends at 9, the
    // payload starts at 11 and 18 bytes are needed. If fewer are there, only the messages before p
    // are dropped; this one stays from its first byte and is parsed again when more data arrives.
    if (chunk.size() < start + total + 2) {
        if (m_debugMode)
            qDebug() << "nats"
                     << "message not in buffer, waiting";
        dropThrough(p);
        return false;
    }
    bool noResponders = false;
    QByteArray payload;
    if (!headers) {
        payload = chunk.mid(start, total);
    } else {
        // Lower-cased so that the header names match in any case. A bare "NATS/1.0 503" status
        // line is recognised by the pattern, a status given as a header field by the two searches.
        const QByteArray block = chunk.mid(start, headerSize).toLower();
        payload = chunk.mid(start + headerSize, total - headerSize);
        static const QRegularExpression status(QStringLiteral("^nats/\\d+\\.\\d+\\s+503\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        noResponders = status.match(QString::fromLatin1(block)).hasMatch() || block.contains("\r\nstatus: 503") ||
                       block.contains("\r\nnats-status: 503");
    }
    // Moved on before the callback is looked up, so a message without one is skipped whole.
    p = start + total + 2;
    const QString text = QString::fromUtf8(payload);
    if (m_debugMode)
        qDebug().noquote() << "nats"
                           << "message:" << text;
    const auto it = m_callbacks.constFind(sid);
    // Messages already on their way when a subscription is ended can still arrive, so this does
    // not stop the parsing.
    if (it == m_callbacks.constEnd()) {
        qWarning() << "invalid callback for" << sid;
        return true;
    }
    // Copied out of the map, because the callback may unsubscribe or close the connection and so
    // remove its own entry while it runs.
    const MessageCallback callback = it.value();
    if (m_autoUnsubscribe.remove(sid))
        m_callbacks.remove(sid);
    // With no responder the fixed text takes the place of the payload, so a requester learns of it
    // through the same callback.
    if (callback)
        callback(noResponders ? QString::fromLatin1(NoRespondersText) : text, inbox, subject);
    return true;
}

} // namespace Nats
