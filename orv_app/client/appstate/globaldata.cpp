/*
 * Builds and tears down the client's shared application state. The constructor finds the folders,
 * claims a cache folder, builds the secrets cipher and creates the record stores. init() then
 * applies the command line, log file, TLS defaults and machine facts, opens the local database and
 * creates the long-lived helper objects, and close() releases what this run holds. Work that
 * belongs to other libraries goes through one shared set of hooks, which has to be filled in
 * before init() reads it. The remaining code detects when QML loading has gone idle, writes the
 * history log and holds property setters that signal real changes.
 */
#include "globaldata.h"

#include "cachefolder.h"
#include "installationkey.h"
#include "localdatabase.h"
#include "recordkeysetting.h"

#include "QLogFile.h"
#include "LogRedaction.h"
#include "PrivateFiles.h"
#include "crash/crashdump.h"
#include "gpu/graphicsadapters.h"

#include "machineprobes/hwaccelchecker.h"
#include "machineprobes/startupenvironment.h"
#include "usbinput/zoltusbmanager.h"
#include "videoplayer/threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMetaEnum>
#include <QNetworkInterface>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QWindow>

#include <openssl/opensslv.h>
#include <spdlog/logger.h>

#include <atomic>
#include <unistd.h>

namespace {

// The set lives in a function-local static, so it exists from the first call, whichever code makes
// it. Callers get a reference, which lets setHooks() replace the set in place for later readers.
GlobalData::Hooks& hooks()
{
    static GlobalData::Hooks h;
    return h;
}

// Event-log records report "no snapshot" while this is false (-nosnapshot).
std::atomic<bool> g_snapshotEnabled{true};

// Gives an empty string when the platform reports no folder for the location, so callers can
// append a subpath without testing the list.
QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList all = QStandardPaths::standardLocations(location);
    return all.isEmpty() ? QString() : all.first();
}

// Takes the first non-loopback interface whose name begins with "eth", in the order Qt lists them.
// The result is empty when there is none.
QString readMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (iface.name().startsWith(QLatin1String("eth")))
            return iface.hardwareAddress();
    }
    return {};
}

// sysconf returns -1 for a value it cannot tell, hence the test for positive numbers and the
// result 0 for unknown. Both factors are widened before the multiplication so that the byte count
// fits: 4194304 pages of 4096 bytes are 17179869184 bytes, which gives 16777216 KiB.
qint64 readInstalledMemoryKiB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return qint64(pages) * qint64(pageSize) / 1024;
}

QString readCpuBrand()
{
    return cpuBrandString();
}

// Matches a whole argument, including case. Options that carry a value, such as "-screen=", need
// their own prefix search in init().
bool hasArg(const QStringList& args, const char* name)
{
    return args.contains(QLatin1String(name));
}

} // namespace

// Replaces the whole set, not single entries: a hook left empty in the new set is empty
// afterwards, even if it was filled before.
void GlobalData::setHooks(Hooks h)
{
    hooks() = std::move(h);
}

QVariant GlobalData::readSetting(const QString& name) const
{
    const auto& read = hooks().readSetting;
    return read ? read(name) : QVariant();
}

bool GlobalData::snapshotEnabled()
{
    return g_snapshotEnabled.load();
}

// C++ constructs a function-local static once, even if threads race for it, and destroys it at
// process exit. The destructor therefore also runs when close() was never called.
GlobalData* GlobalData::instance()
{
    static GlobalData globalData;
    return &globalData;
}

// Id128 leaves out braces and hyphens, so the result is 32 upper-case hexadecimal digits. The
// constructor also hands this function to CacheFolder::claim().
QString GlobalData::newGuid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString GlobalData::createGUID() const
{
    return newGuid();
}

// The order of the steps matters. The legacy key is read first, the data folder must exist before
// the installation key is loaded from it, and the cipher needs both keys before the stores that
// use it are created.
GlobalData::GlobalData(QObject* parent) : QObject(parent), m_displayTimeZone(QTimeZone::systemTimeZone())
{
    // Only this exact value selects software rendering. The flag later skips the GPU queries and
    // the hardware-acceleration checker.
    m_usingSWRender = qgetenv("QMLSCENE_DEVICE") == "softwarecontext";
    m_useD3D11VARender = decideD3D11VARender();
    m_macAddress = readMacAddress();

    const QString dataDir = firstLocation(QStandardPaths::AppDataLocation);

    // The legacy key is a setting read before anything else needs it.
    const QByteArray legacyKey = RecordKeySetting::legacyRecordKey(dataDir);

    m_tempRoot = firstLocation(QStandardPaths::CacheLocation) + QStringLiteral("/temp");
    // The sweep of the temp root comes before the claim, so it cannot meet the folder this run is
    // about to take.
    CacheFolder::cleanupStale(m_tempRoot);
    CacheFolder::Claimed claimed = CacheFolder::claim(m_tempRoot, &GlobalData::newGuid);
    m_cachePath = claimed.path;
    // The lock must stay in a member: a QLockFile unlocks when it is destroyed, so a local one
    // would give up the claim at the end of the constructor.
    m_cacheLock = std::move(claimed.lock);

    m_dataDir = QDir(dataDir);
    m_logDir = QDir(m_dataDir.absolutePath() + QStringLiteral("/log"));
    m_documentDir = QDir(firstLocation(QStandardPaths::DocumentsLocation));
    // The data folder holds the database, settings, logs, traffic and crash
    // dumps: owner-only, whatever the umask, also when an older run left it
    // readable by others. The documents folder is the user's own.
    orv::privatefiles::makeFolder(m_dataDir.absolutePath());
    orv::privatefiles::makeFolder(m_logDir.absolutePath());
    orv::privatefiles::tightenTree(m_dataDir.absolutePath());
    if (!m_documentDir.exists())
        QDir().mkpath(m_documentDir.absolutePath());

    // The installation key lives in the data folder, which exists only now.
    QString keyError;
    const QByteArray key = InstallationKey::loadOrCreate(m_dataDir.absolutePath(), &keyError);
    // A missing key does not stop start-up. The cipher is then built with an empty installation
    // key, and only the log tells why.
    if (key.isEmpty())
        qWarning().noquote() << "[GlobalData] stored secrets cannot be written this run:" << keyError;
    m_cipher = RecordCipher(legacyKey, key);
    createStores();

    // The cast gives null when the application object is not a GUI one. No screen signals are
    // connected then.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The checker is looked up when a screen signal arrives, not now: init() creates it later
        // and may leave it null, which the cast turns into no action.
        const auto forgetScreens = [this] {
            if (auto* checker = qobject_cast<HwAccelChecker*>(m_hwAccelChecker))
                checker->invalidateDisplayLuidMap();
        };
        // Qt runs slots in the order they were connected. The display map is therefore dropped
        // before listeners of screenCountChanged hear of the new screen set.
        connect(app, &QGuiApplication::screenAdded, this, forgetScreens);
        connect(app, &QGuiApplication::screenRemoved, this, forgetScreens);
        connect(app, &QGuiApplication::screenAdded, this, &GlobalData::screenCountChanged);
        connect(app, &QGuiApplication::screenRemoved, this, &GlobalData::screenCountChanged);
    }

    // Zero point of msecsSinceStart(). It is started last, so the time spent in this constructor
    // is not counted.
    m_startInstant.start();
}

GlobalData::~GlobalData()
{
    // The process may end without close(); a running QThread must not be destroyed.
    if (m_usageThread && m_usageThread->isRunning()) {
        m_usageThread->quit();
        m_usageThread->wait(2000);
    }
    // close() sets the pointer to null after its own release, so the single reference is given
    // back once, either there or here.
    if (m_mediaToolkit && hooks().releaseMediaToolkit)
        hooks().releaseMediaToolkit(m_mediaToolkit);
    m_mediaToolkit = nullptr;
}

// The first matching rule decides: the environment override, then platform support, then the
// adapter vendor. The vendor is asked for only when Direct3D 11 is available.
bool GlobalData::decideD3D11VARender() const
{
    if (qgetenv("ORVPRO_FORCE_DXVA2") == "1")
        return false;
    // Direct3D 11 video acceleration does not exist on this platform; hardware
    // decoding goes through VAAPI where a render node exists.
    if (!orv::platform::direct3D11Available()) {
        return false;
    }
    if (orv::platform::defaultAdapterVendorId() == int(orv::platform::kVendorAmd)) {
        qDebug() << "AMD GPU detected: disabling D3D11VA, using DXVA2";
        return false;
    }
    return true;
}

// Checks the folder on every call because it may be deleted while the client runs. The test looks
// at the cache folder alone; the face subfolder is made again together with it.
QString GlobalData::cacheDirPath() const
{
    QDir dir(m_cachePath);
    if (!dir.exists()) {
        QDir().mkpath(m_cachePath);
        dir.mkdir(QLatin1String(CacheFolder::kFaceFolder));
    }
    return dir.absolutePath();
}

// Graphics detection has to come before the hardware-acceleration checker, which is constructed
// with the model name found there. Optional parts that fail or are switched off leave their
// pointer null and do not change the result.
bool GlobalData::init(QQmlApplicationEngine* engine)
{
    const QStringList args = QCoreApplication::arguments();

    m_engine = engine;
    m_idlePollTimer.setInterval(kIdlePollIntervalMs);
    // UniqueConnection keeps a repeated init() from counting each poll twice. The timer only gets
    // its interval here; rearmAsyncLoadIdle() starts it.
    connect(&m_idlePollTimer, &QTimer::timeout, this, &GlobalData::onIdlePoll, Qt::UniqueConnection);

    // Three outcomes: the switch leaves m_logFile null, a hook supplies the object, or a QLogFile
    // is made here and kept only if its init() succeeds.
    if (hasArg(args, "-nologfile")) {
        qDebug() << "Disable log file";
    } else if (hooks().createLogFile) {
        m_logFile = hooks().createLogFile(logDirPath(), this);
    } else {
        auto* logFile = new QLogFile(this);
        if (logFile->init(logDirPath()))
            m_logFile = logFile;
        else
            delete logFile;
    }

    m_networkLog = hasArg(args, "-networklog");
    qDebug() << (m_networkLog ? "Enable network log file" : "Disable network log file");
    if (hasArg(args, "-nosnapshot"))
        g_snapshotEnabled = false;
    m_noGpuProfile = hasArg(args, "-nogpuprofile");
    if (m_noGpuProfile)
        qDebug() << "Disable GPU profile";

    qDebug().noquote() << "OS Version:" << QSysInfo::prettyProductName()
                       << QStringLiteral("(%1)").arg(QSysInfo::buildCpuArchitecture());
    qDebug() << "64-bits release build";

    const QString tlsVersion = QSslSocket::sslLibraryVersionString();
    if (tlsVersion.isEmpty())
        qWarning() << "Unable to load openssl lib";
    else
        qDebug().noquote() << "Qt OpenSSL version:" << tlsVersion;
    qDebug().noquote() << "Native OpenSSL version:" << OPENSSL_VERSION_TEXT;

    // Peers are verified against the system's authorities. A server with a
    // self-signed certificate is reached only through a pin for its host and
    // port (TlsPeerTrust), never by switching verification off for everyone.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Qt copies the default configuration into a socket when the socket is created, so this has to
    // run before the first connection is made.
    QSslConfiguration::setDefaultConfiguration(tls);

    m_appXmlUrl = QString::fromLatin1(kDefaultAppXmlUrl);
    const QString appIni = QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini");
    if (QFileInfo::exists(appIni)) {
        QSettings ini(appIni, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("OrvProClient"));
        // The built-in address is passed as the fallback value, so an app.ini without this key
        // changes nothing.
        m_appXmlUrl = ini.value(QStringLiteral("AppXmlPath"), m_appXmlUrl).toString();
        ini.endGroup();
        qDebug().noquote() << "use app.ini xml url:" << m_appXmlUrl;
    }

    clientLog(QStringLiteral("[General] Start %1 (Version: %2)").arg(QLatin1String(kClientName), appVersion()));
    qInfo().noquote() << "git ver." << gitVersion();
    if (m_usingSWRender)
        qDebug() << "Using software render";
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    qDebug().noquote() << "SwapBehavior"
                       << QMetaEnum::fromType<QSurfaceFormat::SwapBehavior>().valueToKey(format.swapBehavior())
                       << "swapInterval" << format.swapInterval();

    if (hasArg(args, "-debug")) {
        qDebug() << "Enable debug mode";
        setEnableDebug(true);
    }
    if (hasArg(args, "-skiprelaunch")) {
        qDebug() << "skip relaunch";
        m_skipRelaunch = true;
    }
    // The first "-screen=" argument decides, even if no screen has that name; m_preferScreen then
    // stays -1. The prefix has 8 characters, so "-screen=DP-1" yields "DP-1", and the index stored
    // is its position in Qt's screen list.
    for (const QString& arg : args) {
        if (!arg.startsWith(QLatin1String("-screen=")))
            continue;
        const QString name = arg.mid(8);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) {
            if (screens.at(i)->name() == name) {
                m_preferScreen = i;
                break;
            }
        }
        break;
    }
    // The DirectX diagnostics report has no counterpart on this platform.

    qDebug().noquote() << "Locale" << QLocale().name();
    m_cpuBrandModel = readCpuBrand();
    qDebug().noquote() << "CpuBrandModel:" << m_cpuBrandModel;
    detectGraphicsInfo();
    m_installedMemoryKiB = readInstalledMemoryKiB();
    qDebug().noquote() << "System Memory:" << m_installedMemoryKiB << "KB";
    logSystemTimeZone();
    qDebug().noquote() << "OS:" << QSysInfo::prettyProductName() << "product version:" << QSysInfo::productVersion();

    createLocalDatabase();

    startUsageLogging();

    // Any non-empty value of the variable, even "0", turns the checker off, as does software
    // rendering. hwAccelChecker() returns null in both cases.
    if (qEnvironmentVariable("ORVPRO_DISABLE_HWACCEL").isEmpty() && !m_usingSWRender) {
        if (hooks().createHwAccelChecker)
            m_hwAccelChecker = hooks().createHwAccelChecker(m_graphicCardModel, this);
        else
            m_hwAccelChecker = new HwAccelChecker(m_graphicCardModel, this);
    }

    if (hooks().createMediaToolkit)
        m_mediaToolkit = hooks().createMediaToolkit();

    startAudioThread();

    m_usbManager = new ZoltUsbManager(this);

    // The path and the hook are copied into the task, so the pool thread touches neither this
    // object nor the shared hook set, however late it runs.
    const QString dataDir = dataDirPath();
    const auto prune = hooks().pruneDumpFolder;
    videoplayer::startOnPool([prune, dataDir] {
        if (prune)
            prune();
        else
            orv::platform::pruneDumpFolder(dataDir);
    });
    return true;
}

// The thread has no parent and deletes itself through deleteLater once finished. m_audioThread is
// a QPointer, so it turns null by itself after that.
void GlobalData::startAudioThread()
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("Audio"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::currentThread()->priority());
    m_audioThread = thread;
}

// Each released object has its pointer cleared, so later code and the destructor see it as gone.
bool GlobalData::close()
{
    clientLog(QStringLiteral("[General] Close %1").arg(QLatin1String(kClientName)));

    if (m_audioThread) {
        // quit() only asks the event loop to end and nothing waits for it here. The finished
        // connection made in startAudioThread() deletes the object.
        m_audioThread->quit();
        m_audioThread = nullptr;
        qDebug() << "audio thread release finished";
    }
    if (m_cacheLock) {
        m_cacheLock->unlock();
        m_cacheLock.reset();
        qDebug() << "cache lock release finished";
    }
    QDir(m_cachePath).removeRecursively();
    qDebug() << "all file in cache dir removed";

    {
        // Passing false looks the connection up without opening it, so a database that was never
        // opened is not opened just to be closed. The inner block ends the life of this handle
        // right after the close.
        QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false);
        if (db.isOpen())
            db.close();
    }
    qDebug() << "localDB closed";

    if (m_mediaToolkit) {
        if (hooks().releaseMediaToolkit)
            hooks().releaseMediaToolkit(m_mediaToolkit);
        m_mediaToolkit = nullptr;
    }
    qDebug() << "media toolkit released";

    m_frameRateTimer.stop();
    if (m_usageThread) {
        m_usageThread->quit();
        // A tick in flight finishes before the state it reads goes away.
        m_usageThread->wait(2000);
        m_usageTimer = nullptr; // deleted once the thread has finished
        qDebug() << "high priority thread quit";
    }

    // An object from the createLogFile hook goes back through destroyLogFile. The plain delete
    // serves the QLogFile that init() made itself.
    if (m_logFile) {
        if (hooks().destroyLogFile)
            hooks().destroyLogFile(m_logFile);
        else
            delete m_logFile;
        m_logFile = nullptr;
        qDebug() << "log file released";
    }

    if (m_usbManager) {
        // The backend is shut down while its manager still exists; deleting first would leave
        // nothing to call.
        m_usbManager->backend()->uninit();
        delete m_usbManager;
        m_usbManager = nullptr;
        qDebug() << "usb manager released";
    }

    m_idlePollTimer.stop();
    m_engine = nullptr;
    // Files first written during this run by writers that do not choose their
    // mode (the settings file of a first start) are owner-only from now on.
    orv::privatefiles::tightenTree(m_dataDir.absolutePath());
    return true;
}

// Idle needs two empty polls in a row, because incubation may pause for a moment between two
// batches. With counts of 3, 0, 1, 0 and 0 objects, m_idleCount goes 0, 1, 0, 1, 2, so idle is
// declared at the fifth poll, about one second after the start at 200 ms each.
void GlobalData::onIdlePoll()
{
    // Without an engine or a controller the poll proves nothing: the count stays as it is and the
    // timer goes on.
    if (!m_engine || !m_engine->incubationController())
        return;
    if (m_engine->incubationController()->incubatingObjectCount() > 0) {
        m_idleCount = 0;
        return;
    }
    if (++m_idleCount >= 2) {
        m_idlePollTimer.stop();
        setAsyncLoadIdle(true);
        qDebug() << "[GlobalData] QML async incubation drained to idle (after quickDataReady)";
    }
}

void GlobalData::setAsyncLoadIdle(bool idle)
{
    if (m_asyncLoadIdle == idle)
        return;
    m_asyncLoadIdle = idle;
    emit asyncLoadIdleChanged();
}

// Clears the idle state in either case. With ready data, polling starts afresh and onIdlePoll()
// sets the state again; otherwise it stays false until the next call with true.
void GlobalData::rearmAsyncLoadIdle(bool quickDataReady)
{
    m_idleCount = 0;
    setAsyncLoadIdle(false);
    if (quickDataReady)
        m_idlePollTimer.start();
    else
        m_idlePollTimer.stop();
}

// A writeHistoryLine hook replaces the direct path and gets the text as passed in. Without a hook
// the text goes through redactForLog() first, and it is dropped when there is no user log.
void GlobalData::clientLog(const QString& text) const
{
    if (hooks().writeHistoryLine) {
        hooks().writeHistoryLine(text);
        return;
    }
    if (const auto log = QLogFile::userLog()) {
        // A string_view owns no bytes, so the redacted text stays in a named local until
        // std::string has copied the line.
        const QByteArray redacted = redactForLog(text);
        const std::string_view line = QLogFile::lineText(redacted);
        log->info(std::string(line));
    }
}

// Uses the offset in force now, daylight saving included, for example "(UTC+02:00) Europe/Berlin"
// in summer.
void GlobalData::logSystemTimeZone() const
{
    const QTimeZone zone = systemTimeZone();
    qDebug().noquote() << "System Timezone:"
                       << QStringLiteral("(%1) %2")
                              .arg(zone.displayName(QDateTime::currentDateTime(), QTimeZone::OffsetName),
                                   QString::fromUtf8(zone.id()));
}

// Software rendering gets fixed names and returns before the OpenGL probes. Otherwise vendor and
// model keep their former values when the strings cannot be read, and a failed version probe is
// logged as -1.-1 and counts as not OpenGL ES.
void GlobalData::detectGraphicsInfo()
{
    if (m_usingSWRender) {
        m_graphicCardVendor = QStringLiteral("Software");
        m_graphicCardModel = QStringLiteral("Software Renderer");
        qDebug() << "Software rendering mode - skipping GPU detection";
        return;
    }
    QString vendor;
    QString renderer;
    if (orv::platform::readOpenGLStrings(vendor, renderer)) {
        m_graphicCardVendor = vendor;
        m_graphicCardModel = renderer;
    }
    const orv::platform::OpenGLVersion version = orv::platform::probeOpenGLVersion();
    m_isOpenGLES = version.created && version.gles;
    const int major = version.created ? version.major : -1;
    const int minor = version.created ? version.minor : -1;
    qDebug().noquote() << "Graphic Card Vendor:" << m_graphicCardVendor;
    qDebug().noquote() << "Graphic Card Model:" << m_graphicCardModel;
    qDebug().noquote() << (m_isOpenGLES ? "OpenGL ES version:" : "OpenGL version:")
                       << QStringLiteral("%1.%2").arg(major).arg(minor);
}

// ---- property setters ----

void GlobalData::setEnableDebug(bool on)
{
    // The setters below share this shape. An equal value returns early, so bindings that write
    // back what they read cannot loop, and the member is stored before the signal so that handlers
    // read the new value.
    if (m_enableDebug == on)
        return;
    m_enableDebug = on;
    emit enableDebugChanged();
}

void GlobalData::setEnableProfile(bool on)
{
    if (m_enableProfile == on)
        return;
    m_enableProfile = on;
    emit enableProfileChanged();
}

void GlobalData::setAudioVolume(double volume)
{
    // qFuzzyCompare is relative and useless near zero, so both sides are moved up by 1. A change
    // from 0.0 to 0.0000000000001 then counts as equal, while 0.0 to 0.5 compares 1.0 with 1.5 and
    // is signalled.
    if (qFuzzyCompare(m_audioVolume + 1.0, volume + 1.0))
        return;
    m_audioVolume = volume;
    emit audioVolumeChanged();
}

void GlobalData::setFrameRate(int rate)
{
    // The exchange stores the new rate and returns the old one in a single step. If two threads
    // both change 60 to 30, only one of them gets 60 back and emits the signal.
    if (m_frameRate.exchange(rate) == rate)
        return;
    emit frameRateChanged();
}

void GlobalData::setHwDecodeLoad(int load)
{
    if (m_hwDecodeLoad == load)
        return;
    m_hwDecodeLoad = load;
    emit hwDecodeLoadChanged();
}

void GlobalData::setMaxLogCount(int count)
{
    if (m_maxLogCount == count)
        return;
    m_maxLogCount = count;
    emit maxLogCountChanged();
}

void GlobalData::setModalDialog(QObject* dialog)
{
    // The member is a QPointer and reads as null once the dialog is destroyed, so this never
    // compares against a dangling address.
    if (m_modalDialog == dialog)
        return;
    m_modalDialog = dialog;
    emit modalDialogChanged();
}

void GlobalData::setVirtualKeyboard(QObject* keyboard)
{
    if (m_virtualKeyboard == keyboard)
        return;
    m_virtualKeyboard = keyboard;
    emit virtualKeyboardChanged();
}

void GlobalData::setShowBgOverlay(bool show)
{
    if (m_showBgOverlay == show)
        return;
    m_showBgOverlay = show;
    qDebug() << "showBgOverlay ->" << show;
    emit showBgOverlayChanged();
}

void GlobalData::setShowScreenIdentify(bool show)
{
    if (m_showScreenIdentify == show)
        return;
    m_showScreenIdentify = show;
    emit showScreenIdentifyChanged();
}

void GlobalData::setMainScreenName(const QString& name)
{
    if (m_mainScreenName == name)
        return;
    m_mainScreenName = name;
    emit mainScreenNameChanged();
}

void GlobalData::setBrowserRunning(bool running)
{
    if (m_browserRunning == running)
        return;
    m_browserRunning = running;
    emit browserRunningChanged();
}

void GlobalData::setHEVCInstalled(bool installed)
{
    // Same atomic exchange as in setFrameRate(): among threads reporting the same new state, one
    // emits the signal.
    if (m_isHEVCInstalled.exchange(installed) == installed)
        return;
    emit isHEVCInstalledChanged();
}
