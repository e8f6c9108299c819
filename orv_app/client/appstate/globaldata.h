#pragma once

#include "accountdevicestore.h"
#include "connectionhistorystore.h"
#include "localserverliststore.h"
#include "loginprofilestore.h"
#include "profileexport.h"
#include "profilemigrations.h"
#include "overloaddetector.h"
#include "recordcipher.h"

#include "autonomylist.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "usbinput/zoltusbmanager.h"

#include <atomic>
#include <functional>
#include <memory>

class QLockFile;
class QQmlApplicationEngine;
class QLogFile;
namespace zplayer {
struct IQMediaService;
struct IQMediaToolkit;
}
class CGpuUsage;

// The client's process-wide application state: its folders, machine facts,
// command-line state, the local database connection "localDB", the stored-secret
// form and the long-lived objects the rest of the client shares.
//
// Lifetime: GlobalData::instance() constructs it on first use (after the real
// application object exists); start-up calls init() once before any QML loads
// and close() once among the last shutdown steps. It lives on the GUI thread;
// folders, keys and machine facts are written before other threads start and
// are read-only afterwards.
class GlobalData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString gitVersion READ gitVersion CONSTANT)
    Q_PROPERTY(QString dataDirPath READ dataDirPath CONSTANT)
    Q_PROPERTY(QString logDirPath READ logDirPath CONSTANT)
    Q_PROPERTY(QString documentDirPath READ documentDirPath CONSTANT)
    Q_PROPERTY(QString cacheDirPath READ cacheDirPath CONSTANT)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(bool usingSWRender READ usingSWRender CONSTANT)
    Q_PROPERTY(bool useAngleRender READ useAngleRender CONSTANT)
    Q_PROPERTY(bool useMetalRender READ useMetalRender CONSTANT)
    Q_PROPERTY(bool useD3D11VARender READ useD3D11VARender CONSTANT)
    Q_PROPERTY(bool defaultHWAccelEnable READ defaultHWAccelEnable CONSTANT)
    Q_PROPERTY(int preferScreen READ preferScreen CONSTANT)
    Q_PROPERTY(bool is32bits READ is32bits CONSTANT)
    Q_PROPERTY(QString appXmlUrl READ appXmlUrl CONSTANT)
    Q_PROPERTY(QString cpuBrandModel READ cpuBrandModel CONSTANT)
    Q_PROPERTY(QString graphicCardVendor READ graphicCardVendor CONSTANT)
    Q_PROPERTY(QString graphicCardModel READ graphicCardModel CONSTANT)
    Q_PROPERTY(bool isOpenGLES READ isOpenGLES CONSTANT)
    Q_PROPERTY(int systemMemory READ systemMemory CONSTANT)
    Q_PROPERTY(ZoltUsbManager* usbManager READ usbManager CONSTANT)
    Q_PROPERTY(bool enableDebug READ enableDebug WRITE setEnableDebug NOTIFY enableDebugChanged)
    Q_PROPERTY(bool enableProfile READ enableProfile WRITE setEnableProfile NOTIFY enableProfileChanged)
    Q_PROPERTY(double audioVolume READ audioVolume WRITE setAudioVolume NOTIFY audioVolumeChanged)
    Q_PROPERTY(int frameRate READ frameRate WRITE setFrameRate NOTIFY frameRateChanged)
    Q_PROPERTY(int hwDecodeLoad READ hwDecodeLoad NOTIFY hwDecodeLoadChanged)
    Q_PROPERTY(int maxLogCount READ maxLogCount WRITE setMaxLogCount NOTIFY maxLogCountChanged)
    Q_PROPERTY(QObject* modalDialog READ modalDialog WRITE setModalDialog NOTIFY modalDialogChanged)
    Q_PROPERTY(QObject* virtualKeyboard READ virtualKeyboard WRITE setVirtualKeyboard NOTIFY virtualKeyboardChanged)
    Q_PROPERTY(bool showBgOverlay READ showBgOverlay WRITE setShowBgOverlay NOTIFY showBgOverlayChanged)
    Q_PROPERTY(
        bool showScreenIdentify READ showScreenIdentify WRITE setShowScreenIdentify NOTIFY showScreenIdentifyChanged)
    Q_PROPERTY(QWindow* mainWindow READ mainWindow WRITE setMainWindow)
    Q_PROPERTY(QString mainScreenName READ mainScreenName WRITE setMainScreenName NOTIFY mainScreenNameChanged)
    Q_PROPERTY(bool browserRunning READ browserRunning WRITE setBrowserRunning NOTIFY browserRunningChanged)
    Q_PROPERTY(bool isHEVCInstalled READ isHEVCInstalled NOTIFY isHEVCInstalledChanged)
    Q_PROPERTY(bool asyncLoadIdle READ asyncLoadIdle NOTIFY asyncLoadIdleChanged)
    // ---- QML interface of the screens (globaldata_qml.cpp) ----
    Q_PROPERTY(QString buildDate READ buildDate CONSTANT)
    Q_PROPERTY(QString appDirPath READ appDirPath CONSTANT)
    Q_PROPERTY(QString videoDirPath READ videoDirPath CONSTANT)
    Q_PROPERTY(QString imageDirPath READ imageDirPath CONSTANT)
    Q_PROPERTY(QString downloadDirPath READ downloadDirPath CONSTANT)
    Q_PROPERTY(QString aiAgentSkillPath READ aiAgentSkillPath CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(double animationDurationRatio READ animationDurationRatio CONSTANT)
    Q_PROPERTY(bool isZIDEnabled READ isZIDEnabled CONSTANT)
    Q_PROPERTY(bool isDuvra READ isDuvra CONSTANT)
    Q_PROPERTY(bool isDaros READ isDaros CONSTANT)
    Q_PROPERTY(bool isZOLTMachine READ isZOLTMachine CONSTANT)
    Q_PROPERTY(bool isKPD READ isKPD CONSTANT)
    Q_PROPERTY(bool isMacOS READ isMacOS CONSTANT)
    Q_PROPERTY(QString localUrl READ localUrl CONSTANT)
    Q_PROPERTY(bool isKLX READ isKLX CONSTANT)
    Q_PROPERTY(bool isMDX READ isMDX CONSTANT)
    Q_PROPERTY(bool supportMultiTask READ supportMultiTask CONSTANT)
    Q_PROPERTY(bool hasEmbededBrowser READ hasEmbededBrowser CONSTANT)
    Q_PROPERTY(QString chromiumVersion READ chromiumVersion CONSTANT)
    Q_PROPERTY(bool isORVInstalled READ isORVInstalled CONSTANT)
    Q_PROPERTY(QString supportedORVVersion READ supportedORVVersion CONSTANT)
    Q_PROPERTY(int gpuDedicatedMemoryLimitInMB READ gpuDedicatedMemoryLimitInMB NOTIFY gpuCountChnaged)
    Q_PROPERTY(int gpuSharedMemoryLimitInMB READ gpuSharedMemoryLimitInMB NOTIFY gpuCountChnaged)
    Q_PROPERTY(QString localHostname READ localHostname CONSTANT)
    Q_PROPERTY(QString clientName READ clientName CONSTANT)
    Q_PROPERTY(bool hasLoadBalance READ hasLoadBalance NOTIFY hasLoadBalanceChanged)
    Q_PROPERTY(int cpuUsage READ cpuUsage NOTIFY cpuUsageChanged)
    Q_PROPERTY(int memoryUsagePercent READ memoryUsagePercent NOTIFY memoryUsageChanged)
    Q_PROPERTY(int memoryUsageInMB READ memoryUsageInMB NOTIFY memoryUsageChanged)
    Q_PROPERTY(int memoryPressureLevel READ memoryPressureLevel NOTIFY memoryUsageChanged)
    Q_PROPERTY(int gpuCount READ gpuCount NOTIFY gpuCountChnaged)
    Q_PROPERTY(int gpuUsage READ gpuUsage NOTIFY gpuUsageChanged)
    Q_PROPERTY(int gpuDedicatedMemUsageInMB READ gpuDedicatedMemUsageInMB NOTIFY gpuDedicatedMemUsageChanged)
    Q_PROPERTY(int gpuDedicatedMemUsagePercent READ gpuDedicatedMemUsagePercent NOTIFY gpuDedicatedMemUsageChanged)
    Q_PROPERTY(int gpuSharedMemUsageInMB READ gpuSharedMemUsageInMB NOTIFY gpuSharedMemUsageChanged)
    Q_PROPERTY(int gpuSharedMemUsagePercent READ gpuSharedMemUsagePercent NOTIFY gpuSharedMemUsageChanged)

public:
    static constexpr char kAppVersion[] = "2.9.0.1770";
    static constexpr char kGitVersion[] = "b374672";
    static constexpr char kClientName[] = "ORV Client";
    // Update-information document used when no app.ini beside the program names one.
    static constexpr char kDefaultAppXmlUrl[] = "https://update.zolt.com/SoftwareReleaseS.xml";
    static constexpr int kIdlePollIntervalMs = 200;
    static constexpr int kUsageIntervalMs = 5000;

    // Operations of neighbouring subsystems that GlobalData::init and close call
    // but that live in libraries linked after this one. Start-up fills them in
    // before init; an empty hook means the object is absent for this run.
    struct Hooks {
        // Creates the hardware-acceleration checker (a QObject offering the
        // invokable invalidateDisplayLuidMap()) with the graphics model, parented to parent.
        std::function<QObject*(const QString& graphicCardModel, QObject* parent)> createHwAccelChecker;
        // Creates the media toolkit, returning one reference or null.
        std::function<zplayer::IQMediaToolkit*()> createMediaToolkit;
        // Releases the reference createMediaToolkit returned.
        std::function<void(zplayer::IQMediaToolkit*)> releaseMediaToolkit;
        // Prunes the dump folder; run once on the global thread pool.
        std::function<void()> pruneDumpFolder;
        // Creates and initialises the log file manager for a log folder; null when
        // it cannot initialise (the run then has no log files).
        std::function<QLogFile*(const QString& logDirPath, QObject* owner)> createLogFile;
        // Destroys what createLogFile returned.
        std::function<void(QLogFile*)> destroyLogFile;
        // Writes one line to the user history log, when it exists.
        std::function<void(const QString& line)> writeHistoryLine;
        // Reads one user setting by name (the settings live in a library linked
        // after this one). "enableLoadBalance" is read from the UsageLogger
        // thread, every other name on the GUI thread. Empty: every setting
        // reads as an invalid value (false).
        std::function<QVariant(const QString& name)> readSetting;
    };
    static void setHooks(Hooks hooks);

    // Where the usage sampling reads the machine from, and how often it runs;
    // tests hand in trees and clocks of their own before init.
    struct UsageSources {
        QString procRoot = QStringLiteral("/proc");
        QString drmRoot = QStringLiteral("/sys/class/drm");
        int intervalMs = 5000;
        std::function<qint64()> nowSecs; // seconds since the epoch; empty: the system clock
    };
    void setUsageSources(UsageSources sources);

    static GlobalData* instance();

    explicit GlobalData(QObject* parent = nullptr);
    ~GlobalData() override;

    bool init(QQmlApplicationEngine* engine);
    bool close();

    // Folders (absolute paths).
    QString appVersion() const { return QString::fromLatin1(kAppVersion); }
    QString gitVersion() const { return QString::fromLatin1(kGitVersion); }
    QString dataDirPath() const { return m_dataDir.absolutePath(); }
    QString logDirPath() const { return m_logDir.absolutePath(); }
    QString documentDirPath() const { return m_documentDir.absolutePath(); }
    // Re-creates the cache folder and its "face" subfolder when they went missing.
    QString cacheDirPath() const;
    QString tempRootPath() const { return m_tempRoot; }
    bool holdsCacheLock() const { return m_cacheLock != nullptr; }

    // Machine and rendering facts.
    QString macAddress() const { return m_macAddress; }
    bool usingSWRender() const { return m_usingSWRender; }
    bool useAngleRender() const { return false; }
    bool useMetalRender() const { return false; }
    bool useD3D11VARender() const { return m_useD3D11VARender; }
    bool defaultHWAccelEnable() const { return false; }
    int preferScreen() const { return m_preferScreen; }
    bool is32bits() const { return false; }
    QString appXmlUrl() const { return m_appXmlUrl; }
    QString cpuBrandModel() const { return m_cpuBrandModel; }
    QString graphicCardVendor() const { return m_graphicCardVendor; }
    QString graphicCardModel() const { return m_graphicCardModel; }
    bool isOpenGLES() const { return m_isOpenGLES; }
    int systemMemory() const { return int(m_installedMemoryKiB); }
    qint64 installedMemoryKiB() const { return m_installedMemoryKiB; }
    qint64 msecsSinceStart() const { return m_startInstant.elapsed(); }
    QTimeZone displayTimeZone() const { return m_displayTimeZone; }
    // Set only by the data service on the GUI thread: the server's zone after
    // a login, this computer's at logout. Always raises timeZoneChanged.
    void setDisplayTimeZone(const QTimeZone& zone);
    // This computer's own zone.
    static QTimeZone systemTimeZone() { return QTimeZone::systemTimeZone(); }

    // Command-line state.
    bool skipRelaunch() const { return m_skipRelaunch; }
    bool networkLogEnabled() const { return m_networkLog; }
    bool noGpuProfile() const { return m_noGpuProfile; }
    static bool snapshotEnabled();

    // Owned objects.
    ZoltUsbManager* usbManager() const { return m_usbManager; }
    QObject* hwAccelChecker() const { return m_hwAccelChecker; }
    QThread* audioThread() const { return m_audioThread; }
    QThread* usageThread() const { return m_usageThread; }
    zplayer::IQMediaToolkit* mediaToolkit() const { return m_mediaToolkit; }
    QLogFile* logFile() const { return m_logFile; }
    QQmlApplicationEngine* engine() const { return m_engine; }
    // Non-owning; published by start-up's media service holder.
    void setMediaService(zplayer::IQMediaService* service) { m_mediaService = service; }
    zplayer::IQMediaService* mediaService() const { return m_mediaService; }

    // Writable properties.
    bool enableDebug() const { return m_enableDebug; }
    void setEnableDebug(bool on);
    bool enableProfile() const { return m_enableProfile; }
    void setEnableProfile(bool on);
    double audioVolume() const { return m_audioVolume; }
    void setAudioVolume(double volume);
    int frameRate() const { return m_frameRate.load(); }
    void setFrameRate(int rate);
    int hwDecodeLoad() const { return m_hwDecodeLoad; }
    void setHwDecodeLoad(int load);
    int maxLogCount() const { return m_maxLogCount; }
    void setMaxLogCount(int count);
    QObject* modalDialog() const { return m_modalDialog; }
    void setModalDialog(QObject* dialog);
    QObject* virtualKeyboard() const { return m_virtualKeyboard; }
    void setVirtualKeyboard(QObject* keyboard);
    bool showBgOverlay() const { return m_showBgOverlay; }
    void setShowBgOverlay(bool show);
    bool showScreenIdentify() const { return m_showScreenIdentify; }
    void setShowScreenIdentify(bool show);
    QWindow* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWindow* window) { m_mainWindow = window; }
    QString mainScreenName() const { return m_mainScreenName; }
    void setMainScreenName(const QString& name);
    bool browserRunning() const { return m_browserRunning; }
    void setBrowserRunning(bool running);
    bool isHEVCInstalled() const { return m_isHEVCInstalled.load(); }
    void setHEVCInstalled(bool installed);

    // Async-load idle: start-up re-arms it whenever the quick data readiness changes.
    bool asyncLoadIdle() const { return m_asyncLoadIdle; }
    void rearmAsyncLoadIdle(bool quickDataReady);
    QTimer* idlePollTimer() { return &m_idlePollTimer; }

    Q_INVOKABLE QString createGUID() const;
    static QString newGuid();

    // The user history log ("clientLog"): one line, when the history log exists.
    Q_INVOKABLE void clientLog(const QString& text) const;
    void logSystemTimeZone() const;
    void detectGraphicsInfo();

    // ---- Local database ("localDB" on appData.db) ----
    bool createLocalDatabase();
    QString databasePath() const;
    bool writeKeyValue(const QString& table, const QString& key, const QString& value);
    bool writeKeyValueBound(const QString& table, const QString& key, const QString& value);
    bool deleteKeyValue(const QString& table, const QString& key);
    QString readKeyValue(const QString& table, const QString& key, const QString& defaultValue = QString());
    bool updateColumnValue(const QString& table, const QString& keyColumn, const QString& keyValue,
                           const QString& column, const QString& value);
    QString readColumnValue(const QString& table, const QString& keyColumn, const QString& keyValue,
                            const QString& column, const QString& defaultValue = QString());
    bool dropTable(const QString& table);
    bool createKeyValueTable(const QString& table);
    bool createTable(const QString& table, const QString& columnList);
    // True when appData.db is open or opens again: a read from a database that
    // cannot be opened yields an empty text, which is no stored value.
    bool isLocalDatabaseOpen() const;
    // One fixed statement (no outside values) on the local database; logged on failure.
    bool execLocalStatement(const QString& sql);

    // ---- Stored secrets ----
    // Never exposed to QML, never logged.
    const RecordCipher& recordCipher() const { return m_cipher; }
    QString encodeRecord(const QString& value, bool* ok = nullptr) const { return m_cipher.encode(value, ok); }
    QString decodeRecord(const QString& stored, bool* ok = nullptr) const { return m_cipher.decodeFull(stored, ok); }
    QString decodeRecordShort(const QString& stored, bool* ok = nullptr) const
    {
        return m_cipher.decodeShort(stored, ok);
    }
    // dbName must be one of the client's key/value tables; any other name is refused.
    Q_INVOKABLE bool updateDBRecordEncrypt(const QString& dbName, const QString& key, const QString& value);
    Q_INVOKABLE QString queryDBRecordEncrypt(const QString& dbName, const QString& key,
                                             const QString& defaultVal = QString());
    Q_INVOKABLE bool encryptZIDTokensInDB();

    // ---- The record families of appData.db ----
    // Each family is a store of its own. The invokable methods below are the
    // names the documents call; they forward to the stores
    // (globaldata_stores.cpp). C++ reaches the stores directly, and new record
    // operations go to their store.
    LoginProfileStore& loginProfiles() { return *m_loginProfiles; }
    AccountDeviceStore& accountDevices() { return *m_accountDevices; }
    ConnectionHistoryStore& connectionHistory() { return *m_connectionHistory; }
    LocalServerListStore& localServers() { return *m_localServers; }
    ProfileMigrations& profileMigrations() { return *m_migrations; }
    ProfileExport& profileExport() { return *m_profileExport; }

    // ---- Login profiles and their member servers (LoginProfileStore) ----
    Q_INVOKABLE QVariantList loadLoginProfileList(const QString& order = QStringLiteral("DESC"));
    Q_INVOKABLE QVariantList loadLoginProfileMemberList(const QString& loginProfileGUID,
                                                        const QString& order = QStringLiteral("DESC"));
    Q_INVOKABLE QString getSingleServerLoginMemberGUID(const QString& profileGUID);
    Q_INVOKABLE bool updateLoginProfile(const QString& profileGUID, const QString& profileName, bool isGroup,
                                        const QString& pinCode = QString());
    Q_INVOKABLE bool setIsProfileFavorite(const QString& profileGUID, bool isFavorite);
    Q_INVOKABLE bool updateLoginProfileAndMembersActivedTime(const QString& profileGUID);
    Q_INVOKABLE bool updateLoginProfileMemberConnection(const QString& profileGUID, const QString& memberGUID,
                                                        const QString& ip, const QString& securePort, bool ssl);
    Q_INVOKABLE bool setServerMemberUseZid(const QString& profileGUID, const QString& memberGUID, bool useZid);
    Q_INVOKABLE bool removeLoginProfileAndMembers(const QString& profileGUID);
    Q_INVOKABLE bool removeServerMemberFromLoginProfile(const QString& profileGUID, const QString& memberGUID);
    Q_INVOKABLE bool writeServerToLoginProfile(const QString& profileGUID, const QString& memberGUID, const QString& ip,
                                               const QString& port, const QString& securePort, bool ssl,
                                               const QString& user, const QString& pwd, const QString& serverName,
                                               const QString& serverOSType, const QString& serverType,
                                               const QString& fwWebUiPrefix, const QString& fwBuildDate,
                                               const QString& fwVersion, const QString& serverModel,
                                               const QString& serverAliasName, const QString& deviceID = QString(),
                                               const QString& cloudDeviceName = QString(),
                                               const QString& userID = QString(), const QString& userEmail = QString());
    Q_INVOKABLE QString getUserRecord(const QString& key);
    Q_INVOKABLE void setUserRecord(const QString& key, const QString& value);

    // ---- Connection history, quick filters, per-profile records (ConnectionHistoryStore) ----
    Q_INVOKABLE QStringList getConnectionHistory(const QString& orderClause);
    Q_INVOKABLE bool writeConnectionHistory(const QString& host, const QString& user, const QString& pwd,
                                            const QString& alias, const QString& hostName);
    Q_INVOKABLE bool removeConnectionHistory(const QString& host, const QString& user);
    Q_INVOKABLE bool writeConnectionAliasName(const QString& host, const QString& user, const QString& alias);
    Q_INVOKABLE QString getConnectionAliasName(const QString& host, const QString& user);
    Q_INVOKABLE bool writeConnectionHostName(const QString& host, const QString& user, const QString& hostName);
    Q_INVOKABLE QString getConnectionHostName(const QString& host, const QString& user);
    Q_INVOKABLE QStringList getEventQuickFilters(const QString& host);
    Q_INVOKABLE bool saveEventQuickFilter(const QString& host, const QString& filterID, const QString& value);
    Q_INVOKABLE bool removeEventQuickFilter(const QString& host, const QString& filterID);

    // ---- Local multi-server list (LocalServerListStore) ----
    Q_INVOKABLE bool writeLocalMultiServer(const QString& ip, quint32 port, bool ssl, const QString& user,
                                           const QString& pwd, const QString& fw_web_ui_prefix,
                                           const QString& fw_build_date, const QString& fw_version,
                                           const QString& server_model, const QString& server_name);
    Q_INVOKABLE QString getLocalMultiServerPassword(const QString& targetIP, const QString& targetPrefix);
    Q_INVOKABLE qint32 currentLocalMultiServerCount();

    // ---- Account devices and accounts (AccountDeviceStore) ----
    Q_INVOKABLE QStringList getZIDDevicesHistory(const QString& order);
    Q_INVOKABLE bool writeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID,
                                                      const QString& scheme, const QString& userAccount,
                                                      const QString& pwd, const QString& aliasName,
                                                      const QString& method, const QString& historyIPAndPort);
    Q_INVOKABLE bool removeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID = QString(),
                                                       bool writeToNormalDB = false);
    // Returns at once with relay and DDNS as last known; with checkIsEnabled the
    // cloud is asked off the GUI thread and zidDevicesConnectionMethodChecked
    // carries the checked list.
    Q_INVOKABLE QStringList getZIDDevicesConnectionMethod(const QString& deviceID, bool checkIsEnabled);
    Q_INVOKABLE bool writeZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                        const QString& scheme, const QString& lanIP,
                                                        const QString& alias);
    Q_INVOKABLE QString getZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                         const QString& scheme, const QString& lanIP);
    Q_INVOKABLE QString getZIDCloudDeviceName(const QString& deviceID);
    // The device's stored LAN port for HTTPS (`secure`) or HTTP; -1 when unknown.
    qint32 getZIDDevicePort(const QString& userID, const QString& deviceID, bool secure);
    Q_INVOKABLE QString getUserIDByDeviceID(const QString& deviceID);
    Q_INVOKABLE bool transZIDDeviceToNormalDevice(const QString& userID, const QString& deviceID);
    Q_INVOKABLE QStringList getZIDAccountsHistory(const QString& order);
    Q_INVOKABLE QString getZIDAccessToken(const QString& userID);
    Q_INVOKABLE QString getZIDRefreshToken(const QString& userID);
    Q_INVOKABLE bool removeZIDAccountHistory(const QString& userID);

    // ---- Migrations of older records (ProfileMigrations) ----
    Q_INVOKABLE bool migrateToLoginProfileDB();
    Q_INVOKABLE bool isLatestLoginMultiServer();
    Q_INVOKABLE bool ensureProfileEntry(const QString& profileGUID);

    // ---- Migration offers and peer profiles (ProfileMigrations) ----
    Q_INVOKABLE bool isMigrationPeerProfile(const QString& profileGUID);
    Q_INVOKABLE QString migrationPeerPrefixOfProfile(const QString& profileGUID);
    Q_INVOKABLE QString resolveMigrationLinkedProfile(const QString& profileGUID);
    Q_INVOKABLE QVariantMap migrationProfileState(const QString& profileGUID);
    Q_INVOKABLE bool evaluateAndRecordMigrationOffer(const QString& profileGUID, bool offerEligible,
                                                     bool hasConnectablePeer, const QString& status,
                                                     const QString& peerPrefix, const QString& peerName);
    Q_INVOKABLE bool recordMigrationOfferDismissed(const QString& profileGUID);
    Q_INVOKABLE QString createMigrationPeerProfile(const QString& sourceProfileGUID, const QString& peerPrefix,
                                                   const QString& peerDisplayName,
                                                   const QString& peerProduct = QString());
    Q_INVOKABLE QString createMigrationPeerFromCandidate(const QString& sourceProfileGUID);

    // ---- Login-profile export and import (ProfileExport) ----
    // The file is protected by the passphrase alone, so it moves between
    // installations; secrets are re-encrypted under the local key on import.
    Q_INVOKABLE bool exportLoginProfiles(const QString& filePath, const QString& passphrase);
    Q_INVOKABLE bool importLoginProfiles(const QString& filePath, const QString& passphrase);
    // Why the last export or import failed, for the dialog; empty after success.
    Q_INVOKABLE QString lastProfileTransferError() const;
    // GUIDs of the file's profiles that the last import left out because the
    // 100-profile limit was reached, and their names in the same order.
    Q_INVOKABLE QStringList lastImportTrimmedProfiles() const;
    Q_INVOKABLE QStringList lastImportTrimmedProfileNames() const;

    // ---- QML interface of the screens (globaldata_qml.cpp) ----
    QString buildDate() const { return QStringLiteral("20261105"); }
    QString appDirPath() const;
    QString videoDirPath() const;
    QString imageDirPath() const;
    QString downloadDirPath() const;
    QString aiAgentSkillPath() const;
    QString fontFamily() const { return QStringLiteral("Roboto"); }
    double animationDurationRatio() const { return 1.0; }
    bool isZIDEnabled() const { return true; }
    bool isDuvra() const { return false; }
    bool isDaros() const { return false; }
    // The recorder appliance with a local display; never on a desktop.
    Q_INVOKABLE bool isNelvo() const { return false; }
    bool isZOLTMachine() const { return isDuvra() || isDaros(); }
    bool isKPD() const { return false; }
    bool isMacOS() const { return false; }
    QString localUrl() const { return QString(); }
    bool isKLX() const { return false; }
    // The maker's MDX appliance: the machine's model name (DMI product name,
    // read once) begins with "MDX". Its NAS applications are built in.
    bool isMDX() const;
    static bool isMdxModelName(const QString& modelName);
    bool supportMultiTask() const { return true; }
    bool hasEmbededBrowser() const { return true; }
    QString chromiumVersion() const;
    // The maker's Windows recording-server product cannot be installed here.
    bool isORVInstalled() const { return false; }
    QString supportedORVVersion() const;
    int gpuDedicatedMemoryLimitInMB() const { return m_gpuDedicatedMemoryLimitInMB.load(); }
    int gpuSharedMemoryLimitInMB() const { return m_gpuSharedMemoryLimitInMB.load(); }
    QString localHostname() const;
    QString clientName() const { return QString::fromLatin1(kClientName); }
    bool hasLoadBalance() const { return m_hasLoadBalance.load(); }
    // Written by the decoder load balancer (GUI thread); notifies on a change.
    void setHasLoadBalance(bool value)
    {
        if (m_hasLoadBalance.exchange(value) == value)
            return;
        emit hasLoadBalanceChanged();
    }
    int cpuUsage() const { return m_cpuUsage.load(); }
    int memoryUsagePercent() const { return m_memoryUsagePercent.load(); }
    int memoryUsageInMB() const { return m_memoryUsageInMB.load(); }
    int memoryPressureLevel() const { return m_memoryPressureLevel.load(); }
    int gpuCount() const { return m_gpuCount.load(); }
    int gpuUsage() const { return 0; }
    int gpuDedicatedMemUsageInMB() const { return 0; }
    int gpuDedicatedMemUsagePercent() const { return 0; }
    int gpuSharedMemUsageInMB() const { return 0; }
    int gpuSharedMemUsagePercent() const { return 0; }

    Q_INVOKABLE QString aiAgentReadmePath() const;
    Q_INVOKABLE QString getOSName() const;
    Q_INVOKABLE QString getOSVersion() const;
    Q_INVOKABLE void setMacOSZoomButtonEnabled(bool enabled) { Q_UNUSED(enabled) }
    Q_INVOKABLE bool getDarosForceHttps() const;
    Q_INVOKABLE int getDarosHttpPort() const { return 80; }
    Q_INVOKABLE int getDarosHttpsPort() const { return 443; }
    Q_INVOKABLE QString queryXrandr() const;
    Q_INVOKABLE void setScreenResolution(int screen, const QString& mode);
    Q_INVOKABLE QString getScreenResolution(int screen) const;
    Q_INVOKABLE QString getDuvraVersion() const { return QString(); }
    Q_INVOKABLE bool isServerArdunReady() const { return true; }
    Q_INVOKABLE bool isDarosInitialized() const { return true; }
    Q_INVOKABLE void launchCompton() {}
    // Restart and further instances (globaldata_process.cpp).
    Q_INVOKABLE void restartApp();
    Q_INVOKABLE void restartAppWithoutRenderOverride();
    Q_INVOKABLE void restartAppWithoutRenderOverrideAndSkipAutoLogin();
    Q_INVOKABLE void restoreApp(const QString& arg);
    Q_INVOKABLE void launchApp();
    // Ends the process at once with exit code 0 (the QML quit path).
    Q_INVOKABLE void terminateApp();
    // The same with a given exit code; the hang watchdog ends a frozen client
    // with 70, so its end is never reported as a success.
    void terminateApp(int exitCode);
    // Screens (globaldata_screens.cpp).
    Q_INVOKABLE QRect getScreenGeometry(int index = 0, bool full = false) const;
    Q_INVOKABLE QRect getPrimaryScreenGeometry(const QRect& rect, bool full = false) const;
    Q_INVOKABLE int getCurrentScreenIndex(const QRect& rect) const;
    Q_INVOKABLE QRect getTotalScreenRect(int index) const;
    int decodeCapacityFactor() const { return decodeCapacityForMemory(m_installedMemoryKiB); }
    static int decodeCapacityForMemory(qint64 installedKiB);
    Q_INVOKABLE QPoint globalMousePos() const;
    Q_INVOKABLE void setWindowGeometry(QWindow* window, const QRect& rect);
    Q_INVOKABLE void setNativeWindowResizable(QWindow* window, bool resizable);
    Q_INVOKABLE void restoreOverrideCursor();
    Q_INVOKABLE void setBlankCursor();
    Q_INVOKABLE void restoreBlankCursor();
    Q_INVOKABLE void setOverrideCursor(const QString& filePath);
    Q_INVOKABLE void toggleAudioEnable();
    Q_INVOKABLE QString getExistingDirectory(const QString& caption, const QString& dir);
    Q_INVOKABLE QString getSaveFileName(const QString& caption, const QString& dir, const QString& filters = QString());
    // Tests: the next save dialogs answer these paths in turn ("" for a
    // cancelled dialog) instead of showing; each call's caption, folder and
    // filters are kept, joined by "|", in saveDialogCalls().
    void scriptSaveDialogs(const QStringList& answers) { m_scriptedSaveAnswers = answers; }
    QStringList saveDialogCalls() const { return m_saveDialogCalls; }
    Q_INVOKABLE QString getOpenFileName(const QString& caption, const QString& dir, const QString& filters = QString());
    Q_INVOKABLE QString getOpenFileNames(const QString& caption, const QString& dir,
                                         const QString& filters = QString());
    Q_INVOKABLE QStringList getOpenFileNamesList(const QString& caption, const QString& dir,
                                                 const QString& filters = QString());
    Q_INVOKABLE bool copyFile(const QString& soureFile, const QString& destFile);
    // UTF-8 without byte-order mark; `ownerOnly` leaves the file readable and
    // writable by its owner alone (mode 0600).
    Q_INVOKABLE bool saveTextToFile(const QString& filePath, const QString& content, bool ownerOnly = false);
    Q_INVOKABLE QString readTextFromFile(const QString& filePath);
    Q_INVOKABLE bool downloadImage(const QString& src, const QString& dest);
    Q_INVOKABLE bool isPathExist(const QString& path) const;
    Q_INVOKABLE qint64 getFileSize(const QString& filePath) const;
    Q_INVOKABLE QRect getImageRect(const QString& filePath) const;
    Q_INVOKABLE QString copyFileToCache(const QString& filePath);
    Q_INVOKABLE void zipLogFiles(const QString& strPathName);
    Q_INVOKABLE bool checkEmailFormat(const QString& strEmail) const;
    Q_INVOKABLE void textToClipboard(const QString& text);
    Q_INVOKABLE void imageToClipboard(const QImage& image);
    Q_INVOKABLE void trimComponentCache();
    Q_INVOKABLE void clearComponentCache();
    Q_INVOKABLE QString loadCameraGroupJSON(const QString& profileGUID);
    Q_INVOKABLE void saveCameraGroupJSON(const QString& profileGUID, const QString& value);
    Q_INVOKABLE QString loadMultiServerLoginCameraGroupJSON(const QString& profileGUID);
    Q_INVOKABLE void saveMultiServerLoginCameraGroupJSON(const QString& profileGUID, const QString& value);
    Q_INVOKABLE void updateEnterMultiServerTime();
    // Time and machine queries (globaldata_time.cpp).
    Q_INVOKABLE QDateTime getTime(int y, int M, int d, int h, int m, int s) const;
    Q_INVOKABLE QDateTime getDayStart(const QDateTime& dateTime) const;
    Q_INVOKABLE QString printTime(const QDateTime& dateTime, const QString& format) const;
    Q_INVOKABLE QString getTimeZoneFromDateTime(const QDateTime& dateTime) const;
    Q_INVOKABLE QImage addOsdOnImage(const QImage& image, const QString& serverName, const QString& cameraName,
                                     const QString& timestamp);
    Q_INVOKABLE QImage addOsdOnImage(const QString& imagePath, const QString& serverName, const QString& cameraName,
                                     const QString& timestamp);
    Q_INVOKABLE void openUserManual();
    Q_INVOKABLE QString getHwDeviceIndex(const QString& screenName) const;
    Q_INVOKABLE QString getHwDeviceName(const QString& screenName) const;
    Q_INVOKABLE bool isScreenOnDifferentGpu(const QString& screenName, const QString& otherScreenName) const;
    Q_INVOKABLE QString executeTime() const;
    // "days hh:mm:ss" of a running time in whole seconds.
    static QString executeTimeText(qint64 secs);
    // The user manual's language code for a BCP 47 name ("zh_CN", "zh_TW", "de").
    static QString userManualLanguage(const QString& bcp47Name);
    // The regular files directly in dir (by name, ignoring case), hidden ones
    // left out; only those whose suffix is exactly `suffix` unless it is empty.
    static void collectFiles(QStringList& files, const QString& dir, const QString& suffix);
    // Whether the adapter of the screen decodes width x height in hardware.
    bool isResolutionSupportedOnScreen(const QString& screenName, int width, int height) const;
    Q_INVOKABLE qint64 getExecuteTimeSecs() const;
    Q_INVOKABLE QString getLocalMachineIP() const;
    Q_INVOKABLE void checkIsHEVCInstalled();
    Q_INVOKABLE QVariantList getGpuTotalInfo() const;
    bool blankCursorActive() const { return m_blankCursor; }

    // ---- Usage sampling (globaldata_usage.cpp) ----
    // One sampling step: the usage timer runs it on the UsageLogger thread every
    // interval while enableProfile is on.
    void usageTick();
    // The GPU monitor, once one initialised; shared with the GUI thread.
    std::shared_ptr<CGpuUsage> gpuMonitor() const { return m_gpuMonitor.load(); }

    // ---- Player record and image download (globaldata_runtime.cpp) ----
    // The video player reports its engine stream: destroyed false once the
    // stream was created, true when it is torn down.
    void recordPlayer(QObject* player, bool destroyed);
    // At exit: releases every recorded player whose stream was not torn down.
    void checkPlayersReleased();
    static constexpr int kImageDownloadTimeoutMs = 30000;
    static constexpr qint64 kImageDownloadMaxBytes = 32 * 1024 * 1024;
    void setImageDownloadTimeoutMs(int ms) { m_imageDownloadTimeoutMs = ms; }

public slots:
    void increaseFrameCount();

public slots:
    void updateCpuUsage(bool writeLog);
    void updateMemoryUsage(bool writeLog);
    void printMemoryUsage() {}
    void overloadCheck();
    void onNvidiaSmiUpdate() {}

private:
    void startGpuMonitor();
    void onFrameRateTick();
    qint64 usageNowSecs() const;
    QVariant readSetting(const QString& name) const;

signals:
    void enableDebugChanged();
    void asyncLoadIdleChanged();
    void mainScreenNameChanged();
    void enableProfileChanged();
    void audioVolumeChanged();
    void frameRateChanged();
    void hwDecodeLoadChanged();
    void maxLogCountChanged();
    void screenCountChanged();
    void modalDialogChanged();
    void showBgOverlayChanged();
    void showScreenIdentifyChanged();
    void virtualKeyboardChanged();
    void timeZoneChanged();
    void systemSuspend();
    void systemResume();
    void isHEVCInstalledChanged();
    void browserRunningChanged();
    // ---- QML interface signals (globaldata_qml.cpp) ----
    void hasLoadBalanceChanged();
    void cpuUsageChanged();
    void memoryUsageChanged();
    void gpuInfoChanged();
    void gpuUsageChanged();
    void gpuDedicatedMemUsageChanged();
    void gpuSharedMemUsageChanged();
    void cpuOverload();
    void cpuLowloading();
    void gpuOverload();
    void screenResized(int screenIndex);
    void appSuspend();
    void appResume();
    void logoutCloseCheckNotify();
    void gpuCountChnaged();
    void replaceDBWithUserDefaultsDone();
    void openTabInSubWindowDone(const QString& tabName);
    void nativeMenuExitTriggered();
    void nativeMenuAboutTriggered();
    void zidDevicesConnectionMethodChecked(const QString& deviceID, const QStringList& methods);
    void profileImportTrimmed(const QStringList& profileGUIDs);

private:
    void onIdlePoll();
    void setAsyncLoadIdle(bool idle);
    void startUsageLogging();
    void startAudioThread();
    bool decideD3D11VARender() const;
    void createStores();

    QDir m_dataDir;
    QDir m_logDir;
    QDir m_documentDir;
    QString m_tempRoot;
    QString m_cachePath;
    std::unique_ptr<QLockFile> m_cacheLock;

    QString m_macAddress;
    qint64 m_installedMemoryKiB = 0;
    QString m_cpuBrandModel;
    QString m_graphicCardVendor;
    QString m_graphicCardModel;
    bool m_isOpenGLES = false;
    QElapsedTimer m_startInstant;
    QTimeZone m_displayTimeZone;

    bool m_usingSWRender = false;
    bool m_useD3D11VARender = false;
    int m_preferScreen = -1;

    bool m_enableDebug = false;
    bool m_skipRelaunch = false;
    bool m_networkLog = false;
    bool m_noGpuProfile = false;
    QString m_appXmlUrl;

    RecordCipher m_cipher;

    QLogFile* m_logFile = nullptr;
    QThread* m_usageThread = nullptr;
    QTimer* m_usageTimer = nullptr;
    QTimer m_frameRateTimer;
    QPointer<QThread> m_audioThread;
    QObject* m_hwAccelChecker = nullptr;
    zplayer::IQMediaToolkit* m_mediaToolkit = nullptr;
    ZoltUsbManager* m_usbManager = nullptr;
    zplayer::IQMediaService* m_mediaService = nullptr;
    QQmlApplicationEngine* m_engine = nullptr;

    bool m_asyncLoadIdle = false;
    int m_idleCount = 0;
    QTimer m_idlePollTimer;

    bool m_enableProfile = false;
    double m_audioVolume = 0.0;
    double m_rememberedVolume = 1.0;
    std::atomic<int> m_frameRate{60};
    int m_hwDecodeLoad = 0;
    int m_maxLogCount = 99;
    QPointer<QObject> m_modalDialog;
    QPointer<QObject> m_virtualKeyboard;
    bool m_showBgOverlay = false;
    bool m_showScreenIdentify = false;
    QPointer<QWindow> m_mainWindow;
    QString m_mainScreenName;
    bool m_browserRunning = false;
    std::atomic<bool> m_isHEVCInstalled{false};
    bool m_blankCursor = false;
    // The record families (created after m_cipher, which they use).
    std::unique_ptr<ConnectionHistoryStore> m_connectionHistory;
    std::unique_ptr<AccountDeviceStore> m_accountDevices;
    std::unique_ptr<LoginProfileStore> m_loginProfiles;
    std::unique_ptr<LocalServerListStore> m_localServers;
    std::unique_ptr<ProfileMigrations> m_migrations;
    std::unique_ptr<ProfileExport> m_profileExport;
    // QML interface state (globaldata_qml.cpp).
    // Usage figures: one thread replaces each whole while others read it.
    std::atomic<int> m_gpuDedicatedMemoryLimitInMB{0};
    std::atomic<int> m_gpuSharedMemoryLimitInMB{0};
    std::atomic<bool> m_hasLoadBalance{false};
    std::atomic<int> m_cpuUsage{0};
    std::atomic<int> m_memoryUsagePercent{0};
    std::atomic<int> m_memoryUsageInMB{0};
    std::atomic<int> m_memoryPressureLevel{0};
    std::atomic<int> m_gpuCount{1};
    std::atomic<qint64> m_frameCount{0}; // decoder threads count frames
    // Usage sampling state, touched on the UsageLogger thread only (the GPU
    // information's log time on the GUI thread only).
    UsageSources m_usageSources;
    std::atomic<std::shared_ptr<CGpuUsage>> m_gpuMonitor;
    OverloadDetector m_overload;
    qint64 m_lastUsageLogSecs = 0;
    mutable qint64 m_lastGpuInfoLogSecs = 0;
    bool m_appCpuPrimed = false;
    double m_appCpuPrevSecs = 0;   // process CPU seconds per processor
    qint64 m_appCpuPrevWallMs = 0; // wall clock of that reading
    // Player record: address -> released, in address order.
    struct PlayerEntry {
        QPointer<QObject> player;
        bool released = false;
    };
    QMap<QObject*, PlayerEntry> m_players;
    bool m_downloadingImage = false;
    int m_imageDownloadTimeoutMs = kImageDownloadTimeoutMs;
    mutable QString m_supportedORVVersion;
    QStringList m_scriptedSaveAnswers;
    QStringList m_saveDialogCalls;
};
