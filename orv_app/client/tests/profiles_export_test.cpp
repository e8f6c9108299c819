// Login-profile export file and its import: round trip, moving to another
// installation, refusing wrong passphrases and damaged files, and the
// 100-profile limit during an import.
#include "profiles_testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

QString snapshot()
{
    // Every stored column except the secrets' ciphertexts (new nonces on each
    // write), plus the decoded secrets through the operations.
    QStringList rows;
    QSqlQuery q(localDb());
    q.exec("SELECT profileGUID, profileName, isGroup, isFavorite, viewData, emapData, cameraGroupList, metaData, "
           "lastActivedTime FROM loginProfileInfoTable ORDER BY profileGUID");
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < 9; ++i)
            r << q.value(i).toString();
        rows << r.join('|');
    }
    QSqlQuery m(localDb());
    m.exec("SELECT profileGUID, memberGUID, ip, port, securePort, ssl, user, serverName, serverType, fwWebUiPrefix, "
           "serverAliasName, deviceID, cloudDeviceName, userID, userEmail, lastActivedTime, metaData, downloadedView "
           "FROM loginProfileServerMembers ORDER BY profileGUID, memberGUID");
    while (m.next()) {
        QStringList r;
        for (int i = 0; i < 18; ++i)
            r << m.value(i).toString();
        rows << r.join('|');
    }
    return rows.join('\n');
}

struct Sample {
    QString group, single, groupMember1, groupMember2, singleMember;
};

Sample fill(GlobalData& gd)
{
    Sample s{gd.createGUID(), gd.createGUID(), gd.createGUID(), gd.createGUID(), gd.createGUID()};
    EXPECT_TRUE(gd.loginProfiles().updateLoginProfile(s.group, "Héad office", true, "2468"));
    EXPECT_TRUE(gd.loginProfiles().setIsProfileFavorite(s.group, true));
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.group, s.groupMember1, "10.0.0.1", "80", "443", true,
                                                             "admin", "p:w@1", "NAS1", "QTS", "ORV Pro", "orvpro", "d",
                                                             "v", "m", "alias 1"));
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.group, s.groupMember2, "", "80", "443", false, "z", "",
                                                             "NAS2", "", "ORV Pro", "", "", "", "", "", "dev1", "Cloud",
                                                             "u1", "me@example.com"));
    EXPECT_TRUE(gd.loginProfiles().updateServerMemberMetaData(s.group, s.groupMember2, "use_zid_login", "1"));
    EXPECT_TRUE(gd.loginProfiles().updateLoginProfile(s.single, "Single", false));
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.single, s.singleMember, "nas.local", "8080", "", false,
                                                             "op", "secret", "NAS3", "", "ORV Vodiz", "dirododa", "",
                                                             "", "", ""));
    exec("UPDATE loginProfileInfoTable SET viewData = '{\"v\":1}', metaData = '{\"m\":2}' WHERE profileGUID = ?",
         {s.group});
    return s;
}

QString secretsOf(GlobalData& gd)
{
    QStringList out;
    for (const QVariant& pv : gd.loginProfiles().loadLoginProfileList("ASC")) {
        const QVariantMap p = pv.toMap();
        out << p.value("profileGUID").toString() + "=" + p.value("pinCode").toString();
        for (const QVariant& mv :
             gd.loginProfiles().loadLoginProfileMemberList(p.value("profileGUID").toString(), "ASC"))
            out << mv.toMap().value("memberGUID").toString() + "=" + mv.toMap().value("pwd").toString();
    }
    out.sort();
    return out.join(',');
}

TEST(ProfileExport, RoundTripMergesByGuid)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("roundtrip.db"));
    const Sample s = fill(gd);
    const QString file = inst.dir.path() + "/profiles.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(file, "correct horse"));
    const QString before = snapshot();
    const QString secrets = secretsOf(gd);

    // The file names no key and shows no secret.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    const QJsonObject outer = QJsonDocument::fromJson(raw).object();
    EXPECT_EQ(outer.keys(), (QStringList{"data", "format", "kdf", "nonce", "salt"}));
    for (const char* secret : {"p:w@1", "secret", "2468", "Single"})
        EXPECT_FALSE(raw.contains(secret)) << secret;

    // Importing its own export adds nothing; local edits are replaced, local
    // extras stay.
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(s.single, "Changed", false, "1111"));
    const QString extra = gd.createGUID();
    ASSERT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.single, extra, "x", "1", "2", false, "", "", "", "", "",
                                                             "", "", "", "", ""));
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(file, "correct horse"));
    EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(s.single), "Single");
    EXPECT_EQ(count("loginProfileServerMembers"), 4);
    ASSERT_TRUE(gd.loginProfiles().removeServerMemberFromLoginProfile(s.single, extra));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(secretsOf(gd), secrets);
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(file, "correct horse"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(gd.profileExport().lastImportTrimmedProfiles().isEmpty());
}

// An export moves to another installation (another installation key); its
// passwords and PIN codes still decode there, stored in the local key's form.
TEST(ProfileExport, AnotherInstallationKeepsPasswords)
{
    Installation source;
    ASSERT_TRUE(source.open("source.db"));
    fill(*source.gd);
    const QString file = source.dir.path() + "/move.json";
    ASSERT_TRUE(source.gd->profileExport().exportLoginProfiles(file, "pässwörd"));
    const QString rows = snapshot();
    const QString secrets = secretsOf(*source.gd);

    Installation target;
    ASSERT_TRUE(target.open("target.db"));
    ASSERT_TRUE(target.gd->profileExport().importLoginProfiles(file, "pässwörd"));
    EXPECT_EQ(snapshot(), rows);
    EXPECT_EQ(secretsOf(*target.gd), secrets);
    const QString stored = scalar("SELECT pwd FROM loginProfileServerMembers WHERE user = ?", {b64("op")}).toString();
    EXPECT_EQ(target.gd->decodeRecord(stored), "secret");
    EXPECT_NE(source.gd->decodeRecord(stored), "secret"); // not the source's key
}

TEST(ProfileExport, BadFilesChangeNothing)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("bad.db"));
    fill(gd);
    const QString good = inst.dir.path() + "/good.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(good, "right"));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject outer = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(
        gd.loginProfiles().loadLoginProfileList().first().toMap().value("profileGUID").toString()));
    const QString before = snapshot();

    int variants = 0;
    const auto variant = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject o = outer;
        change(o);
        const QString path = inst.dir.path() + QStringLiteral("/variant%1.json").arg(++variants);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(o).toJson());
        return path;
    };
    const auto flipData = [](QJsonObject& o) {
        QByteArray d = QByteArray::fromBase64(o.value("data").toString().toLatin1());
        d[d.size() / 2] = char(d[d.size() / 2] ^ 0x01);
        o["data"] = QString::fromLatin1(d.toBase64());
    };
    const struct {
        const char* what;
        QString path;
        QString passphrase;
        const char* message;
    } cases[] = {
        {"wrong passphrase", good, "wrong", "wrong passphrase or damaged file"},
        {"empty passphrase", good, "", "wrong passphrase or damaged file"},
        {"flipped ciphertext byte", variant(flipData), "right", "wrong passphrase or damaged file"},
        {"other nonce", variant([](QJsonObject& o) { o["nonce"] = "AAAAAAAAAAAAAAAA"; }), "right",
         "wrong passphrase or damaged file"},
        {"truncated salt", variant([](QJsonObject& o) { o["salt"] = "AAAA"; }), "right", "the file is damaged"},
        {"older format", variant([](QJsonObject& o) {
             o = {{"hash", "00"}, {"data", o.value("data")}};
         }),
         "right", "not a login-profile export file"},
        {"absurd iteration count", variant([](QJsonObject& o) {
             o["kdf"] = QJsonObject{{"name", "pbkdf2-sha256"}, {"iterations", 2000000000}};
         }),
         "right", "not a login-profile export file"},
        {"missing file", inst.dir.path() + "/none.json", "right", "cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(gd.profileExport().importLoginProfiles(c.path, c.passphrase));
        EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains(c.message))
            << gd.profileExport().lastProfileTransferError().toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    QFile junk(inst.dir.path() + "/junk.json");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not json");
    junk.close();
    EXPECT_FALSE(gd.profileExport().importLoginProfiles(junk.fileName(), "right"));
    EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains("outer JSON parse error"));
    EXPECT_FALSE(gd.profileExport().exportLoginProfiles(inst.dir.path() + "/x.json", ""));
    EXPECT_FALSE(gd.profileExport().exportLoginProfiles(inst.dir.path() + "/no/such/folder/x.json", "p"));
    EXPECT_EQ(snapshot(), before);
}

// When the member servers cannot be read the export fails and an earlier file
// at that path stays as it was: a file of profiles without their servers would
// pass for a complete backup.
TEST(ProfileExport, UnreadableMembersFailTheExport)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("unreadable.db"));
    fill(gd);
    const QString file = inst.dir.path() + "/backup.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(file, "p"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray earlier = f.readAll();
    f.close();

    exec("ALTER TABLE loginProfileServerMembers RENAME COLUMN downloadedView TO downloadedViewOff");
    EXPECT_FALSE(gd.profileExport().exportLoginProfiles(file, "p"));
    EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains("memberQuery error"))
        << gd.profileExport().lastProfileTransferError().toStdString();
    exec("ALTER TABLE loginProfileServerMembers RENAME COLUMN downloadedViewOff TO downloadedView");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
}

TEST(ProfileExport, EmptyExportAndLimitDuringImport)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("empty.db"));
    const QString empty = inst.dir.path() + "/empty.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(empty, "p"));
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(empty, "p"));
    EXPECT_EQ(count("loginProfileInfoTable"), 0);

    // An old profile exported, then 100 newer ones made locally.
    const QString old = gd.createGUID();
    ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(old, "old", false));
    ASSERT_TRUE(gd.loginProfiles().writeServerToLoginProfile(old, gd.createGUID(), "h", "1", "2", false, "", "pw", "",
                                                             "", "", "", "", "", "", ""));
    exec("UPDATE loginProfileInfoTable SET lastActivedTime = 5");
    const QString file = inst.dir.path() + "/old.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(file, "p"));
    ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(old));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(gd.createGUID(), QString::number(i), false));
    QSignalSpy trimmed(&gd, &GlobalData::profileImportTrimmed); // what the screens hear
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(file, "p"));
    EXPECT_EQ(gd.profileExport().lastImportTrimmedProfiles(), QStringList{old});
    ASSERT_EQ(trimmed.count(), 1);
    EXPECT_EQ(trimmed.first().at(0).toStringList(), QStringList{old});
    EXPECT_EQ(count("loginProfileInfoTable"), 100);
    EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {old}), 0); // no orphans left behind
}

} // namespace
