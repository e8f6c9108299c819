// The window shell on a real X server (Xvfb): screenshots of the splash and of
// the main window, checked by their item structure rather than by pixels.

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "registry/builtinconstants.h"
#include "registry/qmlregistry.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "settings/zoltsetting.h"
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QVariantAnimation>

// The render loop's own animation clock (qt6-declarative-private-dev).
#if __has_include(<QtQuick/private/qsgrenderloop_p.h>)
#include <QtQuick/private/qsgrenderloop_p.h>
#define ORV_HAVE_RENDER_LOOP 1
#endif

#include <gtest/gtest.h>

#include <functional>

namespace {

QTemporaryDir* g_home = nullptr;
QProcess* g_xvfb = nullptr;
QGuiApplication* g_app = nullptr;
QQmlApplicationEngine* g_engine = nullptr;
QString g_skip;

const QRect kScreen(0, 0, 1920, 1080);

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            g_skip = QStringLiteral("needs Xvfb, which is not installed");
            return;
        }
        g_home = new QTemporaryDir;
        const QString h = g_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (h + "/run").toLocal8Bit());

        g_xvfb = new QProcess;
        g_xvfb->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!g_xvfb->waitForStarted(5000)) {
            g_skip = QStringLiteral("needs Xvfb, which did not start");
            return;
        }
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains('\n') && clock.elapsed() < 10000) {
            g_xvfb->waitForReadyRead(500);
            out += g_xvfb->readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            g_skip = QStringLiteral("needs Xvfb, which reported no display");
            return;
        }
        const QByteArray display = ":" + out.trimmed();
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");

        static int argc = 1;
        static char a0[] = "shell_xvfb_test";
        static char* argv[] = {a0, nullptr};
        g_app = new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));

        orv::registry::registerQt5CompatModules();
        g_engine = new QQmlApplicationEngine;
        if (!GlobalData::instance()->init(g_engine)) {
            g_skip = QStringLiteral("GlobalData did not initialise");
            return;
        }
        orv::registry::registerAll(g_engine, false);
        g_engine->setNetworkAccessManagerFactory(ZoltDataService::instance()->networkAccessManagerFactory());
    }
    void TearDown() override
    {
        if (g_engine) {
            ZoltDataService::instance()->shutdown();
            GlobalData::instance()->close();
            delete g_engine;
            g_engine = nullptr;
        }
        if (g_xvfb) {
            g_xvfb->terminate();
            if (!g_xvfb->waitForFinished(5000))
                g_xvfb->kill();
        }
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

#define SKIP_WITHOUT_X()                                                                                               \
    do {                                                                                                               \
        if (!g_skip.isEmpty())                                                                                         \
            GTEST_SKIP() << g_skip.toStdString();                                                                      \
    } while (0)

using orvtest::waitFor;

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Items of a window by object name, with their visibility and scene rectangle.
struct Found {
    QQuickItem* item = nullptr;
    QRectF rect;
};

Found find(QQuickWindow* w, const char* objectName)
{
    Found f;
    // Items declared in a window are QObject children of the window itself.
    f.item = w->findChild<QQuickItem*>(QLatin1String(objectName));
    if (!f.item)
        f.item = orvtest::itemInTree(w->contentItem(), QLatin1String(objectName));
    if (f.item)
        f.rect = f.item->mapRectToScene(QRectF(0, 0, f.item->width(), f.item->height()));
    return f;
}

QQuickWindow* topWindow(const char* objectName)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String(objectName))
            return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

TEST(ShellScreenshots, SplashThenMainWindowWithItsPanels)
{
    SKIP_WITHOUT_X();
    g_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));

    // The splash: shown at once, with its header, title and loading dots.
    QQuickWindow* splash = topWindow("splashWindow");
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(waitFor([&] { return splash->isExposed(); }, 5000)) << "the splash was not shown";
    const QImage splashShot = splash->grabWindow();
    ASSERT_FALSE(splashShot.isNull());
    EXPECT_EQ(splashShot.size(), QSize(422, 115) * splash->devicePixelRatio());
    const QRectF frameRect(0, 0, 422, 115);
    for (const char* name : {"splashHeader", "splashTitle", "splashLoading"}) {
        const Found f = find(splash, name);
        ASSERT_NE(f.item, nullptr) << name;
        EXPECT_TRUE(f.item->isVisible()) << name;
        EXPECT_TRUE(frameRect.contains(f.rect)) << name;
        EXPECT_GT(f.rect.width(), 0) << name;
    }
    EXPECT_EQ(find(splash, "splashTitle").item->property("text").toString(), GlobalData::instance()->clientName());

    // The main window replaces it.
    QQuickWindow* win = nullptr;
    ASSERT_TRUE(waitFor([&] { return (win = topWindow("appwin")) && win->isExposed(); }, 20000));
    EXPECT_TRUE(waitFor([&] { return !splash->isVisible(); }, 5000));
    waitFor([] { return false; }, 300); // let the first frames settle
    const QImage shot = win->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), win->size() * win->devicePixelRatio());
    // The window stands on the screen.
    EXPECT_TRUE(kScreen.contains(win->geometry())) << text(win->geometry());

    const QRectF whole(0, 0, win->width(), win->height());
    const Found top = find(win, "topPanel"), side = find(win, "sidePanel"), central = find(win, "centralArea"),
                timeline = find(win, "timelinePanel"), right = find(win, "rightPanel"),
                empty = find(win, "emptyViewInfo"), backdrop = find(win, "loginBackdrop");
    for (const Found* f : {&top, &side, &central, &timeline, &right, &empty, &backdrop})
        ASSERT_NE(f->item, nullptr);
    for (const Found* f : {&top, &side, &central, &empty, &backdrop}) {
        EXPECT_TRUE(f->item->isVisible()) << f->item->objectName().toStdString();
        EXPECT_TRUE(whole.contains(f->rect)) << f->item->objectName().toStdString();
    }
    EXPECT_FALSE(right.item->isVisible());
    // Top panel across the top, side panel down the left, central area beside it.
    EXPECT_DOUBLE_EQ(top.rect.height(), 40);
    EXPECT_NEAR(top.rect.top(), 0, 3.01);
    // The row of tabs under the top panel, holding the main tab; the main
    // tab's panels under it.
    const Found tabs = find(win, "tabRow"), mainTab = find(win, "tab_main");
    ASSERT_NE(tabs.item, nullptr);
    ASSERT_NE(mainTab.item, nullptr);
    EXPECT_TRUE(tabs.item->isVisible());
    EXPECT_DOUBLE_EQ(tabs.rect.top(), top.rect.bottom());
    EXPECT_GT(tabs.rect.height(), 0);
    EXPECT_TRUE(tabs.rect.contains(mainTab.rect));
    EXPECT_DOUBLE_EQ(side.rect.top(), tabs.rect.bottom());
    EXPECT_DOUBLE_EQ(central.rect.left(), side.rect.right());
    EXPECT_DOUBLE_EQ(central.rect.top(), tabs.rect.bottom());
    EXPECT_GT(central.rect.width(), whole.width() / 2);
    // The empty-view texts sit in the middle of the central area.
    EXPECT_TRUE(central.rect.contains(empty.rect));
    EXPECT_NEAR(empty.rect.center().x(), central.rect.center().x(), 1.0);
    // Logged out: the backdrop covers the frame and sits above the panels.
    EXPECT_GE(backdrop.rect.width(), whole.width() - 6);
    EXPECT_GT(backdrop.item->z() + 1, top.item->z());
    // The backdrop shows a blurred quarter-size snapshot of the logged-out frame.
    QQuickItem* snapshot = find(win, "backdropSnapshot").item;
    ASSERT_NE(snapshot, nullptr);
    ASSERT_TRUE(waitFor([&] { return snapshot->property("status").toInt() == 1; }, 5000)) << "no snapshot taken";
    const QSize taken =
        snapshot->property("implicitWidth").isValid()
            ? QSize(snapshot->property("implicitWidth").toInt(), snapshot->property("implicitHeight").toInt())
            : QSize();
    EXPECT_NEAR(taken.width(), central.rect.right() / 4.0, 2.0);
    QQuickItem* blur = find(win, "backdropBlur").item;
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(waitFor([&] { return blur->property("status").toInt() == 1; }, 5000)) << "blur not made";
}

// The idle time before the full-screen cursor blanks, less a margin for the
// wall clock the frame reads against the monotonic one here.
constexpr qint64 kIdleBlankMs = 3000 - 10;

// The time on `since` when an override cursor was first seen (waiting up to
// 10 s), or -1.
qint64 msUntilCursorOverridden(const QElapsedTimer& since)
{
    qint64 seenAt = -1;
    waitFor(
        [&] {
            if (QGuiApplication::overrideCursor())
                seenAt = since.elapsed();
            return seenAt >= 0;
        },
        10000);
    return seenAt;
}

// An animation clock running `rate` times faster than real time. The scene
// graph's own clock runs ahead like this when it adds a whole refresh period
// per frame and frames come faster than the refresh (a virtual display on a
// quiet machine). Ticks every 5 ms of real time while animations run.
class FastAnimationClock : public QAnimationDriver {
public:
    explicit FastAnimationClock(int rate) : m_rate(rate) {}
    qint64 elapsed() const override { return m_sinceStart.isValid() ? m_sinceStart.elapsed() * m_rate : 0; }

protected:
    void start() override
    {
        m_sinceStart.start();
        m_tick.start(5, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        m_tick.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() == m_tick.timerId())
            advance();
    }

private:
    const int m_rate;
    QElapsedTimer m_sinceStart;
    QBasicTimer m_tick;
};

// Runs after the screenshots, on the main window they loaded.
TEST(ShellScreenshots, FullScreenHidesPanelsAndBlanksTheIdleCursor)
{
    SKIP_WITHOUT_X();
    QQuickWindow* win = topWindow("appwin");
    ASSERT_NE(win, nullptr) << "needs the main window of the screenshot test";
    const Found top = find(win, "topPanel"), side = find(win, "sidePanel"), timeline = find(win, "timelinePanel");
    // Full screen: the panels hide, and the cursor blanks after 3 s without
    // movement and comes back at the first movement.
    QQuickItem* frame = find(win, "main_root").item;
    ASSERT_NE(frame, nullptr);
    QCursor::setPos(400, 300);
    // The idle count starts inside the toggle, so the blanking is timed from
    // here. A busy machine delays the panels' slide-out and the timer's ticks
    // alike: the check is on the moment the blank cursor was first seen, never
    // on the state after a fixed wait (which, after a slow slide-out, can
    // already be past the 3 s).
    QElapsedTimer sinceFullScreen;
    sinceFullScreen.start();
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::FullScreen; }, 5000));
    // The top panel slides out in half a second of animation frames.
    EXPECT_TRUE(waitFor([&] { return !top.item->isVisible() && !side.item->isVisible(); }, 5000));
    EXPECT_FALSE(timeline.item->isVisible());
    const qint64 blankSeenAt = msUntilCursorOverridden(sinceFullScreen);
    ASSERT_GE(blankSeenAt, 0) << "the idle cursor was not blanked";
    // 3 s of real time from inside the toggle (the wall clock the frame reads
    // and this monotonic one may differ by a few ms).
    EXPECT_GE(blankSeenAt, kIdleBlankMs) << "blanked too early";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Back at the next tick after a movement.
    QCursor::setPos(500, 320);
    EXPECT_TRUE(waitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 3000));

    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return win->visibility() != QWindow::FullScreen; }, 5000));
    EXPECT_TRUE(waitFor([&] { return top.item->isVisible() && side.item->isVisible(); }, 2000));
    // Leaving full screen stops the timer: no blanking afterwards.
    waitFor([] { return false; }, 3600);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The idle time is real time. The animation clock here runs four times
// faster than real time and stays on (an animation runs throughout): the
// cursor still blanks no sooner than 3 s after full screen was entered.
TEST(ShellScreenshots, IdleCursorBlanksAfterThreeSecondsOfRealTimeWhateverTheAnimationClock)
{
    SKIP_WITHOUT_X();
    QQuickWindow* win = topWindow("appwin");
    ASSERT_NE(win, nullptr) << "needs the main window of the screenshot test";
    QQuickItem* frame = find(win, "main_root").item;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
#ifndef ORV_HAVE_RENDER_LOOP
    GTEST_SKIP() << "needs Qt Quick's private headers to set the render loop's clock aside";
#else
    // The scene graph's render loop has its clock installed: set aside for
    // the case, put back after it.
    QAnimationDriver* sceneClock = QSGRenderLoop::instance()->animationDriver();
    if (sceneClock)
        sceneClock->uninstall();
    FastAnimationClock clock(4);
    clock.install();
    QVariantAnimation spin;
    spin.setStartValue(0.0);
    spin.setEndValue(1.0);
    spin.setDuration(1000);
    spin.setLoopCount(-1);
    spin.start();
    const bool taken = waitFor([&] { return clock.isRunning(); }, 2000);
    QCursor::setPos(420, 310);
    QElapsedTimer sinceFullScreen;
    sinceFullScreen.start();
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    const qint64 blankSeenAt = taken ? msUntilCursorOverridden(sinceFullScreen) : -1;
    spin.stop();
    clock.uninstall();
    if (sceneClock)
        sceneClock->install();
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    EXPECT_TRUE(waitFor([&] { return win->visibility() != QWindow::FullScreen; }, 5000));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 2000));
    ASSERT_TRUE(taken) << "the animation clock was not taken";
    ASSERT_GE(blankSeenAt, 0) << "the idle cursor was not blanked";
    EXPECT_GE(blankSeenAt, kIdleBlankMs) << "blanked too early";
#endif
}

// The top panel's buttons and "more" menu open their dialogs (or, for the
// parts of the client not built yet, ask for them); its log-out returns to the
// login dialog. In full screen the panel slides in at the top edge; the side
// panel resizes within its limits.
TEST(ShellTopPanel, ButtonsMenuSlideInAndSidePanelWidth)
{
    SKIP_WITHOUT_X();
    QQuickWindow* win = topWindow("appwin");
    ASSERT_NE(win, nullptr) << "needs the main window of the screenshot test";
    QQuickItem* frame = find(win, "main_root").item;
    ASSERT_NE(frame, nullptr);
    const Found buttons = find(win, "topButtons"), top = find(win, "topPanel");
    ASSERT_NE(buttons.item, nullptr);
    ASSERT_GE(top.rect.width(), 1200);
    EXPECT_TRUE(buttons.item->isVisible());
    EXPECT_TRUE(top.rect.contains(buttons.rect));

    QSignalSpy settings(frame, SIGNAL(settingsDialogRequested()));
    QSignalSpy dashboard(frame, SIGNAL(dashboardRequested(bool)));
    QMetaObject::invokeMethod(find(win, "settingsButton").item, "clicked");
    QMetaObject::invokeMethod(find(win, "dashboardButton").item, "clicked");
    EXPECT_EQ(settings.count(), 1);
    // The settings window opened; closed again so that it does not cover the
    // main window's edge below.
    QObject* settingsLoader = win->findChild<QObject*>(QStringLiteral("settingsLoader"));
    ASSERT_NE(settingsLoader, nullptr);
    auto* settingsWindow = settingsLoader->property("item").value<QQuickWindow*>();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    settingsWindow->close();
    ASSERT_EQ(dashboard.count(), 1);
    EXPECT_FALSE(dashboard.at(0).at(0).toBool()) << "single server: the usage dashboard";
    // The dashboard opens under the top panel and closes at the next click.
    const Found dash = find(win, "dashboardPanel");
    ASSERT_NE(dash.item, nullptr);
    EXPECT_TRUE(dash.item->isVisible());
    EXPECT_DOUBLE_EQ(dash.rect.top(), top.rect.bottom());
    EXPECT_TRUE(QRectF(0, 0, win->width(), win->height()).contains(dash.rect));
    EXPECT_EQ(find(win, "dashboardTitle").item->property("text").toString(), QStringLiteral("Usage Dashboard"));
    QMetaObject::invokeMethod(find(win, "dashboardButton").item, "clicked");
    EXPECT_FALSE(dash.item->isVisible());

    // The feature buttons each ask for their feature by key; notifications
    // open the right panel on its live events, search opens the event-search
    // tab beside the main tab.
    QSignalSpy features(frame, SIGNAL(featureRequested(QString)));
    const char* const keys[] = {"manualRecord", "search", "ptz", "notification", "exportProgress", "layoutPaging"};
    QQuickItem* rightPanel = find(win, "rightPanel").item;
    QQuickItem* central = find(win, "centralArea").item;
    ASSERT_NE(rightPanel, nullptr);
    ASSERT_FALSE(rightPanel->isVisible());
    for (const char* key : keys) {
        const std::string name = std::string(key) + "Button";
        const Found b = find(win, name.c_str());
        ASSERT_NE(b.item, nullptr) << name;
        EXPECT_TRUE(b.item->isVisible()) << name;
        EXPECT_TRUE(top.rect.contains(b.rect)) << name;
        QMetaObject::invokeMethod(b.item, "clicked");
        ASSERT_EQ(features.count(), 1) << name;
        EXPECT_EQ(features.takeFirst().at(0).toString().toStdString(), key);
    }
    // Notifications came after search: back in the main tab, its right panel
    // open on the live events; the event-search tab stays in the row.
    EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("main"));
    EXPECT_TRUE(rightPanel->isVisible());
    EXPECT_EQ(rightPanel->property("currentTab").toString(), QStringLiteral("alarm"));
    const Found eventTab = find(win, "tab_eventTab");
    ASSERT_NE(eventTab.item, nullptr);
    EXPECT_TRUE(find(win, "tabRow").rect.contains(eventTab.rect));
    QMetaObject::invokeMethod(find(win, "notificationButton").item, "clicked");
    EXPECT_FALSE(rightPanel->isVisible());
    // Search again: its tab, in place of the main tab's content.
    QMetaObject::invokeMethod(find(win, "searchButton").item, "clicked");
    EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("eventTab"));
    EXPECT_FALSE(central->isVisible()) << "the main tab's content under another tab";
    EXPECT_TRUE(find(win, "tabPage").item->isVisible());
    // Closing the active tab returns to the main tab.
    QMetaObject::invokeMethod(find(win, "closeTab_eventTab").item, "clicked");
    EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("main"));
    EXPECT_TRUE(central->isVisible());
    EXPECT_TRUE(waitFor([&] { return find(win, "tab_eventTab").item == nullptr; }, 3000)) << "tab kept";

    // Failover status area: the guard status of the connected server.
    auto* guard = qobject_cast<QArdunGuardServerInfo*>(ZoltDataService::instance()->guardServerInfoObject());
    ASSERT_NE(guard, nullptr);
    QQuickItem* failover = find(win, "failoverArea").item;
    ASSERT_NE(failover, nullptr);
    const struct {
        QArdunGuardServerInfo::GuardStatus status;
        const char* text;
    } guards[] = {{QArdunGuardServerInfo::GUARD_TAKEOVER, "Takeover"},
                  {QArdunGuardServerInfo::GUARD_NORMAL, "Protected"},
                  {QArdunGuardServerInfo::GUARD_NO_SET, "Unpaired"},
                  {QArdunGuardServerInfo::GUARD_WARNING_DISK, "Disk warning"},
                  {QArdunGuardServerInfo::GUARD_WARNING_NET, "Warning"},
                  {QArdunGuardServerInfo::GUARD_WARNING, "Warning"},
                  {QArdunGuardServerInfo::GUARD_UNKNOWN, ""}};
    for (const auto& g : guards) {
        guard->setOrvGuardStatus(g.status);
        EXPECT_EQ(find(win, "failoverText").item->property("text").toString().toStdString(), g.text) << g.status;
        EXPECT_EQ(failover->isVisible(), *g.text != 0) << g.status;
        if (failover->isVisible()) {
            EXPECT_TRUE(top.rect.contains(find(win, "failoverArea").rect)) << g.status;
        }
    }

    // More menu: About opens the about box.
    QObject* menu = win->findChild<QObject*>(QStringLiteral("moreMenu"));
    QQuickItem* about = find(win, "aboutDialog").item;
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(about, nullptr);
    QMetaObject::invokeMethod(find(win, "moreButton").item, "clicked");
    ASSERT_TRUE(menu->property("visible").toBool());
    QMetaObject::invokeMethod(menu, "activate", Q_ARG(QVariant, 0));
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_TRUE(about->isVisible());
    QMetaObject::invokeMethod(about, "close");
    EXPECT_FALSE(about->isVisible());

    // Log out from the menu: back to the login dialog.
    QObject* login = win->findChild<QObject*>(QStringLiteral("loginLoader"));
    ASSERT_NE(login, nullptr);
    QMetaObject::invokeMethod(frame, "hideLoginDialog");
    ASSERT_FALSE(login->property("active").toBool());
    QMetaObject::invokeMethod(find(win, "moreButton").item, "clicked");
    // About, Help, Get logs, Firmware update (hidden off a Daros server), separator, Log Out.
    QMetaObject::invokeMethod(menu, "activate", Q_ARG(QVariant, 5));
    EXPECT_TRUE(waitFor([&] { return login->property("active").toBool(); }, 3000)) << "no login dialog";

    // Side panel: dragged sizes stay between its limits.
    QQuickItem* side = find(win, "sidePanel").item;
    ASSERT_NE(side, nullptr);
    const double narrowest = 220 + 2 * ZoltSetting::instance()->fontOffset();
    const struct {
        double asked, want;
    } widths[] = {{1000, 400}, {100, narrowest}, {300, 300}};
    for (const auto& w : widths) {
        QMetaObject::invokeMethod(side, "resizeTo", Q_ARG(QVariant, w.asked));
        EXPECT_DOUBLE_EQ(side->width(), w.want) << w.asked;
    }

    // Full screen: hidden until the mouse reaches the top edge, then slid in
    // over the content; gone again when the mouse leaves.
    QCursor::setPos(600, 500);
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::FullScreen; }, 5000));
    // Each slide is half a second of animation frames, slower on a busy machine.
    ASSERT_TRUE(waitFor([&] { return !top.item->isVisible(); }, 5000));
    QCursor::setPos(600, 3);
    EXPECT_TRUE(waitFor([&] { return top.item->isVisible() && top.item->y() == 0; }, 5000))
        << "y " << top.item->y();
    QCursor::setPos(600, 500);
    EXPECT_TRUE(waitFor([&] { return !top.item->isVisible(); }, 5000));
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return win->visibility() != QWindow::FullScreen; }, 5000));
    EXPECT_TRUE(waitFor([&] { return top.item->isVisible() && top.item->y() == 0; }, 2000));
}

// The top panel's window controls: maximised and windowed, full screen and
// back to the state before it. Full screen hides the panels, hands the grid
// the keyboard and locks its cells; leaving restores both.
TEST(ShellTopPanel, WindowModesReturnToTheStateBeforeFullScreen)
{
    SKIP_WITHOUT_X();
    QQuickWindow* win = topWindow("appwin");
    ASSERT_NE(win, nullptr) << "needs the main window of the screenshot test";
    QQuickItem* panel = find(win, "topPanel").item;
    QQuickItem* side = find(win, "sidePanel").item;
    QQuickItem* timeline = find(win, "timelinePanel").item;
    ASSERT_NE(panel, nullptr);
    // The panel's own controls: popups' title bars have buttons of the same names.
    QQuickItem* fullButton = orvtest::itemInTree(panel, QLatin1String("fullScreenButton"));
    QQuickItem* maxButton = orvtest::itemInTree(panel, QLatin1String("maximizeButton"));
    ASSERT_TRUE(side && timeline && fullButton && maxButton);
    ASSERT_TRUE(fullButton->isVisible() && maxButton->isVisible());
    QQuickItem* central = find(win, "centralArea").item;
    ASSERT_NE(central, nullptr);
    auto* grid = central->findChild<ZoltDynamicGridView*>();
    ASSERT_NE(grid, nullptr);
    const auto click = [](QQuickItem* b) { QMetaObject::invokeMethod(b, "clicked"); };
    const auto fullScreen = [&] { return panel->property("isWindowFullscreen").toBool(); };
    ASSERT_FALSE(fullScreen());

    const QRect windowed(120, 90, 1300, 820);
    const struct {
        bool maximized;
        QWindow::Visibility before;
    } cases[] = {{false, QWindow::Windowed}, {true, QWindow::Maximized}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximized ? "from maximised" : "from windowed");
        // Windowed at a known place, then maximised by the control if asked.
        if (panel->property("isWindowMaximized").toBool())
            click(maxButton);
        ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::Windowed; }, 5000));
        win->setGeometry(windowed);
        ASSERT_TRUE(waitFor([&] { return win->geometry() == windowed; }, 5000)) << text(win->geometry());
        if (c.maximized) {
            click(maxButton);
            ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::Maximized; }, 5000));
            EXPECT_EQ(maxButton->property("tooltip").toString(), QStringLiteral("Restore Down"));
        }
        click(fullButton);
        ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::FullScreen; }, 5000));
        EXPECT_TRUE(fullScreen());
        EXPECT_EQ(fullButton->property("tooltip").toString(), QStringLiteral("Exit Full Screen"));
        EXPECT_TRUE(waitFor([&] { return !panel->isVisible() && !side->isVisible(); }, 5000));
        EXPECT_FALSE(timeline->isVisible());
        EXPECT_TRUE(grid->fullScreenMode());
        EXPECT_TRUE(grid->isSelectLocked());
        EXPECT_TRUE(grid->hasFocus()) << "the grid takes the keyboard";
        EXPECT_EQ(panel->property("windowedGeometry").toRect(), windowed);
        EXPECT_EQ(panel->property("isWindowMaximized").toBool(), c.maximized);

        // The control again (it shows in the panel that slides in): back to
        // the state before, panels shown, the grid unlocked.
        click(fullButton);
        ASSERT_TRUE(waitFor([&] { return win->visibility() == c.before; }, 5000)) << win->visibility();
        EXPECT_FALSE(fullScreen());
        EXPECT_TRUE(waitFor([&] { return panel->isVisible() && side->isVisible() && timeline->isVisible(); }, 3000));
        EXPECT_FALSE(grid->fullScreenMode());
        EXPECT_FALSE(grid->isSelectLocked()) << "no locked view in the grid";
        EXPECT_EQ(fullButton->property("tooltip").toString(), QStringLiteral("Full Screen"));
        if (!c.maximized) {
            EXPECT_TRUE(waitFor([&] { return win->geometry() == windowed; }, 5000)) << text(win->geometry());
        }
    }
    // Maximize in full screen leaves it for the maximised state; Restore Down
    // then returns to the windowed rectangle.
    click(fullButton);
    ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::FullScreen; }, 5000));
    click(maxButton);
    ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::Maximized; }, 5000));
    EXPECT_FALSE(fullScreen());
    EXPECT_TRUE(waitFor([&] { return panel->isVisible() && side->isVisible(); }, 3000));
    click(maxButton);
    ASSERT_TRUE(waitFor([&] { return win->visibility() == QWindow::Windowed; }, 5000));
    EXPECT_FALSE(panel->property("isWindowMaximized").toBool());
}

// The translation pipeline: every language the client offers is compiled into
// the resources, and a dialog's wrapped text follows a translation compiled
// from a test source with one changed text. (The shipped sources carry the
// English texts only, so they cannot show a switch.)
TEST(ShellTranslations, DialogTextFollowsAnInstalledTranslation)
{
    SKIP_WITHOUT_X();
    for (const char* lang : {"zh_CN", "zh_TW", "de", "cs", "da", "el", "fi", "es", "en", "fa", "fr", "hu", "it",
                             "ja", "ko", "nl", "nb", "pl", "pt", "ru", "ro", "th", "sv", "tr", "vi"}) {
        const QString name = QStringLiteral(":/opc_%1.qm").arg(QLatin1String(lang));
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
        QTranslator shipped;
        EXPECT_TRUE(shipped.load(name)) << name.toStdString();
    }
#ifndef ORV_TEST_QM
    GTEST_SKIP() << "lrelease was not found at configure time";
#else
    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/dialog/ConfirmDialog.qml")));
    std::unique_ptr<QObject> dialog(component.create());
    ASSERT_TRUE(dialog) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(dialog.get());
    ASSERT_NE(window, nullptr);
    window->show();
    QObject* cancel = window->findChild<QObject*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->property("text").toString(), QStringLiteral("Cancel"));

    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(ORV_TEST_QM)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    g_engine->retranslate();
    EXPECT_TRUE(waitFor([&] { return cancel->property("text").toString() == QStringLiteral("Abbrechen"); }, 2000))
        << cancel->property("text").toString().toStdString();
    // A text the test translation leaves out stays English.
    EXPECT_EQ(dialog->property("okBtnText").toString(), QStringLiteral("OK"));

    QCoreApplication::removeTranslator(&translator);
    g_engine->retranslate();
    EXPECT_TRUE(waitFor([&] { return cancel->property("text").toString() == QStringLiteral("Cancel"); }, 2000));
    window->hide();
#endif
}

// Every built-in shader compiles on a real OpenGL driver (Mesa on the X
// server): the 36 colour-conversion fragment sources with the defines a
// renderer prepends, and the face-blur pixelation pair, linked.
TEST(ShellShaders, EveryBuiltInShaderCompiles)
{
    SKIP_WITHOUT_X();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create()) << "no OpenGL context on the X server";
    ASSERT_TRUE(context.makeCurrent(&surface));
    // The renderer's defines: the chroma coordinate mapping and, for the
    // rectangle textures, the extension that declares them.
    const QByteArray prelude("#extension GL_ARB_texture_rectangle : enable\n#define uv_coord(c) (c)\n");
    const auto& tables = orv::constants::fragmentShaderTables();
    for (int t = 0; t < int(tables.size()); ++t)
        for (int v = 0; v < 4; ++v) {
            QOpenGLShader shader(QOpenGLShader::Fragment);
            EXPECT_TRUE(shader.compileSourceCode(prelude + tables[t][v]))
                << "table " << t + 1 << " variant " << v << ": " << shader.log().toStdString();
        }
    QOpenGLShaderProgram mosaic;
    ASSERT_TRUE(mosaic.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/mosaic.vert")))
        << mosaic.log().toStdString();
    ASSERT_TRUE(mosaic.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/mosaic.frag")))
        << mosaic.log().toStdString();
    EXPECT_TRUE(mosaic.link()) << mosaic.log().toStdString();
    for (const char* uniform : {"qt_Matrix", "videoTexture", "texSize", "blockSize"})
        EXPECT_GE(mosaic.uniformLocation(uniform), 0) << uniform;
    context.doneCurrent();
}

} // namespace
