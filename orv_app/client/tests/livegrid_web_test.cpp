// Web-page and RTSP tiles on the real grid (DynamicGridView.qml with
// WebBrowserItem.qml tiles in a real web engine, Xvfb) against the
// simulator's page server: placement, settings and headers of typed-in pages,
// the recycle pool, pages that go deleted only after a frame without them,
// retries, certificates (pinned loads, unpinned refused, a bad-certificate
// script of another origin absent), and media capture asked once per origin.
#undef QT_WIDGETS_LIB

#include "appstate/certificatepinstore.h"
#include "dataservice/zoltdataservice.h"
#include "settings/zoltsetting.h"
#include "webengine/webheaderinterceptor.h"
#include "livegrid/livegridhost.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunview.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"
#include "webenginetestsupport.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QThreadPool>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QtWebEngineQuick/QQuickWebEngineProfile>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

using namespace livegridtest;
QQmlApplicationEngine* g_engine = nullptr;
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && text.contains(QLatin1String("qrc:/WebBrowserItem.qml")))
        g_warnings << text;
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

using orvtest::waitFor;

class TestHost : public LiveGridHost {
public:
    TestHost() { LiveGridHost::install(this); }
    ~TestHost() override { LiveGridHost::install(nullptr); }
    QArdunView* view(const QString& id) const override
    {
        auto it = views.find(id);
        return it == views.end() ? nullptr : it->second.get();
    }
    QString addEmptyView(const QString& name, const QString&) override
    {
        auto view = std::make_unique<QArdunView>();
        view->setViewName(name);
        view->setIsLocal(true);
        const QString id = view->viewID();
        made << name;
        views[id] = std::move(view);
        return id;
    }
    std::map<QString, std::unique_ptr<QArdunView>> views;
    QStringList made;
};

QString http(const QString& path, const QString& host = QStringLiteral("127.0.0.1"))
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(g_sim->httpPort()).arg(path);
}

QJsonObject titleJson(QQuickItem* tile)
{
    QObject* view = tile->property("webView").value<QObject*>();
    return QJsonDocument::fromJson(view->property("title").toString().toUtf8()).object();
}

// Waits until the tile's echo page (of its present address, not a page it
// showed before) reports what it and its script got.
bool echoed(QQuickItem* tile, int ms = 60000)
{
    return waitFor([&] {
        const QUrl url = tile->property("url").toUrl();
        const QString at = url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyEncoded) : QString());
        return titleJson(tile).value(QLatin1String("at")).toString() == at;
    }, ms);
}

// Name (lower case) → value of an echo's [[name, value], …].
QMap<QString, QString> headers(const QJsonValue& pairs)
{
    QMap<QString, QString> out;
    for (const QJsonValue& p : pairs.toArray())
        out.insert(p.toArray().at(0).toString().toLower(), p.toArray().at(1).toString());
    return out;
}

class WebTileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.open(g_engine, "qrc:/livegrid_web_test_window.qml",
                               {.width = 1200, .height = 800, .black = false, .margins = false, .waitExposed = false}));
    }
    void TearDown() override
    {
        scene.close();
        orvtest::pump(50);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
        g_warnings.clear();
    }
    QList<QQuickItem*> webTiles() const
    {
        QList<QQuickItem*> out;
        for (const VideoItemData& entry : grid->itemData())
            if (entry.pVideoItem && entry.pVideoItem->property("itemType").toString() == QLatin1String("WebBrowserItem"))
                out << entry.pVideoItem;
        return out;
    }
    QQuickItem* tileWithUrl(const QString& url) const
    {
        for (QQuickItem* t : webTiles())
            if (t->property("url").toUrl().toString() == url)
                return t;
        return nullptr;
    }
    QRect rectOf(QQuickItem* item) const
    {
        const VideoItemData* entry = grid->findVideoItemData(item->property("guid").toString());
        return entry ? entry->rect : QRect();
    }
    void addWeb(const QString& lines, int retries = 0, const QString& json = {})
    {
        grid->addWebItem(lines, true, QStringLiteral("Mine"), 1.25f, false, true, retries, false, json);
    }

    TestHost host;
    orvtest::GridScene scene;
    std::unique_ptr<QQuickWindow>& m_window = scene.window;
    ZoltDynamicGridView*& grid = scene.grid;
};

} // namespace

TEST_F(WebTileTest, TypedPagesBecomeTilesInABlockWithTheirSettingsAndHeaders)
{
    // Nothing shown: an empty view is made and loaded first.
    ASSERT_TRUE(grid->property("inactived").toBool());
    const QString json = QStringLiteral(R"([{"name":"X-Token","value":"t-1"}])");
    const QString a = http(QStringLiteral("/webpage/echo?n=a&script=") + http(QStringLiteral("/webpage/script.js"), QStringLiteral("localhost")));
    const QString b = http(QStringLiteral("/webpage/echo?n=b"));
    const QString c = http(QStringLiteral("/webpage/echo?n=c"), QStringLiteral("localhost"));
    addWeb(a + QLatin1Char('\n') + b + QLatin1Char('\n') + c, 0, json);
    EXPECT_EQ(host.made, QStringList{QStringLiteral("Untitled View")});
    ASSERT_EQ(webTiles().size(), 3);
    QQuickItem* ta = tileWithUrl(a);
    QQuickItem* tb = tileWithUrl(b);
    QQuickItem* tc = tileWithUrl(c);
    ASSERT_TRUE(ta && tb && tc);
    // Three records: a two-column block from cell (0, 0).
    EXPECT_EQ(rectOf(ta), QRect(0, 0, 1, 1));
    EXPECT_EQ(rectOf(tb), QRect(1, 0, 1, 1));
    EXPECT_EQ(rectOf(tc), QRect(0, 1, 1, 1));
    for (QQuickItem* t : {ta, tb, tc}) {
        EXPECT_EQ(t->property("customizeTitle").toString(), QStringLiteral("Mine"));
        EXPECT_TRUE(t->property("isCustomizeTitle").toBool());
        EXPECT_DOUBLE_EQ(t->property("zoomFactor").toDouble(), 1.25);
        EXPECT_FALSE(t->property("displayOnly").toBool());
        EXPECT_EQ(t->property("customHeaders").toString(), json);
    }
    // Three tiles: none is made the active one.
    EXPECT_FALSE(ta->property("videoActived").toBool() || tb->property("videoActived").toBool()
                 || tc->property("videoActived").toBool());

    // Each page got its origin's headers; the script of another origin none.
    ASSERT_TRUE(echoed(ta) && echoed(tb) && echoed(tc));
    EXPECT_EQ(headers(titleJson(ta).value(QLatin1String("page"))).value(QStringLiteral("x-token")), QStringLiteral("t-1"));
    const QJsonValue script = titleJson(ta).value(QLatin1String("script"));
    ASSERT_TRUE(script.isArray()) << "the cross-origin script did not run";
    EXPECT_FALSE(headers(script).contains(QStringLiteral("x-token")));
    EXPECT_EQ(headers(titleJson(tc).value(QLatin1String("page"))).value(QStringLiteral("x-token")), QStringLiteral("t-1"));
}

TEST_F(WebTileTest, RemovedPagesArePooledAndReusedByAddressThenOldestFirst)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    ASSERT_TRUE(grid->isRecycling());
    QStringList urls;
    for (int i = 0; i < 6; ++i)
        urls << http(QStringLiteral("/webpage/echo?pool=%1").arg(i));
    const QString json = QStringLiteral(R"([{"name":"X-Pool","value":"p"}])");
    addWeb(urls.join(QLatin1Char('\n')), 0, json);
    ASSERT_EQ(webTiles().size(), 6);
    QList<QQuickItem*> items;
    for (const QString& u : urls)
        items << tileWithUrl(u);
    // Removed in order: the pool holds them oldest first.
    for (QQuickItem* t : items)
        grid->onRemoveWindow(t->property("guid").toString(), true);
    ASSERT_EQ(grid->getItemCount(), 0);

    // The same address again: its own pooled item, its headers (given up
    // while pooled) registered again although address and list are unchanged.
    orvtest::LogCapture log;
    addWeb(urls.at(3), 0, json);
    EXPECT_EQ(log.count(QStringLiteral("WebHeaderInterceptor registered 1 header(s) for origin: http://127.0.0.1:%1")
                            .arg(g_sim->httpPort())),
              1)
        << log.lines().join('\n').toStdString();
    ASSERT_EQ(webTiles().size(), 1);
    EXPECT_EQ(webTiles().first(), items.at(3));
    EXPECT_EQ(webTiles().first()->property("state").toString(), QString());
    // A new address with five pooled: the oldest pooled item.
    const QString fresh = http(QStringLiteral("/webpage/echo?pool=new"));
    addWeb(fresh);
    EXPECT_EQ(tileWithUrl(fresh), items.at(0));
    // Four pooled: a new item, the pool unchanged.
    const QString other = http(QStringLiteral("/webpage/echo?pool=other"));
    addWeb(other);
    QQuickItem* made = tileWithUrl(other);
    ASSERT_NE(made, nullptr);
    for (QQuickItem* t : items)
        EXPECT_NE(made, t);
}

// Pooled pages are put to rest while the grid still has them, some while
// they load; some come back and load again. Emptying the grid and letting it
// go in that same turn, round after round, must not crash the engine (it
// called back into views being deleted, or discarded ones).
TEST_F(WebTileTest, PooledPagesThatUnloadOrLoadAgainGoWithTheGridSafely)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
        ASSERT_TRUE(grid->isRecycling());
        QStringList urls;
        for (int i = 0; i < 6; ++i)
            urls << http(QStringLiteral("/webpage/echo?gone=%1&r=%2").arg(i).arg(round));
        addWeb(urls.join(QLatin1Char('\n')));
        ASSERT_EQ(webTiles().size(), 6);
        if (round % 2)
            orvtest::pump(20 * round);
        for (QQuickItem* t : webTiles())
            grid->onRemoveWindow(t->property("guid").toString(), true);
        addWeb(urls.at(2));
        addWeb(http(QStringLiteral("/webpage/echo?gone=new&r=%1").arg(round)));
        ASSERT_EQ(webTiles().size(), 2);
        scene.close();
        orvtest::pump(5 * round);
        ASSERT_TRUE(scene.open(g_engine, "qrc:/livegrid_web_test_window.qml",
                               {.width = 1200, .height = 800, .black = false, .margins = false, .waitExposed = false}));
        orvtest::pump(100);
    }

    // Left in the pool, a page is frozen once its view is idle and stays so
    // (the tile's own state changes there do not wake it); taken back, its
    // view is active again.
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    const QString url = http(QStringLiteral("/webpage/echo?gone=idle"));
    addWeb(url);
    QQuickItem* tile = tileWithUrl(url);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(echoed(tile));
    QObject* view = tile->property("webView").value<QObject*>();
    const int frozen = 1;
    grid->onRemoveWindow(tile->property("guid").toString(), true);
    EXPECT_TRUE(waitFor([&] { return view->property("lifecycleState").toInt() == frozen; }, 10000))
        << "lifecycle state " << view->property("lifecycleState").toInt();
    addWeb(url);
    EXPECT_EQ(tileWithUrl(url), tile);
    EXPECT_EQ(view->property("lifecycleState").toInt(), 0);
}

// The window draws its pages on the render thread, where each page waits
// for its frame and reads its compositor binding unlocked; deleting a page
// drops that binding here. A page that goes (removed while the grid does
// not pool, or a frozen page of the pool when the grid releases it) leaves
// the window's scene first and is deleted only after the window has shown a
// frame since (a frame under way then could still be calling it), its tile
// after it.
TEST_F(WebTileTest, APageThatGoesLeavesTheWindowAndIsDeletedOnlyAfterAFrameWithoutIt)
{
    ASSERT_TRUE(waitFor([&] { return m_window->isExposed(); }, 30000));
    // Counted on the render thread, possibly after the case ends.
    const auto frames = std::make_shared<std::atomic<int>>(0);
    QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, m_window.get(), [frames] { ++*frames; },
                     Qt::DirectConnection);
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "released from the pool" : "removed");
        grid->setIsRecycling(pooled);
        grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
        const QString url = http(QStringLiteral("/webpage/echo?goes=%1").arg(int(pooled)));
        addWeb(url);
        QPointer<QQuickItem> tile = tileWithUrl(url);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(echoed(tile));
        QQuickItem* view = tile->findChild<QQuickItem*>(QStringLiteral("webItemView"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->window(), m_window.get());
        int leftAt = -1;
        int goneAt = -1;
        QObject watch;
        QObject::connect(view, &QQuickItem::windowChanged, &watch, [&](QQuickWindow* w) {
            if (!w && leftAt < 0)
                leftAt = *frames;
        });
        QObject::connect(view, &QObject::destroyed, &watch, [&] { goneAt = *frames; });
        grid->onRemoveWindow(tile->property("guid").toString(), true);
        if (pooled) {
            ASSERT_TRUE(waitFor([&] { return view->property("lifecycleState").toInt() == 1; }, 10000));
            grid->release();
        }
        ASSERT_TRUE(waitFor([&] { return goneAt >= 0; }, 10000));
        EXPECT_GE(leftAt, 0);
        EXPECT_GT(goneAt, leftAt);
        orvtest::deleteRemovedTiles();
        EXPECT_TRUE(tile.isNull());
    }
}

TEST_F(WebTileTest, FailedLoadsRetryAsConfiguredAndReloadStartsTheCountAgain)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    // A port with nothing listening.
    int closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    orvtest::LogCapture log;
    const QString url = QStringLiteral("http://127.0.0.1:%1/nothing").arg(closedPort);
    addWeb(url, 2);
    QQuickItem* tile = tileWithUrl(url);
    ASSERT_NE(tile, nullptr);
    const QString failed = QStringLiteral("web item load error. errorCode:");
    const QString retry = QStringLiteral("web item retry start. url:");
    // The first load and two retries, 5 s after each failure.
    ASSERT_TRUE(waitFor([&] { return log.count(failed) >= 3; }, 90000)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count(retry), 2);
    EXPECT_EQ(tile->property("currentFailCount").toInt(), 3);
    // No third retry.
    orvtest::pump(7000);
    EXPECT_EQ(log.count(failed), 3);
    EXPECT_EQ(log.count(retry), 2);

    QMetaObject::invokeMethod(tile, "reload", Q_ARG(QVariant, true));
    EXPECT_TRUE(waitFor([&] { return log.count(retry) >= 3; }, 60000));
    EXPECT_GE(tile->property("currentFailCount").toInt(), 1);
}

TEST_F(WebTileTest, OnlyAPinnedCertificateOfThePagesOwnOriginLoads)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    const int untrusted = ready.value(QLatin1String("https_untrusted")).toInt();
    ASSERT_GT(untrusted, 0);
    QFile pem(QString::fromStdString(g_sim->caFile()).replace(QLatin1String("ca.pem"), QLatin1String("server.pem")));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QSslCertificate leaf(&pem, QSsl::Pem);
    ASSERT_FALSE(leaf.isNull());
    CertificatePinStore pins;
    ASSERT_TRUE(pins.pin(QStringLiteral("127.0.0.1"), g_sim->httpsPort(), CertificatePinStore::fingerprint(leaf)));

    // Pinned for its host and port: loads; its script from the untrusted
    // listener (another origin) does not.
    const QString pinned = QStringLiteral("https://127.0.0.1:%1/webpage/echo?script=https://127.0.0.1:%2/webpage/script.js")
                               .arg(g_sim->httpsPort())
                               .arg(untrusted);
    orvtest::LogCapture log;
    addWeb(pinned);
    QQuickItem* tile = tileWithUrl(pinned);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(echoed(tile)) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(titleJson(tile).value(QLatin1String("script")).isArray());

    // Not pinned (the same certificate on another name is not pinned either):
    // the load fails.
    for (const QString& url : {QStringLiteral("https://localhost:%1/webpage/echo").arg(untrusted),
                               QStringLiteral("https://localhost:%1/webpage/echo").arg(g_sim->httpsPort())}) {
        log.clear();
        addWeb(url);
        QQuickItem* refused = tileWithUrl(url);
        ASSERT_NE(refused, nullptr);
        EXPECT_TRUE(waitFor([&] { return log.count(QStringLiteral("web item load error. errorCode:")) >= 1; }, 60000))
            << url.toStdString();
        EXPECT_GE(log.count(QStringLiteral("web page certificate rejected:")), 1) << url.toStdString();
        EXPECT_TRUE(titleJson(refused).isEmpty());
    }
    pins.remove(QStringLiteral("127.0.0.1"), g_sim->httpsPort());
}

TEST_F(WebTileTest, MediaCaptureIsAskedOncePerOriginAndSession)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    auto answerOf = [](QQuickItem* tile) {
        return tile->property("webView").value<QObject*>()->property("title").toString();
    };
    auto question = [](QQuickItem* tile) {
        return tile->findChild<QObject*>(QStringLiteral("webItemMediaQuestion"));
    };
    const QString first = http(QStringLiteral("/webpage/media?n=1"));
    addWeb(first);
    QQuickItem* t1 = tileWithUrl(first);
    ASSERT_NE(t1, nullptr);
    ASSERT_TRUE(waitFor([&] { return question(t1)->property("visible").toBool(); }, 60000)) << answerOf(t1).toStdString();
    QMetaObject::invokeMethod(question(t1), "answer", Q_ARG(QVariant, false));
    EXPECT_TRUE(waitFor([&] { return answerOf(t1).startsWith(QLatin1String("media:denied")); }, 30000))
        << answerOf(t1).toStdString();

    // The same origin in another tile: answered without asking.
    const QString again = http(QStringLiteral("/webpage/media?n=2"));
    addWeb(again);
    QQuickItem* t2 = tileWithUrl(again);
    ASSERT_NE(t2, nullptr);
    EXPECT_TRUE(waitFor([&] { return answerOf(t2).startsWith(QLatin1String("media:denied")); }, 60000))
        << answerOf(t2).toStdString();
    EXPECT_FALSE(question(t2)->property("visible").toBool());

    // Another origin is asked again; allowed, it gets the stream.
    const QString other = http(QStringLiteral("/webpage/media?n=3"), QStringLiteral("localhost"));
    addWeb(other);
    QQuickItem* t3 = tileWithUrl(other);
    ASSERT_NE(t3, nullptr);
    ASSERT_TRUE(waitFor([&] { return question(t3)->property("visible").toBool(); }, 60000)) << answerOf(t3).toStdString();
    QMetaObject::invokeMethod(question(t3), "answer", Q_ARG(QVariant, true));
    EXPECT_TRUE(waitFor([&] { return answerOf(t3) == QLatin1String("media:granted"); }, 30000))
        << answerOf(t3).toStdString();
}

TEST_F(WebTileTest, ZoomStepsAndTheirLimits)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    const QString url = http(QStringLiteral("/webpage/echo?zoom"));
    addWeb(url);
    QQuickItem* tile = tileWithUrl(url);
    ASSERT_NE(tile, nullptr);
    auto button = [&](const char* name) { return orvtest::itemInTree(tile, QString::fromLatin1(name)); };
    const struct {
        double from;
        bool up;
        double to;
    } steps[] = {{1.0, true, 1.25}, {1.0, false, 0.9}, {4.0, true, 5.0}, {0.5, false, 0.25}, {5.0, true, 5.0},
                 {0.25, false, 0.25}};
    for (const auto& s : steps) {
        tile->setProperty("zoomFactor", s.from);
        QMetaObject::invokeMethod(tile, "stepZoom", Q_ARG(QVariant, s.up));
        EXPECT_DOUBLE_EQ(tile->property("zoomFactor").toDouble(), s.to) << s.from << (s.up ? " up" : " down");
    }
    tile->setProperty("zoomFactor", 5.0);
    EXPECT_FALSE(button("webItemZoomIn")->isEnabled());
    EXPECT_TRUE(button("webItemZoomOut")->isEnabled());
    tile->setProperty("zoomFactor", 0.25);
    EXPECT_FALSE(button("webItemZoomOut")->isEnabled());
    EXPECT_TRUE(button("webItemZoomIn")->isEnabled());
    int idx = -1;
    QVariant r;
    QMetaObject::invokeMethod(tile, "getZoomAryIdx", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, 0.7));
    idx = r.toInt();
    EXPECT_EQ(idx, 3); // 0.75 is the first step not below 0.7
    QMetaObject::invokeMethod(tile, "getZoomAryIdx", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, 9.0));
    EXPECT_EQ(r.toInt(), 0);
}

// The stream players' RTSP camera (simulator/orvsim/rtspserver.py under the
// system interpreter, which has GStreamer's bindings), ended with the test.
// It prints the transport of every SETUP it answers ("setup tcp").
class RtspCamera {
public:
    bool start()
    {
        m_process.setWorkingDirectory(QString::fromLatin1(ORV_TEST_SIMULATOR_DIR));
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("orvsim.rtspserver"), QStringLiteral("--cache"),
                         QString::fromLatin1(ORV_TEST_MEDIA_CACHE), QStringLiteral("--size"), QStringLiteral("320x240"),
                         QStringLiteral("--seconds"), QStringLiteral("20"), QStringLiteral("--bframes"),
                         QStringLiteral("2")});
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        // The first start also makes the clip.
        waitFor([&] {
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        }, 120000);
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (!line.startsWith("port "))
            return false;
        m_port = line.mid(5).toInt();
        m_out = out.mid(out.indexOf('\n') + 1);
        return m_port > 0;
    }
    // The transports of the SETUPs answered so far, in order.
    QStringList setups()
    {
        m_out += m_process.readAllStandardOutput();
        QStringList out;
        for (const QByteArray& line : m_out.split('\n'))
            if (line.startsWith("setup "))
                out << QString::fromLatin1(line.mid(6).trimmed());
        return out;
    }
    ~RtspCamera()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString url() const { return QStringLiteral("rtsp://127.0.0.1:%1/clip").arg(m_port); }

private:
    QProcess m_process;
    QByteArray m_out;
    int m_port = 0;
};

TEST_F(WebTileTest, TypedRtspAddressesBecomeCameraTilesThatPlayThem)
{
    // An empty text still gives one tile, with an empty address.
    grid->recvRTSPUrl(QString(), 1);
    ASSERT_EQ(grid->getItemCount(), 1);
    EXPECT_EQ(host.made, QStringList{QStringLiteral("Untitled View")});
    QQuickItem* empty = grid->itemData().first().pVideoItem;
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("itemType").toString(), QStringLiteral("VideoItem"));
    EXPECT_EQ(empty->property("rtspURL").toString(), QString());
    EXPECT_EQ(empty->property("rtspMode").toInt(), 1);
    EXPECT_TRUE(empty->property("videoRight").toBool());
    EXPECT_TRUE(empty->property("videoActived").toBool()) << "the only tile is the active one";
    grid->emptyGrid();

    // Two addresses of a real RTSP camera: two tiles that show its pictures,
    // each asking the camera for the transport of the mode it was given.
    const struct {
        int mode;
        const char* transport;
    } modes[] = {{0, "tcp"}, {1, "udp"}};
    for (const auto& m : modes) {
        RtspCamera camera;
        ASSERT_TRUE(camera.start());
        grid->recvRTSPUrl(camera.url() + QLatin1Char('\n') + camera.url(), m.mode);
        ASSERT_EQ(grid->getItemCount(), 2);
        for (const VideoItemData& entry : grid->itemData()) {
            QQuickItem* tile = entry.pVideoItem;
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->property("rtspURL").toString(), camera.url());
            EXPECT_EQ(tile->property("player").value<QObject*>()->property("rtspProtocolType").toInt(), m.mode);
            EXPECT_TRUE(waitFor([&] { return tile->property("hasFrame").toBool(); }, 60000)) << "no picture";
        }
        // Both tiles' players set the clip's one stream up, over that
        // transport only (a reconnect may add more of the same).
        EXPECT_TRUE(waitFor([&] { return camera.setups().size() >= 2; }, 30000)) << m.mode;
        const QStringList setups = camera.setups();
        EXPECT_EQ(setups.count(QString::fromLatin1(m.transport)), setups.size())
            << m.mode << " " << setups.join(' ').toStdString();
        grid->emptyGrid();
    }
}

// The web-page tab: the page closes it through the web channel object
// "orvObject" (injected client script), both by calling it and by asking to
// close its window.
TEST_F(WebTileTest, WebPageTabClosesWhenItsPageAsks)
{
    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/WebViewTab.qml")));
    // A fresh tab each: a page may close only a window whose history it alone holds.
    for (const char* how : {"channel", "window"}) {
        std::unique_ptr<QObject> made(component.create());
        auto* tab = qobject_cast<QQuickItem*>(made.get());
        ASSERT_NE(tab, nullptr) << component.errorString().toStdString();
        tab->setParentItem(m_window->contentItem());
        tab->setSize(QSizeF(800, 600));
        orvtest::LogCapture log;
        QSignalSpy closed(tab, SIGNAL(close()));
        tab->setProperty("url", http(QStringLiteral("/webpage/close?how=%1").arg(QLatin1String(how))));
        EXPECT_TRUE(waitFor([&] { return closed.count() > 0; }, 60000)) << how << "\n"
                                                                      << log.lines().join('\n').toStdString();
        EXPECT_GE(log.count(QStringLiteral("Close tab from JS")), 1) << how;
    }
}

// The main window's tabs of the server's pages: the camera menus' requests
// open the server's main page with the session, one tab per kind of page;
// a Center login has no event page and the native event rules take the
// request instead; a tab whose page asks to close goes.
TEST_F(WebTileTest, ServerPageTabsOpenOnTheMenusRequestsAndCloseOnTheirPages)
{
    ZoltDataService* ds = ZoltDataService::instance();
    ZoltSetting* setting = ZoltSetting::instance();
    const QString ip = ds->ip();
    const uint port = ds->port();
    const bool ssl = ds->useSSL();
    const QString prefix = ds->apiPrefix();
    const QString sid = ds->getSessionId();
    const bool native = setting->enableNativeEventRule();
    const auto restore = qScopeGuard([&] {
        ds->setIp(ip);
        ds->setPort(port);
        ds->setUseSSL(ssl);
        ds->setApiPrefix(prefix);
        ds->setSessionId(sid);
        ds->setIsFederate(false);
        setting->setEnableNativeEventRule(native);
    });
    ds->setIp(QStringLiteral("127.0.0.1"));
    ds->setPort(g_sim->httpPort());
    ds->setUseSSL(false);
    ds->setApiPrefix(QStringLiteral("orvpro"));
    ds->setSessionId(QStringLiteral("S1+2"));
    ds->setIsFederate(false);
    setting->setEnableNativeEventRule(false);

    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/WebViewTabHost.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* host = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(host, nullptr) << component.errorString().toStdString();
    host->setParentItem(m_window->contentItem());
    host->setSize(QSizeF(800, 600));
    QSignalSpy opened(host, SIGNAL(opened(QString, QString)));
    QSignalSpy closed(host, SIGNAL(closed(QString)));
    QSignalSpy nativeRule(host, SIGNAL(nativeRuleRequested(QString)));
    auto tab = [&](const char* key) {
        QVariant r;
        QMetaObject::invokeMethod(host, "tabOf", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, QString::fromLatin1(key)));
        return r.value<QQuickItem*>();
    };
    auto pageAt = [&](QQuickItem* t) {
        QObject* view = t ? t->property("webView").value<QObject*>() : nullptr;
        return view ? QJsonDocument::fromJson(view->property("title").toString().toUtf8()).object()
                    : QJsonObject();
    };

    emit ds->editAITask(QStringLiteral("ch1"));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("webAITaskTab"));
    EXPECT_EQ(opened[0][1].toString(), QStringLiteral("AI Task"));
    QQuickItem* ai = tab("webAITaskTab");
    ASSERT_NE(ai, nullptr);
    // The session goes in the query, encoded.
    EXPECT_TRUE(waitFor([&] { return pageAt(ai).value(QLatin1String("at")).toString() == QLatin1String("/orvpro/main.html?s=S1%2B2"); },
                        60000))
        << ai->property("url").toUrl().toString().toStdString();

    emit ds->editEvent(QStringLiteral("ch1"));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[1][0].toString(), QStringLiteral("webEventTab"));
    EXPECT_EQ(opened[1][1].toString(), QStringLiteral("Edit Event"));
    EXPECT_EQ(host->property("count").toInt(), 2);
    // Asked again: the same tab comes forward.
    emit ds->editAITask(QStringLiteral("ch2"));
    EXPECT_EQ(opened.count(), 3);
    EXPECT_EQ(host->property("count").toInt(), 2);
    EXPECT_EQ(tab("webAITaskTab"), ai);

    // Center logins have no event page; native rules answer instead.
    ds->setIsFederate(true);
    emit ds->editEvent(QStringLiteral("ch1"));
    ds->setIsFederate(false);
    setting->setEnableNativeEventRule(true);
    emit ds->editEvent(QStringLiteral("ch3"));
    EXPECT_EQ(opened.count(), 3);
    ASSERT_EQ(nativeRule.count(), 1);
    EXPECT_EQ(nativeRule[0][0].toString(), QStringLiteral("ch3"));

    // The shown tab is the active one; a page asking to close removes its tab.
    host->setProperty("activeKey", QStringLiteral("webEventTab"));
    QQuickItem* event = tab("webEventTab");
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->parentItem()->isVisible());
    EXPECT_FALSE(ai->parentItem()->isVisible());
    event->setProperty("url", http(QStringLiteral("/webpage/close?how=channel")));
    EXPECT_TRUE(waitFor([&] { return closed.count() == 1; }, 60000));
    EXPECT_EQ(closed[0][0].toString(), QStringLiteral("webEventTab"));
    EXPECT_EQ(tab("webEventTab"), nullptr);
    EXPECT_EQ(host->property("count").toInt(), 1);
    QMetaObject::invokeMethod(host, "close", Q_ARG(QVariant, QStringLiteral("webAITaskTab")));
    EXPECT_EQ(host->property("count").toInt(), 0);
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(WebTileTest, SeparateViewPopupLimitsTheGridTo20By20)
{
    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/dialog/SeperateViewPopup.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* popup = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(popup, nullptr) << component.errorString().toStdString();
    popup->setParentItem(m_window->contentItem());
    QMetaObject::invokeMethod(popup, "popup");
    ASSERT_TRUE(popup->isVisible());
    auto find = [&](const char* name) { return orvtest::itemInTree(popup, QString::fromLatin1(name)); };
    QQuickItem* widthField = find("separateWidth");
    QQuickItem* heightField = find("separateHeight");
    QQuickItem* add = find("separateAdd");
    QQuickItem* message = find("separateMaxMessage");
    ASSERT_TRUE(widthField && heightField && add && message);
    EXPECT_EQ(widthField->property("text").toString(), QStringLiteral("20"));
    EXPECT_EQ(heightField->property("text").toString(), QStringLiteral("20"));
    const struct {
        const char* w;
        const char* h;
        bool enabled;
        bool message;
    } cases[] = {{"20", "20", true, false}, {"21", "5", false, true}, {"5", "99", false, true},
                 {"", "5", false, false},   {"1", "1", true, false}};
    for (const auto& c : cases) {
        widthField->setProperty("text", QString::fromLatin1(c.w));
        heightField->setProperty("text", QString::fromLatin1(c.h));
        EXPECT_EQ(add->isEnabled(), c.enabled) << c.w << "x" << c.h;
        EXPECT_EQ(message->property("visible").toBool(), c.message) << c.w << "x" << c.h;
    }
    EXPECT_EQ(message->property("text").toString(),
              QStringLiteral("The number has reached the maximum amount allowed. 20"));
    widthField->setProperty("text", QStringLiteral("5"));
    heightField->setProperty("text", QStringLiteral("7"));
    QSignalSpy sized(popup, SIGNAL(seprateViewSize(int, int)));
    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_EQ(sized.count(), 1);
    EXPECT_EQ(sized.first().at(0).toInt(), 5);
    EXPECT_EQ(sized.first().at(1).toInt(), 7);
    EXPECT_TRUE(waitFor([&] { return !popup->isVisible(); }, 5000)) << "closes after adding";
    EXPECT_EQ(popup->parentItem(), m_window->contentItem()) << "back with its previous parent";
}

// The editor on its own window: created once per test from its document.
class WebEditorTest : public WebTileTest {
protected:
    void SetUp() override
    {
        WebTileTest::SetUp();
        QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/dialog/WebEditorDialog.qml")));
        editor.reset(component.create());
        ASSERT_TRUE(editor) << component.errorString().toStdString();
    }
    void TearDown() override
    {
        editor.reset();
        WebTileTest::TearDown();
    }
    QQuickItem* field(const char* name) const
    {
        auto* window = qobject_cast<QQuickWindow*>(editor.get());
        return window ? orvtest::itemInTree(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    QObject* rows() const { return editor->property("headerModel").value<QObject*>(); }
    // "Add header", then typing into the new row.
    void addRow(const QString& name, const QString& value)
    {
        QMetaObject::invokeMethod(editor.get(), "addHeaderRow");
        const int row = rowCount() - 1;
        QMetaObject::invokeMethod(rows(), "setProperty", Q_ARG(int, row), Q_ARG(QString, QStringLiteral("name")),
                                  Q_ARG(QVariant, name));
        QMetaObject::invokeMethod(rows(), "setProperty", Q_ARG(int, row), Q_ARG(QString, QStringLiteral("value")),
                                  Q_ARG(QVariant, value));
    }
    int rowCount() const { return rows()->property("count").toInt(); }
    bool okEnabled() const { return editor->property("okEnabled").toBool(); }
    std::unique_ptr<QObject> editor;
};

TEST_F(WebEditorTest, AddingChecksHeaderRowsAndSendsTheNewPage)
{
    QMetaObject::invokeMethod(editor.get(), "showDialog", Q_ARG(QVariant, QVariant()));
    EXPECT_EQ(editor->property("title").toString(), QStringLiteral("Add web page viewer"));
    EXPECT_FALSE(okEnabled()) << "an empty address";
    field("webEditorUrl")->setProperty("text", QStringLiteral("example.com/page"));
    EXPECT_TRUE(okEnabled());

    // A name with a space is invalid; an empty row is not (it is dropped).
    const struct {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {{"Bad Name", "1", false}, {"", "v", false},  {"", "", true},
                 {" X-Token ", "  a b ", true}, {"!#$%&'*+-.^_`|~", "x", true}, {"Täst", "", false}};
    for (const auto& c : cases) {
        QMetaObject::invokeMethod(rows(), "clear");
        addRow(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        EXPECT_EQ(okEnabled(), c.ok) << c.name;
        EXPECT_EQ(field("webEditorInvalidHint")->property("visible").toBool(), !c.ok) << c.name;
    }
    QMetaObject::invokeMethod(rows(), "clear");
    addRow(QStringLiteral(" X-Token "), QStringLiteral("  a b "));
    addRow(QString(), QString());
    QSignalSpy created(editor.get(), SIGNAL(createNewWeb(QString, bool, QString, double, bool, bool, int, bool, QString)));
    QMetaObject::invokeMethod(editor.get(), "accept");
    ASSERT_EQ(created.count(), 1);
    const QList<QVariant> args = created.first();
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("http://example.com/page"));
    EXPECT_DOUBLE_EQ(args.at(3).toDouble(), 1.0);
    EXPECT_TRUE(args.at(4).toBool()); // display only by default
    EXPECT_TRUE(args.at(5).toBool()); // muted by default
    EXPECT_FALSE(args.at(7).toBool());
    EXPECT_EQ(args.at(8).toString(), QStringLiteral(R"([{"name":"X-Token","value":"  a b "}])"));

    // An address that begins with "http" stays as typed; no rows, no text.
    QMetaObject::invokeMethod(editor.get(), "showDialog", Q_ARG(QVariant, QVariant()));
    EXPECT_EQ(rowCount(), 0);
    field("webEditorUrl")->setProperty("text", QStringLiteral("https://example.com:8443/x"));
    QMetaObject::invokeMethod(editor.get(), "accept");
    ASSERT_EQ(created.count(), 2);
    EXPECT_EQ(created.at(1).at(0).toString(), QStringLiteral("https://example.com:8443/x"));
    EXPECT_EQ(created.at(1).at(8).toString(), QString());
}

TEST_F(WebEditorTest, EditingReadsTheTilesRowsAndItsPageGetsTheNewHeadersFirst)
{
    grid->setProperty("activeViewId", host.addEmptyView("Test", ""));
    const QString url = http(QStringLiteral("/webpage/echo?edit"));
    QJsonArray many;
    for (int i = 0; i < 25; ++i)
        many.append(QJsonObject{{"name", QStringLiteral("X-H%1").arg(i)}, {"value", QString::number(i)}});
    many.append(7);
    addWeb(url, 0, QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact)));
    QQuickItem* tile = tileWithUrl(url);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(echoed(tile));
    EXPECT_EQ(headers(titleJson(tile).value(QLatin1String("page"))).value(QStringLiteral("x-h24")), QStringLiteral("24"));

    QMetaObject::invokeMethod(editor.get(), "showDialog", Q_ARG(QVariant, QVariant::fromValue<QObject*>(tile)));
    EXPECT_EQ(editor->property("title").toString(), QStringLiteral("Edit Web Page Viewer"));
    EXPECT_EQ(rowCount(), 20) << "the first 20 entries";
    EXPECT_EQ(field("webEditorUrl")->property("text").toString(), url);

    // Text that does not parse: no rows, and the log has its length only.
    tile->setProperty("customHeaders", QStringLiteral("[{\"name\":\"secret-token\""));
    orvtest::LogCapture log;
    QMetaObject::invokeMethod(editor.get(), "showDialog", Q_ARG(QVariant, QVariant::fromValue<QObject*>(tile)));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(log.count(QStringLiteral("WebEditorDialog: failed to parse customHeaders JSON:")), 1);
    EXPECT_EQ(log.count(QStringLiteral("secret-token")), 0);

    // OK with one row: the same page reloads and its request carries it.
    addRow(QStringLiteral("X-New"), QStringLiteral("n"));
    QSignalSpy changed(tile, SIGNAL(layoutCellChanged()));
    QObject* view = tile->property("webView").value<QObject*>();
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, QStringLiteral("document.title = 'reloading'")));
    ASSERT_TRUE(waitFor([&] { return view->property("title").toString() == QLatin1String("reloading"); }, 20000));
    QMetaObject::invokeMethod(editor.get(), "accept");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tile->property("customHeaders").toString(), QStringLiteral(R"([{"name":"X-New","value":"n"}])"));
    ASSERT_TRUE(echoed(tile));
    const auto got = headers(titleJson(tile).value(QLatin1String("page")));
    EXPECT_EQ(got.value(QStringLiteral("x-new")), QStringLiteral("n"));
    EXPECT_FALSE(got.contains(QStringLiteral("x-h0")));
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_web_test";
    run.simulatorArgs = {"--untrusted-https"};
    run.signIn = false;
    run.beforeStart = [] { orvtest::startWebEngineForTests("--use-fake-device-for-media-stream"); };
    run.beforeSimulator = [] {
        g_engine = g_program.engine();
        // As the client does at start-up.
        QQuickWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(WebHeaderInterceptor::instance());
    };
    run.beforeSignIn = [] {
        qInstallMessageHandler(collectWarnings);
        return true;
    };
    run.afterTests = [] {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        qInstallMessageHandler(nullptr);
        g_engine = nullptr;
    };
    return livegridtest::runTests(argc, argv, run);
}
