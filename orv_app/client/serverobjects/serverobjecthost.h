#pragma once
// What the server objects need of the session that owns them: whether it is a
// Center or a local list of servers, the signed-in host, the user's display
// settings, the machine's codec support, and the data-service requests a
// channel or view makes. The data service installs the real host; without one
// the objects run against the defaults of a single-server session (tests and
// objects that QML creates on its own).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The signed-in user's standing on one recording server of the session.
struct ServerAccess {
    QString lid;
    bool channelManagement = false;
    bool logManagement = false;
    bool adminGroup = false;
    bool adminRole = false;
};

class ServerObjectHost : public QObject {
    Q_OBJECT
public:
    explicit ServerObjectHost(QObject* parent = nullptr) : QObject(parent) {}

    // The installed host, or a default one; never null. GUI thread.
    static ServerObjectHost* instance();
    // Installs `host` (not owned); null goes back to the default host.
    static void install(ServerObjectHost* host);
    // A process-wide object that repeats the installed host's signals, so that
    // objects connect once whichever host is installed later.
    static ServerObjectHost* relay();

    virtual bool isFederate() const { return false; }
    virtual bool isLocalMultiServer() const { return false; }
    virtual QString hostname() const { return {}; }
    virtual bool isKeldrum() const { return false; }
    virtual bool showChannelIndex() const { return false; }
    virtual bool keepAspectRatio() const { return false; }
    virtual bool isHEVCInstalled() const { return true; }
    // The client runs on the maker's recording appliance.
    virtual bool isRecordingAppliance() const { return false; }
    // Server type of the recording server that holds the channel; false when
    // the session cannot tell.
    virtual bool serverTypeOfChannel(const QString& channelId, int* serverType) const
    {
        Q_UNUSED(channelId)
        Q_UNUSED(serverType)
        return false;
    }
    // Center sessions: whether the recording server of the channel (its
    // failover spare when the channel was taken over) is connected.
    virtual bool isChannelServerConnected(const QString& channelId) const
    {
        Q_UNUSED(channelId)
        return true;
    }
    // The channel's recording server is taken over by its failover spare (a
    // Center with failover); its own recorded past then survives a reply.
    virtual bool isChannelServerTakenOver(const QString& channelId) const
    {
        Q_UNUSED(channelId)
        return false;
    }
    // Asks the server for the codec intervals of a recorded range
    // (milliseconds); the answer reaches QArdunChannel::applyCodecInfo.
    virtual void queryRecordingCodecInfo(const QString& channelId, qulonglong start, qulonglong end)
    {
        Q_UNUSED(channelId)
        Q_UNUSED(start)
        Q_UNUSED(end)
    }
    // A cancelled view edit moves the view back to the folder it came from.
    virtual void recoveryViewParentGUID(const QString& viewId, const QString& currentParentGUID,
                                        const QString& originalParentGUID)
    {
        Q_UNUSED(viewId)
        Q_UNUSED(currentParentGUID)
        Q_UNUSED(originalParentGUID)
    }

    // The recording server that holds a channel / the server with that id,
    // with the user's standing there; false when the session has none.
    virtual bool serverOfChannel(const QString& channelId, ServerAccess* out) const
    {
        Q_UNUSED(channelId)
        Q_UNUSED(out)
        return false;
    }
    virtual bool serverById(const QString& serverId, ServerAccess* out) const
    {
        Q_UNUSED(serverId)
        Q_UNUSED(out)
        return false;
    }
    // Ids of the servers of a Center or local list, in list order.
    virtual QStringList serverIds() const { return {}; }
    // The session's views and e-maps have arrived.
    virtual bool viewDataReady() const { return true; }
    virtual bool emapDataReady() const { return true; }

    // The folder of the user's app.ini, where e-map pictures are kept.
    virtual QString appDataPath() const;
    // Base address of the map tile service (a setting).
    virtual QString tileServerUrl() const { return QStringLiteral("https://tile.openstreetmap.org/"); }
    // The session's e-map (a QArdunEMap) / channel (a QArdunChannel) by id.
    virtual QObject* emapByGuid(const QString& guid) const
    {
        Q_UNUSED(guid)
        return nullptr;
    }
    virtual QObject* channelById(const QString& channelId) const
    {
        Q_UNUSED(channelId)
        return nullptr;
    }

    // ---- event log ----
    // The channel id of a grid index; false when no camera has it.
    virtual bool channelByIndex(int index, QString* channelId) const
    {
        Q_UNUSED(index)
        Q_UNUSED(channelId)
        return false;
    }
    // Date part of the user's time format ("yyyy/MM/dd" …).
    virtual QString dateFormat() const { return QStringLiteral("yyyy/MM/dd"); }
    virtual QString cacheDirPath() const;
    // Started with -nosnapshot: event entries fetch no pictures.
    virtual bool noSnapshot() const { return false; }
    virtual bool isLocalHost() const { return false; }
    // Time zone in which the client shows times.
    virtual QTimeZone displayTimeZone() const { return QTimeZone::systemTimeZone(); }
    // Snapshot caption settings.
    virtual bool snapshotWithServerName() const { return false; }
    virtual bool snapshotWithChannelName() const { return false; }
    virtual bool snapshotWithTimestamp() const { return false; }

    // 32 upper-case hexadecimal digits.
    static QString createGUID();

signals:
    // The user switched the channel-index display on or off; also raised on
    // the relay when another host is installed.
    void showChannelIndexChanged();
    // viewDataReady or emapDataReady changed; repeated on the relay.
    void dataReadyChanged();
};
