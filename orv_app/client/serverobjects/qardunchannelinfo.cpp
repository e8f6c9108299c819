/*
 * Turns server records into the small objects that describe a channel's lens, PTZ, recording
 * state, calendar, maker, network, camera account, auto-cruising and bookmarks. Some are filled
 * once by their constructor, and matches or isSame then tells whether a later record would give
 * the same content. Others are updated in place and emit a signal only for a value that really
 * changed. Comparisons put the record through the same conversion as the stored value, so both
 * conversions must change together. A null record leaves the defaults in place. Stream states also
 * consult the server host, and the maker object consults the table of camera web pages.
 */
#include "serverobjects/qardunchannelinfo.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QTimer>

#include "serverobjects/camerawebpagetable.h"
#include "serverobjects/serverobjecthost.h"

// ---- Fisheye ----

int QArdunFisheyeInfo::brandFromFisheyeType(int fisheyeType)
{
    // Has to be tested before the bytes are split: -1 has every byte at 0xFF and would otherwise
    // end up as ZDewarp.
    if (fisheyeType == -1)
        return NotSupport;
    if (fisheyeType == 0)
        return VIVOTEK;
    if (fisheyeType == 1)
        return ImmerVision;
    // Unsigned, so the shifts bring in zeros rather than copies of the sign bit.
    const quint32 t = quint32(fisheyeType);
    const quint32 bits16 = (t >> 16) & 0xFF;
    const quint32 bits24 = (t >> 24) & 0xFF;
    // The two upper bytes decide first: 0x00010000 gives GrandEye and 0x01010000 gives Dynacolor.
    // Other combinations fall through to the second-lowest byte, where 0x00000100 gives
    // ImmerVision and 0x00000200 gives ZDewarp.
    if (bits16 != 0 && bits24 == 0)
        return GrandEye;
    if (bits16 != 0 && bits24 == 1)
        return Dynacolor;
    return ((t >> 8) & 0xFF) == 1 ? ImmerVision : ZDewarp;
}

// The result is not the server's number: 3 becomes 4, and values outside 1 to 3 become 0. Never
// compare a stored mount type with a raw one.
int QArdunFisheyeInfo::mapMountType(int mountType)
{
    switch (mountType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

QArdunFisheyeInfo::QArdunFisheyeInfo(const Record* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    // These five values are stored before the early returns below, so matches also works for a
    // camera that turns out not to be a fisheye.
    m_fisheyeType = record->fisheye_type;
    m_immerVisionEnabled = record->immer_vision_enabled ? 1 : 0;
    m_mountType = mapMountType(record->mount_type);
    m_panoramaPan = record->panorama_pan;
    m_displayMode = record->display_mode;
    if (m_displayMode > 0)
        return; // the camera sends a picture that is already dewarped
    // This flag wins over the fisheye type: the camera counts as a fisheye even when the type is
    // -1, and the brand keeps its default because the type is not looked at.
    if (record->immer_vision_enabled) {
        m_isFishEye = true;
        m_isVendorFishEye = true;
        return;
    }
    if (m_fisheyeType == -1)
        return;
    m_brandType = brandFromFisheyeType(m_fisheyeType);
    m_isFishEye = true;
    // Type 0 gives VIVOTEK, so both flags are set. Type 0x00010000 gives GrandEye, which is a
    // fisheye but not a vendor one.
    m_isVendorFishEye = m_brandType == ImmerVision || m_brandType == VIVOTEK;
}

bool QArdunFisheyeInfo::matches(const Record& record) const
{
    // Mount types are compared after mapping, so raw values 0 and 7, which both map to 0, count as
    // equal.
    return m_fisheyeType == record.fisheye_type && m_immerVisionEnabled == (record.immer_vision_enabled ? 1 : 0) &&
           m_mountType == mapMountType(record.mount_type) && m_panoramaPan == record.panorama_pan &&
           m_displayMode == record.display_mode;
}

// ---- PTZ ----

namespace {
QString decodePresetName(const std::string& encoded)
{
    // Names arrive as Base64 of UTF-8 text: "SG9tZQ==" becomes "Home". Spaces at both ends are
    // dropped, so names that differ only there are equal once decoded.
    return QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(encoded))).trimmed();
}
} // namespace

bool QArdunPTZInfo::presetNamesDiffer(const std::vector<std::string>& presetNameList) const
{
    // Comparing the sizes first also keeps the index in the loop below within the stored list.
    if (qsizetype(presetNameList.size()) != m_presetNames.size())
        return true;
    for (size_t i = 0; i < presetNameList.size(); ++i) {
        if (decodePresetName(presetNameList[i]) != m_presetNames.at(qsizetype(i)))
            return true;
    }
    return false;
}

void QArdunPTZInfo::updateFromRecord(const ArdunAgentData::LongResponseData::PTZInfoObj& record)
{
    // Stores the new value before emitting, so a slot reads the new one. The fields are handled in
    // turn, so a slot on an early signal still sees the old values of the fields that follow.
    auto set = [this](auto& field, auto value, void (QArdunPTZInfo::*signal)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*signal)();
    };
    set(m_capability, record.ptz_capability, &QArdunPTZInfo::ptzCapabilityChanged);
    set(m_support, record.ptz_support, &QArdunPTZInfo::ptzSupportChanged);
    set(m_maxPresetCount, record.ptz_preset_capability.max_preset_count, &QArdunPTZInfo::ptzMaxPresetCountChanged);
    set(m_dataType, quint8(record.ptz_preset_capability.set_index_support ? 1 : 0), &QArdunPTZInfo::ptzDataTypeChanged);
    set(m_setNameSupport, record.ptz_preset_capability.set_name_support, &QArdunPTZInfo::ptzSetNameSupportChanged);
    set(m_presetNumber, record.ptz_preset_info.preset_number, &QArdunPTZInfo::ptzPresetNumberChanged);
    // The names are replaced as a whole and announced once, after the list is complete, so a
    // listener never sees it half filled.
    if (presetNamesDiffer(record.ptz_preset_info.preset_name_list)) {
        m_presetNames.clear();
        for (const auto& name : record.ptz_preset_info.preset_name_list)
            m_presetNames.append(decodePresetName(name));
        emit ptzPresetNameListChanged();
    }
}

// ---- Recording status ----

QArdunRecordingStatus::QArdunRecordingStatus(const ArdunChannelObj::RecordingStatusInfo* record, QObject* parent)
    : QObject(parent), m_connectionStatus(WaitingForConnect)
{
    // Without a record the three enable flags keep their defaults, but the connection status is
    // already WaitingForConnect.
    if (!record)
        return;
    m_alarmRecEnable = record->alarm_rec_enabled;
    m_manualRecEnable = record->manual_rec_enabled;
    m_scheduleRecEnable = record->schedule_rec_enabled;
}

int QArdunRecordingStatus::getStreamConnectionStatus(int streamIdx)
{
    // Even a plain query creates the empty map. isStreamAvailable relies on this when it reads the
    // map after calling here.
    if (!m_streamStates)
        m_streamStates.emplace();
    auto it = m_streamStates->find(streamIdx);
    return it == m_streamStates->end() ? NoneStatus : it->second;
}

bool QArdunRecordingStatus::isStreamAvailable(int streamIdx)
{
    // This call has to stay first, because it makes sure that m_streamStates exists before it is
    // dereferenced below.
    const int status = getStreamConnectionStatus(streamIdx);
    if (status == Error || status == Disconnected)
        return false;
    // An unknown stream is available only while nothing has been reported. With an empty map
    // stream 2 gives true; once stream 0 has a state, stream 2 gives false until it is reported
    // itself.
    if (status == NoneStatus)
        return m_streamStates->empty();
    return true;
}

int QArdunRecordingStatus::statusPriority(int status)
{
    // Ranks the states for the summary of a channel, a higher number winning. The ranks are
    // unrelated to the numeric values of the states, and a code not listed gets -1.
    switch (status) {
    case Disconnected: return 0;
    case Stop: return 1;
    case WaitingForConnect: return 2;
    case WaitingForReconnect: return 3;
    case Error: return 4;
    case WaitingForStop: return 5;
    case Connected: return 6;
    case Ready: return 7;
    default: return -1;
    }
}

int QArdunRecordingStatus::updateStreamStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusObj& record)
{
    // The summary starts at the lowest listed rank, so an empty list gives Disconnected. Streams
    // in Disconnected, Error and Connected have ranks 0, 4 and 6, so the result is Connected. The
    // result is only returned; storing it through setConnectionStatus is up to the caller.
    int summary = Disconnected;
    enum { NoNotice, Immediate, Delayed } notice = NoNotice;
    if (!m_streamStates)
        m_streamStates.emplace();
    for (const auto& entry : record.living_status) {
        if (!entry)
            continue;
        const int status = entry->connection_status;
        auto it = m_streamStates->find(entry->idx);
        // Only a stream seen for the first time or in a new state asks for a signal; a repeated
        // report stays silent.
        if (it == m_streamStates->end() || it->second != status) {
            // A code outside the table counts as the lowest priority here.
            notice = statusPriority(status) >= 6 ? Immediate : Delayed;
            (*m_streamStates)[entry->idx] = status;
        }
        // A code outside the table ranks -1 and cannot beat Disconnected at 0, so such a code is
        // stored for its stream but never becomes the summary.
        if (statusPriority(status) > statusPriority(summary))
            summary = status;
    }
    // Emitted after the loop, so listeners find the whole record stored. The delayed signal is
    // dropped if this object is destroyed first. States can change again within the three seconds,
    // so a slot should read the current ones.
    if (notice == Immediate)
        emit someConnectionStatusChanged();
    else if (notice == Delayed)
        QTimer::singleShot(3000, this, &QArdunRecordingStatus::someConnectionStatusChanged);
    // In a Center a camera of a server that is itself offline is offline.
    const ServerObjectHost* host = ServerObjectHost::instance();
    // Only the returned summary is overridden here. The stream states are already stored and a
    // notice already sent or scheduled, even when the server is offline.
    if (host->isFederate() && !host->isChannelServerConnected(QString::fromStdString(record.channel_guid)))
        return Disconnected;
    return summary;
}

void QArdunRecordingStatus::setConnectionStatus(int status)
{
    if (m_connectionStatus == status)
        return;
    // The cast does not check the range, so callers should pass a value of the enum, such as the
    // result of updateStreamStatus.
    m_connectionStatus = ConnectionStatus(status);
    emit connectionStatusChanged();
}

// Generates a setter that ignores an unchanged value. The parameter takes its type from the field,
// so changing a field's type also changes the setter's definition, and the declaration must
// follow.
#define ORV_STATUS_SETTER(name, field, signal)                                                                         \
    void QArdunRecordingStatus::name(decltype(field) value)                                                            \
    {                                                                                                                  \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        emit signal();                                                                                                 \
    }
ORV_STATUS_SETTER(setFps, m_fps, fpsChanged)
ORV_STATUS_SETTER(setBitrate, m_bitrate, bitrateChanged)
ORV_STATUS_SETTER(setAlarmRecEnable, m_alarmRecEnable, alarmRecEnabledChanged)
ORV_STATUS_SETTER(setManualRecEnable, m_manualRecEnable, manualRecEnabledChanged)
ORV_STATUS_SETTER(setScheduleRecEnable, m_scheduleRecEnable, scheduleRecEnabledChanged)
ORV_STATUS_SETTER(setHasError, m_hasError, hasErrorChanged)
#undef ORV_STATUS_SETTER

void QArdunRecordingStatus::setInProgress(bool& flag, bool on, void (QArdunRecordingStatus::*signal)())
{
    if (flag == on)
        return;
    // Read before the flag changes, because isRecording is asked again afterwards. If the answer
    // is the same both times, only the flag's own signal goes out and the overall recording state
    // is not announced.
    const bool wasRecording = isRecording();
    flag = on;
    emit(this->*signal)();
    if (isRecording() != wasRecording)
        emit isRecordingChanged();
}

void QArdunRecordingStatus::setAlarmRecInProgress(bool on)
{
    // The flag is passed by reference together with its signal. The two must belong together, or
    // QML would be told about the wrong property.
    setInProgress(m_alarmRecInProgress, on, &QArdunRecordingStatus::alarmRecInProgressChanged);
}
void QArdunRecordingStatus::setManualRecInProgress(bool on)
{
    setInProgress(m_manualRecInProgress, on, &QArdunRecordingStatus::manualRecInProgressChanged);
}
void QArdunRecordingStatus::setPreRecInProgress(bool on)
{
    setInProgress(m_preRecInProgress, on, &QArdunRecordingStatus::preRecInProgressChanged);
}
void QArdunRecordingStatus::setScheduleRecInProgress(bool on)
{
    setInProgress(m_scheduleRecInProgress, on, &QArdunRecordingStatus::scheduleRecInProgressChanged);
}

// ---- Calendar ----

uint QArdunCalendarObj::getRecordingType(QDate date) const
{
    // Uses find rather than the index operator, which would add an empty day and is not possible
    // in a const method. An unknown day gives 0.
    auto it = m_days.find(date);
    return it == m_days.end() ? 0u : it->second.bits;
}

bool QArdunCalendarObj::hasSpareData(QDate date) const
{
    auto it = m_days.find(date);
    // The test for the end has to come first, since the iterator may only be read when the day was
    // found.
    return it != m_days.end() && it->second.spare;
}

bool QArdunCalendarObj::updateFromCalendar(const std::string& requestID, const std::vector<DayRecord>& days)
{
    // Two requests can be open at once. With ids A and B pending, the reply to A returns false and
    // the reply to B returns true. Days from a reply that matches neither id are still merged.
    if (requestID == pendingType4Id)
        pendingType4Id.clear();
    else if (requestID == pendingType1Id)
        pendingType1Id.clear();

    static const QRegularExpression separators(QStringLiteral("[^0-9]"));
    for (const auto& entry : days) {
        const QStringList parts = QString::fromStdString(entry.date).split(separators);
        // Any character that is not a digit separates, so 2024-03-05 and 2024/3/5 both work, read
        // as year, month and day. A trailing separator adds an empty fourth part, and the entry is
        // skipped.
        if (parts.size() != 3)
            continue;
        const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        if (!date.isValid())
            continue;
        Day& day = m_days[date];
        // Bits are added and never cleared here, so replies can arrive in either order: type 1
        // followed by type 4 leaves 5. The spare flag below is likewise only ever switched on.
        day.bits |= uint(entry.type);
        if (entry.spare)
            day.spare = true;
    }
    return pendingType4Id.empty() && pendingType1Id.empty();
}

// ---- Manufacturer, network, camera account ----

QArdunManufacturerInfo::QArdunManufacturerInfo(const Record* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    m_umsidUndefined = record->umsid_undefined;
    m_umsid = QString::fromStdString(record->umsid);
    // The first half of the id is the brand and the rest the model: ABCDEFGH gives ABCD and EFGH.
    // With an odd length the extra character goes to the model, so seven characters split into
    // three and four.
    m_brand = m_umsid.left(m_umsid.size() / 2);
    m_model = m_umsid.mid(m_umsid.size() / 2);
    m_brandText = QString::fromStdString(record->camera_brand);
    m_modelText = QString::fromStdString(record->camera_model);
    // Needs the brand and model halves set above, so it has to stay after them. The readable names
    // are not used for this lookup.
    m_defaultException = CameraWebPageTable::instance().isDefault(m_brand, m_model);
}

bool QArdunManufacturerInfo::isSame(const Record& record) const
{
    const QString umsid = QString::fromStdString(record.umsid);
    // The id alone decides, along with its undefined flag. The readable brand and model texts are
    // not compared, so a record that differs only there counts as the same.
    return m_umsidUndefined == record.umsid_undefined && m_brand == umsid.left(umsid.size() / 2) &&
           m_model == umsid.mid(umsid.size() / 2) && m_umsid == umsid;
}

QArdunNetworkSettingInfo::QArdunNetworkSettingInfo(const Record* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    m_lanAddr = QString::fromStdString(record->lan_addr);
    m_lanPort = record->lan_port;
    m_rtspPort1 = record->rtsp_port_1;
    m_rtspPort2 = record->rtsp_port_2;
    m_wanAddr = QString::fromStdString(record->wan_addr);
    m_wanPort = record->wan_port;
}

bool QArdunNetworkSettingInfo::isSame(const Record& record) const
{
    // Covers the six values the constructor copies. A field added there has to be added here too,
    // or a change in it would go unnoticed.
    return m_lanAddr == QString::fromStdString(record.lan_addr) && m_lanPort == record.lan_port &&
           m_rtspPort1 == record.rtsp_port_1 && m_rtspPort2 == record.rtsp_port_2 &&
           m_wanAddr == QString::fromStdString(record.wan_addr) && m_wanPort == record.wan_port;
}

std::pair<QString, QString> QArdunLoginAuthInfo::choose(const Record& record)
{
    // The first password that is not empty decides the account: admin, then guest, then the
    // record's own user name. With an empty admin password and a guest password set, the result is
    // the guest account.
    if (!record.admin_password.empty())
        return {QStringLiteral("admin"), QString::fromStdString(record.admin_password)};
    if (!record.guest_password.empty())
        return {QStringLiteral("guest"), QString::fromStdString(record.guest_password)};
    return {QString::fromStdString(record.username), QString::fromStdString(record.password)};
}

QArdunLoginAuthInfo::QArdunLoginAuthInfo(const Record* record, QObject* parent) : QObject(parent)
{
    if (record)
        std::tie(m_userName, m_password) = choose(*record);
}

bool QArdunLoginAuthInfo::isSame(const Record& record) const
{
    // Compares only the account that would be chosen. While an admin password is set, a changed
    // guest password therefore makes no difference.
    const auto [user, password] = choose(record);
    return m_userName == user && m_password == password;
}

// ---- Auto-cruising ----

QArdunAutoCruisingPreset::QArdunAutoCruisingPreset(const Record& record, QObject* parent)
    : QObject(parent), m_interval(record.interval), m_presetIndex(record.preset_index),
      m_snapshotSupport(record.snapshot_support ? 1 : 0)
{
}

bool QArdunAutoCruisingPreset::matches(const Record& record) const
{
    return m_interval == record.interval && m_presetIndex == record.preset_index &&
           m_snapshotSupport == (record.snapshot_support ? 1 : 0);
}

QArdunAutoCruisingInfo::QArdunAutoCruisingInfo(const Record* record, QObject* parent) : QObject(parent)
{
    if (!record)
        return;
    // Assigned directly rather than through setEnable, since nothing can be connected to a signal
    // while the object is still being constructed.
    m_enable = record->enabled;
    createPresets(*record);
}

void QArdunAutoCruisingInfo::createPresets(const Record& record)
{
    for (const auto& entry : record.auto_cruising_list) {
        // Empty entries are skipped, so the list can be shorter than the record's. The presets are
        // children of this object and are freed with it.
        if (entry)
            m_presets.append(new QArdunAutoCruisingPreset(*entry, this));
    }
}

void QArdunAutoCruisingInfo::updateFromRecord(const Record& record)
{
    setEnable(record.enabled);
    // Presets are compared by position, so a changed order also causes a rebuild. The size test
    // comes first and keeps the index valid in both lists.
    if (qsizetype(record.auto_cruising_list.size()) == m_presets.size()) {
        bool same = true;
        for (qsizetype i = 0; i < m_presets.size() && same; ++i) {
            const auto& entry = record.auto_cruising_list[size_t(i)];
            if (entry && m_presets[i])
                same = m_presets[i]->matches(*entry);
        }
        if (same)
            return;
    }
    // The old presets are deleted at once, so pointers to them must not be kept across an update.
    // The signal follows only when the new list is complete.
    clearPresets();
    createPresets(record);
    emit autoCruisingPresetChanged();
}

void QArdunAutoCruisingInfo::clearPresets()
{
    // Deletes the objects but leaves their pointers in the list, so the list must be cleared right
    // after. A deleted child also leaves its parent, so it is not freed a second time.
    qDeleteAll(m_presets);
    m_presets.clear();
}

void QArdunAutoCruisingInfo::setEnable(bool on)
{
    if (m_enable == on)
        return;
    m_enable = on;
    emit enableChanged();
}

// updateFromRecord does not touch this setting, so it survives updates from the server.
void QArdunAutoCruisingInfo::setStopWhenPtzing(bool on)
{
    if (m_stopWhenPtzing == on)
        return;
    m_stopWhenPtzing = on;
    emit stopWhenPtzingChanged();
}

QQmlListProperty<QArdunAutoCruisingPreset> QArdunAutoCruisingInfo::autoCruisingPreset()
{
    // Wraps the live list by pointer instead of copying it. QML still rereads it only on
    // autoCruisingPresetChanged, so a change to m_presets has to emit that.
    return QQmlListProperty<QArdunAutoCruisingPreset>(this, &m_presets);
}

// ---- Bookmark ----

QArdunBookmarkData::QArdunBookmarkData(const std::shared_ptr<Record>& record, QObject* parent) : QObject(parent)
{
    // Filling a new object uses the same path as updating it. The signals sent meanwhile reach
    // nobody, as no connection can exist yet.
    updateFromRecord(record);
}

void QArdunBookmarkData::updateFromRecord(const std::shared_ptr<Record>& record)
{
    // A null record changes nothing, so an existing bookmark keeps its values and a new one its
    // defaults.
    if (!record)
        return;
    auto set = [this](auto& field, auto value, void (QArdunBookmarkData::*signal)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*signal)();
    };
    // Only the first channel of the list is used. If the list or its first entry is empty, the
    // earlier channel id stays, while the other fields are still updated.
    if (!record->channel_guid_list.empty() && record->channel_guid_list.front())
        set(channelID, QString::fromStdString(record->channel_guid_list.front()->guid),
            &QArdunBookmarkData::onChannelIDChanged);
    set(time, quint64(record->utc_time), &QArdunBookmarkData::onTimeChanged);
    set(guid, QString::fromStdString(record->oid), &QArdunBookmarkData::onGuidChanged);
    set(name, QString::fromStdString(record->Name), &QArdunBookmarkData::onNameChanged);
    set(description, QString::fromStdString(record->Description), &QArdunBookmarkData::onDescriptionChanged);
}
