// The request interceptor in a real web engine against the simulator's page
// server: a page of a registered origin gets its headers, a script it loads
// from another origin does not, nor does a request from another page to the
// registered origin; a cleared origin gets none.
#include "webengine/webheaderinterceptor.h"

#include "clienttestsupport.h"
#include "SimulatorFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>
#include <gtest/gtest.h>

namespace {

QApplication* app()
{
    static QApplication* a = [] {
        // No GPU here and, as root in a container, no engine sandbox.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "webengine_pageheaders_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return a;
}

// Header names → values of a [[name, value], …] echo, names in lower case.
QMap<QString, QString> headerMap(const QVariant& json)
{
    QMap<QString, QString> out;
    for (const QJsonValue& pair : QJsonDocument::fromJson(json.toString().toUtf8()).array())
        out.insert(pair.toArray().at(0).toString().toLower(), pair.toArray().at(1).toString());
    return out;
}

struct Page {
    QWebEngineProfile profile; // off the record
    std::unique_ptr<QWebEngineView> view;
    QWebEnginePage* page = nullptr;
    Page()
    {
        profile.setHttpCacheType(QWebEngineProfile::NoCache);
        profile.setUrlRequestInterceptor(WebHeaderInterceptor::instance());
        view = std::make_unique<QWebEngineView>(&profile);
        page = view->page();
        view->resize(640, 480);
        view->show();
    }
    bool load(const QString& url)
    {
        bool done = false, ok = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool success) {
            done = true;
            ok = success;
        }, Qt::SingleShotConnection);
        page->load(QUrl(url));
        return orvtest::waitFor([&] { return done; }, 60000) && ok;
    }
    // Evaluates `script` in the page; waits for the answer (or for the cross
    // origin script's global when `until` names one).
    QVariant eval(const QString& script, const QString& until = {})
    {
        if (!until.isEmpty()) {
            bool present = false;
            orvtest::waitFor([&] {
                bool answered = false;
                page->runJavaScript(QStringLiteral("window.%1 === true").arg(until), [&](const QVariant& v) {
                    present = v.toBool();
                    answered = true;
                });
                orvtest::waitFor([&] { return answered; }, 10000);
                return present;
            }, 30000);
        }
        QVariant result;
        bool answered = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            answered = true;
        });
        orvtest::waitFor([&] { return answered; }, 20000);
        return result;
    }
};

} // namespace

TEST(WebPageHeaders, OnlyRequestsOfThePagesOwnOriginGetItsHeaders)
{
    app();
    auto sim = orvsim::Simulator::start("demo", {"--no-tls"});
    const QString registered = QStringLiteral("http://127.0.0.1:%1").arg(sim->httpPort());
    const QString other = QStringLiteral("http://localhost:%1").arg(sim->httpPort());
    auto* w = WebHeaderInterceptor::instance();
    w->setHeaders(registered + QStringLiteral("/anything?x=1"),
                  QStringLiteral(R"([{"name":" X-Token ","value":"a, b  c"},{"name":"X-Second","value":"2"}])"));

    Page page;
    // A page of the registered origin with a script of another origin.
    ASSERT_TRUE(page.load(registered + QStringLiteral("/webpage/echo?script=") + other
                          + QStringLiteral("/webpage/script.js")));
    auto got = headerMap(page.eval(QStringLiteral("JSON.stringify(window.pageHeaders)")));
    EXPECT_EQ(got.value(QStringLiteral("x-token")), QStringLiteral("a, b  c"));
    EXPECT_EQ(got.value(QStringLiteral("x-second")), QStringLiteral("2"));
    auto script = headerMap(page.eval(QStringLiteral("JSON.stringify(window.scriptHeaders)"), QStringLiteral("scriptLoaded")));
    ASSERT_FALSE(script.isEmpty()) << "the cross-origin script did not run";
    EXPECT_FALSE(script.contains(QStringLiteral("x-token")));

    // Another page's request to the registered origin gets none either.
    ASSERT_TRUE(page.load(other + QStringLiteral("/webpage/echo?script=") + registered
                          + QStringLiteral("/webpage/script.js")));
    script = headerMap(page.eval(QStringLiteral("JSON.stringify(window.scriptHeaders)"), QStringLiteral("scriptLoaded")));
    ASSERT_FALSE(script.isEmpty()) << "the script did not run";
    EXPECT_FALSE(script.contains(QStringLiteral("x-token")));
    EXPECT_FALSE(headerMap(page.eval(QStringLiteral("JSON.stringify(window.pageHeaders)"))).contains(QStringLiteral("x-token")));

    // Cleared through another URL of the same origin: the page gets none.
    w->clearHeaders(QStringLiteral("HTTP://127.0.0.1:%1/").arg(sim->httpPort()));
    ASSERT_TRUE(page.load(registered + QStringLiteral("/webpage/echo")));
    got = headerMap(page.eval(QStringLiteral("JSON.stringify(window.pageHeaders)")));
    ASSERT_FALSE(got.isEmpty());
    EXPECT_FALSE(got.contains(QStringLiteral("x-token")));
}
