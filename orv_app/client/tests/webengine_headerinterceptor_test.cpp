// The web request interceptor's origin keys and header lists, and the log
// lines that answer each input (values never logged).
#include "webengine/webheaderinterceptor.h"

#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString key(const char* url)
{
    return WebHeaderInterceptor::originKey(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
}

QStringList logOf(const std::function<void()>& body)
{
    return orvtest::captureLog(body);
}

bool hasLineStarting(const QStringList& lines, const QString& start)
{
    for (const QString& l : lines)
        if (l.startsWith(start))
            return true;
    return false;
}

struct Cleanup {
    ~Cleanup()
    {
        for (const char* u : {"https://a.example", "https://b.example", "http://c.example:8080"})
            WebHeaderInterceptor::instance()->clearHeaders(QString::fromLatin1(u));
    }
};

} // namespace

TEST(WebHeaderInterceptor, OriginKeys)
{
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"https://NAS.local/page", "https://nas.local:443"},
        {"https://nas.local:443/other?q#f", "https://nas.local:443"}, // default port written out: same origin
        {"http://10.0.0.2/x?y=1", "http://10.0.0.2:80"},
        {"HTTP://h:80/", "http://h:80"},
        {"https://h:8443/a", "https://h:8443"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example:443"},
        {"ftp://files.example/x", "ftp://files.example"},
        {"custom://host/x", "custom://host"},
        {"nas.local/page", ""}, // no scheme
        {"file:///tmp/x", ""},  // no host
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key(c.url), QString::fromUtf8(c.key)) << c.url;
}

TEST(WebHeaderInterceptor, SetHeadersAnswersEachInputWithItsLine)
{
    Cleanup cleanup;
    auto* w = WebHeaderInterceptor::instance();
    const QString a = QStringLiteral("https://a.example/page");
    const QString list = QStringLiteral(R"([{"name":" X-Token ","value":"  secret value  "}])");

    QStringList lines = logOf([&] { w->setHeaders(QStringLiteral("a.example/page"), list); });
    EXPECT_TRUE(hasLineStarting(lines, QStringLiteral("WebHeaderInterceptor::setHeaders rejected, invalid url:")))
        << lines.join('\n').toStdString();

    // Registered once; the same list again stores and logs nothing.
    lines = logOf([&] {
        w->setHeaders(a, list);
        w->setHeaders(QStringLiteral("HTTPS://A.example:443/other"), list);
    });
    EXPECT_EQ(lines.filter(QStringLiteral("WebHeaderInterceptor registered 1 header(s) for origin: https://a.example:443")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("secret")).isEmpty());

    // Not an array, not JSON: the entry stays, one parse line each.
    lines = logOf([&] {
        w->setHeaders(a, QStringLiteral(R"({"name":"X","value":"1"})"));
        w->setHeaders(a, QStringLiteral("[{"));
    });
    EXPECT_EQ(lines.filter(QStringLiteral("WebHeaderInterceptor::setHeaders parse error:")).size(), 2);
    lines = logOf([&] { w->setHeaders(a, list); });
    EXPECT_TRUE(lines.isEmpty()) << "the entry survived the bad input: " << lines.join('\n').toStdString();

    // Only unusable elements, an empty array, blanks: the entry goes (logged
    // only when there was one).
    const QString removed = QStringLiteral("WebHeaderInterceptor cleared headers for origin: https://a.example:443");
    for (const QString& text : {QStringLiteral(R"([{"name":"","value":"x"}, 7, "s"])"), QStringLiteral("[]"),
                                QStringLiteral("   ")}) {
        w->setHeaders(a, list);
        lines = logOf([&] { w->setHeaders(a, text); });
        EXPECT_EQ(lines, QStringList{removed}) << text.toStdString();
        lines = logOf([&] { w->setHeaders(a, text); });
        EXPECT_TRUE(lines.isEmpty()) << text.toStdString();
    }

    // Two pages of one origin share one list; clearing from either removes it.
    w->setHeaders(QStringLiteral("https://b.example/one"), list);
    lines = logOf([&] { w->clearHeaders(QStringLiteral("https://b.example:443/two")); });
    EXPECT_EQ(lines.filter(QStringLiteral("cleared headers for origin: https://b.example:443")).size(), 1);
    lines = logOf([&] {
        w->clearHeaders(QStringLiteral("https://b.example/one"));
        w->clearHeaders(QStringLiteral("not a url"));
    });
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();

    // A changed list replaces the old one and says how many it holds.
    w->setHeaders(QStringLiteral("http://c.example:8080/"), list);
    lines = logOf([&] {
        w->setHeaders(QStringLiteral("http://c.example:8080/"),
                      QStringLiteral(R"([{"name":"A","value":"1"},{"name":"B"}])"));
    });
    EXPECT_EQ(lines, QStringList{QStringLiteral("WebHeaderInterceptor registered 2 header(s) for origin: http://c.example:8080")});
}
