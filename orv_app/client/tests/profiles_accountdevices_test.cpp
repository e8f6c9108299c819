// AccountDeviceStore on a real appData.db: accounts, devices and their
// connection history; the devices' cloud check against the simulator's cloud
// endpoint over pinned TLS.
#include "profiles_testsupport.h"

#include "SimulatorFixture.h"
#include "certificatepinstore.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// Registered during static initialisation, before the test runner starts. googletest owns the
// environment from then on, so the pointer must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);
using AccountDevices = StoreTest;

// Seeds one account with three devices that differ where it matters: dev1 has a DDNS name, dev2
// the marker NO_DOMAIN_NAME, dev3 neither an external address nor external ports. The four numbers
// are external port, LAN port, external secure port and LAN secure port. A failed ASSERT leaves
// this helper but does not stop the calling test.
void addDevices(GlobalData& gd)
{
    ASSERT_TRUE(gd.accountDevices().writeZIDAccountToDB("u1", "me@example.com", "https://a/x.png", "A:1", "R@1"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "NAS:One@home", "dev1", "1.2.3.4", "192.168.0.10 10.0.0.2",
                                                       8080, 80, 8443, 443, "nas.ddns"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "Relay", "dev2", "1.2.3.5", "192.168.0.11", 8081, 81, 8444,
                                                       444, "NO_DOMAIN_NAME"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "Never", "dev3", "", "192.168.0.12", 0, 82, 0, 445, ""));
}

TEST_F(AccountDevices, AccountDevices)
{
    addDevices(gd());
    // A login for a device id that was never stored is refused, since the history belongs to an
    // existing device row.
    EXPECT_FALSE(
        gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "nope", "https://", "a", "b", "", "lan", "x:1"));
    // User, password and alias contain ":" or "@" on purpose, the characters that also separate
    // fields in the strings read back below.
    ASSERT_TRUE(gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "dev1", "https://", "ad:min", "p:w@d",
                                                                       "My:Alias", "lan", "192.168.0.10:443"));
    // A relay login has a device name in place of an address and nothing after the colon, so it
    // must read back as "Relay" with an empty port.
    ASSERT_TRUE(gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "dev2", "http://", "bob", "", "", "cloud",
                                                                       "Relay:"));
    // A cloud-list refresh keeps the connection data and takes the new ports.
    ASSERT_TRUE(gd().accountDevices().writeZIDDeviceToDB("u1", "NAS:One@home", "dev1", "1.2.3.4",
                                                         "192.168.0.10 10.0.0.2", 8080, 80, 9443, 5443, "nas.ddns"));
    // Still three rows: the repeated write for dev1 updated its row instead of adding one.
    EXPECT_EQ(count("ZIDDevices"), 3);
    // The last argument picks the secure LAN port, here 5443 from the refresh rather than the
    // first 443. An unknown device gives -1, not 0.
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "dev1", true), 5443);
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "dev1", false), 80);
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "none", false), -1);

    const QStringList entries = gd().accountDevices().getZIDDevicesHistory("ORDER BY time DESC");
    ASSERT_EQ(entries.size(), 3);
    // Keyed by device id, so the checks below do not depend on the time order of the entries.
    QMap<QString, QStringList> byDevice;
    for (const QString& e : entries) {
        const QStringList p = pieces(e);
        // A fixed count of 14 shows that colons inside values such as "ad:min" do not produce
        // extra pieces.
        ASSERT_EQ(p.size(), 14) << e.toStdString();
        byDevice.insert(p.at(1), p);
    }
    const QStringList d1 = byDevice.value("dev1");
    EXPECT_EQ(d1.at(2), "https");
    EXPECT_EQ(d1.at(6), "NAS:One@home");
    EXPECT_EQ(d1.at(7), "192.168.0.10");
    // This is the port of the recorded login. It stays 443 although the refresh moved the device's
    // secure LAN port to 5443.
    EXPECT_EQ(d1.at(8), "443");
    EXPECT_EQ(d1.at(9), "ad:min");
    EXPECT_EQ(d1.at(10), "p:w@d");
    EXPECT_EQ(d1.at(11), "My:Alias");
    EXPECT_EQ(d1.at(12), "lan");
    const QStringList d2 = byDevice.value("dev2");
    EXPECT_EQ(d2.at(7), "Relay");
    EXPECT_EQ(d2.at(8), "");
    EXPECT_EQ(d2.at(12), "cloud");
    const QStringList d3 = byDevice.value("dev3");
    // A device without a recorded login is still listed, with a placeholder scheme and empty login
    // pieces 7 to 12.
    EXPECT_EQ(d3.at(2), "unknownYet");
    for (int i : {7, 8, 9, 10, 11, 12})
        EXPECT_EQ(d3.at(i), "") << i;
    // An order text that is no plain ORDER BY clause still yields the three entries, and the later
    // counts on ZIDDevices show that the table is still there.
    EXPECT_EQ(gd().accountDevices().getZIDDevicesHistory("time; DROP TABLE ZIDDevices").size(), 3);

    // The order is fixed and callers index into it: LAN, relay, DDNS name, external address. An
    // entry reads address:port:secure port@state, so LAN carries 81 and 444, the two external ones
    // carry 8081 and 8444, and the relay has empty ports.
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev2", false),
              (QStringList{"192.168.0.11:81:444@enabled", "Relay::@enabled", "NO_DOMAIN_NAME:8081:8444@enabled",
                           "1.2.3.5:8081:8444@enabled"}));
    EXPECT_TRUE(gd().accountDevices().getZIDDevicesConnectionMethod("none", false).isEmpty());
    // The alias is looked up by the device's whole LAN address list, although the login was
    // recorded with a single address and port.
    EXPECT_EQ(
        gd().accountDevices().getZIDDevicesConnectionAliasName("dev1", "ad:min", "https://", "192.168.0.10 10.0.0.2"),
        "My:Alias");
    ASSERT_TRUE(gd().accountDevices().writeZIDDevicesConnectionAliasName("dev1", "ad:min", "https://",
                                                                         "192.168.0.10 10.0.0.2", "A2"));
    EXPECT_EQ(
        gd().accountDevices().getZIDDevicesConnectionAliasName("dev1", "ad:min", "https://", "192.168.0.10 10.0.0.2"),
        "A2");
    EXPECT_EQ(gd().accountDevices().getZIDCloudDeviceName("dev2"), "Relay");
    EXPECT_EQ(gd().accountDevices().getUserIDByDeviceID("dev2"), "u1");

    // Accounts.
    EXPECT_EQ(gd().accountDevices().getZIDAccessToken("u1"), "A:1");
    EXPECT_EQ(gd().accountDevices().getZIDRefreshToken("u1"), "R@1");
    EXPECT_EQ(gd().accountDevices().getZIDAccessToken("none"), "");
    // The five fields are joined by plain colons and colons inside them stay as they are:
    // splitting this entry at ":" would give seven pieces.
    EXPECT_EQ(gd().accountDevices().getZIDAccountsHistory("ORDER BY time DESC"),
              QStringList{"u1:me@example.com:https://a/x.png:A:1:R@1"});
    EXPECT_FALSE(gd().accountDevices().updateZIDAccountsTokenToDB("none", "a", "b"));
    ASSERT_TRUE(gd().accountDevices().updateZIDAccountsTokenToDB("u1", "A2", "R2"));
    EXPECT_EQ(gd().accountDevices().getZIDAccessToken("u1"), "A2");
    // Read straight from the table, because the getter returns the decoded token and could not
    // show how it is stored.
    EXPECT_TRUE(RecordCipher::isCurrentForm(scalar("SELECT accessToken FROM ZIDAccounts").toString()));

    // Conversion into normal history and removal.
    EXPECT_TRUE(gd().accountDevices().transZIDDeviceToNormalDevice("u1", "dev3")); // no login recorded: nothing written
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory(QString()).isEmpty());
    // A null user id is refused and removes nothing, as the count of three confirms.
    EXPECT_FALSE(gd().accountDevices().removeZIDDevicesConnectionHistory(QString()));
    EXPECT_EQ(count("ZIDDevices"), 3);
    // With true as last argument the logins are copied into the normal history before the rows go.
    // Two entries result from three devices, because dev3 has no login.
    ASSERT_TRUE(gd().accountDevices().removeZIDDevicesConnectionHistory("u1", QString(), true));
    EXPECT_EQ(count("ZIDDevices"), 0);
    const QStringList normal = gd().connectionHistory().getConnectionHistory(QString());
    ASSERT_EQ(normal.size(), 2);
    EXPECT_EQ(normal.filter("https://").size(), 1);
    EXPECT_TRUE(normal.filter("https://").first().contains("@192.168.0.10:443@"));
    // The relay login becomes the first LAN address with the LAN port of its scheme.
    EXPECT_TRUE(normal.filter("http://").first().contains("@192.168.0.11:81@"));
    // Nothing is left to remove, which counts as failure. The account row is separate and still
    // there for the next call.
    EXPECT_FALSE(gd().accountDevices().removeZIDDevicesConnectionHistory("u1"));
    EXPECT_TRUE(gd().accountDevices().removeZIDAccountHistory("u1"));
    EXPECT_FALSE(gd().accountDevices().removeZIDAccountHistory("u1"));
    EXPECT_FALSE(gd().accountDevices().removeZIDAccountHistory(QString()));
}

// The cloud endpoint of the simulator, reached over HTTPS with a certificate
// that only verifies through a pin.
class CloudCheck : public StoreTest {
protected:
    // The order matters: the base class opens the store, the scenario is complete before the
    // simulator reads it, and the base URL comes last because the port is known only once the
    // simulator runs.
    void SetUp() override
    {
        StoreTest::SetUp();
        scenario.setFileTemplate(QDir::tempPath() + "/profiles-cloud-XXXXXX.json");
        ASSERT_TRUE(scenario.open());
        // The access token equals the one addDevices stores for u1. The %1 sits behind the
        // "devices" object, so an empty cloudExtra() leaves valid JSON.
        scenario.write(QStringLiteral(R"({"name": "cloud", "servers": [{"name": "nvr1", "type": 0}],
            "cloud": {"access_token": "A:1", "devices": {"dev1": ["ddns"], "dev2": ["tethra_p2p", "ddns"]}%1}})")
                           .arg(cloudExtra())
                           .toUtf8());
        // Closing flushes the buffered text to disk; the temporary file itself remains until the
        // object is destroyed.
        scenario.close();
        sim = orvsim::Simulator::start(scenario.fileName().toStdString());
        addDevices(gd());
        gd().accountDevices().setZIDCloudBaseUrl(QStringLiteral("https://127.0.0.1:%1/").arg(sim->httpsPort()));
    }
    // Further members of the scenario's "cloud" object, each after a comma.
    virtual QString cloudExtra() const { return QString(); }
    // Runs one checked query and returns the method list from the signal, not the immediate one.
    // Both spies are attached before the call so that no emission is missed.
    QStringList checked(const QString& device)
    {
        QSignalSpy spy(&gd().accountDevices(), &AccountDeviceStore::zidDevicesConnectionMethodChecked);
        // QML hears the answer from GlobalData, which passes the store's signal on.
        QSignalSpy forwarded(&gd(), &GlobalData::zidDevicesConnectionMethodChecked);
        const QStringList atOnce = gd().accountDevices().getZIDDevicesConnectionMethod(device, true);
        EXPECT_EQ(atOnce.size(), 4);
        // Runs the event loop for up to 20 seconds. The wait counts emissions made from here on,
        // so the answer has to arrive asynchronously.
        EXPECT_TRUE(spy.wait(20000));
        // After a timeout the caller gets an empty list; reading it with value() gives empty
        // strings, so its checks fail without an index out of range.
        if (spy.isEmpty())
            return {};
        EXPECT_EQ(forwarded.count(), spy.count());
        if (!forwarded.isEmpty()) {
            EXPECT_EQ(forwarded.first(), spy.first());
        }
        EXPECT_EQ(spy.first().at(0).toString(), device);
        return spy.first().at(1).toStringList();
    }
    // Fetches the certificate through a probe that skips verification, then pins its fingerprint
    // for the same host and port as the base URL. It has to run before the first checked() call.
    void pinServer()
    {
        QSslSocket probe;
        probe.setPeerVerifyMode(QSslSocket::VerifyNone);
        probe.connectToHostEncrypted("127.0.0.1", quint16(sim->httpsPort()));
        ASSERT_TRUE(probe.waitForEncrypted(10000)) << probe.errorString().toStdString();
        ASSERT_TRUE(CertificatePinStore().pin("127.0.0.1", sim->httpsPort(),
                                              CertificatePinStore::fingerprint(probe.peerCertificate())));
    }
    // Members are destroyed in reverse order: the simulator stops before its scenario file is
    // deleted.
    QTemporaryFile scenario;
    std::unique_ptr<orvsim::Simulator> sim;
};

TEST_F(CloudCheck, PinnedCloudAnswersSetTheMethods)
{
    pinServer();
    const QStringList dev1 = checked("dev1");
    EXPECT_NE(sim->control("GET", "/requests?prefix=/v1.2/device/").find("/v1.2/device/dev1/network"),
              std::string::npos);
    // The scenario lists only "ddns" for dev1, so the relay entry is disabled while the DDNS entry
    // stays enabled.
    EXPECT_EQ(dev1.value(1), "Unavailable::@disabled");
    EXPECT_EQ(dev1.value(2), "nas.ddns:8080:8443@enabled");
    const QStringList dev2 = checked("dev2");
    EXPECT_EQ(dev2.value(1), "Relay::@enabled");
    EXPECT_EQ(dev2.value(2), "NO_DOMAIN_NAME:8081:8444@enabled");
    // A checked call answers at once with what the cloud said last; list
    // filling (no check) offers every method and asks nobody.
    QSignalSpy spy(&gd(), &GlobalData::zidDevicesConnectionMethodChecked);
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev1", true).value(1), "Unavailable::@disabled");
    // The new answer must be in before the request log is cleared, or this check's own request
    // could turn up in the final search.
    ASSERT_TRUE(spy.wait(20000));
    sim->control("DELETE", "/requests");
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev1", false).value(1), "NAS:One@home::@enabled");
    EXPECT_EQ(sim->control("GET", "/requests?prefix=/v1.2/device/").find("dev1"), std::string::npos);
}

TEST_F(CloudCheck, UnpinnedCertificateCountsAsUnreachable)
{
    const QStringList dev2 = checked("dev2");
    EXPECT_EQ(dev2.value(1), "Unavailable::@disabled");
    // An unreachable DDNS entry loses its name but keeps its ports, whereas the relay entry has
    // none to keep.
    EXPECT_EQ(dev2.value(2), "Unavailable:8081:8444@disabled");
    // The request never got past the handshake.
    EXPECT_EQ(sim->control("GET", "/requests?prefix=/v1.2/device/").find("dev2"), std::string::npos);
}

// A cloud whose answers run to megabytes: the check stops reading and counts
// the methods as unavailable, even though the answer would list them.
class OversizedCloud : public CloudCheck {
protected:
    // SetUp calls this after construction, so the override takes effect. The text starts with a
    // comma because it follows another member.
    QString cloudExtra() const override { return QStringLiteral(", \"pad_bytes\": 3000000"); }
};

TEST_F(OversizedCloud, HugeAnswerIsNotTaken)
{
    // With the pin in place the handshake succeeds, and the request log proves it. The disabled
    // methods therefore come from the answer's size.
    pinServer();
    const QStringList dev2 = checked("dev2");
    EXPECT_NE(sim->control("GET", "/requests?prefix=/v1.2/device/").find("/v1.2/device/dev2/network"),
              std::string::npos);
    EXPECT_EQ(dev2.value(1), "Unavailable::@disabled");
    EXPECT_EQ(dev2.value(2), "Unavailable:8081:8444@disabled");
}

} // namespace
