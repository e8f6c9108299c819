#include "recordcipher.h"
#include "recordkeysetting.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kLegacyKey("0123456789ABCDEF");
const QByteArray kKey(32, '\x5a');

RecordCipher cipher()
{
    return RecordCipher(kLegacyKey, kKey);
}

// Expected legacy text built independently of the cipher: percent-encode,
// XOR with the repeating key, Base64.
QString legacyByHand(const QByteArray& percentEncoded)
{
    QByteArray x = percentEncoded;
    for (int i = 0; i < x.size(); ++i)
        x[i] = char(x[i] ^ kLegacyKey[i % 16]);
    return QString::fromLatin1(x.toBase64());
}

struct RoundTrip {
    const char* name;
    QString value;
    QString shortForm; // what the short decoding gives back
};

class RecordFormRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RecordFormRoundTrip, CurrentAndLegacyFormsDecodeToTheValue)
{
    const RoundTrip& c = GetParam();
    const RecordCipher rc = cipher();

    bool ok = false;
    const QString stored = rc.encode(c.value, &ok);
    ASSERT_TRUE(ok);
    if (c.value.isEmpty()) {
        EXPECT_TRUE(stored.isEmpty());
    } else {
        EXPECT_TRUE(stored.startsWith(QLatin1String("v2:"))) << stored.toStdString();
        EXPECT_FALSE(stored.contains(c.value)) << "secret visible in stored text";
    }
    EXPECT_EQ(rc.decodeFull(stored, &ok), c.value);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rc.decodeShort(stored, &ok), c.shortForm);
    EXPECT_TRUE(ok);

    // Records written by older releases read back the same way.
    const QString legacy = legacyByHand(c.value.toUtf8().toPercentEncoding());
    EXPECT_EQ(rc.encodeLegacy(c.value), legacy);
    EXPECT_EQ(rc.decodeFull(legacy), c.value);
    EXPECT_EQ(rc.decodeShort(legacy), c.shortForm);
}

INSTANTIATE_TEST_SUITE_P(Values, RecordFormRoundTrip,
                         ::testing::Values(RoundTrip{"empty", QString(), QString()},
                                           RoundTrip{"pin", QStringLiteral("004711"), QStringLiteral("004711")},
                                           RoundTrip{"space", QStringLiteral("a b"), QStringLiteral("a%20b")},
                                           RoundTrip{"atSlash", QStringLiteral("me@x/y"), QStringLiteral("me%40x%2Fy")},
                                           RoundTrip{"nonAscii", QStringLiteral("pässwörd"),
                                                     QStringLiteral("p%C3%A4ssw%C3%B6rd")},
                                           RoundTrip{"longerThanKey", QStringLiteral("abcdefghijklmnopqrstuvwxyz-._~"),
                                                     QStringLiteral("abcdefghijklmnopqrstuvwxyz-._~")},
                                           RoundTrip{"quotesAndSemicolon", QStringLiteral("x'; DROP TABLE setting;--"),
                                                     QStringLiteral("x%27%3B%20DROP%20TABLE%20setting%3B--")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordCipher, SameValueEncryptsDifferentlyEachTime)
{
    const RecordCipher rc = cipher();
    EXPECT_NE(rc.encode(QStringLiteral("secret")), rc.encode(QStringLiteral("secret")));
}

TEST(RecordCipher, TamperedOrForeignCurrentFormIsRejected)
{
    const RecordCipher rc = cipher();
    const QString stored = rc.encode(QStringLiteral("token-value-1234"));
    const QByteArray blob = QByteArray::fromBase64(stored.mid(3).toLatin1());

    const auto withBlob = [](QByteArray b) { return QStringLiteral("v2:") + QString::fromLatin1(b.toBase64()); };
    QByteArray flippedNonce = blob;
    flippedNonce[0] = char(flippedNonce[0] ^ 1);
    QByteArray flippedCipher = blob;
    flippedCipher[RecordCipher::kNonceSize] = char(flippedCipher[RecordCipher::kNonceSize] ^ 1);
    QByteArray flippedTag = blob;
    flippedTag[blob.size() - 1] = char(flippedTag[blob.size() - 1] ^ 1);

    const QString cases[] = {withBlob(flippedNonce), withBlob(flippedCipher),
                             withBlob(flippedTag),   withBlob(blob.left(blob.size() - 1)),
                             withBlob(blob.left(8)), QStringLiteral("v2:")};
    for (const QString& bad : cases) {
        bool ok = true;
        EXPECT_TRUE(rc.decodeFull(bad, &ok).isEmpty()) << bad.toStdString();
        EXPECT_FALSE(ok) << bad.toStdString();
        ok = true;
        EXPECT_TRUE(rc.decodeShort(bad, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }

    const RecordCipher other(kLegacyKey, QByteArray(32, '\x11'));
    bool ok = true;
    EXPECT_TRUE(other.decodeFull(stored, &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(RecordCipher, WithoutInstallationKeyNothingIsWrittenButLegacyStillReads)
{
    const RecordCipher rc(kLegacyKey, QByteArray("short"));
    EXPECT_FALSE(rc.canEncrypt());
    bool ok = true;
    EXPECT_TRUE(rc.encode(QStringLiteral("secret"), &ok).isNull());
    EXPECT_FALSE(ok);
    EXPECT_EQ(rc.decodeFull(rc.encodeLegacy(QStringLiteral("secret"))), QStringLiteral("secret"));
}

TEST(RecordCipher, LegacyDecodingSkipsCharactersOutsideBase64)
{
    const RecordCipher rc = cipher();
    QString legacy = rc.encodeLegacy(QStringLiteral("hunter2"));
    legacy.insert(2, QStringLiteral("\n*"));
    EXPECT_EQ(rc.decodeFull(legacy), QStringLiteral("hunter2"));
}

TEST(RecordCipher, RecognisesLegacyRecordsButNotPlainBase64Tokens)
{
    const RecordCipher rc = cipher();
    const QString jwtLike = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.abc-DEF_123");
    EXPECT_TRUE(rc.isLegacyRecordForm(rc.encodeLegacy(jwtLike)));
    EXPECT_TRUE(rc.isLegacyRecordForm(rc.encodeLegacy(QStringLiteral("with space & symbols"))));
    EXPECT_FALSE(rc.isLegacyRecordForm(QString::fromLatin1(jwtLike.toUtf8().toBase64())));
    EXPECT_FALSE(rc.isLegacyRecordForm(rc.encode(jwtLike)));
    EXPECT_FALSE(rc.isLegacyRecordForm(QString()));
}

TEST(RecordKeySetting, EnvironmentThenAppIniThenNone)
{
    QTemporaryDir dir;
    qunsetenv(RecordKeySetting::kEnvName);
    EXPECT_TRUE(RecordKeySetting::legacyRecordKey(dir.path()).isEmpty()) << "no key is built in";

    QFile ini(dir.filePath(QStringLiteral("app.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Security]\nlegacyRecordKey=00112233445566778899aabbccddeeff\n");
    ini.close();
    EXPECT_EQ(RecordKeySetting::legacyRecordKey(dir.path()), QByteArray::fromHex("00112233445566778899aabbccddeeff"));

    struct Case {
        const char* env;
        QByteArray expected;
    };
    const Case cases[] = {
        {"ffeeddccbbaa99887766554433221100", QByteArray::fromHex("ffeeddccbbaa99887766554433221100")},
        {"0011", QByteArray::fromHex("00112233445566778899aabbccddeeff")}, // too short: app.ini
        {"zz112233445566778899aabbccddeeff", QByteArray::fromHex("00112233445566778899aabbccddeeff")}, // not hex
    };
    for (const Case& c : cases) {
        qputenv(RecordKeySetting::kEnvName, c.env);
        EXPECT_EQ(RecordKeySetting::legacyRecordKey(dir.path()), c.expected) << c.env;
    }

    // A bad value with nothing else configured leaves no key either.
    ASSERT_TRUE(QFile::remove(ini.fileName()));
    qputenv(RecordKeySetting::kEnvName, "0011");
    EXPECT_TRUE(RecordKeySetting::legacyRecordKey(dir.path()).isEmpty());
    qunsetenv(RecordKeySetting::kEnvName);
}

QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings << msg;
}

// Without a configured legacy key the older form is unreadable, never read as
// garbage; the current form is unaffected and the log says so once.
TEST(RecordCipher, WithoutLegacyKeyOlderFormIsNotReadableAndLoggedOnce)
{
    const QString legacy = cipher().encodeLegacy(QStringLiteral("old secret"));
    const RecordCipher rc(QByteArray(), kKey);
    const RecordCipher copy = rc;
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    bool ok = true;
    EXPECT_TRUE(rc.decodeFull(legacy, &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(copy.decodeShort(legacy, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(rc.decodeFull(legacy).isEmpty());
    EXPECT_FALSE(rc.isLegacyRecordForm(legacy));
    EXPECT_TRUE(rc.encodeLegacy(QStringLiteral("x")).isNull());
    EXPECT_EQ(rc.decodeFull(rc.encode(QStringLiteral("new secret")), &ok), QStringLiteral("new secret"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(rc.decodeFull(QString(), &ok), QString());
    EXPECT_TRUE(ok) << "an empty value is no older-form value";
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_warnings.first().contains(QLatin1String("no legacy record key configured")));

    // A key of the wrong size counts as none.
    EXPECT_TRUE(RecordCipher(QByteArray("short"), kKey).decodeFull(legacy).isEmpty());
}

} // namespace
