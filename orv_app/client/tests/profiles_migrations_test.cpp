// Conversion of an older release's stores into login profiles, the clean-up
// of a failed conversion, the screen-setting key repair, and the migration
// peer profiles, on real SQLite files made from fixtures.
#include "profiles_testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// The initializer runs before main() and so registers the environment ahead of RUN_ALL_TESTS(),
// which GoogleTest requires. GoogleTest takes ownership of the object and deletes it, so it has to
// come from new and must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// One migrated member, found by its address or cloud device id.
struct ExpectedMember {
    // In kMembers exactly one of ip and deviceID is non-empty, and findMember() picks its search
    // column by that. A field without a value has to be "" and not a null pointer, because the
    // strings are dereferenced and joined without a check.
    const char* ip;
    const char* deviceID;
    const char* profileName;
    bool isGroup;
    const char* port;
    const char* securePort;
    bool ssl;
    const char* serverType;
    const char* user;
    const char* pwd;
    const char* serverName;
    const char* serverOSType;
    const char* alias;
    const char* cloudDeviceName;
    const char* userEmail;
    const char* prefix;
    qint64 lastActivedTime;
};

// Eight members make seven profiles, as the last two rows share one group profile. Where a member
// outside the group has an alias, the profile takes that name (Lab although the server is lab),
// otherwise the server name. Members found by address carry just the port that matches ssl, while
// the cloud devices carry both: dev2 has 81 and 444 with ssl false. Times are in milliseconds, so
// the second 1700000050 becomes 1700000050000.
const ExpectedMember kMembers[] = {
    {"10.0.0.5", "", "Office", false, "", "443", true, "ORV Pro", "admin", "pa:ss@1", "nas-office", "", "Office", "",
     "", "", 1700000100000},
    {"center.example.io", "", "center", false, "", "8443", true, "ORV Center", "ops", "", "center", "", "", "", "", "",
     1700000200000},
    {"nas.local", "", "keldrum-box", false, "", "5001", true, "ORV Keldrum", "kim", "k", "keldrum-box", "", "", "", "",
     "", 1700000300000},
    {"192.168.1.9", "", "Lab", false, "80", "", false, "ORV Pro", "guest", "g w", "lab", "", "Lab", "", "", "",
     1700000050000},
    {"", "dev1", "Home", false, "80", "443", true, "ORV Pro", "admin", "zpw", "Home", "meros", "Home", "NAS-Cloud",
     "me@example.com", "", 1700000400000},
    {"", "dev2", "Relay Box", false, "81", "444", false, "ORV Pro", "bob", "", "Relay Box", "meros", "", "Relay Box",
     "me@example.com", "", 1700000350000},
    {"10.1.1.1", "", "Multi-Server Mode", true, "", "443", true, "ORV Center", "admin", "m1", "Srv1", "", "", "", "",
     "orvcenter", 1700000500000},
    {"10.1.1.2", "", "Multi-Server Mode", true, "80", "", false, "ORV Vodiz", "op", "m2", "Srv2", "", "", "", "",
     "dirododa", 1700000500000},
};

// Walks the profiles and their members through the public loaders, so the values compared later
// are what the client would see, with passwords already decoded. The first hit wins. On a miss
// profileOut keeps its old content and the result is empty, so callers have to test the returned
// map first.
QVariantMap findMember(GlobalData& gd, const ExpectedMember& e, QVariantMap* profileOut)
{
    for (const QVariant& pv : gd.loginProfiles().loadLoginProfileList()) {
        const QVariantMap p = pv.toMap();
        for (const QVariant& mv : gd.loginProfiles().loadLoginProfileMemberList(p.value("profileGUID").toString())) {
            const QVariantMap m = mv.toMap();
            // A non-empty deviceID decides the search. Both cloud rows of kMembers have an empty
            // ip, which could not tell dev1 from dev2, so it is not compared for them.
            const bool hit = *e.deviceID ? m.value("deviceID").toString() == QLatin1String(e.deviceID)
                                         : m.value("ip").toString() == QLatin1String(e.ip);
            if (hit) {
                *profileOut = p;
                return m;
            }
        }
    }
    return {};
}

// The profile GUIDs are made during the migration and cannot be listed as expected values, so the
// checks start from a known address. This needs the address to occur in one member row, since a
// single value is read.
QString profileOfIp(GlobalData&, const char* ip)
{
    return scalar("SELECT profileGUID FROM loginProfileServerMembers WHERE ip = ?", {QString::fromLatin1(ip)})
        .toString();
}

// Counterpart of profileOfIp() for data kept per server rather than per profile. The login token
// under "ztoken" is keyed by this GUID, whereas the event and screen settings use the profile
// GUID.
QString memberOfIp(GlobalData& gd, const char* ip)
{
    Q_UNUSED(gd)
    return scalar("SELECT memberGUID FROM loginProfileServerMembers WHERE ip = ?", {QString::fromLatin1(ip)})
        .toString();
}

// The end state shared by the clean migration and by the failed and repeated one, which must not
// differ. The counts cover the whole tables, so a profile added by a test has to be removed before
// the call. An ASSERT in here leaves this function but not the calling test.
void expectMigratedRows(GlobalData& gd)
{
    // Six single-server profiles and one group give 7, and the group's second server brings the
    // members to 8.
    EXPECT_EQ(count("loginProfileInfoTable"), 7);
    EXPECT_EQ(count("loginProfileServerMembers"), 8);
    for (const ExpectedMember& e : kMembers) {
        // One of the two strings is empty, so the trace shows just the address or the device id of
        // the failing row.
        SCOPED_TRACE(std::string("member ") + e.ip + e.deviceID);
        QVariantMap p;
        const QVariantMap m = findMember(gd, e, &p);
        ASSERT_FALSE(m.isEmpty());
        EXPECT_EQ(p.value("profileName").toString(), QLatin1String(e.profileName));
        EXPECT_EQ(p.value("isGroup").toBool(), e.isGroup);
        EXPECT_EQ(p.value("pinCode").toString(), QString());
        // The profile and its member have to carry the same time, which is compared again for the
        // member below. Both servers of the group share the value 1700000500000.
        EXPECT_EQ(p.value("lastActivedTime").toLongLong(), e.lastActivedTime);
        EXPECT_EQ(m.value("port").toString(), QLatin1String(e.port));
        EXPECT_EQ(m.value("securePort").toString(), QLatin1String(e.securePort));
        EXPECT_EQ(m.value("ssl").toBool(), e.ssl);
        EXPECT_EQ(m.value("serverType").toString(), QLatin1String(e.serverType));
        EXPECT_EQ(m.value("user").toString(), QLatin1String(e.user));
        EXPECT_EQ(m.value("pwd").toString(), QLatin1String(e.pwd));
        EXPECT_EQ(m.value("serverName").toString(), QLatin1String(e.serverName));
        EXPECT_EQ(m.value("serverOSType").toString(), QLatin1String(e.serverOSType));
        EXPECT_EQ(m.value("serverAliasName").toString(), QLatin1String(e.alias));
        EXPECT_EQ(m.value("cloudDeviceName").toString(), QLatin1String(e.cloudDeviceName));
        EXPECT_EQ(m.value("userEmail").toString(), QLatin1String(e.userEmail));
        EXPECT_EQ(m.value("fwWebUiPrefix").toString(), QLatin1String(e.prefix));
        EXPECT_EQ(m.value("lastActivedTime").toLongLong(), e.lastActivedTime);
        // Every migrated password now has the current record form.
        const QString stored =
            scalar("SELECT pwd FROM loginProfileServerMembers WHERE memberGUID = ?", {m.value("memberGUID")})
                .toString();
        // The loader's plain text above would not reveal an unconverted record, so the column
        // itself is read. A member without a password is exempt, as there is nothing to encode.
        EXPECT_TRUE(*e.pwd == 0 || RecordCipher::isCurrentForm(stored)) << stored.toStdString();
    }

    // Per-server settings moved to the GUIDs.
    const QString office = profileOfIp(gd, "10.0.0.5");
    EXPECT_EQ(gd.readKeyValue("eventSetting", office), "EV-office");
    // List equality also fixes the order and the number of filters, so a filter copied twice would
    // fail here too.
    EXPECT_EQ(gd.connectionHistory().getEventQuickFilters(office), (QStringList{"QF10", "QF9"}));
    // Joining the columns checks one whole row at once: layout 4, interval 30, playing 1. A NULL
    // in one of them would make the whole SQL expression NULL and fail the comparison.
    EXPECT_EQ(scalar("SELECT sequentialLayoutType || ',' || sequentialInterval || ',' || sequentialIsPlaying FROM "
                     "sequentialParmTable WHERE host = ?",
                     {office})
                  .toString(),
              "4,30,1");
    // The token moved to the member's GUID is read through decodeRecord(), while the legacy row
    // checked at the end of this function must still be the bare text.
    EXPECT_EQ(gd.decodeRecord(gd.readKeyValue("ztoken", memberOfIp(gd, "10.0.0.5"))), "TOK office");
    EXPECT_EQ(gd.readKeyValue("screenSetting", office), "S0");
    // A 32-character legacy key that starts like a hexadecimal GUID is input, not debris.
    EXPECT_EQ(gd.readKeyValue("eventSetting", profileOfIp(gd, "center.example.io")), "EV-center");
    EXPECT_EQ(
        scalar("SELECT sequentialLayoutType FROM sequentialParmTable WHERE host = ?", {profileOfIp(gd, "nas.local")})
            .toInt(),
        9);
    // Cloud members are looked up by device id, because the address helpers above cannot name
    // them.
    const QString dev1Member =
        scalar("SELECT memberGUID FROM loginProfileServerMembers WHERE deviceID = 'dev1'").toString();
    EXPECT_EQ(gd.decodeRecord(gd.readKeyValue("ztoken", dev1Member)), "TOK-dev1");
    const QString multi = profileOfIp(gd, "10.1.1.1");
    // Both servers have to lie in the same profile. The screen setting, the sequence and the view
    // data of the old multi-server mode are then expected once, under that shared GUID.
    EXPECT_EQ(profileOfIp(gd, "10.1.1.2"), multi);
    EXPECT_EQ(gd.readKeyValue("screenSetting", multi), "LS1");
    EXPECT_EQ(scalar("SELECT sequentialInterval FROM sequentialParmTable WHERE host = ?", {multi}).toInt(), 5);
    EXPECT_EQ(scalar("SELECT viewData FROM loginProfileInfoTable WHERE profileGUID = ?", {multi}).toString(),
              R"({"views":[1]})");
    // An empty text and NULL both pass here, since toString() turns either into an empty string.
    // The camera group list below, in contrast, is compared as text, including the blanks inside
    // the braces.
    EXPECT_EQ(scalar("SELECT emapData FROM loginProfileInfoTable WHERE profileGUID = ?", {multi}).toString(), "");
    EXPECT_EQ(scalar("SELECT cameraGroupList FROM loginProfileInfoTable WHERE profileGUID = ?", {multi}).toString(),
              R"({ "group_list" : [] })");
    // Account tokens converted from plain Base64.
    EXPECT_EQ(gd.accountDevices().getZIDAccessToken("u1"), "ACCESS-1");
    EXPECT_EQ(gd.accountDevices().getZIDRefreshToken("u1"), "REFRESH-1");
    // The older stores stay as they were.
    EXPECT_EQ(count("connectionHistory", "host IS NOT NULL"), 5);
    EXPECT_EQ(count("ZIDDevices"), 2);
    EXPECT_EQ(count("loaclMultiServerTable"), 2);
    EXPECT_EQ(gd.readKeyValue("ztoken", "https://admin@10.0.0.5:443"), "TOK office");
}

TEST(ProfilesMigration, OlderReleaseIsMigratedRowByRow)
{
    // Opening loads the fixture into a database file of its own, and the migration is then called
    // explicitly. The empty tag table at the end matters as much as the rows: tags left behind
    // would mark the new profiles as remains of a failed run.
    Installation inst;
    ASSERT_TRUE(inst.open("older.db", "older_release.sql"));
    ASSERT_TRUE(inst.gd->profileMigrations().migrateToLoginProfileDB());
    expectMigratedRows(*inst.gd);
    EXPECT_EQ(count("migrationTag"), 0);
}

TEST(ProfilesMigration, FreshDatabaseMigratesNothing)
{
    // Without a fixture there is nothing to convert, and that has to count as success and not as a
    // failure. The stored flag stays "0" because the migration reports its result through the
    // return value alone.
    Installation inst;
    ASSERT_TRUE(inst.open("fresh.db"));
    EXPECT_TRUE(inst.gd->profileMigrations().migrateToLoginProfileDB());
    EXPECT_EQ(count("loginProfileInfoTable"), 0);
    EXPECT_EQ(inst.gd->readKeyValue("setting", "migrationSucceeded"), "0"); // the caller stores the result
}

// The chain fails at its last step; the user then works with the client
// (a profile of their own, a token refresh of a new account). The rerun
// removes only the failed run's rows and ends with the same profiles as a
// clean run, the user's profile and the new token intact.
TEST(ProfilesMigration, FailedChainIsRerunWithoutLoss)
{
    Installation inst;
    // The reference is taken before open() and used across restart(), so the Installation has to
    // keep the same GlobalData object while it closes and reopens the database.
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("failed.db", "older_release.sql"));
    // RAISE(ABORT) undoes just the failing UPDATE, so rows committed by earlier steps stay. That
    // gives the state wanted here: all seven profiles exist, the tokens are still in their old
    // form, and the call returns false.
    exec("CREATE TRIGGER failTokens BEFORE UPDATE ON ZIDAccounts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(gd.profileMigrations().migrateToLoginProfileDB());
    EXPECT_EQ(count("loginProfileInfoTable"), 7);
    // The remaining tags are what lets the next run recognise the rows of this one.
    EXPECT_GT(count("migrationTag"), 0);
    EXPECT_EQ(scalar("SELECT accessToken FROM ZIDAccounts WHERE userID = 'u1'").toString(), "QUNDRVNTLTE=");

    // These rows come from the normal writers after the failure and lie in the same tables as the
    // leftovers. The rerun has to tell the two apart, both for the profile and for the setting
    // stored under its GUID.
    const QString mine = gd.createGUID();
    const QString myMember = gd.createGUID();
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(mine, "Mine", false, "1234"));
    ASSERT_TRUE(gd.loginProfiles().writeServerToLoginProfile(mine, myMember, "10.9.9.9", "80", "443", true, "me",
                                                             "secret", "NAS9", "", "ORV Pro", "orvpro", "", "", "",
                                                             ""));
    gd.writeKeyValue("eventSetting", mine, "EV-mine");
    // The trigger has to go before the rerun, which would otherwise stop at the same UPDATE again.
    exec("DROP TRIGGER failTokens");
    // The account table now holds two forms side by side: u1 still has the old one and u2 is
    // already current. The rerun must convert the first and leave the second, which the token
    // checks below confirm.
    ASSERT_TRUE(gd.accountDevices().writeZIDAccountToDB("u2", "u2@example.com", "", "NEW ACCESS", "NEW REFRESH"));

    ASSERT_TRUE(inst.restart());
    ASSERT_TRUE(gd.profileMigrations().migrateToLoginProfileDB());
    // The 7 migrated profiles plus the user's own make 8, and their 8 members plus one make 9.
    // Leftovers of the failed run would raise both numbers.
    EXPECT_EQ(count("loginProfileInfoTable"), 8);
    EXPECT_EQ(count("loginProfileServerMembers"), 9);
    EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(mine), "Mine");
    EXPECT_EQ(gd.readKeyValue("eventSetting", mine), "EV-mine");
    const QVariantList members = gd.loginProfiles().loadLoginProfileMemberList(mine);
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.first().toMap().value("pwd").toString(), "secret");
    // No duplicates of the first run's rows anywhere.
    EXPECT_EQ(count("eventSetting", "value = 'EV-office'"), 2); // legacy key + one profile
    EXPECT_EQ(count("eventQuickFilter", "value = 'QF9'"), 2);
    EXPECT_EQ(count("sequentialParmTable"), 3 + 3);
    EXPECT_EQ(gd.accountDevices().getZIDAccessToken("u1"), "ACCESS-1");
    EXPECT_EQ(gd.accountDevices().getZIDAccessToken("u2"), "NEW ACCESS");
    EXPECT_EQ(gd.accountDevices().getZIDRefreshToken("u2"), "NEW REFRESH");
    // Delete the user's profile: the migrated ones and the rest are unaffected.
    closeLocalDb();
    ASSERT_TRUE(inst.restart());
    // With the user's profile gone the totals are 7 and 8 again, so the full check for a clean run
    // can be reused. The restart before it makes sure that the state comes from the file.
    ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(mine));
    expectMigratedRows(gd);
}

// Once the chain succeeded its profiles belong to the user; running it again
// (the debug menu) removes none of them.
TEST(ProfilesMigration, SucceededProfilesSurviveARerun)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("rerun.db", "older_release.sql"));
    ASSERT_TRUE(gd.profileMigrations().migrateToLoginProfileDB());
    const QString office = profileOfIp(gd, "10.0.0.5");
    // The new name marks the row as the user's. If the second run deleted and rebuilt the profile,
    // or overwrote it, the name would be "Office" again.
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(office, "Renamed office", false));
    ASSERT_TRUE(gd.profileMigrations().migrateToLoginProfileDB());
    EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(office), "Renamed office");
    EXPECT_EQ(gd.connectionHistory().getEventQuickFilters(office), (QStringList{"QF10", "QF9"}));
    // The tokens converted by the first run are not converted twice.
    EXPECT_EQ(gd.accountDevices().getZIDAccessToken("u1"), "ACCESS-1");
}

TEST(ProfilesMigration, HistorySlotsGrowFromOlderTables)
{
    // rows is the expected table size after opening and entries the number of real logins in it.
    // The 105 rows of the second case show that a table above the usual 100 slots is not cut down.
    const struct {
        const char* fixture;
        int rows;
        int entries;
    } cases[] = {{"history7.sql", 100, 1}, {"history20.sql", 105, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Installation inst;
        ASSERT_TRUE(inst.open(QString::fromLatin1(c.fixture) + ".db", QString::fromLatin1(c.fixture)));
        EXPECT_EQ(count("connectionHistory"), c.rows);
        ASSERT_TRUE(inst.restart());
        // Growing the table must happen once. A second start has to find it large enough and add
        // nothing.
        EXPECT_EQ(count("connectionHistory"), c.rows);
        // Free slots have no host and a time from 0 to 99. The first case expects 100 - 1 = 99 of
        // them and the second 105 - 0 = 105, so in the second some slots have to share a time.
        EXPECT_EQ(count("connectionHistory", "time BETWEEN 0 AND 99 AND host IS NULL"), c.rows - c.entries);
        // The one real entry of the older table lists in the current format.
        const QStringList entries = inst.gd->connectionHistory().getConnectionHistory("ORDER BY time DESC");
        if (QLatin1String(c.fixture) == QLatin1String("history7.sql")) {
            ASSERT_EQ(entries.size(), 1);
            // After the port follow alias, host name and time, each behind an "@". The first two
            // are empty here, which leaves three "@" in a row before the time in seconds.
            EXPECT_EQ(entries.first(), "http://guest:g@192.168.1.9:80@@@1700000050");
        }
    }
}

TEST(ProfilesMigration, ScreenSettingKeyRepair)
{
    // The repair works on 32 hexadecimal digits followed by "^" and a number. g1 and g2 cover both
    // letter cases, while notGuid has the right length but ends in G, which is no hexadecimal
    // digit.
    const QString g1 = "0123456789ABCDEF0123456789ABCDEF";
    const QString g2 = "fedcba9876543210fedcba9876543210";
    const QString notGuid = "0123456789ABCDEF0123456789ABCDEG";
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("screen.db"));
    // The flag records that the repair is done and is "1" again after the call. It is removed so
    // that the explicit call has work to do.
    gd.deleteKeyValue("setting", "screenSettingKeyFixV1");
    // For g1 the suffix 0 has to win over the suffix 1. Its row is written second, so B cannot win
    // merely by being the first row found.
    gd.writeKeyValue("screenSetting", g1 + "^1", "A");
    gd.writeKeyValue("screenSetting", g1 + "^0", "B");
    gd.writeKeyValue("screenSetting", g2 + "^3", "C");
    // g2 already has a row under its plain key. That value must not be overwritten by C, and the
    // suffixed row is dropped all the same.
    gd.writeKeyValue("screenSetting", g2, "kept");
    gd.writeKeyValue("screenSetting", notGuid + "^0", "D");
    ASSERT_TRUE(gd.profileMigrations().fixMigratedScreenSettingKeys());
    EXPECT_EQ(gd.readKeyValue("screenSetting", g1), "B");
    EXPECT_EQ(gd.readKeyValue("screenSetting", g2), "kept");
    // The suffixed rows A, B and C are gone, and the one key that still holds a "^" is that of
    // notGuid.
    EXPECT_EQ(count("screenSetting", "key LIKE '%^%'"), 1);
    EXPECT_EQ(gd.readKeyValue("screenSetting", notGuid + "^0"), "D");
    EXPECT_EQ(gd.readKeyValue("setting", "screenSettingKeyFixV1"), "1");
    // Done once: a later suffixed row stays.
    gd.writeKeyValue("screenSetting", g1 + "^5", "E");
    ASSERT_TRUE(inst.restart());
    EXPECT_EQ(gd.readKeyValue("screenSetting", g1 + "^5"), "E");
}

TEST(ProfilesMigration, LatestLoginAndProfileEntry)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("latest.db"));
    // Only free slots (times 0..99), no device, no enter time.
    EXPECT_FALSE(gd.profileMigrations().isLatestLoginMultiServer());
    // The enter time is in seconds, like the history times. A point 100 seconds ahead is later
    // than every slot in the table, so the multi-server mode counts as the latest login.
    gd.writeKeyValue("localMultiServerConfig", "finalEnterTime",
                     QString::number(QDateTime::currentSecsSinceEpoch() + 100));
    EXPECT_TRUE(gd.profileMigrations().isLatestLoginMultiServer());
    ASSERT_TRUE(gd.connectionHistory().writeConnectionHistory("https://1.2.3.4:443", "u", "p", "", ""));
    // 1000 is still later than the free slots with their times up to 99, but far earlier than the
    // login just written, so the real login has to decide the answer.
    gd.writeKeyValue("localMultiServerConfig", "finalEnterTime", "1000");
    EXPECT_FALSE(gd.profileMigrations().isLatestLoginMultiServer());

    // An empty GUID is refused. For a valid one the call makes sure that a row exists, so the
    // repeated call below also succeeds.
    EXPECT_FALSE(gd.profileMigrations().ensureProfileEntry(QString()));
    const QString bare = gd.createGUID();
    EXPECT_TRUE(gd.profileMigrations().ensureProfileEntry(bare));
    EXPECT_TRUE(gd.profileMigrations().ensureProfileEntry(bare));
    // The row made this way holds just its GUID: no name, no group and time 0. It is the one
    // profile in the database at this point, so first() is certain to find it.
    const QVariantMap p = gd.loginProfiles().loadLoginProfileList().first().toMap();
    EXPECT_EQ(p.value("profileGUID").toString(), bare);
    EXPECT_EQ(p.value("profileName").toString(), "");
    EXPECT_FALSE(p.value("isGroup").toBool());
    EXPECT_EQ(p.value("lastActivedTime").toLongLong(), 0);
    // Together with the bare entry this makes 101 profiles against a limit of 100, so the table is
    // full when the next entry is tried.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(gd.createGUID(), QString::number(i), false));
    // The limit removes a row without a time at once: reported, not hidden.
    EXPECT_FALSE(gd.profileMigrations().ensureProfileEntry(gd.createGUID()));
    EXPECT_EQ(count("loginProfileInfoTable"), 100);
}

TEST(ProfilesMigration, PeerProfiles)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("peers.db"));
    const QString src = gd.createGUID(), srcMember = gd.createGUID();
    // The profile has no name on purpose. The name of the peer then has to be built from the
    // server name NAS1.
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(src, "", false));
    ASSERT_TRUE(gd.loginProfiles().writeServerToLoginProfile(src, srcMember, "10.2.2.2", "80", "443", true, "admin",
                                                             "pw:1", "NAS1", "QTS", "ORV Pro", "orvpro", "d", "v", "m",
                                                             ""));
    const QString group = gd.createGUID();
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(group, "G", true));
    for (int i = 0; i < 2; ++i)
        gd.loginProfiles().writeServerToLoginProfile(group, gd.createGUID(), "h", "1", "2", false, "", "", "", "", "",
                                                     "", "", "", "", "");
    // A group has no single server to migrate, so it gets no offer and the evaluation leaves no
    // trace in its state. The same arguments succeed for the single-server profile below.
    EXPECT_FALSE(gd.profileMigrations().evaluateAndRecordMigrationOffer(group, true, true, "running", "orvsurveillance",
                                                                        "Legacy"));
    EXPECT_EQ(gd.profileMigrations().migrationProfileState(group).value("isMigrationRelated").toBool(), false);

    EXPECT_TRUE(gd.profileMigrations().evaluateAndRecordMigrationOffer(src, true, true, "running", "orvsurveillance",
                                                                       "Legacy Surveillance"));
    // The result tells whether there is something new to offer. An identical evaluation therefore
    // returns false although the candidate is still there.
    EXPECT_FALSE(gd.profileMigrations().evaluateAndRecordMigrationOffer(src, true, true, "running", "orvsurveillance",
                                                                        "Legacy Surveillance"));
    // This evaluation brings no prefix and a new status. The status and the snapshot follow it,
    // while the candidate recorded earlier stays, and the peer below is created from it.
    EXPECT_FALSE(gd.profileMigrations().evaluateAndRecordMigrationOffer(src, true, false, "completed", "", ""));
    QVariantMap state = gd.profileMigrations().migrationProfileState(src);
    EXPECT_TRUE(state.value("hasCandidate").toBool());
    EXPECT_EQ(state.value("candidatePrefix").toString(), "orvsurveillance");
    EXPECT_EQ(state.value("lastStatus").toString(), "completed");
    EXPECT_EQ(gd.loginProfiles().loadServerMemberMetaValue(src, srcMember, "migration_snapshot"), "0|completed|");

    const QString peer = gd.profileMigrations().createMigrationPeerFromCandidate(src);
    ASSERT_FALSE(peer.isEmpty());
    // With a link in place the call returns the existing partner and ignores the label "x". It
    // works from both ends: src leads to peer and peer leads back to src, so no third profile
    // appears.
    EXPECT_EQ(gd.profileMigrations().createMigrationPeerProfile(src, "orvsurveillance", "x"), peer);
    EXPECT_EQ(gd.profileMigrations().createMigrationPeerProfile(peer, "orvsurveillance", "x"), src);
    EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(peer), "NAS1 (Legacy Surveillance)");
    EXPECT_TRUE(gd.profileMigrations().isMigrationPeerProfile(peer));
    EXPECT_EQ(gd.profileMigrations().migrationPeerPrefixOfProfile(peer), "orvsurveillance");
    const QVariantMap pm = gd.loginProfiles().loadLoginProfileMemberList(peer).first().toMap();
    // The peer gets a member with the login of the source, while the server type and the prefix
    // are those of the candidate.
    EXPECT_EQ(pm.value("pwd").toString(), "pw:1");
    EXPECT_EQ(pm.value("serverType").toString(), "ORV Surveillance");
    EXPECT_EQ(pm.value("fwWebUiPrefix").toString(), "orvsurveillance");
    EXPECT_EQ(gd.profileMigrations().migrationProfileState(src).value("linkedName").toString(),
              "NAS1 (Legacy Surveillance)");

    // Removing the peer also has to clear the link stored with the source's member, or src would
    // point to a profile that no longer exists.
    ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(peer));
    EXPECT_EQ(gd.profileMigrations().migrationProfileState(src).value("linkedGUID").toString(), "");
    EXPECT_EQ(gd.loginProfiles().loadServerMemberMetaValue(src, srcMember, "migration_dazu_uid"), "");
    // A dismissal outlasts the removed link: the evaluation below has a running candidate again
    // and still makes no offer.
    EXPECT_TRUE(gd.profileMigrations().recordMigrationOfferDismissed(src));
    EXPECT_FALSE(
        gd.profileMigrations().evaluateAndRecordMigrationOffer(src, true, true, "running", "orvsurveillance", "L"));

    const struct {
        const char* in;
        const char* out;
    } names[] = {{"  legacy surveillance  ", "ORV Surveillance"},
                 {"", "ORV Pro"},
                 {"  Other ", "Other"},
                 {"Vodiz Pro", "ORV Vodiz"},
                 {"keldrum", "ORV Keldrum"}};
    // The table covers the rules for names: outer blanks and letter case do not matter, an empty
    // name means ORV Pro, and an unknown one is returned trimmed but otherwise unchanged.
    for (const auto& n : names)
        EXPECT_EQ(ProfileMigrations::migrationProductDisplayName(n.in), QLatin1String(n.out)) << n.in;
}

} // namespace
