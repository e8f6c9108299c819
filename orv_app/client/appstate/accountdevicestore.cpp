// AccountDeviceStore: the maker's accounts (ZIDAccounts) and the devices they
// list (ZIDDevices), and the cloud check of a device's connection methods.
#include "accountdevicestore.h"

#include "connectionhistorystore.h"
#include "recordcipher.h"

#include "certificatepinstore.h"
#include "profilestore_p.h"
#include "tlspeertrust.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

using namespace profilestore;

namespace {

constexpr char kDefaultZidCloudUrl[] = "https://cloud.zolt.com/";
constexpr int kCloudCheckTimeoutMs = 30000;
// The answer lists a handful of resources; anything far larger is not one and
// is not held in memory.
constexpr qint64 kMaxCloudReplyBytes = 1 << 20;

bool openOrLog(QSqlDatabase& d)
{
    if (d.isOpen())
        return true;
    qDebug().noquote() << "not connected" << d.lastError().text();
    return false;
}

QString intText(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

struct DeviceFacts {
    QString userID, deviceName, lanIP, wanIP, domainName;
    QVariant lanPort, lanSecuredPort, wanPort, wanSecuredPort;
};

QStringList methodEntries(const DeviceFacts& f, bool relay, bool ddns)
{
    const auto ports = [](const QVariant& plain, const QVariant& secure) {
        return QLatin1Char(':') + intText(plain) + QLatin1Char(':') + intText(secure);
    };
    QStringList out;
    out << f.lanIP + ports(f.lanPort, f.lanSecuredPort) + QStringLiteral("@enabled");
    out << (relay ? f.deviceName + QStringLiteral("::@enabled") : QStringLiteral("Unavailable::@disabled"));
    out << (ddns ? f.domainName : QStringLiteral("Unavailable")) + ports(f.wanPort, f.wanSecuredPort) +
               (ddns ? QStringLiteral("@enabled") : QStringLiteral("@disabled"));
    out << f.wanIP + ports(f.wanPort, f.wanSecuredPort) + QStringLiteral("@enabled");
    return out;
}

// Watches one reply of the device check on the thread that waits for it: the
// certificate decision and the size bound. The reply's connections are made by
// name, so Qt makes and frees them itself: the HTTP thread of the access
// manager can be the one that frees a dead reply's connections, and a functor
// connection's slot object, made here, would be freed there in an order the
// thread checker cannot see inside Qt.
class CloudCheckWatch : public QObject {
    Q_OBJECT
public:
    CloudCheckWatch(QNetworkReply* reply, const CertificatePinStore& pins, const QUrl& url)
        : m_reply(reply), m_pins(pins), m_url(url)
    {
        connect(reply, SIGNAL(sslErrors(QList<QSslError>)), this, SLOT(onSslErrors(QList<QSslError>)));
        connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(onProgress(qint64, qint64)));
    }
    bool oversized() const { return m_oversized; }

private slots:
    void onSslErrors(const QList<QSslError>& errors)
    {
        const auto decision = TlsPeerTrust::decide(m_pins, m_url.host(), m_url.port(443),
                                                   m_reply->sslConfiguration().peerCertificate(), errors);
        if (decision == TlsPeerTrust::Decision::AcceptedByPin)
            m_reply->ignoreSslErrors(errors);
    }
    void onProgress(qint64 received, qint64 total)
    {
        if (received > kMaxCloudReplyBytes || total > kMaxCloudReplyBytes) {
            m_oversized = true;
            m_reply->abort();
        }
    }

private:
    QNetworkReply* m_reply;
    const CertificatePinStore& m_pins;
    const QUrl m_url;
    bool m_oversized = false;
};

// One blocking GET of the device's network resources on the calling thread.
// A certificate that does not verify is accepted only when pinned for that
// host and port; the pins are read through `pins`, a connection of this
// thread.
bool checkWithPins(const CertificatePinStore& pins, const QUrl& base, const QString& deviceID, const QString& token,
                   const QString& method)
{
    qDebug().noquote() << "[oauthManager] checkIsEnabled starting, deviceID =" << deviceID << "method =" << method;
    const QUrl url = base.resolved(
        QUrl(QStringLiteral("v1.2/device/%1/network").arg(QString::fromLatin1(QUrl::toPercentEncoding(deviceID)))));
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    req.setTransferTimeout(kCloudCheckTimeoutMs);
    QNetworkReply* reply = nam.get(req);
    CloudCheckWatch watch(reply, pins, url);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, SIGNAL(finished()), &loop, SLOT(quit()));
    // Quitting ends the wait: the answer no longer matters.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, SIGNAL(aboutToQuit()), &loop, SLOT(quit()));
    timer.start(kCloudCheckTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    const auto error = reply->error();
    const bool oversized = watch.oversized();
    delete reply;
    if (oversized) {
        qDebug().noquote() << "[oauthManager] checkIsEnabled reply larger than" << kMaxCloudReplyBytes << "bytes";
        return false;
    }
    if (error != QNetworkReply::NoError)
        qDebug().noquote() << "[oauthManager] checkIsEnabled network error:" << int(error);
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    if (pe.error != QJsonParseError::NoError) {
        qWarning().noquote() << "[oauthManager] checkIsEnabled parse error at" << pe.offset << ":" << pe.errorString()
                             << QString::fromUtf8(body.left(65536));
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.isEmpty()) {
        qDebug().noquote() << "[oauthManager] checkIsEnabled jsonObj is empty";
        return false;
    }
    if (o.contains(QLatin1String("code")) && o.value(QLatin1String("code")).toInt(-1) != 0) {
        qDebug().noquote() << "[oauthManager] checkIsEnabled error code =" << o.value(QLatin1String("code")).toVariant();
        return false;
    }
    const QJsonValue result = o.value(QLatin1String("result"));
    if (!result.isObject()) {
        qDebug() << "[oauthManager] checkIsEnabled error result is not an object:" << result;
        return false;
    }
    const QJsonValue resources = result.toObject().value(QLatin1String("resources"));
    for (const QJsonValue& r : resources.toArray())
        if (r.toObject().value(QLatin1String("type")) == QJsonValue(method))
            return true;
    return false;
}

// Runs `fn` with certificate pins read through a database connection of the
// calling thread: the application's own on its thread, else one opened on
// `dbPath` for the call.
template <typename Fn>
auto withThreadPins(const QString& dbPath, Fn fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return fn(CertificatePinStore());
    const QString connName =
        QStringLiteral("zidCloudCheck-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    using Result = decltype(fn(CertificatePinStore()));
    Result result{};
    {
        QSqlDatabase pinDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        pinDb.setConnectOptions(LocalDatabase::connectOptions());
        pinDb.setDatabaseName(dbPath);
        pinDb.open();
        {
            CertificatePinStore pins(connName);
            result = fn(pins);
        }
        pinDb.close();
    }
    QSqlDatabase::removeDatabase(connName);
    return result;
}

} // namespace

bool AccountDeviceStore::checkIsEnabled(const QString& deviceApiBase, const QString& deviceID,
                                        const QString& accessToken, const QString& method) const
{
    const QUrl base(deviceApiBase.isEmpty() ? zidCloudBaseUrl() : deviceApiBase);
    return withThreadPins(m_databasePath(), [&](const CertificatePinStore& pins) {
        return checkWithPins(pins, base, deviceID, accessToken, method);
    });
}

QString AccountDeviceStore::zidCloudBaseUrl() const
{
    return m_zidCloudBaseUrl.isEmpty() ? QString::fromLatin1(kDefaultZidCloudUrl) : m_zidCloudBaseUrl;
}

bool AccountDeviceStore::writeZIDDeviceToDB(const QString& userID, const QString& deviceName, const QString& deviceID,
                                            const QString& wanIP, const QString& lanIP, qint32 wanPort, qint32 lanPort,
                                            qint32 wanSecuredPort, qint32 lanSecuredPort, const QString& domainName)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    bool exists = false;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM ZIDDevices WHERE userID = ? AND deviceID = ?"));
        bindText(q, userID);
        bindText(q, deviceID);
        if (!q.exec()) {
            qDebug().noquote() << "writeZIDDeviceToDB query error:" << q.lastError().text();
            return false;
        }
        exists = q.next();
    }
    QSqlQuery w(d);
    if (exists) {
        w.prepare(
            QStringLiteral("UPDATE ZIDDevices SET deviceName = ?, wanIP = ?, lanIP = ?, wanPort = ?, lanPort = ?, "
                           "wanSecuredPort = ?, lanSecuredPort = ?, domainName = ? WHERE userID = ? AND "
                           "deviceID = ?"));
        for (const QVariant& v : QVariantList{deviceName, wanIP, lanIP, wanPort, lanPort, wanSecuredPort,
                                              lanSecuredPort, domainName, userID, deviceID})
            bindText(w, v);
    } else {
        w.prepare(QStringLiteral("INSERT INTO ZIDDevices (userID, deviceName, scheme, deviceID, wanIP, lanIP, wanPort, "
                                 "lanPort, wanSecuredPort, lanSecuredPort, domainName, time) VALUES (?, ?, "
                                 "'unknownYet://', ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v : QVariantList{userID, deviceName, deviceID, wanIP, lanIP, wanPort, lanPort,
                                              wanSecuredPort, lanSecuredPort, domainName, nowSecs()})
            bindText(w, v);
    }
    if (!w.exec()) {
        qDebug().noquote() << "writeZIDDeviceToDB error:" << w.lastError().text();
        return false;
    }
    QSqlQuery check(d);
    return check.exec(QStringLiteral("SELECT * FROM ZIDDevices"));
}

bool AccountDeviceStore::writeInOneTransaction(const std::function<void()>& writes)
{
    QSqlDatabase d = db();
    const bool began = openOrLog(d) && d.transaction();
    if (!began)
        qDebug().noquote() << "writeInOneTransaction: no transaction:" << d.lastError().text();
    writes();
    if (!began)
        return true; // each write committed on its own
    if (d.commit())
        return true;
    qDebug().noquote() << "writeInOneTransaction: commit failed:" << d.lastError().text();
    d.rollback();
    return false;
}

QStringList AccountDeviceStore::getZIDDevicesHistory(const QString& order)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT userID, deviceID, scheme, deviceName, historyIPAndPort, method, userAccount, "
                               "userPwd, aliasName, time, lanIP, lanPort FROM ZIDDevices") +
                historyOrder(order))) {
        qDebug().noquote() << "getZIDDevicesHistory error:" << q.lastError().text();
        return {};
    }
    QStringList out;
    while (q.next()) {
        if (q.value(10).isNull() || q.value(11).isNull())
            continue;
        // Device name, account and alias come from the cloud or the operator
        // and may hold ":", "@" or "/": percent-encoded, the entry keeps its
        // pieces (the password is already in that form).
        const QString deviceName = percentEncode(q.value(3).toString());
        const QString method = q.value(5).toString();
        const QString history = q.value(4).toString();
        QString hostPart;
        if (method == QLatin1String("cloud"))
            hostPart = deviceName + QLatin1Char(':');
        else if (history.isEmpty())
            hostPart = QStringLiteral(":");
        else
            hostPart = history;
        QString credentials = QStringLiteral("::");
        if (!q.value(6).isNull() && !q.value(7).isNull())
            credentials = QLatin1Char(':') + percentEncode(unb64(q.value(6))) + QLatin1Char(':') +
                          m_cipher.decodeShort(q.value(7).toString());
        out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':') +
                   q.value(2).toString() + QLatin1Char('@') + deviceName + QLatin1Char('@') + hostPart + credentials +
                   QLatin1Char(':') + percentEncode(q.value(8).toString()) + QLatin1Char('@') + method +
                   QLatin1Char('@') + QString::number(q.value(9).toLongLong());
    }
    return out;
}

qint32 AccountDeviceStore::getZIDDevicePort(const QString& userID, const QString& deviceID, bool secure)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return -1;
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT lanPort, lanSecuredPort FROM ZIDDevices WHERE userID = ? AND deviceID = ?"));
    bindText(q, userID);
    bindText(q, deviceID);
    if (!q.exec()) {
        qDebug().noquote() << "getZIDDevicePort error:" << q.lastError().text();
        return -1;
    }
    if (!q.next()) {
        qDebug().noquote() << "port not found in ZIDDevices table, userID =" << userID << ", deviceID = " << deviceID;
        return -1;
    }
    return q.value(secure ? 1 : 0).toInt();
}

bool AccountDeviceStore::writeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID,
                                                          const QString& scheme, const QString& userAccount,
                                                          const QString& pwd, const QString& aliasName,
                                                          const QString& method, const QString& historyIPAndPort)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM ZIDDevices WHERE userID = ? AND deviceID = ?"));
        bindText(q, userID);
        bindText(q, deviceID);
        if (!q.exec()) {
            qDebug().noquote() << "writeZIDDevicesConnectionHistory error:" << q.lastError().text();
            return false;
        }
        if (!q.next()) {
            qDebug().noquote() << "userID or deviceID not exists in ZIDDevices table. userID = " << userID
                               << "deviceID = " << deviceID;
            return false;
        }
    }
    bool encoded = true;
    const QString storedPwd = pwd.isEmpty() ? QStringLiteral("") : m_cipher.encode(pwd, &encoded);
    if (!encoded)
        return false;
    QSqlQuery w(d);
    w.prepare(QStringLiteral("UPDATE ZIDDevices SET time = ?, userAccount = ?, userPwd = ?, scheme = ?, aliasName = ?, "
                             "method = ?, historyIPAndPort = ? WHERE userID = ? AND deviceID = ?"));
    for (const QVariant& v : QVariantList{nowSecs(), b64(userAccount), storedPwd, scheme, aliasName, method,
                                          historyIPAndPort, userID, deviceID})
        bindText(w, v);
    if (!w.exec()) {
        qDebug().noquote() << "writeZIDDevicesConnectionHistory error:" << w.lastError().text();
        return false;
    }
    return true;
}

bool AccountDeviceStore::removeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID,
                                                           bool writeToNormalDB)
{
    if (userID.isEmpty()) {
        qDebug() << "[GlobalData] removeZIDDevicesConnectionHistory called with empty userID, refusing to delete";
        return false;
    }
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    if (deviceID.isEmpty()) {
        QStringList devices;
        {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("SELECT deviceID FROM ZIDDevices WHERE userID = ?"));
            bindText(q, userID);
            if (!q.exec()) {
                qDebug().noquote() << "removeZIDDevicesConnectionHistory error:" << q.lastError().text();
                return false;
            }
            while (q.next())
                devices << q.value(0).toString();
        }
        if (writeToNormalDB)
            for (const QString& dev : devices)
                transZIDDeviceToNormalDevice(userID, dev);
        if (devices.isEmpty()) {
            qDebug().noquote() << "userID not exists in ZIDDevices table. userID = " << userID;
            return false;
        }
        QSqlQuery del(d);
        del.prepare(QStringLiteral("DELETE FROM ZIDDevices WHERE userID = ?"));
        bindText(del, userID);
        if (!del.exec()) {
            qDebug().noquote() << "removeZIDDevicesConnectionHistory error:" << del.lastError().text();
            return false;
        }
        return true;
    }
    QSqlQuery del(d);
    del.prepare(QStringLiteral("DELETE FROM ZIDDevices WHERE userID = ? AND deviceID = ?"));
    bindText(del, userID);
    bindText(del, deviceID);
    if (!del.exec()) {
        qDebug().noquote() << "removeZIDDevicesConnectionHistory error:" << del.lastError().text();
        return false;
    }
    if (del.numRowsAffected() < 1) {
        qDebug().noquote() << "userID or deviceID not exists in ZIDDevices table. userID = " << userID
                           << "deviceID = " << deviceID;
        return false;
    }
    return true;
}

QStringList AccountDeviceStore::getZIDDevicesConnectionMethod(const QString& deviceID, bool checkIsEnabled)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    DeviceFacts f;
    {
        QSqlQuery q(d);
        q.prepare(
            QStringLiteral("SELECT userID, deviceName, lanIP, lanPort, lanSecuredPort, domainName, wanIP, wanPort, "
                           "wanSecuredPort FROM ZIDDevices WHERE deviceID = ? ORDER BY rowid LIMIT 1"));
        bindText(q, deviceID);
        if (!q.exec()) {
            qDebug().noquote() << "getZIDDevicesConnectionMethod error:" << q.lastError().text();
            return {};
        }
        if (!q.next()) {
            qDebug().noquote() << "deviceID not exists in ZIDDevices table. deviceID = " << deviceID;
            return {};
        }
        f.userID = q.value(0).toString();
        f.deviceName = q.value(1).toString();
        f.lanIP = q.value(2).toString();
        f.lanPort = q.value(3);
        f.lanSecuredPort = q.value(4);
        f.domainName = q.value(5).toString();
        f.wanIP = q.value(6).toString();
        f.wanPort = q.value(7);
        f.wanSecuredPort = q.value(8);
    }
    // Lists are filled without a check and offer every method; a checked call
    // answers at once with what the cloud said last.
    if (!checkIsEnabled)
        return methodEntries(f, true, true);
    const QPair<bool, bool> known = m_zidMethodFlags.value(deviceID, qMakePair(true, true));
    const QStringList now = methodEntries(f, known.first, known.second);

    // The two cloud requests may take up to 30 s each; they run on a pool
    // thread and the checked list arrives through a signal.
    const QString token = getZIDAccessToken(f.userID);
    const QUrl base(zidCloudBaseUrl());
    const QString dbPath = m_databasePath();
    auto* watcher = new QFutureWatcher<QPair<bool, bool>>(this);
    connect(watcher, &QFutureWatcher<QPair<bool, bool>>::finished, this, [this, watcher, deviceID, f] {
        const QPair<bool, bool> flags = watcher->result();
        watcher->deleteLater();
        m_zidMethodFlags.insert(deviceID, flags);
        emit zidDevicesConnectionMethodChecked(deviceID, methodEntries(f, flags.first, flags.second));
    });
    watcher->setFuture(QtConcurrent::run([base, deviceID, token, dbPath]() -> QPair<bool, bool> {
        return withThreadPins(dbPath, [&](const CertificatePinStore& pins) {
            const bool ddns = checkWithPins(pins, base, deviceID, token, QStringLiteral("ddns"));
            const bool relay = checkWithPins(pins, base, deviceID, token, QStringLiteral("tethra_p2p"));
            return qMakePair(relay, ddns);
        });
    }));
    return now;
}

bool AccountDeviceStore::writeZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                            const QString& scheme, const QString& lanIP,
                                                            const QString& alias)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    QSqlQuery w(d);
    w.prepare(
        QStringLiteral("UPDATE ZIDDevices SET aliasName = ? WHERE deviceID = ? AND userAccount = ? AND scheme = ? "
                       "AND lanIP = ?"));
    for (const QVariant& v : QVariantList{alias, deviceID, b64(userAccount), scheme, lanIP})
        bindText(w, v);
    if (!w.exec()) {
        qDebug().noquote() << "writeZIDDevicesConnectionAliasName error:" << w.lastError().text();
        return false;
    }
    return true;
}

QString AccountDeviceStore::getZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                             const QString& scheme, const QString& lanIP)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT aliasName FROM ZIDDevices WHERE deviceID = ? AND userAccount = ? AND scheme = ? "
                             "AND lanIP = ?"));
    for (const QVariant& v : QVariantList{deviceID, b64(userAccount), scheme, lanIP})
        bindText(q, v);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}

QString AccountDeviceStore::getZIDCloudDeviceName(const QString& deviceID)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT deviceName FROM ZIDDevices WHERE deviceID = ? ORDER BY rowid LIMIT 1"));
    bindText(q, deviceID);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}

QString AccountDeviceStore::getUserIDByDeviceID(const QString& deviceID)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT userID FROM ZIDDevices WHERE deviceID = ? ORDER BY rowid LIMIT 1"));
    bindText(q, deviceID);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}

bool AccountDeviceStore::transZIDDeviceToNormalDevice(const QString& userID, const QString& deviceID)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    QVariant account, pwd;
    QString deviceName, scheme, method, history, alias;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT userAccount, userPwd, deviceName, scheme, method, historyIPAndPort, aliasName "
                                 "FROM ZIDDevices WHERE userID = ? AND deviceID = ?"));
        bindText(q, userID);
        bindText(q, deviceID);
        if (!q.exec())
            return false;
        if (!q.next()) {
            qDebug().noquote() << "userID or deviceID does not exists in ZIDDeviceTable, userID =" << userID
                               << ", deviceID =" << deviceID;
            return false;
        }
        account = q.value(0);
        pwd = q.value(1);
        deviceName = q.value(2).toString();
        scheme = q.value(3).toString();
        method = q.value(4).toString();
        history = q.value(5).toString();
        alias = q.value(6).toString();
    }
    if (account.isNull() || pwd.isNull()) {
        qDebug().noquote() << "No logged-in record, not save to normal device db, deviceName =" << deviceName;
        return true;
    }
    static const QStringList secureSchemes = {QStringLiteral("https://"), QStringLiteral("cms://"),
                                              QStringLiteral("elites://"), QStringLiteral("keldrums://")};
    const bool secure = secureSchemes.contains(scheme);
    QString host, port;
    if (method != QLatin1String("cloud") && !history.isEmpty()) {
        const QStringList parts = history.split(QLatin1Char(':'));
        host = parts.first();
        port = parts.last();
    } else {
        const QStringList lan = getZIDDevicesConnectionMethod(deviceID, false);
        if (lan.isEmpty())
            return false;
        static const QRegularExpression separators(QStringLiteral("[: @]"));
        const QStringList parts = lan.first().split(separators);
        host = parts.first();
        port = parts.size() >= 3 ? parts.at(parts.size() - (secure ? 2 : 3)) : QString();
    }
    return m_history.writeConnectionHistory(scheme + host + QLatin1Char(':') + port, percentEncode(unb64(account)),
                                            m_cipher.decodeFull(pwd.toString()), alias, deviceName);
}

bool AccountDeviceStore::writeZIDAccountToDB(const QString& userID, const QString& userEmail, const QString& userAvatar,
                                             const QString& accessToken, const QString& refreshToken)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    bool okA = true, okR = true;
    const QString a = accessToken.isEmpty() ? QStringLiteral("") : m_cipher.encode(accessToken, &okA);
    const QString r = refreshToken.isEmpty() ? QStringLiteral("") : m_cipher.encode(refreshToken, &okR);
    if (!okA || !okR) {
        qDebug() << "writeZIDAccountToDB: tokens could not be encrypted";
        return false;
    }
    bool exists = false;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM ZIDAccounts WHERE userID = ?"));
        bindText(q, userID);
        if (!q.exec()) {
            qDebug().noquote() << "writeZIDAccountToDB query error:" << q.lastError().text();
            return false;
        }
        exists = q.next();
    }
    QSqlQuery w(d);
    if (exists) {
        w.prepare(QStringLiteral("UPDATE ZIDAccounts SET userEmail = ?, userAvatar = ?, accessToken = ?, "
                                 "refreshToken = ?, time = ? WHERE userID = ?"));
        for (const QVariant& v : QVariantList{b64(userEmail), b64(userAvatar), a, r, nowSecs(), userID})
            bindText(w, v);
    } else {
        w.prepare(QStringLiteral("INSERT INTO ZIDAccounts (userID, userEmail, userAvatar, accessToken, refreshToken, "
                                 "time) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v : QVariantList{userID, b64(userEmail), b64(userAvatar), a, r, nowSecs()})
            bindText(w, v);
    }
    if (!w.exec()) {
        qDebug().noquote() << "writeZIDAccountToDB error:" << w.lastError().text();
        return false;
    }
    QSqlQuery check(d);
    return check.exec(QStringLiteral("SELECT * FROM ZIDAccounts"));
}

bool AccountDeviceStore::updateZIDAccountsTokenToDB(const QString& userID, const QString& accessToken,
                                                    const QString& refreshToken)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    bool okA = true, okR = true;
    const QString a = accessToken.isEmpty() ? QStringLiteral("") : m_cipher.encode(accessToken, &okA);
    const QString r = refreshToken.isEmpty() ? QStringLiteral("") : m_cipher.encode(refreshToken, &okR);
    if (!okA || !okR)
        return false;
    QSqlQuery w(d);
    w.prepare(QStringLiteral("UPDATE ZIDAccounts SET accessToken = ?, refreshToken = ?, time = ? WHERE userID = ?"));
    for (const QVariant& v : QVariantList{a, r, nowSecs(), userID})
        bindText(w, v);
    if (!w.exec()) {
        qDebug().noquote() << "updateZIDAccountsTokenToDB error:" << w.lastError().text();
        return false;
    }
    if (w.numRowsAffected() < 1) {
        qDebug().noquote() << "updateZIDAccountsTokenToDB failed, record not exist, user id =" << userID;
        return false;
    }
    QSqlQuery check(d);
    return check.exec(QStringLiteral("SELECT * FROM ZIDAccounts"));
}

QStringList AccountDeviceStore::getZIDAccountsHistory(const QString& order)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT userID, userEmail, userAvatar, accessToken, refreshToken FROM ZIDAccounts") +
                historyOrder(order))) {
        qDebug().noquote() << "getZIDAccountsHistory error:" << q.lastError().text();
        return {};
    }
    QStringList out;
    while (q.next())
        out << QStringList{q.value(0).toString(), unb64(q.value(1)), unb64(q.value(2)),
                           m_cipher.decodeFull(q.value(3).toString()), m_cipher.decodeFull(q.value(4).toString())}
                   .join(QLatin1Char(':'));
    return out;
}

namespace {
QString readToken(QSqlDatabase& d, const RecordCipher& cipher, const char* column, const char* what,
                  const QString& userID)
{
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT %1 FROM ZIDAccounts WHERE userID = ?").arg(QLatin1String(column)));
    bindText(q, userID);
    if (!q.exec()) {
        qDebug().noquote() << what << q.lastError().text();
        return {};
    }
    if (!q.next()) {
        qDebug().noquote() << "userID records not in local db table, userID =" << userID;
        return {};
    }
    return cipher.decodeFull(q.value(0).toString());
}
} // namespace

QString AccountDeviceStore::getZIDAccessToken(const QString& userID)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    return readToken(d, m_cipher, "accessToken", "getZIDAccessToken from db error:", userID);
}

QString AccountDeviceStore::getZIDRefreshToken(const QString& userID)
{
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return {};
    return readToken(d, m_cipher, "refreshToken", "getZIDRefreshToken from db error:", userID);
}

bool AccountDeviceStore::removeZIDAccountHistory(const QString& userID)
{
    if (userID.isEmpty()) {
        qDebug() << "[GlobalData] removeZIDAccountHistory called with empty userID, refusing to delete";
        return false;
    }
    QSqlDatabase d = db();
    if (!openOrLog(d))
        return false;
    QSqlQuery w(d);
    w.prepare(QStringLiteral("DELETE FROM ZIDAccounts WHERE userID = ?"));
    bindText(w, userID);
    if (!w.exec()) {
        qDebug().noquote() << "removeZIDAccountHistory error:" << w.lastError().text();
        return false;
    }
    if (w.numRowsAffected() < 1) {
        qDebug().noquote() << "userID or deviceID not exists in ZIDAccounts table. userID = " << userID;
        return false;
    }
    return true;
}

#include "accountdevicestore.moc"
