// Launch URLs: the command-line scan (with the private launch-URL file), the
// reader that fills the login fields, the masking for logs, the CryptData
// credential blob and the web-login continuation after the platform check.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlNetworkAccessManagerFactory>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kLaunchFileMax = 64 * 1024;
const char kLaunchFileArg[] = "-launchurl-file=";
const char kDefaultCredentialBlobKey[] = "tvkpqzmhwrxdlbns";

QByteArray credentialBlobKey()
{
    QString key;
    if (GlobalData* gd = GlobalData::instance())
        key = gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("credentialBlobKey"));
    const QByteArray bytes = key.toLatin1();
    return bytes.size() == 16 ? bytes : QByteArray(kDefaultCredentialBlobKey);
}

// AES-128-ECB without padding (the blob is zero-padded to whole blocks).
QByteArray ecb(const QByteArray& in, bool encrypt)
{
    if (in.isEmpty() || in.size() % 16 != 0)
        return {};
    const QByteArray key = credentialBlobKey();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return {};
    QByteArray out(in.size() + 16, '\0');
    int n = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.constData()), nullptr, encrypt ? 1 : 0) == 1;
    ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    ok = ok && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.truncate(n + tail);
    return out;
}

bool credentialsFromJson(const QByteArray& text, std::string& userName, std::string& passwordBase64)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("username")).isString() || !o.value(QStringLiteral("password")).isString())
        return false;
    userName = o.value(QStringLiteral("username")).toString().toStdString();
    passwordBase64 = o.value(QStringLiteral("password")).toString().toStdString();
    return true;
}
// The credential position of a hasPass URL holds the Base64 password, also
// when it is the only value of the user information.
QString passwordFromCredential(const QUrl& url)
{
    QString p = url.password(QUrl::FullyDecoded);
    if (p.isEmpty())
        p = url.userName(QUrl::FullyDecoded);
    return QString::fromLatin1(QByteArray::fromBase64(p.toLatin1()));
}
} // namespace

bool ZoltDataService::decodeCryptData(const std::string& blob, std::string& userName, std::string& passwordBase64)
{
    userName.clear();
    passwordBase64.clear();
    const QString text = QString::fromStdString(blob).trimmed();
    qDebug() << "crypt data length:" << blob.size();
    // This client's own blobs: the authenticated record form under the
    // installation key.
    if (RecordCipher::isCurrentForm(text)) {
        bool ok = false;
        QString plain;
        if (GlobalData* gd = GlobalData::instance())
            plain = gd->decodeRecord(text, &ok);
        if (ok && credentialsFromJson(plain.toUtf8(), userName, passwordBase64))
            return true;
        qWarning() << "launch URL: credential blob unreadable (record form)";
        return false;
    }
    // Blobs of older writers: AES-128-ECB under the credential blob key.
    const QByteArray raw = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain = ecb(raw, false);
    const int nul = int(plain.indexOf('\0'));
    if (nul >= 0)
        plain.truncate(nul);
    if (!plain.isEmpty() && credentialsFromJson(plain, userName, passwordBase64))
        return true;
    qWarning() << "launch URL: credential blob unreadable";
    return false;
}

bool ZoltDataService::encodeCryptData(const QString& userName, const QString& passwordBase64, QString& blob)
{
    blob.clear();
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("username"), userName}, {QStringLiteral("password"), passwordBase64}})
            .toJson(QJsonDocument::Compact);
    if (GlobalData* gd = GlobalData::instance()) {
        bool ok = false;
        const QString record = gd->encodeRecord(QString::fromUtf8(json), &ok);
        if (ok) {
            blob = record;
            return true;
        }
    }
    return false;
}

QString ZoltDataService::readLaunchUrlFile(const QString& path, QString* why)
{
    auto refuse = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return QString();
    };
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a symbolic link in the last place is refused, not followed.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refuse(errno == ELOOP ? "symbolic link" : "cannot open");
    struct stat st {};
    QString text;
    const char* reason = nullptr;
    if (::fstat(fd, &st) != 0)
        reason = "cannot stat";
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    else if (st.st_uid != ::getuid())
        reason = "not owned by this user";
    else if ((st.st_mode & 0777) != 0600)
        reason = "mode is not 0600";
    else if (st.st_size > kLaunchFileMax)
        reason = "larger than 64 KiB";
    else {
        QByteArray data(qsizetype(st.st_size) + 1, '\0');
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n <= 0)
                break;
            got += n;
            if (got == data.size())
                break;
        }
        if (got > kLaunchFileMax)
            reason = "larger than 64 KiB";
        else
            text = QString::fromUtf8(data.left(got)).trimmed();
    }
    ::close(fd);
    // Read once: the file is gone afterwards whatever it held, so its secret
    // does not stay on disk. A refused file of another owner is left alone.
    if (reason == nullptr || (st.st_uid == ::getuid() && S_ISREG(st.st_mode)))
        ::unlink(native.constData());
    if (reason)
        return refuse(reason);
    if (why)
        why->clear();
    return text;
}

void ZoltDataService::parseLoginArguments(const QStringList& arguments)
{
    QString launchUrl;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg.startsWith(QLatin1String("-noevent")))
            m_noEvent = true;
        if (i > 0 && launchUrl.isEmpty() && arg.startsWith(QLatin1String(kLaunchFileArg))) {
            QString why;
            const QString text = readLaunchUrlFile(arg.mid(int(qstrlen(kLaunchFileArg))), &why);
            if (!why.isEmpty())
                qWarning().noquote() << "launch URL file refused:" << why;
            else if (text.startsWith(QLatin1String("orvpro")) || text.startsWith(QLatin1String("duvra")))
                launchUrl = text;
            else
                qWarning() << "launch URL file holds no launch URL";
        }
        if (launchUrl.isEmpty() && (arg.startsWith(QLatin1String("orvpro")) || arg.startsWith(QLatin1String("duvra"))))
            launchUrl = arg;
    }
    if (launchUrl.isEmpty()) {
        qDebug() << "Login Type: OS";
        return;
    }
    openWithUrl(QUrl(launchUrl, QUrl::TolerantMode));
}

QUrl ZoltDataService::maskLaunchUrlForLog(const QUrl& url)
{
    QUrl masked = url;
    if (!masked.password().isEmpty())
        masked.setPassword(QStringLiteral("***"));
    else if (!masked.userName().isEmpty())
        masked.setUserName(QStringLiteral("***"));
    // Writers put session ids, tokens and credential blobs into the query
    // under names of their own (sid, token, zsauth_token ...), so only the
    // few keys known to carry flags and the language keep their value, and
    // only while that value looks like one; every other value is hidden.
    if (masked.hasQuery()) {
        static const QRegularExpression plainValue(QStringLiteral("^[A-Za-z0-9_.-]{0,16}$"));
        static const QStringList plainKeys = {QStringLiteral("CMS"), QStringLiteral("hasPass"),
                                              QStringLiteral("relaunch"), QStringLiteral("lang"),
                                              QStringLiteral("startByRelaunch")};
        QStringList parts = masked.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        for (QString& part : parts) {
            if (part.isEmpty())
                continue;
            const int eq = int(part.indexOf(QLatin1Char('=')));
            if (eq < 0) {
                part = QStringLiteral("***");
                continue;
            }
            const QString key = part.left(eq);
            if (!plainKeys.contains(key) || !plainValue.match(part.mid(eq + 1)).hasMatch())
                part = key + QStringLiteral("=***");
        }
        masked.setQuery(parts.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    if (masked.hasFragment() && !masked.fragment().isEmpty())
        masked.setFragment(QStringLiteral("***"));
    return masked;
}

bool ZoltDataService::openWithUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("duvra") || scheme == QLatin1String("duvras")) {
        auto decode = [](const QString& part) {
            return QString::fromLocal8Bit(QByteArray::fromBase64(part.toLocal8Bit()));
        };
        setUsername(decode(url.userName(QUrl::FullyDecoded)));
        setPassword(decode(url.password(QUrl::FullyDecoded)));
        setIp(url.host(QUrl::FullyDecoded));
        setPort(uint(url.port()));
        setUseSSL(scheme == QLatin1String("duvras"));
        setIsWebLogin(true);
        const QStringList args = QCoreApplication::arguments();
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args.at(i) != QLatin1String("-chid"))
                continue;
            bool ok = false;
            const int n = args.at(i + 1).toInt(&ok);
            if (ok && n > 0)
                m_defaultChannelIndex = n - 1;
            break;
        }
        authentication(false, -1);
        qDebug() << "Login Type: Tessin";
        return true;
    }
    if (scheme != QLatin1String("orvpro") && scheme != QLatin1String("orvpros"))
        return false;

    qDebug().noquote() << "launch URL:" << maskLaunchUrlForLog(url).toString();
    const QString urlPassword = url.password(QUrl::FullyDecoded);
    const QString urlUser = url.userName(QUrl::FullyDecoded);
    // The user name is decoded once: the restore writer encodes it once.
    setUsername(urlPassword.isEmpty() ? QStringLiteral("admin") : urlUser);
    setPassword(QString());
    QString sid = urlPassword.isEmpty() ? urlUser : urlPassword;
    setPort(uint(url.port()));
    setIp(url.host(QUrl::FullyDecoded));
    setUseSSL(scheme == QLatin1String("orvpros"));
    setIsWebLogin(true);

    const QString host = m_ip;
    const bool localDisplay =
        host == QLatin1String("localhost") ||
        (host == QLatin1String("127.0.0.1") && GlobalData::instance() && GlobalData::instance()->isKLX());
    if (localDisplay) {
        setNasOsType(QStringLiteral("daros_klx"));
        setApiPrefix(QStringLiteral("orvsurveillance"));
    }
    if (m_isRelaunch) {
        m_isRelaunch = false;
        emit isRelaunchChanged();
    }
    bool hasPass = false;
    bool askOpen = false;
    if (url.hasQuery()) {
        const QStringList parts = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::KeepEmptyParts);
        for (const QString& part : parts) {
            auto valueOf = [&part](const char* key) {
                QString v = part;
                return v.remove(QLatin1String(key));
            };
            if (part.contains(QLatin1String("CMS="))) {
                bool ok = false;
                const int cms = valueOf("CMS=").toInt(&ok);
                if (ok) {
                    setIsFederate(cms != 0);
                    if (cms != 0)
                        sid = QStringLiteral("ZOLT_JWS ") + sid;
                }
            } else if (part.contains(QLatin1String("CryptData="))) {
                m_cryptData = valueOf("CryptData=");
                if (m_cryptData != QLatin1String("noData")) {
                    std::string user, passB64;
                    const QByteArray blob = QByteArray::fromPercentEncoding(m_cryptData.toLatin1());
                    decodeCryptData(blob.toStdString(), user, passB64);
                    setUsername(QString::fromStdString(user));
                    setPassword(QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(passB64))));
                }
            } else if (part.contains(QLatin1String("hasPass="))) {
                hasPass = valueOf("hasPass=").toInt() != 0;
            } else if (part.startsWith(QLatin1String("askOpen="))) {
                askOpen = valueOf("askOpen=").toInt() != 0;
            } else if (part.contains(QLatin1String("relaunch="))) {
                const bool relaunch = valueOf("relaunch=").toInt() != 0;
                if (relaunch != m_isRelaunch) {
                    m_isRelaunch = relaunch;
                    emit isRelaunchChanged();
                }
            } else if (part.contains(QLatin1String("RefreshToken="))) {
                m_refreshToken = QUrl::fromPercentEncoding(valueOf("RefreshToken=").toLatin1());
            } else if (part.contains(QLatin1String("ClientID="))) {
                m_clientId = QUrl::fromPercentEncoding(valueOf("ClientID=").toLatin1());
            }
        }
    }
    // With a password the client signs in for a session of its own: the
    // credential is no session id, and nothing may start a session with it
    // before the continuation has signed in. The password is known from here
    // on, so a session box made meanwhile carries it.
    const bool ownSession = hasPass && !m_isFederate;
    setSessionId(ownSession ? QString() : sid);
    if (ownSession && m_password.isEmpty())
        setPassword(passwordFromCredential(url));
    auto signIn = [this, localDisplay, hasPass, url] {
        if (localDisplay)
            continueWebLogin(hasPass, url);
        else
            checkNasPlatform([this, hasPass, url] { continueWebLogin(hasPass, url); });
    };
    if (askOpen && !m_isRelaunch) {
        // Nothing goes to the server before the operator agrees. The page's
        // sid (as the agent knows it) names the page's request on a refusal.
        const QString pageSid = urlPassword.isEmpty() ? urlUser : urlPassword;
        m_webLaunchAnswer = [this, signIn, pageSid](bool open) {
            if (open) {
                signIn();
                return;
            }
            if (m_agentLink) {
                m_agentLink->setSid(pageSid);
                emit sendCommandToAgent(ZoltWebSocketClient::AP_OPEN_CANCELLED);
            }
            setSessionId(QString());
            setPassword(QString());
            emit requestCloseApp();
        };
        m_webLaunchServer = formatHostForUrl(m_ip) + QLatin1Char(':') + QString::number(m_port);
        qInfo().noquote() << "launch URL: a web page asks to open" << m_webLaunchServer;
        emit webLaunchServerChanged();
        return true;
    }
    signIn();
    return true;
}

void ZoltDataService::answerWebLaunch(bool open)
{
    if (m_webLaunchServer.isEmpty())
        return;
    const std::function<void(bool)> answer = std::move(m_webLaunchAnswer);
    m_webLaunchAnswer = nullptr;
    qInfo().noquote() << "launch URL: the operator" << (open ? "opens" : "declines") << m_webLaunchServer;
    m_webLaunchServer.clear();
    emit webLaunchServerChanged();
    if (answer)
        answer(open);
}

void ZoltDataService::continueWebLogin(bool hasPass, const QUrl& url)
{
    if (m_agentLink) {
        m_agentLink->setSid(getSessionId());
        emit sendCommandToAgent(ZoltWebSocketClient::AP_BOOT_FINISHED);
    }
    if (m_isRelaunch)
        qDebug() << (hasPass ? "Login Type: Relaunch with password" : "Login Type: Relaunch without password");
    else
        qDebug() << "Login Type: Web";
    if (m_isFederate && !m_cryptData.isEmpty() && m_cryptData != QLatin1String("noData")) {
        qDebug() << "Get client's own token by CryptData";
        createArdunAgent();
        authentication(false, -1);
        return;
    }
    if (hasPass && !m_isFederate) {
        qDebug() << "Get client's own SID";
        setSessionId(QString());
        if (m_password.isEmpty())
            setPassword(passwordFromCredential(url));
        createArdunAgent();
        authentication(false, -1);
        return;
    }
    logConnectionLine();
}
