// Certificate trust on the simulator's HTTPS port, whose authority this test
// program does not know: the sign-in fails with 0xD2300002, the probe shows
// the certificate as untrusted, trusting its fingerprint pins it and signs
// in, a pin of another certificate shows as changed, and a fingerprint the
// server no longer shows is never pinned. The trust dialog on the same port.
#include "SimulatorFixture.h"
#include "dataservice_testsupport.h"
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "appstate/localdatabase.h"
#include "cardunagent.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "settings/zoltsetting.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

CertificatePinStore pins()
{
    return CertificatePinStore(QString::fromLatin1(LocalDatabase::kConnectionName));
}

const QString kHost = QStringLiteral("127.0.0.1");

struct Probe {
    QString state;
    QVariantMap details;
};

Probe probe(qlonglong requestID)
{
    QSignalSpy spy(ds(), &ZoltDataService::serverCertificateChecked);
    ds()->checkServerCertificate(kHost, g_sim->httpsPort(), requestID);
    EXPECT_TRUE(orvtest::waitFor([&] { return !spy.isEmpty(); }, 15000));
    if (spy.isEmpty())
        return {};
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), requestID);
    return {spy.at(0).at(1).toString(), spy.at(0).at(2).toMap()};
}

bool signInTls()
{
    ZoltDataService* s = ds();
    s->setIp(kHost);
    s->setPort(uint(g_sim->httpsPort()));
    s->setUseSSL(true);
    s->setUsername(QStringLiteral("admin"));
    s->setPassword(QStringLiteral("admin"));
    s->setupArdunAgent(true);
    return s->authentication(false, -1);
}

} // namespace

TEST(DataServiceTrust, UntrustedThenPinnedThenChanged)
{
    pins().remove(kHost, g_sim->httpsPort());
    {
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signInTls());
        ASSERT_EQ(result.size(), 1);
        EXPECT_EQ(result.at(0).at(0).toUInt(), 0xD2300002u);
    }
    const Probe first = probe(11);
    EXPECT_EQ(first.state, QStringLiteral("untrusted"));
    const QString fp = first.details.value(QStringLiteral("fingerprint")).toString();
    EXPECT_EQ(fp.size(), 64);
    EXPECT_FALSE(first.details.value(QStringLiteral("errors")).toStringList().isEmpty());
    EXPECT_FALSE(first.details.value(QStringLiteral("issuer")).toString().isEmpty());

    // A fingerprint the server does not show is refused and not pinned.
    {
        QSignalSpy checked(ds(), &ZoltDataService::serverCertificateChecked);
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        ds()->trustServerCertificate(kHost, g_sim->httpsPort(), QString(64, QLatin1Char('a')));
        ASSERT_TRUE(orvtest::waitFor([&] { return !result.isEmpty(); }, 15000));
        EXPECT_EQ(result.at(0).at(0).toUInt(), 0xD2300002u);
        ASSERT_EQ(checked.size(), 1);
        EXPECT_EQ(checked.at(0).at(1).toString(), QStringLiteral("changed"));
        EXPECT_TRUE(pins().pins(kHost, g_sim->httpsPort()).isEmpty());
    }
    // The operator trusts what was shown: pinned, and the sign-in succeeds.
    {
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        ds()->trustServerCertificate(kHost, g_sim->httpsPort(), fp);
        ASSERT_TRUE(orvtest::waitFor([&] { return !result.isEmpty(); }, 30000));
        EXPECT_EQ(result.at(0).at(0).toUInt(), 0u);
        EXPECT_TRUE(pins().isPinned(kHost, g_sim->httpsPort(), fp));
        EXPECT_FALSE(ds()->getSessionId().isEmpty());
    }
    EXPECT_EQ(probe(12).state, QStringLiteral("pinned"));
    ds()->logout();

    // Another certificate pinned for this server: the one it shows is "changed",
    // and the sign-in is refused as before.
    pins().remove(kHost, g_sim->httpsPort());
    ASSERT_TRUE(pins().pin(kHost, g_sim->httpsPort(), QString(64, QLatin1Char('b'))));
    EXPECT_EQ(probe(13).state, QStringLiteral("changed"));
    {
        QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
        EXPECT_FALSE(signInTls());
        ASSERT_EQ(result.size(), 1);
        EXPECT_EQ(result.at(0).at(0).toUInt(), 0xD2300002u);
    }
    // Nobody listening.
    {
        QSignalSpy spy(ds(), &ZoltDataService::serverCertificateChecked);
        ds()->checkServerCertificate(kHost, 1, 14);
        ASSERT_TRUE(orvtest::waitFor([&] { return !spy.isEmpty(); }, 15000));
        EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("unreachable"));
    }
    pins().remove(kHost, g_sim->httpsPort());
}

// The dialog as the login screen shows it: it probes, shows the certificate,
// and its buttons trust (pin and sign in again) or cancel.
TEST(DataServiceTrust, DialogTrustsAndCancels)
{
    pins().remove(kHost, g_sim->httpsPort());
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("dataService"), ds());
    engine.rootContext()->setContextProperty(QStringLiteral("setting"), ZoltSetting::instance());
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings << e.toString();
    });
    QQmlComponent component(&engine, QUrl::fromLocalFile(QString::fromLocal8Bit(qgetenv("ORV_SOURCE_DIR")) +
                                                         "/orv_app/client/qml/dialog/CertificateTrustDialog.qml"));
    std::unique_ptr<QObject> dialog(component.create());
    ASSERT_TRUE(dialog) << component.errorString().toStdString();

    // Cancel: refused, nothing pinned.
    QSignalSpy refused(dialog.get(), SIGNAL(refused(QString)));
    QMetaObject::invokeMethod(dialog.get(), "check", Q_ARG(QVariant, kHost), Q_ARG(QVariant, g_sim->httpsPort()));
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("certState").toString() == "untrusted"; }, 15000));
    EXPECT_TRUE(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog.get(), "cancel");
    EXPECT_EQ(refused.size(), 1);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(pins().pins(kHost, g_sim->httpsPort()).isEmpty());

    // Trust: pinned, and the sign-in with the login fields succeeds.
    ds()->setIp(kHost);
    ds()->setPort(uint(g_sim->httpsPort()));
    ds()->setUseSSL(true);
    ds()->setUsername(QStringLiteral("admin"));
    ds()->setPassword(QStringLiteral("admin"));
    QMetaObject::invokeMethod(dialog.get(), "check", Q_ARG(QVariant, kHost), Q_ARG(QVariant, g_sim->httpsPort()));
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("certState").toString() == "untrusted"; }, 15000));
    QSignalSpy result(ds(), &ZoltDataService::authenticationResult);
    QMetaObject::invokeMethod(dialog.get(), "accept");
    ASSERT_TRUE(orvtest::waitFor([&] { return !result.isEmpty(); }, 30000));
    EXPECT_EQ(result.at(0).at(0).toUInt(), 0u);
    EXPECT_EQ(pins().pins(kHost, g_sim->httpsPort()).size(), 1);
    ds()->logout();
    pins().remove(kHost, g_sim->httpsPort());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, {}, false);
}
