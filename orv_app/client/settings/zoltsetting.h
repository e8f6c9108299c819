#pragma once
// The user's preferences, published to QML as `setting`.
//
// Every preference is a property held in memory: reading never touches the
// database; assigning a different value keeps it, writes it through at once
// (one statement) and emits <name>Changed. There is no "save all" step. The
// rows live in the local database's key/value tables "setting" and
// "experimentFeatures", the tour parameters in "sequentialParmTable" (one row
// per login profile), the interface scale and render backend in app.ini of
// the data folder (start-up reads those two before the database exists).
//
// Lives on the GUI thread; only enableLoadBalance is read from the engine's
// decoder threads (an atomic).

#include "settings/zoltsetting_catalogue.h"

#include "localdisplay/localdisplay.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>

class GlobalData;
class QLocale;
class QTranslator;

#define ZOLT_SETTING_DECLARE(Type, name, setter, store, key, def, log, text)                                           \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                                                  \
public:                                                                                                                \
    Type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const Type& value)                                                                                     \
    {                                                                                                                  \
        if (assign(Store::store, QStringLiteral(key), m_##name, value, SettingLog::log, text))                         \
            emit name##Changed();                                                                                      \
    }                                                                                                                  \
    Q_SIGNAL void name##Changed();                                                                                     \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name{};

class ZoltSetting : public QObject {
    Q_OBJECT

public:
    enum class Store { Stored, WriteOnly, Experiment, Memory };
    enum class SettingLog { None, HistoryBit, HistoryWord, HistoryOnOff, HistoryValue, SizePolicy, Debug, Info };

    enum SettingTab { General = 0, Alert = 1, EMap = 2, Bookmark = 3, Snapshot = 4 };
    Q_ENUM(SettingTab)
    enum LayoutAlignment { Default = 0, Left = 1, Right = 2 };
    Q_ENUM(LayoutAlignment)
    enum AudioStartupMode { AudioOff = 0, AudioOn = 1, AudioRemember = 2 };
    Q_ENUM(AudioStartupMode)

    // The catalogue of plain preferences (zoltsetting_catalogue.h).
    ZOLT_SETTING_CATALOGUE(ZOLT_SETTING_DECLARE)

    // Preferences with steps of their own.
    Q_PROPERTY(
        bool migrationSucceeded READ migrationSucceeded WRITE setMigrationSucceeded NOTIFY migrationSucceededChanged)
    Q_PROPERTY(bool showQuickStart READ showQuickStart WRITE setShowQuickStart NOTIFY showQuickStartChanges)
    Q_PROPERTY(bool quickDialogVisible READ quickDialogVisible WRITE setQuickDialogVisible)
    Q_PROPERTY(QString preferLanguage READ preferLanguage WRITE setPreferLanguage NOTIFY preferLanguageChanged)
    Q_PROPERTY(QString uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(QString renderBackend READ renderBackend WRITE setRenderBackend NOTIFY renderBackendChanged)
    Q_PROPERTY(QString runningRenderBackend READ runningRenderBackend CONSTANT)
    Q_PROPERTY(QString autoDetectedRenderBackend READ autoDetectedRenderBackend CONSTANT)
    Q_PROPERTY(bool showChannelIndex READ showChannelIndex WRITE setShowChannelIndex NOTIFY showChannelIndexChanged)
    Q_PROPERTY(QString lastMainCameraID READ lastMainCameraID WRITE setLastMainCameraID)
    Q_PROPERTY(
        int sequentialInterval READ sequentialInterval WRITE setSequentialInterval NOTIFY sequentialIntervalChanged)
    Q_PROPERTY(int sequentialLayoutType READ sequentialLayoutType WRITE setSequentialLayoutType NOTIFY
                   sequentialLayoutTypeChanged)
    Q_PROPERTY(bool sequentialIsPlaying READ sequentialIsPlaying WRITE setSequentialIsPlaying NOTIFY
                   sequentialIsPlayingChanged)
    Q_PROPERTY(QRect clientRect READ clientRect WRITE setClientRect)
    Q_PROPERTY(bool isWindowMaximized READ isWindowMaximized WRITE setIsWindowMaximized)
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(int displayScreenIdx READ displayScreenIdx WRITE setDisplayScreenIdx)
    Q_PROPERTY(QDate showPasswordWarringDate READ showPasswordWarringDate WRITE setShowPasswordWarringDate NOTIFY
                   showPasswordWarringDateChanged)
    Q_PROPERTY(QString snoozedHddWarnings READ snoozedHddWarnings NOTIFY snoozedHddWarningsChanged)
    Q_PROPERTY(bool enableLoadBalance READ enableLoadBalance WRITE setEnableLoadBalance NOTIFY enableLoadBalanceChanged)
    Q_PROPERTY(QString exportClientPath READ exportClientPath WRITE setExportClientPath NOTIFY exportClientPathChanged)
    Q_PROPERTY(int solenUser READ solenUser WRITE setSolenUser)
    Q_PROPERTY(QString proxyPassword READ proxyPassword WRITE setProxyPassword NOTIFY proxyPasswordChanged)
    Q_PROPERTY(QString proxyOSPassword READ proxyOSPassword WRITE setProxyOSPassword NOTIFY proxyOSPasswordChanged)
    Q_PROPERTY(bool analyticsOptIn READ analyticsOptIn WRITE setAnalyticsOptIn NOTIFY analyticsOptInChanged)
    Q_PROPERTY(double liveFaceBlurThreshold READ liveFaceBlurThreshold WRITE setLiveFaceBlurThreshold NOTIFY
                   liveFaceBlurThresholdChanged)
    Q_PROPERTY(QStringList audioKeywords READ audioKeywords WRITE setAudioKeywords NOTIFY audioKeywordsChanged)
    Q_PROPERTY(QStringList audioSedCategories READ audioSedCategories WRITE setAudioSedCategories NOTIFY
                   audioSedCategoriesChanged)
    Q_PROPERTY(bool audioSttAvailable READ audioSttAvailable CONSTANT)
    Q_PROPERTY(bool audioSedAvailable READ audioSedAvailable CONSTANT)

public:
    // Constructed on first use, after GlobalData opened the local database.
    static ZoltSetting* instance();

    // The data service, when it exists: its login runs the tour-parameter
    // handler, and its archive-server flag hides channel indexes. Read by
    // property name so that this library stays below the data service.
    void attachSession(QObject* dataService);

    // The language of the first launch URL ("lang=" in its query) or of the
    // first "-lang=" argument, whichever comes first, for this run only.
    void takeLanguageFromArguments(const QStringList& arguments);
    void applyLanguage();

    // Stores `status` under lastAppStatus and the audio volume under volume
    // (start-up writes 1 at a clean exit).
    void saveAppStatus(int status);
    // Status recorded by the previous run (1: it ended cleanly).
    int lastAppStatus() const { return m_lastAppStatus; }

    bool migrationSucceeded() const { return m_migrationSucceeded; }
    void setMigrationSucceeded(bool on);
    bool showQuickStart() const { return m_showQuickStart; }
    void setShowQuickStart(bool on);
    bool quickDialogVisible() const { return m_quickDialogVisible; }
    void setQuickDialogVisible(bool on) { m_quickDialogVisible = on; }
    QString preferLanguage() const;
    void setPreferLanguage(const QString& language);
    QString uiScale() const { return m_uiScale; }
    void setUiScale(const QString& scale);
    QString renderBackend() const { return m_renderBackend; }
    void setRenderBackend(const QString& backend);
    QString runningRenderBackend() const;
    QString autoDetectedRenderBackend() const;
    Q_INVOKABLE bool isSameRenderBackend(const QString& lhs, const QString& rhs) const;
    bool showChannelIndex() const;
    void setShowChannelIndex(bool on);
    QString lastMainCameraID() const { return m_lastMainCameraID; }
    void setLastMainCameraID(const QString& id);
    int sequentialInterval() const { return m_sequentialInterval; }
    void setSequentialInterval(int ms);
    int sequentialLayoutType() const { return m_sequentialLayoutType; }
    void setSequentialLayoutType(int type);
    bool sequentialIsPlaying() const { return m_sequentialIsPlaying; }
    void setSequentialIsPlaying(bool on);
    QRect clientRect() const { return m_clientRect; }
    void setClientRect(const QRect& r) { m_clientRect = r; }
    bool isWindowMaximized() const { return m_isWindowMaximized; }
    void setIsWindowMaximized(bool on) { m_isWindowMaximized = on; }
    bool fullscreen() const { return m_fullscreen; }
    void setFullscreen(bool on) { m_fullscreen = on; }
    int displayScreenIdx() const { return m_displayScreenIdx; }
    void setDisplayScreenIdx(int i) { m_displayScreenIdx = i; }
    QDate showPasswordWarringDate() const { return m_showPasswordWarringDate; }
    void setShowPasswordWarringDate(const QDate& date);
    QString snoozedHddWarnings() const { return m_snoozedHddWarnings; }
    Q_INVOKABLE void loadSnoozedHddWarnings();
    Q_INVOKABLE void saveSnoozedHddWarnings(const QString& value);
    bool enableLoadBalance() const { return m_enableLoadBalance.load(); }
    void setEnableLoadBalance(bool on);
    QString exportClientPath() const { return m_exportClientPath; }
    Q_INVOKABLE void setExportClientPath(const QString& path);
    // Values the rule editor's action forms take from app.ini, group
    // "EventRuleForms": the mail presets' SMTP hosts (smtpHost/<preset>), the
    // cloud sign-in broker's application id and scopes, and the home page
    // shown for the "clickatell" SMS provider. Unknown names read as empty.
    Q_INVOKABLE QString eventRuleFormSetting(const QString& name) const;
    int solenUser() const { return m_solenUser; }
    void setSolenUser(int n) { m_solenUser = n; }
    QString proxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(const QString& password);
    QString proxyOSPassword() const { return m_proxyOSPassword; }
    void setProxyOSPassword(const QString& password);
    bool analyticsOptIn() const { return m_analyticsOptIn; }
    void setAnalyticsOptIn(bool on);
    double liveFaceBlurThreshold() const { return m_liveFaceBlurThreshold; }
    void setLiveFaceBlurThreshold(double value);
    QStringList audioKeywords() const { return m_audioKeywords; }
    void setAudioKeywords(const QStringList& keywords);
    QStringList audioSedCategories() const { return m_audioSedCategories; }
    void setAudioSedCategories(const QStringList& categories);
    // The speech and sound-event engines are part of this build (the model
    // manager installs their engine bundle), so the settings page offers them.
    bool audioSttAvailable() const { return true; }
    bool audioSedAvailable() const { return true; }

    // Server language code of the preferred language ("ENG" when unknown).
    Q_INVOKABLE QString getZoltPreferLang() const;
    Q_INVOKABLE QString translateTextToLang(const QString& lang, const QString& source, const QString& context) const;

    // Tour view list: table sequentialTable, keys "0", "1", ... without gaps.
    Q_INVOKABLE QStringList getSequentialViewList() const;
    Q_INVOKABLE void updateSequentialViewList(const QStringList& list);

    // Recent texts of input fields, newest first (10 at most per field).
    Q_INVOKABLE QStringList getHistoryTextRecord(const QString& id) const;
    Q_INVOKABLE void appendHistoryTextRecord(const QString& id, const QString& text);

    // Whether audio starts on when a camera opens, by audioStartupMode, and
    // the per-camera memory behind AudioRemember.
    Q_INVOKABLE bool resolveAudioEnabledForChannel(const QString& profileGUID, const QString& channelId) const;
    Q_INVOKABLE void persistAudioStateForChannel(const QString& profileGUID, const QString& channelId, bool enabled);
    Q_INVOKABLE QVariantList soundEventCategoryCatalog() const;
    // Only a NAS local display mirrors or extends its second screen: the
    // device's screen configuration decides, unless two screens show the
    // same area (they are mirrored then, whatever it says).
    Q_INVOKABLE void updateSecondMode();
    // The device this client is the local display of (none on a desktop),
    // and where the screens' areas come from (the connected screens when
    // empty). Set from GlobalData at construction; tests give their own.
    void setLocalDisplay(LocalDisplay::Device device, std::function<QList<QRect>()> screens = {});
    // The locale name of a device language code ("ger" -> "de"); empty for
    // a code the table does not hold.
    static QString deviceLanguageLocale(const QString& code);

    // Window state (zoltsetting_shell.cpp): the main window's rectangle,
    // maximised, full-screen and panel flags, kept with a snapshot of the
    // screens they were saved on (tables "setting" and "screenTable"). A
    // changed screen arrangement, or a stored window not wholly on the
    // screens, makes isScreenUiInfoChange true: the window then opens
    // maximised instead of where it was.
    struct ScreenData {
        double dpi = 0;
        QSize size;
        QRect availableGeometry;
    };
    Q_INVOKABLE bool isScreenUiInfoChange() const;
    Q_INVOKABLE void saveScreenUiInfo(const QRect& rect, bool maximized, bool sidePanel, bool timelinePanel,
                                      bool rightPanel, bool fullScreen);
    void loadScreenUiInfo();
    // Free-form lists of secondary windows per caller-chosen key (table
    // "screenSetting"), joined with ";".
    Q_INVOKABLE void saveSubWindows(const QString& key, const QString& str);
    Q_INVOKABLE QStringList loadSubWindows(const QString& key) const;
    int savedScreenCount() const { return m_screenCount; }
    QRect savedAvailableVirtualGeometry() const { return m_availableVirtualGeometry; }
    QMap<int, ScreenData> savedScreenData() const { return m_screenDataMap; }

    // Event display rules (zoltsetting_events.cpp): one JSON document per
    // login profile, class (hex of the code's upper 16 bits) -> channel id
    // or "all" -> {"display": bool, ...}.
    Q_INVOKABLE QString loadEventSettingJSON(const QString& key);
    Q_INVOKABLE void saveEventSettingJSON(const QString& key, const QString& value);
    // Replaces the rules in force; a document that is not an object keeps them.
    Q_INVOKABLE void setEventEnabledRule(const QString& map);
    Q_INVOKABLE QString loadMultiChSettingJSON(const QString& key);
    Q_INVOKABLE void saveMultiChSettingJSON(const QString& key, const QString& value);
    // Whether an event of this type and channel is listed.
    bool isEventEnabled(int eventType, const QString& channelId) const;
    QMap<QString, QMap<QString, bool>> eventEnabledRules() const { return m_eventEnabledRules; }

signals:
    void migrationSucceededChanged();
    void showQuickStartChanges();
    void preferLanguageChanged();
    void delayLanguageChanged();
    void uiScaleChanged();
    void renderBackendChanged();
    void showChannelIndexChanged();
    void sequentialIntervalChanged();
    void sequentialLayoutTypeChanged();
    void sequentialIsPlayingChanged();
    void showPasswordWarringDateChanged();
    void snoozedHddWarningsChanged();
    void enableLoadBalanceChanged();
    void exportClientPathChanged();
    void proxyPasswordChanged();
    void proxyOSPasswordChanged();
    void analyticsOptInChanged();
    void liveFaceBlurThresholdChanged();
    void audioKeywordsChanged();
    void audioSedCategoriesChanged();
    void historyTextRecordChanged(const QString& id);
    // Messages between screens; QML emits and handles them.
    void startShowInfoHint();
    void showSmartSearchHint();
    void autoDisableAutoCrusingChanged(int channelIndex);
    void autoDisableAutoCrusingChanged(const QString& channelId);

private:
    // Tests build fresh instances over prepared databases.
    friend struct ZoltSettingTestAccess;
    ZoltSetting();
    void load();
private Q_SLOTS:
    // Loads the tour parameters of the profile that signed in.
    void onLoginStateChanged();

private:
    QString sessionRowKey() const;
    // A stored text, or `fallback` when the key is absent or the database
    // cannot be read (a closed database must not read as "every switch on").
    QString readText(Store store, const QString& key, const QString& fallback) const;
    bool writeText(Store store, const QString& key, const QString& text);
    QString loadSecret(const QString& key) const;
    void storeSecret(const QString& key, const QString& value);
    void assignSecret(QString& member, const QString& key, const QString& value, void (ZoltSetting::*changed)());
    QStringList readStringList(const QString& key) const;
    void writeSequentialColumn(const char* column, const QString& text);
    void loadHistoryTextRecords();
    QString iniPath() const;

    template <typename T>
    bool assign(Store store, const QString& key, T& member, const T& value, SettingLog log, const char* text);
    void logChange(SettingLog log, const char* text, const QString& bit, const QString& word, const QString& value);
    template <typename T> void loadValue(Store store, const QString& key, const QString& fallback, T& member);

    bool installTranslation(const QLocale& locale);

    QTranslator* m_translator = nullptr;
    LocalDisplay::Device m_localDisplay;
    std::function<QList<QRect>()> m_screenAreas;
    QPointer<QObject> m_session;
    int m_lastAppStatus = 1;
    bool m_migrationSucceeded = false;
    bool m_showQuickStart = true;
    bool m_quickDialogVisible = false;
    QString m_language;
    QString m_uiScale = QStringLiteral("1.0");
    QString m_renderBackend;
    bool m_showChannelIndex = true;
    bool m_shownChannelIndex = true; // last value announced, with the archive-server rule applied
    QString m_lastMainCameraID;
    int m_sequentialInterval = 0;
    int m_sequentialLayoutType = -1;
    bool m_sequentialIsPlaying = false;
    QRect m_clientRect;
    bool m_isWindowMaximized = false;
    bool m_fullscreen = false;
    int m_displayScreenIdx = -1;
    int m_screenCount = -1; // -1: never saved
    QRect m_availableVirtualGeometry;
    QMap<int, ScreenData> m_screenDataMap;
    QDate m_showPasswordWarringDate;
    QString m_snoozedHddWarnings;
    std::atomic_bool m_enableLoadBalance{false};
    QString m_exportClientPath;
    int m_solenUser = 0;
    QString m_proxyPassword;
    QString m_proxyOSPassword;
    bool m_analyticsOptIn = false;
    double m_liveFaceBlurThreshold = 0.2;
    QStringList m_audioKeywords;
    QStringList m_audioSedCategories;
    QMap<QString, QMap<QString, bool>> m_eventEnabledRules;
    QStringList m_historyRecordIds;
    QHash<QString, QStringList> m_historyTextRecords;
};

#undef ZOLT_SETTING_DECLARE
