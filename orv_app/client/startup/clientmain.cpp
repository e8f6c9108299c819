#include "startup/clientmain.h"

#include "appstate/globaldata.h"
#include "appstate/relaunchhooks.h"
#include "crash/crashdump.h"
#include "dataservice/zoltdataservice.h"
#include "diagnostics/zapanalyticsmanager.h"
#include "webengine/webheaderinterceptor.h"
#include "power/processstate.h"
#include "registry/qmlregistry.h"
#ifdef ORV_QUICK_ACCESSIBILITY
#include "registry/quickaccessibility.h"
#endif
#include "serverobjects/sharedmediacontrollers.h"
#include "sessionbox/releasethreads.h"
#include "settings/zoltsetting.h"
#include "startup/cautoinitmediaservice.h"
#include "startup/enginecalls.h"
#include "startup/mediatoolkithooks.h"
#include "videoplayer/enginetlspins.h"
#include "startup/eventfilter.h"
#include "startup/renderbackendchoice.h"
#include "startup/screenscale.h"
#include "startup/screenwait.h"
#include "startup/terminatehandler.h"
#include "startup/zoltlockfile.h"
#include "timeline/livesnapshotctrl.h"
#include "timeline/snapshot/czoltannouncectrl.h"
#include "sound/soundeffectengine.h"

#include "PrivateFiles.h"

#include <zplayer/zplayer_ids.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <curl/curl.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#ifndef ORV_DEV_QML_IMPORT_DIR
#define ORV_DEV_QML_IMPORT_DIR ""
#endif

namespace {

bool hasArgAfterProgram(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// libcurl's global state is process-wide and not reference counted.
std::atomic_bool g_curlInitDone{false};
void curlGlobalInit()
{
    if (!g_curlInitDone.exchange(true))
        curl_global_init(CURL_GLOBAL_ALL);
}
void curlGlobalCleanup()
{
    if (g_curlInitDone.exchange(false))
        curl_global_cleanup();
}

void registerQrcScheme()
{
    QWebEngineUrlScheme scheme("qrc");
    // Secure | LocalAccessAllowed | ViewSourceAllowed | CorsEnabled (0xA5).
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::ViewSourceAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Cookies of the client's own pages and of servers it talks to are what a web
// view needs; third-party cookies only track the operator.
void installCookieFilter(QWebEngineCookieStore* store)
{
    store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) { return !request.thirdParty; });
}

// The settings singleton once start-up made it; GlobalData reads settings
// through it from the GUI thread and, for the load-balance switch, from its
// usage thread.
std::atomic<ZoltSetting*> g_settings{nullptr};

QVariant readSetting(const QString& name)
{
    ZoltSetting* settings = g_settings.load();
    if (!settings)
        return {};
    if (name == QLatin1String("enableLoadBalance"))
        return settings->enableLoadBalance();
    return settings->property(name.toLatin1().constData());
}

GlobalData::Hooks engineHooks(PFN_ZPlayerCreateInstance create)
{
    GlobalData::Hooks hooks;
    hooks.readSetting = &readSetting;
    if (!create)
        return hooks;
    setMediaToolkitHooks(hooks, create);
    return hooks;
}

void installFonts()
{
    for (const char* f : {":/Roboto-Regular.ttf", ":/Roboto-Bold.ttf", ":/Roboto-Medium.ttf", ":/Roboto-Italic.ttf",
                          ":/Roboto-Light.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(f));
    QFont::insertSubstitutions(QStringLiteral("Roboto"),
                               {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                                QStringLiteral("Segoe UI"), QStringLiteral("Arial"), QStringLiteral("Verdana")});
}

} // namespace

int runClient(int argc, char** argv)
{
    // 1. Render backend, before any application object.
    chooseRenderBackend(argc, argv);

    // 2. Web engine: the sandbox needs user namespaces, which a root process
    // does not get; only then it is switched off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    registerQrcScheme();
    QtWebEngineQuick::initialize();
    qDebug() << "webEngine initlized";

    // 3.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);

    // 4. Temporary application: screens, scale factors, environment check.
    if (!runTemporaryApplicationPhase(argc, argv))
        return -1;

    // 5.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections=false"));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");

    // 6. The real application; the client ends only through an explicit quit.
    auto* app = new QApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    applyClientIdentity();

    // 7.
    installTerminateHandler();
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { markQuitting(); });
    installQuitOnSignals();

    const bool smoke = hasArgAfterProgram(argc, argv, "-smoke");
    const bool aiAgent = hasArgAfterProgram(argc, argv, "-aiagent");

    // 8. Module aliases for older imports.
    orv::registry::registerQt5CompatModules();

    // 9.
    auto* engine = new QQmlApplicationEngine;
    engine->addImportPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    if (qstrlen(ORV_DEV_QML_IMPORT_DIR) > 0)
        engine->addImportPath(QStringLiteral(ORV_DEV_QML_IMPORT_DIR));

    // 10.
    orv::platform::disableWindowGhosting();

    // 11. Crash handler.
    orv::platform::CrashHandlerHandle crashHandler = nullptr;
    if (!orv::platform::hasNoDumpSwitch(argc, argv) && !orv::platform::isDebuggerAttached())
        crashHandler = orv::platform::addCrashHandler();

    // 12. Application state, with the engine's toolkit factory.
    const PFN_ZPlayerCreateInstance createEngineObject =
        CAutoInitMediaService::loadFactory(QCoreApplication::applicationDirPath());
    GlobalData::setHooks(engineHooks(createEngineObject));
    GlobalData* gd = GlobalData::instance();
    {
        const QByteArray logPath = QDir::toNativeSeparators(gd->logDirPath()).toLocal8Bit();
        qputenv("LIBZPLAYER_LOG_PATH", logPath);
        ::setenv("LIBZPLAYER_LOG_PATH", logPath.constData(), 1);
        // The engine appends to "engine/libzplayer.log" there: folder and
        // file owner-only before it opens them (it keeps an existing file's
        // mode), like everything else in the data folder.
        const QString engineLog = gd->logDirPath() + QStringLiteral("/engine");
        orv::privatefiles::makeFolder(engineLog);
        const int fd = ::open(QFile::encodeName(engineLog + QStringLiteral("/libzplayer.log")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    // 13.
    orv::platform::keepSystemAndDisplayAwake();

    // 14.
    curlGlobalInit();

    // 15.
    if (QWebEngineProfile* profile = QWebEngineProfile::defaultProfile()) {
        if (QWebEngineCookieStore* store = profile->cookieStore())
            installCookieFilter(store);
        profile->setUrlRequestInterceptor(WebHeaderInterceptor::instance());
    }

    // 16. Numbers with "." in every library.
    std::setlocale(LC_NUMERIC, "C");

    // 17. From here on lines reach the log files.
    gd->init(engine);
    qDebug() << "global data initialized";

    // 18.
    waitForScreen();

    // 19.
    qDebug() << "is debugger present:" << orv::platform::isDebuggerAttached();

    // 20.
    installFonts();

    // 21. Meta-types, QML types and context properties.
    ZoltSetting* setting = ZoltSetting::instance();
    g_settings = setting;
    ZoltDataService* dataService = ZoltDataService::instance();
    setting->attachSession(dataService);
    orv::registry::registerAll(engine, smoke);

    // 22.
    engine->setNetworkAccessManagerFactory(dataService->networkAccessManagerFactory());

    // 23. Launch URL: sets the session id.
    dataService->forceEnableAiAgent = aiAgent;
    dataService->connectLocalSecureSockets();
    // The automation endpoint runs while the setting is on or "-aiagent" forces it.
    dataService->applyAutomationSetting(QStringLiteral("initial"));
    QObject::connect(setting, &ZoltSetting::enableAiAgentControlChanged, dataService, [dataService] {
        dataService->applyAutomationSetting(QStringLiteral("enableAiAgentControlChanged"));
    });
    // The lab switch that sends every Center server through the Center's proxy.
    QObject::connect(setting, &ZoltSetting::forceAutonomyProxyChanged, dataService,
                     &ZoltDataService::onForceAutonomyProxyChanged);
    dataService->parseLoginArguments(QCoreApplication::arguments());
    qDebug() << "context property initialized";

    // 24.
    setting->takeLanguageFromArguments(QCoreApplication::arguments());
    setting->applyLanguage();
    QObject::connect(setting, &ZoltSetting::preferLanguageChanged, engine, &QQmlEngine::retranslate);

    // 25. Power broadcasts.
    auto* powerFilter = new EventFilter([gd] { emit gd->systemSuspend(); }, [gd] { emit gd->systemResume(); },
                                        QDBusConnection::systemBus());
    app->installNativeEventFilter(powerFilter);

    int exitCode = 0;
    // 26. Session lock of a launch-URL start.
    ZoltLockFile* sessionLock = ZoltLockFile::instance(dataService->getSessionId());
    {
        // A restart hands its login to the new process, which takes the same
        // session lock: this one gives the lock up just before the start and
        // takes it back when the start fails.
        ClientRelaunchHooks relaunch;
        relaunch.isLoggedIn = [dataService] { return dataService->isLoggedIn(); };
        relaunch.clientRestoreParam = [dataService] { return dataService->getClientRestoreParam(); };
        relaunch.maskArguments = &ZoltDataService::maskUrlSecretsInList;
        relaunch.releaseSessionLock = [sessionLock] { sessionLock->release(); };
        relaunch.retakeSessionLock = [sessionLock] { sessionLock->acquire(100); };
        setClientRelaunchHooks(std::move(relaunch));
    }
    if (sessionLock->acquire(100)) {
        // 27.
        CAutoInitMediaService mediaService({
            createEngineObject,
            [gd](zplayer::IQMediaService* s) { gd->setMediaService(s); },
            [gd] {
                checkIsHEVCInstalled(gd->mediaService());
                publishEngineTlsPins(gd->mediaService());
            },
            [] { releaseSharedMediaControllers(); },
        });
        QObject::connect(dataService, &ZoltDataService::certificatePinned, gd,
                         [gd] { publishEngineTlsPins(gd->mediaService()); });
        // The event log's recorded pictures come from the engine's
        // announcement service; released with the media service's clients.
        CZoltAnnounceCtrl::install();
        // The live previews' service goes at each logout too.
        ZoltLiveSnapshotCtrl::releaseAtLogoutOf(dataService);

        // 28.
#ifdef ORV_QUICK_ACCESSIBILITY
        installQuickAccessibility();
#endif
        QElapsedTimer loadClock;
        loadClock.start();
        engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
        const qint64 loadMs = loadClock.elapsed();

        // 29. Accessibility identifiers join with the main window shell:
        // installed just before the load (above), since Qt keeps the
        // interfaces it makes while a document loads for their elements' life.

        // 30.
        QObject::connect(dataService, &ZoltDataService::quickDataReadyChanged, gd,
                         [gd, dataService] { gd->rearmAsyncLoadIdle(dataService->quickDataReady()); });

        // 31.
        if (!smoke) {
            QTimer::singleShot(3000, ZapAnalyticsManager::instance(),
                               [] { ZapAnalyticsManager::instance()->init(); });
        }

        // 32.
        qDebug() << "QML loaded take" << loadMs;

        // 33.
        exitCode = QCoreApplication::exec();

        // Shutdown, in this order.
        if (!smoke)
            ZapAnalyticsManager::instance()->shutdown();
        SoundEffectEngine::instance().shutdown();
        dataService->shutdown();
        checkPlayersReleased();
        qDebug() << "exit app";
        mediaService.release();
    }

    // Common shutdown steps, also after a refused session lock.
    app->removeNativeEventFilter(powerFilter);
    // The session's releases (its box's, and the agent's the box hands on)
    // use libcurl and log to the log file: joined before either goes, not
    // only when the application object does.
    sessionbox::joinReleaseThreads();
    curlGlobalCleanup();
    setting->saveAppStatus(1);
    gd->close();
    if (crashHandler)
        orv::platform::removeCrashHandler(crashHandler);
    dataService->exiting = true;
    dataService->sendAutomationUnregister();
    if (dataService->automationServer()) {
        dataService->sendAutomationUnregister();
        dataService->stopAutomationServer();
    }

    delete powerFilter;
    delete engine;
    delete app;
    return exitCode;
}
