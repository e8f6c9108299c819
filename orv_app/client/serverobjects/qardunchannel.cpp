/*
 * Holds the state of one camera channel for QML: names, streams, device details, alarm, recorded
 * codecs, AI services and timeline segments. A channel is built from a server record, or from five
 * strings when it is removed; updateFromChannelObj and markRemoved then switch the same object
 * between these states and signal changes. Timeline replies with hint 0 add segments through
 * applyTimelineInfo or extendTimelineInfo, and those with hint 1 cut them through
 * removeTimelineRange. The primary and spare maps own the segments; the merged map borrows their
 * pointers and gains new ones in rebuildMergedTimeline.
 */
#include "serverobjects/qardunchannel.h"

#include "serverobjects/recordtext.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQmlListReference>
#include <algorithm>
#include <limits>

#include "serverobjects/camerawebpagetable.h"
#include "serverobjects/serverobjecthost.h"

using ArdunAgentData::LongResponseData::IntervalCodecInfoObj;
using ArdunAgentData::LongResponseData::IntervalObj;

namespace {

// Stores the value and reports whether it differed, so callers emit a change signal just for real
// changes. Both arguments must deduce the same T, which is why some callers cast, for instance to
// int.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Display names of recorded video codes; an unknown code shows as itself.
QString recordedCodecName(const QString& code)
{
    static const std::pair<const char*, const char*> names[] = {
        {"QIVG", "MJPEG"},  {"QMP4", "MPEG-4"}, {"Q264", "H.264"},  {"264+", "H.264+"}, {"QV3K", "MPEG-4"},
        {"QV6K", "MPEG-4"}, {"Q265", "H.265"},  {"265+", "H.265+"}, {"QXPG", "MxPEG"},  {"qAV1", "AV1"},
    };
    for (const auto& [fourcc, name] : names) {
        // Case is ignored because applyCodecInfo stores the codes in lower case: "qmp4" still
        // finds the "QMP4" entry and gives MPEG-4.
        if (code.compare(QLatin1String(fourcc), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(name);
    }
    return code;
}

} // namespace

// ---- QRecordingInfo ----

int QRecordingInfo::kindFromType(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 5:
    case 21:
    case 128:
    case 257: return 1;
    case 16: return 2;
    default: return 0;
    }
}

// Interval times are divided by 1000 to whole seconds, dropping the fraction. An interval from
// 5200 to 5900 gives start 5 and end 5, which the next constructor widens to end 6.
QRecordingInfo::QRecordingInfo(const IntervalObj& interval)
    : QRecordingInfo(kindFromType(interval.type), qint64(interval.start_time / 1000), qint64(interval.end_time / 1000),
                     interval.spare, interval.stream_id)
{
}

// Takes times already in seconds. The end is forced to lie at least one second after the start, so
// a segment built here has a positive length even when the input is empty or reversed.
QRecordingInfo::QRecordingInfo(int kind_, qint64 start_, qint64 end_, bool spare_, int streamId_)
    : spare(spare_), kind(kind_), start(start_), end(end_ > start_ ? end_ : start_ + 1), streamId(streamId_)
{
}

// ---- construction ----

int QArdunChannel::indexFromChannelId(const QString& channelId)
{
    bool ok = false;
    const int value = channelId.right(4).toInt(&ok, 16);
    return ok ? value : 0;
}

QArdunChannel::QArdunChannel(QObject* parent) : QObject(parent)
{
    // Must run in each constructor that does not delegate to another one, since it creates the
    // alarm timer that setAlarmType uses without a null check.
    initCommon();
    m_isRemoved = true;
    m_fisheye = new QArdunFisheyeInfo(nullptr, this);
    // The status and auto cruising objects have to exist from construction on:
    // updateFromChannelObj calls both without a null check, even on a channel that began as
    // removed.
    m_recordingStatus = new QArdunRecordingStatus(this);
    m_manufacturer = new QArdunManufacturerInfo(nullptr, this);
    m_network = new QArdunNetworkSettingInfo(nullptr, this);
    m_loginAuth = new QArdunLoginAuthInfo(nullptr, this);
    m_autoCruising = new QArdunAutoCruisingInfo(nullptr, this);
    m_calendar = new QArdunCalendarObj(this);
}

// Builds a removed channel. Delegating to the parent-only constructor marks it removed, creates
// the empty detail objects and runs initCommon, which must not run twice or the signal connections
// would double.
QArdunChannel::QArdunChannel(const std::string ids[5], QObject* parent, bool failoverRemoved) : QArdunChannel(parent)
{
    // The array order differs from the parameter order: ids[3] is the alias and ids[4] the channel
    // name. There is no parent federation id in the array, so it is left empty.
    setIds(qs(ids[0]), qs(ids[1]), qs(ids[2]), QString(), qs(ids[4]), aliasRule(qs(ids[3])));
    if (failoverRemoved) {
        m_isFailoverRemovedCh = true;
        emit isFailoverRemovedChChanged();
    }
}

// Accepts a null record: the detail objects are then created from null and the ids stay empty.
// With a record, the ids are set first because the server type lookup in refreshIsORV needs the
// channel id.
QArdunChannel::QArdunChannel(const ChannelObj* record, QObject* parent) : QObject(parent)
{
    initCommon();
    if (record) {
        setIds(qs(record->channel_guid), qs(record->federation_id), qs(record->federation_guid),
               qs(record->parent_federation_id), qs(record->channel_name), aliasRule(qs(record->server_alias_name)));
        m_cameraWebUiSupport = record->camera_web_ui_support;
        m_cameraWebUiSupportExist = record->camera_web_ui_support_exist;
        m_audioOutSupport = record->audio.audio_out_support;
        m_audioOutFormat = record->audio.audio_out_format;
        m_audioRecordingSupport = record->audio.audio_recording_support;
    }
    m_fisheye = new QArdunFisheyeInfo(record ? &record->fisheye : nullptr, this);
    m_recordingStatus = new QArdunRecordingStatus(record ? &record->recording_status : nullptr, this);
    m_manufacturer = new QArdunManufacturerInfo(record ? &record->manufacturer : nullptr, this);
    m_network = new QArdunNetworkSettingInfo(record ? &record->network_setting : nullptr, this);
    m_loginAuth = new QArdunLoginAuthInfo(record ? &record->login_auth : nullptr, this);
    m_autoCruising = new QArdunAutoCruisingInfo(record ? &record->auto_cruising : nullptr, this);
    if (record) {
        m_projectionType = record->projection.projection_type;
        // Passes false so that the flag is set without a signal while the object is still being
        // constructed.
        refreshIsORV(false);
        for (const auto& stream : record->stream_info.multi_stream_list)
            m_streams.append(new QArdunStreamInfo(stream.get(), this));
        emit streamInfosChanged();
        qDebug().noquote() << "ch:" << m_channelID << m_channelName << "stream count"
                           << record->stream_info.multi_stream_list.size() << m_projectionType;
    }
    // Needs the fisheye object and the projection type, so it comes after both are set. The
    // returned change flag is ignored here, as the type is just getting its first value.
    updateCameraType();
    m_calendar = new QArdunCalendarObj(this);
}

// Setup shared by the constructors. The display name is computed on demand from the channel name,
// the alias and the host's index setting, so a change signal from any of these three is forwarded
// as displayNameChanged.
void QArdunChannel::initCommon()
{
    lastTimelineQueryTime = QDateTime::fromSecsSinceEpoch(0);
    lastSpareTimelineQueryTime = QDateTime::fromSecsSinceEpoch(0);
    m_alarmTimer = new QTimer(this);
    // A repeating timer: onAlarmTimeout has to stop it, or it would go on firing every ten
    // seconds.
    m_alarmTimer->setSingleShot(false);
    connect(m_alarmTimer, &QTimer::timeout, this, &QArdunChannel::onAlarmTimeout);
    connect(this, &QArdunChannel::channelNameChanged, this, &QArdunChannel::displayNameChanged);
    connect(this, &QArdunChannel::serverAliasNameChanged, this, &QArdunChannel::displayNameChanged);
    connect(ServerObjectHost::relay(), &ServerObjectHost::showChannelIndexChanged, this,
            &QArdunChannel::displayNameChanged);
}

// Fills the identity fields without emitting signals, so it suits construction alone. The index is
// derived here from the id, which keeps the two in step.
void QArdunChannel::setIds(const QString& channelId, const QString& federationId, const QString& federationGuid,
                           const QString& parentFederationId, const QString& channelName, const QString& alias)
{
    m_channelID = channelId;
    m_channelIndex = indexFromChannelId(channelId);
    m_federationID = federationId;
    m_federationGUID = federationGuid;
    m_parentFederationID = parentFederationId;
    m_channelName = channelName;
    m_serverAliasName = alias;
}

QArdunChannel::~QArdunChannel()
{
    // Segments are plain heap objects, not children of the channel, so they must be deleted by
    // hand. The call asks ServerObjectHost about the channel, so the host has to be usable at this
    // point.
    clearTimeline(true);
}

// The alias from the record counts just in federated or local multi-server mode. Otherwise the
// argument is ignored and the host's own name is used for the channel.
QString QArdunChannel::aliasRule(const QString& recordAlias) const
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    if (host->isFederate() || host->isLocalMultiServer())
        return recordAlias;
    return host->hostname();
}

// If the host cannot tell the server type of this channel, the earlier value is kept rather than
// reset to false.
void QArdunChannel::refreshIsORV(bool notify)
{
    int serverType = 0;
    if (!ServerObjectHost::instance()->serverTypeOfChannel(m_channelID, &serverType))
        return;
    // assign stands before the notify test on purpose: the field is stored even when no signal is
    // wanted.
    if (assign(m_isORV, serverType == 9 || serverType == 10) && notify)
        emit isORVChanged();
}

// ---- updates ----

bool QArdunChannel::updateFromChannelObj(const ChannelObj* record)
{
    if (!record)
        return false;
    const ServerObjectHost* host = ServerObjectHost::instance();
    const QString name = qs(record->channel_name);
    // The comparison has to come before the fields are overwritten below, otherwise old and new
    // names would be equal each time.
    bool result = name != m_channelName;
    if (!result && host->isFederate())
        result = qs(record->server_alias_name) != m_serverAliasName;
    if (m_isRemoved) {
        m_isRemoved = false;
        emit isRemovedChanged();
        result = true;
    }

    m_federationID = qs(record->federation_id);
    m_parentFederationID = qs(record->parent_federation_id);
    if (assign(m_federationGUID, qs(record->federation_guid)))
        emit federationGUIDChanged();
    if (assign(m_channelName, name))
        emit channelNameChanged();
    m_serverAliasName = aliasRule(qs(record->server_alias_name));

    if (assign(m_statusText, QString()))
        emit statusTextChanged();
    if (assign(m_audioOutSupport, record->audio.audio_out_support))
        emit audioOutSupportChanged();
    if (assign(m_audioOutFormat, int(record->audio.audio_out_format)))
        emit audioOutFormatChanged();
    if (assign(m_audioRecordingSupport, record->audio.audio_recording_support))
        emit audioRecordingSupportChanged();

    // A changed detail object is replaced, not edited. The old one is deleted at once, so pointers
    // to it must not be kept past this call; the signal follows after the new object is in place,
    // so a reader then gets a valid one. The manufacturer, network and login objects follow the
    // same pattern.
    if (!m_fisheye || !m_fisheye->matches(record->fisheye)) {
        delete m_fisheye;
        m_fisheye = new QArdunFisheyeInfo(&record->fisheye, this);
        emit fisheyeInfoChanged();
    }

    // The record supplies the enable flags here. Connection and in-progress states are not
    // touched, so they keep the values they had, such as those set by markRemoved.
    m_recordingStatus->setAlarmRecEnable(record->recording_status.alarm_rec_enabled);
    m_recordingStatus->setManualRecEnable(record->recording_status.manual_rec_enabled);
    m_recordingStatus->setScheduleRecEnable(record->recording_status.schedule_rec_enabled);

    if (!m_manufacturer || !m_manufacturer->isSame(record->manufacturer)) {
        delete m_manufacturer;
        m_manufacturer = new QArdunManufacturerInfo(&record->manufacturer, this);
        emit manufacturerInfoChanged();
    }
    if (!m_network || !m_network->isSame(record->network_setting)) {
        delete m_network;
        m_network = new QArdunNetworkSettingInfo(&record->network_setting, this);
        emit networkSettingInfoChanged();
    }
    if (!m_loginAuth || !m_loginAuth->isSame(record->login_auth)) {
        delete m_loginAuth;
        m_loginAuth = new QArdunLoginAuthInfo(&record->login_auth, this);
        emit loginAuthInfoChanged();
    }
    m_autoCruising->updateFromRecord(record->auto_cruising);
    m_projectionType = record->projection.projection_type;
    refreshIsORV(true);

    if (record->stream_info.multi_stream_ret != 0)
        qDebug().noquote() << "update channel stream info error:" << record->stream_info.multi_stream_ret
                           << m_channelID;
    updateStreamInfos(record->stream_info.multi_stream_list);

    // Runs after the fisheye object and the projection type have been refreshed, since the camera
    // type is derived from them.
    if (updateCameraType()) {
        qDebug().noquote() << "camera type changed" << m_channelID << m_cameraType;
        emit cameraTypeChanged();
    }
    emit updated(true);
    return result;
}

// Turns the channel into a removed one but keeps the object alive, so holders of the pointer stay
// valid and updateFromChannelObj can revive it. The array has the same order as in the
// constructor. The result tells whether the name or the alias changed, not whether the removed
// flag did.
bool QArdunChannel::markRemoved(const std::string ids[5], bool failoverRemoved)
{
    if (assign(m_isFailoverRemovedCh, failoverRemoved))
        emit isFailoverRemovedChChanged();
    if (assign(m_isRemoved, true))
        emit isRemovedChanged();
    m_federationID = qs(ids[1]);
    if (assign(m_federationGUID, qs(ids[2])))
        emit federationGUIDChanged();
    bool result = false;
    if (assign(m_channelName, qs(ids[4]))) {
        result = true;
        emit channelNameChanged();
    }
    if (assign(m_serverAliasName, aliasRule(qs(ids[3])))) {
        result = true;
        emit serverAliasNameChanged();
    }

    // A removed channel can have no live recording state, so connection, progress, enable and
    // error flags are all reset rather than left at their last values.
    m_recordingStatus->setConnectionStatus(QArdunRecordingStatus::Disconnected);
    m_recordingStatus->setAlarmRecInProgress(false);
    m_recordingStatus->setManualRecInProgress(false);
    m_recordingStatus->setPreRecInProgress(false);
    m_recordingStatus->setScheduleRecInProgress(false);
    m_recordingStatus->setAlarmRecEnable(false);
    m_recordingStatus->setManualRecEnable(false);
    m_recordingStatus->setScheduleRecEnable(false);
    m_recordingStatus->setHasError(false);

    if (assign(m_audioOutSupport, false))
        emit audioOutSupportChanged();
    if (assign(m_audioOutFormat, 0))
        emit audioOutFormatChanged();
    if (assign(m_audioRecordingSupport, false))
        emit audioRecordingSupportChanged();

    // dropStreamsLater empties the list without a signal of its own, so the caller must emit right
    // after it. QML then re-reads the list within the second for which the old objects still
    // exist.
    dropStreamsLater();
    emit streamInfosChanged();

    if (updateCameraType())
        emit cameraTypeChanged();
    emit updated(true);
    return result;
}

void QArdunChannel::dropStreamsLater()
{
    // QML may still hold the old objects until it has re-read the list.
    for (QArdunStreamInfo* stream : std::as_const(m_streams)) {
        QPointer<QArdunStreamInfo> guard(stream);
        // The stream is the timer's context object: if it is destroyed earlier, the call is
        // dropped. The weak pointer in the lambda guards the same case.
        QTimer::singleShot(1000, stream, [guard] {
            if (guard)
                guard->deleteLater();
        });
    }
    m_streams.clear();
}

// With an unchanged stream count the existing objects are updated in place by position, so QML
// bindings to them survive. A different count replaces the whole list: going from two streams to
// three drops both old objects and builds three new ones. Returns whether anything changed.
bool QArdunChannel::updateStreamInfos(const std::vector<std::shared_ptr<StreamRecord>>& list)
{
    if (qsizetype(list.size()) == m_streams.size()) {
        bool changed = false;
        for (qsizetype i = 0; i < m_streams.size(); ++i) {
            if (m_streams[i] && m_streams[i]->updateFromStreamObj(m_channelID, list[size_t(i)].get()))
                changed = true;
        }
        if (changed) {
            emit streamInfosChanged();
            qDebug().noquote() << "update stream info" << m_channelID << "content changed";
        }
        return changed;
    }
    dropStreamsLater();
    for (const auto& stream : list)
        m_streams.append(new QArdunStreamInfo(stream.get(), this));
    emit streamInfosChanged();
    qDebug().noquote() << "update stream info " << m_channelID << "stream #:" << m_streams.size();
    return true;
}

// The first match wins: fisheye, then PTZ, then a non-zero projection type. A fisheye camera that
// also supports PTZ therefore counts as fisheye. The caller gets the change flag and decides
// whether to emit.
bool QArdunChannel::updateCameraType()
{
    int type = NormalCamera;
    if (m_fisheye && m_fisheye->fisheyeType() != -1)
        type = FisheyeCamera;
    else if (m_ptz && m_ptz->ptzSupport())
        type = PTZCamera;
    else if (m_projectionType != 0)
        type = OmniCamera;
    return assign(m_cameraType, type);
}

// Takes ownership of the object and deletes the previous one at once. The check for the same
// pointer is essential, as without it the object about to be kept would be deleted. Null is
// allowed and clears the information.
void QArdunChannel::setPtzInfo(QArdunPTZInfo* info)
{
    if (info == m_ptz)
        return;
    delete m_ptz;
    m_ptz = info;
    if (m_ptz)
        m_ptz->setParent(this);
    emit ptzInfoChanged();
}

void QArdunChannel::setGeoLocation(const QPointF& location)
{
    if (assign(m_geoLocation, location))
        emit geoLocationChanged();
}

void QArdunChannel::setDirection(double direction)
{
    if (assign(m_direction, direction))
        emit directionChanged();
}

// ---- names ----

QString QArdunChannel::displayName() const
{
    const ServerObjectHost* host = ServerObjectHost::instance();
    QString name;
    if (host->isFederate())
        name += m_serverAliasName + QStringLiteral(" - ");
    if (!host->isKeldrum() && host->showChannelIndex())
        name += QString::number(m_channelIndex + 1) + QStringLiteral(". ");
    return name + m_channelName;
}

// An explicit answer from the server record takes priority. Without it the brand and model codes
// decide: three brands are ruled out entirely, the rest are checked against the table of forbidden
// pairs. With no manufacturer object the answer is no.
bool QArdunChannel::isSupportCameraHomePage() const
{
    if (m_cameraWebUiSupportExist)
        return m_cameraWebUiSupport;
    if (!m_manufacturer)
        return false;
    const int brand = CameraWebPageTable::hexValue(m_manufacturer->cameraBrand());
    const int model = CameraWebPageTable::hexValue(m_manufacturer->cameraModel());
    if (brand == 0x33 || brand == 0x85 || brand == 0x94)
        return false;
    return !CameraWebPageTable::instance().isForbidden(brand, model);
}

// ---- stream choice ----

QList<QArdunStreamInfo*> QArdunChannel::selectableStreams() const
{
    const bool hevc = ServerObjectHost::instance()->isHEVCInstalled();
    QList<QArdunStreamInfo*> out;
    for (QArdunStreamInfo* s : m_streams) {
        if (s && (hevc || !s->videoCodec().contains(QLatin1String("265"))))
            out.append(s);
    }
    return out;
}

// Maps the view's diagonal to a resolution code from 1 to 5 and picks the stream nearest to it. A
// diagonal of 640 gives target 3; with streams of codes 2 and 5, a recording appliance takes 2 and
// other hosts take 5. Returns 0 when no stream can be selected, unlike the largest and smallest
// lookups, which return -1.
int QArdunChannel::getAutoSelectStreamId(int diagonal, QString preferCodec)
{
    const QList<QArdunStreamInfo*> selectable = selectableStreams();
    if (selectable.isEmpty())
        return 0;
    const int target = diagonal <= 299 ? 1 : diagonal <= 499 ? 2 : diagonal <= 799 ? 3 : diagonal <= 1599 ? 4 : 5;

    auto withCodec = [&selectable](const QString& codec) {
        QList<QArdunStreamInfo*> out;
        for (QArdunStreamInfo* s : selectable) {
            if (s->videoCodec() == codec)
                out.append(s);
        }
        return out;
    };
    QList<QArdunStreamInfo*> taking;
    if (!preferCodec.isEmpty())
        taking = withCodec(preferCodec);
    // A wish for H.265 falls back to H.264 first. This also covers hosts without HEVC, where
    // selectableStreams has already removed the H.265 streams. Any other codec without a match
    // goes straight to the full list.
    if (taking.isEmpty() && preferCodec == QLatin1String("H.265"))
        taking = withCodec(QStringLiteral("H.264"));
    if (taking.isEmpty())
        taking = selectable;

    // One pass tracks the lowest code above the target and the highest code below it. An exact
    // match ends the search at once, so at least one of the two is set when the loop finishes.
    QArdunStreamInfo* above = nullptr;
    QArdunStreamInfo* below = nullptr;
    for (QArdunStreamInfo* s : std::as_const(taking)) {
        const int code = s->resolutionCode();
        if (code == target)
            return s->streamId();
        if (code > target && (!above || code < above->resolutionCode()))
            above = s;
        if (code < target && (!below || code > below->resolutionCode()))
            below = s;
    }
    QArdunStreamInfo* chosen =
        ServerObjectHost::instance()->isRecordingAppliance() ? (below ? below : above) : (above ? above : below);
    return chosen ? chosen->streamId() : 0;
}

int QArdunChannel::getLargestStreamId()
{
    QArdunStreamInfo* best = nullptr;
    for (QArdunStreamInfo* s : selectableStreams()) {
        // The strict comparison lets the first of several streams with equal resolution win.
        if (!best || s->resolutionCode() > best->resolutionCode())
            best = s;
    }
    return best ? best->streamId() : -1;
}

int QArdunChannel::getSmallestStreamId()
{
    QArdunStreamInfo* best = nullptr;
    for (QArdunStreamInfo* s : selectableStreams()) {
        if (!best || s->resolutionCode() < best->resolutionCode())
            best = s;
    }
    return best ? best->streamId() : -1;
}

// Looks at the full list, not the selectable one, so it also answers for streams that cannot be
// chosen without HEVC. An unknown id gives false.
bool QArdunChannel::isStreamH265(int streamID)
{
    for (QArdunStreamInfo* s : std::as_const(m_streams)) {
        if (s && s->streamId() == streamID)
            return s->videoCodec().contains(QLatin1String("265"));
    }
    return false;
}

bool QArdunChannel::hasStream(int streamId) const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [streamId](const QArdunStreamInfo* s) { return s && s->streamId() == streamId; });
}

QQmlListProperty<QArdunStreamInfo> QArdunChannel::streamInfosList()
{
    // Wraps the member list itself rather than a copy, so code that changes the list has to emit
    // streamInfosChanged for QML to read it again.
    return QQmlListProperty<QArdunStreamInfo>(this, &m_streams);
}

// ---- timeline users, writable state, alarm ----

void QArdunChannel::incTimelineUserCount(QObject* user)
{
    m_timelineUsers.insert(user);
    if (!m_timelineUsers.isEmpty() && !m_timelineVisible) {
        m_timelineVisible = true;
        emit timelineVisibleChanged();
    }
}

void QArdunChannel::decTimelineUserCount(QObject* user)
{
    m_timelineUsers.remove(user);
    if (m_timelineUsers.isEmpty() && m_timelineVisible) {
        m_timelineVisible = false;
        emit timelineVisibleChanged();
    }
}

void QArdunChannel::setExpandAiService(bool on)
{
    if (assign(m_expandAiService, on))
        emit expandAiServiceChanged();
}

void QArdunChannel::setIsInEmap(bool on)
{
    if (assign(m_isInEmap, on))
        emit isInEmapChanged();
}

void QArdunChannel::setCheckedInEditMode(bool on)
{
    if (assign(m_checkedInEditMode, on))
        emit checkedInEditModeChanged();
}

void QArdunChannel::setStatusText(const QString& text)
{
    if (assign(m_statusText, text))
        emit statusTextChanged();
}

// An alarm clears itself after ten seconds. Setting the same type again returns early and does not
// prolong it, while a different alarm type restarts the time: one set at second 0 and another at
// second 6 clear at second 16.
void QArdunChannel::setAlarmType(int type)
{
    if (!assign(m_alarmType, type))
        return;
    emit alarmTypeChanged();
    if (type != NoAlarm)
        m_alarmTimer->start(10000);
    else
        m_alarmTimer->stop();
}

void QArdunChannel::onAlarmTimeout()
{
    if (m_alarmType == NoAlarm)
        return;
    m_alarmType = NoAlarm;
    emit alarmTypeChanged();
    m_alarmTimer->stop();
}

void QArdunChannel::resetLastTimelineQueryTime()
{
    // Goes back to the epoch value that initCommon sets. The matching time for spare recordings is
    // left as it is.
    lastTimelineQueryTime = QDateTime::fromSecsSinceEpoch(0);
}

// ---- codec sets ----

void QArdunChannel::requestCodecInfo(qulonglong start, qulonglong end)
{
    if (m_codecCache && start >= m_codecRangeStart && end <= m_codecRangeEnd) {
        auto part = std::make_shared<ArdunAgentData::LongResponseData::TimelineInfoObj>();
        part->channel_guid = m_codecCache->channel_guid;
        for (const auto& interval : m_codecCache->codec_interval_list) {
            // Keeps intervals that overlap or just touch the range. For a request from 100 to 200,
            // intervals 50 to 100 and 120 to 180 are kept, and 201 to 300 is not.
            if (interval && interval->end_time >= start && interval->start_time <= end)
                part->codec_interval_list.push_back(interval);
        }
        // Passing false keeps the complete reply as the cache, where the cut-down part would
        // otherwise replace it.
        applyCodecInfo(part, false);
        return;
    }
    qDebug().noquote() << "requestCodecInfo" << start << end;
    ServerObjectHost::instance()->queryRecordingCodecInfo(m_channelID, start, end);
}

void QArdunChannel::applyCodecInfo(const TimelineReply& reply, bool keepAsCache)
{
    if (!reply)
        return;
    if (keepAsCache)
        m_codecCache = reply;
    std::vector<std::shared_ptr<IntervalCodecInfoObj>> intervals;
    for (const auto& interval : reply->codec_interval_list) {
        if (interval)
            intervals.push_back(interval);
    }
    if (!intervals.empty()) {
        // Reading the range from the first and last entries relies on the intervals being in time
        // order.
        m_codecRangeStart = intervals.front()->start_time;
        m_codecRangeEnd = intervals.back()->end_time;
        m_firstCodecInterval = intervals.front();
    }
    std::set<QString> video;
    std::set<std::pair<int, int>> resolutions;
    std::set<QString> audio;
    for (const auto& interval : intervals) {
        // Lower case makes spellings such as "Q264" and "q264" count as one format in the set.
        video.insert(qs(interval->fourcc).toLower());
        resolutions.insert({interval->width, interval->height});
        switch (interval->audio_type) {
        case 1:
        case 3: audio.insert(QStringLiteral("G726")); break;
        case 2: audio.insert(QStringLiteral("G729")); break;
        case 4:
        case 5:
        case 6: audio.insert(QStringLiteral("PCM")); break;
        case 7:
        case 8:
        case 9: audio.insert(QStringLiteral("AAC")); break;
        default: break;
        }
    }
    bool changed = assign(m_videoFormats, video);
    // assign is placed left of the || so that it runs even when an earlier set has changed; the
    // other way round, short-circuiting would leave this set stale.
    changed = assign(m_resolutions, resolutions) || changed;
    changed = assign(m_audioFormats, audio) || changed;
    if (changed) {
        qDebug().noquote() << "codec info" << m_channelID << getVideoFormatList() << getResolutionList()
                           << getAudioFormat();
        emit codecInfoChanged();
    }
}

void QArdunChannel::clearCodecInfo()
{
    m_videoFormats.clear();
    m_resolutions.clear();
    m_codecRangeStart = 0;
    m_codecRangeEnd = 0;
    m_firstCodecInterval.reset();
    // Without a cache the next requestCodecInfo call goes to the server, whatever range it asks
    // for.
    m_codecCache.reset();
}

bool QArdunChannel::hasMultiFormat()
{
    return m_videoFormats.size() > 1 || m_resolutions.size() > 1 || m_audioFormats.size() > 1;
}

QStringList QArdunChannel::getVideoFormatList()
{
    QStringList out;
    for (const QString& code : m_videoFormats)
        out.append(recordedCodecName(code));
    return out;
}

QStringList QArdunChannel::getResolutionList()
{
    QStringList out;
    // The set orders pairs by number, width first, so 640 x 480 comes before 1920 x 1080, which
    // sorting the finished text would not give.
    for (const auto& [w, h] : m_resolutions)
        out.append(QStringLiteral("%1 x %2").arg(w).arg(h));
    return out;
}

QStringList QArdunChannel::getAudioFormat()
{
    return QStringList(m_audioFormats.begin(), m_audioFormats.end());
}

// ---- AI services ----

namespace {
// Reads a property by name through the meta-object system, so services need no common C++ type
// here. A null object or an unknown property gives an empty string.
QString prop(const QObject* o, const char* name)
{
    return o ? o->property(name).toString() : QString();
}
} // namespace

// The subject is the unique key: a null service or one with a subject already present is refused,
// and ownership then stays with the caller.
bool QArdunChannel::addAiService(QObject* service)
{
    if (!service)
        return false;
    const QString subject = prop(service, "subject");
    if (getAiService(subject))
        return false;
    service->setParent(this);
    // Explicit C++ ownership keeps the QML engine's garbage collector from deleting an object that
    // the channel still lists.
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    m_aiServices.append(service);
    sortAiServices();
    return true;
}

void QArdunChannel::removeAiService(const QString& subject)
{
    for (qsizetype i = 0; i < m_aiServices.size(); ++i) {
        if (prop(m_aiServices[i], "subject") == subject) {
            // The service leaves the list at once but is deleted later from the event loop, so
            // code that is still using it in the current call does not lose it.
            m_aiServices.takeAt(i)->deleteLater();
            break;
        }
    }
    sortAiServices();
    emit aiServicesChanged(subject, false);
}

// Sorts by name without regard to case, and equal names keep their relative order. The order
// matters beyond display, because several lookups below return the first service that fits.
void QArdunChannel::sortAiServices()
{
    std::stable_sort(m_aiServices.begin(), m_aiServices.end(), [](const QObject* a, const QObject* b) {
        return prop(a, "name").compare(prop(b, "name"), Qt::CaseInsensitive) < 0;
    });
}

QObject* QArdunChannel::getAiService(QString subject) const
{
    for (QObject* s : m_aiServices) {
        if (prop(s, "subject") == subject)
            return s;
    }
    return nullptr;
}

QObject* QArdunChannel::getFirstEnableAiService() const
{
    for (QObject* s : m_aiServices) {
        if (s && s->property("enabled").toBool())
            return s;
    }
    return nullptr;
}

bool QArdunChannel::hasAiService(QString type) const
{
    return std::any_of(m_aiServices.begin(), m_aiServices.end(),
                       [&type](const QObject* s) { return prop(s, "type") == type; });
}

// Services are searched in list order and the first area with the id is returned. A service
// without a readable list property counts zero areas and is passed over.
QObject* QArdunChannel::getAiServiceAreaByZoneID(QString zoneID) const
{
    for (QObject* s : m_aiServices) {
        if (!s)
            continue;
        // A QML list property: a QVariant of it converts to no list at all.
        const QQmlListReference areas(s, "detectAreas");
        for (qsizetype i = 0; i < areas.count(); ++i) {
            QObject* area = areas.at(i);
            if (area && prop(area, "id") == zoneID)
                return area;
        }
    }
    return nullptr;
}

// An empty type means the first service in the list, whereas a type that no service has gives an
// empty string.
QString QArdunChannel::getSubjectByType(QString subjectType)
{
    if (subjectType.isEmpty())
        return m_aiServices.isEmpty() ? QString() : prop(m_aiServices.first(), "subject");
    for (QObject* s : std::as_const(m_aiServices)) {
        if (prop(s, "type") == subjectType)
            return prop(s, "subject");
    }
    return {};
}

QString QArdunChannel::getSubjectByProviderID(QString providerID, QString subjectType)
{
    for (QObject* s : std::as_const(m_aiServices)) {
        // An empty type accepts a service of any type; the provider id needs to be just a part of
        // the subject.
        if ((subjectType.isEmpty() || prop(s, "type") == subjectType) && prop(s, "subject").contains(providerID))
            return prop(s, "subject");
    }
    return {};
}

QString QArdunChannel::getSubjectBySourceIP(QString sourceIP)
{
    static const QStringList analytics = {QStringLiteral("FaceRecognition"), QStringLiteral("HumanDetection"),
                                          QStringLiteral("AreaIntrusion"), QStringLiteral("AreaStay")};
    for (QObject* s : std::as_const(m_aiServices)) {
        if (analytics.contains(prop(s, "type")) && prop(s, "provider").contains(sourceIP))
            return prop(s, "subject");
    }
    // With no matching analytics service this falls back to the first service of any type, so the
    // result can belong to a different provider.
    return m_aiServices.isEmpty() ? QString() : prop(m_aiServices.first(), "subject");
}

QQmlListProperty<QObject> QArdunChannel::aiServicesList()
{
    return QQmlListProperty<QObject>(this, &m_aiServices);
}

// ---- recording segments ----

void QArdunChannel::insertSegment(SegmentMap& map, QRecordingInfo* segment, qint64 key)
{
    // A new entry goes before the entries with an equal key.
    map.emplace_hint(map.lower_bound(key), key, segment);
}

// Searches primary segments before spare ones, with both ends included: a segment from 100 to 160
// matches 100 and 160. It compares the segments' own times instead of looking up by key, because
// extending or trimming a segment can move its start while its key stays.
QRecordingInfo* QArdunChannel::findRecordingInfo(qint64 second) const
{
    for (const SegmentMap* map : {&m_primary, &m_spare}) {
        for (const auto& [key, segment] : *map) {
            if (segment->start <= second && second <= segment->end)
                return segment;
        }
    }
    return nullptr;
}

bool QArdunChannel::isRecordingExist(qlonglong timestamp)
{
    return findRecordingInfo(timestamp) != nullptr;
}

// With all set, both owning maps are emptied. Otherwise spare segments stay, and primary ones stay
// too while the channel's server is taken over.
void QArdunChannel::clearTimeline(bool all)
{
    const bool takenOver = ServerObjectHost::instance()->isChannelServerTakenOver(m_channelID);
    // The merged map holds borrowed pointers, so it is emptied before the segments behind them are
    // deleted.
    m_merged.clear();
    if (all || !takenOver) {
        for (auto& [key, segment] : m_primary)
            delete segment;
        m_primary.clear();
    }
    if (all) {
        for (auto& [key, segment] : m_spare)
            delete segment;
        m_spare.clear();
    }
}

void QArdunChannel::applyTimelineInfo(const TimelineReply& reply)
{
    if (!reply || reply->hint != 0)
        return;
    const auto& intervals = reply->interval_list;
    // A reply with at least one primary interval replaces the primary timeline, subject to the
    // takeover rule in clearTimeline. A reply with spare intervals alone leaves the primary
    // segments standing.
    if (std::any_of(intervals.begin(), intervals.end(), [](const auto& i) { return i && !i->spare; }))
        clearTimeline(false);
    for (const auto& interval : intervals) {
        if (!interval)
            continue;
        const qint64 key = qint64(interval->start_time / 1000);
        if (interval->spare) {
            // Spare segments are not cleared beforehand, so a repeated reply could add them again.
            // An interval whose start, end, kind and stream equal those of the entry found is
            // skipped.
            auto it = m_spare.find(key);
            if (it != m_spare.end() && it->second->end == qint64(interval->end_time / 1000) &&
                it->second->kind == QRecordingInfo::kindFromType(interval->type) &&
                it->second->streamId == interval->stream_id)
                continue;
            insertSegment(m_spare, new QRecordingInfo(*interval), key);
        } else {
            insertSegment(m_primary, new QRecordingInfo(*interval), key);
        }
    }
}

// Grows existing segments instead of replacing the timeline. An interval joins the first segment
// found with the same stream, kind and spare flag that overlaps or touches it: 100 to 160 plus 160
// to 200 becomes 100 to 200, but an interval starting at 161 becomes a segment of its own.
void QArdunChannel::extendTimelineInfo(const TimelineReply& reply)
{
    if (!reply || reply->hint != 0)
        return;
    for (const auto& interval : reply->interval_list) {
        if (!interval)
            continue;
        const qint64 c = qint64(interval->start_time / 1000);
        const qint64 g = qint64(interval->end_time / 1000);
        const int kind = QRecordingInfo::kindFromType(interval->type);
        SegmentMap& map = mapFor(interval->spare);
        if (map.empty()) {
            insertSegment(map, new QRecordingInfo(*interval), c);
            continue;
        }
        // Finds the first key at or after the new start, then steps back, since a segment that
        // began earlier may still reach the interval. The checks against begin keep the iterator
        // inside the map.
        auto it = map.lower_bound(c);
        if (it == map.end()) {
            --it;
            if (it != map.begin() && it->second->start != c)
                --it;
        } else if (it != map.begin() && it->second->start != c) {
            // An earlier segment may reach into the new interval.
            --it;
        }
        bool extended = false;
        for (; it != map.end(); ++it) {
            QRecordingInfo* s = it->second;
            if (s->streamId == interval->stream_id && s->kind == kind && s->end >= c && s->start <= g &&
                s->spare == interval->spare) {
                s->start = std::min(s->start, c);
                s->end = std::max(s->end, g);
                extended = true;
                break;
            }
        }
        // The values are already in seconds here, so the constructor that does no division is
        // used.
        if (!extended)
            insertSegment(map, new QRecordingInfo(kind, c, g, interval->spare, interval->stream_id), c);
    }
}

// Cuts the given ranges out of segments with the same stream, kind and spare flag. Removing 120 to
// 150 affects a segment by its position: 100 to 200 splits into 100 to 120 and 150 to 200, 130 to
// 140 disappears, 130 to 200 becomes 150 to 200, and 100 to 130 becomes 100 to 120.
void QArdunChannel::removeTimelineRange(const TimelineReply& reply)
{
    if (!reply || reply->hint != 1)
        return;
    for (const auto& interval : reply->interval_list) {
        if (!interval)
            continue;
        const qint64 d = qint64(interval->start_time / 1000);
        const qint64 e = qint64(interval->end_time / 1000);
        const int kind = QRecordingInfo::kindFromType(interval->type);
        SegmentMap& map = mapFor(interval->spare);
        // Skips when the map is empty or its first segment starts at or after the end of the
        // range. A map with entries is also what makes the step back from the end below valid.
        if (map.empty() || map.begin()->second->start >= e)
            continue;
        auto it = map.lower_bound(d);
        if (it == map.end() || (it != map.begin() && it->second->start != d))
            --it;
        while (it != map.end()) {
            QRecordingInfo* s = it->second;
            if (!(s->streamId == interval->stream_id && s->kind == kind && s->end >= d && s->start <= e &&
                  s->spare == interval->spare)) {
                ++it;
                continue;
            }
            if (s->start >= d && s->end > e) {
                // The segment's start moves but its map key does not. The merged map files the
                // segment under that same key, so it can still be found there if it is deleted
                // later.
                s->start = e;
                ++it;
            } else if (s->start >= d) {
                // The merged map holds the segment under the same key.
                auto [from, to] = m_merged.equal_range(it->first);
                // Several segments can share a key, so entries are matched by pointer. This has to
                // happen before the delete below, or the merged map would keep a dangling pointer.
                for (auto m = from; m != to;)
                    m = m->second == s ? m_merged.erase(m) : std::next(m);
                delete s;
                it = map.erase(it);
            } else {
                const qint64 oldEnd = s->end;
                s->end = d;
                if (oldEnd > e) {
                    // The range lay inside this segment: the old object keeps the front part and a
                    // new one takes the tail with the same kind, spare flag and stream. The tail
                    // enters the merged map at the next rebuild.
                    insertSegment(map, new QRecordingInfo(s->kind, e, oldEnd, s->spare, s->streamId), e);
                    break;
                }
                ++it;
            }
        }
    }
}

// Has to run after segments are added, as the functions that add them do not fill the merged map.
// Pointers are shared, not copied. Spare segments go in second, and insertSegment puts a new entry
// before equal keys, so at the same key a spare segment precedes the primary one.
void QArdunChannel::rebuildMergedTimeline()
{
    m_merged.clear();
    for (const auto& [key, segment] : m_primary)
        insertSegment(m_merged, segment, key);
    for (const auto& [key, segment] : m_spare)
        insertSegment(m_merged, segment, key);
}
