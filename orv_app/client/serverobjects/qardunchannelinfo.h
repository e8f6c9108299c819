/*
 * Turns the server's records about one camera channel into QObjects that QML can bind to. Data
 * flows one way, from a record into private fields and from there through getters named in
 * Q_PROPERTY. Two refresh styles occur: the fisheye, manufacturer, network and account types have
 * no setters, so a holder compares them with a new record through matches() or isSame() and needs
 * another object when they differ, while the pan-tilt-zoom, recording, calendar, tour and bookmark
 * types are changed in place. For those, a value reaches bound QML only when the matching signal
 * is emitted.
 */
#pragma once
// The small information objects of a camera channel: dewarping (fisheye),
// pan-tilt-zoom, recording and connection status, recording calendar, maker
// and model, network addresses, the camera account, the auto-cruising tour,
// and one bookmark of the bookmark cache.

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include "channelinformation.h"
#include "longresponsedata.h"
#include "realtimeevent.h"
#include "useraddedresource.h"

using ArdunChannelObj = ArdunAgentData::ChannelInformation::ChannelObj;

// Immutable after construction: no setter or update method is declared, so matches() is the way to
// learn whether a new record needs a new object. The two static mapping functions need no
// instance, which lets other code apply the same numbering to a raw server value.
class QArdunFisheyeInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(int fisheyeType READ fisheyeType NOTIFY fisheyeTypeChanged)
    Q_PROPERTY(int immerVisionEnabled READ immerVisionEnabled NOTIFY immerVisionEnabledChanged)
    Q_PROPERTY(int mountType READ mountType NOTIFY mountTypeChanged)
    Q_PROPERTY(int panoramaPan READ panoramaPan NOTIFY panoramaPanChanged)
    Q_PROPERTY(bool isFishEye READ isFishEye NOTIFY isFishEyeChanged)
    Q_PROPERTY(bool isVendorFishEye READ isVendorFishEye NOTIFY isVendorFishEyeChanged)
    Q_PROPERTY(int brandType READ brandType NOTIFY brandTypeChanged)
public:
    // The unsupported case is -1 here but 0 in FishEyeBrandType, and ImmerVision's neighbours are
    // numbered differently too, so a value of one enum must not be cast to the other.
    enum FishEyeTag { VivotekTag = 0, ImmerVersionTag = 1, NotSupportTag = -1 };
    Q_ENUM(FishEyeTag)
    enum FishEyeBrandType { NotSupport = 0, ImmerVision = 1, VIVOTEK = 2, ZDewarp = 3, GrandEye = 4, Dynacolor = 5 };
    Q_ENUM(FishEyeBrandType)
    enum FisheyeViewType {
        None = 0,
        VCAM = 1,
        QuadVCAM = 2,
        Fisheye = 4,
        DualPanorama = 8,
        FullPanoramaWide = 16,
        FullPanoramaNarrow = 32,
        // One above the largest value, not the number of view types: seven entries precede it,
        // while the values themselves are 0 and single bits up to 32.
        FisheyeViewTypeCount = 33
    };
    Q_ENUM(FisheyeViewType)

    using Record = ArdunChannelObj::FisheyeInfo;

    // Delegates with a null record, so the two-argument constructor has to accept null and leave
    // the field defaults below in force.
    explicit QArdunFisheyeInfo(QObject* parent = nullptr) : QArdunFisheyeInfo(nullptr, parent) {}
    QArdunFisheyeInfo(const Record* record, QObject* parent);

    // Dewarping provider of a server fisheye type; the players use it too.
    static int brandFromFisheyeType(int fisheyeType);
    // The server's mount_type as the dewarpers number it (1, 2, 4 or 0).
    static int mapMountType(int mountType);
    // True when the object holds exactly what `record` would build.
    bool matches(const Record& record) const;

    int fisheyeType() const { return m_fisheyeType; }
    int immerVisionEnabled() const { return m_immerVisionEnabled; }
    int mountType() const { return m_mountType; }
    int panoramaPan() const { return m_panoramaPan; }
    bool isFishEye() const { return m_isFishEye; }
    bool isVendorFishEye() const { return m_isVendorFishEye; }
    int brandType() const { return m_brandType; }
    // Not a Q_PROPERTY and not invokable, so only C++ callers can read it, although a change
    // signal is declared.
    int displayMode() const { return m_displayMode; }

signals:
    // Because the values are fixed at construction, these signals mainly give each Q_PROPERTY its
    // NOTIFY entry; the QML engine warns about bindings to properties that are neither constant
    // nor notifiable.
    void fisheyeTypeChanged();
    void immerVisionEnabledChanged();
    void mountTypeChanged();
    void panoramaPanChanged();
    void isFishEyeChanged();
    void isVendorFishEyeChanged();
    void displayModeChanged();
    void brandTypeChanged();

private:
    // The default -1 keeps an object without a record distinct from one whose server type is 0.
    int m_fisheyeType = -1;
    // Held in eight bits and widened to int by the getter, so QML sees a number from 0 to 255
    // rather than a boolean.
    quint8 m_immerVisionEnabled = 0;
    int m_mountType = 0;
    int m_panoramaPan = 0;
    int m_displayMode = 0;
    bool m_isFishEye = false;
    bool m_isVendorFishEye = false;
    int m_brandType = NotSupport;
};

// Starts with no capabilities and is then filled in place, so QML can stay bound to the same
// object across server updates. It has no setters; updateFromRecord is the single declared way to
// change it.
class QArdunPTZInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ptzCapability READ ptzCapability NOTIFY ptzCapabilityChanged)
    Q_PROPERTY(bool ptzSupport READ ptzSupport NOTIFY ptzSupportChanged)
    Q_PROPERTY(double ptzMaxPresetCoun READ ptzMaxPresetCoun NOTIFY ptzMaxPresetCountChanged)
    Q_PROPERTY(int ptzDataType READ ptzDataType NOTIFY ptzDataTypeChanged)
    Q_PROPERTY(bool ptzSetNameSupport READ ptzSetNameSupport NOTIFY ptzSetNameSupportChanged)
    Q_PROPERTY(int ptzPresetNumber READ ptzPresetNumber NOTIFY ptzPresetNumberChanged)
    Q_PROPERTY(QStringList ptzPresetNameList READ ptzPresetNameList NOTIFY ptzPresetNameListChanged)
public:
    // Each value is one bit, so capabilities can be combined and tested with a mask. For example
    // pan, tilt, zoom and preset give 1 + 2 + 4 + 16 = 23, and 23 & PTZ_CAPABILITY_FOCUS is 0. A
    // new entry must take an unused bit, the next being 2048.
    enum enumPTZCapability {
        PTZ_CAPABILITY_PAN = 1,
        PTZ_CAPABILITY_TILT = 2,
        PTZ_CAPABILITY_ZOOM = 4,
        PTZ_CAPABILITY_FOCUS = 8,
        PTZ_CAPABILITY_PRESET = 16,
        PTZ_CAPABILITY_HOME_POS = 32,
        PTZ_CAPABILITY_SET_POS = 64,
        PTZ_CAPABILITY_TRACKING = 128,
        PTZ_CAPABILITY_CONTINUOUS_MOVE = 256,
        PTZ_CAPABILITY_CONTINUOUS_MOVE_X = 512,
        PTZ_CAPABILITY_AUTOFOCUS = 1024
    };
    Q_ENUM(enumPTZCapability)

    explicit QArdunPTZInfo(QObject* parent = nullptr) : QObject(parent) {}

    // Applies a PTZ record of the server's list, each value signalled on
    // change; the name list is replaced only when presetNamesDiffer says so.
    void updateFromRecord(const ArdunAgentData::LongResponseData::PTZInfoObj& record);
    // True when the decoded (Base64, trimmed) names differ from the held list.
    bool presetNamesDiffer(const std::vector<std::string>& presetNameList) const;

    int ptzCapability() const { return m_capability; }
    bool ptzSupport() const { return m_support; }
    // QML looks properties up by name at run time, so this spelling is part of the interface and a
    // rename must reach each QML user as well. The integer field is widened to double here without
    // loss.
    double ptzMaxPresetCoun() const { return m_maxPresetCount; }
    int ptzDataType() const { return m_dataType; }
    bool ptzSetNameSupport() const { return m_setNameSupport; }
    int ptzPresetNumber() const { return m_presetNumber; }
    QStringList ptzPresetNameList() const { return m_presetNames; }

signals:
    void ptzCapabilityChanged();
    void ptzSupportChanged();
    void ptzMaxPresetCountChanged();
    void ptzDataTypeChanged();
    void ptzSetNameSupportChanged();
    void ptzPresetNameListChanged();
    void ptzPresetNumberChanged();

private:
    int m_capability = 0;
    bool m_support = false;
    int m_maxPresetCount = 0;
    // Eight bits wide, so a data type code outside 0 to 255 cannot be represented.
    quint8 m_dataType = 0;
    bool m_setNameSupport = false;
    int m_presetNumber = 0;
    // Holds names already decoded from Base64. presetNamesDiffer therefore has to decode the
    // incoming list before comparing; comparing the raw texts would report a difference for nearly
    // any list.
    QStringList m_presetNames;
};

// Combines three kinds of state: the connection summary of the channel, the switches that say
// which recording modes are enabled, and the flags that say which are running now. An enabled mode
// need not be in progress, so the two groups of flags are kept and signalled separately.
class QArdunRecordingStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(ConnectionStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(int fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(int bitrate READ bitrate NOTIFY bitrateChanged)
    Q_PROPERTY(bool alarmRecEnable READ alarmRecEnable NOTIFY alarmRecEnabledChanged)
    Q_PROPERTY(bool manualRecEnable READ manualRecEnable NOTIFY manualRecEnabledChanged)
    Q_PROPERTY(bool scheduleRecEnable READ scheduleRecEnable NOTIFY scheduleRecEnabledChanged)
    Q_PROPERTY(bool alarmRecInProgress READ alarmRecInProgress NOTIFY alarmRecInProgressChanged)
    Q_PROPERTY(bool manualRecInProgress READ manualRecInProgress NOTIFY manualRecInProgressChanged)
    Q_PROPERTY(bool preRecInProgress READ preRecInProgress NOTIFY preRecInProgressChanged)
    Q_PROPERTY(bool scheduleRecInProgress READ scheduleRecInProgress NOTIFY scheduleRecInProgressChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
public:
    // The numbering skips 8, so code that loops over the statuses or indexes a table by them must
    // allow for a gap between Disconnected and NoneStatus. The order of the numbers is not an
    // order of importance; statusPriority supplies that.
    enum ConnectionStatus {
        Ready = 0,
        Error = 1,
        WaitingForReconnect = 2,
        WaitingForConnect = 3,
        Stop = 4,
        WaitingForStop = 5,
        Connected = 6,
        Disconnected = 7,
        NoneStatus = 9
    };
    Q_ENUM(ConnectionStatus)

    // A channel known only by id: Stop, no flags.
    explicit QArdunRecordingStatus(QObject* parent = nullptr) : QObject(parent) {}
    // From the channel record: WaitingForConnect and the configured switches.
    QArdunRecordingStatus(const ArdunChannelObj::RecordingStatusInfo* record, QObject* parent);

    Q_INVOKABLE int getStreamConnectionStatus(int streamIdx);
    Q_INVOKABLE bool isStreamAvailable(int streamIdx);

    // Applies the per-stream states of a status record and returns the
    // channel's summary; a changed stream is announced at once when it
    // reached Connected or Ready, otherwise 3000 ms later.
    int updateStreamStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusObj& record);
    // Priority of a status in the summary; -1 for a code outside the table.
    static int statusPriority(int status);

    // Takes a plain int because status codes also travel as int in updateStreamStatus and in the
    // stream map, while the field and the QML property use the enum.
    void setConnectionStatus(int status);
    void setFps(int fps);
    void setBitrate(int bitrate);
    void setAlarmRecEnable(bool on);
    void setManualRecEnable(bool on);
    void setScheduleRecEnable(bool on);
    void setAlarmRecInProgress(bool on);
    void setManualRecInProgress(bool on);
    void setPreRecInProgress(bool on);
    void setScheduleRecInProgress(bool on);
    void setHasError(bool on);
    bool statusReceived = false; // the data service has applied a status record

    ConnectionStatus connectionStatus() const { return m_connectionStatus; }
    int fps() const { return m_fps; }
    int bitrate() const { return m_bitrate; }
    bool alarmRecEnable() const { return m_alarmRecEnable; }
    bool manualRecEnable() const { return m_manualRecEnable; }
    bool scheduleRecEnable() const { return m_scheduleRecEnable; }
    bool alarmRecInProgress() const { return m_alarmRecInProgress; }
    bool manualRecInProgress() const { return m_manualRecInProgress; }
    bool preRecInProgress() const { return m_preRecInProgress; }
    bool scheduleRecInProgress() const { return m_scheduleRecInProgress; }
    bool isRecording() const
    {
        // Derived on each call and not stored, so it cannot drift from the four flags. With manual
        // and schedule recording both running, ending the manual one still leaves true; only when
        // the last flag drops does the result become false.
        return m_alarmRecInProgress || m_manualRecInProgress || m_preRecInProgress || m_scheduleRecInProgress;
    }
    bool hasError() const { return m_hasError; }

signals:
    void connectionStatusChanged();
    void fpsChanged();
    void bitrateChanged();
    // The enable signals are spelled with "Enabled" while their properties end in "Enable". QML
    // handlers follow the signal, so the handler is onAlarmRecEnabledChanged for the property
    // alarmRecEnable.
    void alarmRecEnabledChanged();
    void manualRecEnabledChanged();
    void scheduleRecEnabledChanged();
    void alarmRecInProgressChanged();
    void manualRecInProgressChanged();
    void preRecInProgressChanged();
    void scheduleRecInProgressChanged();
    void isRecordingChanged();
    void hasErrorChanged();
    // Belongs to no property: it is a request to whoever is connected, and it carries no
    // arguments.
    void queryTimelineInfo();
    // Carries no stream index, so a receiver has to ask getStreamConnectionStatus or
    // isStreamAvailable about the streams it cares about.
    void someConnectionStatusChanged();

private:
    // Shared by the in-progress setters: the flag is passed by reference and its own change signal
    // as a member pointer. Any change to a flag can also change isRecording, which has a separate
    // signal, so flags should be written through this helper and not directly.
    void setInProgress(bool& flag, bool on, void (QArdunRecordingStatus::*signal)());

    ConnectionStatus m_connectionStatus = Stop;
    int m_fps = 0;
    int m_bitrate = 0;
    bool m_alarmRecEnable = false;
    bool m_manualRecEnable = false;
    bool m_scheduleRecEnable = false;
    bool m_alarmRecInProgress = false;
    bool m_manualRecInProgress = false;
    bool m_preRecInProgress = false;
    bool m_scheduleRecInProgress = false;
    bool m_hasError = false;
    // The optional separates "no stream states held" from a map that is present but empty; code
    // must test it before looking up an index.
    std::optional<std::map<int, int>> m_streamStates; // stream index -> ConnectionStatus
};

// Keeps the recording days of a channel, keyed by date and filled from replies to two separate
// requests. The requests can finish in either order, which is why each has its own awaited id and
// the merge reports when both are done.
class QArdunCalendarObj : public QObject {
    Q_OBJECT
public:
    // One day of a calendar reply; `spare` marks replies of a failover spare.
    using DayRecord = ArdunAgentData::LongResponseData::CalendarObj::RecDay;

    explicit QArdunCalendarObj(QObject* parent = nullptr) : QObject(parent) {}

    // Returns unsigned bits and not a boolean, since several kinds of recording can fall on one
    // day. QML passes its JavaScript Date, which the engine converts to QDate.
    Q_INVOKABLE uint getRecordingType(QDate date) const;
    Q_INVOKABLE bool hasSpareData(QDate date) const;

    // Merges a reply; true when neither request is awaited any more.
    bool updateFromCalendar(const std::string& requestID, const std::vector<DayRecord>& days);
    // Forgets the days only. The awaited request ids stay as they are, so a reply still under way
    // can be matched after the clear.
    void clearDays() { m_days.clear(); }
    int dayCount() const { return int(m_days.size()); }

    // Public so that the code sending a request can store its id here; the same std::string type
    // as the requestID of a reply allows a direct comparison.
    std::string pendingType4Id; // command ids of the requests still awaited
    std::string pendingType1Id;

private:
    struct Day {
        // Zero bits and no spare mark are the defaults, so an entry just created by the map's
        // operator[] starts as a day without recordings.
        uint bits = 0;
        bool spare = false;
    };
    // Ordered by date with one entry per day, so repeated records for a date meet in the same
    // entry.
    std::map<QDate, Day> m_days;
};

// Keeps brand and model twice, as identifiers and as display texts. The text properties have no
// signals of their own and share cameraBrandChanged and cameraModelChanged, so an identifier and
// its text have to be up to date before the shared signal is emitted.
class QArdunManufacturerInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(int umsdIDUndefined READ umsdIDUndefined NOTIFY umsdIDUndefinedChanged)
    Q_PROPERTY(QString umsdID READ umsdID NOTIFY umsdIDChanged)
    Q_PROPERTY(QString cameraBrand READ cameraBrand NOTIFY cameraBrandChanged)
    Q_PROPERTY(QString cameraModel READ cameraModel NOTIFY cameraModelChanged)
    Q_PROPERTY(QString cameraBrandText READ cameraBrandText NOTIFY cameraBrandChanged)
    Q_PROPERTY(QString cameraModelText READ cameraModelText NOTIFY cameraModelChanged)
public:
    using Record = ArdunChannelObj::ManufacturerInfo;
    explicit QArdunManufacturerInfo(QObject* parent = nullptr) : QArdunManufacturerInfo(nullptr, parent) {}
    QArdunManufacturerInfo(const Record* record, QObject* parent);

    // With no setters in this type, a false result means the holder needs a new object for the
    // record.
    bool isSame(const Record& record) const;
    // The space is always inserted: "A" and "B" give "A B", and two empty texts give a single
    // space, so testing the result for emptiness does not detect a missing camera name.
    Q_INVOKABLE QString getBrandModelText() const { return m_brandText + QLatin1Char(' ') + m_modelText; }
    // The camera is listed in the Default section of the web-page exception table.
    bool isDefaultWebPageException() const { return m_defaultException; }

    int umsdIDUndefined() const { return m_umsidUndefined; }
    QString umsdID() const { return m_umsid; }
    QString cameraBrand() const { return m_brand; }
    QString cameraModel() const { return m_model; }
    QString cameraBrandText() const { return m_brandText; }
    QString cameraModelText() const { return m_modelText; }

signals:
    void umsdIDUndefinedChanged();
    void umsdIDChanged();
    void cameraBrandChanged();
    void cameraModelChanged();

private:
    int m_umsidUndefined = -1;
    QString m_umsid;
    QString m_brand;
    QString m_model;
    QString m_brandText;
    QString m_modelText;
    // A lookup result kept with the object, so asking for it later costs no search; it stays valid
    // because brand and model do not change after construction.
    bool m_defaultException = false;
};

// Holds the LAN and WAN endpoints side by side without choosing between them; the choice is left
// to the reader of the properties.
class QArdunNetworkSettingInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lanAddr READ lanAddr NOTIFY lanAddrChanged)
    Q_PROPERTY(int lanPort READ lanPort NOTIFY lanPortChanged)
    Q_PROPERTY(int rtspPort1 READ rtspPort1 NOTIFY rtspPort1Changed)
    Q_PROPERTY(int rtspPort2 READ rtspPort2 NOTIFY rtspPort2Changed)
    Q_PROPERTY(QString wanAddr READ wanAddr NOTIFY wanAddrChanged)
    Q_PROPERTY(int wanPort READ wanPort NOTIFY wanPortChanged)
public:
    using Record = ArdunChannelObj::NetworkSettingInfo;
    // The null record leaves both addresses empty and all four ports 0, which is how an object
    // without server data can be told from a filled one.
    explicit QArdunNetworkSettingInfo(QObject* parent = nullptr) : QArdunNetworkSettingInfo(nullptr, parent) {}
    QArdunNetworkSettingInfo(const Record* record, QObject* parent);
    // Lets a holder keep the current object, and the QML bindings on it, when a repeated record
    // brings nothing new.
    bool isSame(const Record& record) const;

    QString lanAddr() const { return m_lanAddr; }
    int lanPort() const { return m_lanPort; }
    int rtspPort1() const { return m_rtspPort1; }
    int rtspPort2() const { return m_rtspPort2; }
    QString wanAddr() const { return m_wanAddr; }
    int wanPort() const { return m_wanPort; }

signals:
    void lanAddrChanged();
    void lanPortChanged();
    void rtspPort1Changed();
    void rtspPort2Changed();
    void wanAddrChanged();
    void wanPortChanged();

private:
    QString m_lanAddr;
    int m_lanPort = 0;
    int m_rtspPort1 = 0;
    int m_rtspPort2 = 0;
    QString m_wanAddr;
    int m_wanPort = 0;
};

// The camera account the server uses for the channel. The password is not a
// QML property: only native code that opens the camera's own page reads it.
class QArdunLoginAuthInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
public:
    using Record = ArdunChannelObj::LoginAuthInfo;
    explicit QArdunLoginAuthInfo(QObject* parent = nullptr) : QArdunLoginAuthInfo(nullptr, parent) {}
    QArdunLoginAuthInfo(const Record* record, QObject* parent);
    // Compares with the account the record would choose (admin, guest or
    // the plain pair), so an unchanged record keeps the object.
    bool isSame(const Record& record) const;

    QString userName() const { return m_userName; }
    QString password() const { return m_password; }

signals:
    void userNameChanged();
    void passwordChanged();

private:
    // Static, so it depends on the record alone. The constructor and isSame need the same choice
    // of account; if they applied different rules, an unchanged record would look changed. The
    // pair is user name first, password second.
    static std::pair<QString, QString> choose(const Record& record);
    QString m_userName;
    QString m_password; // never logged
};

// One stop of the tour, fixed after construction. The tour object owns a list of these and
// compares them with incoming records through matches().
class QArdunAutoCruisingPreset : public QObject {
    Q_OBJECT
    Q_PROPERTY(int interval READ interval NOTIFY intervalChanged)
    Q_PROPERTY(int presetIndex READ presetIndex NOTIFY presetIndexChanged)
    Q_PROPERTY(int snapshotSupport READ snapshotSupport NOTIFY snapshotSupportChanged)
public:
    using Record = ArdunChannelObj::AutoCruisingInfo::AutoCruisingPreset;
    // Unlike the neighbouring types this does not delegate with a null record, because the other
    // constructor takes a reference and so needs a real record.
    explicit QArdunAutoCruisingPreset(QObject* parent = nullptr) : QObject(parent) {}
    QArdunAutoCruisingPreset(const Record& record, QObject* parent);
    bool matches(const Record& record) const;

    int interval() const { return m_interval; }
    int presetIndex() const { return m_presetIndex; }
    int snapshotSupport() const { return m_snapshotSupport; }

signals:
    void intervalChanged();
    void presetIndexChanged();
    void snapshotSupportChanged();

private:
    // Both -1 defaults lie outside the normal range, so an object without a record is not mistaken
    // for a stop at preset index 0.
    int m_interval = -1;
    int m_presetIndex = -1;
    int m_snapshotSupport = 0;
};

// The two switches are writable from QML, unlike the other properties of these types, so their
// values can come from the user as well as from a server record.
class QArdunAutoCruisingInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable WRITE setEnable NOTIFY enableChanged)
    Q_PROPERTY(bool stopWhenPtzing READ stopWhenPtzing WRITE setStopWhenPtzing NOTIFY stopWhenPtzingChanged)
    Q_PROPERTY(QQmlListProperty<QArdunAutoCruisingPreset> autoCruisingPreset READ autoCruisingPreset NOTIFY
                   autoCruisingPresetChanged)
public:
    using Record = ArdunChannelObj::AutoCruisingInfo;
    explicit QArdunAutoCruisingInfo(QObject* parent = nullptr) : QArdunAutoCruisingInfo(nullptr, parent) {}
    QArdunAutoCruisingInfo(const Record* record, QObject* parent);

    // Works on the existing object, so bindings to the tour survive an update even when its stops
    // are replaced.
    void updateFromRecord(const Record& record);
    void clearPresets();

    bool enable() const { return m_enable; }
    void setEnable(bool on);
    bool stopWhenPtzing() const { return m_stopWhenPtzing; }
    void setStopWhenPtzing(bool on);
    // Gives QML a view of the stops instead of a copied list. QML re-reads it on
    // autoCruisingPresetChanged, so a change to the list has to be followed by that signal.
    QQmlListProperty<QArdunAutoCruisingPreset> autoCruisingPreset();
    // Returns a reference to the live list: it is valid while this object exists, and its contents
    // can change with the next update, so callers should not keep element pointers.
    const QList<QArdunAutoCruisingPreset*>& presets() const { return m_presets; }

signals:
    void enableChanged();
    void stopWhenPtzingChanged();
    void autoCruisingPresetChanged();

private:
    void createPresets(const Record& record);
    bool m_enable = false;
    bool m_stopWhenPtzing = false;
    QList<QArdunAutoCruisingPreset*> m_presets;
};

// One bookmark of the data service's bookmark cache.
class QArdunBookmarkData : public QObject {
    Q_OBJECT
public:
    using Record = ArdunAgentData::UserAddedResource::MetaData::MetaDataObj;
    // Takes the record by shared pointer, as the cache may hold the same record elsewhere; the
    // values are exposed as members of this object.
    explicit QArdunBookmarkData(const std::shared_ptr<Record>& record, QObject* parent = nullptr);
    void updateFromRecord(const std::shared_ptr<Record>& record);

    // Plain public members without Q_PROPERTY: assigning one directly emits nothing, so a writer
    // that wants listeners informed has to emit the matching signal itself.
    QString channelID;
    quint64 time = 0;
    QString guid;
    QString name;
    QString description;
    QString imageData;

signals:
    // These signals already begin with "on", so connect to them by their full name; none of them
    // carries the new value.
    void onChannelIDChanged();
    void onTimeChanged();
    void onGuidChanged();
    void onNameChanged();
    void onDescriptionChanged();
    void onImageDataChanged();
};
