// Runner of the add-servers popup's Qt Quick tests on the real application
// state, settings, data service (its host formatter, Center client and the
// QML network factory), account sign-in manager and relay manager, against
// the simulator's "addservers" scenario on 127.0.0.1. The LAN discovery is
// the controls tests' double: the popup's tests send no broadcast.
#include "../../dataservice_testsupport.h"
#include "../controls/qmltestdoubles.h"

#include "SimulatorFixture.h"
#include "appstate/accountdevicestore.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/discoverytypes.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace {
// The Center client registration the tests configure in app.ini.
constexpr char kClientId[] = "0123456789abcdef0123456789abcdef";
constexpr char kClientSecret[] = "fedcba9876543210fedcba9876543210";
} // namespace

class AddServersTestSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString skipReason READ skipReason CONSTANT)
    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    Q_PROPERTY(QString clientSecret READ clientSecret CONSTANT)
public:
    QString skipReason() const { return m_skipReason; }
    QString clientId() const { return QString::fromLatin1(kClientId); }
    QString clientSecret() const { return QString::fromLatin1(kClientSecret); }

    Q_INVOKABLE int httpPort(const QString& server) const { return m_sim ? m_sim->httpPort(server.toStdString()) : 0; }
    Q_INVOKABLE int httpsPort(const QString& server) const
    {
        return m_sim ? m_sim->httpsPort(server.toStdString()) : 0;
    }
    // The requests the simulator's servers received whose path starts with
    // `path`: {method, path, query, body, server}, in order.
    Q_INVOKABLE QVariantList requests(const QString& path) const
    {
        if (!m_sim)
            return {};
        const QByteArray text = QByteArray::fromStdString(m_sim->control("GET", "/requests"));
        QVariantList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(text).array()) {
            const QJsonObject o = v.toObject();
            if (o.value("path").toString().startsWith(path))
                out << o.toVariantMap();
        }
        return out;
    }
    Q_INVOKABLE void forgetRequests() const
    {
        if (m_sim)
            m_sim->control("DELETE", "/requests");
    }
    // A signed-in account's stored row (tokens in the store's protected form).
    Q_INVOKABLE bool storeAccount(const QString& userID, const QString& email) const
    {
        return GlobalData::instance()->accountDevices().writeZIDAccountToDB(userID, email, QString(),
                                                                            QStringLiteral("access"),
                                                                            QStringLiteral("refresh"));
    }
    // A port on 127.0.0.1 where nothing listens (bound, then closed).
    Q_INVOKABLE int closedPort() const;

public slots:
    void applicationAvailable()
    {
        if (!GlobalData::instance()->createLocalDatabase()) {
            m_skipReason = QStringLiteral("the local database cannot be made");
            return;
        }
        try {
            m_sim = orvsim::Simulator::start("addservers");
        } catch (const std::exception& e) {
            m_skipReason = QString::fromStdString(std::string("the simulator did not start: ") + e.what());
            return;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(m_sim->caFile())));
        QSslConfiguration::setDefaultConfiguration(tls);
        QSettings ini(GlobalData::instance()->dataDirPath() + QStringLiteral("/app.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Center/oauthClientId"), QString::fromLatin1(kClientId));
        ini.setValue(QStringLiteral("Center/oauthClientSecret"), QString::fromLatin1(kClientSecret));
        ini.sync();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
        QQmlContext* root = engine->rootContext();
        root->setContextProperty(QStringLiteral("globalData"), GlobalData::instance());
        root->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
        root->setContextProperty(QStringLiteral("dataService"), ZoltDataService::instance());
        root->setContextProperty(QStringLiteral("oauthManager"), OauthManager::instance());
        root->setContextProperty(QStringLiteral("tethraP2PManager"), TethraP2PManager::instance());
        root->setContextProperty(QStringLiteral("sim"), this);
        engine->setNetworkAccessManagerFactory(ZoltDataService::instance()->networkAccessManagerFactory());
    }
    // While the application object lives: the data service's shutdown
    // waits on its own threads' event loops.
    void cleanupTestCase()
    {
        orvtest::endDataServiceSession();
        GlobalData::instance()->close();
        m_sim.reset();
    }

private:
    std::unique_ptr<orvsim::Simulator> m_sim;
    QString m_skipReason;
};

int AddServersTestSetup::closedPort() const
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    AddServersTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "addservers", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "addservers_test_main.moc"
