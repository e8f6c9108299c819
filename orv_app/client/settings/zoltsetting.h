#pragma once
// The user's settings, stored in table "setting" of the local database and
// published to QML as `setting`.

#include <QObject>
#include <QStringList>
#include <QHash>
#include <QRect>

class QTranslator;

class ZoltSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString preferLanguage READ preferLanguage WRITE setPreferLanguage NOTIFY preferLanguageChanged)
    Q_PROPERTY(bool enableAudioIntel READ enableAudioIntel WRITE setEnableAudioIntel NOTIFY enableAudioIntelChanged)
    Q_PROPERTY(
        bool migrationSucceeded READ migrationSucceeded WRITE setMigrationSucceeded NOTIFY migrationSucceededChanged)
    Q_PROPERTY(int fontOffset READ fontOffset CONSTANT)
    Q_PROPERTY(int lastAppStatus READ lastAppStatus CONSTANT)
    // Window, panel and dialog settings the main window shell reads and writes
    // (zoltsetting_shell.cpp); kept for this run until the settings store holds them.
    Q_PROPERTY(QRect clientRect MEMBER m_clientRect NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool isWindowMaximized MEMBER m_isWindowMaximized NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool fullscreen MEMBER m_fullscreen NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool openInFullScreen MEMBER m_openInFullScreen NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showSidePanel MEMBER m_showSidePanel NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showTimelinePanel MEMBER m_showTimelinePanel NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showRightPanel MEMBER m_showRightPanel NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString uiScale MEMBER m_uiScale NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString restoreState MEMBER m_restoreState NOTIFY uiSettingsChanged)
    Q_PROPERTY(int defaultOpenItem MEMBER m_defaultOpenItem NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString lastMainViewID MEMBER m_lastMainViewID NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString lastMainCameraID MEMBER m_lastMainCameraID NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool hideCreateAllCameraViewPrompt MEMBER m_hideCreateAllCameraViewPrompt NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showQuickStart MEMBER m_showQuickStart NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showInfoHint MEMBER m_showInfoHint NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showMemoryWarning MEMBER m_showMemoryWarning NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool analyticsPromptShown MEMBER m_analyticsPromptShown NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool analyticsOptIn READ analyticsOptIn WRITE setAnalyticsOptIn NOTIFY analyticsOptInChanged)
    Q_PROPERTY(bool enableSolen MEMBER m_enableSolen NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString solenUrl MEMBER m_solenUrl NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString showPasswordWarringDate MEMBER m_showPasswordWarringDate NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString lastBootVersion MEMBER m_lastBootVersion NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool quickDialogVisible MEMBER m_quickDialogVisible NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool enableBeep MEMBER m_enableBeep NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool enableVoiceInput MEMBER m_enableVoiceInput NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString loginProfileHiddenServerTypes MEMBER m_loginProfileHiddenServerTypes NOTIFY uiSettingsChanged)
    Q_PROPERTY(int walkieTalkieMode MEMBER m_walkieTalkieMode NOTIFY uiSettingsChanged)
    Q_PROPERTY(bool showChannelIndex MEMBER m_showChannelIndex NOTIFY uiSettingsChanged)
    Q_PROPERTY(int sequentialInterval MEMBER m_sequentialInterval NOTIFY uiSettingsChanged)
    Q_PROPERTY(QString snoozedHddWarnings MEMBER m_snoozedHddWarnings NOTIFY uiSettingsChanged)
    // Audio intelligence, each with its own signal (the registry's audio wiring follows them).
    Q_PROPERTY(QStringList audioKeywords MEMBER m_audioKeywords NOTIFY audioKeywordsChanged)
    Q_PROPERTY(bool enableAudioStt MEMBER m_enableAudioStt NOTIFY enableAudioSttChanged)
    Q_PROPERTY(QString audioSttModelId MEMBER m_audioSttModelId NOTIFY audioSttModelIdChanged)
    Q_PROPERTY(bool audioSttBeamSearch MEMBER m_audioSttBeamSearch NOTIFY audioSttBeamSearchChanged)
    Q_PROPERTY(bool enableAudioSed MEMBER m_enableAudioSed NOTIFY enableAudioSedChanged)
    Q_PROPERTY(QStringList audioSedCategories MEMBER m_audioSedCategories NOTIFY audioSedCategoriesChanged)

public:
    // Constructed on first use, after GlobalData::init opened the database:
    // loads the settings, records lastAppStatus 0 while the client runs and
    // restores GlobalData's audioVolume to the volume of the last clean exit.
    static ZoltSetting* instance();

    // The language of the first launch URL ("lang=" in its query) or of the
    // first "-lang=" argument, whichever comes first; nothing else changes it.
    void readLanguageArgument(const QStringList& arguments);
    // Replaces the application's translator with the preferred language's.
    void applyLanguage();

    // Stores `status` under lastAppStatus and the current audio volume under
    // volume (1 marks a clean exit).
    void saveAppStatus(int status);

    // The stored name with every "-" replaced by "_".
    QString preferLanguage() const;
    void setPreferLanguage(const QString& language);
    bool enableAudioIntel() const { return m_enableAudioIntel; }
    void setEnableAudioIntel(bool on);
    bool migrationSucceeded() const { return m_migrationSucceeded; }
    void setMigrationSucceeded(bool on);
    int fontOffset() const { return m_fontOffset; }
    // Status recorded by the previous run (1: it ended cleanly).
    int lastAppStatus() const { return m_lastAppStatus; }

    // Shell members (zoltsetting_shell.cpp).
    QStringList audioKeywords() const { return m_audioKeywords; }
    bool enableAudioStt() const { return m_enableAudioStt; }
    QString audioSttModelId() const { return m_audioSttModelId; }
    bool audioSttBeamSearch() const { return m_audioSttBeamSearch; }
    bool enableAudioSed() const { return m_enableAudioSed; }
    QStringList audioSedCategories() const { return m_audioSedCategories; }
    // True when the screens differ from those of the saved window state.
    Q_INVOKABLE bool isScreenUiInfoChange() const;
    Q_INVOKABLE void saveScreenUiInfo(const QRect& rect, bool maximized, bool sidePanel, bool timelinePanel,
                                      bool rightPanel, bool fullScreen);
    Q_INVOKABLE QString loadEventSettingJSON(const QString& profileGUID);
    Q_INVOKABLE void setEventEnabledRule(const QString& value);
    Q_INVOKABLE QStringList getHistoryTextRecord(const QString& id) const;
    Q_INVOKABLE void appendHistoryTextRecord(const QString& id, const QString& text);
    Q_INVOKABLE void saveSnoozedHddWarnings(const QString& value);

    // The consent to usage analytics: "1"/"0" under "analyticsOptIn" of the
    // settings table; never stored, it takes analyticsPromptShown and stores it.
    bool analyticsOptIn() const;
    void setAnalyticsOptIn(bool on);

signals:
    void analyticsOptInChanged();
    void uiSettingsChanged();
    void audioKeywordsChanged();
    void enableAudioSttChanged();
    void audioSttModelIdChanged();
    void audioSttBeamSearchChanged();
    void enableAudioSedChanged();
    void audioSedCategoriesChanged();
    void startShowInfoHint();
    void historyTextRecordChanged(const QString& id);
    void preferLanguageChanged();
    void enableAudioIntelChanged();
    void migrationSucceededChanged();

private:
    ZoltSetting();
    QString m_language;
    bool m_enableAudioIntel = false;
    bool m_migrationSucceeded = false;
    int m_fontOffset = 0;
    int m_lastAppStatus = 1;
    QTranslator* m_translator = nullptr;

    // Shell settings.
    QRect m_clientRect;
    QRect m_savedScreensRect;
    bool m_isWindowMaximized = true;
    bool m_fullscreen = false;
    bool m_openInFullScreen = false;
    bool m_showSidePanel = true;
    bool m_showTimelinePanel = true;
    bool m_showRightPanel = false;
    QString m_uiScale = QStringLiteral("0");
    QString m_restoreState;
    int m_defaultOpenItem = 0;
    QString m_lastMainViewID;
    QString m_lastMainCameraID;
    bool m_hideCreateAllCameraViewPrompt = false;
    bool m_showQuickStart = true;
    bool m_showInfoHint = true;
    bool m_showMemoryWarning = true;
    bool m_analyticsPromptShown = false;
    bool m_enableSolen = false;
    QString m_solenUrl;
    QString m_showPasswordWarringDate;
    QString m_lastBootVersion;
    bool m_quickDialogVisible = false;
    bool m_enableBeep = true;
    bool m_enableVoiceInput = false;
    QString m_loginProfileHiddenServerTypes;
    int m_walkieTalkieMode = 0;
    bool m_showChannelIndex = false;
    int m_sequentialInterval = 10000;
    QString m_snoozedHddWarnings;
    QString m_eventEnabledRule;
    QHash<QString, QStringList> m_historyTextRecords;
    QStringList m_audioKeywords;
    bool m_enableAudioStt = false;
    QString m_audioSttModelId = QStringLiteral("streaming-zipformer-bilingual-zh-en-2023-02-20");
    bool m_audioSttBeamSearch = false;
    bool m_enableAudioSed = false;
    QStringList m_audioSedCategories;
};
