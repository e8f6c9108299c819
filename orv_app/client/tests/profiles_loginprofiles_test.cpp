// Login profiles, their members and metadata, the member write, the user
// record, members as server-list records and the profile-table triggers, on a
// real appData.db.
#include "profiles_testsupport.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// Exercises the login profile store from the writes down to the rows, the triggers and the
// server-list records built from them. Each test opens its own Installation, creates profiles and
// members under fresh GUIDs, and checks results both through the store's readers and by direct
// SQL. The profile GUID ties members, audio states and quick filters to a profile, while the
// member GUID is the key of a two-step token. Raw SQL is also used to set up what the store's own
// calls would not give, such as fixed times or damaged metadata.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// Fixture that gives each test a database named after it, so rows left by one test cannot change
// the counts in another. The helpers report a failed write but still return the GUID, so the test
// goes on.
class LoginProfiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test uses gd() on an
        // installation that failed to open.
        ASSERT_TRUE(
            inst.open(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db"));
    }

    QString addProfile(const QString& name, bool group = false)
    {
        const QString g = gd().createGUID();
        // EXPECT is needed here because the ASSERT macros return without a value and compile only
        // in functions returning void.
        EXPECT_TRUE(gd().loginProfiles().updateLoginProfile(g, name, group));
        return g;
    }
    // Only the address, user and password vary. The other values are fixed, with TLS on, and the
    // trailing cloud arguments are left at their defaults. Each call makes a new member GUID, so
    // it adds a row and never rewrites one.
    QString addMember(const QString& profile, const QString& ip = "10.0.0.1", const QString& user = "admin",
                      const QString& pwd = "pw")
    {
        const QString m = gd().createGUID();
        EXPECT_TRUE(gd().loginProfiles().writeServerToLoginProfile(profile, m, ip, "80", "443", true, user, pwd, "NAS",
                                                                   "QTS", "ORV Pro", "orvpro", "2024", "5.1", "TS-1",
                                                                   "alias"));
        return m;
    }
    GlobalData& gd() { return *inst.gd; }
    Installation inst;
};

// The documents call the records by name on globalData; those calls reach the
// stores with every argument in place.
TEST_F(LoginProfiles, QmlNamesOnGlobalDataReachTheStores)
{
    const QString profile = gd().createGUID();
    bool ok = false;
    // invokeMethod looks the method up by name and argument types at run time and returns false
    // when nothing matches. A renamed or retyped method would therefore still compile and fail
    // only here, which is why the lookup is asserted apart from the method's own result in ok.
    ASSERT_TRUE(QMetaObject::invokeMethod(&gd(), "updateLoginProfile", Q_RETURN_ARG(bool, ok), Q_ARG(QString, profile),
                                          Q_ARG(QString, QStringLiteral("Front gate")), Q_ARG(bool, true),
                                          Q_ARG(QString, QStringLiteral("1234"))));
    EXPECT_TRUE(ok);
    EXPECT_EQ(gd().loginProfiles().loadLoginProfileName(profile), QStringLiteral("Front gate"));
    QVariantList listed;
    ASSERT_TRUE(QMetaObject::invokeMethod(&gd(), "loadLoginProfileList", Q_RETURN_ARG(QVariantList, listed),
                                          Q_ARG(QString, QStringLiteral("DESC"))));
    // The by-name call has to give the same list as the store's own call with its default order.
    EXPECT_EQ(listed, gd().loginProfiles().loadLoginProfileList());

    ASSERT_TRUE(QMetaObject::invokeMethod(
        &gd(), "writeConnectionHistory", Q_RETURN_ARG(bool, ok), Q_ARG(QString, QStringLiteral("10.0.0.9")),
        Q_ARG(QString, QStringLiteral("op")), Q_ARG(QString, QStringLiteral("pw")),
        Q_ARG(QString, QStringLiteral("alias")), Q_ARG(QString, QStringLiteral("nas"))));
    EXPECT_TRUE(ok);
    QString alias;
    ASSERT_TRUE(QMetaObject::invokeMethod(&gd(), "getConnectionAliasName", Q_RETURN_ARG(QString, alias),
                                          Q_ARG(QString, QStringLiteral("10.0.0.9")),
                                          Q_ARG(QString, QStringLiteral("op"))));
    EXPECT_EQ(alias, QStringLiteral("alias"));
    // Reading the alias from the store directly shows that the by-name write and read used the
    // same row, with host and user in their right places.
    EXPECT_EQ(alias, gd().connectionHistory().getConnectionAliasName("10.0.0.9", "op"));
}

TEST_F(LoginProfiles, ProfileWriteAndList)
{
    EXPECT_TRUE(gd().loginProfiles().loadLoginProfileList().isEmpty());
    const QString g = addProfile("Group", true);
    // A known GUID updates the profile in place. The false passed for the group flag is ignored,
    // as the check below shows.
    ASSERT_TRUE(gd().loginProfiles().updateLoginProfile(g, "Renamed", false, "4711"));
    QVariantMap p = gd().loginProfiles().loadLoginProfileList().first().toMap();
    EXPECT_EQ(p.value("profileName").toString(), "Renamed");
    EXPECT_TRUE(p.value("isGroup").toBool()); // fixed at creation
    EXPECT_EQ(p.value("pinCode").toString(), "4711");
    // The PIN is encrypted in its column, although the list above returns it as plain text.
    EXPECT_TRUE(RecordCipher::isCurrentForm(scalar("SELECT pinCode FROM loginProfileInfoTable").toString()));
    EXPECT_FALSE(p.value("isFavorite").toBool());
    ASSERT_TRUE(gd().loginProfiles().setIsProfileFavorite(g, true));
    EXPECT_EQ(scalar("SELECT isFavorite FROM loginProfileInfoTable").toString(), "TRUE");
    ASSERT_TRUE(gd().loginProfiles().updateLoginProfile(g, "Renamed", false, QString()));
    // An empty PIN clears the column to an empty text instead of storing an encrypted empty
    // string.
    EXPECT_EQ(scalar("SELECT pinCode FROM loginProfileInfoTable").toString(), "");
    EXPECT_FALSE(gd().loginProfiles().updateLoginProfile(QString(), "x", false));
    // A write that matches no profile reports false, whereas reading the name of an unknown
    // profile gives an empty string.
    EXPECT_FALSE(gd().loginProfiles().setIsProfileFavorite(gd().createGUID(), true));
    EXPECT_EQ(gd().loginProfiles().loadLoginProfileName(gd().createGUID()), "");
}

TEST_F(LoginProfiles, TextsSurviveStorage)
{
    // Quotes, percent signs, non-ASCII letters, separators and SQL text: characters that would
    // break formatting, encoding, splitting or statements if a value were pasted in rather than
    // bound.
    const char* texts[] = {"it's 100% \"fine\"", "Überwachung 監視", "a:b@c/d", "'); DROP TABLE setting; --"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromUtf8(t);
        const QString g = addProfile(text);
        // The same text goes through every path in turn: profile name, PIN, member user and
        // password, and a metadata value, so that both plain and encrypted columns are covered.
        ASSERT_TRUE(gd().loginProfiles().updateLoginProfile(g, text, false, text));
        const QString m = addMember(g, "10.0.0.9", text, text);
        ASSERT_TRUE(gd().loginProfiles().updateServerMemberMetaData(g, m, "k", text));
        EXPECT_EQ(gd().loginProfiles().loadLoginProfileName(g), text);
        const QVariantMap mm = gd().loginProfiles().loadLoginProfileMemberList(g).first().toMap();
        EXPECT_EQ(mm.value("user").toString(), text);
        EXPECT_EQ(mm.value("pwd").toString(), text);
        EXPECT_EQ(gd().loginProfiles().loadServerMemberMetaValue(g, m, "k"), text);
    }
    // Texts are bound, never part of a statement: the table named in one is still there.
    EXPECT_EQ(count("sqlite_master", "type = 'table' AND name = 'setting'"), 1);
    // One row for each of the four texts: the second updateLoginProfile call in each round changed
    // a row and added none.
    EXPECT_EQ(count("loginProfileInfoTable"), 4);
}

TEST_F(LoginProfiles, SortOrder)
{
    const QString a = addProfile("a"), b = addProfile("b"), c = addProfile("c");
    // The times are set by hand because profiles created in quick succession could share a time.
    // With a at 100, b at 300 and c at 200, descending order is b, c, a.
    exec("UPDATE loginProfileInfoTable SET lastActivedTime = 100 WHERE profileGUID = ?", {a});
    exec("UPDATE loginProfileInfoTable SET lastActivedTime = 300 WHERE profileGUID = ?", {b});
    exec("UPDATE loginProfileInfoTable SET lastActivedTime = 200 WHERE profileGUID = ?", {c});
    const struct {
        const char* order;
        // The direction is matched without regard to case, and anything that is not ascending
        // falls back to descending. The text with DROP TABLE thus only selects the default order.
        QStringList names;
    } cases[] = {{"DESC", {"b", "c", "a"}},
                 {"asc", {"a", "c", "b"}},
                 {"ASC", {"a", "c", "b"}},
                 {"; DROP TABLE x", {"b", "c", "a"}},
                 {"", {"b", "c", "a"}}};
    for (const auto& cs : cases) {
        QStringList names;
        for (const QVariant& v : gd().loginProfiles().loadLoginProfileList(cs.order))
            names << v.toMap().value("profileName").toString();
        EXPECT_EQ(names, cs.names) << cs.order;
    }
}

TEST_F(LoginProfiles, MembersAndSingleMemberLookup)
{
    const QString g = addProfile("p");
    EXPECT_TRUE(gd().loginProfiles().loadLoginProfileMemberList(g).isEmpty());
    // The lookup answers only when the profile has exactly one member. It gives an empty string
    // for none here, and again further down once a second member is added.
    EXPECT_EQ(gd().loginProfiles().getSingleServerLoginMemberGUID(g), "");
    const QString m1 = addMember(g);
    EXPECT_EQ(gd().loginProfiles().getSingleServerLoginMemberGUID(g), m1);
    const qint64 first = scalar("SELECT lastActivedTime FROM loginProfileServerMembers").toLongLong();
    // Makes sure the clock has moved on, since the rewrite must store a strictly later
    // lastActivedTime than the one just read.
    QThread::msleep(5);
    // The same member GUID rewrites the row instead of adding one. The cloud arguments are left
    // out, and the list must still return them as empty strings.
    ASSERT_TRUE(gd().loginProfiles().writeServerToLoginProfile(g, m1, "10.0.0.2", "81", "444", false, "op", "", "N2",
                                                               "", "ORV Vodiz", "dirododa", "", "", "", ""));
    EXPECT_EQ(count("loginProfileServerMembers"), 1);
    const QVariantMap mm = gd().loginProfiles().loadLoginProfileMemberList(g).first().toMap();
    EXPECT_EQ(mm.value("ip").toString(), "10.0.0.2");
    EXPECT_FALSE(mm.value("ssl").toBool());
    EXPECT_EQ(mm.value("pwd").toString(), "");
    EXPECT_EQ(mm.value("deviceID").toString(), "");
    EXPECT_EQ(mm.value("cloudDeviceName").toString(), "");
    EXPECT_GT(mm.value("lastActivedTime").toLongLong(), first);
    EXPECT_FALSE(mm.contains("downloadedView"));
    addMember(g, "10.0.0.3");
    EXPECT_EQ(gd().loginProfiles().getSingleServerLoginMemberGUID(g), "");
    // Without a profile GUID nothing is written, so the count below stays at two.
    EXPECT_FALSE(gd().loginProfiles().writeServerToLoginProfile(QString(), "m", "", "", "", false, "", "", "", "", "",
                                                                "", "", "", "", ""));
    EXPECT_EQ(count("loginProfileServerMembers"), 2);

    // Connection update: changes address, secure port and TLS only; a missing
    // member is reported.
    ASSERT_TRUE(gd().loginProfiles().updateLoginProfileMemberConnection(g, m1, "nas.example", "5001", true));
    // The plain port keeps the 81 from the rewrite above, while the address, the secure port and
    // the TLS flag take their new values.
    EXPECT_EQ(scalar("SELECT ip || '|' || port || '|' || securePort || '|' || ssl FROM loginProfileServerMembers WHERE "
                     "memberGUID = ?",
                     {m1})
                  .toString(),
              "nas.example|81|5001|TRUE");
    EXPECT_FALSE(gd().loginProfiles().updateLoginProfileMemberConnection(g, gd().createGUID(), "x", "1", true));
    EXPECT_FALSE(gd().loginProfiles().updateLoginProfileMemberConnection(QString(), m1, "x", "1", true));

    ASSERT_TRUE(gd().loginProfiles().updateLoginProfileAndMembersActivedTime(g));
    // The profile and both members must carry the same time. The subquery has no filter, so this
    // check has to come before a second profile is added below.
    EXPECT_EQ(
        count("loginProfileServerMembers", "lastActivedTime = (SELECT lastActivedTime FROM loginProfileInfoTable)"), 2);
    // A profile without members makes the call report false, even though the profile itself
    // exists.
    EXPECT_FALSE(gd().loginProfiles().updateLoginProfileAndMembersActivedTime(addProfile("empty")));

    ASSERT_TRUE(gd().loginProfiles().removeServerMemberFromLoginProfile(g, m1));
    // Removing the same member again reports false, and the profile stays even though a member of
    // it was removed.
    EXPECT_FALSE(gd().loginProfiles().removeServerMemberFromLoginProfile(g, m1));
    EXPECT_EQ(count("loginProfileInfoTable", "profileGUID = ?", {g}), 1);
}

TEST_F(LoginProfiles, MemberMetadata)
{
    const QString g = addProfile("p");
    const QString m = addMember(g);
    QString value;
    // A key that was never written is reported as missing, and the member list then shows
    // useZidLogin as false.
    EXPECT_FALSE(gd().loginProfiles().loadServerMemberMetaData(g, m, "use_zid_login", value));
    EXPECT_FALSE(gd().loginProfiles().loadLoginProfileMemberList(g).first().toMap().value("useZidLogin").toBool());
    ASSERT_TRUE(gd().loginProfiles().setServerMemberUseZid(g, m, true));
    EXPECT_TRUE(gd().loginProfiles().loadLoginProfileMemberList(g).first().toMap().value("useZidLogin").toBool());
    ASSERT_TRUE(gd().loginProfiles().setServerMemberUseZid(g, m, false));
    // Switching the flag off stores "0" and keeps the key, so an explicit off can be told from
    // never set, though the list shows both as false.
    EXPECT_EQ(gd().loginProfiles().loadServerMemberMetaValue(g, m, "use_zid_login"), "0");
    EXPECT_FALSE(gd().loginProfiles().loadLoginProfileMemberList(g).first().toMap().value("useZidLogin").toBool());
    // A batch is merged into the stored keys: use_zid_login survives it. Values come back as text,
    // so the number 2 is read as "2".
    ASSERT_TRUE(gd().loginProfiles().updateServerMemberMetaDataBatch(g, m, {{"b", 2}, {"a", "x"}}));
    EXPECT_EQ(gd().loginProfiles().loadServerMemberMetaAll(g, m),
              (QVariantMap{{"use_zid_login", "0"}, {"a", "x"}, {"b", "2"}}));
    EXPECT_FALSE(gd().loginProfiles().loadServerMemberMetaData(g, m, "missing", value));

    // Valid JSON, but an array and not an object, so it has no keys. The single-key update refuses
    // and leaves the text as it was, and reading all keys gives an empty map.
    exec("UPDATE loginProfileServerMembers SET metaData = '[1,2]'");
    EXPECT_FALSE(gd().loginProfiles().updateServerMemberMetaData(g, m, "k", "v"));
    EXPECT_EQ(scalar("SELECT metaData FROM loginProfileServerMembers").toString(), "[1,2]");
    EXPECT_TRUE(gd().loginProfiles().loadServerMemberMetaAll(g, m).isEmpty());
    // Unlike the single-key update, a batch replaces metadata that is not an object and starts
    // again with just its own keys.
    ASSERT_TRUE(gd().loginProfiles().updateServerMemberMetaDataBatch(g, m, {{"k", "v"}}));
    EXPECT_EQ(scalar("SELECT metaData FROM loginProfileServerMembers").toString(), R"({"k":"v"})");
    // An empty batch has nothing to write and succeeds even for an unknown member; as soon as it
    // holds a key, the missing member is reported.
    EXPECT_TRUE(gd().loginProfiles().updateServerMemberMetaDataBatch("nope", "nope", {}));
    EXPECT_FALSE(gd().loginProfiles().updateServerMemberMetaDataBatch("nope", "nope", {{"k", "v"}}));
    EXPECT_FALSE(gd().loginProfiles().updateServerMemberMetaData("nope", "nope", "k", "v"));
}

// Deleting a profile, by the user or by the 100-profile limit, takes its
// members, their two-step tokens, audio states and quick filters along, and
// nothing of other profiles.
TEST_F(LoginProfiles, DeletingAProfileCascades)
{
    const QString keep = addProfile("keep"), gone = addProfile("gone");
    const QString keepMember = addMember(keep), goneMember = addMember(gone);
    // Both profiles get the same kinds of rows, so a delete that lacks its filter would show up as
    // a loss in the kept one.
    for (const QString& p : {keep, gone}) {
        gd().connectionHistory().writeStartupAudioState(p, "ch1", true);
        ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "1", "{}"));
    }
    // Tokens are stored under the member GUID, not the profile GUID, so they can be matched to a
    // profile only by way of its members.
    ASSERT_TRUE(gd().updateDBRecordEncrypt("ztoken", keepMember, "t1"));
    ASSERT_TRUE(gd().updateDBRecordEncrypt("ztoken", goneMember, "t2"));
    ASSERT_TRUE(gd().loginProfiles().removeLoginProfileAndMembers(gone));
    EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {gone}), 0);
    EXPECT_EQ(count("ztoken", "key = ?", {goneMember}), 0);
    EXPECT_EQ(count("audioStartupChannelMap", "profileGUID = ?", {gone}), 0);
    EXPECT_EQ(count("eventQuickFilter", "host = ?", {gone}), 0);
    EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {keep}), 1);
    EXPECT_EQ(count("ztoken", "key = ?", {keepMember}), 1);
    // The default passed is false, so true can come only from the row that was kept.
    EXPECT_TRUE(gd().connectionHistory().readStartupAudioState(keep, "ch1", false));
    EXPECT_EQ(gd().connectionHistory().getEventQuickFilters(keep).size(), 1);
    // The profile is already gone, so deleting it a second time reports false.
    EXPECT_FALSE(gd().loginProfiles().removeLoginProfileAndMembers(gone));
    // A profile without members is still deleted, and says so.
    EXPECT_TRUE(gd().loginProfiles().removeLoginProfileAndMembers(addProfile("bare")));
}

TEST_F(LoginProfiles, HundredProfileLimit)
{
    QStringList guids;
    for (int i = 0; i < 100; ++i) {
        guids << addProfile(QString::number(i));
        // Gives the profiles the times 1000 to 1099 in order of creation. The first is then the
        // oldest beyond doubt, and the table is exactly full without anything trimmed so far.
        exec("UPDATE loginProfileInfoTable SET lastActivedTime = ? WHERE profileGUID = ?", {1000 + i, guids.last()});
    }
    // The member and its token have to exist before the next profile is added, because that insert
    // is what removes their profile.
    const QString oldestMember = addMember(guids.first());
    ASSERT_TRUE(gd().updateDBRecordEncrypt("ztoken", oldestMember, "t"));
    addMember(guids.at(1));
    // This 101st profile pushes out the one with time 1000. Its member and token go with it, while
    // the profile with time 1001 keeps its member.
    const QString newest = addProfile("new");
    EXPECT_EQ(count("loginProfileInfoTable"), 100);
    EXPECT_EQ(count("loginProfileInfoTable", "profileGUID = ?", {guids.first()}), 0);
    EXPECT_EQ(count("loginProfileInfoTable", "profileGUID = ?", {newest}), 1);
    EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {guids.first()}), 0);
    EXPECT_EQ(count("ztoken", "key = ?", {oldestMember}), 0);
    EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {guids.at(1)}), 1);
}

// A database whose trim trigger an earlier release created gets the current
// definition at the next start.
TEST_F(LoginProfiles, TriggersAreRedefinedAtStart)
{
    // Both triggers are dropped, but only the trim trigger is put back, in its older form. The
    // restart therefore has to replace a trigger that exists and create one that is absent.
    exec("DROP TRIGGER loginProfileListDeleteTrigger");
    exec("DROP TRIGGER loginProfileCascadeDeleteTrigger");
    exec("CREATE TRIGGER loginProfileListDeleteTrigger AFTER INSERT ON loginProfileInfoTable BEGIN DELETE FROM "
         "loginProfileInfoTable WHERE profileGUID NOT IN (SELECT profileGUID FROM loginProfileInfoTable ORDER BY "
         "lastActivedTime DESC LIMIT 100); END");
    ASSERT_TRUE(inst.restart());
    // The definition created above does not contain this condition, so finding it means the
    // trigger was really replaced; a start that skipped existing triggers would fail here.
    EXPECT_TRUE(scalar("SELECT sql FROM sqlite_master WHERE name = 'loginProfileListDeleteTrigger'")
                    .toString()
                    .contains("lastActivedTime IS NULL"));
    EXPECT_EQ(count("sqlite_master", "type = 'trigger' AND name = 'loginProfileCascadeDeleteTrigger'"), 1);
}

TEST_F(LoginProfiles, UserRecord)
{
    // A record that was never set reads as "0", not as an empty string.
    EXPECT_EQ(gd().loginProfiles().getUserRecord("tip"), "0");
    gd().loginProfiles().setUserRecord("tip", "seen");
    EXPECT_EQ(gd().loginProfiles().getUserRecord("tip"), "seen");
    gd().loginProfiles().setUserRecord("tip", "again");
    EXPECT_EQ(gd().loginProfiles().getUserRecord("tip"), "again");
    // Setting a key again overwrites its row, so there is still one.
    EXPECT_EQ(count("userRecord"), 1);
}

// Members as server-list records: each case is one member row.
TEST_F(LoginProfiles, MembersAsServerList)
{
    // The first members are the values written to the row, and those from address on are the
    // expected record. Empty strings stand for absent values, which the loops test by looking at
    // the first character.
    struct Case {
        const char *ip, *port, *securePort;
        bool ssl;
        const char *user, *pwd, *prefix, *serverType, *deviceID, *cloudName, *userID, *meta;
        const char *address, *listMode, *singleMode;
        bool admin, zidLogin, viewDownloaded;
        int zidPort;
    };
    // The prefix decides the mode and is case-sensitive: "Dirododa" falls back to orv_pro. With an
    // empty prefix the list uses the server type, giving orv_vodiz, but the single load gives
    // orv_pro. TLS selects the secure port, and the port text "x" becomes 0. An empty ip gives an
    // empty address. zid_port is 0 without an account, 5443 for the known dev9 and -1 for dev8,
    // which is not stored.
    const Case cases[] = {
        {"10.0.0.5", "80", "443", true, "admin", "p w", "orvpro", "ORV Pro", "", "", "", "", "https://10.0.0.5:443",
         "orv_pro", "orv_pro", true, false, false, 0},
        {"10.0.0.6", "80", "443", false, "Admin", "", "", "ORV Vodiz", "", "", "",
         R"({"localViewDownloadedTable":"1"})", "http://10.0.0.6:80", "orv_vodiz", "orv_pro", false, false, true, 0},
        {"10.0.0.7", "x", "443", false, "u", "", "Dirododa", "", "devOnly", "", "", "", "http://10.0.0.7:0", "orv_pro",
         "orv_pro", false, false, false, 0},
        {"", "80", "443", true, "z", "zp", "orvcenter", "", "dev9", "Cloud NAS", "u9", R"({"use_zid_login":"1"})", "",
         "orv_center", "orv_center", false, true, false, 5443},
        {"", "80", "443", false, "z", "zp", "dirododa", "", "dev8", "Gone", "u9", "", "", "orv_vodiz", "orv_vodiz",
         false, false, false, -1},
    };
    // The last two cases name this account, and only dev9 is stored as its device. Both records
    // receive the account's token, though just one finds a port.
    ASSERT_TRUE(gd().accountDevices().writeZIDAccountToDB("u9", "z@example.com", "", "ACCESS9", "R9"));
    ASSERT_TRUE(gd().accountDevices().writeZIDDeviceToDB("u9", "Cloud NAS", "dev9", "1.1.1.1", "192.168.9.9", 1, 5080,
                                                         3, 5443, "d"));
    const QString g = addProfile("list", true);
    QStringList members;
    for (const Case& c : cases) {
        members << gd().createGUID();
        ASSERT_TRUE(gd().loginProfiles().writeServerToLoginProfile(
            g, members.last(), c.ip, c.port, c.securePort, c.ssl, c.user, c.pwd, "Name", "QTS", c.serverType, c.prefix,
            "d", "v", "m", "a", c.deviceID, c.cloudName, c.userID, ""));
        if (*c.meta)
            exec("UPDATE loginProfileServerMembers SET metaData = ? WHERE memberGUID = ?", {c.meta, members.last()});
    }
    // A row with most columns left NULL. It is left out of the list, and the load still succeeds
    // with the other members.
    exec("INSERT INTO loginProfileServerMembers (profileGUID, memberGUID, ip) VALUES (?, 'nullport', 'x')", {g});
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    // A record already in the list must be gone after loading: the size check below allows only
    // the members, so the load replaces the contents and does not append.
    list->autonomy_list.push_back(std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>());
    ASSERT_TRUE(gd().loginProfiles().loadLoginProfileMembersToAutonomyList(g, list));
    ASSERT_EQ(list->autonomy_list.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.ip + std::string("/") + c.deviceID);
        // Records are found by member GUID, so the test does not depend on the order in which the
        // list returns them.
        const auto it = std::find_if(list->autonomy_list.begin(), list->autonomy_list.end(),
                                     [&](const auto& o) { return o->member_guid == members.at(i).toStdString(); });
        ASSERT_NE(it, list->autonomy_list.end());
        const auto& o = **it;
        EXPECT_EQ(o.autonomy_address, c.address);
        EXPECT_EQ(o.autonomy_mode, c.listMode);
        EXPECT_EQ(o.autonomy_id, members.at(i).toStdString());
        EXPECT_EQ(o.autonomy_password, QByteArray(c.pwd).toBase64().toStdString());
        EXPECT_EQ(o.is_admin, c.admin);
        EXPECT_EQ(o.zid_login, c.zidLogin);
        EXPECT_EQ(o.local_view_downloaded, c.viewDownloaded);
        EXPECT_EQ(o.zid_port, c.zidPort);
        EXPECT_EQ(o.autonomy_health_status, 7);
        EXPECT_EQ(o.retrieve, 0);
        // The token and the cloud device name are filled only when the member names an account;
        // the devOnly case has a device ID but no account and gets neither.
        EXPECT_EQ(o.zid_access_token, *c.userID ? "ACCESS9" : "");
        EXPECT_EQ(o.cloud_device_name, *c.userID ? c.cloudName : "");
        auto single = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
        // The single-member load is checked on the same rows because it works out the mode
        // differently when the prefix is empty; the address must be equal in both.
        ASSERT_TRUE(gd().loginProfiles().loadLoginProfileMemberAsAutonomyListObj(g, members.at(i), single));
        EXPECT_EQ(single->autonomy_mode, c.singleMode);
        EXPECT_EQ(single->autonomy_address, c.address);
    }
    EXPECT_FALSE(gd().loginProfiles().loadLoginProfileMembersToAutonomyList(g, nullptr));
    auto missing = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    EXPECT_FALSE(gd().loginProfiles().loadLoginProfileMemberAsAutonomyListObj(g, "none", missing));
    auto empty = std::make_shared<ArdunAgentData::AutonomyList>();
    // A profile without members is a success with an empty list, unlike a null list or an unknown
    // member, which both report false.
    EXPECT_TRUE(gd().loginProfiles().loadLoginProfileMembersToAutonomyList(addProfile("e"), empty));
    EXPECT_TRUE(empty->autonomy_list.empty());
}

} // namespace
