/*
 * Declares the object that QML binds to for a camera channel, together with the recorded segment
 * it stores for the timeline. Simple properties are read inline from members, and a view follows a
 * change only through the NOTIFY signal named in the property. Channel records, stream lists,
 * codec replies and timeline replies enter through separate methods, so one kind of data can be
 * refreshed without the others. Segments are filed in a primary or a spare map, and a merged map
 * points at the same segment objects. The merged map therefore depends on the other two and must
 * not outlive a segment they drop.
 */
#pragma once
// One camera channel of a recording server as every screen reads it: names,
// camera type, alarm flag, streams and the choice among them, recorded codec
// sets, AI services, the recording segments of the timeline, and the small
// information objects. The data service creates and updates it from the
// server's channel records; GUI thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlListProperty>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "longresponsedata.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunstreaminfo.h"

// One recorded time range of a channel, in seconds since the epoch.
class QRecordingInfo {
public:
    // Not marked explicit, so an interval converts to a QRecordingInfo without a cast wherever one
    // is expected.
    QRecordingInfo(const ArdunAgentData::LongResponseData::IntervalObj& interval);
    // The order of the arguments differs from the order of the fields below. Start and end have
    // the same type, so swapping them compiles without an error.
    QRecordingInfo(int kind, qint64 start, qint64 end, bool spare, int streamId);
    // Virtual, so deleting a derived segment through the QRecordingInfo pointers held in the maps
    // also runs the derived destructor.
    virtual ~QRecordingInfo() = default;

    // 0 normal, 1 alarm, 2 edge recording, from the server's interval type.
    static int kindFromType(int type);

    // The same flag is the argument of mapFor in QArdunChannel: true selects the spare map, false
    // the primary one.
    bool spare = false;
    // Holds the small code that kindFromType describes, not the server's raw interval type, so raw
    // types must be converted before they are compared with it.
    int kind = 0;
    qint64 start = 0;
    qint64 end = 0;
    // Starts at -1 rather than 0, so a segment without a stream is not mistaken for one of stream
    // 0.
    int streamId = -1;
};

// Most properties can only be read from QML; expandAiService, isInEmap and checkedInEditMode also
// have a setter. Code that changes a member behind a property has to emit that property's signal,
// or bindings keep showing the old value.
class QArdunChannel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString federationID READ federationID NOTIFY federationChanged)
    Q_PROPERTY(QString federationGUID READ federationGUID NOTIFY federationGUIDChanged)
    Q_PROPERTY(QString parentFederationID READ parentFederationID NOTIFY parentFederationIDChanged)
    Q_PROPERTY(int channelIndex READ channelIndex NOTIFY channelIndexChanged)
    Q_PROPERTY(QString channelID READ channelID NOTIFY channelIDChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelNameChanged)
    Q_PROPERTY(QString serverAliasName READ serverAliasName NOTIFY serverAliasNameChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(int cameraType READ cameraType NOTIFY cameraTypeChanged)
    Q_PROPERTY(QArdunFisheyeInfo* fisheyeInfo READ fisheyeInfo NOTIFY fisheyeInfoChanged)
    Q_PROPERTY(QArdunPTZInfo* ptzInfo READ ptzInfo NOTIFY ptzInfoChanged)
    Q_PROPERTY(QArdunRecordingStatus* recordingStatus READ recordingStatus NOTIFY recordingStatusChanged)
    Q_PROPERTY(QArdunManufacturerInfo* manufacturerInfo READ manufacturerInfo NOTIFY manufacturerInfoChanged)
    Q_PROPERTY(QArdunNetworkSettingInfo* networkSettingInfo READ networkSettingInfo NOTIFY networkSettingInfoChanged)
    Q_PROPERTY(QArdunLoginAuthInfo* loginAuthInfo READ loginAuthInfo NOTIFY loginAuthInfoChanged)
    Q_PROPERTY(QArdunAutoCruisingInfo* autoCruisingInfo READ autoCruisingInfo NOTIFY autoCruisingInfoChanged)
    Q_PROPERTY(QArdunCalendarObj* calendarInfo READ calendarInfo NOTIFY calendarInfoChanged)
    Q_PROPERTY(int alarmType READ alarmType NOTIFY alarmTypeChanged)
    Q_PROPERTY(bool audioOutSupport READ audioOutSupport NOTIFY audioOutSupportChanged)
    Q_PROPERTY(int audioOutFormat READ audioOutFormat NOTIFY audioOutFormatChanged)
    Q_PROPERTY(bool audioRecordingSupport READ audioRecordingSupport NOTIFY audioRecordingSupportChanged)
    Q_PROPERTY(QQmlListProperty<QArdunStreamInfo> streamInfos READ streamInfosList NOTIFY streamInfosChanged)
    Q_PROPERTY(bool isRemoved READ isRemoved NOTIFY isRemovedChanged)
    Q_PROPERTY(QPointF geoLocation READ geoLocation NOTIFY geoLocationChanged)
    Q_PROPERTY(double direction READ direction NOTIFY directionChanged)
    Q_PROPERTY(bool isORV READ isORV NOTIFY isORVChanged)
    Q_PROPERTY(bool isFailoverRemovedCh READ isFailoverRemovedCh NOTIFY isFailoverRemovedChChanged)
    Q_PROPERTY(QQmlListProperty<QObject> aiServices READ aiServicesList NOTIFY aiServicesChanged)
    Q_PROPERTY(bool expandAiService READ expandAiService WRITE setExpandAiService NOTIFY expandAiServiceChanged)
    Q_PROPERTY(bool cameraWebUiSupport READ cameraWebUiSupport NOTIFY cameraWebUiSupportChanged)
    Q_PROPERTY(bool cameraWebUiSupportExist READ cameraWebUiSupportExist NOTIFY cameraWebUiSupportExistChanged)
    Q_PROPERTY(bool timelineVisible READ timelineVisible NOTIFY timelineVisibleChanged)
    Q_PROPERTY(bool isSupportCameraHomePage READ isSupportCameraHomePage NOTIFY manufacturerInfoChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool isInEmap READ isInEmap WRITE setIsInEmap NOTIFY isInEmapChanged)
    Q_PROPERTY(bool checkedInEditMode READ checkedInEditMode WRITE setCheckedInEditMode NOTIFY checkedInEditModeChanged)

public:
    // The numbers are written out because cameraType leaves the class as a plain int, so code
    // comparing it relies on these exact values.
    enum CameraType { NormalCamera = 0, PTZCamera = 1, FisheyeCamera = 2, OmniCamera = 3, MobileCamera = 4 };
    Q_ENUM(CameraType)
    enum AlarmType {
        // Alarm codes travel through setAlarmType and alarmType as plain int, so a code that is
        // not listed here can still arrive and a switch over them needs a default case.
        Motion = 0x20010001,
        Alarm = 0x20020001,
        Cross = 0x20060001,
        Audio = 0x20060002,
        Tampering = 0x20060003,
        Pir = 0x20060004,
        Autotracking = 0x20060005,
        Intrusion = 0x20060006,
        VehicleLicense = 0x200C0001,
        VehicleLicenseAllow = 0x200C0002,
        VehicleLicenseDeny = 0x200C0003,
        AbandonedObject = 0x2006000A,
        MissObject = 0x2006000C,
        Human = 0x2006000E,
        Vehicle = 0x20060010,
        Departure = 0x20060012,
        WrongWay = 0x20060014,
        Loitering = 0x20060016,
        Shock = 0x20060018,
        TwoWheel = 0x2006001A,
        // The legacy codes are short numbers below 0x10000, while the other codes except NoAlarm
        // lie far above that, so the two groups cannot collide.
        LegacyMotion = 0x201,
        LegacyAlarmType1 = 0x301,
        LegacyAlarmType2 = 0x401,
        LegacyAlarmType3 = 0x4001,
        LegacyDisconnected = 0x1001,
        Url = 0x24010001,
        PeopleCountingEnterAbove = 0x20090001,
        PeopleCountingLeaveAbove = 0x20090002,
        PeopleCountingStayAbove = 0x20090003,
        PeopleCountingStayBelow = 0x20090004,
        TemperatureAbove = 0x200A0002,
        TemperatureBelow = 0x200A0004,
        TemperatureFire = 0x200A0009,
        HumanDetection = 0x27010002,
        // Has the same value as HumanDetection, so the two cannot be separate cases of one switch,
        // and a name looked up from the number cannot tell which was meant.
        AreaIntrusion = 0x27010002,
        HumanCrossLine = 0x27010003,
        HumanDensity = 0x27010004,
        HumanAreaStay = 0x27010005,
        // Zero, so an alarm value can be tested as a condition: it is false exactly when there is
        // no alarm. It is also the starting value of m_alarmType.
        NoAlarm = 0
    };
    Q_ENUM(AlarmType)

    using ChannelObj = ArdunChannelObj;
    using StreamRecord = ChannelObj::MultiStreamObj;
    using TimelineReply = std::shared_ptr<ArdunAgentData::LongResponseData::TimelineInfoObj>;
    using SegmentMap = std::multimap<qint64, QRecordingInfo*>;

    // QML's creator: a channel known by no id.
    explicit QArdunChannel(QObject* parent = nullptr);
    QArdunChannel(const ChannelObj* record, QObject* parent);
    // A channel known only by id: channel id, federation id, federation GUID,
    // server alias and channel name.
    QArdunChannel(const std::string ids[5], QObject* parent, bool failoverRemoved);
    // Segments are plain objects without a Qt parent, so child cleanup does not reach them and
    // they need an explicit delete. The merged map repeats pointers of the other two maps, so
    // deleting through it as well would free a segment twice.
    ~QArdunChannel() override;

    // ---- stream choice ----
    Q_INVOKABLE int getAutoSelectStreamId(int diagonal, QString preferCodec = QString());
    Q_INVOKABLE int getLargestStreamId();
    Q_INVOKABLE int getSmallestStreamId();
    Q_INVOKABLE bool isStreamH265(int streamID);

    Q_INVOKABLE void incTimelineUserCount(QObject* user);
    Q_INVOKABLE void decTimelineUserCount(QObject* user);

    // ---- codec sets of a recorded range (milliseconds) ----
    Q_INVOKABLE bool hasMultiFormat();
    Q_INVOKABLE QStringList getVideoFormatList();
    Q_INVOKABLE QStringList getResolutionList();
    Q_INVOKABLE QStringList getAudioFormat();
    // Takes milliseconds, unlike isRecordingExist and the segments, which count seconds: for
    // second 1700000000 pass 1700000000000.
    Q_INVOKABLE void requestCodecInfo(qulonglong start, qulonglong end);
    Q_INVOKABLE void clearCodecInfo();

    // ---- AI services ----
    Q_INVOKABLE QString getSubjectByProviderID(QString providerID,
                                               QString subjectType = QStringLiteral("FaceRecognition"));
    // The result is a subject, the key that getAiService and removeAiService take, and not the
    // service object itself.
    Q_INVOKABLE QString getSubjectBySourceIP(QString sourceIP);
    Q_INVOKABLE QString getSubjectByType(QString subjectType);
    // QML takes ownership of an object returned by an invokable method if it has no parent and no
    // ownership was set. A service handed out here therefore needs a parent or explicit C++
    // ownership, or the script engine may delete it while the channel still lists it.
    Q_INVOKABLE QObject* getAiService(QString subject) const;
    Q_INVOKABLE QObject* getAiServiceAreaByZoneID(QString zoneID) const;
    Q_INVOKABLE bool hasAiService(QString type) const;
    Q_INVOKABLE QObject* getFirstEnableAiService() const;

    // Seconds since the epoch.
    Q_INVOKABLE bool isRecordingExist(qlonglong timestamp);

    // ---- for the data service and the other server objects ----
    bool updateFromChannelObj(const ChannelObj* record);
    // An array parameter is really a pointer, so the compiler does not check that five strings are
    // passed; a shorter array would be read past its end.
    bool markRemoved(const std::string ids[5], bool failoverRemoved);
    bool updateStreamInfos(const std::vector<std::shared_ptr<StreamRecord>>& list);
    void setAlarmType(int type);
    void setStatusText(const QString& text);
    bool updateCameraType();
    bool hasStream(int streamId) const;
    // Takes a service object built by the recording-server object (its
    // properties subject, name, type, provider, enabled, detectAreas); false
    // and nothing taken when one with the same subject exists.
    bool addAiService(QObject* service);
    void removeAiService(const QString& subject);
    void applyCodecInfo(const TimelineReply& reply, bool keepAsCache);
    // The PTZ object once the data service has a PTZ record; owned.
    void setPtzInfo(QArdunPTZInfo* info);
    void setGeoLocation(const QPointF& location);
    void setDirection(double direction);

    // ---- recording segments ----
    QRecordingInfo* findRecordingInfo(qint64 second) const;
    void clearTimeline(bool all);
    // This method and the two after it take the same reply type, so nothing but the chosen method
    // says whether a reply is applied, adds segments or removes a range.
    void applyTimelineInfo(const TimelineReply& reply);
    void extendTimelineInfo(const TimelineReply& reply);
    void removeTimelineRange(const TimelineReply& reply);
    // The merged map holds pointers, not copies. Once the primary or spare map has changed it has
    // to be rebuilt before it is read, or it would lack new segments and could still point at
    // deleted ones.
    void rebuildMergedTimeline();
    // These three readers return the live maps by reference. Do not keep an iterator or a segment
    // pointer across a call that removes segments.
    const SegmentMap& primarySegments() const { return m_primary; }
    const SegmentMap& spareSegments() const { return m_spare; }
    const SegmentMap& mergedSegments() const { return m_merged; }

    // A default QDateTime is invalid, so a new channel shows that no query time has been recorded.
    // The spare recordings have their own time below, which lets the two be queried independently.
    QDateTime lastTimelineQueryTime;
    QDateTime lastSpareTimelineQueryTime;

    // ---- property readers ----
    QString federationID() const { return m_federationID; }
    QString federationGUID() const { return m_federationGUID; }
    QString parentFederationID() const { return m_parentFederationID; }
    // By the rule noted at indexFromChannelId, an id ending in 001F has index 31. Four hexadecimal
    // digits keep the index between 0 and 65535.
    int channelIndex() const { return m_channelIndex; }
    QString channelID() const { return m_channelID; }
    QString channelName() const { return m_channelName; }
    QString serverAliasName() const { return m_serverAliasName; }
    // No field stores this text, so it is worked out on demand. Whatever changes one of its parts
    // has to emit displayNameChanged too.
    QString displayName() const;
    int cameraType() const { return m_cameraType; }
    QArdunFisheyeInfo* fisheyeInfo() const { return m_fisheye; }
    // Null until setPtzInfo supplies an object, so test it before reading through it. The member
    // behind it starts as null.
    QArdunPTZInfo* ptzInfo() const { return m_ptz; }
    QArdunRecordingStatus* recordingStatus() const { return m_recordingStatus; }
    QArdunManufacturerInfo* manufacturerInfo() const { return m_manufacturer; }
    QArdunNetworkSettingInfo* networkSettingInfo() const { return m_network; }
    QArdunLoginAuthInfo* loginAuthInfo() const { return m_loginAuth; }
    QArdunAutoCruisingInfo* autoCruisingInfo() const { return m_autoCruising; }
    QArdunCalendarObj* calendarInfo() const { return m_calendar; }
    int alarmType() const { return m_alarmType; }
    bool audioOutSupport() const { return m_audioOutSupport; }
    int audioOutFormat() const { return m_audioOutFormat; }
    bool audioRecordingSupport() const { return m_audioRecordingSupport; }
    QQmlListProperty<QArdunStreamInfo> streamInfosList();
    // Gives C++ code the list itself without a copy, while streamInfosList wraps the streams for
    // QML. The reference follows later changes, so copy the list before a loop that could cause an
    // update.
    const QList<QArdunStreamInfo*>& streamInfos() const { return m_streams; }
    bool isRemoved() const { return m_isRemoved; }
    QPointF geoLocation() const { return m_geoLocation; }
    double direction() const { return m_direction; }
    bool isORV() const { return m_isORV; }
    bool isFailoverRemovedCh() const { return m_isFailoverRemovedCh; }
    QQmlListProperty<QObject> aiServicesList();
    const QList<QObject*>& aiServices() const { return m_aiServices; }
    bool expandAiService() const { return m_expandAiService; }
    void setExpandAiService(bool on);
    bool cameraWebUiSupport() const { return m_cameraWebUiSupport; }
    bool cameraWebUiSupportExist() const { return m_cameraWebUiSupportExist; }
    bool timelineVisible() const { return m_timelineVisible; }
    // Has no signal of its own: bindings refresh on manufacturerInfoChanged. If the answer came to
    // depend on other data, a change of that data would not reach QML.
    bool isSupportCameraHomePage() const;
    QString statusText() const { return m_statusText; }
    bool isInEmap() const { return m_isInEmap; }
    void setIsInEmap(bool on);
    bool checkedInEditMode() const { return m_checkedInEditMode; }
    void setCheckedInEditMode(bool on);

    // Channel index from a channel id: its last four characters as hexadecimal.
    static int indexFromChannelId(const QString& channelId);

public slots:
    void resetLastTimelineQueryTime();
    void onAlarmTimeout();

signals:
    // Notifies for federationID, although its name lacks the ID ending that the neighbouring
    // signals carry.
    void federationChanged();
    void federationGUIDChanged();
    void parentFederationIDChanged();
    void channelIndexChanged();
    void channelIDChanged();
    void channelNameChanged();
    void serverAliasNameChanged();
    void displayNameChanged();
    void cameraTypeChanged();
    void fisheyeInfoChanged();
    void ptzInfoChanged();
    void recordingStatusChanged();
    void manufacturerInfoChanged();
    void networkSettingInfoChanged();
    void loginAuthInfoChanged();
    void autoCruisingInfoChanged();
    void calendarInfoChanged();
    void alarmTypeChanged();
    void streamInfosChanged();
    void audioOutSupportChanged();
    void audioOutFormatChanged();
    void audioRecordingSupportChanged();
    void timelineVisibleChanged();
    void isRemovedChanged();
    void geoLocationChanged();
    void directionChanged();
    void isORVChanged();
    void statusTextChanged();
    // Belongs to no property, as does updated below. Bindings on isRemoved refresh through
    // isRemovedChanged, so emitting this one alone leaves them unchanged.
    void removed(bool notifyByServer);
    void updated(bool notifyByServer);
    void osdMessage(int type, qlonglong timestamp, QString message);
    void isInEmapChanged();
    void isFailoverRemovedChChanged();
    // The codec getters are invokable methods, not properties, so a binding that calls them does
    // not refresh by itself. A listener has to call them again on this signal.
    void codecInfoChanged();
    void cameraWebUiSupportChanged();
    void cameraWebUiSupportExistChanged();
    // Serves as the NOTIFY signal of aiServices and also names one subject, so a handler can deal
    // with that service alone while bindings reread the list.
    void aiServicesChanged(QString subject, bool isUpdated);
    void expandAiServiceChanged();
    void checkedInEditModeChanged();

private:
    void initCommon();
    // Takes the channel name before the alias, whereas the five-string constructor lists the alias
    // before the name. The arguments are strings throughout, so a swap would go unnoticed by the
    // compiler.
    void setIds(const QString& channelId, const QString& federationId, const QString& federationGuid,
                const QString& parentFederationId, const QString& channelName, const QString& alias);
    QString aliasRule(const QString& recordAlias) const;
    void refreshIsORV(bool notify);
    // The list is a new one but the streams in it are not copies, so sorting or filtering the
    // result leaves m_streams alone while changing an entry changes the channel's stream.
    QList<QArdunStreamInfo*> selectableStreams() const;
    void dropStreamsLater();
    void sortAiServices();
    // Returns the map itself, so insertions through it last. A segment has to be looked up with
    // the same flag it was filed under, otherwise the search runs in the other map.
    SegmentMap& mapFor(bool spare) { return spare ? m_spare : m_primary; }
    // The key is passed apart from the segment, so it need not equal the segment's start. A
    // multimap keeps entries with equal keys side by side, so two segments under one key do not
    // replace each other.
    static void insertSegment(SegmentMap& map, QRecordingInfo* segment, qint64 key);

    QString m_federationID;
    QString m_federationGUID;
    QString m_parentFederationID;
    int m_channelIndex = 0;
    QString m_channelID;
    QString m_channelName;
    QString m_serverAliasName;
    int m_cameraType = NormalCamera;
    // Internal only: neither a property nor a reader exposes it, so a change needs no signal of
    // its own.
    int m_projectionType = 0;
    QArdunFisheyeInfo* m_fisheye = nullptr;
    QArdunPTZInfo* m_ptz = nullptr;
    QArdunRecordingStatus* m_recordingStatus = nullptr;
    QArdunManufacturerInfo* m_manufacturer = nullptr;
    QArdunNetworkSettingInfo* m_network = nullptr;
    QArdunLoginAuthInfo* m_loginAuth = nullptr;
    QArdunAutoCruisingInfo* m_autoCruising = nullptr;
    QArdunCalendarObj* m_calendar = nullptr;
    int m_alarmType = NoAlarm;
    bool m_audioOutSupport = false;
    int m_audioOutFormat = 0;
    bool m_audioRecordingSupport = false;
    QList<QArdunStreamInfo*> m_streams;
    bool m_isRemoved = false;
    QPointF m_geoLocation;
    double m_direction = 0;
    bool m_isORV = false;
    bool m_isFailoverRemovedCh = false;
    QList<QObject*> m_aiServices;
    // The one flag here that starts as true, so the AI services count as expanded until
    // setExpandAiService says otherwise.
    bool m_expandAiService = true;
    bool m_cameraWebUiSupport = false;
    bool m_cameraWebUiSupportExist = false;
    bool m_timelineVisible = false;
    QString m_statusText;
    bool m_isInEmap = false;
    bool m_checkedInEditMode = false;

    QTimer* m_alarmTimer = nullptr;
    // A set rather than a number: an object added twice is held once, so a single removal undoes
    // both. The pointers do not keep their objects alive, so a user should be taken out before it
    // is destroyed.
    QSet<QObject*> m_timelineUsers; // not owned

    // Codec sets of the last applied codec reply.
    std::set<QString> m_videoFormats; // lower-case four-character codes
    // The set drops repeats and sorts by the first number, then by the second: (640, 480) comes
    // before (1280, 720), whatever the order of arrival.
    std::set<std::pair<int, int>> m_resolutions;
    std::set<QString> m_audioFormats;
    qulonglong m_codecRangeStart = 0;
    qulonglong m_codecRangeEnd = 0;
    // Shared ownership keeps this interval valid even after the reply it came from has been
    // released.
    std::shared_ptr<ArdunAgentData::LongResponseData::IntervalCodecInfoObj> m_firstCodecInterval;
    // Holding the shared pointer keeps the whole reply in memory until it is replaced or reset, or
    // the channel is destroyed.
    TimelineReply m_codecCache;

    SegmentMap m_primary;
    SegmentMap m_spare;
    SegmentMap m_merged; // shares the segments of the other two
};
