// Sign-in through the data service with the real session box and agent on
// the simulator's demo server (password, wrong password, two-step,
// superseded, aborted and timed-out sign-ins), the session it reaches and
// the logout back to signed out; the launch URL reader, its private file and
// the credential blob.
#include "SimulatorFixture.h"
#include "dataservice_testsupport.h"
#include "dataservice_qmlcontract_table.h"
#include "appstate/globaldata.h"
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "settings/listmodeltypes.h"
#include "settings/zoltsetting.h"
#include "agentsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

void clearFaults()
{
    g_sim->control("DELETE", "/faults");
}

// The login fields of the dialog, a fresh box, and the sign-in.
bool signIn(const QString& user, const QString& password, qlonglong requestID = -1)
{
    ZoltDataService* s = ds();
    s->setIsWebLogin(false);
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(uint(g_sim->httpPort()));
    s->setUseSSL(false);
    s->setUsername(user);
    s->setPassword(password);
    s->setupArdunAgent(true);
    if (requestID >= 0)
        s->setLoginRequestID(requestID);
    return s->authentication(false, requestID);
}

QList<uint> codes(const QSignalSpy& spy)
{
    QList<uint> out;
    for (const auto& args : spy)
        out << args.at(0).toUInt();
    return out;
}

} // namespace

TEST(DataServiceSignIn, PasswordWrongPasswordAndTwoStep)
{
    clearFaults();
    const struct {
        const char* user;
        const char* password;
        bool ok;
        uint code;
        bool boxKept;
    } cases[] = {
        {"admin", "admin", true, 0, true},
        {"admin", "wrong", false, ServerDataResult::kLoginRejected, false},
        {"secure", "secure", true, 0xD2300114, true},
    };
    for (const auto& c : cases) {
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        EXPECT_EQ(signIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password)), c.ok) << c.user << c.password;
        EXPECT_EQ(codes(result), QList<uint>{c.code}) << c.user << c.password;
        EXPECT_EQ(ds()->federateBox() != nullptr, c.boxKept) << c.user << c.password;
        EXPECT_EQ(ds()->getSessionId().isEmpty(), c.code != 0) << c.user;
    }
    // The second step of "secure": an empty code never reaches the server, a
    // wrong one fails, the right one signs in.
    QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
    EXPECT_FALSE(ds()->twoStepAuthentication(true, QString()));
    EXPECT_FALSE(ds()->twoStepAuthentication(true, QStringLiteral("000000")));
    EXPECT_TRUE(ds()->twoStepAuthentication(true, QStringLiteral("123456")));
    EXPECT_EQ(codes(result), (QList<uint>{0xD2300115, 0xD2300115, 0}));
    EXPECT_FALSE(ds()->getSessionId().isEmpty());
    ds()->logout();
}

// The second step by the security answer; an account whose server enforces
// two-step verification (the server hands out no session, the box goes);
// the account-token sign-in with a valid token, one the account service
// wants signed in again (-3), one it refuses otherwise, and no token at all.
TEST(DataServiceSignIn, TwoStepByAnswerEnforcedTwoStepAndAccountTokens)
{
    clearFaults();
    ZoltDataService* s = ds();
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        ASSERT_TRUE(signIn(QStringLiteral("secure"), QStringLiteral("secure")));
        EXPECT_FALSE(s->twoStepAuthentication(false, QStringLiteral("red")));
        EXPECT_TRUE(s->getSessionId().isEmpty());
        EXPECT_TRUE(s->twoStepAuthentication(false, QStringLiteral("blue")));
        EXPECT_EQ(codes(result), (QList<uint>{0xD2300114, 0xD2300115, 0}));
        EXPECT_FALSE(s->getSessionId().isEmpty());
        s->logout();
    }
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signIn(QStringLiteral("guard"), QStringLiteral("guard")));
        EXPECT_EQ(codes(result), QList<uint>{0xD2300118});
        EXPECT_EQ(s->federateBox(), nullptr);
        EXPECT_TRUE(s->getSessionId().isEmpty());
    }

    GlobalData* gd = GlobalData::instance();
    ASSERT_NE(gd, nullptr);
    const QString userID = QStringLiteral("zid-owner");
    const struct {
        const char* token;
        bool ok;
        int reauth;
        QList<int> failed;
    } rows[] = {
        {"ACCT-VALID", true, 0, {}},
        {"ACCT-EXPIRED", false, 1, {}},
        {"ACCT-SUSPENDED", false, 0, {-5}},
        {"", false, 1, {}},
    };
    s->setUserID(userID);
    s->setUseZidLogin(true);
    for (const auto& row : rows) {
        gd->accountDevices().removeZIDAccountHistory(userID);
        if (*row.token) {
            ASSERT_TRUE(gd->accountDevices().writeZIDAccountToDB(userID, QStringLiteral("owner@example.com"), QString(),
                                                                 QString::fromLatin1(row.token), QStringLiteral("R")));
        }
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        QSignalSpy reauth(s, &ZoltDataService::zidReauthRequiredOnConnect);
        QSignalSpy failed(s, &ZoltDataService::zidLoginFailed);
        EXPECT_EQ(signIn(QString(), QString()), row.ok) << row.token;
        EXPECT_EQ(reauth.count(), row.reauth) << row.token;
        QList<int> failures;
        for (const auto& args : failed)
            failures << args.at(0).toInt();
        EXPECT_EQ(failures, row.failed) << row.token;
        EXPECT_EQ(codes(result), row.ok ? QList<uint>{0} : QList<uint>{}) << row.token;
        EXPECT_EQ(s->getSessionId().isEmpty(), !row.ok) << row.token;
        // A refused token releases the box, and so does a sign-in without a
        // stored token (the server is never asked).
        if (!row.ok) {
            EXPECT_EQ(s->federateBox(), nullptr) << row.token;
        }
        s->logout();
    }
    gd->accountDevices().removeZIDAccountHistory(userID);
    s->setUseZidLogin(false);
    s->setUserID(QString());
}

// A network-OS server signs in with its token service: the access token is
// the session the server issued, with its type and refresh token kept;
// logout drops them; a wrong password is refused and releases the box.
TEST(DataServiceSignIn, NetworkOsTokenSignInAndLogout)
{
    clearFaults();
    ZoltDataService* s = ds();
    auto sessionAlive = [](const QString& credential) {
        const QJsonArray all =
            QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/sessions"))).array();
        for (const auto& v : all) {
            const QJsonObject o = v.toObject();
            if (o.value("credential").toString() == credential)
                return o.value("kind").toString() == QLatin1String("daros") && o.value("alive").toBool();
        }
        return false;
    };
    s->setNasOSType(ZoltDataService::Daros);
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        ASSERT_TRUE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
        EXPECT_EQ(codes(result), QList<uint>{0});
        const QString token = s->getSessionId();
        ASSERT_FALSE(token.isEmpty());
        EXPECT_EQ(s->darosTokenType(), QStringLiteral("Bearer"));
        EXPECT_FALSE(s->refreshToken().isEmpty());
        EXPECT_TRUE(sessionAlive(token));
        s->logout();
        EXPECT_TRUE(s->getSessionId().isEmpty());
        EXPECT_TRUE(s->darosTokenType().isEmpty());
    }
    s->setNasOSType(ZoltDataService::Daros); // logout went back to the default kind
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("wrong")));
        ASSERT_EQ(result.count(), 1);
        EXPECT_NE(result.at(0).at(0).toUInt(), 0u);
        EXPECT_TRUE(s->getSessionId().isEmpty());
        EXPECT_EQ(s->federateBox(), nullptr);
    }
    s->logout();
    s->setNasOSType(ZoltDataService::Meros);
}

// A password sign-in and a two-step one leave their server in the
// connection history, which the agent reads back as a server the operator
// has signed in to; a refused sign-in leaves none. The password is kept,
// ciphered, only while the operator keeps passwords.
TEST(DataServiceSignIn, SuccessfulSignInsAreRecordedForTheLoginPageAndTheAgent)
{
    clearFaults();
    GlobalData* gd = GlobalData::instance();
    const QString key = QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort());
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort());
    auto entriesOf = [gd](const QString& user) {
        QStringList out;
        for (const QString& e : gd->getConnectionHistory(QStringLiteral("ORDER BY time DESC")))
            if (e.contains(QStringLiteral("://%1:").arg(user)))
                out << e;
        return out;
    };
    gd->removeConnectionHistory(key, QStringLiteral("admin"));
    gd->removeConnectionHistory(key, QStringLiteral("secure"));
    ASSERT_FALSE(knownServerOrigins(gd->dataDirPath()).contains(origin));

    EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("wrong")));
    EXPECT_TRUE(entriesOf(QStringLiteral("admin")).isEmpty());
    EXPECT_FALSE(knownServerOrigins(gd->dataDirPath()).contains(origin));

    ZoltSetting::instance()->setProperty("savePwd", false);
    ASSERT_TRUE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
    QStringList admin = entriesOf(QStringLiteral("admin"));
    ASSERT_EQ(admin.size(), 1) << gd->getConnectionHistory(QString()).join('\n').toStdString();
    EXPECT_TRUE(admin.first().startsWith(QStringLiteral("http://admin:@127.0.0.1:%1@").arg(g_sim->httpPort())))
        << admin.first().toStdString();
    EXPECT_TRUE(knownServerOrigins(gd->dataDirPath()).contains(origin));
    ds()->logout();

    // Kept passwords: the same slot, the alias the operator gave it stays.
    ASSERT_TRUE(gd->writeConnectionAliasName(key, QStringLiteral("admin"), QStringLiteral("Front desk")));
    ZoltSetting::instance()->setProperty("savePwd", true);
    ASSERT_TRUE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
    admin = entriesOf(QStringLiteral("admin"));
    ASSERT_EQ(admin.size(), 1);
    EXPECT_TRUE(admin.first().startsWith(
        QStringLiteral("http://admin:admin@127.0.0.1:%1@Front%20desk@").arg(g_sim->httpPort())))
        << admin.first().toStdString();
    ds()->logout();
    ZoltSetting::instance()->setProperty("savePwd", false);

    // Two-step: recorded once the code is accepted, not at the challenge.
    EXPECT_TRUE(signIn(QStringLiteral("secure"), QStringLiteral("secure")));
    EXPECT_TRUE(entriesOf(QStringLiteral("secure")).isEmpty());
    EXPECT_TRUE(ds()->twoStepAuthentication(true, QStringLiteral("123456")));
    EXPECT_EQ(entriesOf(QStringLiteral("secure")).size(), 1);
    ds()->logout();
    gd->removeConnectionHistory(key, QStringLiteral("admin"));
    gd->removeConnectionHistory(key, QStringLiteral("secure"));
}

TEST(DataServiceSignIn, NoBoxSupersededAbortedAndTimedOut)
{
    clearFaults();
    ZoltDataService* s = ds();
    s->logout();
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        EXPECT_FALSE(s->authentication(false, -1));
        EXPECT_EQ(codes(result), QList<uint>{0xD2403408});
    }
    // The sign-ins below are answered 2 s late (the cancelled one not at all).
    const char* slow = R"({"kind":"slow","delay":2.0,"path":"/cgi-bin/authLogin.cgi"})";
    g_sim->control("POST", "/faults", slow);

    // The screens moved on to request 8 while request 7 waited: silent.
    {
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        QTimer::singleShot(300, s, [s] { s->setLoginRequestID(8); });
        EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("admin"), 7));
        EXPECT_TRUE(result.isEmpty());
        EXPECT_NE(s->federateBox(), nullptr); // a superseded answer releases nothing
    }
    // The operator cancels: the wait ends at once with "no answer". This
    // sign-in is not answered until the test lets it, so a wait that the
    // cancel did not end runs on to the sign-in's own 30 s limit; the bound
    // leaves seconds for a loaded machine over the cancel at 300 ms.
    {
        clearFaults();
        g_sim->control("POST", "/faults", R"({"kind":"silent","path":"/cgi-bin/authLogin.cgi"})");
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(300, s, [s] { emit s->abortLoopExec(); });
        EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(codes(result), QList<uint>{0xD2300001});
        EXPECT_EQ(s->federateBox(), nullptr);
        clearFaults();
        g_sim->control("POST", "/stalls/release");
        g_sim->control("POST", "/faults", slow);
    }
    // The wait runs out.
    {
        s->setLoginWaits({600, 600, 600, 600});
        QSignalSpy result(s, &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
        EXPECT_EQ(codes(result), QList<uint>{0xD2300001});
        s->setLoginWaits({});
    }
    clearFaults();
}

TEST(DataServiceSignIn, SessionReachesQuickDataAndLogoutSignsOut)
{
    clearFaults();
    ZoltDataService* s = ds();
    ASSERT_TRUE(signIn(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_EQ(s->run(false), 0u);
    ASSERT_TRUE(orvtest::waitFor([&] { return s->quickDataReady() && s->cameraModel()->rowCount() == 4; }, 15000));
    EXPECT_TRUE(s->isLoggedIn());
    QPointer<QObject> camera = s->cameraModel()->itemAt(0).value<QObject*>();
    ASSERT_TRUE(camera);

    QSignalSpy loggedIn(s, &ZoltDataService::isLoggedInChanged);
    QSignalSpy quick(s, &ZoltDataService::quickDataReadyChanged);
    QSignalSpy status(s, &ZoltDataService::connectStatusChanged);
    s->logout();
    EXPECT_FALSE(s->isLoggedIn());
    EXPECT_FALSE(s->quickDataReady());
    EXPECT_EQ(s->connectStatus(), int(ZoltDataService::Disconnected));
    EXPECT_EQ(s->cameraModel()->rowCount(), 0);
    EXPECT_TRUE(s->getSessionId().isEmpty());
    EXPECT_EQ(s->apiPrefix(), QStringLiteral("orvpro"));
    EXPECT_EQ(s->nasOSType(), int(ZoltDataService::Meros));
    EXPECT_EQ(s->loginRequestID(), 0);
    EXPECT_EQ(s->federateBox(), nullptr);
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(quick.count(), 1);
    // The camera object QML may still hold lives on for about a second.
    orvtest::pump(300);
    EXPECT_TRUE(camera);
    EXPECT_TRUE(orvtest::waitFor([&] { return camera.isNull(); }, 3000));

    // A second logout changes nothing and raises nothing.
    s->logout();
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(quick.count(), 1);
    EXPECT_EQ(status.count(), 1);
}

TEST(DataServiceLaunchUrl, ReadingTable)
{
    ZoltDataService* s = ds();
    s->logout();
    const struct {
        const char* url;
        bool accepted;
        const char* user;
        const char* sid;
        int port;
        bool ssl;
        bool federate;
    } cases[] = {
        {"orvpro://onlysid@127.0.0.1:1", true, "admin", "onlysid", 1, false, false},
        {"orvpros://bob:s1d@127.0.0.1", true, "bob", "s1d", -1, true, false},
        {"orvpro://u:tok@127.0.0.1:1?CMS=1", true, "u", "ZOLT_JWS tok", 1, false, true},
        {"orvpro://u:tok@127.0.0.1:1?CMS=x", true, "u", "tok", 1, false, false},
        // "CMS=" anywhere decides the part: its value "hasPass=1" reads as no number.
        {"orvpro://u:tok@127.0.0.1:1?&hasPass=1CMS=", true, "u", "tok", 1, false, false},
        {"orvpro://na%2540me:p@127.0.0.1:1", true, "na%40me", "p", 1, false, false},
        {"http://u:p@127.0.0.1:1", false, "", "", 0, false, false},
    };
    for (const auto& c : cases) {
        s->setIsFederate(false);
        s->setUsername(QString());
        s->setSessionId(QString());
        s->setPort(0);
        EXPECT_EQ(s->openWithUrl(QUrl(QString::fromLatin1(c.url), QUrl::TolerantMode)), c.accepted) << c.url;
        if (!c.accepted) {
            EXPECT_TRUE(s->username().isEmpty()) << c.url;
            continue;
        }
        EXPECT_EQ(s->username(), QString::fromLatin1(c.user)) << c.url;
        EXPECT_EQ(s->getSessionId(), QString::fromLatin1(c.sid)) << c.url;
        EXPECT_EQ(int(s->port()), c.port) << c.url;
        EXPECT_EQ(s->useSSL(), c.ssl) << c.url;
        EXPECT_EQ(s->isFederate(), c.federate) << c.url;
        EXPECT_TRUE(s->isWebLogin());
    }
    // The local-display form: Base64 user and password, no session id.
    s->setSessionId(QString());
    EXPECT_TRUE(s->openWithUrl(QUrl(QStringLiteral("duvra://%1:%2@127.0.0.1:1")
                                        .arg(QString::fromLatin1(QByteArray("ann").toBase64()),
                                             QString::fromLatin1(QByteArray("pw").toBase64())))));
    EXPECT_EQ(s->username(), QStringLiteral("ann"));
    EXPECT_EQ(s->password(), QStringLiteral("pw"));
    EXPECT_TRUE(s->getSessionId().isEmpty());
    // IPv6 with a zone: no brackets, "%" before the zone.
    s->openWithUrl(QUrl(QStringLiteral("orvpro://u:p@[fe80::1%25eth0]:81"), QUrl::TolerantMode));
    EXPECT_EQ(s->ip(), QStringLiteral("fe80::1%eth0"));
    // hasPass: the credential is the Base64 password, never a session id.
    s->openWithUrl(QUrl(QStringLiteral("orvpro://bob:%1@127.0.0.1:1?CryptData=noData&hasPass=1")
                            .arg(QString::fromLatin1(QByteArray("pa:ss").toBase64())),
                        QUrl::TolerantMode));
    EXPECT_EQ(s->cryptData(), QStringLiteral("noData"));
    EXPECT_EQ(s->password(), QStringLiteral("pa:ss"));
    EXPECT_TRUE(s->getSessionId().isEmpty());

    s->setIsWebLogin(false);
    s->logout();
}

// Every value that can carry a session id, a token or a credential blob is
// hidden; only the flag keys and the language stay readable, and only while
// their value looks like a flag.
TEST(DataServiceLaunchUrl, LogMaskHidesEverySecretBearingValue)
{
    const struct {
        const char* in;
        const char* out;
    } masks[] = {
        {"orvpro://admin:secret@h:80", "orvpro://admin:***@h:80"},
        {"orvpro://onlysid@h:80", "orvpro://***@h:80"},
        {"orvpro://u:p@h:80?CryptData=abc&RefreshToken=rt&lang=en",
         "orvpro://u:***@h:80?CryptData=***&RefreshToken=***&lang=en"},
        {"orvpro://u:p@h:80?&CryptData=noData&lang=zh_TW&startByRelaunch=0&hasPass=1&CMS=1&ClientID=c1",
         "orvpro://u:***@h:80?&CryptData=***&lang=zh_TW&startByRelaunch=0&hasPass=1&CMS=1&ClientID=***"},
        {"orvpro://h:80?sid=s3cr3t&relaunch=1", "orvpro://h:80?sid=***&relaunch=1"},
        {"orvpros://h:443?token=t0k&zsauth_token=z&password=pw&access_token=a",
         "orvpros://h:443?token=***&zsauth_token=***&password=***&access_token=***"},
        // A flag key whose value hides another key is no flag.
        {"orvpro://h:80?CMS=1RefreshToken=rt", "orvpro://h:80?CMS=***"},
        {"orvpro://h:80?lang=en%26sid%3Dx", "orvpro://h:80?lang=***"},
        // A bare value and a fragment may be a secret as well.
        {"orvpro://h:80?barevalue&CMS=0#frag", "orvpro://h:80?***&CMS=0#***"},
        {"orvpro://h:80?CMS=1", "orvpro://h:80?CMS=1"},
    };
    for (const auto& m : masks)
        EXPECT_EQ(ZoltDataService::maskLaunchUrlForLog(QUrl(QString::fromLatin1(m.in), QUrl::TolerantMode)).toString(),
                  QString::fromLatin1(m.out))
            << m.in;
}

TEST(DataServiceLaunchUrl, LaunchUrlFileIsCheckedReadOnceAndDeleted)
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("orvpro://admin:sid123@127.0.0.1:1");
    auto make = [&](const QString& name, const QByteArray& data, int mode) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
        return path;
    };
    const QString good = make("good", url.toUtf8() + "\n", 0600);
    const QString open = make("open", url.toUtf8(), 0644);
    const QString big = make("big", QByteArray(64 * 1024 + 1, 'a'), 0600);
    const QString target = make("target", url.toUtf8(), 0600);
    const QString link = dir.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const QString foreign = make("foreign", url.toUtf8(), 0600);
    const bool canChown = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    const struct {
        QString path;
        const char* why;
        bool goneAfter;
    } cases[] = {
        {good, "", true},
        {open, "mode is not 0600", true},
        {big, "larger than 64 KiB", true},
        {link, "symbolic link", false},
        {dir.path(), "not a regular file", true},
        {dir.filePath("missing"), "cannot open", true},
    };
    for (const auto& c : cases) {
        QString why;
        const QString text = ZoltDataService::readLaunchUrlFile(c.path, &why);
        EXPECT_EQ(why, QString::fromLatin1(c.why)) << c.path.toStdString();
        EXPECT_EQ(text, *c.why ? QString() : url) << c.path.toStdString();
        if (c.path != dir.path()) {
            EXPECT_EQ(!QFileInfo::exists(c.path), c.goneAfter) << c.path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(target)); // the link's target is left alone
    if (canChown) {
        QString why;
        EXPECT_TRUE(ZoltDataService::readLaunchUrlFile(foreign, &why).isEmpty());
        EXPECT_EQ(why, QStringLiteral("not owned by this user"));
        EXPECT_TRUE(QFileInfo::exists(foreign));
    }

    // Through the command line: the file's URL is the launch URL.
    const QString viaArgs = make("args", QByteArray("orvpro://admin:fromfile@127.0.0.1:1"), 0600);
    ds()->parseLoginArguments({QStringLiteral("OrvProClient"), QStringLiteral("-launchurl-file=") + viaArgs});
    EXPECT_EQ(ds()->getSessionId(), QStringLiteral("fromfile"));
    EXPECT_FALSE(QFileInfo::exists(viaArgs));
    ds()->setIsWebLogin(false);
    ds()->logout();
}

TEST(DataServiceLaunchUrl, CredentialBlobBothFormsAndDamaged)
{
    std::string user, pass;
    // This client's form.
    QString mine;
    ASSERT_TRUE(ZoltDataService::encodeCryptData(QStringLiteral("ann"), QStringLiteral("cHc="), mine));
    ASSERT_FALSE(mine.isEmpty());
    EXPECT_TRUE(ZoltDataService::decodeCryptData(mine.toStdString(), user, pass));
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(pass, "cHc=");
    // The older form: AES-128-ECB of zero-padded JSON under the default key,
    // made here with OpenSSL's cipher directly (no child process: the thread
    // checker cannot follow Qt's process start, which shares the parent's
    // memory until the child runs the program).
    QByteArray json = R"({"username":"bob","password":"eHl6"})";
    json.append(QByteArray((16 - json.size() % 16) % 16, '\0'));
    QByteArray sealed(json.size(), '\0');
    {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int n = 0;
        ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                                     reinterpret_cast<const unsigned char*>("tvkpqzmhwrxdlbns"), nullptr),
                  1);
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(sealed.data()), &n,
                                    reinterpret_cast<const unsigned char*>(json.constData()), int(json.size())),
                  1);
        ASSERT_EQ(n, json.size());
    }
    const QByteArray legacy = sealed.toBase64();
    EXPECT_TRUE(ZoltDataService::decodeCryptData(legacy.toStdString(), user, pass));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(pass, "eHl6");
    // Damaged: both forms report failure and give nothing.
    for (std::string bad : {mine.toStdString().substr(0, mine.size() - 4) + "AAAA",
                            std::string("AAAAAAAAAAAAAAAAAAAAAA=="), std::string("not base64 !")}) {
        EXPECT_FALSE(ZoltDataService::decodeCryptData(bad, user, pass)) << bad;
        EXPECT_TRUE(user.empty() && pass.empty()) << bad;
    }
}

// The redirect probe's answers and the platform check against the
// simulator's entry document, shaped by faults.
TEST(DataServiceProbes, RedirectAnswersAndPlatformCheck)
{
    clearFaults();
    ZoltDataService* s = ds();
    const int port = g_sim->httpPort();
    const QString host = QStringLiteral("127.0.0.1");
    auto fault = [](const QString& json) { g_sim->control("POST", "/faults", json.toStdString()); };
    auto entryFault = [&](int status, const QString& body, const QString& location = QString()) {
        const QString headers =
            location.isEmpty() ? QStringLiteral("[]") : QStringLiteral("[[\"Location\",\"%1\"]]").arg(location);
        fault(
            QStringLiteral(R"({"kind":"status","status":%1,"body":%2,"content_type":"application/json",)"
                           R"("headers":%3,"path":"/orventry","count":1})")
                .arg(status)
                .arg(
                    QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                    headers));
    };
    const struct {
        int status;
        const char* body;
        QString location;
        bool redirected, ssl;
        int newPort;
    } cases[] = {
        {0, "", QString(), false, false, port}, // the simulator's own entry document
        {200, R"({"error_code":0,"force_ssl":1,"https_port":"8443"})", QString(), true, true, 8443},
        {200, R"({"error_code":0,"force_ssl":1})", QString(), true, true, 443},
        {302, "", QStringLiteral("https://127.0.0.1/orventry"), true, true, 443},
        {301, "", QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(port), false, false, port},
    };
    qlonglong id = 100;
    for (const auto& c : cases) {
        if (c.status)
            entryFault(c.status, QString::fromLatin1(c.body), c.location);
        QSignalSpy answer(s, &ZoltDataService::serverRedirectProbed);
        s->probeServerRedirect(false, host, port, ++id);
        ASSERT_TRUE(orvtest::waitFor([&] { return !answer.isEmpty(); }, 15000)) << c.body;
        const QList<QVariant> a = answer.at(0);
        EXPECT_EQ(a.at(0).toLongLong(), id);
        EXPECT_EQ(a.at(1).toBool(), c.redirected) << c.status << c.body;
        EXPECT_EQ(a.at(2).toBool(), c.ssl) << c.status << c.body;
        EXPECT_EQ(a.at(3).toString(), host);
        EXPECT_EQ(a.at(4).toInt(), c.newPort) << c.status << c.body;
    }

    // The platform check: an unknown prefix is not taken but the system is;
    // a pinned migration prefix wins; the migration offer's queries.
    s->setIp(host);
    s->setPort(uint(port));
    s->setUseSSL(false);
    auto check = [&] {
        bool done = false;
        s->checkNasPlatform([&] { done = true; });
        EXPECT_TRUE(orvtest::waitFor([&] { return done; }, 15000));
    };
    s->setApiPrefix(QStringLiteral("orvpro"));
    entryFault(200, R"({"error_code":0,"fw_web_ui_prefix":"other","os":"daros"})");
    check();
    EXPECT_EQ(s->apiPrefix(), QStringLiteral("orvpro"));
    EXPECT_EQ(s->nasOSType(), int(ZoltDataService::Daros));
    s->setNasOsType(QStringLiteral("meros"));

    s->setMigrationPeerSession(true, QStringLiteral("orvpro"));
    const char* migrating = R"({"error_code":0,"fw_web_ui_prefix":"dirododa","support_migration":true,)"
                            R"("migration":{"status":"%1","error_code":0,"peer_info":{"installed":true,)"
                            R"("enabled":true,"fw_web_ui_prefix":"orvpro","fw_display_name":"ORV Pro"}}})";
    entryFault(200, QString::fromLatin1(migrating).arg(QStringLiteral("running")));
    check();
    EXPECT_EQ(s->apiPrefix(), QStringLiteral("orvpro"));
    EXPECT_TRUE(s->migrationOfferEligible());
    EXPECT_EQ(s->migrationPeerName(), QStringLiteral("ORV Pro"));
    entryFault(200, QString::fromLatin1(migrating).arg(QStringLiteral("Completed")));
    check();
    EXPECT_TRUE(s->migrationIsCompleted());
    EXPECT_FALSE(s->migrationOfferEligible());
    s->setMigrationPeerSession(false, QString());
    entryFault(200, R"({"error_code":0,"fw_web_ui_prefix":"dirododa","support_migration":true,"migration":{}})");
    check();
    EXPECT_EQ(s->apiPrefix(), QStringLiteral("dirododa"));
    EXPECT_FALSE(s->migrationHasConnectablePeer()); // no peer_info
    s->logout();
    EXPECT_EQ(s->apiPrefix(), QStringLiteral("orvpro"));
    EXPECT_FALSE(s->migrationSupported());
    clearFaults();
}

// The time-zone rule on fixed clocks.
TEST(DataServiceTimeZone, ClockAndOffsetTable)
{
    const QTimeZone taipei("Asia/Taipei"), paris("Europe/Paris"), athens("Europe/Athens"), tokyo("Asia/Tokyo");
    const QDateTime server(QDate(2026, 7, 1), QTime(10, 0, 0), taipei);
    const struct {
        QTimeZone serverZone, clientZone;
        QDateTime serverTime;
        int clientAfterSecs;
        bool mismatch, mustShow;
    } cases[] = {
        {taipei, taipei, server, 299, false, false},
        {taipei, taipei, server, 301, true, false},
        {taipei, taipei, server, -301, true, false},
        {taipei, taipei, server, 1201, true, true},
        {taipei, tokyo, server, 0, true, false},
        // Paris in summer time (UTC+2) against Athens in summer (UTC+3)
        // differs; against Johannesburg (UTC+2, standard time) it does not.
        {paris, athens, QDateTime(QDate(2026, 7, 1), QTime(10, 0), paris), 0, true, false},
        {paris, QTimeZone("Africa/Johannesburg"), QDateTime(QDate(2026, 7, 1), QTime(10, 0), paris), 0, false, false},
        // No server time: only the zones count.
        {taipei, taipei, QDateTime(), 5000, false, false},
    };
    for (const auto& c : cases) {
        const QDateTime base = c.serverTime.isValid() ? c.serverTime : server;
        const auto r = ZoltDataService::checkTimeZone(c.serverZone, c.serverTime, c.clientZone,
                                                      base.addSecs(c.clientAfterSecs).toTimeZone(c.clientZone));
        EXPECT_EQ(r.mismatch, c.mismatch) << c.serverZone.id().toStdString() << " " << c.clientAfterSecs;
        EXPECT_EQ(r.mustShow, c.mustShow) << c.serverZone.id().toStdString() << " " << c.clientAfterSecs;
    }
    const auto r = ZoltDataService::checkTimeZone(taipei, server, tokyo, server.toTimeZone(tokyo));
    EXPECT_EQ(r.message, QStringLiteral("Client System Time: (UTC+09:00) Asia/Tokyo 01/07/2026 11:00:00\n"
                                        "NAS System Time: (UTC+08:00) Asia/Taipei 01/07/2026 10:00:00"));
    const auto summer = ZoltDataService::checkTimeZone(paris, QDateTime(QDate(2026, 7, 1), QTime(10, 0), paris), tokyo,
                                                       QDateTime(QDate(2026, 7, 1), QTime(17, 0), tokyo));
    EXPECT_TRUE(summer.message.contains(QStringLiteral("(UTC+02:00D) Europe/Paris"))) << summer.message.toStdString();

    // Through the service: the alert signal, on the injected clock.
    ZoltDataService* s = ds();
    s->setServerTime(QDateTime::currentDateTimeUtc().addSecs(-2000));
    QSignalSpy alert(s, &ZoltDataService::notifyTimeZoneAlert);
    s->onCheckTimeZone();
    ASSERT_EQ(alert.size(), 1);
    EXPECT_TRUE(alert.at(0).at(1).toBool());
    s->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(-2000); });
    s->onCheckTimeZone();
    const QDateTime now = QDateTime::currentDateTime();
    const bool zonesDiffer =
        QTimeZone::systemTimeZone().offsetFromUtc(now) != GlobalData::instance()->displayTimeZone().offsetFromUtc(now);
    EXPECT_EQ(alert.size(), zonesDiffer ? 2 : 1); // same clocks: only differing zones alert
    s->setClock({});
    s->setServerTime(QDateTime());
}

// The login dialog's readers of history and device entries, whose texts
// percent-encode the pieces that may hold the separators.
TEST(DataServiceLoginEntries, HistoryAndDeviceEntriesTable)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    const QString script =
        QUrl::fromLocalFile(QString::fromLocal8Bit(qgetenv("ORV_SOURCE_DIR")) + "/orv_app/client/qml/loginentries.js")
            .toString();
    component.setData(QStringLiteral("import QtQml\nimport \"%1\" as E\nQtObject {\n"
                                     "  function history(t) { return JSON.stringify(E.parseHistoryEntry(t)) }\n"
                                     "  function device(t) { return JSON.stringify(E.parseDeviceEntry(t)) }\n"
                                     "  function address(t) { return JSON.stringify(E.splitAddress(t)) }\n}\n")
                          .arg(script)
                          .toUtf8(),
                      QUrl(QStringLiteral("file:///entries.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto call = [&](const char* fn, const QString& text) {
        QVariant out;
        QMetaObject::invokeMethod(root.get(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, text));
        return QJsonDocument::fromJson(out.toString().toUtf8()).object().toVariantMap();
    };
    const struct {
        const char* entry;
        const char* user;
        const char* password;
        const char* host;
        const char* port;
        const char* alias;
        const char* hostName;
    } history[] = {
        {"ann:pw@10.0.0.5:8080@Front%20desk@nvr1@1700000000", "ann", "pw", "10.0.0.5", "8080", "Front desk", "nvr1"},
        {"https://a%40b:p@ss:w@[::1]:443@a%3Ab%2Fc%40d@h%40n@1", "a@b", "p@ss:w", "::1", "443", "a:b/c@d", "h@n"},
        {"u:@host.example@@@5", "u", "", "host.example", "", "", ""},
    };
    for (const auto& c : history) {
        const QVariantMap r = call("history", QString::fromLatin1(c.entry));
        EXPECT_EQ(r.value("user").toString(), QString::fromLatin1(c.user)) << c.entry;
        EXPECT_EQ(r.value("password").toString(), QString::fromLatin1(c.password)) << c.entry;
        EXPECT_EQ(r.value("host").toString(), QString::fromLatin1(c.host)) << c.entry;
        EXPECT_EQ(r.value("port").toString(), QString::fromLatin1(c.port)) << c.entry;
        EXPECT_EQ(r.value("alias").toString(), QString::fromLatin1(c.alias)) << c.entry;
        EXPECT_EQ(r.value("hostName").toString(), QString::fromLatin1(c.hostName)) << c.entry;
    }
    const struct {
        const char* entry;
        const char* deviceName;
        const char* host;
        const char* port;
        const char* user;
        const char* alias;
        const char* method;
    } devices[] = {
        {"uid:dev1:https@My%3ANAS@192.168.1.5:8080:bob:pw:Home%2FOffice@lan@9", "My:NAS", "192.168.1.5", "8080", "bob",
         "Home/Office", "lan"},
        {"uid:dev2:http@N%40S@[::1]:80:a%40b:p:x@ddns@9", "N@S", "::1", "80", "a@b", "x", "ddns"},
        {"uid:dev3:https@Cloud@Cloud::u:p:@cloud@9", "Cloud", "", "", "u", "", "cloud"},
    };
    for (const auto& c : devices) {
        const QVariantMap r = call("device", QString::fromLatin1(c.entry));
        EXPECT_EQ(r.value("deviceName").toString(), QString::fromLatin1(c.deviceName)) << c.entry;
        EXPECT_EQ(r.value("host").toString(), QString::fromLatin1(c.host)) << c.entry;
        EXPECT_EQ(r.value("port").toString(), QString::fromLatin1(c.port)) << c.entry;
        EXPECT_EQ(r.value("user").toString(), QString::fromLatin1(c.user)) << c.entry;
        EXPECT_EQ(r.value("alias").toString(), QString::fromLatin1(c.alias)) << c.entry;
        EXPECT_EQ(r.value("method").toString(), QString::fromLatin1(c.method)) << c.entry;
    }
    EXPECT_EQ(call("address", "[fe80::1]:81").value("host").toString(), QStringLiteral("fe80::1"));
    EXPECT_EQ(call("address", "fe80::1").value("port").toString(), QString());
    EXPECT_EQ(call("address", "nvr.local:8080").value("port").toString(), QStringLiteral("8080"));
}

// A stored trusted-device token goes with a password sign-in only while the
// user keeps passwords; a refused sign-in is retried once without it only
// when it was sent.
TEST(DataServiceSignIn, TrustedDeviceTokenRetriedOnlyWhenSent)
{
    clearFaults();
    GlobalData* gd = GlobalData::instance();
    const QString profile = QStringLiteral("profile-ztoken");
    ASSERT_TRUE(gd->updateLoginProfile(profile, QStringLiteral("Demo"), false, QString()));
    ASSERT_TRUE(gd->writeServerToLoginProfile(
        profile, QStringLiteral("member-1"), QStringLiteral("127.0.0.1"), QString::number(g_sim->httpPort()), QString(),
        false, QStringLiteral("admin"), QString(), QStringLiteral("nvr1"), QStringLiteral("meros"), QStringLiteral("0"),
        QStringLiteral("orvpro"), QString(), QString(), QString(), QString()));
    const QString key = gd->getSingleServerLoginMemberGUID(profile);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), key, QStringLiteral("stale-token")));
    ds()->setLoginProfileGUID(profile);
    auto logins = [] {
        const QJsonArray list =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(g_sim->control("GET", "/requests?path=/cgi-bin/authLogin.cgi")))
                .array();
        QStringList texts;
        for (const QJsonValue& v : list)
            texts << v.toObject().value(QStringLiteral("body")).toString() +
                         v.toObject().value(QStringLiteral("target")).toString();
        return texts;
    };
    for (const bool savePwd : {false, true}) {
        ZoltSetting::instance()->setProperty("savePwd", savePwd);
        g_sim->control("DELETE", "/requests");
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signIn(QStringLiteral("admin"), QStringLiteral("wrong")));
        EXPECT_EQ(codes(result), QList<uint>{ServerDataResult::kLoginRejected});
        // Sent: one sign-in with the token, one retry without; not sent: no retry.
        const QStringList texts = logins();
        const int withToken = int(texts.filter(QStringLiteral("ztoken=stale-token")).size());
        EXPECT_EQ(texts.size(), savePwd ? 2 : 1) << texts.join('\n').toStdString();
        EXPECT_EQ(withToken, savePwd ? 1 : 0) << texts.join('\n').toStdString();
    }
    ZoltSetting::instance()->setProperty("savePwd", false);
    gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), key, QString());
    gd->removeLoginProfileAndMembers(profile);
    ds()->setLoginProfileGUID(QString());
}

namespace {

QList<QByteArray> names(const std::vector<const char*>& list)
{
    QList<QByteArray> out;
    for (const char* n : list)
        out << QByteArray(n);
    return out;
}

// Parameter names match; "" in the table accepts any name.
bool sameParameters(const QList<QByteArray>& actual, const QList<QByteArray>& wanted)
{
    if (actual.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!wanted[i].isEmpty() && actual[i] != wanted[i])
            return false;
    return true;
}

std::vector<QMetaMethod> methodsNamed(const QMetaObject* mo, const char* name)
{
    std::vector<QMetaMethod> out;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i)
        if (mo->method(i).name() == name)
            out.push_back(mo->method(i));
    return out;
}

} // namespace

// The interface as the table lists it, checked against the meta-object:
// each property's access and change signal, each signal's parameter names,
// each method's parameter names and its shorter forms for the defaults; a
// QML-callable method is public.
TEST(DataServiceInterface, MetaObjectHoldsEveryNameOfTheInterface)
{
    using namespace qmlcontract;
    const QMetaObject* mo = ds()->metaObject();
    for (const PropertyRow& row : kProperties) {
        SCOPED_TRACE(std::string("property ") + row.name);
        const int index = mo->indexOfProperty(row.name);
        ASSERT_GE(index, 0);
        const QMetaProperty p = mo->property(index);
        EXPECT_EQ(p.isWritable(), std::string(row.access) == "RW");
        EXPECT_EQ(p.isConstant(), std::string(row.access) == "C");
        EXPECT_EQ(QByteArray(p.hasNotifySignal() ? p.notifySignal().name() : QByteArray()), QByteArray(row.notify));
    }
    for (const SignalRow& row : kSignals) {
        SCOPED_TRACE(std::string("signal ") + row.name);
        bool found = false;
        for (const QMetaMethod& m : methodsNamed(mo, row.name))
            found = found || (m.methodType() == QMetaMethod::Signal && m.access() == QMetaMethod::Public &&
                              sameParameters(m.parameterNames(), names(row.params)));
        EXPECT_TRUE(found);
    }
    for (const MethodRow& row : kMethods) {
        SCOPED_TRACE(std::string("method ") + row.name);
        const QList<QByteArray> wanted = names(row.params);
        const std::vector<QMetaMethod> candidates = methodsNamed(mo, row.name);
        for (int shorter = 0; shorter <= row.defaults; ++shorter) {
            bool found = false;
            for (const QMetaMethod& m : candidates)
                found = found || (m.methodType() != QMetaMethod::Signal &&
                                  (row.kind == Slot || m.access() == QMetaMethod::Public) &&
                                  sameParameters(m.parameterNames(), wanted.mid(0, wanted.size() - shorter)));
            EXPECT_TRUE(found) << "with " << wanted.size() - shorter << " parameters";
        }
    }
}

// The same names from QML offscreen: every property bound, every signal
// connected by its parameter names, every QML-callable method without
// arguments called (defaults applied by the engine); no QML warning.
TEST(DataServiceInterface, QmlContractBindsConnectsAndCalls)
{
    using namespace qmlcontract;
    ZoltDataService* s = ds();
    s->logout();
    QStringList props, connections, calls;
    for (const PropertyRow& row : kProperties)
        props << QStringLiteral("    property var p_%1: dataService.%1").arg(QLatin1String(row.name));
    for (const SignalRow& row : kSignals) {
        QStringList params;
        for (const char* n : row.params)
            params << QString::fromLatin1(n);
        const QString name = QString::fromLatin1(row.name);
        // A name that begins with a capital letter takes "on_" before it.
        const QString handler = name.at(0).isUpper() ? QStringLiteral("on_") + name
                                                     : QStringLiteral("on") + name.at(0).toUpper() + name.mid(1);
        connections << QStringLiteral("        function %1(%2) { root.handled++ }")
                           .arg(handler, params.join(QStringLiteral(", ")));
    }
    // Calls that would end the process, start a session or start another
    // program (the problem-report program, the desktop's browser) are left
    // out; their own tests catch what they start.
    const QSet<QByteArray> notCalled = {"run",
                                        "reconnect",
                                        "sleep",
                                        "authentication",
                                        "setupArdunAgent",
                                        "continueLogin",
                                        "openAssistPanel",
                                        "openGuardWebPage",
                                        "openORVProWebPage",
                                        "openPairedGuardWebPage",
                                        "downloadClientInstaller"};
    QSet<QByteArray> called;
    for (const MethodRow& row : kMethods) {
        // (A method that shares its name with a property is the property in
        // QML, e.g. hasAvailableView.)
        if (row.kind != Invokable || int(row.params.size()) != row.defaults || notCalled.contains(row.name) ||
            called.contains(row.name) || s->metaObject()->indexOfProperty(row.name) >= 0)
            continue;
        called.insert(row.name);
        calls << QStringLiteral("        try { dataService.%1() } catch (e) { failures.push(\"%1: \" + e) }")
                     .arg(QLatin1String(row.name));
    }
    // The box types arrive as numbers.
    calls << QStringLiteral("        if (!dataService.isCentralized(3) || dataService.isCentralized(7)"
                            " || !dataService.isLegacy(10) || dataService.isLegacy(8))"
                            " failures.push(\"server types\")");
    const QString doc =
        QStringLiteral("import QtQml\nQtObject {\n    id: root\n    property int handled: 0\n") + props.join('\n') +
        QStringLiteral("\n    property Connections c: Connections {\n"
                       "        target: dataService\n") +
        connections.join('\n') + QStringLiteral("\n    }\n    function callAll() {\n        var failures = []\n") +
        calls.join('\n') + QStringLiteral("\n        return failures\n    }\n}\n");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("dataService"), s);
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings << e.toString();
    });
    QQmlComponent component(&engine);
    component.setData(doc.toUtf8(), QUrl(QStringLiteral("qrc:/contract.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QVariant failures;
    QMetaObject::invokeMethod(root.get(), "callAll", Q_RETURN_ARG(QVariant, failures));
    EXPECT_TRUE(failures.toStringList().isEmpty()) << failures.toStringList().join('\n').toStdString();
    orvtest::pump(200);
    EXPECT_GT(called.size(), 50);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    s->logout();
}

// QML's sleep blocks for positive times only, by the steady clock.
TEST(DataServiceInterface, SleepWaitsOnlyForPositiveTimes)
{
    for (long ms : {0L, -5L, std::numeric_limits<long>::min()}) {
        QElapsedTimer t;
        t.start();
        ds()->sleep(ms);
        EXPECT_LT(t.elapsed(), 500) << ms;
    }
    QElapsedTimer t;
    t.start();
    ds()->sleep(40);
    EXPECT_GE(t.elapsed(), 40);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
