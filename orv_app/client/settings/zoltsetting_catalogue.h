#pragma once
// The stored preferences that follow the common rule: read once at start-up,
// and on assignment compared, kept, written through as one statement and
// announced by <name>Changed.
//
// One row per property:
//   X(type, name, setter, store, key, default text, log kind, log text)
// store: Stored (read at start and written), WriteOnly (written but every
// start begins from the default), Experiment (table experimentFeatures),
// Memory (never stored). The default is the text read when the key is absent
// or when the database cannot be read; the loader evaluates it, so it may
// depend on the machine or on rows loaded earlier in this list. The log kind
// says how a change is reported (zoltsetting.cpp, SettingLog); a "%1" in the
// log text takes the value, otherwise the value follows the text.
//
// The properties with steps of their own (language, scale, render backend,
// sequential mode, proxy passwords, the audio lists, analytics consent, the
// threshold of live face blur and the window state) are declared by hand in
// zoltsetting.h.

// clang-format off
#define ZOLT_SETTING_CATALOGUE(X) \
    /* sign-in and start-up */ \
    X(bool, savePwd, setSavePwd, Stored, "savePwd", "0", None, "") \
    X(bool, autoLogin, setAutoLogin, Stored, "autoLogin", "0", None, "") \
    X(QString, autoLoginProfileGUID, setAutoLoginProfileGUID, Stored, "autoLoginProfileGUID", "", None, "") \
    X(QString, lastBootVersion, setLastBootVersion, Stored, "lastBootVersion", "", None, "") \
    /* interface */ \
    X(int, fontOffset, setFontOffset, Stored, "fontOffset", "0", Debug, "setFontOffset") \
    X(int, layoutAlignment, setLayoutAlignment, Stored, "layoutAlignment", "0", Debug, "setLayoutAlignment") \
    /* live grid and cells */ \
    X(bool, keepAspectRatio, setKeepAspectRatio, Stored, "keepAspectRatio", "0", None, "") \
    X(bool, showCellDetail, setShowCellDetail, Stored, "showCellDetail", "0", HistoryWord, "[Setting] Set show OSD: ") \
    X(bool, showPlaybackMilliSec, setShowPlaybackMilliSec, Stored, "showPlaybackMilliSec", "1", HistoryWord, "[Setting] Set show playback millisecond: ") \
    X(QString, osdColor, setOsdColor, Stored, "osdColor", "#bbdaff", HistoryValue, "[Setting] Set OSD color: ") \
    X(int, osdPosition, setOsdPosition, Stored, "osdPosition", "0", None, "") \
    X(bool, enableCellFlash, setEnableCellFlash, Stored, "enableCellFlash", "1", HistoryWord, "[Setting] Set enable cell flashing: ") \
    X(bool, enableBeep, setEnableBeep, Stored, "enableBeep", "1", HistoryWord, "[Setting] Set enable beep: ") \
    X(bool, alwaysShowGridLine, setAlwaysShowGridLine, Stored, "alwaysShowGridLine", "0", HistoryBit, "[Setting] Set always show grid line: ") \
    X(int, viewShiftMode, setViewShiftMode, Stored, "viewShiftMode", "0", HistoryValue, "[Setting] Set view shift mode: ") \
    X(bool, displayRealSize, setDisplayRealSize, Memory, "", "0", None, "") \
    X(bool, alwaysShowToolbar, setAlwaysShowToolbar, Stored, "alwaysShowToolbar", "0", None, "") \
    X(bool, displayRemovedChannel, setDisplayRemovedChannel, Stored, "displayRemovedChannel", "1", None, "") \
    /* views, cameras and lists */ \
    X(QString, lastMainViewID, setLastMainViewID, Stored, "lastMainViewID", "", None, "") \
    X(QString, lastSubViewID, setLastSubViewID, Stored, "lastSubViewID", "", None, "") \
    X(int, cameraSortOrder, setCameraSortOrder, Stored, "cameraSortOrder", "", None, "") \
    X(int, groupSortOrder, setGroupSortOrder, Stored, "groupSortOrder", "", None, "") \
    X(int, viewSortOrder, setViewSortOrder, Stored, "viewSortOrder", "", None, "") \
    X(int, emapSortOrder, setEmapSortOrder, Stored, "emapSortOrder", "", None, "") \
    X(int, loginProfileSortOrder, setLoginProfileSortOrder, Stored, "loginProfileSortOrder", "2", None, "") \
    X(QString, loginProfileHiddenServerTypes, setLoginProfileHiddenServerTypes, Stored, "loginProfileHiddenServerTypes", "", None, "") \
    X(int, defaultOpenItem, setDefaultOpenItem, Stored, "defaultOpenItem", "0", None, "") \
    X(bool, openInFullScreen, setOpenInFullScreen, Stored, "openInFullScreen", "0", None, "") \
    X(QString, restoreState, setRestoreState, Stored, "restoreState", "", None, "") \
    X(bool, sequentialLayoutListCollapsed, setSequentialLayoutListCollapsed, Stored, "sequentialLayoutListCollapsed", "0", HistoryWord, "[Setting] Set sequential layout list collapsed: %1") \
    /* main window and screens */ \
    X(bool, showSidePanel, setShowSidePanel, WriteOnly, "showSidePanel", "1", None, "") \
    X(bool, showTimelinePanel, setShowTimelinePanel, WriteOnly, "showTimelinePanel", "1", None, "") \
    X(bool, showRightPanel, setShowRightPanel, Stored, "showRightPanel", "1", None, "") \
    X(QString, localDisplayOutput, setLocalDisplayOutput, WriteOnly, "localDisplayOutput", "", None, "") \
    X(QString, localDisplayResolution, setLocalDisplayResolution, WriteOnly, "localDisplayResolution", "", None, "") \
    X(QString, secondaryMonitorMode, setSecondaryMonitorMode, Memory, "", "right", None, "") \
    /* timeline, events and search */ \
    X(int, timelineRange, setTimelineRange, Stored, "timelineRange", "86400", None, "") \
    X(int, lastTimelineRange, setLastTimelineRange, Stored, "lastTimelineRange", "86400", None, "") \
    X(bool, mergeConsecutiveEvent, setMergeConsecutiveEvent, Stored, "mergeConsecutiveEvent", "1", None, "") \
    X(bool, mergeConsecutiveFace, setMergeConsecutiveFace, Stored, "mergeConsecutiveFace", "1", None, "") \
    X(bool, bookmarkAlarmRecording, setBookmarkAlarmRecording, Stored, "bookmarkAlarmRecording", "0", None, "") \
    X(int, bookmarkAlarmRecordingTime, setBookmarkAlarmRecordingTime, Stored, "bookmarkAlarmRecordingTime", "5", None, "") \
    X(int, searchDialogTabIndex, setSearchDialogTabIndex, Stored, "searchDialogTabIndex", "0", None, "") \
    /* e-map */ \
    X(int, emapIconSize, setEmapIconSize, Stored, "emapIconSize", "24", HistoryValue, "[Setting] Set emap icon size: ") \
    X(bool, showIconName, setShowIconName, Stored, "showIconName", "0", HistoryWord, "[Setting] Set always show icon name: ") \
    /* hints, prompts and warnings */ \
    X(bool, showLockedViewHint, setShowLockedViewHint, Stored, "showLockedViewHint", "1", None, "") \
    X(bool, showTimelineGuide, setShowTimelineGuide, Stored, "showTimelineGuide", "1", None, "") \
    X(bool, showTimeZoneAlert, setShowTimeZoneAlert, Stored, "showTimeZoneAlert", "1", None, "") \
    X(bool, showInfoHint, setShowInfoHint, Stored, "showInfoHint", "1", None, "") \
    X(bool, showSmartSearchHighlight, setShowSmartSearchHighlight, Stored, "showSmartSearchHighlight", "0", None, "") \
    X(bool, showSmartSearchGpuHint, setShowSmartSearchGpuHint, Stored, "showSmartSearchGpuHint", "1", None, "") \
    X(bool, showMemoryWarning, setShowMemoryWarning, Stored, "showMemoryWarning", "1", None, "") \
    X(bool, showNewVersionHint, setShowNewVersionHint, Stored, "showNewVersionHint", "1", None, "") \
    X(bool, showExportByServerHint, setShowExportByServerHint, Stored, "showExportByServerHint", "1", None, "") \
    X(bool, showRegionSelectionDialog, setShowRegionSelectionDialog, Stored, "showRegionSelectionDialog", "1", None, "") \
    X(bool, showVideoHEVCHint, setShowVideoHEVCHint, Stored, "showVideoHEVCHint", "1", None, "") \
    X(bool, hideCreateAllCameraViewPrompt, setHideCreateAllCameraViewPrompt, Stored, "hideCreateAllCameraViewPrompt", "0", None, "") \
    /* rendering and decoding */ \
    X(bool, defaultUseHwaccel, setDefaultUseHwaccel, Stored, "defaultUseHwaccel", "1", HistoryBit, "[Setting] Set default use hardware acceleration: ") \
    X(bool, useMultiThreadDecode, setUseMultiThreadDecode, Stored, "useMultiThreadDecode", "1", HistoryBit, "[Setting] Set use multi-thread decode: ") \
    X(int, maxHwAccelCount, setMaxHwAccelCount, Stored, "maxHwAccelCount", QString::number(gd->decodeCapacityFactor()), HistoryValue, "[Setting] Set max hardware acceleration number: ") \
    X(bool, isMaxHwAccelReached, setIsMaxHwAccelReached, Memory, "", "0", None, "") \
    X(bool, enableAntiAliasing, setEnableAntiAliasing, Stored, "enableAntiAliasing", "0", HistoryBit, "[Setting] Set enable enable anti-aliasing: ") \
    X(int, liveBufferLength, setLiveBufferLength, Stored, "liveBufferLength", "500", HistoryValue, "[Setting] Set live buffer length: ") \
    X(int, maxSyncCount, setMaxSyncCount, Stored, "maxSyncCount", (gd->isZOLTMachine() ? "4" : "9"), HistoryValue, "[Setting] Set max sync count: ") \
    X(int, preferVideoSizePolicy, setPreferVideoSizePolicy, Stored, "preferVideoSizePolicy", "0", SizePolicy, "[Setting] Set auto stream selection prefer video resolution: ") \
    X(QString, preferVideoCodec, setPreferVideoCodec, Stored, "preferVideoCodec", (gd->defaultHWAccelEnable() ? "H.265" : ""), HistoryValue, "[Setting] Set auto stream selection prefer video fomat: ") \
    X(bool, enableAnnouncementGopMode, setEnableAnnouncementGopMode, Stored, "enableAnnouncementGopMode", (gd->isNelvo() ? "0" : "1"), HistoryBit, "[Setting] Set enable announcement gop mode: ") \
    X(bool, enableSmartSearchAccel, setEnableSmartSearchAccel, Stored, "enableSmartSearchAccel", "1", None, "") \
    /* snapshots */ \
    X(QString, lastSnapshotPath, setLastSnapshotPath, Stored, "lastSnapshotPath", "", None, "") \
    X(int, snapshotTarget, setSnapshotTarget, Stored, "snapshotTarget", "0", None, "") \
    X(QString, snapshotClientPath, setSnapshotClientPath, Stored, "snapshotClientPath", "", HistoryValue, "[Setting] Set snapshot path: ") \
    X(QString, snapshotServerPath, setSnapshotServerPath, Stored, "snapshotServerPath", "", None, "") \
    X(bool, snapshotTargetConfirm, setSnapshotTargetConfirm, Stored, "snapshotTargetConfirm", "0", HistoryWord, "[Setting] Set always ask where to save snapshot: ") \
    X(QString, snapshotFormat, setSnapshotFormat, Stored, "snapshotFormat", "JPG", HistoryValue, "[Setting] Set snapshot image format: ") \
    X(bool, snapshotWithTimestamp, setSnapshotWithTimestamp, Stored, "snapshotWithTimestamp", "0", HistoryWord, "[Setting] Set snapshot include timestamp: ") \
    X(bool, snapshotWithChannelName, setSnapshotWithChannelName, Stored, "snapshotWithChannelName", "0", HistoryBit, "[Setting] Set snapshot include channel name: ") \
    X(bool, snapshotWithServerName, setSnapshotWithServerName, Stored, "snapshotWithServerName", "0", HistoryWord, "[Setting] Set snapshot include server name: ") \
    X(QString, imageWaterMarkDirPath, setImageWaterMarkDirPath, Stored, "imageWaterMarkDirPath", "", None, "") \
    /* export */ \
    X(int, exportFormat, setExportFormat, Stored, "exportFormat", "0", Debug, "export format") \
    X(bool, enableFAT32Export, setEnableFAT32Export, Stored, "enableFAT32Export", "0", HistoryBit, "[Setting] Set FAT32 export: ") \
    /* RTSP and the Solen media service */ \
    X(QString, rtspURL, setRtspURL, Stored, "rtspURL", "", None, "") \
    X(int, rtspProtocolType, setRtspProtocolType, Stored, "rtspProtocolType", "0", Debug, "setRtspProtocolType:") \
    X(bool, enableSolen, setEnableSolen, WriteOnly, "enableSolen", "0", None, "") \
    X(QString, solenUrl, setSolenUrl, Stored, "solenUrl", "http://:8080", None, "") \
    /* audio output */ \
    X(int, audioStartupMode, setAudioStartupMode, Stored, "audioStartupMode", "0", HistoryValue, "[Setting] Audio startup mode: ") \
    X(bool, enableNoiseReduction, setEnableNoiseReduction, Stored, "enableNoiseReduction", "0", HistoryBit, "[Setting] Set enable noise reduction: ") \
    X(bool, enableCameraNoiseReduction, setEnableCameraNoiseReduction, Stored, "enableCameraNoiseReduction", "0", HistoryBit, "[Setting] Set enable camera noise reduction: ") \
    /* LAN search: its web-port probes, which send no credentials, may pass \
       certificate errors of the servers found */ \
    X(bool, acceptUntrustedLanCertificates, setAcceptUntrustedLanCertificates, Stored, "acceptUntrustedLanCertificates", "0", None, "") \
    /* proxy (stored here, applied by the proxy loader) */ \
    X(QString, proxyMethod, setProxyMethod, Stored, "proxyMethod", "NoProxy", None, "") \
    X(QString, proxyType, setProxyType, Stored, "proxyType", "HTTP", HistoryValue, "[Setting] Set proxy type: ") \
    X(QString, proxyHost, setProxyHost, Stored, "proxyHost", "", None, "") \
    X(uint, proxyPort, setProxyPort, Stored, "proxyPort", "80", None, "") \
    X(QString, proxyUserName, setProxyUserName, Stored, "proxyUserName", "", None, "") \
    X(bool, enableProxyAuth, setEnableProxyAuth, Stored, "enableProxyAuth", "0", None, "") \
    X(bool, enableProxyOSAuth, setEnableProxyOSAuth, Stored, "enableProxyOSAuth", "0", None, "") \
    X(QString, proxyOSUserName, setProxyOSUserName, Stored, "proxyOSUserName", "", None, "") \
    /* region of the account service */ \
    X(QString, zidRegion, setZidRegion, Stored, "zidRegion", "unknown", None, "") \
    /* usage analytics: analyticsOptIn (by hand) reads this one first */ \
    X(bool, analyticsPromptShown, setAnalyticsPromptShown, Stored, "analyticsPromptShown", "0", None, "") \
    X(QString, privacyPolicyUrl, setPrivacyPolicyUrl, Stored, "privacyPolicyUrl", "https://www.zolt.example/software-privacy", None, "") \
    /* feature switches */ \
    X(bool, showExperimentalFeatures, setShowExperimentalFeatures, Experiment, "showExperimentalFeatures", "0", None, "") \
    X(bool, enableH264Watermark, setEnableH264Watermark, Experiment, "enableH264Watermark", "1", None, "") \
    X(bool, enableDeepSearch, setEnableDeepSearch, Experiment, "enableDeepSearch", "0", None, "") \
    X(bool, showDeepSearchConfidence, setShowDeepSearchConfidence, Experiment, "showDeepSearchConfidence", "0", None, "") \
    /* the Deep Search model version whose update offer the user put off */ \
    X(QString, deepSearchUpdateLaterVersion, setDeepSearchUpdateLaterVersion, Experiment, "deepSearchUpdateLaterVersion", "", None, "") \
    X(bool, hidePlaybackOsd, setHidePlaybackOsd, Experiment, "hidePlaybackOsd", "0", None, "") \
    X(bool, enableFaceProfileMultiServer, setEnableFaceProfileMultiServer, Experiment, "enableFaceProfileMultiServer", "0", None, "") \
    X(bool, enableObjectFinder, setEnableObjectFinder, Experiment, "enableObjectFinder", "0", None, "") \
    X(bool, enableTimelapse, setEnableTimelapse, Experiment, "enableTimelapse", "0", None, "") \
    X(bool, enableFaceBlur, setEnableFaceBlur, Experiment, "enableFaceBlur", "0", None, "") \
    X(bool, enableNativeEventRule, setEnableNativeEventRule, Experiment, "enableNativeEventRule", "0", None, "") \
    X(bool, enableLiveFaceBlur, setEnableLiveFaceBlur, Experiment, "enableLiveFaceBlur", "0", None, "") \
    X(bool, enableEnhancedDashboard, setEnableEnhancedDashboard, Experiment, "enableEnhancedDashboard", "0", None, "") \
    X(bool, enableAiDetectionMapping, setEnableAiDetectionMapping, Experiment, "enableAiDetectionMapping", "0", None, "") \
    X(bool, enableOsmEmap, setEnableOsmEmap, Experiment, "enableOsmEmap", "0", None, "") \
    /* the OpenStreetMap e-maps' tile service; empty is the built-in public one */ \
    X(QString, tileServerUrl, setTileServerUrl, Stored, "tileServerUrl", "", None, "") \
    X(bool, enableAiAgentControl, setEnableAiAgentControl, Experiment, "enableAiAgentControl", "0", None, "") \
    X(bool, enableEventPreviewTimeline, setEnableEventPreviewTimeline, Experiment, "enableEventPreviewTimeline", "0", None, "") \
    X(bool, enableVoiceInput, setEnableVoiceInput, Experiment, "enableVoiceInput", "0", None, "") \
    X(bool, enableServerQrCode, setEnableServerQrCode, Experiment, "enableServerQrCode", "0", None, "") \
    X(bool, enableSocks5Proxy, setEnableSocks5Proxy, Experiment, "enableSocks5Proxy", "0", HistoryOnOff, "[Setting] Set SOCKS5 proxy support: %1") \
    X(bool, enableDynamicViewIcon, setEnableDynamicViewIcon, Experiment, "enableDynamicViewIcon", "0", None, "") \
    X(bool, forceAutonomyProxy, setForceAutonomyProxy, Experiment, "forceAutonomyProxy", "0", None, "") \
    X(bool, enableMigrationDetection, setEnableMigrationDetection, Experiment, "enableMigrationDetection", "0", None, "") \
    X(bool, enableCellActionIcon, setEnableCellActionIcon, Experiment, "enableCellActionIcon", "0", None, "") \
    X(bool, enableWalkieTalkie, setEnableWalkieTalkie, Experiment, "enableWalkieTalkie", "0", None, "") \
    X(int, walkieTalkieMode, setWalkieTalkieMode, Experiment, "walkieTalkieMode", "0", None, "") \
    X(bool, walkieTalkieIntroShown, setWalkieTalkieIntroShown, Experiment, "walkieTalkieIntroShown", "0", None, "") \
    /* on-device audio; enableAudioIntel defaults to the older switch, and the \
       privacy consent to whether speech-to-text was already on */ \
    X(bool, enableAudioIntel, setEnableAudioIntel, Experiment, "enableAudioIntel", readText(Store::Experiment, QStringLiteral("enableSoundDetection"), QStringLiteral("0")), Info, "[Audio] enableAudioIntel ->") \
    X(bool, enableSoundDetection, setEnableSoundDetection, Experiment, "enableSoundDetection", "0", Info, "[SoundDetection] enableSoundDetection ->") \
    X(bool, enableAudioEnhancement, setEnableAudioEnhancement, Experiment, "enableAudioEnhancement", "0", None, "") \
    X(bool, enableAudioStt, setEnableAudioStt, Experiment, "enableAudioStt", "0", Info, "[AudioStt] enableAudioStt ->") \
    X(bool, audioSttPrivacyAccepted, setAudioSttPrivacyAccepted, Experiment, "audioSttPrivacyAccepted", (m_enableAudioStt ? "1" : "0"), Info, "[AudioStt] audioSttPrivacyAccepted ->") \
    X(QString, audioSttModelId, setAudioSttModelId, Experiment, "audioSttModelId", "streaming-zipformer-bilingual-zh-en-2023-02-20", Info, "[AudioStt] audioSttModelId ->") \
    X(bool, audioSttBeamSearch, setAudioSttBeamSearch, Experiment, "audioSttBeamSearch", "0", Info, "[AudioStt] audioSttBeamSearch ->") \
    X(bool, enableAudioSed, setEnableAudioSed, Experiment, "enableAudioSed", "0", Info, "[AudioSed] enableAudioSed ->")
// clang-format on
