#include "zcoauth2helper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr auto kAccessTokenPrefix = "/zcoauth_helper/access_token?";
constexpr auto kAuthDonePath = "/auth_done";

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString svgDataUri(const char* svg)
{
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(QByteArray(svg).toBase64());
}

// The account mark beside the account type (36 x 36).
constexpr const char* kAccountLogoSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='36' height='36' viewBox='0 0 36 36'>"
    "<rect width='36' height='36' rx='8' fill='#1881E8'/>"
    "<circle cx='18' cy='14' r='6' fill='#FFFFFF'/>"
    "<path d='M7 30c1.5-6 6-9 11-9s9.5 3 11 9z' fill='#FFFFFF'/></svg>";

// The illustration above the status line (300 x 300): a device with a tick.
constexpr const char* kIllustrationSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300' viewBox='0 0 300 300'>"
    "<circle cx='150' cy='150' r='120' fill='#E6F0FC'/>"
    "<rect x='80' y='95' width='140' height='95' rx='8' fill='#FFFFFF' stroke='#2F2F2F' stroke-width='4'/>"
    "<rect x='120' y='200' width='60' height='10' rx='4' fill='#2F2F2F'/>"
    "<circle cx='205' cy='190' r='28' fill='#1881E8'/>"
    "<path d='M192 190l9 9 17-18' fill='none' stroke='#FFFFFF' stroke-width='6' stroke-linecap='round'/></svg>";

// The result page: %1 the status line, %2 the message; {ZOLT_PRODUCT_NAME},
// {PRODUCT_ICON} and {ACCOUNT_TYPE} filled by setAuthDonePage. No "%"
// followed by a digit may appear anywhere else.
QString resultTemplate()
{
    static const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html dir=\"ltr\">\n<head>\n<meta charset=\"UTF-8\">\n"
                       "<title>{ZOLT_PRODUCT_NAME}</title>\n{PRODUCT_ICON}\n<style>\n"
                       "html,body{margin:0;height:100%;background:#F6F7F9;font-family:sans-serif;}\n"
                       ".bar{position:absolute;top:16px;left:24px;display:flex;align-items:center;}\n"
                       ".bar img{width:36px;height:36px;}\n"
                       ".bar span{margin-left:10px;font-size:15px;font-weight:500;color:#2F2F2F;}\n"
                       ".column{position:absolute;left:50%;top:40%;width:480px;transform:translate(-50%,-50%);}\n"
                       ".column img{display:block;width:300px;height:300px;margin:0 auto;}\n"
                       ".status{font-size:24px;font-weight:600;text-align:center;color:#2F2F2F;}\n"
                       ".message{margin-top:10px;font-size:18px;line-height:24px;text-align:left;color:#2F2F2F;}\n"
                       ".message a{color:#1881E8;}\n"
                       "</style>\n</head>\n<body>\n"
                       "<div class=\"bar\"><img src=\"LOGO_URI\" alt=\"\"><span>{ACCOUNT_TYPE}</span></div>\n"
                       "<div class=\"column\"><img src=\"ILLUSTRATION_URI\" alt=\"\">\n"
                       "<div class=\"status\">%1</div>\n<div class=\"message\">%2</div>\n</div>\n"
                       "</body>\n</html>\n")
            .replace(QStringLiteral("LOGO_URI"), svgDataUri(kAccountLogoSvg))
            .replace(QStringLiteral("ILLUSTRATION_URI"), svgDataUri(kIllustrationSvg));
    return page;
}

// Sends the browser on to the result page.
QByteArray forwardPage()
{
    return QStringLiteral("<html><script>location.href='%1';</script></html>").arg(QLatin1String(kAuthDonePath)).toUtf8();
}

QString pathForLog(const QString& target)
{
    QString path = target.section(QLatin1Char('?'), 0, 0);
    return path.section(QLatin1Char('#'), 0, 0);
}

} // namespace

QString generateCodeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    const QString verifier = base64Url(bytes);
    qDebug() << "[ZcOauthHelper] generate code verifier, length:" << verifier.size();
    return verifier;
}

QString generateCodeChallenge(const QString& verifier)
{
    const QString challenge = base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    qDebug().noquote() << QStringLiteral("[ZcOauthHelper] generate code challenge:%1").arg(challenge);
    return challenge;
}

QString oauthSignInSuccessMessage(const QString& userEmail, const QString& profileUrl)
{
    const QString first = QCoreApplication::translate(
        "OauthManager",
        "You have signed in to ZOLT account as {ZOLT_ID}. You can now close this browser tab and return to {ZOLT_APP}.");
    const QString second = QCoreApplication::translate(
        "OauthManager", "If you want to sign in with a different ZOLT account, first <a href=\"{ZOLT_Account_website}\">sign "
                        "out</a> of ZOLT account in the browser, then return to {ZOLT_APP} and sign in with a different "
                        "account.");
    QString message = QStringLiteral("%1<br>%2").arg(first, second);
    message.replace(QStringLiteral("{ZOLT_ID}"), userEmail.toHtmlEscaped());
    message.replace(QStringLiteral("{ZOLT_APP}"), QStringLiteral("ORV Client"));
    message.replace(QStringLiteral("{ZOLT_Account_website}"), profileUrl.toHtmlEscaped());
    return message;
}

ZcOauth2Helper::ZcOauth2Helper(const QString& callbackPath, quint16 port, QObject* parent)
    : QObject(parent), m_callbackPath(callbackPath), m_port(port)
{
    m_fragmentPage = QStringLiteral("<html><script>var url=window.location;var anchor=url.hash;var "
                                    "anchor2=url.hash.substring(1);location.href='%1' + anchor2;</script></html>")
                         .arg(QLatin1String(kAccessTokenPrefix))
                         .toUtf8();
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kAnswerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        qDebug() << "[ZcOauth2Helper] no answer to the code request in time; forwarding the browser";
        if (QTcpSocket* socket = m_heldSocket.data()) {
            m_heldSocket.clear();
            answer(socket, forwardPage());
        }
    });
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &ZcOauth2Helper::newConnection);
    setAuthDonePage({}, {}, {}, {}, {});
    m_listening = m_server->listen(QHostAddress::LocalHost, port);
    if (m_listening)
        qDebug() << "[ZcOauth2Helper] HTTP server started...";
    else
        qDebug() << "[ZcOauth2Helper] HTTP server could not start, port:" << port;
}

ZcOauth2Helper::~ZcOauth2Helper()
{
    m_server->disconnect(this);
    m_server->close();
    // The accepted sockets are the server's children and go with it.
    delete m_server;
}

void ZcOauth2Helper::stopListening()
{
    m_server->close();
    m_listening = false;
}

quint16 ZcOauth2Helper::port() const
{
    return m_listening ? m_server->serverPort() : m_port;
}

void ZcOauth2Helper::newConnection()
{
    qDebug() << "[ZcOauth2Helper] new request arrived";
    QTcpSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, &ZcOauth2Helper::readClient);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_requests.remove(socket); });
}

void ZcOauth2Helper::readClient()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    QByteArray& bytes = m_requests[socket];
    qint64 read = 0;
    while (socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->readAll();
        read += chunk.size();
        bytes += chunk;
        if (bytes.size() > kMaxRequestBytes)
            break;
    }
    qDebug() << "[ZcOauth2Helper] readClient, request bytes:" << read;
    if (bytes.isEmpty())
        return;
    const qsizetype end = bytes.indexOf("\r\n");
    if (end < 0 && bytes.size() <= kMaxRequestBytes)
        return; // the request line is not whole yet
    // One request per connection: later bytes are not read.
    disconnect(socket, &QTcpSocket::readyRead, this, &ZcOauth2Helper::readClient);
    const QByteArray line = end >= 0 && end <= kMaxRequestBytes ? bytes.left(end) : QByteArray();
    m_requests.remove(socket);
    if (line.isEmpty() && end != 0) {
        qDebug() << "[ZcOauth2Helper] request line over" << kMaxRequestBytes << "bytes; ignored";
        answer(socket, {});
        return;
    }
    handleRequest(socket, line);
}

void ZcOauth2Helper::handleRequest(QTcpSocket* socket, const QByteArray& requestLine)
{
    const QStringList parts = QString::fromUtf8(requestLine).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() < 3 || parts.at(0) != QLatin1String("GET")) {
        answer(socket, {});
        return;
    }
    const QString target = parts.at(1);
    qDebug() << "[ZcOauthHelper] readClient, path:" << pathForLog(target);
    if (target == m_callbackPath) {
        answer(socket, m_fragmentPage);
    } else if (target == QLatin1String(kAuthDonePath)) {
        answer(socket, m_authDonePage.toUtf8());
        emit onAuthDoneFlowCompleted();
    } else if (target.startsWith(m_callbackPath)) {
        QString query = target.mid(m_callbackPath.size());
        if (query.startsWith(QLatin1Char('?')))
            query.remove(0, 1);
        startCodeRequest(socket, query);
    } else if (target.startsWith(QLatin1String(kAccessTokenPrefix))) {
        qDebug() << "[ZcOauthHelper] get access token redirect, length:" << target.size();
        startCodeRequest(socket, target.mid(int(qstrlen(kAccessTokenPrefix))));
    } else {
        answer(socket, {});
    }
}

void ZcOauth2Helper::startCodeRequest(QTcpSocket* socket, const QString& query)
{
    if (m_exchangeRunning) {
        // A reload or a second tab while the code is being exchanged: the
        // running exchange decides the result page.
        qDebug() << "[ZcOauth2Helper] code request while an exchange runs; forwarded only";
        answer(socket, forwardPage());
        return;
    }
    parseQueryParameters(query);
    m_exchangeRunning = true;
    m_heldSocket = socket;
    m_answerTimer.start();
    emit onRequestUrlArrived();
}

void ZcOauth2Helper::answerCodeRequest()
{
    if (!m_exchangeRunning)
        return;
    m_exchangeRunning = false;
    m_answerTimer.stop();
    if (QTcpSocket* socket = m_heldSocket.data()) {
        m_heldSocket.clear();
        answer(socket, forwardPage());
    }
}

void ZcOauth2Helper::answer(QTcpSocket* socket, const QByteArray& body)
{
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html;\r\n\r\n");
    socket->write(body);
    socket->flush();
    // disconnectFromHost closes once the bytes are out; a client that does
    // not read them is dropped after the write timeout.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(kWriteTimeoutMs, socket, [guard] {
        if (guard)
            guard->abort();
    });
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void ZcOauth2Helper::parseQueryParameters(const QString& query)
{
    m_parameters.clear();
    const QStringList parts = query.split(QLatin1Char('&'), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        m_parameters.insert(part.left(eq), part.mid(eq + 1));
    }
}

void ZcOauth2Helper::setAuthDonePage(const QString& message, const QString& status, const QString& accountType,
                                     const QString& productName, const QString& iconUrl)
{
    QString page = resultTemplate().arg(status, message);
    page.replace(QStringLiteral("{ZOLT_PRODUCT_NAME}"),
                 productName.isEmpty() ? QStringLiteral("ZOLT") : productName);
    page.replace(QStringLiteral("{PRODUCT_ICON}"),
                 iconUrl.isEmpty() ? QString()
                                   : QStringLiteral("<link href=\"%1\" rel=\"icon\" type=\"image/png\">  <!--favicon-->")
                                         .arg(iconUrl.toHtmlEscaped()));
    page.replace(QStringLiteral("{ACCOUNT_TYPE}"), accountType);
    m_authDonePage = page;
}
