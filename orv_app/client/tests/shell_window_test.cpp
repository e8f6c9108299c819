// The window shell as start-up builds it: qrc:/main.qml loaded on an engine
// carrying the whole registry, the main window's platform probe and update
// check against the server simulator (plain HTTP and HTTPS with a pinned
// certificate), and the shell's scripts.

// The shell runs on a QGuiApplication: QtTest's input helpers must not take
// the application for a QApplication.
#undef QT_WIDGETS_LIB

#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "discovery/localmultiservercontrol.h"
#include "serverobjects/qardunview.h"
#include "registry/qmlregistry.h"
#include "settings/zoltsetting.h"

#include "QLogFile.h"
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSValue>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QPointer>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <functional>

namespace {

QTemporaryDir* g_home = nullptr;
QGuiApplication* g_app = nullptr;
QQmlApplicationEngine* g_engine = nullptr;
QStringList g_qmlWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && text.contains(QLatin1String("qrc:/")))
        g_qmlWarnings << text;
    fprintf(stderr, "%s\n", qPrintable(text));
}

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        const QString h = g_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (h + "/run").toLocal8Bit());
        qputenv("QML_XHR_ALLOW_FILE_READ", "1");
        static int argc = 1;
        static char a0[] = "shell_window_test";
        static char* argv[] = {a0, nullptr};
        g_app = new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        qInstallMessageHandler(collectWarnings);

        // The start-up order of the client: aliases, engine, GlobalData, registry.
        orv::registry::registerQt5CompatModules();
        g_engine = new QQmlApplicationEngine;
        ASSERT_TRUE(GlobalData::instance()->init(g_engine));
        orv::registry::registerAll(g_engine, false);
        g_engine->setNetworkAccessManagerFactory(ZoltDataService::instance()->networkAccessManagerFactory());
    }
    // The client's own shutdown order: data service, GlobalData, engine.
    void TearDown() override
    {
        ZoltDataService::instance()->shutdown();
        GlobalData::instance()->close();
        delete g_engine;
        g_engine = nullptr;
        qInstallMessageHandler(nullptr);
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

using orvtest::waitFor;

QQuickWindow* topWindow(const char* objectName)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String(objectName))
            return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

QQuickItem* item(QObject* root, const char* objectName)
{
    return root ? root->findChild<QQuickItem*>(QLatin1String(objectName)) : nullptr;
}

// The main window, loading qrc:/main.qml the first time.
QQuickWindow* mainWindow()
{
    static QQuickWindow* win = [] {
        g_qmlWarnings.clear();
        g_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
        QQuickWindow* w = nullptr;
        waitFor([&] { return (w = topWindow("appwin")) && w->isVisible(); }, 20000);
        return w;
    }();
    return win;
}

QVariant evalInRoot(const QString& expression)
{
    QQmlExpression e(g_engine->rootContext(), nullptr, expression);
    return e.evaluate();
}

TEST(ShellWindow, SplashGivesWayToTheMainWindowWithItsPanels)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr) << "the main window did not appear";
    QQuickWindow* splash = topWindow("splashWindow");
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(waitFor([&] { return !splash->isVisible(); }, 5000)) << "the splash stayed open";
    EXPECT_EQ(splash->size(), QSize(422, 115));

    // Every QML problem of the shell shows as a warning naming its document;
    // the login dialog belongs to the login feature, which is not part of the shell.
    QStringList unexpected;
    for (const QString& w : g_qmlWarnings)
        if (!w.contains(QLatin1String("LoginDialog.qml")))
            unexpected << w;
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(win->title(), GlobalData::instance()->clientName());
    // At least the minimum size, unless the screen itself is smaller (the
    // offscreen screen is 800 x 600) and the window was maximised onto it.
    const QSize screen = win->screen()->availableGeometry().size();
    EXPECT_GE(win->width(), qMin(1024, screen.width()));
    EXPECT_GE(win->height(), qMin(720, screen.height()));
    EXPECT_EQ(win->minimumSize(), QSize(1024, 720));
    EXPECT_EQ(win->color(), QColor(QStringLiteral("#33393f")));
    EXPECT_EQ(GlobalData::instance()->mainWindow(), win);
    // The grid's walkie-talkie talks report to the window's own talk panel.
    QObject* talkPanel = win->property("twoWayTalkPanel").value<QObject*>();
    ASSERT_NE(talkPanel, nullptr);
    EXPECT_EQ(talkPanel->objectName(), QStringLiteral("twoWayTalkPanel"));
    EXPECT_FALSE(talkPanel->property("visible").toBool());

    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    QQuickItem* top = item(frame, "topPanel");
    QQuickItem* side = item(frame, "sidePanel");
    QQuickItem* central = item(frame, "centralArea");
    QQuickItem* timeline = item(frame, "timelinePanel");
    QQuickItem* right = item(frame, "rightPanel");
    QQuickItem* backdrop = item(frame, "loginBackdrop");
    QQuickItem* tabs = item(frame, "tabRow");
    for (QQuickItem* i : {top, side, central, timeline, right, backdrop, tabs})
        ASSERT_NE(i, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_DOUBLE_EQ(top->width(), frame->width());
    EXPECT_TRUE(side->isVisible());
    const int fontOffset = ZoltSetting::instance()->property("fontOffset").toInt();
    EXPECT_GE(side->width(), 220 + 2 * fontOffset);
    EXPECT_LE(side->width(), 400);
    EXPECT_FALSE(right->isVisible()) << "the right panel is hidden by default";
    // Logged out: the backdrop covers the whole frame.
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(backdrop->size(), frame->size());
    // The row of tabs under the top panel; the central area under it, between
    // the side panel and the right edge, above the timeline.
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_DOUBLE_EQ(tabs->y(), top->height());
    EXPECT_DOUBLE_EQ(central->x(), side->width());
    EXPECT_DOUBLE_EQ(central->width() + side->width(), frame->width());
    if (timeline->isVisible()) {
        EXPECT_DOUBLE_EQ(central->height() + timeline->height(), frame->height() - top->height() - tabs->height());
    }
    // The grid asks the timeline panel for smart search and the playback
    // stream; the panel has both (the timeline itself is not built).
    QQuickItem* grid = item(central, "dynamicGridView");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->property("timelinePanel").value<QObject*>(), timeline);
    EXPECT_TRUE(QMetaObject::invokeMethod(timeline, "showSmartSearchForChannel", Q_ARG(QVariant, "ch1")));
    EXPECT_TRUE(QMetaObject::invokeMethod(timeline, "selectStreamId", Q_ARG(QVariant, 1)));
    QQuickItem* empty = item(central, "emptyViewInfo");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
}

// A click the dim overlay swallows is a line of the debug log (the client's
// own log file); the operator's history log does not hear of it.
TEST(ShellWindow, SwallowedOverlayClickIsADebugLine)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win, 5000));
    QQuickItem* overlay = item(win, "dimOverlay");
    ASSERT_NE(overlay, nullptr);
    const QString debugLog = QLogFile::currentDebugLogPath();
    ASSERT_FALSE(debugLog.isEmpty());
    const auto overlayLines = [&debugLog] {
        if (const auto log = QLogFile::debugLog())
            log->flush();
        QFile f(debugLog);
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.contains("[bgOverlay] click swallowed"))
                    out << QString::fromUtf8(line);
        return out;
    };
    const qsizetype before = overlayLines().size();
    QStringList history;
    GlobalData::Hooks hooks;
    hooks.writeHistoryLine = [&history](const QString& line) { history << line; };
    GlobalData::setHooks(hooks);
    GlobalData::instance()->setShowBgOverlay(true);
    const bool shown = waitFor([&] { return overlay->isVisible(); }, 5000);
    if (shown)
        QTest::mouseClick(win, Qt::LeftButton, {}, overlay->mapToScene(QPointF(10, overlay->height() - 10)).toPoint());
    const bool logged = shown && waitFor([&] { return overlayLines().size() > before; }, 5000);
    GlobalData::instance()->setShowBgOverlay(false);
    GlobalData::setHooks({});
    ASSERT_TRUE(shown);
    ASSERT_TRUE(logged) << "the swallowed click is not in " << debugLog.toStdString();
    EXPECT_TRUE(overlayLines().constLast().contains(QLatin1String("showBgOverlay: true")))
        << overlayLines().constLast().toStdString();
    EXPECT_TRUE(history.filter(QStringLiteral("[bgOverlay]")).isEmpty()) << history.join('\n').toStdString();
}

TEST(ShellWindow, EveryContextPropertyResolvesAndAudioObjectsFollowTheSetting)
{
    ASSERT_NE(mainWindow(), nullptr);
    const char* objects[] = {"globalData",         "setting",          "dataService",      "oauthManager",
                             "tethraP2PManager",   "searchLanManager", "voiceInputHelper", "webHeaderInterceptor", "webPagePolicy",
                             "serverQrCodeHelper", "qTranslator"};
    for (const char* name : objects)
        EXPECT_EQ(evalInRoot(QStringLiteral("typeof %1 === 'object' && %1 !== null").arg(QLatin1String(name))),
                  QVariant(true))
            << name;
    EXPECT_EQ(evalInRoot(QStringLiteral("qt6Runtime === true && translatorPlatform === true")), QVariant(true));
    EXPECT_EQ(evalInRoot(QStringLiteral("analyticsFeatureEnabled")), QVariant(true));
    EXPECT_EQ(g_engine->rootContext()->contextProperty(QStringLiteral("globalData")).value<QObject*>(),
              GlobalData::instance());
    EXPECT_EQ(g_engine->rootContext()->contextProperty(QStringLiteral("dataService")).value<QObject*>(),
              ZoltDataService::instance());
    EXPECT_EQ(g_engine->rootContext()->contextProperty(QStringLiteral("qTranslator")).value<QObject*>()->parent(),
              g_engine);

    const char* audio[] = {"audioAlert", "audioStt", "sttManager", "audioSed"};
    ZoltSetting* setting = ZoltSetting::instance();
    ASSERT_FALSE(setting->enableAudioIntel());
    for (const char* name : audio)
        EXPECT_FALSE(g_engine->rootContext()->contextProperty(QLatin1String(name)).isValid()) << name;

    setting->setEnableAudioIntel(true);
    for (const char* name : audio)
        EXPECT_NE(g_engine->rootContext()->contextProperty(QLatin1String(name)).value<QObject*>(), nullptr) << name;
    QObject* manager = g_engine->rootContext()->contextProperty(QStringLiteral("sttManager")).value<QObject*>();
    EXPECT_EQ(manager->parent(), g_engine);

    // Toggling again reuses the one manager.
    setting->setEnableAudioIntel(false);
    setting->setEnableAudioIntel(true);
    EXPECT_EQ(g_engine->rootContext()->contextProperty(QStringLiteral("sttManager")).value<QObject*>(), manager);
    int managers = 0;
    for (QObject* child : g_engine->children())
        if (qstrcmp(child->metaObject()->className(), manager->metaObject()->className()) == 0)
            ++managers;
    EXPECT_EQ(managers, 1);
    setting->setEnableAudioIntel(false);
}

TEST(ShellWindow, TranslatorTypeIsRefusedWithItsReason)
{
    ASSERT_NE(mainWindow(), nullptr);
    QQmlComponent c(g_engine);
    c.setData("import com.zolt.translator 1.0\nZoltTranslator {}\n", QUrl(QStringLiteral("qrc:/t.qml")));
    std::unique_ptr<QObject> o(c.create());
    EXPECT_FALSE(o);
    EXPECT_TRUE(
        c.errorString().contains(QStringLiteral("ZoltTranslator is provided as the qTranslator context property")))
        << c.errorString().toStdString();
}

TEST(ShellWindow, FirstViewRestoresTheSavedLayoutAndMarksTheLogin)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    ZoltDataService* ds = ZoltDataService::instance();
    ZoltSetting* setting = ZoltSetting::instance();
    // The quick-start step, which would wait for its dialog, is tested on its own.
    setting->setProperty("showQuickStart", false);

    // Without view data nothing is chosen.
    ds->setProperty("viewDataReady", false);
    win->setProperty("initViewed", false);
    setting->setProperty("restoreState", QStringLiteral(R"("type":"layout","id":"13_4","sequ":"1")"));
    QMetaObject::invokeMethod(frame, "initView");
    EXPECT_FALSE(win->property("initViewed").toBool());

    // A layout with its tour running comes back as it was, and the restore
    // state is used up (this start is no relaunch).
    ds->setProperty("viewDataReady", true);
    QMetaObject::invokeMethod(frame, "initView");
    EXPECT_TRUE(win->property("initViewed").toBool());
    EXPECT_TRUE(ds->property("justLoggedIn").toBool());
    EXPECT_EQ(ds->restoreJSON(), QStringLiteral(R"("type":"layout","id":"13_4","sequ":"1")"));
    EXPECT_EQ(setting->property("restoreState").toString(), QString());
    EXPECT_TRUE(frame->property("sequentialRunning").toBool());

    // The first view starts the post-login sequence, ending in the storage warnings.
    ASSERT_TRUE(waitFor([&] { return win->property("postLoginSteps").toStringList().size() >= 4; }, 3000));
    QStringList steps = win->property("postLoginSteps").toStringList();
    EXPECT_EQ(steps.last(), QStringLiteral("storage"));
    EXPECT_TRUE(steps.contains(QStringLiteral("timezone")));
    EXPECT_TRUE(steps.contains(QStringLiteral("hevc"))); // not a Duvra display
    EXPECT_LT(steps.indexOf(QStringLiteral("timezone")), steps.indexOf(QStringLiteral("hevc")));

    // Clearing initViewed ends the just-logged-in period at once.
    win->setProperty("initViewed", false);
    EXPECT_FALSE(ds->property("justLoggedIn").toBool());
    ds->setProperty("viewDataReady", false);
    ds->setRestoreJSON(QString());
}

// "Yes" to the all-camera offer saves the views of every 16 cameras and opens
// the first on the grid.
TEST(ShellWindow, AllCameraOfferMakesTheViewsAndOpensTheFirst)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QObject* offer = frame ? frame->findChild<QObject*>(QStringLiteral("allCameraOffer")) : nullptr;
    QQuickItem* grid = item(win, "dynamicGridView");
    ASSERT_TRUE(offer && grid);
    ZoltDataService* ds = ZoltDataService::instance();
    const QStringList before = ds->getViewIdList();
    QStringList cameras;
    for (int i = 0; i < 17; ++i)
        cameras << QStringLiteral("cam%1").arg(i);
    offer->setProperty("cameras", cameras);
    QMetaObject::invokeMethod(offer, "accepted");
    QMap<QString, QString> made; // name -> id
    for (const QString& id : ds->getViewIdList())
        if (!before.contains(id))
            made.insert(ds->getViewById(id)->viewName(), id);
    EXPECT_EQ(QStringList({"All Cameras", "All Cameras 2"}), made.keys());
    EXPECT_EQ(made.value("All Cameras"), grid->property("activeViewId").toString());
    for (const QString& id : made)
        ds->removeView(id);
    waitFor([] { return false; }, 50);
}

// In the local multi-server mode the first member coming up behind a shown
// tile marks the login and, 3 s later, offers to reload the view; "Reload"
// reloads the active view. Later members ask nothing; a logout in between
// drops the pending prompt, and the next login asks again.
TEST(ShellWindow, LocalMultiServerReloadPromptOncePerLogin)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QObject* offer = frame ? frame->findChild<QObject*>(QStringLiteral("allCameraOffer")) : nullptr;
    QQuickItem* grid = item(win, "dynamicGridView");
    auto* control = qobject_cast<QLocalMultiServerControl*>(ZoltDataService::instance()->localMultiServerControl());
    auto* prompt = frame ? frame->findChild<QQuickWindow*>(QStringLiteral("reloadViewPrompt")) : nullptr;
    ASSERT_TRUE(offer && grid && control && prompt);
    ZoltDataService* ds = ZoltDataService::instance();
    const QStringList before = ds->getViewIdList();
    offer->setProperty("cameras", QStringList{QStringLiteral("mcam0"), QStringLiteral("mcam1")});
    QMetaObject::invokeMethod(offer, "accepted");
    const QString viewId = grid->property("activeViewId").toString();
    ASSERT_FALSE(viewId.isEmpty());
    auto cleanup = qScopeGuard([&] {
        control->setIsAlreadyAutoReloadedView(false);
        for (const QString& id : ds->getViewIdList())
            if (!before.contains(id))
                ds->removeView(id);
    });
    control->setIsAlreadyAutoReloadedView(false);
    auto memberUp = [&] { QMetaObject::invokeMethod(grid, "localMutliAutonomyConnected"); };

    // The first member marks the login at once and asks 3 s later.
    QElapsedTimer clock;
    clock.start();
    memberUp();
    EXPECT_TRUE(control->isAlreadyAutoReloadedView());
    EXPECT_FALSE(prompt->isVisible());
    ASSERT_TRUE(waitFor([&] { return prompt->isVisible(); }, 6000));
    EXPECT_GE(clock.elapsed(), 2900);
    QQuickItem* button = orvtest::itemInTree(prompt->contentItem(), QStringLiteral("closeButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(prompt->property("text").toString(),
              QStringLiteral("The camera connection information has changed. Please reload to update the view."));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Reload"));

    // "Reload" empties the grid and loads the same view again.
    QSignalSpy viewChanges(grid, SIGNAL(activeViewIdChanged()));
    QMetaObject::invokeMethod(button, "clicked");
    EXPECT_TRUE(waitFor([&] { return !prompt->isVisible(); }, 5000));
    EXPECT_GE(viewChanges.count(), 2) << "the view was not unloaded and loaded again";
    EXPECT_EQ(grid->property("activeViewId").toString(), viewId);

    // Another member of the same login asks nothing.
    memberUp();
    waitFor([] { return false; }, 3500);
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_TRUE(control->isAlreadyAutoReloadedView());

    // A new login asks again; a logout before the prompt is due drops it.
    control->setIsAlreadyAutoReloadedView(false);
    memberUp();
    EXPECT_TRUE(control->isAlreadyAutoReloadedView());
    control->setIsAlreadyAutoReloadedView(false); // the logout clean-up
    waitFor([] { return false; }, 3500);
    EXPECT_FALSE(prompt->isVisible());
}

// The view panel's "Customize" answer opens an empty area of width x height
// cells; the camera panel's "Add web page" and a web tile's "Edit" open the
// editor, empty or on that tile.
TEST(ShellWindow, ReferenceGridAndWebEditorAreOpenedFromThePanels)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* grid = item(win, "dynamicGridView");
    QQuickItem* side = item(win, "sidePanel");
    ASSERT_TRUE(frame && grid && side);
    QObject* views = side->property("viewList").value<QObject*>();
    QObject* cameras = side->property("cameraList").value<QObject*>();
    ASSERT_TRUE(views && cameras);
    auto inserted = [&](bool row, int x, int y) {
        bool r = false;
        QMetaObject::invokeMethod(grid, "isRowColInserted", Q_RETURN_ARG(bool, r), Q_ARG(bool, row),
                                  Q_ARG(QPoint, QPoint(x, y)));
        return r;
    };
    // Width 9, height 7: columns 0 to 8 and rows 0 to 6 open.
    ASSERT_FALSE(inserted(false, 8, 0));
    ASSERT_FALSE(inserted(true, 0, 6));
    QMetaObject::invokeMethod(views, "seperateView", Q_ARG(int, 8), Q_ARG(int, 6));
    EXPECT_TRUE(inserted(false, 8, 0));
    EXPECT_TRUE(inserted(true, 0, 6));
    EXPECT_TRUE(inserted(false, 0, 0));
    EXPECT_TRUE(inserted(true, 0, 0));
    EXPECT_FALSE(inserted(true, 0, 8)) << "the width went to the rows";
    QMetaObject::invokeMethod(grid, "deleteRowCol", Q_ARG(bool, false), Q_ARG(QPoint, QPoint(8, 0)));
    QMetaObject::invokeMethod(grid, "deleteRowCol", Q_ARG(bool, true), Q_ARG(QPoint, QPoint(0, 6)));

    QObject* loader = frame->findChild<QObject*>(QStringLiteral("webEditorLoader"));
    ASSERT_NE(loader, nullptr);
    QMetaObject::invokeMethod(cameras, "addWebBrowser");
    QObject* editor = loader->property("item").value<QObject*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(waitFor([&] { return editor->property("visible").toBool(); }, 10000));
    EXPECT_EQ(editor->property("targetItem").value<QObject*>(), nullptr);
    QMetaObject::invokeMethod(editor, "close");
    EXPECT_TRUE(waitFor([&] { return !editor->property("visible").toBool(); }, 10000));
}

QObject* secondary(QObject* win, int slot)
{
    QVariant r;
    QMetaObject::invokeMethod(win, "secondaryWindow", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, slot));
    return r.value<QObject*>();
}

TEST(ShellWindow, SecondaryWindowHidesOnManualCloseAndGoesWhenItsScreenIsGone)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QVariant slot;
    QQuickWindow* waiting = win->findChild<QQuickWindow*>(QStringLiteral("waitingDialog"));
    ASSERT_NE(waiting, nullptr);
    QSignalSpy waitingShown(waiting, &QWindow::visibleChanged);
    QMetaObject::invokeMethod(win, "openSecondaryWindow", Q_RETURN_ARG(QVariant, slot));
    ASSERT_EQ(slot.toInt(), 0);
    // The waiting dialog stands while the window builds, and goes once it is built.
    ASSERT_GE(waitingShown.count(), 1);
    EXPECT_TRUE(waitingShown.at(0).at(0).toBool());
    EXPECT_EQ(waiting->property("text").toString(), QStringLiteral("Initializing the secondary screen..."));
    QQuickWindow* sub = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            sub = qobject_cast<QQuickWindow*>(secondary(win, 0));
            return sub && sub->property("frame").value<QObject*>() && sub->isVisible();
        },
        10000));
    EXPECT_TRUE(waitFor([&] { return !waiting->isVisible(); }, 3000));
    QObject* subFrame = sub->property("frame").value<QObject*>();
    EXPECT_TRUE(subFrame->property("isSubWindowFrame").toBool());
    EXPECT_FALSE(subFrame->property("rightPanelVisible").toBool());
    EXPECT_EQ(sub->minimumWidth(), 1024 + 80 * qMax(0, GlobalData::instance()->gpuCount() - 1));

    // Closed by the operator: hidden, kept, and shown again by the next open.
    QSignalSpy closing(sub, SIGNAL(closingSubWindow(QString)));
    QMetaObject::invokeMethod(sub, "close");
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).toString(), QStringLiteral("manual"));
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(secondary(win, 0), sub);
    QMetaObject::invokeMethod(win, "openSecondaryWindow", Q_RETURN_ARG(QVariant, slot));
    EXPECT_EQ(slot.toInt(), 0);
    EXPECT_TRUE(sub->isVisible());

    // Its screen no longer exists: closed with that reason and torn down.
    sub->setProperty("screenIndex", QGuiApplication::screens().size() + 3);
    QMetaObject::invokeMethod(sub, "checkScreen");
    ASSERT_EQ(closing.count(), 2);
    EXPECT_EQ(closing.at(1).at(0).toString(), QStringLiteral("screen_removed"));
    EXPECT_TRUE(waitFor([&] { return secondary(win, 0) == nullptr; }, 5000));
}

// The view tools are hosted: the first content loads the display-assignment
// view, whose screen list feeds the secondary windows and the camera tab's
// video wall editor; a manual close clears and saves the screen's target; a
// secondary window reloads its entry; the camera panel opens the
// time-divided window.
TEST(ShellWindow, ViewToolsAreHostedAndTheirOpenersOpenThem)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    ZoltDataService* ds = ZoltDataService::instance();
    ZoltSetting::instance()->setProperty("showQuickStart", false);
    ds->setProperty("viewDataReady", true);
    QMetaObject::invokeMethod(frame, "initView");
    ds->setProperty("viewDataReady", false);
    QObject* tvWall = frame->findChild<QObject*>(QStringLiteral("tvWallView"));
    ASSERT_NE(tvWall, nullptr);
    QObject* view = tvWall->property("item").value<QObject*>();
    ASSERT_NE(view, nullptr) << "the first content loads the display-assignment view";
    EXPECT_EQ(view->objectName(), QStringLiteral("multiScreenEditView"));
    QObject* screens = frame->property("screenListModel").value<QObject*>();
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->property("count").toInt(), QGuiApplication::screens().size());

    // A target set in the view is what the frame hands a secondary window.
    auto js = [&](QObject* o, const QString& e) {
        QQmlExpression x(qmlContext(o), o, e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << x.error().toString().toStdString();
        return v;
    };
    js(frame, QStringLiteral("screenListModel.setProperty(0, 'targetType', 'view');"
                             "screenListModel.setProperty(0, 'targetID', 'v-42')"));
    EXPECT_EQ(js(frame, QStringLiteral("getTargetType(0)")).toString(), QStringLiteral("view"));
    EXPECT_EQ(js(frame, QStringLiteral("getTargetModel(0).targetID")).toString(), QStringLiteral("v-42"));
    EXPECT_TRUE(js(frame, QStringLiteral("getTargetModel(99) === null")).toBool());

    // The view's opener opens a secondary window, which the frame then finds
    // on its screen and which shows the screen's target.
    QVariant slot;
    QMetaObject::invokeMethod(view, "openSecondaryWindow", Q_ARG(int, 0), Q_ARG(QQuickItem*, nullptr));
    QQuickWindow* sub = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            sub = qobject_cast<QQuickWindow*>(secondary(win, 0));
            return sub && sub->property("frame").value<QObject*>() && sub->isVisible();
        },
        10000));
    EXPECT_EQ(js(frame, QStringLiteral("getActiveSubWindows(0)")).value<QObject*>(), sub);
    EXPECT_TRUE(js(frame, QStringLiteral("getActiveSubWindows(5) === null")).toBool());
    EXPECT_EQ(js(sub, QStringLiteral("screenTarget.targetID")).toString(), QStringLiteral("v-42"));
    QObject* subFrame = sub->property("frame").value<QObject*>();
    ASSERT_NE(subFrame, nullptr);
    EXPECT_TRUE(js(subFrame, QStringLiteral("typeof loadFromControl === 'function'")).toBool());
    EXPECT_EQ(js(subFrame, QStringLiteral("tvWallView.item")).value<QObject*>(), nullptr)
        << "a secondary window's frame has no view of its own";
    sub->setProperty("screenTarget", QVariantMap{{"targetType", "camera"}, {"targetID", "c-7"}});
    QMetaObject::invokeMethod(subFrame, "loadFromControl");
    EXPECT_EQ(subFrame->property("activeType").toString(), QStringLiteral("camera"));
    EXPECT_EQ(subFrame->property("activeId").toString(), QStringLiteral("c-7"));

    // Closed by the operator: the target is cleared and the assignments saved.
    // (A stale record stands for the old state: the save leaves no screen
    // but the primary one, which is never stored.)
    if (!GlobalData::instance()->isLocalDatabaseOpen()) {
        ASSERT_TRUE(GlobalData::instance()->createLocalDatabase()); // in the test's own home
    }
    const QString profile = ds->loginProfileGUID();
    ds->setLoginProfileGUID(QStringLiteral("P-screens"));
    ZoltSetting::instance()->saveSubWindows(ds->loginProfileGUID(), QStringLiteral("1,view,old;"));
    ASSERT_FALSE(ZoltSetting::instance()->loadSubWindows(ds->loginProfileGUID()).isEmpty());
    QMetaObject::invokeMethod(sub, "close");
    EXPECT_EQ(js(frame, QStringLiteral("getTargetType(0)")).toString(), QString());
    EXPECT_TRUE(ZoltSetting::instance()->loadSubWindows(ds->loginProfileGUID()).isEmpty());
    ds->setLoginProfileGUID(profile);
    // Shown again, it takes the cleared target; then it goes with its screen.
    QMetaObject::invokeMethod(win, "openSecondaryWindow", Q_RETURN_ARG(QVariant, slot));
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(js(sub, QStringLiteral("screenTarget.targetType")).toString(), QString());
    sub->setProperty("screenIndex", QGuiApplication::screens().size() + 3);
    QMetaObject::invokeMethod(sub, "checkScreen");
    EXPECT_TRUE(waitFor([&] { return secondary(win, 0) == nullptr; }, 5000));

    // The camera tab's video wall editor works on the frame's screen list.
    QMetaObject::invokeMethod(frame, "createCameraTab", Q_ARG(QVariant, QString()));
    QObject* tabLoader = frame->findChild<QObject*>(QStringLiteral("cameraTabLoader"));
    ASSERT_NE(tabLoader, nullptr);
    QObject* tab = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tab = tabLoader->property("item").value<QObject*>()) != nullptr; }, 5000));
    QObject* editor = tab->property("tvWallView").value<QObject*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("targetType").toString(), QStringLiteral("cameraTab"));
    EXPECT_EQ(editor->property("screenListModel").value<QObject*>(), screens);
    EXPECT_EQ(editor->property("wsServer").value<QObject*>(), frame->property("wsServer").value<QObject*>());
    QSignalSpy tabOpens(tab, SIGNAL(openSecondaryWindow(int, QVariant)));
    QMetaObject::invokeMethod(editor, "openSecondaryWindow", Q_ARG(int, 0), Q_ARG(QQuickItem*, nullptr));
    EXPECT_EQ(tabOpens.count(), 1) << "the editor's opener reaches the tab";
    ASSERT_TRUE(waitFor([&] { return secondary(win, 0) != nullptr; }, 5000)) << "and the frame opens the window";
    QObject* sub2 = secondary(win, 0);
    ASSERT_TRUE(waitFor([&] { return sub2->property("frame").value<QObject*>() != nullptr; }, 10000));
    sub2->setProperty("screenIndex", QGuiApplication::screens().size() + 3);
    QMetaObject::invokeMethod(sub2, "checkScreen");
    EXPECT_TRUE(waitFor([&] { return secondary(win, 0) == nullptr; }, 5000));
    QMetaObject::invokeMethod(frame, "removeTab", Q_ARG(QVariant, QStringLiteral("cameraTab")));

    // The camera panel's time-divided answer opens the window on that range.
    QQuickItem* side = item(win, "sidePanel");
    QObject* cameras = side ? side->property("cameraList").value<QObject*>() : nullptr;
    ASSERT_NE(cameras, nullptr);
    const QDateTime from = QDateTime::currentDateTime().addDays(-1);
    QMetaObject::invokeMethod(cameras, "requestTimeDividedPlayback", Q_ARG(QString, QStringLiteral("ch-1")),
                              Q_ARG(QDateTime, from), Q_ARG(QDateTime, from.addSecs(3600)), Q_ARG(int, 6));
    QObject* loader = win->findChild<QObject*>(QStringLiteral("timeDividedLoader"));
    ASSERT_NE(loader, nullptr);
    QQuickWindow* tool = loader->property("item").value<QQuickWindow*>();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->property("channelID").toString(), QStringLiteral("ch-1"));
    EXPECT_EQ(tool->property("count").toInt(), 6);
    EXPECT_EQ(js(tool, QStringLiteral("timeControl.duration")).toInt(), 3600);
    EXPECT_NEAR(tool->x() + tool->width() / 2.0, win->x() + win->width() / 2.0, 1.0) << "centred on the window";
    tool->close();
    EXPECT_TRUE(waitFor([&] { return !tool->isVisible(); }, 3000));
}

// The agent's two commands reach the window through the data service, and
// quitting tells the agent first with the link's shutdown action.
TEST(ShellWindow, AgentCommandsRaiseOrQuitAndQuittingTellsTheAgent)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    ZoltDataService* ds = ZoltDataService::instance();
    // Qt.quit lands in the spy instead of ending the test's application.
    QObject::disconnect(g_engine, &QQmlEngine::quit, QCoreApplication::instance(), nullptr);
    QSignalSpy quits(g_engine, &QQmlEngine::quit);

    win->hide();
    emit ds->agentCommand(ZoltWebSocketClient::MOVE_AP_TO_TOP);
    EXPECT_TRUE(waitFor([&] { return win->isVisible(); }, 3000));

    QSignalSpy sent(ds, &ZoltDataService::sendCommandToAgent);
    QMetaObject::invokeMethod(win, "quit");
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), int(ZoltWebSocketClient::AP_SHOTDOWN));
    EXPECT_EQ(quits.count(), 0) << "the quit timer waits for the agent";
    // The agent's answer quits at once and stops the pending timer.
    emit ds->agentCommand(ZoltWebSocketClient::GET_AP_SHOTDOWN);
    EXPECT_EQ(quits.count(), 1);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(quits.count(), 1);
}

TEST(ShellWindow, StorageWarningShowsOnceAndIgnoreSnoozesItForToday)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* top = item(frame, "topPanel");
    ASSERT_NE(top, nullptr);
    ZoltSetting::instance()->saveSnoozedHddWarnings(QString());
    QSignalSpy shown(top, SIGNAL(storageWarningRequested(QVariant)));
    QJSValue ctx = g_engine->toScriptValue(QVariantMap{
        {"multi", false},
        {"profileGUID", "P1"},
        {"servers", QVariantList{QVariantMap{
                        {"guid", "S1"},
                        {"name", "NVR"},
                        {"address", "10.0.0.5"},
                        {"isLogin", true},
                        {"issues", QVariantList{QVariantMap{{"type", "disk_error"}, {"name", "Disk 1"}}}}}}}});
    auto check = [&] {
        QVariant r;
        QMetaObject::invokeMethod(frame, "checkStorageWarnings", Q_RETURN_ARG(QVariant, r),
                                  Q_ARG(QVariant, QVariant::fromValue(ctx)));
        return r.toBool();
    };
    EXPECT_TRUE(check());
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FALSE(check()) << "the same issue again is not news";

    // The warning dialog shows the group under the server's name; its
    // "Remind me later" snoozes what it showed.
    auto* dialog = frame->findChild<QQuickWindow*>(QStringLiteral("hddWarningDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }, 10000));
    QQuickItem* server = orvtest::itemInTree(dialog->contentItem(), QStringLiteral("serverInfo"));
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->property("text").toString().startsWith(QStringLiteral("NVR (10.0.0.5)")))
        << server->property("text").toString().toStdString();
    QQuickItem* subtitle = orvtest::itemInTree(dialog->contentItem(), QStringLiteral("issueSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("Disk 1: Disk health abnormal"));
    QMetaObject::invokeMethod(orvtest::itemInTree(dialog->contentItem(), QStringLiteral("remindLaterButton")),
                              "clicked");
    EXPECT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 10000));
    const QJsonObject snoozed =
        QJsonDocument::fromJson(ZoltSetting::instance()->property("snoozedHddWarnings").toString().toUtf8()).object();
    EXPECT_EQ(snoozed.value("date").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(snoozed.value("items").toArray(), QJsonArray{QStringLiteral("P1:disk_error:Disk 1")});
    // A later start the same day (nothing remembered) stays quiet.
    top->setProperty("rememberedHealthIssues", QVariantList());
    EXPECT_FALSE(check());
    EXPECT_EQ(shown.count(), 1);
    ZoltSetting::instance()->saveSnoozedHddWarnings(QString());
}

// The frame hands the top panel's Manual Recording, PTZ and Layout Paging
// buttons to their screens: the two menus open under their buttons; PTZ
// without a PTZ tile in use says so.
TEST(ShellWindow, TopPanelButtonsOpenTheirScreens)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* top = item(frame, "topPanel");
    ASSERT_TRUE(frame && top);
    for (const char* key : {"manualRecord", "layoutPaging"}) {
        SCOPED_TRACE(key);
        auto* menu = top->findChild<QQuickItem*>(QString::fromLatin1(key) + QStringLiteral("Menu"));
        ASSERT_NE(menu, nullptr);
        QMetaObject::invokeMethod(frame, "topPanelAction", Q_ARG(QVariant, QString::fromLatin1(key)));
        EXPECT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 5000));
        QMetaObject::invokeMethod(menu, "close");
        EXPECT_TRUE(waitFor([&] { return !menu->property("opened").toBool(); }, 5000));
    }
    auto* notice = top->findChild<QObject*>(QStringLiteral("ptzMessage"));
    ASSERT_NE(notice, nullptr);
    QMetaObject::invokeMethod(frame, "topPanelAction", Q_ARG(QVariant, QStringLiteral("ptz")));
    EXPECT_TRUE(waitFor([&] { return notice->property("visible").toBool(); }, 5000)) << "no tile in use";
    QMetaObject::invokeMethod(notice, "close");
}

// "Get logs": the archive is asked for, a modal progress stays up while the
// logs are packed, then the outcome with a link to the archive; Cancel while
// it is written leaves no archive and shows nothing; a server log the server
// cannot give is refused with its text.
TEST(ShellWindow, GetLogsWritesTheChosenArchiveOrNoneWhenCancelled)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    QObject* flow = frame->findChild<QObject*>(QStringLiteral("logCollection"));
    ASSERT_NE(flow, nullptr);
    auto* chooser = flow->property("chooser").value<QObject*>();
    auto* progress = qobject_cast<QQuickWindow*>(flow->property("progress").value<QObject*>());
    auto* result = qobject_cast<QQuickWindow*>(flow->property("resultDialog").value<QObject*>());
    ASSERT_TRUE(chooser && progress && result);
    GlobalData* gd = GlobalData::instance();
    const QString logDir = gd->logDirPath();
    {
        QFile f(logDir + QStringLiteral("/collect_test.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("collected\n");
    }
    QTemporaryDir out;
    const auto call = [&](const char* method, const QVariant& a = QVariant()) {
        QVariant r;
        if (a.isValid())
            QMetaObject::invokeMethod(flow, method, Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(frame, method, Q_RETURN_ARG(QVariant, r));
        return r;
    };
    const auto resultText = [&] {
        QQuickItem* t = orvtest::itemInTree(result->contentItem(), QStringLiteral("messageText"));
        return t ? t->property("text").toString() : QString();
    };
    bool progressShown = false;
    const QMetaObject::Connection shownWhile = QObject::connect(progress, &QWindow::visibleChanged, [&](bool on) {
        progressShown = progressShown || (on && flow->property("running").toBool());
    });
    auto disconnectShown = qScopeGuard([&] { QObject::disconnect(shownWhile); });

    // The top panel's entry asks for the archive, offered in the export
    // folder of the settings, or the documents folder when none is set, under
    // a time-stamped name.
    ZoltSetting* setting = ZoltSetting::instance();
    const QString exportFolderBefore = setting->exportClientPath();
    auto restoreExportFolder = qScopeGuard([&] { setting->setExportClientPath(exportFolderBefore); });
    QTemporaryDir exportFolder;
    const QRegularExpression archiveName(QStringLiteral("^Logs_\\d{8}_\\d{6}\\.zip$"));
    for (const QString& folder : {exportFolder.path(), QString()}) {
        setting->setExportClientPath(folder);
        const QString offered = folder.isEmpty() ? gd->documentDirPath() : folder;
        ASSERT_TRUE(call("collectLogs").toBool());
        EXPECT_TRUE(chooser->property("visible").toBool());
        EXPECT_EQ(chooser->property("currentFolder").toUrl().toLocalFile(), offered);
        const QFileInfo file(chooser->property("selectedFile").toUrl().toLocalFile());
        EXPECT_EQ(file.absolutePath(), offered) << "the name is offered in the folder, not as the folder";
        EXPECT_TRUE(archiveName.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
        QMetaObject::invokeMethod(chooser, "reject");
    }
    const QString archive = out.filePath(QStringLiteral("client logs.zip"));
    ASSERT_TRUE(call("archiveChosen", QUrl::fromLocalFile(archive)).toBool());
    ASSERT_TRUE(waitFor([&] { return !flow->property("running").toBool(); }, 30000));
    EXPECT_EQ(flow->property("lastResult").toInt(), 1);
    EXPECT_TRUE(progressShown) << "the progress was up while the logs were packed";
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(QFileInfo(archive).size() > 0);
    ASSERT_TRUE(waitFor([&] { return result->isVisible(); }, 5000));
    EXPECT_TRUE(resultText().contains(QStringLiteral("The logs has been successfully downloaded.")))
        << resultText().toStdString();
    EXPECT_TRUE(resultText().contains(QUrl::fromLocalFile(archive).toString(QUrl::FullyEncoded)))
        << "a link to the archive: " << resultText().toStdString();
    result->close();

    // Cancel while the archive is written: incompressible logs keep the
    // writer busy long enough.
    QFile random(QStringLiteral("/dev/urandom"));
    ASSERT_TRUE(random.open(QIODevice::ReadOnly));
    for (int i = 0; i < 6; ++i) {
        QFile f(QStringLiteral("%1/big%2.log").arg(logDir).arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(random.read(16 << 20));
    }
    const QString cancelled = out.filePath(QStringLiteral("cancelled.zip"));
    progressShown = false;
    bool cancelPressed = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(cancelled) && progress->isVisible()) {
            poll.stop();
            cancelPressed = QMetaObject::invokeMethod(
                orvtest::itemInTree(progress->contentItem(), QStringLiteral("cancelButton")), "clicked");
        }
    });
    poll.start();
    ASSERT_TRUE(call("archiveChosen", QUrl::fromLocalFile(cancelled)).toBool());
    ASSERT_TRUE(waitFor([&] { return !flow->property("running").toBool(); }, 60000));
    poll.stop();
    for (int i = 0; i < 6; ++i)
        QFile::remove(QStringLiteral("%1/big%2.log").arg(logDir).arg(i));
    EXPECT_TRUE(cancelPressed);
    EXPECT_EQ(flow->property("lastResult").toInt(), -1);
    EXPECT_FALSE(QFile::exists(cancelled)) << "no archive is left behind";
    EXPECT_FALSE(progress->isVisible());
    orvtest::pump(100);
    EXPECT_FALSE(result->isVisible()) << "a cancelled collection shows no outcome";

    // A server log without the server's support is refused, nothing asked.
    ASSERT_FALSE(ZoltDataService::instance()->property("supportGetServerLogs").toBool());
    QVariant started;
    QMetaObject::invokeMethod(flow, "start", Q_RETURN_ARG(QVariant, started), Q_ARG(QVariant, false),
                              Q_ARG(QVariant, true), Q_ARG(QVariant, QVariant()));
    EXPECT_FALSE(started.toBool());
    ASSERT_TRUE(waitFor([&] { return result->isVisible(); }, 5000));
    EXPECT_TRUE(resultText().contains(QStringLiteral("Error. You need to upgrade the recording server.")))
        << resultText().toStdString();
    result->close();

    // From the settings' "Help us debug" the progress is the settings'
    // child: the settings stay open beneath it and modal after it.
    {
        QQmlExpression open(qmlContext(frame), frame, QStringLiteral("openSettings()"));
        open.evaluate();
        ASSERT_FALSE(open.hasError()) << open.error().toString().toStdString();
    }
    auto* settings = qobject_cast<QQuickWindow*>(
        frame->findChild<QObject*>(QStringLiteral("settingsLoader"))->property("item").value<QObject*>());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }, 5000));
    bool settingsStayed = true;
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] { settingsStayed = settingsStayed && settings->isVisible(); });
    QMetaObject::invokeMethod(settings, "getLogs", Q_ARG(bool, true), Q_ARG(bool, false));
    EXPECT_TRUE(chooser->property("visible").toBool());
    QMetaObject::invokeMethod(chooser, "reject");
    const QString fromSettings = out.filePath(QStringLiteral("from settings.zip"));
    during.start();
    ASSERT_TRUE(call("archiveChosen", QUrl::fromLocalFile(fromSettings)).toBool());
    ASSERT_TRUE(waitFor([&] { return !flow->property("running").toBool(); }, 30000));
    during.stop();
    EXPECT_EQ(flow->property("lastResult").toInt(), 1);
    EXPECT_TRUE(QFile::exists(fromSettings));
    EXPECT_TRUE(settingsStayed && settings->isVisible()) << "the progress closed the settings";
    EXPECT_EQ(gd->modalDialog(), settings);
    result->close();
    QMetaObject::invokeMethod(settings, "close");
    EXPECT_TRUE(waitFor([&] { return !settings->isVisible(); }, 5000));
    QFile::remove(logDir + QStringLiteral("/collect_test.log"));
}

// The window's item menu serves the camera panel's rows with the panel's
// sub-menus and requests, and opens for a view row through showMenu, whose
// requests reach the view panel.
TEST(ShellWindow, WindowsItemMenuServesThePanelsRows)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* side = item(win, "sidePanel");
    ASSERT_TRUE(frame && side);
    QObject* cameras = side->property("cameraList").value<QObject*>();
    QObject* views = side->property("viewList").value<QObject*>();
    auto* menu = frame->property("itemInfoMenu").value<QQuickItem*>();
    ASSERT_TRUE(cameras && views && menu);
    EXPECT_EQ(cameras->property("itemMenu").value<QObject*>(), menu);
    QObject* events = cameras->property("eventSettings").value<QObject*>();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(menu->property("eventSettingsMenu").value<QObject*>(), events->property("submenu").value<QObject*>());
    EXPECT_EQ(menu->property("moveToMenu").value<QObject*>(), cameras->property("moveToSubmenu").value<QObject*>());

    GlobalData* gd = GlobalData::instance();
    const bool debug = gd->property("enableDebug").toBool();
    gd->setProperty("enableDebug", true);
    QMetaObject::invokeMethod(cameras, "openItemMenu", Q_ARG(QVariant, QStringLiteral("ch-7")),
                              Q_ARG(QVariant, QStringLiteral("Lobby")), Q_ARG(QVariant, 20), Q_ARG(QVariant, false));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(menu->property("itemType").toString(), QStringLiteral("camera"));
    EXPECT_EQ(menu->property("itemID").toString(), QStringLiteral("ch-7"));
    // "Average time-Divided playback" opens the panel's dialog.
    QObject* row = menu->findChild<QObject*>(QStringLiteral("main_itemContextMenu_item_timeDividedPlayback"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("visible").toBool());
    QMetaObject::invokeMethod(row, "triggered");
    auto* timeDivided = cameras->findChild<QObject*>(QStringLiteral("cameraTimeDividedDialog"));
    ASSERT_NE(timeDivided, nullptr);
    EXPECT_TRUE(waitFor([&] { return timeDivided->property("visible").toBool(); }, 5000));
    EXPECT_EQ(timeDivided->property("channelID").toString(), QStringLiteral("ch-7"));
    timeDivided->setProperty("visible", false);
    gd->setProperty("enableDebug", debug);
    // Deleting goes to the panel's request (the home page's opener is the
    // camera tab test's).
    QSignalSpy deletes(cameras, SIGNAL(deleteCameraRequested(QString)));
    QMetaObject::invokeMethod(menu, "deleteCamera", Q_ARG(QString, QStringLiteral("ch-7")));
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes[0][0].toString(), QStringLiteral("ch-7"));
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }, 5000));

    // A view row through showMenu, at (10, 30) of the side panel.
    const QJSValue self = g_engine->toScriptValue(static_cast<QObject*>(menu));
    const QJSValue shown = self.property(QStringLiteral("showMenu"))
                               .callWithInstance(self, {g_engine->toScriptValue(static_cast<QObject*>(side)), 10, 30,
                                                        QStringLiteral("v-1"), QStringLiteral("Hall"), QStringLiteral("view"),
                                                        true, false, true, false, false, false});
    ASSERT_FALSE(shown.isError()) << shown.toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(menu->property("itemType").toString(), QStringLiteral("view"));
    EXPECT_TRUE(menu->property("isLocked").toBool());
    EXPECT_FALSE(menu->property("isLocal").toBool());
    EXPECT_TRUE(menu->property("modified").toBool());
    const QPointF at = side->mapToScene(QPointF(10, 30));
    // At the point's column (it may open upwards near the bottom).
    EXPECT_DOUBLE_EQ(menu->x(), at.x());
    QSignalSpy saves(views, SIGNAL(saveView(QString)));
    QSignalSpy discards(views, SIGNAL(discard(QString)));
    QMetaObject::invokeMethod(menu, "save");
    QMetaObject::invokeMethod(menu, "discard");
    ASSERT_EQ(saves.count(), 1);
    EXPECT_EQ(saves[0][0].toString(), QStringLiteral("v-1"));
    ASSERT_EQ(discards.count(), 1);
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); }, 5000));

    // An e-map row: the e-map list's menu is the frame's, and saving and
    // discarding go to the list's signals, not the view panel's.
    QObject* emaps = side->property("emapPanel").value<QObject*>();
    ASSERT_NE(emaps, nullptr);
    EXPECT_EQ(emaps->property("itemInfoMenu").value<QObject*>(), menu);
    const QJSValue emapShown = self.property(QStringLiteral("showMenu"))
                                   .callWithInstance(self, {g_engine->toScriptValue(static_cast<QObject*>(side)), 10, 30,
                                                            QStringLiteral("e-1"), QStringLiteral("Floor"),
                                                            QStringLiteral("emap"), false, false, true});
    ASSERT_FALSE(emapShown.isError()) << emapShown.toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
    EXPECT_TRUE(menu->property("isEmap").toBool());
    QSignalSpy emapSaves(emaps, SIGNAL(saveEMap(QString)));
    QSignalSpy emapDiscards(emaps, SIGNAL(discard(QString)));
    QMetaObject::invokeMethod(menu, "save");
    QMetaObject::invokeMethod(menu, "discard");
    ASSERT_EQ(emapSaves.count(), 1);
    EXPECT_EQ(emapSaves[0][0].toString(), QStringLiteral("e-1"));
    ASSERT_EQ(emapDiscards.count(), 1);
    EXPECT_EQ(emapDiscards[0][0].toString(), QStringLiteral("e-1"));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(discards.count(), 1);
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); }, 5000));
}

// The server-page tabs join the frame's tab row under their own titles and
// leave it when closed there.
TEST(ShellWindow, ServerPageTabsJoinTheTabRow)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* host = item(frame, "webViewTabs");
    ASSERT_TRUE(frame && host);
    QMetaObject::invokeMethod(host, "opened", Q_ARG(QString, QStringLiteral("webAITaskTab")),
                              Q_ARG(QString, QStringLiteral("AI Task")));
    EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("webAITaskTab"));
    const QVariantList tabs = frame->property("tabs").toList();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[1].toMap().value("title").toString(), QStringLiteral("AI Task"));
    QSignalSpy closed(host, SIGNAL(closed(QString)));
    QMetaObject::invokeMethod(frame, "removeTab", Q_ARG(QVariant, QStringLiteral("webAITaskTab")));
    EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("main"));
    EXPECT_EQ(frame->property("tabs").toList().size(), 1);
    EXPECT_EQ(closed.count(), 0) << "no page was open";
}

// The event screens' requests reach what the main window has for them: the
// event tab's playback and pop-up view, and the event cards' timestamp,
// export, pop-up view and toast.
TEST(ShellWindow, EventScreensRequestsReachTheirHosts)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    QQuickItem* right = item(frame, "rightPanel");
    QQuickItem* timeline = item(frame, "timelinePanel");
    ASSERT_TRUE(frame && right && timeline);
    auto js = [](QObject* o, const QString& e) {
        QQmlExpression x(qmlContext(o), o, e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << x.error().toString().toStdString();
        return v;
    };
    QSignalSpy played(right, SIGNAL(eventPlaybackRequested(QString, QVariant)));
    QSignalSpy popups(frame, SIGNAL(popupViewRequested(QString, QVariant)));

    // The event tab.
    QMetaObject::invokeMethod(frame, "createEventTab", Q_ARG(QVariant, QVariant()));
    QQuickItem* tabLoader = item(frame, "eventSearchLoader");
    ASSERT_TRUE(tabLoader);
    ASSERT_TRUE(waitFor([&] { return tabLoader->property("item").value<QObject*>() != nullptr; }, 10000));
    QObject* tab = tabLoader->property("item").value<QObject*>();
    js(tab, QStringLiteral("playbackRequested('ch-1', 1700000000000)"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).at(0).toString(), QStringLiteral("ch-1"));
    EXPECT_EQ(played.at(0).at(1).toLongLong(), 1700000000000);
    js(tab, QStringLiteral("popupViewRequested('ch-2', 1700000001000)"));
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups.at(0).at(0).toString(), QStringLiteral("ch-2"));
    EXPECT_EQ(popups.at(0).at(1).toLongLong(), 1700000001000);
    QMetaObject::invokeMethod(frame, "removeTab", Q_ARG(QVariant, QStringLiteral("eventTab")));

    // The live notification panel of the right-hand panel.
    right->setProperty("currentTab", QStringLiteral("alarm"));
    QQuickItem* alarmLoader = item(right, "alarmTab");
    ASSERT_TRUE(alarmLoader);
    ASSERT_TRUE(waitFor([&] { return alarmLoader->property("item").value<QObject*>() != nullptr; }, 10000));
    QObject* alarm = alarmLoader->property("item").value<QObject*>();
    js(alarm, QStringLiteral("eventPlayback('ch-3', 1700000002000)"));
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(played.at(1).at(0).toString(), QStringLiteral("ch-3"));
    js(alarm, QStringLiteral("popupView('ch-4', 1700000003000)"));
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups.at(1).at(0).toString(), QStringLiteral("ch-4"));
    EXPECT_EQ(popups.at(1).at(1).toLongLong(), 1700000003000);

    QQuickItem* toast = item(win, "toast");
    ASSERT_TRUE(toast);
    js(alarm, QStringLiteral("toast('Copied the log to the Clipboard.')"));
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->property("text").toString(), QStringLiteral("Copied the log to the Clipboard."));

    QObject* bookmark = timeline->findChild<QObject*>(QStringLiteral("bookmarkPopup"));
    ASSERT_TRUE(bookmark);
    js(alarm, QStringLiteral("addTimestamp('ch-5', 1700000004000)"));
    EXPECT_TRUE(waitFor([&] { return bookmark->property("visible").toBool(); }, 3000));
    QMetaObject::invokeMethod(bookmark, "close");

    QObject* exporting = timeline->findChild<QObject*>(QStringLiteral("exportPopup"));
    ASSERT_TRUE(exporting);
    js(alarm, QStringLiteral("exportRecordings('ch-6', 1700000005000, 1700000065000)"));
    EXPECT_TRUE(waitFor([&] { return exporting->property("visible").toBool(); }, 3000));
    EXPECT_EQ(exporting->property("channelID").toString(), QStringLiteral("ch-6"));
    QMetaObject::invokeMethod(exporting, "close");
}

// The event-rule wizard is the main window's, made once on first use: the
// rule list's Add and Edit, the camera panel's "Add Rule" and native rule
// Edit, and the data service's editEvent (native rules on) all open that one
// wizard; the frame never makes one of its own.
// A photo search's faces found while the face tab is not shown open the
// main window's target choice (its keys go to the control); while the tab
// is shown the tab chooses itself.
TEST(ShellWindow, FaceTargetChoiceOpensOnFoundProfileOutsideTheFaceTab)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    evalInRoot(QStringLiteral("dataService.searchManager.faceSearchControl.foundProfile()"));
    QQuickWindow* choice = topWindow("faceTargetChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->isVisible());
    EXPECT_TRUE(choice->property("keysToControl").toBool());
    choice->close();
    ASSERT_TRUE(waitFor([&] { return !choice->isVisible(); }, 2000));
    const QVariant was = frame->property("activeTab");
    frame->setProperty("activeTab", QStringLiteral("faceTab"));
    evalInRoot(QStringLiteral("dataService.searchManager.faceSearchControl.foundProfile()"));
    EXPECT_FALSE(choice->isVisible());
    frame->setProperty("activeTab", was);
}

TEST(ShellWindow, EventRuleWizardIsMadeOnceByTheMainWindowForEveryOpening)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    auto js = [](QObject* o, const QString& e) {
        QQmlExpression x(qmlContext(o), o, e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << e.toStdString() << ": " << x.error().toString().toStdString();
        return v;
    };
    QObject* loader = win->findChild<QObject*>(QStringLiteral("mainEventRuleWizardLoader"));
    QObject* frameLoader = frame->findChild<QObject*>(QStringLiteral("eventRuleWizardLoader"));
    // The frame's own ids are reached from an object its document declares.
    QObject* inFrame = frame->findChild<QObject*>(QStringLiteral("topPanel"));
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(frameLoader, nullptr);
    ASSERT_NE(inFrame, nullptr);
    auto wizard = [&] { return loader->property("item").value<QObject*>(); };
    auto shownAs = [&](QObject* w) {
        return js(w, QStringLiteral("[visible, mode, ruleId, preferredChannelID].join('|')")).toString();
    };
    auto close = [&](QObject* w) {
        js(w, QStringLiteral("cancel()"));
        EXPECT_TRUE(waitFor([&] { return !w->property("visible").toBool(); }, 3000));
    };
    EXPECT_EQ(wizard(), nullptr) << "not made before its first use";

    QMetaObject::invokeMethod(frame, "addEventRule");
    QObject* made = nullptr;
    ASSERT_TRUE(waitFor([&] { return (made = wizard()) != nullptr; }, 10000));
    EXPECT_EQ(made->objectName(), QStringLiteral("eventRuleWizard"));
    EXPECT_EQ(shownAs(made), QStringLiteral("true|add||"));
    close(made);

    struct Opening {
        QString expression, shown;
    } const openings[] = {
        {"main_root.editEventRule('R7')", "true|edit|R7|"},
        {"sidePanel.cameraList.requestAddEventForCamera('CH-1')", "true|add||CH-1"},
        {"sidePanel.cameraList.requestEditNativeRule('R9')", "true|edit|R9|"},
    };
    for (const Opening& o : openings) {
        js(inFrame, o.expression);
        EXPECT_EQ(wizard(), made) << o.expression.toStdString();
        EXPECT_EQ(shownAs(made), o.shown) << o.expression.toStdString();
        close(made);
    }
    ZoltSetting::instance()->setProperty("enableNativeEventRule", true);
    QMetaObject::invokeMethod(ZoltDataService::instance(), "editEvent", Q_ARG(QString, QStringLiteral("CH-2")));
    EXPECT_EQ(wizard(), made);
    EXPECT_EQ(shownAs(made), QStringLiteral("true|add||CH-2"));
    close(made);
    ZoltSetting::instance()->setProperty("enableNativeEventRule", false);
    EXPECT_FALSE(frameLoader->property("active").toBool()) << "the frame made its own";
}

// The camera-to-map calibration dialog: made by the frame on the grid's
// request, shown with the e-map, camera and picture it was given; a saved
// calibration reaches the grid's humanMappingCalibrationSaved; closing
// destroys it, and the next request makes a new one.
TEST(ShellWindow, CalibrationDialogIsMadeOnRequestAndGoesWhenClosed)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    auto js = [](QObject* o, const QString& e) {
        QQmlExpression x(qmlContext(o), o, e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << e.toStdString() << ": " << x.error().toString().toStdString();
        return v;
    };
    QObject* inFrame = frame->findChild<QObject*>(QStringLiteral("topPanel"));
    QObject* loader = frame->findChild<QObject*>(QStringLiteral("calibrationDialogLoader"));
    ASSERT_TRUE(inFrame && loader);
    QObject* grid = js(inFrame, QStringLiteral("dynamicGridView")).value<QObject*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(loader->property("active").toBool()) << "not made before its first use";
    QSignalSpy saved(grid, SIGNAL(humanMappingCalibrationSaved()));

    for (int round = 0; round < 2; ++round) {
        js(inFrame, QStringLiteral("dynamicGridView.requestCalibrateHumanMapping(null, 'CH-%1', '/tmp/plan.png')")
                        .arg(round));
        QObject* dialog = loader->property("item").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_EQ(dialog->property("channelID").toString(), QStringLiteral("CH-%1").arg(round));
        EXPECT_EQ(dialog->property("emapSource").toString(), QStringLiteral("/tmp/plan.png"));
        QMetaObject::invokeMethod(dialog, "calibrationSaved");
        EXPECT_EQ(saved.size(), round + 1);
        QPointer<QObject> gone = dialog;
        QMetaObject::invokeMethod(dialog, "doClose");
        EXPECT_FALSE(loader->property("active").toBool());
        EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull()) << "a closed dialog is destroyed";
    }
}

// The camera popups' codes as the main frame's messages: none for the
// operator's own Cancel of Add or Apply (-3 with sub-code 0), the schedule
// failures with their codes in the 0x form and the taken name in words.
TEST(ShellWindow, CameraPopupCodesBecomeTheFramesMessages)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    auto js = [&](const QString& e) {
        QQmlExpression x(qmlContext(frame), frame, e);
        const QVariant v = x.evaluate();
        EXPECT_FALSE(x.hasError()) << e.toStdString() << ": " << x.error().toString().toStdString();
        return v.toString();
    };
    const int taken = int(0x94057503u);
    struct Case {
        const char* function;
        int code, subCode;
        QString text;
    } const cases[] = {
        {"addCameraErrorText", -3, 0, ""},
        {"addCameraErrorText", -6, taken, "Failed to add the schedule. The schedule name already exists."},
        {"addCameraErrorText", -6, 5, "Failed to add the schedule. (Error Code: 0x5)"},
        {"addCameraErrorText", -7, -2, "Failed to delete the schedule. (Error Code: 0xFFFFFFFE)"},
        {"addCameraErrorText", 1, 11, "add camera fail. error code:0xB"},
        {"editCameraErrorText", -3, 0, ""},
        {"editCameraErrorText", -3, taken, "Failed to edit the schedule. The schedule name already exists."},
        {"editCameraErrorText", -3, 9, "Failed to edit the schedule. (Error Code: 0x9)"},
        {"editCameraErrorText", -4, 7, "Failed to delete the schedule. (Error Code: 0x7)"},
        {"editCameraErrorText", -5, 502, "Edit camera failed. error code:0x1F6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(js(QStringLiteral("%1(%2, %3)").arg(QLatin1String(c.function)).arg(c.code).arg(c.subCode)), c.text)
            << c.function << " " << c.code << " " << c.subCode;
    QObject* message = frame->findChild<QObject*>(QStringLiteral("cameraTabMessage"));
    ASSERT_NE(message, nullptr);
    QMetaObject::invokeMethod(message, "showText", Q_ARG(QVariant, QString()));
    orvtest::pump(100);
    EXPECT_FALSE(message->property("visible").toBool()) << "no empty message";
}

// The on-screen keyboard is loaded only on the storage server's own display,
// which a Linux desktop never is; standing in for that display loads it.
TEST(ShellWindow, OnScreenKeyboardOnlyOnTheServersOwnDisplay)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QObject* loader = win->findChild<QObject*>(QStringLiteral("inputToolLoader"));
    ASSERT_NE(loader, nullptr);
    GlobalData* gd = GlobalData::instance();
    EXPECT_FALSE(win->property("onServerDisplay").toBool());
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    EXPECT_EQ(gd->virtualKeyboard(), nullptr);
    win->setProperty("onServerDisplay", true);
    auto* tool = loader->property("item").value<QQuickWindow*>();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->objectName(), QStringLiteral("inputTool"));
    EXPECT_EQ(gd->virtualKeyboard(), tool);
    EXPECT_EQ(tool->property("parentWindow").value<QObject*>(), win);
    EXPECT_FALSE(tool->isVisible()) << "shown only when a field asks";
    win->setProperty("onServerDisplay", false);
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    EXPECT_EQ(gd->virtualKeyboard(), nullptr);
}

// ---- Platform probe and update check against the simulator ----

class ShellProbe : public orvsim::SimulatorTest {
protected:
    QObject* win()
    {
        QQuickWindow* w = mainWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }
    void clearFaults() { sim().control("DELETE", "/faults"); }
    // The main window's frame (main_root).
    QObject* mainFrame()
    {
        QObject* frame = win()->findChild<QQuickItem*>(QStringLiteral("main_root"));
        EXPECT_NE(frame, nullptr);
        return frame;
    }

    struct Outcome {
        bool finished = false;
        bool success = false;
        QString failure;
        QList<double> authenticated; // request ids handed to dataService.authentication
    };

    // Starts a probe of `address` as login attempt `requestID` and waits for
    // the probe to finish (at most waitMs).
    Outcome probe(const QString& address, double requestID, int waitMs = 8000)
    {
        ZoltDataService* ds = ZoltDataService::instance();
        ds->setLoginUrl(QUrl(address));
        ds->setProperty("loginRequestID", requestID);
        QSignalSpy finished(win(), SIGNAL(platformProbeFinished(bool, QString)));
        QSignalSpy auth(ds, &ZoltDataService::authenticationRequested);
        QMetaObject::invokeMethod(win(), "checkPlatform", Q_ARG(QVariant, requestID));
        Outcome o;
        o.finished = waitFor([&] { return finished.count() > 0; }, waitMs);
        if (o.finished) {
            o.success = finished.at(0).at(0).toBool();
            o.failure = finished.at(0).at(1).toString();
        }
        for (const auto& args : auth)
            o.authenticated << args.at(1).toDouble();
        return o;
    }
    QString http() const { return QString::fromStdString(sim().baseUrl(false)); }
};

TEST_F(ShellProbe, EntryAnswersAndFailuresBecomeOutcomeAndDefaults)
{
    clearFaults();
    Outcome ok = probe(http(), 101);
    ASSERT_TRUE(ok.finished);
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.failure, QString());
    EXPECT_EQ(ok.authenticated, QList<double>{101});
    // The simulator's demo server names its product prefix and system; the
    // probe hands them to the data service.
    const QJsonObject entry =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(orvsim::httpRequest(sim().httpPort(), "GET", "/orventry").body))
            .object();
    ZoltDataService* ds = ZoltDataService::instance();
    EXPECT_EQ(ds->property("apiPrefix").toString(), entry.value(QStringLiteral("fw_web_ui_prefix")).toString());
    EXPECT_EQ(ds->property("serverOSType").toString(), entry.value(QStringLiteral("os")).toString());

    const struct {
        const char* fault;
        const char* failure;
    } cases[] = {
        {R"({"kind":"return_code","code":-5,"path":"/orventry","count":1})", "error_code -5"},
        {R"({"kind":"status","status":500,"body":"oops","path":"/orventry","count":1})", "http 500"},
        {R"({"kind":"status","status":200,"body":"<html></html>","path":"/orventry","count":1})", "http 200"},
    };
    double id = 200;
    for (const auto& c : cases) {
        sim().control("POST", "/faults", c.fault);
        Outcome o = probe(http(), ++id);
        ASSERT_TRUE(o.finished) << c.fault;
        EXPECT_FALSE(o.success) << c.fault;
        EXPECT_EQ(o.failure, QLatin1String(c.failure)) << c.fault;
        // Failures fall back to the defaults and still go on to authenticate.
        EXPECT_EQ(ds->property("apiPrefix").toString(), QStringLiteral("orvpro")) << c.fault;
        EXPECT_EQ(ds->property("serverOSType").toString(), QStringLiteral("meros")) << c.fault;
        EXPECT_EQ(o.authenticated, QList<double>{id}) << c.fault;
    }

    // Nobody listening: a transport error.
    Outcome refused = probe(QStringLiteral("http://127.0.0.1:1"), 300);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.failure, QStringLiteral("xhr-error 0"));
}

TEST_F(ShellProbe, StaleReplyIsIgnoredAndSilenceTimesOut)
{
    clearFaults();
    // Attempt 1 gets a slow answer; attempt 2 starts meanwhile and answers at once.
    sim().control("POST", "/faults", R"({"kind":"slow","delay":2.0,"path":"/orventry","count":1})");
    ZoltDataService* ds = ZoltDataService::instance();
    ds->setLoginUrl(QUrl(http()));
    ds->setProperty("loginRequestID", 1.0);
    QSignalSpy finished(win(), SIGNAL(platformProbeFinished(bool, QString)));
    QSignalSpy auth(ds, &ZoltDataService::authenticationRequested);
    QMetaObject::invokeMethod(win(), "checkPlatform", Q_ARG(QVariant, 1.0));
    waitFor([] { return false; }, 300);
    Outcome second = probe(http(), 2.0);
    ASSERT_TRUE(second.finished);
    EXPECT_TRUE(second.success);
    // Let the slow answer of attempt 1 arrive: nothing more happens.
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(auth.count(), 1);
    EXPECT_EQ(auth.at(0).at(1).toDouble(), 2.0);

    // No answer within 15 s: "timeout", defaults, and the login goes on.
    sim().control("POST", "/faults", R"({"kind":"slow","delay":20.0,"path":"/orventry","count":1})");
    QElapsedTimer clock;
    clock.start();
    Outcome silent = probe(http(), 3.0, 25000);
    ASSERT_TRUE(silent.finished);
    EXPECT_GE(clock.elapsed(), 14000);
    EXPECT_FALSE(silent.success);
    EXPECT_EQ(silent.failure, QStringLiteral("timeout"));
    EXPECT_EQ(silent.authenticated, QList<double>{3.0});
    EXPECT_EQ(ds->property("apiPrefix").toString(), QStringLiteral("orvpro"));
}

TEST_F(ShellProbe, HttpsProbeNeedsTheServerCertificatePinned)
{
    clearFaults();
    const int port = sim().httpsPort();
    ASSERT_GT(port, 0);
    const QString https = QStringLiteral("https://localhost:%1").arg(port);

    // Not pinned: the process verifies peers, the simulator's test CA is unknown.
    Outcome refused = probe(https, 400);
    ASSERT_TRUE(refused.finished);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.failure, QStringLiteral("xhr-error 0"));

    // The operator trusted this server's certificate: pin it for host and port.
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), quint16(port));
    ASSERT_TRUE(socket.waitForEncrypted(5000)) << socket.errorString().toStdString();
    const QSslCertificate leaf = socket.peerCertificate();
    socket.disconnectFromHost();
    CertificatePinStore pins;
    ASSERT_TRUE(pins.pin(QStringLiteral("localhost"), port, CertificatePinStore::fingerprint(leaf)));

    Outcome ok = probe(https, 401);
    ASSERT_TRUE(ok.finished);
    EXPECT_TRUE(ok.success) << ok.failure.toStdString();
    EXPECT_EQ(ok.failure, QString());
    EXPECT_TRUE(pins.remove(QStringLiteral("localhost"), port));
}

// The release list, as the update server publishes it.
std::string releaseList(const std::string& platform, const std::string& version, const std::string& build,
                        const std::string& url)
{
    return "<?xml version=\"1.0\"?><applications><application><applicationName>com.zolt.other</applicationName>"
           "<platform><platformName>" +
           platform +
           "</platformName><software><version>99</version>"
           "<buildNumber>9</buildNumber><downloadURL>" +
           url +
           "</downloadURL></software></platform>"
           "</application><application><applicationName>com.zolt.orvproclient</applicationName>"
           "<platform><platformName>WindowsX64</platformName><software><version>98</version><buildNumber>1"
           "</buildNumber><downloadURL>" +
           url +
           "</downloadURL></software></platform>"
           "<platform><platformName>" +
           platform + "</platformName><software><version>" + version + "</version><buildNumber>" + build +
           "</buildNumber><downloadURL>" + url +
           "</downloadURL>"
           "<downloadURL>http://127.0.0.1:1/second</downloadURL></software></platform></application></applications>";
}

std::string jsonText(const std::string& s)
{
    return QJsonDocument(QJsonArray{QString::fromStdString(s)})
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

// A launch-URL login whose server accepts the package check's connection but
// never answers: after 15 s the operator is back at the login dialog with a
// message, and no session was started.
TEST_F(ShellProbe, SilentPackageCheckEndsAtTheLoginDialog)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    ZoltDataService* ds = ZoltDataService::instance();
    ds->setLoginUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    ds->setIsWebLogin(true);
    ds->setSessionId(QStringLiteral("sid-of-the-url"));
    QObject* w = win();
    w->setProperty("checkPlatformSuccess", false);
    QObject* frame = w->findChild<QQuickItem*>(QStringLiteral("main_root"));
    ASSERT_NE(frame, nullptr);
    frame->setProperty("loginDialogShown", false);
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(w, "packageCheck");
    ASSERT_TRUE(waitFor([&] { return frame->property("loginDialogShown").toBool(); }, 25000));
    EXPECT_GE(clock.elapsed(), 14000);
    EXPECT_FALSE(ds->isWebLogin());
    EXPECT_FALSE(ds->isLoggedIn());
    EXPECT_FALSE(held.isEmpty()); // the check did reach the server
    QQuickItem* error = item(w, "loginError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("The server did not answer."));
    ds->setSessionId(QString());
}

// A sign-in from the login page to a server that answers HTTP but not as a
// recording server (404 to everything, 200 with bytes that mean nothing,
// the connection closed at once) ends on the login page with that reason
// within 20 s; a refused password keeps its own message.
TEST_F(ShellProbe, SignInToWhatIsNoRecordingServerSaysSoOnTheLoginPage)
{
    clearFaults();
    QObject* w = win();
    QObject* frame = mainFrame();
    ASSERT_NE(frame, nullptr);
    ZoltDataService* ds = ZoltDataService::instance();
    const QString notRecording = QStringLiteral("The server did not answer as a recording server.");
    const struct {
        const char* what;
        const char* fault;
        const char* password;
        QString shown;
    } cases[] = {
        {"HTTP 404", R"({"kind":"status","status":404,"body":"Not Found"})", "admin", notRecording},
        {"200 with noise", R"({"kind":"status","status":200,"body":"\u0007k\u0019Z#q\u0001<<~"})", "admin",
         notRecording},
        {"closed connection", R"({"kind":"close"})", "admin", notRecording},
        {"wrong password", nullptr, "wrong", QStringLiteral("The user name or password is incorrect.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearFaults();
        if (c.fault)
            sim().control("POST", "/faults", c.fault);
        QMetaObject::invokeMethod(frame, "showLoginDialog");
        QQuickItem* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = item(w, "loginDialog")) != nullptr; }, 10000));
        item(w, "addressField")->setProperty("text", QStringLiteral("127.0.0.1"));
        item(w, "portField")->setProperty("text", QString::number(sim().httpPort()));
        item(w, "userField")->setProperty("text", QStringLiteral("admin"));
        item(w, "passwordField")->setProperty("text", QString::fromLatin1(c.password));
        dialog->setProperty("errorText", QString());
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(dialog, "signIn");
        ASSERT_TRUE(waitFor([&] { return !dialog->property("errorText").toString().isEmpty(); }, 25000));
        EXPECT_LE(clock.elapsed(), 20000);
        EXPECT_EQ(dialog->property("errorText").toString().toStdString(), c.shown.toStdString());
        EXPECT_FALSE(dialog->property("pending").toBool());
        EXPECT_TRUE(frame->property("loginDialogShown").toBool());
        EXPECT_FALSE(ds->isLoggedIn());
    }
    clearFaults();
}

// A logout asked through the automation API ends at the login dialog the way
// the operator's own does; a next profile named with it fills the form from
// that profile's server, and without one the form stays empty.
TEST_F(ShellProbe, AutomationLogoutReturnsToTheLoginDialogWithTheNextProfile)
{
    clearFaults();
    QObject* w = win();
    QObject* frame = mainFrame();
    ASSERT_NE(frame, nullptr);
    ZoltDataService* ds = ZoltDataService::instance();
    GlobalData* global = GlobalData::instance();
    const QString port = QString::number(sim().httpPort());
    const QString next = global->createGUID();
    ASSERT_TRUE(global->loginProfiles().updateLoginProfile(next, QStringLiteral("Next site"), false));
    ASSERT_TRUE(global->loginProfiles().writeServerToLoginProfile(
        next, global->createGUID(), QStringLiteral("127.0.0.1"), port, QStringLiteral("0"), false,
        QStringLiteral("operator"), QStringLiteral("op-pass"), "Demo", "QTS", "ORV Pro", "orvpro", "2024", "5.1",
        "TS-1", "demo"));
    const auto dropProfile = qScopeGuard([&] { global->loginProfiles().removeLoginProfileAndMembers(next); });
    // Later tests start signed out, whatever this one ends with.
    const auto signOut = qScopeGuard([&] {
        if (ds->isLoggedIn())
            ds->logout();
    });

    // Signs in from the login dialog; the caller checks the outcome.
    const auto signInAsAdmin = [&] {
        QMetaObject::invokeMethod(frame, "showLoginDialog");
        QQuickItem* dialog = nullptr;
        if (!waitFor([&] { return (dialog = item(w, "loginDialog")) != nullptr; }, 10000))
            return;
        item(w, "addressField")->setProperty("text", QStringLiteral("127.0.0.1"));
        item(w, "portField")->setProperty("text", port);
        item(w, "userField")->setProperty("text", QStringLiteral("admin"));
        item(w, "passwordField")->setProperty("text", QStringLiteral("admin"));
        QMetaObject::invokeMethod(dialog, "signIn");
        waitFor([&] { return ds->isLoggedIn() && !frame->property("loginDialogShown").toBool(); }, 25000);
    };

    const struct {
        const char* what;
        QString nextProfile;
        QString user;
        QString password;
    } cases[] = {
        {"next profile named", next, QStringLiteral("operator"), QStringLiteral("op-pass")},
        {"no next profile", QString(), QString(), QString()},
        {"unknown next profile", global->createGUID(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signInAsAdmin();
        ASSERT_TRUE(ds->isLoggedIn() && !frame->property("loginDialogShown").toBool());

        emit ds->automationLogoutRequested(c.nextProfile);
        ASSERT_TRUE(waitFor([&] {
            return !ds->isLoggedIn() && frame->property("loginDialogShown").toBool() && item(w, "loginDialog");
        }, 10000));
        EXPECT_EQ(frame->property("activeTab").toString(), QStringLiteral("main"));
        EXPECT_EQ(item(w, "userField")->property("text").toString(), c.user);
        EXPECT_EQ(item(w, "passwordField")->property("text").toString(), c.password);
        if (!c.user.isEmpty()) {
            EXPECT_EQ(item(w, "addressField")->property("text").toString(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(item(w, "portField")->property("text").toString(), port);
        }
        EXPECT_FALSE(item(w, "loginDialog")->property("pending").toBool()) << "no sign-in is started";
    }

    // With an unsaved view the exit confirmation comes first, as for the
    // operator; "Yes" logs out and still shows the next profile.
    signInAsAdmin();
    ASSERT_TRUE(ds->isLoggedIn() && !frame->property("loginDialogShown").toBool());
    QStringList views;
    ASSERT_TRUE(waitFor([&] { return !(views = ds->getViewIdList()).isEmpty(); }, 10000));
    QArdunView* view = ds->getViewById(views.first());
    view->setModified(true);
    const auto unmodify = qScopeGuard([&] {
        if (QArdunView* v = ds->getViewById(views.first()))
            v->setModified(false);
    });
    QObject* confirm = w->findChild<QObject*>(QStringLiteral("exitConfirmDialog"));
    ASSERT_NE(confirm, nullptr);
    emit ds->automationLogoutRequested(next);
    ASSERT_TRUE(waitFor([&] { return confirm->property("visible").toBool(); }, 5000));
    EXPECT_TRUE(ds->isLoggedIn()) << "nothing is logged out before the answer";
    view->setModified(false);
    QMetaObject::invokeMethod(confirm, "doAccept");
    ASSERT_TRUE(waitFor([&] {
        return !ds->isLoggedIn() && frame->property("loginDialogShown").toBool() && item(w, "loginDialog");
    }, 10000));
    EXPECT_EQ(item(w, "userField")->property("text").toString(), QStringLiteral("operator"));
    EXPECT_FALSE(w->property("exitForLogout").toBool());
}

TEST_F(ShellProbe, UpdateCheckFindsANewerReleaseThatCanBeDownloaded)
{
    QObject* w = win();
    const std::string base = sim().baseUrl(false);
    // The simulator answers the list through a one-shot fault on its entry
    // path; a HEAD of the entry path answers 200, an unknown path 404.
    const std::string listPath = "/orventry";
    const std::string okUrl = base + "/orventry";
    const std::string goneUrl = base + "/no-such-package.deb";
    const struct {
        int status;
        std::string version, build, url;
        bool newer;
        const char* why;
    } cases[] = {
        {200, "999", "1", okUrl, true, "newer and downloadable"},
        {200, "0.0", "1", okUrl, false, "older than the running version"},
        {200, "999", "1", goneUrl, false, "download address answers 404"},
        {404, "999", "1", okUrl, false, "list not available"},
    };
    for (const auto& c : cases) {
        clearFaults();
        w->setProperty("hasNewVersion", false);
        w->setProperty("newVersionUrl", QString());
        w->setProperty("newVersionNumber", QString());
        sim().control("POST", "/faults",
                      R"({"kind":"status","method":"GET","path":")" + listPath + R"(","count":1,"status":)" +
                          std::to_string(c.status) + R"(,"content_type":"text/xml","body":)" +
                          jsonText(releaseList("Ubuntu", c.version, c.build, c.url)) + "}");
        QSignalSpy done(w, SIGNAL(updateCheckFinished()));
        QMetaObject::invokeMethod(w, "checkForUpdate", Q_ARG(QVariant, QString::fromStdString(base + listPath)));
        ASSERT_TRUE(waitFor([&] { return done.count() > 0; }, 8000)) << c.why;
        EXPECT_EQ(w->property("hasNewVersion").toBool(), c.newer) << c.why;
        if (c.newer) {
            EXPECT_EQ(w->property("newVersionUrl").toString().toStdString(), c.url);
            EXPECT_EQ(w->property("newVersionNumber").toString().toStdString(), c.version + "." + c.build);
        }
    }
}

TEST(ShellVersions, ReleaseNumbersCompareSegmentBySegment)
{
    QObject* w = mainWindow();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"10.0.1", "9.9.9.9", 1}, {"1.2", "1.2.0.0", 0},    {"1.2.0.1", "1.2", 1},
        {"2.10", "2.9", 1},       {"3.0.0.7", "3.0.1", -1},
    };
    for (const auto& c : cases) {
        QVariant r;
        QMetaObject::invokeMethod(w, "compareVersions", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, QString(c.a)),
                                  Q_ARG(QVariant, QString(c.b)));
        EXPECT_EQ(r.toInt(), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(ShellNotices, AcceleratorAddressesAndPasswordNotice)
{
    QQuickWindow* w = mainWindow();
    ASSERT_NE(w, nullptr);
    QVariant hosts;
    QMetaObject::invokeMethod(w, "acceleratorHosts", Q_RETURN_ARG(QVariant, hosts),
                              Q_ARG(QVariant, QStringLiteral("http://10.0.0.2:8080/x; https://[fe80::1]:443;"
                                                             "ftp://skipped;https://gpu.local;not a url")));
    EXPECT_EQ(hosts.toStringList(), (QStringList{"10.0.0.2", "fe80::1", "gpu.local"}));
    const struct {
        const char *host, *url;
    } urls[] = {
        {"10.0.0.2", "http://10.0.0.2:10886/VIDuzuZezuziv/gpu_info?method=cur_data&name=GAM"},
        {"fe80::1", "http://[fe80::1]:10886/VIDuzuZezuziv/gpu_info?method=cur_data&name=GAM"},
    };
    for (const auto& u : urls) {
        QVariant r;
        QMetaObject::invokeMethod(w, "acceleratorLoadUrl", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, QString(u.host)));
        EXPECT_EQ(r.toString(), QLatin1String(u.url));
    }

    // The password notice remembers the day it was shown (at midnight).
    emit ZoltDataService::instance()->notifyPsswordWarring(7);
    QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    EXPECT_EQ(
        QDateTime::fromString(ZoltSetting::instance()->property("showPasswordWarringDate").toString(), Qt::ISODate)
            .toLocalTime(),
        midnight);
    QQuickWindow* notice = w->findChild<QQuickWindow*>(QStringLiteral("passwordNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->property("text").toString().contains(QStringLiteral("expire in 7 days")));
    EXPECT_TRUE(waitFor([&] { return notice->isVisible(); }, 2000));
    QMetaObject::invokeMethod(notice, "close");
}

// ---- Quick start after login ----

QQuickWindow* quickStartDialog(QObject* win)
{
    return win->findChild<QQuickWindow*>(QStringLiteral("quickStartDialog"));
}

// Shown as far as the dialog's own handling goes (which follows the window's
// visibility signal), so that what the operator does next meets a settled dialog.
bool shown(QQuickWindow* dialog)
{
    return dialog->isVisible() && dialog->property("dialogShown").toBool();
}

QStringList postLoginSteps(QObject* win)
{
    return win->property("postLoginSteps").toStringList();
}

// Closes the dialog the way the operator does: through its pages to "Close".
void pageThroughToClose(QQuickWindow* dialog)
{
    const int pages = dialog->property("pageCount").toInt();
    for (int i = 0; i < pages; ++i) {
        QQuickItem* next = item(dialog, "nextButton");
        ASSERT_NE(next, nullptr);
        QMetaObject::invokeMethod(next, "clicked");
    }
}

TEST(ShellQuickStart, ShownAfterLoginThePostLoginSequenceWaitsForIt)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickWindow* dialog = quickStartDialog(win);
    ASSERT_NE(dialog, nullptr);
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setProperty("openInFullScreen", false);
    setting->setProperty("showQuickStart", true);
    setting->setProperty("lastBootVersion", QStringLiteral("0.0.1"));

    QMetaObject::invokeMethod(win, "runPostLoginSequence");
    ASSERT_TRUE(waitFor([&] { return shown(dialog); }, 3000));
    EXPECT_EQ(setting->property("lastBootVersion").toString(), GlobalData::instance()->appVersion());
    EXPECT_TRUE(setting->property("quickDialogVisible").toBool());
    QQuickItem* step = item(dialog, "stepText");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->property("text").toString(), QStringLiteral("Step 1/3"));
    // Nothing after the quick start runs while it is open.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(postLoginSteps(win), QStringList());

    // "Do not show this message again." and through the pages to the end.
    QQuickItem* box = item(dialog, "notShowBox");
    ASSERT_NE(box, nullptr);
    box->setProperty("checked", true);
    pageThroughToClose(dialog);
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible() && !dialog->property("dialogShown").toBool(); }, 3000));
    EXPECT_FALSE(setting->property("showQuickStart").toBool());
    EXPECT_FALSE(setting->property("quickDialogVisible").toBool());
    ASSERT_TRUE(waitFor([&] { return postLoginSteps(win).size() >= 4; }, 3000));
    const QStringList steps = postLoginSteps(win);
    EXPECT_EQ(steps.first(), QStringLiteral("quickStart"));
    EXPECT_EQ(steps.last(), QStringLiteral("storage"));

    // Not wanted any more: the sequence goes straight on, nothing is shown.
    QMetaObject::invokeMethod(win, "runPostLoginSequence");
    ASSERT_TRUE(waitFor([&] { return postLoginSteps(win).size() >= 4; }, 3000));
    EXPECT_FALSE(shown(dialog));
    EXPECT_EQ(postLoginSteps(win).first(), QStringLiteral("quickStart"));

    // Asked for on demand: page 1 again, and closing it runs no follow-up.
    win->setProperty("postLoginSteps", QVariantList());
    QMetaObject::invokeMethod(win, "showQuickStart");
    ASSERT_TRUE(waitFor([&] { return shown(dialog); }, 3000));
    EXPECT_EQ(step->property("text").toString(), QStringLiteral("Step 1/3"));
    EXPECT_TRUE(box->property("checked").toBool()) << "the box shows the stored choice";
    box->setProperty("checked", false);
    QMetaObject::invokeMethod(item(dialog, "closeButton"), "clicked");
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible() && !dialog->property("dialogShown").toBool(); }, 3000));
    EXPECT_TRUE(setting->property("showQuickStart").toBool());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(postLoginSteps(win), QStringList());
}

TEST(ShellQuickStart, WaitsForFullScreenWhenTheWindowIsToOpenThere)
{
    QQuickWindow* win = mainWindow();
    ASSERT_NE(win, nullptr);
    QQuickWindow* dialog = quickStartDialog(win);
    ASSERT_NE(dialog, nullptr);
    QQuickItem* frame = item(win, "main_root");
    ASSERT_NE(frame, nullptr);
    ZoltSetting* setting = ZoltSetting::instance();
    if (win->visibility() == QWindow::FullScreen)
        QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return win->visibility() != QWindow::FullScreen; }, 3000));
    setting->setProperty("showQuickStart", true);
    setting->setProperty("openInFullScreen", true);

    QMetaObject::invokeMethod(win, "runPostLoginSequence");
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(shown(dialog)) << "shown before the window went full screen";
    EXPECT_TRUE(win->property("waitShowQuickStart").toBool());
    EXPECT_EQ(postLoginSteps(win), QStringList());

    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    ASSERT_TRUE(waitFor([&] { return shown(dialog); }, 3000));
    EXPECT_EQ(win->visibility(), QWindow::FullScreen);
    EXPECT_FALSE(win->property("waitShowQuickStart").toBool());
    pageThroughToClose(dialog);
    ASSERT_TRUE(waitFor([&] { return postLoginSteps(win).size() >= 4; }, 3000))
        << "the start-up showing keeps its follow-up";

    // Already full screen at login: nothing would show a waiting dialog, so it
    // shows at once.
    QMetaObject::invokeMethod(win, "runPostLoginSequence");
    ASSERT_TRUE(waitFor([&] { return shown(dialog); }, 3000));
    EXPECT_FALSE(win->property("waitShowQuickStart").toBool());
    pageThroughToClose(dialog);
    ASSERT_TRUE(waitFor([&] { return postLoginSteps(win).size() >= 4; }, 3000));

    setting->setProperty("openInFullScreen", false);
    QMetaObject::invokeMethod(frame, "toggleFullScreen");
    waitFor([&] { return win->visibility() != QWindow::FullScreen; }, 3000);
}

// ---- Accelerator load poll against the simulator's monitor ----

// The client asks every accelerator host on the fixed port 10886; the
// simulator serves it on its own loopback address so that it cannot collide
// with anything on 127.0.0.1.
constexpr const char* kAcceleratorHost = "127.0.0.3";

class ShellAccelerator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sim = orvsim::Simulator::start("demo", {"--no-tls", "--accelerator-bind", kAcceleratorHost});
    }
    static void TearDownTestSuite() { s_sim.reset(); }
    static orvsim::Simulator& sim() { return *s_sim; }
    static std::unique_ptr<orvsim::Simulator> s_sim;

    void SetUp() override
    {
        win = mainWindow();
        ASSERT_NE(win, nullptr);
        sim().control("DELETE", "/faults");
        win->setProperty("acceleratorLoad", QVariantMap());
        // 127.0.0.4 has no monitor: refused connections show nothing for it.
        ZoltSetting::instance()->setProperty("solenUrl", QStringLiteral("http://127.0.0.3:8080;https://127.0.0.4"));
    }
    void TearDown() override
    {
        ZoltSetting::instance()->setProperty("solenUrl", QString());
        ZoltSetting::instance()->setProperty("enableSolen", false);
    }

    QVariantMap load() const { return win->property("acceleratorLoad").toMap(); }
    QString shown() const { return load().value(QLatin1String(kAcceleratorHost)).toString(); }
    void poll() { QMetaObject::invokeMethod(win, "pollAccelerators"); }
    // A one-shot rule on the monitor's path, unless the rule gives its own count.
    void fault(const std::string& rule)
    {
        sim().control("POST", "/faults", R"({"path":"/VIDuzuZezuziv/gpu_info","count":1,)" + rule.substr(1));
    }
    // One poll that succeeds with the simulator's load of 37 %.
    ::testing::AssertionResult pollShowsDefault()
    {
        poll();
        if (waitFor([&] { return shown() == QLatin1String("127.0.0.3: 37%"); }, 5000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shown: " << shown().toStdString();
    }

    QQuickWindow* win = nullptr;
};
std::unique_ptr<orvsim::Simulator> ShellAccelerator::s_sim;

TEST_F(ShellAccelerator, LoadOfEachHostIsShownInTheTopPanel)
{
    ZoltSetting::instance()->setProperty("enableSolen", true);
    sim().control("DELETE", "/requests");
    ASSERT_TRUE(pollShowsDefault());
    // The refused host shows nothing, now or later.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(load().keys(), QStringList{kAcceleratorHost});
    const QJsonArray asked =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(sim().control("GET", "/requests?path=/VIDuzuZezuziv/gpu_info")))
            .array();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).toObject().value("query").toObject(), (QJsonObject{{"method", "cur_data"}, {"name", "GAM"}}));

    QQuickItem* text = item(item(win, "topPanel"), "acceleratorLoad");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("127.0.0.3: 37%"));
    EXPECT_TRUE(text->isVisible());

    // A host taken out of the list is no longer shown.
    ZoltSetting::instance()->setProperty("solenUrl", QStringLiteral("http://127.0.0.4"));
    poll();
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(ShellAccelerator, ErrorsAndUnreadableRepliesClearTheFigure)
{
    const struct {
        const char *rule, *why;
    } cases[] = {
        {R"({"kind":"status","status":500,"body":"{\"data\":{\"busy_pcnt\":50}}"})", "HTTP error"},
        {R"({"kind":"status","status":404,"body":"not found"})", "HTTP 404"},
        // Qt sends a request again when a kept-alive connection closes
        // without an answer; every try is dropped here.
        {R"({"kind":"close","count":5})", "connection dropped without an answer"},
        {R"({"kind":"status","status":200,"body":"<html>busy</html>"})", "not JSON"},
        {R"({"kind":"status","status":200,"body":"{\"data\":{}}"})", "no load"},
        {R"({"kind":"status","status":200,"body":"{\"data\":{\"busy_pcnt\":\"high\"}}"})", "load not a number"},
        {R"({"kind":"status","status":200,"body":"{\"data\":null}"})", "data null"},
        {R"({"kind":"return_code","code":-2})", "error code instead of data"},
    };
    for (const auto& c : cases) {
        sim().control("DELETE", "/faults"); // what a case left unfired
        ASSERT_TRUE(pollShowsDefault()) << c.why;
        fault(c.rule);
        poll();
        EXPECT_TRUE(waitFor([&] { return !load().contains(QLatin1String(kAcceleratorHost)); }, 5000)) << c.why;
    }
    // A load sent as a numeric text is shown as sent.
    fault(R"({"kind":"status","status":200,"body":"{\"data\":{\"busy_pcnt\":\"12.5\"}}"})");
    poll();
    EXPECT_TRUE(waitFor([&] { return shown() == QLatin1String("127.0.0.3: 12.5%"); }, 5000)) << shown().toStdString();
}

TEST_F(ShellAccelerator, UnansweredPollTimesOutAndItsLateReplyIsNotShown)
{
    ASSERT_TRUE(pollShowsDefault());
    // Poll 1 gets a load of 81 % only after 1.5 s; poll 2 comes first.
    fault(R"({"kind":"status","status":200,"delay":1.5,"body":"{\"data\":{\"busy_pcnt\":81}}"})");
    poll();
    waitFor([] { return false; }, 300);
    EXPECT_EQ(shown(), QStringLiteral("127.0.0.3: 37%")) << "the figure stays until the request times out";
    // The next poll finds poll 1 unanswered: timed out, its figure is gone at once.
    poll();
    EXPECT_FALSE(load().contains(QLatin1String(kAcceleratorHost)));
    // Poll 2 answers at once; poll 1's late answer never replaces it.
    ASSERT_TRUE(waitFor([&] { return shown() == QLatin1String("127.0.0.3: 37%"); }, 5000));
    QElapsedTimer clock;
    clock.start();
    bool stale = false;
    waitFor(
        [&] {
            stale = stale || shown().contains(QLatin1String("81"));
            return clock.elapsed() > 2500;
        },
        4000);
    EXPECT_FALSE(stale);
    EXPECT_EQ(shown(), QStringLiteral("127.0.0.3: 37%"));
}

TEST_F(ShellAccelerator, PollRunsOnlyWhileEnabledLoggedInAndReady)
{
    QObject* timer = win->findChild<QObject*>(QStringLiteral("acceleratorTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->property("interval").toInt(), 3000);
    ZoltSetting::instance()->setProperty("enableSolen", true);
    // Logged out: no polling even when enabled.
    ASSERT_FALSE(ZoltDataService::instance()->isLoggedIn());
    EXPECT_FALSE(timer->property("running").toBool());
}

} // namespace
