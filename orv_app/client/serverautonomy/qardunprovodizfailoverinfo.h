/*
 * Exposes a group of stored values to QML property bindings, where every property is backed by a
 * member and has its own change signal. New data arrives as one FailoverGroupInfo record. The
 * private template set compares, stores and signals a single value, so bindings are re-evaluated
 * for values that really differ. The properties are declared with MEMBER and without a setter, so
 * a write from QML goes straight to the member and emits the same signal on a change.
 */
#pragma once
// The failover protection of the direct-login server as QML shows it: the
// active and standby servers, the managing Center, the group and its
// switches, and one status value read by the logged-in server's role. The
// data service fills it from failover records and clears it at logout; it
// never talks to a server itself.

#include <QObject>
#include <QString>

namespace ArdunAgentData {
// A declaration is enough here because the record is passed by reference; code that reads its
// fields needs the full definition.
struct FailoverGroupInfo;
}

class QArdunProVodizFailoverInfo : public QObject {
    Q_OBJECT
public:
    // Values 0 to 3 combine two conditions: adding 1 means abnormal and adding 2 means
    // unprotected, so 3 = 1 + 2 is ABNORMAL_UNPROTECTED. 99 and -1 lie outside this scheme and
    // must be tested before the value is split that way.
    enum RecordingServerStatus {
        NORMAL_PROTECTED = 0,
        ABNORMAL_PROTECTED = 1,
        NORMAL_UNPROTECTED = 2,
        ABNORMAL_UNPROTECTED = 3,
        RECORDING_SERVER_CONFIGURING = 99,
        RECORDING_SERVER_UNKNOW = -1,
    };
    // Makes the enumerator names available at run time through the meta-object, and lets the type
    // be used by the property below.
    Q_ENUM(RecordingServerStatus)
    enum StandbyServerStatus {
        // The numbers skip 3 and jump from 6 to 99, so they cannot serve as a contiguous index.
        // Both enumerations are unscoped and share the class scope, so an enumerator name may
        // occur in just one of them.
        NORMAL_PROTECTION_READY = 0,
        NORMAL_PROTECTING = 1,
        NORMAL_PROTECTION_FAILED = 2,
        WARRING_SPACE_ABNORMAL = 4,
        CONNECT_ABNORMAL = 5,
        STANDYBY_SERVER_DISABLED = 6,
        STANDYBY_SERVER_CONFIGURING = 99,
        STANDYBY_SERVER_UNKNOW = -1,
    };
    Q_ENUM(StandbyServerStatus)

    Q_PROPERTY(QString activeServerIPaddr MEMBER m_activeServerIPaddr NOTIFY activeServerIPaddrChanghed FINAL)
    Q_PROPERTY(QString activeServerName MEMBER m_activeServerName NOTIFY activeServerNameChanghed FINAL)
    Q_PROPERTY(int activeServerPort MEMBER m_activeServerPort NOTIFY activeServerPortChanghed FINAL)
    Q_PROPERTY(QString spareServerIPaddr MEMBER m_spareServerIPaddr NOTIFY spareServerIPaddrChanghed FINAL)
    Q_PROPERTY(QString spareServerName MEMBER m_spareServerName NOTIFY spareServerNameChanghed FINAL)
    Q_PROPERTY(int spareServerPort MEMBER m_spareServerPort NOTIFY spareServerPortChanghed FINAL)
    Q_PROPERTY(QString centerAutonomyID MEMBER m_centerAutonomyID NOTIFY centerAutonomyIDChanghed FINAL)
    Q_PROPERTY(QString centerIPaddr MEMBER m_centerIPaddr NOTIFY centerIPaddrChanghed FINAL)
    Q_PROPERTY(int centerPort MEMBER m_centerPort NOTIFY centerPortChanghed FINAL)
    Q_PROPERTY(int channelNum MEMBER m_channelNum NOTIFY channelNumChanghed FINAL)
    Q_PROPERTY(bool groupEnabled MEMBER m_groupEnabled NOTIFY groupEnabledChanghed FINAL)
    Q_PROPERTY(bool centerGroupEnabled MEMBER m_centerGroupEnabled NOTIFY centerGroupnabledChanghed FINAL)
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY enabledChanghed FINAL)
    Q_PROPERTY(int groupID MEMBER m_groupID NOTIFY groupIDChanghed FINAL)
    Q_PROPERTY(QString groupName MEMBER m_groupName NOTIFY groupNameChanghed FINAL)
    Q_PROPERTY(QString serverType MEMBER m_serverType NOTIFY serverTypeChanghed FINAL)
    Q_PROPERTY(QString status MEMBER m_status NOTIFY statusChanghed FINAL)
    Q_PROPERTY(RecordingServerStatus recordingServerStatus MEMBER m_recordingServerStatus NOTIFY
                   recordingServerStatusChanghed FINAL)
    Q_PROPERTY(
        StandbyServerStatus standbyServerStatus MEMBER m_standbyServerStatus NOTIFY standbyServerStatusChanghed FINAL)

    explicit QArdunProVodizFailoverInfo(QObject* parent = nullptr);

    void updateFromGroupInfo(const ArdunAgentData::FailoverGroupInfo& info);
    void clearData();
    // One line with every value, enumerations by name.
    QString describe() const;

    QString serverType() const { return m_serverType; }
    // Returned as a plain int, so a caller compares it with the enumerators above, -1 included.
    int recordingServerStatus() const { return m_recordingServerStatus; }
    int standbyServerStatus() const { return m_standbyServerStatus; }

signals:
    void activeServerIPaddrChanghed();
    void activeServerNameChanghed();
    void activeServerPortChanghed();
    void spareServerIPaddrChanghed();
    void spareServerNameChanghed();
    void spareServerPortChanghed();
    void centerAutonomyIDChanghed();
    void centerIPaddrChanghed();
    void centerPortChanghed();
    void channelNumChanghed();
    void groupEnabledChanghed();
    void centerGroupnabledChanghed();
    void enabledChanghed();
    void groupIDChanghed();
    void groupNameChanghed();
    void serverTypeChanghed();
    void statusChanghed();
    void recordingServerStatusChanghed();
    void standbyServerStatusChanghed();

private:
    // The member and the value must have the same type T, or the call does not compile. With
    // m_groupID at -1, setting 7 emits the signal once and setting 7 again emits nothing.
    template <typename T> void set(T& member, const T& value, void (QArdunProVodizFailoverInfo::*changed)())
    {
        if (member == value)
            return;
        // Stored before the signal, so a slot that reads the property back gets the new value.
        member = value;
        emit(this->*changed)();
    }
    void apply(const ArdunAgentData::FailoverGroupInfo& info);

    QString m_activeServerIPaddr;
    QString m_activeServerName;
    int m_activeServerPort = 0;
    QString m_spareServerIPaddr;
    QString m_spareServerName;
    int m_spareServerPort = 0;
    QString m_centerAutonomyID;
    QString m_centerIPaddr;
    int m_centerPort = 0;
    int m_channelNum = 0;
    bool m_groupEnabled = false;
    bool m_centerGroupEnabled = false;
    bool m_enabled = false;
    // Starts at -1 while the ports start at 0, so an unset group is distinct from a group numbered
    // 0.
    int m_groupID = -1;
    QString m_groupName;
    QString m_serverType;
    QString m_status;
    // Both status values start at -1 rather than 0, because 0 would read as a normal, protected
    // server.
    RecordingServerStatus m_recordingServerStatus = RECORDING_SERVER_UNKNOW;
    StandbyServerStatus m_standbyServerStatus = STANDYBY_SERVER_UNKNOW;
};
