// The pairing QR code texts: the current server's "surv"/"dizod" URL (user
// name encoded, no password, the host name as "name") and the multi-server
// "didizu" URL whose Base64url JSON decodes back to the members; the image
// the application's provider draws for "qrcode/" + the percent-encoded text
// reads back with zbarimg to the exact URL.
#include "discovery_qrdecode.h"
#include "discovery/serverqrcodehelper.h"
#include "timeline/timelinetypes.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Stands in for a logged-in session with a bare QObject. The names are undeclared, so setProperty
// creates dynamic properties and a misspelt name raises no error. The parent owns the result.
QObject* session(QObject* parent, const char* ip, int port, bool ssl, const char* user, const char* host)
{
    auto* s = new QObject(parent);
    s->setProperty("ip", QString::fromUtf8(ip));
    s->setProperty("port", port);
    s->setProperty("useSSL", ssl);
    s->setProperty("username", QString::fromUtf8(user));
    s->setProperty("hostname", QString::fromUtf8(host));
    // Planted so that the tests can prove it never reaches a text.
    s->setProperty("password", QStringLiteral("secret"));
    return s;
}

} // namespace

TEST(ServerQrCode, CurrentServerTexts)
{
    // Owns every session in the table and outlives the helpers made in the loop.
    QObject owner;
    const struct {
        QObject* session;
        const char* url;
    } cases[] = {
        {session(&owner, "10.0.0.5", 443, true, "admin", "nvr01"), "dizod://admin@10.0.0.5:443?name=nvr01"},
        {session(&owner, "10.0.0.5", 0, false, "", ""), "surv://10.0.0.5"},
        {session(&owner, "nvr.local", 8080, false, "a@b:c", ""), "surv://a%40b%3Ac@nvr.local:8080"},
        {session(&owner, "10.0.0.5", 80, false, "admin", "nvr 01&x=y"), "surv://admin@10.0.0.5:80?name=nvr%2001%26x%3Dy"},
        {session(&owner, "", 443, true, "admin", "nvr01"), ""},
    };
    for (const auto& c : cases) {
        ServerQrCodeHelper helper(nullptr, c.session);
        const QString url = helper.buildCurrentServerUrl();
        // QString compares null and empty as equal, so the last row accepts either.
        EXPECT_EQ(url, QString::fromUtf8(c.url));
        EXPECT_FALSE(url.contains("secret"));
    }
}

TEST(ServerQrCode, MultiServerTextDecodesToTheMembers)
{
    ServerQrCodeHelper helper;
    // Ports go in as strings, yet the JSON must hold numbers: "8080" becomes 8080.
    auto member = [](const char* ip, QVariant ssl, const char* port, const char* securePort, const char* alias,
                     const char* name, const char* user) {
        return QVariantMap{{"ip", ip},          {"ssl", ssl},         {"port", port},
                           {"securePort", securePort}, {"serverAliasName", alias}, {"serverName", name},
                           {"user", user},      {"password", "secret"}};
    };
    // A non-empty alias wins over the server name ("Front" over "nvr-b"), and an empty user leaves
    // its key out.
    const QVariantList members{
        member("10.0.0.1", true, "8080", "", "", "nvr-a", "admin"),   // TLS without a secure port: the port
        member("10.0.0.2", true, "", "", "Front", "nvr-b", ""),       // neither: 443
        member("10.0.0.3", false, "", "8443", "", "nvr-c", "op"),     // plain without a port: 80
        member("10.0.0.4", true, "80", "8443", "Back", "nvr-d", "x"), // TLS: the secure port
        member("", true, "80", "8443", "Gone", "nvr-e", "x"),         // no address: left out
    };
    const QString url = helper.buildMultiServerUrl(members);
    ASSERT_TRUE(url.startsWith("didizu://multi?v=1&servers=")) << url.toStdString();
    const QUrl parsed(url);
    const QString packed = QUrlQuery(parsed).queryItemValue("servers");
    EXPECT_FALSE(packed.contains('=') || packed.contains('+') || packed.contains('/'));
    // Without the abort flag, Qt skips invalid characters and a damaged text could still decode.
    const auto decoded = QByteArray::fromBase64Encoding(packed.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                               QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(decoded);
    const QJsonArray servers = QJsonDocument::fromJson(*decoded).array();
    // Array order counts in this comparison; the order of keys within an object does not.
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        {"name":"nvr-a","host":"10.0.0.1","port":8080,"ssl":true,"user":"admin"},
        {"name":"Front","host":"10.0.0.2","port":443,"ssl":true},
        {"name":"nvr-c","host":"10.0.0.3","port":80,"ssl":false,"user":"op"},
        {"name":"Back","host":"10.0.0.4","port":8443,"ssl":true,"user":"x"}])").array();
    EXPECT_EQ(servers, expected) << decoded.decoded.toStdString();
    // Searched after decoding, because Base64 would hide the word in the URL itself.
    EXPECT_FALSE(decoded.decoded.contains("secret"));

    // A list whose only member has no address gives the same empty text as an empty list, not a
    // URL around an empty array.
    EXPECT_EQ(helper.buildMultiServerUrl({member("", true, "1", "2", "a", "b", "c")}), QString());
    EXPECT_EQ(helper.buildMultiServerUrl({}), QString());
}

// What the information popup shows: "image://qProvider/qrcode/" + the
// percent-encoded text, drawn by the application's provider.
TEST(ServerQrCode, ProviderImageReadsBackToTheUrl)
{
    if (!qrtest::haveZbarimg())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QObject owner;
    // The @ and the space are already escaped in this URL, so the id escapes them twice: a@b
    // becomes a%40b, then a%2540b. The provider must undo exactly one level.
    ServerQrCodeHelper current(nullptr, session(&owner, "10.0.0.5", 443, true, "a@b", "nvr 01"));
    ServerQrCodeHelper multi;
    const QString urls[] = {
        current.buildCurrentServerUrl(),
        multi.buildMultiServerUrl({QVariantMap{{"ip", "10.0.0.1"}, {"ssl", true}, {"port", "8080"},
                                               {"serverName", "nvr-a"}, {"user", "admin"}}}),
    };
    QImageProvider provider;
    for (const QString& url : urls) {
        // decodeQr returns an empty text when it finds no code, which would match an empty URL.
        ASSERT_FALSE(url.isEmpty());
        const QString id = QStringLiteral("qrcode/") + QString::fromLatin1(QUrl::toPercentEncoding(url));
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(300, 300));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(qrtest::decodeQr(image), url);
    }
}

int main(int argc, char** argv)
{
    // Must exist before the tests run and outlive them; it also takes Qt's own options out of argv
    // before GoogleTest reads it.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
