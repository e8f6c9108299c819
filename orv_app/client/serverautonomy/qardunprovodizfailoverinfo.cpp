/*
 * Holds the failover state of one server group as properties with change signals, filled from the
 * agent's group record. Updating and clearing both go through apply, which hands each value to set
 * together with its signal; clearing simply applies an empty record. The single status number in
 * the record is split by server type into a recording status and a standby status, so the type has
 * to be stored before them. A text form of the stored values is written to the log after each
 * update from the agent.
 */
#include "serverautonomy/qardunprovodizfailoverinfo.h"

#include "failover.h"

#include <QDebug>
#include <QMetaEnum>

QArdunProVodizFailoverInfo::QArdunProVodizFailoverInfo(QObject* parent) : QObject(parent) {}

// The order matters at the end: the role is read from m_serverType, not from the record, so the
// type must be set first or the status would be judged by the previous role. With type "active"
// and ui_status 2, the recording status becomes 2 and the standby status unknown; with any other
// type, an empty one included, it is the reverse.
void QArdunProVodizFailoverInfo::apply(const ArdunAgentData::FailoverGroupInfo& r)
{
    using S = QArdunProVodizFailoverInfo;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    set(m_activeServerIPaddr, text(r.active_server_ipaddr), &S::activeServerIPaddrChanghed);
    set(m_activeServerName, text(r.active_server_name), &S::activeServerNameChanghed);
    set(m_activeServerPort, int(r.active_server_port), &S::activeServerPortChanghed);
    set(m_spareServerIPaddr, text(r.spare_server_ipaddr), &S::spareServerIPaddrChanghed);
    set(m_spareServerName, text(r.spare_server_name), &S::spareServerNameChanghed);
    set(m_spareServerPort, int(r.spare_server_port), &S::spareServerPortChanghed);
    set(m_centerAutonomyID, text(r.center_autonomy_id), &S::centerAutonomyIDChanghed);
    set(m_centerIPaddr, text(r.center_ipaddr), &S::centerIPaddrChanghed);
    set(m_centerPort, int(r.center_port), &S::centerPortChanghed);
    set(m_channelNum, int(r.channel_num), &S::channelNumChanghed);
    set(m_groupEnabled, r.group_enabled, &S::groupEnabledChanghed);
    set(m_centerGroupEnabled, r.has_group_enabled, &S::centerGroupnabledChanghed);
    set(m_enabled, r.enabled, &S::enabledChanghed);
    set(m_groupID, int(r.group_id), &S::groupIDChanghed);
    set(m_groupName, text(r.group_name), &S::groupNameChanghed);
    set(m_serverType, text(r.server_type), &S::serverTypeChanghed);
    set(m_status, text(r.status), &S::statusChanghed);
    // The one status value is read by the role: the protected server's own
    // state, or the standby's.
    const bool active = m_serverType == QLatin1String("active");
    set(m_recordingServerStatus, active ? RecordingServerStatus(r.ui_status) : RECORDING_SERVER_UNKNOW,
        &S::recordingServerStatusChanghed);
    set(m_standbyServerStatus, active ? STANDYBY_SERVER_UNKNOW : StandbyServerStatus(r.ui_status),
        &S::standbyServerStatusChanghed);
}

// The log line is built from the members after apply, so it shows what was stored rather than what
// came in.
void QArdunProVodizFailoverInfo::updateFromGroupInfo(const ArdunAgentData::FailoverGroupInfo& info)
{
    apply(info);
    qDebug().noquote() << "update pro/vodiz failover information" << describe();
}

// Sets the number fields that need -1 instead of the record's default. The empty server type is
// not "active", so the recording status becomes unknown and the standby status takes the -1.
void QArdunProVodizFailoverInfo::clearData()
{
    ArdunAgentData::FailoverGroupInfo empty;
    empty.group_id = -1;
    empty.ui_status = -1;
    apply(empty);
}

QString QArdunProVodizFailoverInfo::describe() const
{
    // Gives an enum value's key name, or its plain number when the enum has no such key. This can
    // happen because apply casts ui_status without a range check.
    auto name = [](auto value) {
        const char* key = QMetaEnum::fromType<decltype(value)>().valueToKey(int(value));
        return key ? QString::fromLatin1(key) : QString::number(int(value));
    };
    // Each of the three literals numbers its markers from %1, and each arg() call fills the lowest
    // ones left, so the arguments must stay in the order of the text.
    return QStringLiteral("recording server: %1 %2:%3 standby server: %4 %5:%6 center server: %7 %8:%9")
               .arg(m_activeServerName, m_activeServerIPaddr)
               .arg(m_activeServerPort)
               .arg(m_spareServerName, m_spareServerIPaddr)
               .arg(m_spareServerPort)
               .arg(m_centerAutonomyID, m_centerIPaddr)
               .arg(m_centerPort) +
           QStringLiteral(" channel number: %1 enabled: %2 groupID: %3 group name: %4 server type: %5 status: %6")
               .arg(m_channelNum)
               .arg(m_enabled ? "true" : "false")
               .arg(m_groupID)
               .arg(m_groupName, m_serverType, m_status) +
           QStringLiteral(" recording server status: %1 standby server status: %2 group enabled: %3 center group "
                          "enabled: %4")
               .arg(name(m_recordingServerStatus), name(m_standbyServerStatus), m_groupEnabled ? "true" : "false",
                    m_centerGroupEnabled ? "true" : "false");
}
