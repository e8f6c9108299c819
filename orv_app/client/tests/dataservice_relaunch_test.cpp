// The restore URL a relaunched client signs in with, read back by the
// launch-URL reader (password, Center token, IPv6 host); an extra-screen
// process: the test program itself, started again, records its arguments and
// the launch URL file it was handed; the web pages and installer links the
// desktop's URL handler receives.
#include "appstate/globaldata.h"
#include "appstate_testsupport.h"
#include "cardunagent.h"
#include "dataservice/zoltdataservice.h"
#include "sessionendsupport.h"
#include "settings/zoltsetting.h"
#include "support/launchprobe.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs before main in every process of this program: a started copy writes
// its arguments and the launch URL file's text and mode, then ends.
const bool kProbe = [] {
    const char* out = std::getenv("ORV_SUBWIN_PROBE");
    if (!out)
        return false;
    std::ofstream o(std::string(out) + ".tmp");
    orvtest::recordLaunchArguments(o);
    if (const char* key = std::getenv("ORV_SCREEN_LINK_KEY"))
        o << "KEY " << key << "\n";
    o.close();
    std::rename((std::string(out) + ".tmp").c_str(), out);
    std::_Exit(0);
}();

QTemporaryDir* g_home = nullptr;

// Stands in for the desktop's browser: records every URL handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

void session(const QString& ip, bool ssl, const QString& user, const QString& password, const QString& sid,
             bool federate)
{
    ZoltDataService* s = ds();
    s->setIp(ip);
    s->setPort(1);
    s->setUseSSL(ssl);
    s->setUsername(user);
    s->setPassword(password);
    s->setIsFederate(federate);
    s->setSessionId(sid);
}

TEST(ExtraScreen, StartsThisProgramOnTheChosenScreenWithTheSessionInAPrivateFile)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    session("127.0.0.1", true, "eve", "", "ZOLT_JWS t0k", true);
    struct Case {
        int index;
        QStringList screenArg;
    } cases[] = {
        {0, {"ARG -screen=" + QGuiApplication::screens().at(0)->name()}},
        {99, {}},
    };
    int n = 0;
    QStringList secrets;
    for (const Case& c : cases) {
        const QString probe = g_home->filePath(QStringLiteral("subwin%1.txt").arg(n++));
        qputenv("ORV_SUBWIN_PROBE", QFile::encodeName(probe));
        QSignalSpy closed(ds(), &ZoltDataService::subwinClosed);
        ds()->createSubwinProcess(c.index);
        ASSERT_TRUE(closed.wait(15000)) << c.index;
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.index;
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines) {
            if (line.startsWith("ARG -launchurl-file=" + GlobalData::instance()->dataDirPath() + "/launchurl-"))
                line = "ARG -launchurl-file=*";
        }
        const QStringList expected = QStringList{"ARG -debug", "ARG -nologfile"} + c.screenArg +
                                     QStringList{"ARG -launchurl-file=*", "FILE orvpros://eve:t0k@127.0.0.1:1?CMS=1",
                                                 "MODE 600", "KEY " + ds()->screenLinkSecret()};
        EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();
        // The display link's secret: fresh for each process started, in its
        // environment, never on its command line.
        EXPECT_EQ(ds()->screenLinkSecret().size(), 32);
        EXPECT_FALSE(secrets.contains(ds()->screenLinkSecret()));
        secrets << ds()->screenLinkSecret();
    }
    qunsetenv("ORV_SUBWIN_PROBE");
    EXPECT_TRUE(QDir(GlobalData::instance()->dataDirPath())
                    .entryList({QStringLiteral("launchurl-*")}, QDir::Files)
                    .isEmpty());
}

TEST(WebPages, UrlsHandedToTheDesktop)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    ZoltDataService* s = ds();
    session("127.0.0.1", false, "admin", "", "abc", false);
    s->setPort(8080);
    s->setApiPrefix(QStringLiteral("orvpro"));
    s->setServerVersion(QStringLiteral("3.1.0"));
    s->setServerBuildDate(QStringLiteral("2024/06/01"));
    const QString lang = ZoltSetting::instance()->getZoltPreferLang().toUpper();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> open;
        QString expected; // empty: nothing opened
    } cases[] = {
        {"recording server page", [] {}, [s] { s->openORVProWebPage(); },
         "http://127.0.0.1:8080/orvpro/main.html?s=abc"},
        {"with a token type", [s] { s->setDarosTokenType(QStringLiteral("jwt")); }, [s] { s->openORVProWebPage(); },
         "http://127.0.0.1:8080/orvpro/main.html?s=abc&token_type=jwt&lang=" + lang + "&loading_string=Loading..."},
        {"archive server, port always written",
         [s] {
             s->setDarosTokenType(QString());
             s->setIsKeldrum(true);
             s->setUseSSL(true);
             s->setPort(443);
         },
         [s] { s->openORVProWebPage(); }, "https://127.0.0.1:443/cgi-bin/main.html?a=ZUZAvoruru&s=abc"},
        {"installer link, build date without slashes",
         [s] {
             s->setIsKeldrum(false);
             s->setUseSSL(false);
             s->setPort(8080);
         },
         [s] { s->downloadClientInstaller(); },
         "http://127.0.0.1:8080/orvpro/OrvProClient.exe?3.1.0.20240601OrvProClient.exe"},
        {"Center installer", [s] { s->setIsFederate(true); }, [s] { s->downloadClientInstaller(); },
         "http://127.0.0.1:8080/orvcenter/OrvProClient.exe?3.1.0.20240601OrvProClient.exe"},
        {"guard without protected servers", [s] {
             s->setIsFederate(false);
             s->setIsGuard(true);
         },
         [s] { s->openGuardWebPage(); }, ""},
        {"no installer for an unknown id", [s] { s->setIsGuard(false); },
         [s] { s->downloadORVClientInstaller(QStringLiteral("no-such-channel")); }, ""},
        {"the extra argument is not the desktop's", [] {},
         [s] { s->openUrl(QStringLiteral("https://example.invalid/a?b=1"), QStringLiteral("--flag")); },
         "https://example.invalid/a?b=1"},
    };
    for (const Case& c : cases) {
        catcher.urls.clear();
        c.prepare();
        c.open();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(catcher.urls.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(catcher.urls.size(), 1) << c.name;
        EXPECT_EQ(catcher.urls.at(0), QUrl(c.expected)) << c.name << ": " << catcher.urls.at(0).toString().toStdString();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QSignalSpy empty(s, &ZoltDataService::dmpFileEmpty);
    s->checkDmpFileAndProcess();
    EXPECT_EQ(empty.count(), 1);
}

// The paired guard's page has nothing to open, and with pages handed to the
// desktop there is no browser program of ours to end: both calls change
// nothing and raise no signal.
TEST(WebPages, PairedGuardPageAndCloseBrowserDoNothing)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    ZoltDataService* s = ds();
    session("127.0.0.1", false, "admin", "", "abc", false);
    s->setIsGuard(true);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* mo = s->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(s, mo->method(i)));
    ASSERT_GT(spies.size(), 10u);
    s->openPairedGuardWebPage();
    s->closeBrowser();
    QCoreApplication::processEvents();
    for (const auto& spy : spies)
        EXPECT_EQ(0, spy->count()) << spy->signal().constData();
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(QStringLiteral("abc"), s->getSessionId());
    s->setIsGuard(false);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// A web page's request for a server the operator never used ("askOpen=1",
// set by the agent): nothing reaches that server until the operator answers;
// Open goes on with the sign-in, Cancel closes the client without one.
TEST(WebLaunchAsk, NothingReachesTheServerBeforeTheOperatorOpens)
{
    struct Case {
        const char* name;
        bool open;
    } cases[] = {{"open", true}, {"cancel", false}};
    for (const Case& c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        int reached = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++reached;
                s->abort();
                s->deleteLater();
            }
        });
        QSignalSpy asked(ds(), &ZoltDataService::webLaunchServerChanged);
        QSignalSpy closing(ds(), &ZoltDataService::requestCloseApp);
        session(QString(), false, QString(), QString(), QString(), false);
        const QString url =
            QStringLiteral("orvpro://admin:AskSid1@127.0.0.1:%1?CMS=0&CryptData=noData&askOpen=1").arg(server.serverPort());
        ASSERT_TRUE(ds()->openWithUrl(QUrl(url, QUrl::TolerantMode))) << c.name;
        EXPECT_EQ(asked.count(), 1) << c.name;
        EXPECT_EQ(ds()->webLaunchServer(), QStringLiteral("127.0.0.1:%1").arg(server.serverPort())) << c.name;
        QTest::qWait(1000);
        EXPECT_EQ(reached, 0) << c.name << ": the server was reached before the answer";

        ds()->answerWebLaunch(c.open);
        EXPECT_TRUE(ds()->webLaunchServer().isEmpty()) << c.name;
        if (c.open) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return reached > 0; }, 10000)) << "the sign-in did not start";
            EXPECT_EQ(closing.count(), 0);
        } else {
            QTest::qWait(1000);
            EXPECT_EQ(reached, 0) << "a cancelled request reached the server";
            EXPECT_EQ(closing.count(), 1);
            EXPECT_TRUE(ds()->getSessionId().isEmpty());
        }
    }
    // Without the mark the sign-in starts at once.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    session(QString(), false, QString(), QString(), QString(), false);
    ASSERT_TRUE(ds()->openWithUrl(
        QUrl(QStringLiteral("orvpro://admin:s@127.0.0.1:%1?CMS=0&CryptData=noData").arg(server.serverPort()))));
    EXPECT_TRUE(ds()->webLaunchServer().isEmpty());
    EXPECT_TRUE(server.waitForNewConnection(10000));
    ds()->setIsWebLogin(false);
}

// Last: each URL read starts a sign-in that goes on in the background and
// ends the session it set.
TEST(RestoreUrl, ReadBackByTheLaunchUrlReader)
{
    struct Case {
        const char* name;
        QString ip;
        bool ssl;
        QString user, password, sid;
        bool federate;
        QString urlStart; // what the URL begins with
        QString sidBack;  // the session id the reader takes
    } cases[] = {
        {"session id only", "127.0.0.1", true, "bob", "", "s1d/x", false, "orvpros://bob:s1d%2Fx@127.0.0.1:1?&CryptData=noData&",
         "s1d/x"},
        {"Center token", "127.0.0.1", false, "cms", "", "ZOLT_JWS tok", true, "orvpro://cms:tok@127.0.0.1:1?&CryptData=noData&",
         "ZOLT_JWS tok"},
        {"IPv6 host", "::1", false, "dan", "", "s", false, "orvpro://dan:s@[::1]:1?&CryptData=noData&", "s"},
        // Last: the blob it leaves would be read by the cases after it. The
        // Base64 of this password holds "/": percent-encoded.
        {"password", "127.0.0.1", false, "ann@corp", QString::fromUtf8("p\xC3\xBF?>"), "sid-1", false,
         "orvpro://ann%40corp:cP8%2FPg%3D%3D@127.0.0.1:1?&CryptData=", ""},
    };
    for (const Case& c : cases) {
        session(c.ip, c.ssl, c.user, c.password, c.sid, c.federate);
        const QString url = ds()->getClientRestoreParam();
        EXPECT_TRUE(url.startsWith(c.urlStart)) << c.name << ": " << url.toStdString();
        const QString tail = c.password.isEmpty() ? "&startByRelaunch=0&hasPass=0" : "&startByRelaunch=0&hasPass=1";
        EXPECT_TRUE(url.contains(tail)) << c.name << ": " << url.toStdString();
        EXPECT_EQ(url.endsWith(QStringLiteral("&CMS=1")), c.federate) << c.name;

        session(QString(), false, QString(), QString(), QString(), false);
        ASSERT_TRUE(ds()->openWithUrl(QUrl(url, QUrl::TolerantMode))) << c.name;
        EXPECT_EQ(ds()->username(), c.user) << c.name;
        EXPECT_EQ(ds()->password(), c.password) << c.name;
        EXPECT_EQ(ds()->getSessionId(), c.sidBack) << c.name;
        EXPECT_EQ(ds()->ip(), c.ip) << c.name;
        EXPECT_EQ(ds()->useSSL(), c.ssl) << c.name;
        EXPECT_EQ(ds()->isFederate(), c.federate) << c.name;
    }
    ds()->setIsWebLogin(false);
}

} // namespace

#include "dataservice_relaunch_test.moc"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    g_home = &home;
    appstate_test::usePrivateHome(home.path());
    qputenv("DISABLE_HANG_DETECT", "1");
    // The arguments an extra screen's instance inherits, less its screen and
    // the launch-URL file an earlier start read.
    static char a1[] = "-debug", a2[] = "-screen=old", a3[] = "-launchurl-file=/gone/launch.txt", a4[] = "-nologfile";
    int appArgc = 5;
    char* appArgv[] = {argv[0], a1, a2, a3, a4, nullptr};
    QGuiApplication app(appArgc, appArgv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    GlobalData::instance()->createLocalDatabase();
    CArdunAgent::CurlGlobalInit();
    const int rc = RUN_ALL_TESTS();
    // The sign-ins the launch-URL reads started end with the data service.
    orvtest::endDataServiceSession();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
