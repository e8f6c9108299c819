// Connection history, quick filters, per-profile records, the local
// multi-server list and the account devices store on a real appData.db; the
// devices' cloud check against the simulator's cloud endpoint over pinned TLS.
#include "profiles_testsupport.h"

#include "SimulatorFixture.h"
#include "certificatepinstore.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// Runs before main(), because the environment has to be registered ahead of RUN_ALL_TESTS().
// GoogleTest owns and deletes the object afterwards.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// GoogleTest builds a new fixture object for each test, so every test here starts with its own
// Installation and shares no rows with the others.
class Records : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database file is named after the running test, which keeps the files of this fixture
        // apart. If opening fails, the ASSERT in SetUp() also keeps the test body from running on
        // a closed database.
        ASSERT_TRUE(
            inst.open(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db"));
    }
    GlobalData& gd() { return *inst.gd; }
    Installation inst;
};

// Splits a history entry as the login dialog does: at ":", "@" and "/", then
// undoes the percent-encoding of each piece.
QStringList pieces(const QString& entry)
{
    // The order matters: splitting comes first and decoding second. A colon inside a password is
    // written as %3A and survives the split, whereas decoding first would turn it into one more
    // separator. Empty parts are kept, so a missing alias does not shift the fields behind it.
    QStringList out;
    for (const QString& p : entry.split(QRegularExpression(QStringLiteral("[:@/]"))))
        out << QUrl::fromPercentEncoding(p.toUtf8());
    return out;
}

TEST_F(Records, HistoryEntriesSplitUnambiguously)
{
    // The table already has its free slots at this point, and they must not be listed as logins.
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory("ORDER BY time DESC").isEmpty());
    // The second case puts the separators into all four fields, together with a blank and a letter
    // outside ASCII. The third leaves everything but the user empty.
    const struct {
        const char *user, *pwd, *alias, *hostName;
    } cases[] = {
        {"admin", "secret", "Office", "nas1"},
        {"d:o@m/x", "p:w@d/1 ü", "a:l@i/s", "host:name@x/y"},
        {"Zoë", "", "", ""},
    };
    int port = 8000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The port rises with each case (8001, 8002, 8003) and so gives every login its own host
        // text, by which its entry is found again below.
        const QString host = QStringLiteral("https://10.0.0.1:%1").arg(++port);
        ASSERT_TRUE(
            gd().connectionHistory().writeConnectionHistory(host, QString::fromUtf8(c.user), QString::fromUtf8(c.pwd),
                                                            QString::fromUtf8(c.alias), QString::fromUtf8(c.hostName)));
        // value(0) gives an empty string when no entry matches. That splits into one piece and
        // fails the size check instead of reading past the end of a list.
        const QString entry =
            gd().connectionHistory().getConnectionHistory("ORDER BY time DESC").filter(QString::number(port)).value(0);
        const QStringList p = pieces(entry);
        // scheme, "", "", user, password, address, port, alias, host name, time
        ASSERT_EQ(p.size(), 10) << entry.toStdString();
        EXPECT_EQ(p.at(0), "https");
        EXPECT_EQ(p.at(3), QString::fromUtf8(c.user));
        EXPECT_EQ(p.at(4), QString::fromUtf8(c.pwd));
        EXPECT_EQ(p.at(5), "10.0.0.1");
        EXPECT_EQ(p.at(6), QString::number(port));
        EXPECT_EQ(p.at(7), QString::fromUtf8(c.alias));
        EXPECT_EQ(p.at(8), QString::fromUtf8(c.hostName));
        // The clock may move on between writing and checking, hence the tolerance of five seconds.
        EXPECT_NEAR(p.at(9).toLongLong(), QDateTime::currentSecsSinceEpoch(), 5);
        // The stored columns keep their plain forms.
        EXPECT_EQ(gd().connectionHistory().getConnectionAliasName(host, QString::fromUtf8(c.user)),
                  QString::fromUtf8(c.alias));
        EXPECT_EQ(gd().connectionHistory().getConnectionHostName(host, QString::fromUtf8(c.user)),
                  QString::fromUtf8(c.hostName));
    }
    // The letter ë is the two UTF-8 bytes C3 AB, each percent-encoded. The empty password still
    // leaves its colon, so the number of fields stays the same.
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory("ORDER BY time DESC").last().contains("Zo%C3%AB:@"));
}

TEST_F(Records, HistoryRingKeepsHundredNewest)
{
    // 101 different hosts meet 100 slots, so exactly one login has to give way. The table must
    // keep its size and reuse a row instead of adding one.
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory(QStringLiteral("http://10.1.0.%1:80").arg(i), "u",
                                                                    "p", "", ""));
    EXPECT_EQ(count("connectionHistory"), 100);
    const QStringList all = gd().connectionHistory().getConnectionHistory(QString());
    EXPECT_EQ(all.size(), 100);
    // All written within the same second: the first one written is the one recycled.
    EXPECT_EQ(all.filter("@10.1.0.0:80@").size(), 0);
    // The "@" before the address and the port behind it keep the filter from matching part of a
    // longer address.
    EXPECT_EQ(all.filter("@10.1.0.100:80@").size(), 1);
}

// Slots that share a time (equal login seconds, tables grown by older
// releases) must not all be overwritten by one login.
TEST_F(Records, NewEntryTakesExactlyOneSlot)
{
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://keep:80", "k", "p", "", ""));
    // Gives the 99 free slots the same time, so the time alone no longer identifies the oldest
    // one. An update that selected its row by time would write the new login into all of them.
    exec("UPDATE connectionHistory SET time = 7 WHERE host IS NULL");
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://new:80", "n", "p", "", ""));
    EXPECT_EQ(count("connectionHistory", "host = 'http://new:80'"), 1);
    // Two logins occupy two of the 100 slots, which leaves 98. Overwriting all slots with the
    // shared time would leave none.
    EXPECT_EQ(count("connectionHistory", "host IS NULL"), 98);
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 2);
}

TEST_F(Records, HistoryReuseAndRemoval)
{
    // A host without a user stands for a server that was found but not yet logged in to. The first
    // login with a user takes over this row, so the list does not show the same host twice.
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "", "", "", "found"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "admin", "pw", "Alias", "lanhost"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    EXPECT_EQ(count("connectionHistory", "host = 'http://lan:80'"), 1);
    // The same host and user again replace the password in place. The column holds an encoded
    // record and has to go through decodeRecord() before the comparison.
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "admin", "pw2", "Alias", "lanhost"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    EXPECT_EQ(gd().decodeRecord(scalar("SELECT pwd FROM connectionHistory WHERE host = 'http://lan:80'").toString()),
              "pw2");
    ASSERT_TRUE(gd().connectionHistory().writeConnectionAliasName("http://lan:80", "admin", "New alias"));
    EXPECT_EQ(gd().connectionHistory().getConnectionAliasName("http://lan:80", "admin"), "New alias");
    // Writing an alias for an unknown login is no error, but it creates no entry either, as the
    // empty alias read next shows.
    EXPECT_TRUE(gd().connectionHistory().writeConnectionAliasName("http://none:80", "admin", "x"));
    EXPECT_EQ(gd().connectionHistory().getConnectionAliasName("http://none:80", "admin"), "");

    // The row is remembered before the removal, because afterwards its host can no longer be used
    // to find it.
    const qint64 slot = scalar("SELECT rowid FROM connectionHistory WHERE host = 'http://lan:80'").toLongLong();
    ASSERT_TRUE(gd().connectionHistory().removeConnectionHistory("http://lan:80", "admin"));
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory(QString()).isEmpty());
    // Removal keeps the row and turns it back into a free slot. Its time returns to the seed,
    // which is the rowid less one: rowid 1 gets 0 and rowid 100 gets 99. That makes it older than
    // any real login.
    EXPECT_EQ(scalar("SELECT time FROM connectionHistory WHERE rowid = ?", {slot}).toLongLong(), slot - 1);
    // Removing an entry that is already gone still succeeds.
    EXPECT_TRUE(gd().connectionHistory().removeConnectionHistory("http://lan:80", "admin"));
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://other:80", "x", "", "", ""));
    // The freed slot had the smallest time (its seed) and is reused first
    // when it is the oldest; with seeds 0..99 untouched, slot 1 goes first.
    EXPECT_EQ(count("connectionHistory", "host <> '' AND host IS NOT NULL"), 1);
}

TEST_F(Records, QuickFiltersAudioAndSequence)
{
    const QString p = gd().createGUID();
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "9", "nine"));
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "10", "ten"));
    // Saving under an existing key replaces the text. The list below therefore has two filters,
    // and "ten" comes first although key 9 was saved before key 10.
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "9", "nine v2"));
    EXPECT_EQ(gd().connectionHistory().getEventQuickFilters(p), (QStringList{"ten", "nine v2"}));
    EXPECT_TRUE(gd().connectionHistory().removeEventQuickFilter(p, "10"));
    // Unlike the removal of a login, removing a filter that does not exist returns false.
    EXPECT_FALSE(gd().connectionHistory().removeEventQuickFilter(p, "10"));
    EXPECT_EQ(gd().connectionHistory().getEventQuickFilters(p), QStringList{"nine v2"});

    // Nothing is stored for the channel yet, so the default passed in comes back. Once false has
    // been written it has to win over that same default.
    EXPECT_TRUE(gd().connectionHistory().readStartupAudioState(p, "ch1", true));
    gd().connectionHistory().writeStartupAudioState(p, "ch1", false);
    EXPECT_FALSE(gd().connectionHistory().readStartupAudioState(p, "ch1", true));
    EXPECT_TRUE(gd().connectionHistory().readStartupAudioState(p, "", true));
    // A write without a channel is ignored. The one row counted next belongs to ch1.
    gd().connectionHistory().writeStartupAudioState(p, "", false);
    EXPECT_EQ(count("audioStartupChannelMap"), 1);
    gd().connectionHistory().removeStartupAudioStates(p);
    EXPECT_EQ(count("audioStartupChannelMap"), 0);

    gd().connectionHistory().writeSequentialParam("host1", 30, 4, true);
    // The first write for a host stands: the second one neither changes the row nor adds another.
    // The text compared below is interval 30, layout 4 and playing 1, all from the first call.
    gd().connectionHistory().writeSequentialParam("host1", 10, 9, false);
    EXPECT_EQ(scalar("SELECT sequentialInterval || ',' || sequentialLayoutType || ',' || sequentialIsPlaying FROM "
                     "sequentialParmTable WHERE host = 'host1'")
                  .toString(),
              "30,4,1");
    EXPECT_EQ(count("sequentialParmTable"), 1);
}

TEST_F(Records, LocalMultiServerList)
{
    EXPECT_EQ(gd().localServers().currentLocalMultiServerCount(), 0);
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.1", 443, true, "admin", "p:1", "orvcenter", "d1",
                                                          "v1", "m1", "S1"));
    ASSERT_TRUE(
        gd().localServers().writeLocalMultiServer("10.3.0.2", 80, false, "Admin", "", "", "d2", "v2", "m2", "S2"));
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.3", 8080, false, "op", "x", "dirododa", "d3", "v3",
                                                          "m3", "S3"));
    // The same address with another port and scheme updates the row of the call before it, so
    // three rows remain. The later values (port 8443, password y, version v4) are the ones
    // expected below.
    ASSERT_TRUE(gd().localServers().writeLocalMultiServer("10.3.0.3", 8443, true, "op", "y", "dirododa", "d3", "v4",
                                                          "m3", "S3"));
    EXPECT_EQ(count("loaclMultiServerTable"), 3);
    // The flag is stored as text with a leading blank. The loader has to read this as true and the
    // older texts "false", "0" and "" as false, which the schemes in the expected addresses check.
    EXPECT_EQ(scalar("SELECT ssl FROM loaclMultiServerTable WHERE ip = '10.3.0.1'").toString(), " TRUE");
    // Rows of other writers with the older false texts.
    exec("INSERT INTO loaclMultiServerTable (ip, port, ssl, user) VALUES ('10.3.0.4', 81, 'false', ''), "
         "('10.3.0.5', 82, '0', ''), ('10.3.0.6', 83, '', ''), (NULL, 1, 'TRUE', '')");
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    ASSERT_TRUE(gd().localServers().loadLocalMultiServerList(list));
    // The table has seven rows now, but the one without an address is skipped, so the list and the
    // counter both come to 6.
    EXPECT_EQ(gd().localServers().currentLocalMultiServerCount(), 6);
    // The mode follows the stored prefix: orvcenter gives orv_center, dirododa gives orv_vodiz,
    // and a missing or empty one gives orv_pro. The administrator flag depends on letter case, so
    // the user "Admin" does not set it.
    const struct {
        const char *ip, *address, *mode;
        bool admin;
        const char* pwd;
    } expected[] = {{"10.3.0.1", "https://10.3.0.1:443", "orv_center", true, "p:1"},
                    {"10.3.0.2", "http://10.3.0.2:80", "orv_pro", false, ""},
                    {"10.3.0.3", "https://10.3.0.3:8443", "orv_vodiz", false, "y"},
                    {"10.3.0.4", "http://10.3.0.4:81", "orv_pro", false, ""},
                    {"10.3.0.5", "http://10.3.0.5:82", "orv_pro", false, ""},
                    {"10.3.0.6", "http://10.3.0.6:83", "orv_pro", false, ""}};
    // Has to be fatal, because the loop below indexes the list by the expected rows.
    ASSERT_EQ(list->autonomy_list.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& o = *list->autonomy_list.at(i);
        EXPECT_EQ(o.autonomy_id, expected[i].ip);
        EXPECT_EQ(o.autonomy_address, expected[i].address);
        EXPECT_EQ(o.autonomy_mode, expected[i].mode);
        EXPECT_EQ(o.is_admin, expected[i].admin);
        // The list carries the password as Base64 of the plain text, not in the form stored in the
        // table.
        EXPECT_EQ(o.autonomy_password, QByteArray(expected[i].pwd).toBase64().toStdString());
        EXPECT_EQ(o.autonomy_health_status, 7);
    }
    auto one = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    ASSERT_TRUE(gd().localServers().loadLocalMultiServerAutonomy("10.3.0.3", one));
    EXPECT_EQ(one->autonomy_firmware, "v4");
    EXPECT_FALSE(gd().localServers().loadLocalMultiServerAutonomy("10.9.9.9", one));
    // A null list is refused with false and not written to.
    EXPECT_FALSE(gd().localServers().loadLocalMultiServerList(nullptr));
    EXPECT_EQ(gd().localServers().getLocalMultiServerPassword("10.3.0.1", "orvcenter"), "p:1");
    // The password belongs to the pair of address and prefix, so a different prefix on a known
    // address yields an empty text.
    EXPECT_EQ(gd().localServers().getLocalMultiServerPassword("10.3.0.1", "orvpro"), "");
}

// Test data for one account, also used by the cloud tests, whose simulator expects the token "A:1"
// written here. The four ports are outside, LAN, secure outside and secure LAN. dev1 has two LAN
// addresses and a DDNS name, dev2 the text NO_DOMAIN_NAME, and dev3 neither an outside address nor
// a name.
void addDevices(GlobalData& gd)
{
    ASSERT_TRUE(gd.accountDevices().writeZIDAccountToDB("u1", "me@example.com", "https://a/x.png", "A:1", "R@1"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "NAS:One@home", "dev1", "1.2.3.4", "192.168.0.10 10.0.0.2",
                                                       8080, 80, 8443, 443, "nas.ddns"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "Relay", "dev2", "1.2.3.5", "192.168.0.11", 8081, 81, 8444,
                                                       444, "NO_DOMAIN_NAME"));
    ASSERT_TRUE(gd.accountDevices().writeZIDDeviceToDB("u1", "Never", "dev3", "", "192.168.0.12", 0, 82, 0, 445, ""));
}

TEST_F(Records, AccountDevices)
{
    addDevices(gd());
    // A login can be recorded just for a device that is already stored; an unknown id creates no
    // row.
    EXPECT_FALSE(
        gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "nope", "https://", "a", "b", "", "lan", "x:1"));
    ASSERT_TRUE(gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "dev1", "https://", "ad:min", "p:w@d",
                                                                       "My:Alias", "lan", "192.168.0.10:443"));
    ASSERT_TRUE(gd().accountDevices().writeZIDDevicesConnectionHistory("u1", "dev2", "http://", "bob", "", "", "cloud",
                                                                       "Relay:"));
    // A cloud-list refresh keeps the connection data and takes the new ports.
    ASSERT_TRUE(gd().accountDevices().writeZIDDeviceToDB("u1", "NAS:One@home", "dev1", "1.2.3.4",
                                                         "192.168.0.10 10.0.0.2", 8080, 80, 9443, 5443, "nas.ddns"));
    EXPECT_EQ(count("ZIDDevices"), 3);
    // The refresh changed the secure LAN port from 443 to 5443. The last argument chooses between
    // the secure and the plain LAN port, and -1 stands for an unknown device.
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "dev1", true), 5443);
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "dev1", false), 80);
    EXPECT_EQ(gd().accountDevices().getZIDDevicePort("u1", "none", false), -1);

    // All three devices are listed, including dev3, which has had no login. Its entry has the same
    // 14 fields as the others, with the login fields left empty.
    const QStringList entries = gd().accountDevices().getZIDDevicesHistory("ORDER BY time DESC");
    ASSERT_EQ(entries.size(), 3);
    QMap<QString, QStringList> byDevice;
    for (const QString& e : entries) {
        const QStringList p = pieces(e);
        ASSERT_EQ(p.size(), 14) << e.toStdString();
        byDevice.insert(p.at(1), p);
    }
    const QStringList d1 = byDevice.value("dev1");
    EXPECT_EQ(d1.at(2), "https");
    EXPECT_EQ(d1.at(6), "NAS:One@home");
    EXPECT_EQ(d1.at(7), "192.168.0.10");
    EXPECT_EQ(d1.at(8), "443");
    EXPECT_EQ(d1.at(9), "ad:min");
    EXPECT_EQ(d1.at(10), "p:w@d");
    EXPECT_EQ(d1.at(11), "My:Alias");
    EXPECT_EQ(d1.at(12), "lan");
    const QStringList d2 = byDevice.value("dev2");
    EXPECT_EQ(d2.at(7), "Relay");
    // The address recorded for a relay login was "Relay:", so the split yields a name and an empty
    // port.
    EXPECT_EQ(d2.at(8), "");
    EXPECT_EQ(d2.at(12), "cloud");
    const QStringList d3 = byDevice.value("dev3");
    EXPECT_EQ(d3.at(2), "unknownYet");
    for (int i : {7, 8, 9, 10, 11, 12})
        EXPECT_EQ(d3.at(i), "") << i;
    // A text that is no plain order clause still lists the three devices, and the steps below find
    // the table in place.
    EXPECT_EQ(gd().accountDevices().getZIDDevicesHistory("time; DROP TABLE ZIDDevices").size(), 3);

    // The four methods come in a fixed order: LAN, relay, DDNS and outside address. Each reads
    // address:port:secure port@state. The LAN entry takes the LAN ports 81 and 444, the last two
    // take the outside ports 8081 and 8444, and the relay has none.
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev2", false),
              (QStringList{"192.168.0.11:81:444@enabled", "Relay::@enabled", "NO_DOMAIN_NAME:8081:8444@enabled",
                           "1.2.3.5:8081:8444@enabled"}));
    EXPECT_TRUE(gd().accountDevices().getZIDDevicesConnectionMethod("none", false).isEmpty());
    // The alias belongs to the combination of device, user, scheme and LAN address list, so the
    // reader has to be given the same four values as the writer.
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
    // The account entry joins its five values with colons and leaves them as they are, without the
    // percent-encoding that the login history uses.
    EXPECT_EQ(gd().accountDevices().getZIDAccountsHistory("ORDER BY time DESC"),
              QStringList{"u1:me@example.com:https://a/x.png:A:1:R@1"});
    EXPECT_FALSE(gd().accountDevices().updateZIDAccountsTokenToDB("none", "a", "b"));
    ASSERT_TRUE(gd().accountDevices().updateZIDAccountsTokenToDB("u1", "A2", "R2"));
    EXPECT_EQ(gd().accountDevices().getZIDAccessToken("u1"), "A2");
    EXPECT_TRUE(RecordCipher::isCurrentForm(scalar("SELECT accessToken FROM ZIDAccounts").toString()));

    // Conversion into normal history and removal.
    EXPECT_TRUE(gd().accountDevices().transZIDDeviceToNormalDevice("u1", "dev3")); // no login recorded: nothing written
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory(QString()).isEmpty());
    // An empty user is refused before anything is deleted, as the unchanged row count confirms.
    EXPECT_FALSE(gd().accountDevices().removeZIDDevicesConnectionHistory(QString()));
    EXPECT_EQ(count("ZIDDevices"), 3);
    // An empty device id means all devices of the account, and the last argument asks for their
    // logins to be turned into normal history first. dev3 has no login, so three removed devices
    // leave two entries.
    ASSERT_TRUE(gd().accountDevices().removeZIDDevicesConnectionHistory("u1", QString(), true));
    EXPECT_EQ(count("ZIDDevices"), 0);
    const QStringList normal = gd().connectionHistory().getConnectionHistory(QString());
    ASSERT_EQ(normal.size(), 2);
    EXPECT_EQ(normal.filter("https://").size(), 1);
    EXPECT_TRUE(normal.filter("https://").first().contains("@192.168.0.10:443@"));
    // The relay login becomes the first LAN address with the LAN port of its scheme.
    EXPECT_TRUE(normal.filter("http://").first().contains("@192.168.0.11:81@"));
    // The devices are gone by now, so a second removal reports false. The account itself is a
    // separate row and can still be removed once.
    EXPECT_FALSE(gd().accountDevices().removeZIDDevicesConnectionHistory("u1"));
    EXPECT_TRUE(gd().accountDevices().removeZIDAccountHistory("u1"));
    EXPECT_FALSE(gd().accountDevices().removeZIDAccountHistory("u1"));
    EXPECT_FALSE(gd().accountDevices().removeZIDAccountHistory(QString()));
}

// The cloud endpoint of the simulator, reached over HTTPS with a certificate
// that only verifies through a pin.
class CloudCheck : public Records {
protected:
    void SetUp() override
    {
        // The database has to be open before addDevices() can write to it.
        Records::SetUp();
        scenario.setFileTemplate(QDir::tempPath() + "/profiles-cloud-XXXXXX.json");
        ASSERT_TRUE(scenario.open());
        // dev1 is listed with DDNS alone and dev2 with relay and DDNS, which is what the tests
        // later read back. The access token has to equal the one that addDevices() stores for u1.
        scenario.write(QStringLiteral(R"({"name": "cloud", "servers": [{"name": "nvr1", "type": 0}],
            "cloud": {"access_token": "A:1", "devices": {"dev1": ["ddns"], "dev2": ["tethra_p2p", "ddns"]}%1}})")
                           .arg(cloudExtra())
                           .toUtf8());
        // Closing writes the buffered text to disk before the simulator reads the file by name.
        // The file itself stays until the QTemporaryFile is destroyed.
        scenario.close();
        sim = orvsim::Simulator::start(scenario.fileName().toStdString());
        addDevices(gd());
        // The simulator's port is known only after its start, so the base address is set last.
        gd().accountDevices().setZIDCloudBaseUrl(QStringLiteral("https://127.0.0.1:%1/").arg(sim->httpsPort()));
    }
    // Further members of the scenario's "cloud" object, each after a comma.
    virtual QString cloudExtra() const { return QString(); }
    QStringList checked(const QString& device)
    {
        // The spy has to exist before the call, or a signal sent early would be missed. The call
        // itself returns four methods at once, and the result of the cloud check follows later
        // through the signal.
        QSignalSpy spy(&gd(), &GlobalData::zidDevicesConnectionMethodChecked);
        const QStringList atOnce = gd().accountDevices().getZIDDevicesConnectionMethod(device, true);
        EXPECT_EQ(atOnce.size(), 4);
        EXPECT_TRUE(spy.wait(20000));
        // A timeout above is recorded but does not end the function, so the empty case has to be
        // caught before first(). A fatal ASSERT cannot be used in a function that returns a value.
        if (spy.isEmpty())
            return {};
        EXPECT_EQ(spy.first().at(0).toString(), device);
        return spy.first().at(1).toStringList();
    }
    void pinServer()
    {
        QSslSocket probe;
        // Verification is switched off for this probe alone, which sends no request and just
        // fetches the certificate. Its fingerprint is then pinned for this host and port, and the
        // check under test connects with verification on.
        probe.setPeerVerifyMode(QSslSocket::VerifyNone);
        probe.connectToHostEncrypted("127.0.0.1", quint16(sim->httpsPort()));
        ASSERT_TRUE(probe.waitForEncrypted(10000)) << probe.errorString().toStdString();
        // The pin is written through a temporary object, so it has to be kept outside that object
        // to be found by the later request.
        ASSERT_TRUE(CertificatePinStore().pin("127.0.0.1", sim->httpsPort(),
                                              CertificatePinStore::fingerprint(probe.peerCertificate())));
    }
    // Declared before sim and therefore destroyed after it, so the scenario file exists for as
    // long as the simulator runs.
    QTemporaryFile scenario;
    std::unique_ptr<orvsim::Simulator> sim;
};

TEST_F(CloudCheck, PinnedCloudAnswersSetTheMethods)
{
    // The pin has to be in place before the first check, or the connection would end at the
    // handshake.
    pinServer();
    const QStringList dev1 = checked("dev1");
    EXPECT_NE(sim->control("GET", "/requests?prefix=/v1.2/device/").find("/v1.2/device/dev1/network"),
              std::string::npos);
    // Index 1 is the relay and index 2 the DDNS method. The cloud does not list the relay for
    // dev1, so it is disabled, while DDNS keeps its name and both outside ports.
    EXPECT_EQ(dev1.value(1), "Unavailable::@disabled");
    EXPECT_EQ(dev1.value(2), "nas.ddns:8080:8443@enabled");
    const QStringList dev2 = checked("dev2");
    EXPECT_EQ(dev2.value(1), "Relay::@enabled");
    EXPECT_EQ(dev2.value(2), "NO_DOMAIN_NAME:8081:8444@enabled");
    // A checked call answers at once with what the cloud said last; list
    // filling (no check) offers every method and asks nobody.
    QSignalSpy spy(&gd(), &GlobalData::zidDevicesConnectionMethodChecked);
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev1", true).value(1), "Unavailable::@disabled");
    // The second check has to finish before the request log is cleared. Its request could
    // otherwise arrive afterwards and look like one made by the unchecked call.
    ASSERT_TRUE(spy.wait(20000));
    sim->control("DELETE", "/requests");
    EXPECT_EQ(gd().accountDevices().getZIDDevicesConnectionMethod("dev1", false).value(1), "NAS:One@home::@enabled");
    EXPECT_EQ(sim->control("GET", "/requests?prefix=/v1.2/device/").find("dev1"), std::string::npos);
}

TEST_F(CloudCheck, UnpinnedCertificateCountsAsUnreachable)
{
    const QStringList dev2 = checked("dev2");
    EXPECT_EQ(dev2.value(1), "Unavailable::@disabled");
    // The cloud would have allowed both methods for dev2, so their state comes from the failed
    // connection. The DDNS entry loses its address but keeps the ports 8081 and 8444.
    EXPECT_EQ(dev2.value(2), "Unavailable:8081:8444@disabled");
    // The request never got past the handshake.
    EXPECT_EQ(sim->control("GET", "/requests?prefix=/v1.2/device/").find("dev2"), std::string::npos);
}

// A cloud whose answers run to megabytes: the check stops reading and counts
// the methods as unavailable, even though the answer would list them.
class OversizedCloud : public CloudCheck {
protected:
    // SetUp() calls this function, and not a constructor, so the override already applies when the
    // scenario is written.
    QString cloudExtra() const override { return QStringLiteral(", \"pad_bytes\": 3000000"); }
};

TEST_F(OversizedCloud, HugeAnswerIsNotTaken)
{
    // With the pin in place the handshake succeeds, so the disabled methods below can be put down
    // to the size of the answer. The logged request confirms that the server was reached, in
    // contrast to the test without a pin.
    pinServer();
    const QStringList dev2 = checked("dev2");
    EXPECT_NE(sim->control("GET", "/requests?prefix=/v1.2/device/").find("/v1.2/device/dev2/network"),
              std::string::npos);
    EXPECT_EQ(dev2.value(1), "Unavailable::@disabled");
    EXPECT_EQ(dev2.value(2), "Unavailable:8081:8444@disabled");
}

} // namespace
