// Login-profile export file and its import: round trip, moving to another
// installation, refusing wrong passphrases and damaged files, files of the
// older form, and the 100-profile limit during an import.
#include "profiles_testsupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <openssl/evp.h>

#include <functional>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

// Set up once around the whole run; the tests below each create their own Installation on top of
// it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// Flattens both tables into one string, ordered by GUID so that insertion order has no influence.
// It reads whatever localDb() currently refers to, so a test with two installations must take the
// first snapshot before opening the second.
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
        // The bound equals the number of selected columns. A column added to the query is compared
        // only if this number grows with it.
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
        // Eighteen again matches the select list above; pwd is the column deliberately missing
        // from it.
        for (int i = 0; i < 18; ++i)
            r << m.value(i).toString();
        rows << r.join('|');
    }
    return rows.join('\n');
}

struct Sample {
    QString group, single, groupMember1, groupMember2, singleMember;
};

// Creates a group with two members and a single profile with one, three members in all, which
// later counts build on. It returns a value, so it has to use EXPECT, as ASSERT needs a void
// function.
Sample fill(GlobalData& gd)
{
    Sample s{gd.createGUID(), gd.createGUID(), gd.createGUID(), gd.createGUID(), gd.createGUID()};
    // The accented name and the PIN code give the export non-ASCII text and a profile secret to
    // carry; the other profile has no PIN.
    EXPECT_TRUE(gd.loginProfiles().updateLoginProfile(s.group, "Héad office", true, "2468"));
    EXPECT_TRUE(gd.loginProfiles().setIsProfileFavorite(s.group, true));
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.group, s.groupMember1, "10.0.0.1", "80", "443", true,
                                                             "admin", "p:w@1", "NAS1", "QTS", "ORV Pro", "orvpro", "d",
                                                             "v", "m", "alias 1"));
    // This member has no address and an empty password. It is described by its cloud device and
    // account fields, which the export must carry as well.
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.group, s.groupMember2, "", "80", "443", false, "z", "",
                                                             "NAS2", "", "ORV Pro", "", "", "", "", "", "dev1", "Cloud",
                                                             "u1", "me@example.com"));
    EXPECT_TRUE(gd.loginProfiles().updateServerMemberMetaData(s.group, s.groupMember2, "use_zid_login", "1"));
    EXPECT_TRUE(gd.loginProfiles().updateLoginProfile(s.single, "Single", false));
    EXPECT_TRUE(gd.loginProfiles().writeServerToLoginProfile(s.single, s.singleMember, "nas.local", "8080", "", false,
                                                             "op", "secret", "NAS3", "", "ORV Vodiz", "dirododa", "",
                                                             "", "", ""));
    // Written by SQL directly, so that these two columns hold something other than their defaults
    // when the round trip is compared.
    exec("UPDATE loginProfileInfoTable SET viewData = '{\"v\":1}', metaData = '{\"m\":2}' WHERE profileGUID = ?",
         {s.group});
    return s;
}

// Lists decoded PIN codes and passwords by GUID. Two installations store different ciphertexts for
// the same secret, so equality can be checked only on the decoded values.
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
    // Sorting removes the influence of the order in which the store returns profiles and members.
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
    // Taken before the local edits, so it describes exactly what the file contains.
    const QString before = snapshot();
    const QString secrets = secretsOf(gd);

    // The file names no key and shows no secret.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    const QJsonObject outer = QJsonDocument::fromJson(raw).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also catches an additional field.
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
    // Three members come from the file and the fourth is the local extra, which an import must not
    // delete.
    EXPECT_EQ(count("loginProfileServerMembers"), 4);
    ASSERT_TRUE(gd.loginProfiles().removeServerMemberFromLoginProfile(s.single, extra));
    // With the extra gone the tables match the first state completely, including lastActivedTime,
    // which therefore comes from the file and not from the time of import.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(secretsOf(gd), secrets);
    // A second import onto an identical state must neither duplicate rows nor alter them.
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
    // The passphrase has non-ASCII letters, so export and import must turn it into bytes in the
    // same way.
    ASSERT_TRUE(source.gd->profileExport().exportLoginProfiles(file, "pässwörd"));
    // Both values are taken while the source database is the open one; after target.open() the
    // same snapshot() call reads the target.
    const QString rows = snapshot();
    const QString secrets = secretsOf(*source.gd);

    Installation target;
    ASSERT_TRUE(target.open("target.db"));
    ASSERT_TRUE(target.gd->profileExport().importLoginProfiles(file, "pässwörd"));
    EXPECT_EQ(snapshot(), rows);
    EXPECT_EQ(secretsOf(*target.gd), secrets);
    // The user column holds base64, so the search value has to be encoded too. The raw pwd column
    // is needed here because the store's operations would already decode it.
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
    // One exported profile is removed locally. Had the file's content been accepted even in part,
    // the profile would return and change the snapshot; otherwise an import could go unnoticed.
    ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(
        gd.loginProfiles().loadLoginProfileList().first().toMap().value("profileGUID").toString()));
    const QString before = snapshot();

    int variants = 0;
    // Applies one change to a copy of the valid export and writes it under a new number. The files
    // must not share a name, because the table below creates them all before the loop imports the
    // first.
    const auto variant = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject o = outer;
        change(o);
        const QString path = inst.dir.path() + QStringLiteral("/variant%1.json").arg(++variants);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(o).toJson());
        // The QFile is destroyed on return, which flushes and closes it before anyone reads the
        // path.
        return path;
    };
    // Flips the lowest bit of the middle byte. Length and base64 stay valid, so the damage can be
    // noticed only when the data is decrypted.
    const auto flipData = [](QJsonObject& o) {
        QByteArray d = QByteArray::fromBase64(o.value("data").toString().toLatin1());
        d[d.size() / 2] = char(d[d.size() / 2] ^ 0x01);
        o["data"] = QString::fromLatin1(d.toBase64());
    };
    // The messages are parts of the expected error text. A wrong passphrase and altered ciphertext
    // share one message. A salt cut to three bytes ("AAAA" in base64) is reported as damage even
    // though the passphrase is right.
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
        {"older form under another key", variant([](QJsonObject& o) {
             // Keeping just "hash" and "data" turns the file into the older form, so it is judged
             // by its key hash and the passphrase plays no part in the message.
             o = {{"hash", "00"}, {"data", o.value("data")}};
         }),
         "right", "key hash mismatch"},
        {"neither form", variant([](QJsonObject& o) {
             o = {{"profiles", 1}};
         }),
         "right", "not a login-profile export file"},
        {"absurd iteration count", variant([](QJsonObject& o) {
             // Two billion rounds would keep the import busy for a very long time, so the count
             // has to be refused before the key is derived.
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
        // Compared after each case, so a write is reported under the case that caused it.
        EXPECT_EQ(snapshot(), before);
    }
    // Text that is no JSON at all fails one step earlier than the variants above, with a parse
    // error for the outer object.
    QFile junk(inst.dir.path() + "/junk.json");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not json");
    junk.close();
    EXPECT_FALSE(gd.profileExport().importLoginProfiles(junk.fileName(), "right"));
    EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains("outer JSON parse error"));
    // The export refuses an empty passphrase, and it does not create missing folders.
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
    // Keeps the bytes of the good export for the comparison at the end; the file is closed so that
    // the next export can replace it and f can be reopened.
    const QByteArray earlier = f.readAll();
    f.close();

    // Renaming one column makes the query for members fail while the profiles remain readable, so
    // the export breaks halfway through its work.
    exec("ALTER TABLE loginProfileServerMembers RENAME COLUMN downloadedView TO downloadedViewOff");
    EXPECT_FALSE(gd.profileExport().exportLoginProfiles(file, "p"));
    EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains("memberQuery error"))
        << gd.profileExport().lastProfileTransferError().toStdString();
    exec("ALTER TABLE loginProfileServerMembers RENAME COLUMN downloadedViewOff TO downloadedView");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A byte comparison also notices a file that was truncated or rewritten before the failure.
    EXPECT_EQ(f.readAll(), earlier);
}

// A file whose profiles would push the table past 100: local profiles all
// stay, the file's newest profiles fill the free places and the rest are
// reported. A profile already stored is still updated when the table is full.
TEST(ProfileExport, LimitNeverRemovesLocalProfiles)
{
    Installation inst;
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("limit.db"));
    const QString empty = inst.dir.path() + "/empty.json";
    // An export without profiles is still a valid file, and importing it succeeds and adds
    // nothing.
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(empty, "p"));
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(empty, "p"));
    EXPECT_EQ(count("loginProfileInfoTable"), 0);

    // Five profiles exported (times 1001..1005, newest first in the file),
    // one of which also stays local; then the table is filled with older ones.
    QStringList exported;
    // Prepending puts the newest first: exported[0] is "file 4" with time 1005 and exported[4] is
    // "file 0" with time 1001. Index and number in the name therefore add up to 4.
    for (int i = 0; i < 5; ++i) {
        exported.prepend(gd.createGUID());
        ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(exported.first(), "file " + QString::number(i), false));
        ASSERT_TRUE(gd.loginProfiles().writeServerToLoginProfile(exported.first(), gd.createGUID(), "h", "1", "2",
                                                                 false, "", "pw", "", "", "", "", "", "", "", ""));
        // Times are set by hand, because the choice of profiles during the import depends on their
        // order.
        exec("UPDATE loginProfileInfoTable SET lastActivedTime = ? WHERE profileGUID = ?",
             {1001 + i, exported.first()});
    }
    const QString file = inst.dir.path() + "/five.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(file, "p"));
    const QString kept = exported.last(); // the oldest of the file stays local
    // The different name makes it visible later whether the import updated this profile.
    exec("UPDATE loginProfileInfoTable SET profileName = 'local name' WHERE profileGUID = ?", {kept});
    for (const QString& g : exported.mid(0, 4))
        ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(g));
    // Adds local profiles until the table holds n. The time is the row count after the insert, so
    // from one row the next gets 2 and the last at most 100. All are older than the file's 1001 to
    // 1005, so dropping the oldest would hit local profiles first.
    const auto fillTo = [&](int n) {
        while (count("loginProfileInfoTable") < n) {
            const QString g = gd.createGUID();
            ASSERT_TRUE(gd.loginProfiles().updateLoginProfile(g, "local", false));
            exec("UPDATE loginProfileInfoTable SET lastActivedTime = ? WHERE profileGUID = ?",
                 {count("loginProfileInfoTable"), g});
        }
    };
    // Sorted, so the result can be compared with the expected list whatever order the query
    // returns.
    const auto guids = [] {
        QStringList out;
        QSqlQuery q(localDb());
        q.exec("SELECT profileGUID FROM loginProfileInfoTable");
        while (q.next())
            out << q.value(0).toString();
        out.sort();
        return out;
    };

    // The file brings four new profiles plus the one kept locally. With 98 stored, two places are
    // free: "file 4" and "file 3" go in, "file 2" and "file 1" are reported. With 100 stored, all
    // four are reported.
    const struct {
        const char* what;
        int localBefore;
        QStringList imported, reported;
    } cases[] = {
        {"two places free", 98, exported.mid(0, 2), exported.mid(2, 2)},
        {"table full", 100, {}, exported.mid(0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case imported. The first pass finds nothing, hence the check
        // before removing.
        for (const QString& g : exported.mid(0, 4)) {
            if (count("loginProfileInfoTable", "profileGUID = ?", {g})) {
                ASSERT_TRUE(gd.loginProfiles().removeLoginProfileAndMembers(g));
            }
        }
        // For the second case this starts from the 98 local profiles left over and adds two more.
        fillTo(c.localBefore);
        const QStringList local = guids();
        ASSERT_TRUE(local.contains(kept));
        // Attached before the import. The count is checked right after it without an event loop,
        // so the signal has to be emitted during the call.
        QSignalSpy reported(&gd, &GlobalData::profileImportTrimmed);
        ASSERT_TRUE(gd.profileExport().importLoginProfiles(file, "p"));
        EXPECT_EQ(gd.lastImportTrimmedProfiles(), c.reported);
        QStringList reportedNames;
        // Turns the index back into the name: index 2 gives "file 2", index 3 gives "file 1". The
        // names have to come from the file, as these profiles are not in the table.
        for (const QString& g : c.reported)
            reportedNames << "file " + QString::number(4 - int(exported.indexOf(g)));
        EXPECT_EQ(gd.lastImportTrimmedProfileNames(), reportedNames);
        ASSERT_EQ(reported.count(), 1);
        EXPECT_EQ(reported.first().at(0).toStringList(), c.reported);
        // Local profiles appear in full, so a single one dropped to make room would fail the
        // comparison.
        QStringList expected = local + c.imported;
        expected.sort();
        EXPECT_EQ(guids(), expected);
        EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(kept), "file 0"); // updated, not counted as new
        for (const QString& g : c.reported)
            EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {g}), 0); // no orphan members
        for (const QString& g : c.imported)
            EXPECT_EQ(count("loginProfileServerMembers", "profileGUID = ?", {g}), 1);
        // Puts the local name back so that the next case can again see the update happen.
        exec("UPDATE loginProfileInfoTable SET profileName = 'local name' WHERE profileGUID = ?", {kept});
    }
}

// Sealed as older clients wrote export files: AES-128-CBC under the legacy
// record key, the key's MD5 as initialisation vector, zero padding.
QString legacyFile(const QString& path, const QByteArray& key, const QJsonObject& payload, bool upperHash = false)
{
    QByteArray plain = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // Fills up to whole 16-byte blocks: 100 bytes leave a remainder of 4, so 12 zeros bring them
    // to 112. A length that already fits gets none.
    if (plain.size() % 16)
        plain.append(16 - plain.size() % 16, '\0');
    // An MD5 digest is 16 bytes long, exactly the size of an AES block and thus of the vector.
    const QByteArray iv = QCryptographicHash::hash(key, QCryptographicHash::Md5);
    QByteArray sealed(plain.size() + 16, '\0');
    int len = 0, total = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data())),
              1);
    // Has to follow the init call, which sets up the context. With padding off, the final step
    // fails unless the input is a multiple of 16, which the zeros above ensure.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(sealed.data()), &len,
                                reinterpret_cast<const unsigned char*>(plain.data()), plain.size()),
              1);
    total = len;
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(sealed.data()) + total, &len), 1);
    EVP_CIPHER_CTX_free(ctx);
    // The buffer was one block larger than the input; what the cipher did not write is cut off
    // before encoding.
    sealed.truncate(total + len);
    // toHex() yields lower-case digits, the form in which the import accepts the hash.
    QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    if (upperHash)
        hash = hash.toUpper();
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(
                QJsonObject{{"hash", QString::fromLatin1(hash)}, {"data", QString::fromLatin1(sealed.toBase64())}})
                .toJson(QJsonDocument::Indented));
    return path;
}

// Files of the older form are read with the legacy record key; their secrets,
// kept in the stored record form, end up under the installation key. A new
// export writes the current form.
TEST(ProfileExport, OlderFormImports)
{
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The variable must be set before the Installation is constructed. It goes back to the common
    // test key right afterwards so that later tests are not affected; the check on legacyKey()
    // proves that this instance kept the special one.
    qputenv("ORVPROCLIENT_LEGACY_RECORD_KEY", key.toHex());
    Installation inst;
    qputenv("ORVPROCLIENT_LEGACY_RECORD_KEY", kLegacyKeyHex);
    GlobalData& gd = *inst.gd;
    ASSERT_TRUE(inst.open("older.db"));
    ASSERT_EQ(gd.recordCipher().legacyKey(), key);
    const RecordCipher& rc = gd.recordCipher();
    const QString profile = gd.createGUID(), member = gd.createGUID();
    // One usable profile with one usable member, plus an entry without a GUID on either level. The
    // member names another profileGUID, "ignored", but has to be stored under the profile that
    // contains it.
    const QJsonObject payload{
        {"version", 1},
        {"exportTime", "2020-01-01T10:00:00"},
        {"profiles", QJsonArray{QJsonObject{{"profileGUID", profile},
                                            {"profileName", b64("Old office")},
                                            {"isGroup", "false"},
                                            {"isFavorite", "true"},
                                            {"pinCode", rc.encodeLegacy("1357")},
                                            {"viewData", "{}"},
                                            {"lastActivedTime", 42},
                                            {"members", QJsonArray{QJsonObject{{"profileGUID", "ignored"},
                                                                               {"memberGUID", member},
                                                                               {"ip", "10.1.1.1"},
                                                                               {"port", "80"},
                                                                               {"user", b64("admin")},
                                                                               {"pwd", rc.encodeLegacy("old:pw")},
                                                                               {"serverName", "NAS old"}},
                                                                   QJsonObject{{"ip", "no guid"}}}}},
                                QJsonObject{{"profileName", "no guid"}}}}};
    const QString file = legacyFile(inst.dir.path() + "/older.json", key, payload);
    ASSERT_TRUE(gd.profileExport().importLoginProfiles(file, QString())) // no passphrase in the older form
        << gd.profileExport().lastProfileTransferError().toStdString();
    // One row in each table: the entries without a GUID are skipped and do not make the import
    // fail.
    EXPECT_EQ(count("loginProfileInfoTable"), 1);
    EXPECT_EQ(count("loginProfileServerMembers"), 1);
    EXPECT_EQ(gd.loginProfiles().loadLoginProfileName(profile), "Old office");
    // The time comes from the file; the moment of import would be a far larger number.
    EXPECT_EQ(scalar("SELECT lastActivedTime FROM loginProfileInfoTable").toLongLong(), 42);
    // Both columns are read raw. The payload held them in the legacy form, so the current form
    // here shows that they were encoded anew.
    const QString pin = scalar("SELECT pinCode FROM loginProfileInfoTable").toString();
    const QString pwd = scalar("SELECT pwd FROM loginProfileServerMembers WHERE profileGUID = ?", {profile}).toString();
    EXPECT_TRUE(RecordCipher::isCurrentForm(pin) && RecordCipher::isCurrentForm(pwd)) << pin.toStdString();
    EXPECT_EQ(gd.decodeRecord(pin), "1357");
    EXPECT_EQ(gd.decodeRecord(pwd), "old:pw");

    // The file is only read; the next export is of the current form.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exactly these two fields remain, so the import did not convert the file in place.
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().keys(), (QStringList{"data", "hash"}));
    const QString again = inst.dir.path() + "/again.json";
    ASSERT_TRUE(gd.profileExport().exportLoginProfiles(again, "p"));
    QFile g(again);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(g.readAll()).object().value("format").toString(), "orv-login-profiles-2");

    // Refused before anything is written.
    const QString before = snapshot();
    // Despite its name this payload holds one profile with a fresh GUID. If a file below were
    // accepted, a new row would appear and the snapshot would differ.
    QJsonObject noProfiles = payload;
    noProfiles["profiles"] = QJsonArray{QJsonObject{{"profileGUID", gd.createGUID()}}};
    // The first file is sealed with the right key, and the letter case of its hash is enough for
    // refusal. The second is consistent in itself but belongs to a different key.
    const struct {
        const char* what;
        QString path;
        const char* message;
    } refused[] = {
        {"upper-case hash", legacyFile(inst.dir.path() + "/upper.json", key, noProfiles, true), "key hash mismatch"},
        {"another record key",
         legacyFile(inst.dir.path() + "/other.json", QByteArray::fromHex("ffeeddccbbaa99887766554433221100"),
                    noProfiles),
         "key hash mismatch"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(gd.profileExport().importLoginProfiles(c.path, QString()));
        EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains(c.message))
            << gd.profileExport().lastProfileTransferError().toStdString();
        EXPECT_EQ(snapshot(), before);
    }
    // A damaged payload: valid hash, "data" that decrypts to no JSON.
    QFile d(inst.dir.path() + "/damaged.json");
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    // The hash passes the key check, and 32 bytes are two whole cipher blocks, so decryption
    // itself runs through. The failure then shows up when the result is parsed as JSON.
    d.write(QJsonDocument(QJsonObject{{"hash", QString::fromLatin1(
                                                   QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex())},
                                      {"data", QString::fromLatin1(QByteArray(32, 'x').toBase64())}})
                .toJson());
    d.close();
    EXPECT_FALSE(gd.profileExport().importLoginProfiles(d.fileName(), QString()));
    EXPECT_TRUE(gd.profileExport().lastProfileTransferError().contains("decrypted payload parse error"))
        << gd.profileExport().lastProfileTransferError().toStdString();
    EXPECT_EQ(snapshot(), before);
}

} // namespace
