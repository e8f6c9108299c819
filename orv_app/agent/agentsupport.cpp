#include "agentsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <net/localpeer.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_installFolder;

QString firstDataLocation()
{
    const QStringList l = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    return l.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/ZOLT/OrvProAgent") : l.first();
}

QString configFolder()
{
    const QStringList l = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString base = l.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : l.first();
    return base + QStringLiteral("/ZOLT/OrvProAgent");
}

bool writeFileMode(const QString& path, const QByteArray& data, mode_t mode, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    // Created with the final mode so that a key is never readable by others,
    // not even for a moment.
    const QByteArray native = QFile::encodeName(tmp);
    const mode_t old = ::umask(0077);
    QFile f(tmp);
    const bool opened = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    ::umask(old);
    if (!opened || f.write(data) != data.size() || !f.flush()) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + f.errorString();
        f.close();
        QFile::remove(tmp);
        return false;
    }
    f.close();
    ::chmod(native.constData(), mode);
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        *error = QStringLiteral("cannot move ") + tmp;
        QFile::remove(tmp);
        return false;
    }
    return true;
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(n));
}

// A self-signed RSA certificate for the loopback names, ten years.
bool makeSelfSigned(QByteArray* certPem, QByteArray* keyPem, const QByteArray& passPhrase)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    if (!x509)
        return false;
    X509_set_version(x509.get(), 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_new(), BN_free);
    BN_rand(bn.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x509.get()));
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x509.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ZOLT"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("OrvProAgent localhost"), -1, -1, 0);
    X509_set_issuer_name(x509.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509.get(), x509.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
          std::pair{NID_basic_constraints, "critical,CA:FALSE"}, std::pair{NID_ext_key_usage, "serverAuth"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext)
            return false;
        X509_add_ext(x509.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(x509.get(), key.get(), EVP_sha256()) <= 0)
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> cb(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> kb(BIO_new(BIO_s_mem()), BIO_free);
    if (!PEM_write_bio_X509(cb.get(), x509.get()))
        return false;
    // PKCS#1 form: Qt's RSA key reader takes it, encrypted or not.
    const EVP_CIPHER* cipher = passPhrase.isEmpty() ? nullptr : EVP_aes_256_cbc();
    if (!PEM_write_bio_PrivateKey_traditional(
            kb.get(), key.get(), cipher,
            cipher ? reinterpret_cast<unsigned char*>(const_cast<char*>(passPhrase.constData())) : nullptr,
            cipher ? static_cast<int>(passPhrase.size()) : 0, nullptr, nullptr))
        return false;
    *certPem = bioBytes(cb.get());
    *keyPem = bioBytes(kb.get());
    return true;
}

} // namespace

QString maskSecrets(const QString& text)
{
    static const QRegularExpression jsonMember(
        QStringLiteral(
            "\"(Sid|RefreshToken|Refresh_token|Access_token|CryptData|automationSecret)\"\\s*:\\s*\"[^\"]*\""),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression queryItem(
        QStringLiteral("\\b(Sid|RefreshToken|Refresh_token|Access_token|CryptData|automationSecret)=[^&\\s\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral("://([^:/@\\s]+):[A-Za-z0-9+/=%._~-]+@"));
    QString out = text;
    out.replace(jsonMember, QStringLiteral("\"\\1\":\"***\""));
    out.replace(queryItem, QStringLiteral("\\1=***"));
    out.replace(userInfo, QStringLiteral("://\\1:***@"));
    return out;
}

QString maskedForLog(const QString& text)
{
    constexpr int kMax = 512;
    const QString masked = maskSecrets(text);
    if (masked.size() <= kMax)
        return masked;
    return masked.left(kMax) + QStringLiteral("... (%1 characters)").arg(masked.size());
}

QString maskSid(const QString& sid)
{
    if (sid.isEmpty())
        return QStringLiteral("(empty)");
    return sid.left(4) + QStringLiteral("***");
}

QString AgentSettings::settingsFilePath()
{
    return configFolder() + QStringLiteral(".ini");
}

AgentSettings AgentSettings::load()
{
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    AgentSettings s;
    s.installPath = ini.value(QStringLiteral("Install/Path"), QCoreApplication::applicationDirPath()).toString();
    s.certificateFile =
        ini.value(QStringLiteral("Tls/CertificateFile"), firstDataLocation() + QStringLiteral("/agent-cert.pem"))
            .toString();
    s.keyFile = ini.value(QStringLiteral("Tls/KeyFile"), configFolder() + QStringLiteral("/agent-key.pem")).toString();
    s.passPhraseFile = ini.value(QStringLiteral("Tls/PassPhraseFile")).toString();
    s.clientDataPath = ini.value(QStringLiteral("Client/DataPath"),
                                 QFileInfo(firstDataLocation()).absolutePath() + QStringLiteral("/OrvProClient"))
                           .toString();
    bool ok = false;
    const int uptime = ini.value(QStringLiteral("Relaunch/MinUptimeSeconds"), 60).toInt(&ok);
    s.relaunchMinUptime = ok && uptime >= 0 ? uptime : 60;
    return s;
}

void setInstallFolder(const QString& folder)
{
    g_installFolder = QDir::cleanPath(folder);
}

QString clientProgramPath()
{
    return g_installFolder + QStringLiteral("/OrvProClient");
}

QString assistPanelProgramPath()
{
    return g_installFolder + QStringLiteral("/AssistPanel");
}

QSslConfiguration agentServerTlsConfiguration(const AgentSettings& settings, QString* error)
{
    QByteArray passPhrase;
    if (!settings.passPhraseFile.isEmpty()) {
        QFile pf(settings.passPhraseFile);
        if (!pf.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the pass phrase file ") + settings.passPhraseFile;
            return {};
        }
        passPhrase = pf.readAll().trimmed();
    }
    QByteArray certPem, keyPem;
    if (!QFileInfo::exists(settings.certificateFile) || !QFileInfo::exists(settings.keyFile)) {
        if (!makeSelfSigned(&certPem, &keyPem, passPhrase)) {
            *error = QStringLiteral("cannot make the agent certificate");
            return {};
        }
        if (!writeFileMode(settings.keyFile, keyPem, 0600, error) ||
            !writeFileMode(settings.certificateFile, certPem, 0644, error))
            return {};
    } else {
        QFile cf(settings.certificateFile), kf(settings.keyFile);
        if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the agent certificate or key");
            return {};
        }
        certPem = cf.readAll();
        keyPem = kf.readAll();
    }
    const QSslCertificate cert(certPem, QSsl::Pem);
    const QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, passPhrase);
    if (cert.isNull() || key.isNull()) {
        *error = QStringLiteral("the agent certificate or key does not load (wrong pass phrase?)");
        return {};
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    return conf;
}

bool isLocalPeer(const QHostAddress& address)
{
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6) ||
           address.toString().contains(QLatin1String("127.0.0.1"));
}

bool peerIsSameUser(quint16 peerPort, quint16 localPort)
{
    return localpeer::peerUid(peerPort, localPort) == std::optional<uint>(::geteuid());
}

QString frameSummary(const QString& frame, const QJsonObject& parsed)
{
    constexpr int kHead = 160;
    QString method = parsed.value(QLatin1String("Method")).toString();
    if (method.isEmpty())
        method = parsed.value(QLatin1String("method")).toString();
    // Masked whole first: a cut could leave half a secret the masks miss.
    const QString masked = maskSecrets(frame);
    QString head;
    for (const QChar c : masked.left(kHead)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            head += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            head += c;
    }
    QString shownMethod;
    for (const QChar c : method.left(40))
        shownMethod += c.isPrint() ? c : QLatin1Char('?');
    return QStringLiteral("method=%1 size=%2 head=%3%4")
        .arg(shownMethod.isEmpty() ? QStringLiteral("(none)") : shownMethod)
        .arg(frame.toUtf8().size())
        .arg(head, masked.size() > kHead ? QStringLiteral("...") : QString());
}

QString normalizedOrigin(const QString& origin)
{
    const QUrl url(origin.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

QString serverOrigin(bool ssl, const QString& host, int port)
{
    QString h = host.trimmed().toLower();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return normalizedOrigin((ssl ? QStringLiteral("https://") : QStringLiteral("http://")) + h + QLatin1Char(':') +
                            QString::number(port));
}

QSet<QString> knownServerOrigins(const QString& clientDataPath)
{
    QSet<QString> out;
    const QString path = clientDataPath + QStringLiteral("/appData.db");
    if (clientDataPath.isEmpty() || !QFileInfo(path).isFile())
        return out;
    const QString name = QStringLiteral("agentKnown_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            auto add = [&out](bool ssl, const QString& host, const QVariant& port) {
                bool ok = false;
                const int p = port.toString().trimmed().toInt(&ok);
                if (!host.trimmed().isEmpty() && ok && p > 0 && p <= 65535) {
                    const QString o = serverOrigin(ssl, host, p);
                    if (!o.isEmpty())
                        out.insert(o);
                }
            };
            QSqlQuery q(db);
            // "http://host:port" or "https://host:port"; a video server's
            // entry is "vodiz://" or, over TLS, "elites://"; free slots hold
            // NULL. Center and network-device entries name no TLS and are
            // left out.
            if (q.exec(QStringLiteral("SELECT host FROM connectionHistory WHERE host IS NOT NULL"))) {
                while (q.next()) {
                    QString host = q.value(0).toString().trimmed();
                    if (host.startsWith(QLatin1String("vodiz://"), Qt::CaseInsensitive))
                        host = QStringLiteral("http://") + host.mid(8);
                    else if (host.startsWith(QLatin1String("elites://"), Qt::CaseInsensitive))
                        host = QStringLiteral("https://") + host.mid(9);
                    const QString o = normalizedOrigin(host);
                    if (!o.isEmpty())
                        out.insert(o);
                }
            }
            if (q.exec(QStringLiteral("SELECT ip, port, securePort, ssl FROM loginProfileServerMembers"))) {
                while (q.next()) {
                    add(false, q.value(0).toString(), q.value(1));
                    add(true, q.value(0).toString(), q.value(2));
                    if (q.value(3).toBool())
                        add(true, q.value(0).toString(), q.value(1));
                }
            }
            if (q.exec(QStringLiteral("SELECT ip, port, ssl FROM loaclMultiServerTable")))
                while (q.next())
                    add(q.value(2).toBool(), q.value(0).toString(), q.value(1));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
