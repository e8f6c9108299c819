// Runner of the account screens' Qt Quick tests on the real sign-in manager,
// application state (SQLite) and settings, against the simulator's account
// service over HTTPS: the browser is played by an https URL handler that
// follows the sign-in to the loopback receiver (ports 9243/19243, held under
// CTest resource locks). The other root-context objects are the controls
// tests' doubles.
#include "../../dataservice_testsupport.h"
#include "../../oauth_browser.h"
#include "../../oauth_testsupport.h"
#include "../controls/qmltestdoubles.h"

#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "discovery/oauthmanager.h"
#include "settings/zoltsetting.h"

#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

#include <memory>

class AccountTabTestSetup : public QObject {
    Q_OBJECT
public:
    // Forgets the service's codes and tokens, its faults and request log, and
    // every stored account with its devices; the browser follows again.
    Q_INVOKABLE void reset()
    {
        orvtest::cloudControl(*m_sim, "DELETE");
        orvtest::cloudControl(*m_sim, "POST", {{"signin_user", "zid-op"}, {"code_in", "query"}});
        m_sim->control("DELETE", "/faults");
        m_sim->control("DELETE", "/requests");
        AccountDeviceStore& store = GlobalData::instance()->accountDevices();
        for (const QString& row : store.getZIDAccountsHistory(QString())) {
            const QString user = row.section(QLatin1Char(':'), 0, 0);
            store.removeZIDDevicesConnectionHistory(user);
            store.removeZIDAccountHistory(user);
        }
        OauthManager::instance()->resetOauthManager();
        m_browser->follow = true;
    }
    // The browser signs in as `user` next.
    Q_INVOKABLE void signInAs(const QString& user)
    {
        orvtest::cloudControl(*m_sim, "POST", {{"signin_user", user}});
    }
    // A stored account with fresh tokens from the service.
    Q_INVOKABLE bool storeAccount(const QString& user, const QString& email)
    {
        const QJsonObject pair = orvtest::cloudControl(*m_sim, "POST", {{"issue", user}});
        return GlobalData::instance()->accountDevices().writeZIDAccountToDB(
            user, email, QString(), pair.value("access_token").toString(), pair.value("refresh_token").toString());
    }
    // Token requests stall for `seconds` (a load pass that does not finish).
    Q_INVOKABLE void stallTokens(int seconds)
    {
        m_sim->control("POST", "/faults",
                       QStringLiteral(R"({"kind":"slow","delay":%1,"path":"/zid/oauth/token","count":5})")
                           .arg(seconds)
                           .toStdString());
    }
    Q_INVOKABLE int requestsTo(const QString& path) const { return orvtest::simRequestsTo(*m_sim, path); }
    Q_INVOKABLE int browserOpened() const { return int(m_browser->opened.size()); }
    Q_INVOKABLE bool browserFinished() const { return m_browser->finished; }

public slots:
    void applicationAvailable()
    {
        GlobalData::instance()->createLocalDatabase();
        m_sim = orvsim::Simulator::start(ORV_ACCOUNTTAB_SCENARIO);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(m_sim->caFile())));
        QSslConfiguration::setDefaultConfiguration(tls);
        orvtest::pointOauthAt(*m_sim, m_dir.filePath(QStringLiteral("app.ini")));
        m_browser = std::make_unique<orvtest::Browser>();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), m_browser.get(), "open");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
        QQmlContext* root = engine->rootContext();
        root->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
        root->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
        root->setContextProperty(QStringLiteral("oauthManager"), OauthManager::instance());
        root->setContextProperty(QStringLiteral("accountSetup"), this);
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        OauthManager::instance()->resetOauthManager();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<orvsim::Simulator> m_sim;
    std::unique_ptr<orvtest::Browser> m_browser;
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    AccountTabTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "accounttab", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "accounttab_test_main.moc"
