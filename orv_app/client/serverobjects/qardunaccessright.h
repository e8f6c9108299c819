/*
 * Declares the per-camera rights object and the user-wide object that hands it out, both readable
 * from QML through properties. QArdunAccessRight creates the camera rights as its children,
 * updates them in place and deletes them when a record drops the camera or the session is reset.
 * Two further shared instances stand in for whole servers. Signals come in two grains, one per
 * item id and one summary per kind, and flag setters report whether they changed something.
 */
#pragma once
// What the signed-in user may see and do: administrator standing, management
// rights, the views and e-maps shown, the servers of a Center, and per camera
// a QArdunChannelRight. One instance per process, owned by the data service,
// which applies every access-right record the server sends. GUI thread only.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <set>

#include "accessright.h"

// Seven independent bools that start as false, so a right grants nothing until setRights runs. An
// instance need not belong to a single camera: the shared full and live-only rights serve many.
class QArdunChannelRight : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool audioRight READ audioRight NOTIFY audioRightChanged)
    Q_PROPERTY(bool bookmarkRight READ bookmarkRight NOTIFY bookmarkRightChanged)
    Q_PROPERTY(bool playbackRight READ playbackRight NOTIFY playbackRightChanged)
    Q_PROPERTY(bool ptzRight READ ptzRight NOTIFY ptzRightChanged)
    Q_PROPERTY(bool videoRight READ videoRight NOTIFY videoRightChanged)
    Q_PROPERTY(bool exportRight READ exportRight NOTIFY exportRightChanged)
    Q_PROPERTY(bool supportExportRight READ supportExportRight NOTIFY supportExportRightChanged)
    Q_PROPERTY(QString parentServerLid READ parentServerLid NOTIFY parentServerLidChanged)
    Q_PROPERTY(QDateTime lastLoggedTime READ lastLoggedTime WRITE setLastLoggedTime)
public:
    using Entry = ArdunAgentData::AccessRightObj::ChannelRightUnit;
    // Change bits of setRights.
    enum : uint {
        AudioBit = 0x01,
        BookmarkBit = 0x02,
        PlaybackBit = 0x04,
        PtzBit = 0x08,
        // The value 0x10 is not used, so the mask with all seven bits set is 0xEF.
        VideoBit = 0x20,
        ExportBit = 0x40,
        SupportExportBit = 0x80
    };

    // Used for the shared rights: no camera id and everything denied until setRights is called.
    explicit QArdunChannelRight(QObject* parent = nullptr) : QObject(parent) {}
    QArdunChannelRight(const Entry& entry, QObject* parent);

    // Returns the Change bits of the fields that differed, 0 if none did. `silent` suppresses the
    // signals, not the result.
    uint setRights(bool video, bool playback, bool ptz, bool audio, bool bookmark, bool exportRight, bool supportExport,
                   bool silent);
    // Same result as setRights, with the values taken from a record entry; the entry's camera id
    // is only logged and not compared.
    uint applyChannelRight(const Entry& entry, bool silent);
    void setParentServerLid(const QString& lid);

    bool audioRight() const { return m_audio; }
    bool bookmarkRight() const { return m_bookmark; }
    bool playbackRight() const { return m_playback; }
    bool ptzRight() const { return m_ptz; }
    bool videoRight() const { return m_video; }
    bool exportRight() const { return m_export; }
    bool supportExportRight() const { return m_supportExport; }
    QString parentServerLid() const { return m_parentServerLid; }
    QDateTime lastLoggedTime() const { return m_lastLoggedTime; }
    // The property has no NOTIFY signal, so QML bindings are not re-evaluated when the time
    // changes.
    void setLastLoggedTime(const QDateTime& t)
    {
        if (t != m_lastLoggedTime)
            m_lastLoggedTime = t;
    }
    // Text for the log; it starts with a comma because callers print the camera id in front of it.
    QString describe() const;

signals:
    void audioRightChanged();
    void bookmarkRightChanged();
    void playbackRightChanged();
    void ptzRightChanged();
    void videoRightChanged();
    void supportExportRightChanged();
    void exportRightChanged();
    void parentServerLidChanged();

private:
    // Set only by the constructor that takes an Entry; empty in the shared rights.
    QString m_id;
    bool m_audio = false;
    bool m_bookmark = false;
    bool m_playback = false;
    bool m_ptz = false;
    bool m_video = false;
    bool m_export = false;
    bool m_supportExport = false;
    // Empty unless the right was applied in federate mode.
    QString m_parentServerLid;
    QDateTime m_lastLoggedTime;
};

// Getters may differ from the stored fields: with several local servers, e-map and view management
// read as true, while channel and log management and the administrator flags read as false.
class QArdunAccessRight : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool emapManagementRight READ emapManagementRight NOTIFY emapManagementRightChanged)
    Q_PROPERTY(bool viewManagementRight READ viewManagementRight NOTIFY viewManagementRightChanged)
    Q_PROPERTY(bool channelManagementRight READ channelManagementRight NOTIFY channelManagementRightChanged)
    Q_PROPERTY(bool logManagementRight READ logManagementRight NOTIFY logManagementRightChanged)
    Q_PROPERTY(bool removedChannelRight READ removedChannelRight NOTIFY removedChannelRightChanged)
    Q_PROPERTY(bool isDomainUser READ isDomainUser NOTIFY isDomainUserChanged)
    Q_PROPERTY(bool hasAnyPlaybackRight READ hasAnyPlaybackRight NOTIFY hasAnyPlaybackRightChanged)
    Q_PROPERTY(bool isAdminGroup READ isAdminGroup NOTIFY isAdminGroupChanged)
    Q_PROPERTY(bool isAdminRole READ isAdminRole NOTIFY isAdminRoleChanged)
public:
    using Record = ArdunAgentData::AccessRightObj;

    explicit QArdunAccessRight(QObject* parent = nullptr);

    Q_INVOKABLE bool getAutonomyChannelManagementRight(QString autonomyID);
    Q_INVOKABLE bool getChannelManagementRightByChannelID(QString channelID);
    Q_INVOKABLE bool getLogManagementRightByChannelID(QString channelID);
    Q_INVOKABLE bool isAdminRoleOrGroupByChannelID(QString channelID);
    Q_INVOKABLE bool hasAnyChannelManagementRight() { return hasAnyManagementRight(0); }
    Q_INVOKABLE bool hasAnyLogManagementRight() { return hasAnyManagementRight(1); }
    // May return null. The object stays owned by C++ and is deleted some time after its camera is
    // dropped, so fetch it again instead of keeping it.
    Q_INVOKABLE QArdunChannelRight* getArdunChannelRight(QString strChID);
    Q_INVOKABLE bool emapShowRight(QString strID);
    Q_INVOKABLE bool viewShowRight(QString strID);
    Q_INVOKABLE bool autonomyRight(QString strID);
    Q_INVOKABLE bool hasAnyAutonomyCameraRight(QString strID);
    Q_INVOKABLE bool autonomyRightByChID(QString strChID);
    Q_INVOKABLE bool isChennelFromCentralized(QString strChID);
    Q_INVOKABLE bool isAutonomyCentralized(QString strID);
    // With bNotify the summary signal and accessRightDataChanged follow too; by default only the
    // item signal does.
    Q_INVOKABLE void updateViewShowRight(QString strID, bool bVisible, bool bNotify = false);
    Q_INVOKABLE void updateEmapShowRight(QString strID, bool bVisible, bool bNotify = false);
    Q_INVOKABLE void updateCameraRight(QString strID, bool bLive, bool bAudio, bool bPlayback, bool bPTZ);

    // Applies one access-right record; null is logged and ignored.
    void applyAccessRight(const Record* record);
    // The session ended: back to a fresh object.
    void reset();
    bool isAutonomyLiveviewOnly(const QString& lid) const;
    // `kind` is 0 for channel and 1 for log management, as the two invokables above pass it.
    bool hasAnyManagementRight(int kind);
    // This setter and the three below return true if the stored value changed, which
    // applyAccessRight collects for its change message.
    bool setEmapManagementRight(bool on);
    bool setViewManagementRight(bool on);
    bool setChannelManagementRight(bool on);
    bool setLogManagementRight(bool on);
    void setHasAnyPlaybackRight(bool on);
    bool isInitialized() const { return m_initialized; }
    QArdunChannelRight* fullRight() const { return m_fullRight; }
    QArdunChannelRight* liveOnlyRight() const { return m_liveOnlyRight; }

    bool emapManagementRight() const;
    bool viewManagementRight() const;
    bool channelManagementRight() const;
    bool logManagementRight() const;
    bool removedChannelRight() const;
    bool isDomainUser() const { return m_isDomainUser; }
    bool hasAnyPlaybackRight() const { return m_hasAnyPlaybackRight; }
    bool isAdminGroup() const;
    bool isAdminRole() const;

signals:
    void emapManagementRightChanged();
    void viewManagementRightChanged();
    void channelManagementRightChanged();
    void logManagementRightChanged();
    void removedChannelRightChanged();
    void isDomainUserChanged();
    // Sent for a single id; someEmapShowRightChanged is the summary for those who reread the whole
    // list. The view signals work the same way.
    void emapShowRightChanged(QString id);
    void viewShowRightChanged(QString id);
    void autonomyRightChanged();
    void someEmapShowRightChanged();
    void someViewShowRightChanged();
    void someChannelRightChanged();
    // Sent when a record changed something after initialisation and its updater is not its first
    // user, and by local show-right updates that ask for it.
    void accessRightDataChanged();
    // Asks for the views to be fetched, because a record listed a new one or granted one that was
    // hidden; needQueryEmap does the same for e-maps.
    void needQueryView();
    void needQueryEmap();
    void hasAnyPlaybackRightChanged();
    void isAdminGroupChanged();
    void isAdminRoleChanged();

private slots:
    void checkHasInitialized();

private:
    using Entries = std::vector<Record::ChannelRightUnit>;
    using Resources = std::vector<Record::ResourceRightUnit>;
    // `needQuery` is only ever set to true, so the caller has to start it as false.
    bool applyShowList(const Resources& list, std::map<QString, bool>& rights, bool& needQuery,
                       void (QArdunAccessRight::*itemSignal)(QString), void (QArdunAccessRight::*someSignal)(),
                       const char* label);
    // `leftover` and `channelChanged` accumulate over several calls, one per server in federate
    // mode.
    bool applyChannelRightList(const Entries& list, const QString& serverLid, std::set<QString>& leftover,
                               bool& channelChanged);
    void updateShowRight(std::map<QString, bool>& rights, const QString& id, bool visible, bool notify,
                         void (QArdunAccessRight::*itemSignal)(QString), void (QArdunAccessRight::*someSignal)(),
                         const char* label);
    bool storeFlag(bool& field, bool on, void (QArdunAccessRight::*signal)(), const char* label);
    void connectReadiness();

    // While false, records fill the maps without list or camera signals; the flag setters emit
    // regardless.
    bool m_initialized = false;
    bool m_emapManagement = false;
    bool m_viewManagement = false;
    bool m_channelManagement = false;
    bool m_logManagement = false;
    // True for members of the administrator group or role; opens cameras without an entry in
    // getArdunChannelRight.
    bool m_removedChannelRight = false;
    bool m_isDomainUser = false;
    bool m_hasAnyPlaybackRight = false;
    bool m_isAdminGroup = false;
    bool m_isAdminRole = false;
    // Whether at least one server in the last federate record stated its live-view flag. If none
    // did, the user's privileges decide what m_fullRight grants.
    bool m_hasLiveviewOnlyInfo = false;
    // By camera id. The objects are children of this one, and erasing an entry does not delete
    // them, so each removal has to arrange that itself.
    std::map<QString, QArdunChannelRight*> m_channelRights;
    // By server id, like the other server maps. getArdunChannelRight reads this one for servers
    // that are not centralised.
    std::map<QString, bool> m_serverPermissions;
    // Points to m_fullRight or m_liveOnlyRight and owns nothing; do not delete through it.
    std::map<QString, QArdunChannelRight*> m_serverFreeRights;
    std::map<QString, bool> m_serverCentralized;
    // A missing id means not shown, the same as a stored false; this holds for the views below as
    // well.
    std::map<QString, bool> m_emapShowRights;
    std::map<QString, bool> m_viewShowRights;
    // Filled with the same value as m_serverPermissions; autonomyRight answers from this one.
    std::map<QString, bool> m_serverRights;
    // Has entries only for servers that stated the flag; others read as false.
    std::map<QString, bool> m_serverLiveviewOnly;
    // True if at least one camera of the server has the video right.
    std::map<QString, bool> m_serverCameraRights;
    // Shared by all servers with full permission and by administrators, so changing it affects
    // each of them. It lives as long as this object.
    QArdunChannelRight* m_fullRight = nullptr;
    QArdunChannelRight* m_liveOnlyRight = nullptr;
    // Connection to dataReadyChanged; it is made by the first record and dropped by reset().
    QMetaObject::Connection m_readiness;
};

// A value object of four dewarp parameters; nothing fills it yet.
class QArdunFisheyeDewarpSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(double normalizedRadiusX READ normalizedRadiusX NOTIFY normalizedRadiusXChanged)
    Q_PROPERTY(double normalizedRadiusY READ normalizedRadiusY NOTIFY normalizedRadiusYChanged)
    Q_PROPERTY(double maxLatitudeAngle READ maxLatitudeAngle NOTIFY maxLatitudeAngleChanged)
    Q_PROPERTY(double excludedRadiusRatio READ excludedRadiusRatio NOTIFY excludedRadiusRatioChanged)
public:
    // All four values start at 0, and the properties have no WRITE accessor, so QML can only read
    // them.
    explicit QArdunFisheyeDewarpSetting(QObject* parent = nullptr) : QObject(parent) {}
    double normalizedRadiusX() const { return m_radiusX; }
    double normalizedRadiusY() const { return m_radiusY; }
    double maxLatitudeAngle() const { return m_maxLatitude; }
    double excludedRadiusRatio() const { return m_excludedRatio; }

signals:
    void normalizedRadiusXChanged();
    void normalizedRadiusYChanged();
    void maxLatitudeAngleChanged();
    void excludedRadiusRatioChanged();

private:
    double m_radiusX = 0;
    double m_radiusY = 0;
    double m_maxLatitude = 0;
    double m_excludedRatio = 0;
};
