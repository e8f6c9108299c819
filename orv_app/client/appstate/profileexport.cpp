// ProfileExport: the login-profile export file and its import.
//
// File: a JSON object {"format", "kdf", "salt", "nonce", "data"}. The key is
// derived from the user's passphrase with PBKDF2-HMAC-SHA256 (iterations in
// "kdf"), "data" is Base64 of the AES-256-GCM ciphertext followed by its
// 16-byte tag. The payload holds passwords and PIN codes decrypted, so the file
// does not depend on the installation key: an import re-encrypts them under
// the local one. A wrong passphrase or a damaged file fails the tag check and
// nothing is written.
//
// Files of the older form {"hash", "data"} are still read, never written:
// "hash" is the SHA-256 (lower-case hex) of the legacy record key, "data" the
// Base64 of the payload under AES-128-CBC with that key, the MD5 of the key as
// initialisation vector and zero padding. Their payload keeps passwords and PIN
// codes in the stored record form, decoded here and re-encrypted on import.
//
// An import never removes a local profile: once the table holds the 100
// profiles its trigger allows, further new profiles of the file are left out
// and reported (lastImportTrimmedProfiles).
#include "profileexport.h"

#include "recordcipher.h"

#include "profilestore_p.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace profilestore;

namespace {

// Written to new exports and compared exactly on import. Changing the text makes earlier exports
// unreadable, because a file that has a format entry is never tried as an older-form file.
constexpr char kFormat[] = "orv-login-profiles-2";
constexpr char kKdfName[] = "pbkdf2-sha256";
// The count is written into the file and read back from there, so it can be changed without losing
// earlier exports, as long as it stays between the two bounds below.
constexpr int kIterations = 200000;
// These bounds apply to the count read from a file. The upper one limits how long a number taken
// from the file can keep the key derivation busy.
constexpr int kMinIterations = 10000;
constexpr int kMaxIterations = 10000000;
// An import demands exactly these sizes after Base64 decoding, so a new salt or nonce size also
// needs a new way to recognise the files that carry the current one.
constexpr int kSaltSize = 16;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// loginProfileListDeleteTrigger keeps at most this many profiles.
constexpr int kProfileLimit = 100;
constexpr int kLegacyBlockSize = 16;

// Column list shared by the export's SELECT, the JSON keys and the import's statements. Positions
// matter: profileGUID must stay at 0 and pinCode at 4, since both directions reach the PIN by
// index. New columns belong at the end.
const QStringList& profileColumns()
{
    static const QStringList c = {"profileGUID", "profileName", "isGroup",         "isFavorite", "pinCode",
                                  "viewData",    "emapData",    "cameraGroupList", "metaData",   "lastActivedTime"};
    return c;
}

// Same role for member servers. The import relies on profileGUID at 0, memberGUID at 1 and pwd at
// 7, and the export reads the password from index 7, so an insertion before pwd would encrypt the
// wrong column.
const QStringList& memberColumns()
{
    static const QStringList c = {"profileGUID",
                                  "memberGUID",
                                  "ip",
                                  "port",
                                  "securePort",
                                  "ssl",
                                  "user",
                                  "pwd",
                                  "serverName",
                                  "serverOSType",
                                  "serverType",
                                  "fwWebUiPrefix",
                                  "fwBuildDate",
                                  "fwVersion",
                                  "serverModel",
                                  "serverAliasName",
                                  "deviceID",
                                  "cloudDeviceName",
                                  "userID",
                                  "userEmail",
                                  "lastActivedTime",
                                  "metaData",
                                  "downloadedView"};
    return c;
}

// Stretches the passphrase, as UTF-8, into the 32 bytes AES-256 takes. The same passphrase, salt
// and iteration count give the same key, which is why the file stores the latter two. An empty
// array means that the derivation failed.
QByteArray deriveKey(const QString& passphrase, const QByteArray& salt, int iterations)
{
    QByteArray key(32, '\0');
    const QByteArray pass = passphrase.toUtf8();
    if (PKCS5_PBKDF2_HMAC(pass.constData(), pass.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), key.size(),
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

// Runs AES-256-GCM in either direction. Encrypting returns ciphertext with the tag appended;
// decrypting expects that same layout and splits the tag off first. *out is assigned only after
// every step has succeeded, so bytes that fail the tag check never reach the caller.
bool gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& in, QByteArray* out)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    bool ok = false;
    // With 100 bytes of plaintext the encrypted result has 116 bytes; on the way back the first
    // 100 become the body and the last 16 the tag.
    QByteArray body = encrypt ? in : in.left(in.size() - kTagSize);
    QByteArray tag = encrypt ? QByteArray(kTagSize, '\0') : in.right(kTagSize);
    QByteArray result(body.size() + 16, '\0');
    int len = 0, total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    auto* o = reinterpret_cast<unsigned char*>(result.data());
    const auto* b = reinterpret_cast<const unsigned char*>(body.constData());
    if (!encrypt && in.size() < kTagSize)
        goto done;
    // The order is required: the cipher is selected without key or nonce, then the nonce length is
    // set, and only then are key and nonce supplied, because the length must be known when the
    // nonce is read.
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx, nullptr, nullptr, k, n, encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx, o, &len, b, body.size()) != 1)
        goto done;
    // Kept apart from len, which the final call overwrites with its own count.
    total = len;
    // The expected tag has to be in place before the final call, since that call does the
    // comparison.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        goto done;
    if (EVP_CipherFinal_ex(ctx, o + total, &len) != 1)
        goto done; // decryption: tag mismatch
    total += len;
    // Cuts off the spare 16 bytes of the buffer, so that the tag appended next follows the
    // ciphertext directly.
    result.resize(total);
    if (encrypt) {
        // The tag exists only once the final call has finished the encryption, so it is fetched
        // here and not earlier.
        if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
            goto done;
        result += tag;
    }
    *out = result;
    ok = true;
done:
    // Failures after the context was created jump here as well, so it is released on both
    // outcomes. ok stays false unless the end of the steps was reached.
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// The payload of an older-form file; *error says why it cannot be read.
bool openLegacyFile(const QByteArray& key, const QJsonObject& outer, QByteArray* plain, QString* error)
{
    // AES-128 needs a key of exactly 16 bytes. Any other length, including an empty key, ends here
    // before the key is handed to OpenSSL.
    if (key.size() != kLegacyBlockSize) {
        *error = QStringLiteral("older export file, but no legacy record key is configured to read it");
        return false;
    }
    // The comparison is case-sensitive and toHex gives lower-case digits. It tells a file made
    // under a different key apart from a damaged one before anything is decrypted.
    const QString fingerprint = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    if (outer.value(QStringLiteral("hash")).toString() != fingerprint) {
        *error = QStringLiteral("key hash mismatch - file was exported with a different key");
        return false;
    }
    // Characters outside the Base64 alphabet are skipped.
    const QByteArray sealed = QByteArray::fromBase64(outer.value(QStringLiteral("data")).toString().toLatin1());
    // CBC without padding removal works on whole blocks: 48 bytes pass, 40 are refused as damaged.
    if (sealed.isEmpty() || sealed.size() % kLegacyBlockSize != 0) {
        *error = QStringLiteral("the file is damaged");
        return false;
    }
    // MD5 yields 16 bytes, which is just the length of the initialisation vector that AES-CBC
    // takes.
    const QByteArray iv = QCryptographicHash::hash(key, QCryptographicHash::Md5);
    // One block more than the input, the room OpenSSL's decrypt call may ask for beyond the input
    // length.
    QByteArray out(sealed.size() + kLegacyBlockSize, '\0');
    int len = 0, total = 0;
    bool ok = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx &&
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(sealed.constData()), sealed.size()) == 1) {
        total = len;
        ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
        total += len;
    }
    // Also reached when the context could not be created; freeing a null context does nothing.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        *error = QStringLiteral("decryption failed");
        return false;
    }
    out.truncate(total);
    // Strips the zero padding. The payload is JSON text, which does not end in a zero byte, so no
    // content is lost: a 45-byte payload padded to 48 loses its 3 trailing zeros.
    while (!out.isEmpty() && out.back() == '\0')
        out.chop(1);
    *plain = out;
    return true;
}

// Converts a database value for the payload. NULL stays distinct from empty text, integers become
// JSON numbers, and other types travel as their text.
QJsonValue jsonOf(const QVariant& v)
{
    if (v.isNull())
        return QJsonValue::Null;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QJsonValue(v.toLongLong());
    return QJsonValue(v.toString());
}

// The way back from jsonOf. A column that the file lacks gives a null value just like an explicit
// null, so files with fewer columns can still be read. Numbers are cut to whole ones (2.7 becomes
// 2), and booleans take the text form of boolText.
QVariant sqlOf(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return QVariant();
    if (v.isDouble())
        return QVariant(qint64(v.toDouble()));
    if (v.isBool())
        return boolText(v.toBool());
    return v.toString();
}

} // namespace

bool ProfileExport::exportLoginProfiles(const QString& filePath, const QString& passphrase)
{
    m_profileTransferError.clear();
    // Records the message for the caller, logs it and returns false, so that an error exit is a
    // single return statement.
    const auto fail = [this](const QString& message) {
        m_profileTransferError = message;
        qDebug().noquote() << "[exportLoginProfiles]" << message;
        return false;
    };
    if (passphrase.isEmpty())
        return fail(QStringLiteral("a passphrase is required"));
    QSqlDatabase d = db();
    if (!d.isOpen())
        return fail(QStringLiteral("db not connected ") + d.lastError().text());
    QJsonArray profiles;
    {
        QSqlQuery q(d);
        // Most recently active profiles come first. An import takes them in file order, so when
        // the local table has little room left, these are the ones that still fit.
        if (!q.exec(QStringLiteral("SELECT %1 FROM loginProfileInfoTable ORDER BY lastActivedTime DESC")
                        .arg(profileColumns().join(QStringLiteral(", ")))))
            return fail(QStringLiteral("profileQuery error: ") + q.lastError().text());
        while (q.next()) {
            QJsonObject p;
            for (int i = 0; i < profileColumns().size(); ++i)
                p.insert(profileColumns().at(i), jsonOf(q.value(i)));
            // Secrets travel decrypted inside the protected payload.
            p.insert(QStringLiteral("pinCode"), m_cipher.decodeFull(q.value(4).toString()));
            profiles.append(p);
        }
    }
    // Members are read in a second pass, after the block above has closed the profile query.
    for (int i = 0; i < profiles.size(); ++i) {
        // toObject gives a copy, so the members added to it count only once the object is written
        // back to the array at the end of the pass.
        QJsonObject p = profiles.at(i).toObject();
        QJsonArray members;
        QSqlQuery m(d);
        m.prepare(QStringLiteral("SELECT %1 FROM loginProfileServerMembers WHERE profileGUID = ?")
                      .arg(memberColumns().join(QStringLiteral(", "))));
        bindText(m, p.value(QStringLiteral("profileGUID")).toString());
        // A profile written without its servers would pass for a complete
        // backup; the export fails instead.
        if (!m.exec())
            return fail(QStringLiteral("memberQuery error: ") + m.lastError().text());
        while (m.next()) {
            QJsonObject o;
            for (int c = 0; c < memberColumns().size(); ++c)
                o.insert(memberColumns().at(c), jsonOf(m.value(c)));
            // Replaces the stored form that the loop has just inserted under the same key.
            o.insert(QStringLiteral("pwd"), m_cipher.decodeFull(m.value(7).toString()));
            members.append(o);
        }
        p.insert(QStringLiteral("members"), members);
        profiles[i] = p;
    }
    // The import shown below reads only the profiles entry; version and time are informative.
    QJsonObject payload{{QStringLiteral("version"), 2},
                        {QStringLiteral("exportTime"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {QStringLiteral("profiles"), profiles}};
    const QByteArray plain = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // Salt and nonce are drawn anew for each export. GCM must not see the same nonce twice under
    // one key, and the fresh salt gives a different key even when the passphrase is reused.
    QByteArray salt(kSaltSize, '\0'), nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1 ||
        RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonce.size()) != 1)
        return fail(QStringLiteral("no random bytes available"));
    // An empty key means a failed derivation. It is tested before gcm runs, because the cipher
    // would read 32 bytes from it.
    const QByteArray key = deriveKey(passphrase, salt, kIterations);
    QByteArray sealed;
    if (key.isEmpty() || !gcm(true, key, nonce, plain, &sealed))
        return fail(QStringLiteral("encryption failed"));
    const QJsonObject outer{{QStringLiteral("format"), QString::fromLatin1(kFormat)},
                            {QStringLiteral("kdf"), QJsonObject{{QStringLiteral("name"), QString::fromLatin1(kKdfName)},
                                                                {QStringLiteral("iterations"), kIterations}}},
                            {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                            {QStringLiteral("nonce"), QString::fromLatin1(nonce.toBase64())},
                            {QStringLiteral("data"), QString::fromLatin1(sealed.toBase64())}};
    // Written aside and renamed, so a failed write never leaves half a file.
    QSaveFile file(filePath);
    // Text mode may change line ends on some platforms. That does no harm, since line breaks in
    // this JSON are mere whitespace between entries.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot open file: %1 %2").arg(filePath, file.errorString()));
    // The write needs no check of its own: QSaveFile remembers a write error, and commit then
    // fails and leaves the target file as it was.
    file.write(QJsonDocument(outer).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return fail(QStringLiteral("cannot write file: %1 %2").arg(filePath, file.errorString()));
    qDebug().noquote() << "[exportLoginProfiles] exported" << profiles.size() << "profiles to" << filePath;
    return true;
}

bool ProfileExport::importLoginProfiles(const QString& filePath, const QString& passphrase)
{
    // The results of an earlier import are cleared first, so an early failure cannot leave an old
    // list of left-out profiles behind.
    m_profileTransferError.clear();
    m_importTrimmedProfiles.clear();
    m_importTrimmedProfileNames.clear();
    const auto fail = [this](const QString& message) {
        m_profileTransferError = message;
        qDebug().noquote() << "[importLoginProfiles]" << message;
        return false;
    };
    QSqlDatabase d = db();
    if (!d.isOpen())
        return fail(QStringLiteral("db not connected ") + d.lastError().text());
    // Tested before the file is opened, since the secrets of the file are re-encrypted under the
    // local key.
    if (!m_cipher.canEncrypt())
        return fail(QStringLiteral("the installation key is unusable; nothing imported"));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot open file: %1 %2").arg(filePath, file.errorString()));
    QJsonParseError pe;
    const QJsonDocument outerDoc = QJsonDocument::fromJson(file.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !outerDoc.isObject())
        return fail(QStringLiteral("outer JSON parse error: ") + pe.errorString());
    const QJsonObject outer = outerDoc.object();
    QByteArray plain;
    // Older files keep the secrets in their stored record form.
    const bool storedSecrets = !outer.contains(QStringLiteral("format")) &&
                               (outer.contains(QStringLiteral("hash")) || outer.contains(QStringLiteral("data")));
    // A format entry takes precedence over the older form. A file with none of the three entries
    // goes to the other branch, where the format test refuses it.
    if (storedSecrets) {
        QString error;
        if (!openLegacyFile(m_cipher.legacyKey(), outer, &plain, &error))
            return fail(error);
    } else {
        const QJsonObject kdf = outer.value(QStringLiteral("kdf")).toObject();
        // A missing or non-numeric count reads as 0 and thus falls below the minimum.
        const int iterations = kdf.value(QStringLiteral("iterations")).toInt();
        if (outer.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
            kdf.value(QStringLiteral("name")).toString() != QLatin1String(kKdfName) || iterations < kMinIterations ||
            iterations > kMaxIterations)
            return fail(QStringLiteral("not a login-profile export file"));
        const QByteArray salt = QByteArray::fromBase64(outer.value(QStringLiteral("salt")).toString().toLatin1());
        const QByteArray nonce = QByteArray::fromBase64(outer.value(QStringLiteral("nonce")).toString().toLatin1());
        const QByteArray sealed = QByteArray::fromBase64(outer.value(QStringLiteral("data")).toString().toLatin1());
        // Data of exactly 16 bytes would be a tag over an empty payload; anything shorter cannot
        // even hold the tag.
        if (salt.size() != kSaltSize || nonce.size() != kNonceSize || sealed.size() < kTagSize)
            return fail(QStringLiteral("the file is damaged"));
        if (!gcm(false, deriveKey(passphrase, salt, iterations), nonce, sealed, &plain))
            return fail(QStringLiteral("wrong passphrase or damaged file"));
    }
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(plain, &pe);
    if (pe.error != QJsonParseError::NoError || !payloadDoc.isObject())
        return fail(QStringLiteral("decrypted payload parse error: ") + pe.errorString());

    // All or nothing: a failing statement rolls the whole import back.
    Savepoint sp(d, QStringLiteral("profile_import"));
    // From here on an error return leaves sp uncommitted, which is what undoes the rows written so
    // far.
    if (!sp.isOpen())
        return fail(QStringLiteral("cannot start transaction: ") + sp.error());
    int profileCount = 0, memberCount = 0;
    QStringList notImported, notImportedNames;
    QStringList before;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT profileGUID FROM loginProfileInfoTable")))
            return fail(QStringLiteral("profileQuery error: ") + q.lastError().text());
        while (q.next())
            before << q.value(0).toString();
    }
    // Starts from the GUIDs found before the first write. The same list serves at the end to
    // verify that no local profile has vanished.
    int storedProfiles = int(before.size());
    const auto exists = [&d](const QString& sql, const QVariantList& binds) {
        // Runs on the same connection as the writes, so it also sees rows this import has added. A
        // profile listed twice in the file is therefore inserted first and updated the second
        // time. A query that fails counts as no row.
        QSqlQuery q(d);
        q.prepare(sql);
        for (const QVariant& b : binds)
            bindText(q, b);
        return q.exec() && q.next();
    };
    // A secret of the file as plain text: older files carry the stored form.
    const auto secretOf = [&](const QJsonObject& o, const QString& key, bool* ok) {
        // Newer files hold the secret as plain text inside the encrypted payload, so it is
        // returned unchanged and *ok stays true; decoding can fail only for the stored form.
        const QString value = o.value(key).toString();
        *ok = true;
        return storedSecrets ? m_cipher.decodeFull(value, ok) : value;
    };
    for (const QJsonValue& pv : payloadDoc.object().value(QStringLiteral("profiles")).toArray()) {
        const QJsonObject p = pv.toObject();
        const QString guid = p.value(QStringLiteral("profileGUID")).toString();
        if (guid.isEmpty())
            continue;
        QVariantList values;
        for (const QString& c : profileColumns())
            values << sqlOf(p.value(c));
        // Decides between UPDATE and INSERT, and lets a profile that already exists be refreshed
        // even when the table is full.
        const bool known = exists(QStringLiteral("SELECT 1 FROM loginProfileInfoTable WHERE profileGUID = ?"), {guid});
        // The table is full: a new profile would push out a local one.
        if (!known && storedProfiles >= kProfileLimit) {
            // With 99 local profiles and three new ones in the file, the first is inserted and
            // brings the count to 100; the other two end up here. Their members are skipped with
            // them, and the import goes on with the next profile.
            notImported << guid;
            notImportedNames << unb64(p.value(QStringLiteral("profileName")).toVariant()); // stored form
            continue;
        }
        bool encoded = true;
        const QString pin = secretOf(p, QStringLiteral("pinCode"), &encoded);
        if (!encoded)
            return fail(QStringLiteral("PIN could not be read: ") + guid);
        // Index 4 is pinCode. The raw value taken over from the file is replaced by the form
        // encrypted under the local key; an empty PIN is stored empty and not encrypted.
        values[4] = pin.isEmpty() ? QStringLiteral("") : m_cipher.encode(pin, &encoded);
        if (!encoded)
            return fail(QStringLiteral("PIN could not be encrypted: ") + guid);
        QSqlQuery w(d);
        if (known) {
            QStringList sets;
            // Starts at 1 because the GUID identifies the row and is not rewritten. The values are
            // bound from 1 as well, and the GUID last, to match the order of the placeholders.
            for (int i = 1; i < profileColumns().size(); ++i)
                sets << profileColumns().at(i) + QStringLiteral(" = ?");
            w.prepare(QStringLiteral("UPDATE loginProfileInfoTable SET %1 WHERE profileGUID = ?")
                          .arg(sets.join(QStringLiteral(", "))));
            for (int i = 1; i < values.size(); ++i)
                bindText(w, values.at(i));
            bindText(w, guid);
        } else {
            // The number of placeholders follows the column list, so the statement adapts when a
            // column is added.
            w.prepare(QStringLiteral("INSERT INTO loginProfileInfoTable (%1) VALUES (%2)")
                          .arg(profileColumns().join(QStringLiteral(", ")),
                               QStringList(profileColumns().size(), QStringLiteral("?")).join(QStringLiteral(", "))));
            for (const QVariant& v : values)
                bindText(w, v);
        }
        if (!w.exec())
            return fail(QStringLiteral("insert profile error: %1 %2").arg(w.lastError().text(), guid));
        ++profileCount;
        // Updates leave the count alone, as they add no row to the table.
        if (!known)
            ++storedProfiles;
        // Members are added or updated, never deleted: a server that exists locally but not in the
        // file stays in the profile.
        for (const QJsonValue& mv : p.value(QStringLiteral("members")).toArray()) {
            const QJsonObject m = mv.toObject();
            const QString memberGUID = m.value(QStringLiteral("memberGUID")).toString();
            if (memberGUID.isEmpty())
                continue;
            QVariantList mvals;
            for (const QString& c : memberColumns())
                mvals << sqlOf(m.value(c));
            // The enclosing profile decides the owner, whatever profileGUID the member entry
            // itself carries.
            mvals[0] = guid;
            const QString pwd = secretOf(m, QStringLiteral("pwd"), &encoded);
            if (!encoded)
                return fail(QStringLiteral("password could not be read: ") + memberGUID);
            // Index 7 is pwd, handled like the PIN above. A password that cannot be read or
            // encrypted ends the whole import, not just this member.
            mvals[7] = pwd.isEmpty() ? QStringLiteral("") : m_cipher.encode(pwd, &encoded);
            if (!encoded)
                return fail(QStringLiteral("password could not be encrypted: ") + memberGUID);
            QSqlQuery mw(d);
            if (exists(
                    QStringLiteral("SELECT 1 FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"),
                    {guid, memberGUID})) {
                QStringList sets;
                // Starts at 2, as both GUIDs form the WHERE clause and are bound after the other
                // values.
                for (int i = 2; i < memberColumns().size(); ++i)
                    sets << memberColumns().at(i) + QStringLiteral(" = ?");
                mw.prepare(
                    QStringLiteral("UPDATE loginProfileServerMembers SET %1 WHERE profileGUID = ? AND memberGUID = ?")
                        .arg(sets.join(QStringLiteral(", "))));
                for (int i = 2; i < mvals.size(); ++i)
                    bindText(mw, mvals.at(i));
                bindText(mw, guid);
                bindText(mw, memberGUID);
            } else {
                mw.prepare(
                    QStringLiteral("INSERT INTO loginProfileServerMembers (%1) VALUES (%2)")
                        .arg(memberColumns().join(QStringLiteral(", ")),
                             QStringList(memberColumns().size(), QStringLiteral("?")).join(QStringLiteral(", "))));
                for (const QVariant& v : mvals)
                    bindText(mw, v);
            }
            if (!mw.exec())
                return fail(QStringLiteral("insert member error: %1 %2").arg(mw.lastError().text(), memberGUID));
            ++memberCount;
        }
    }
    // Nothing above inserts past the limit; should the trigger still have
    // removed a local profile, the whole import is undone.
    for (const QString& guid : before)
        if (!exists(QStringLiteral("SELECT 1 FROM loginProfileInfoTable WHERE profileGUID = ?"), {guid}))
            return fail(QStringLiteral("the profile limit removed local profile %1; nothing imported").arg(guid));
    // The check above has to come before this point, because after the commit a removed profile
    // could no longer be brought back.
    if (!sp.commit())
        return fail(QStringLiteral("commit error: ") + sp.error());
    // Published only after the commit, so a failed import reports no left-out profiles. The two
    // lists run in parallel: entry i of one belongs to entry i of the other.
    m_importTrimmedProfiles = notImported;
    m_importTrimmedProfileNames = notImportedNames;
    if (!notImported.isEmpty()) {
        qDebug().noquote() << "[importLoginProfiles] profile limit of" << kProfileLimit << "reached; not imported"
                           << notImported.size() << "profiles:" << notImported.join(QLatin1Char(','));
        // Sent after both lists are set, so a directly connected receiver can already read them.
        // An import that left out profiles still returns true.
        emit profileImportTrimmed(notImported);
    }
    qDebug().noquote() << "[importLoginProfiles] imported" << profileCount << "profiles," << memberCount
                       << "members from" << filePath;
    return true;
}
