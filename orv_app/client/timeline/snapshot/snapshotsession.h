#pragma once
// What the snapshot and announcement controllers ask of the session while
// they build a source record: the server records, failover spares, routing,
// service support, the GOP-mode setting, the login's token, the Center's
// address and the main window's decoding device. The data service's answers
// unless a test installed its own (setCurrent). GUI thread.

#include "serverdata/failover.h"
#include "sessionbox/ifederatebox.h"
#include "timeline/snapshot/mediasourcehelpers.h"

#include <QByteArray>
#include <QString>

#include <zcom/iqunknown.h>
#include <zplayer/playerinterfaces.h>

// QueryInterface of the controllers' event sinks: IQUnknown and
// IQMediaEvent give `sink` (no reference is counted), others 0xD1000004.
ZRESULT queryMediaEventSink(zplayer::IQMediaEvent* sink, const ZIID* iid, void** out);

// Where a spare that served a channel answers: its route's host and port,
// else those of its own record (`spareRecord`, null when unknown); what is
// known of neither keeps the value given.
void takeSpareAddress(const ArdunAgentData::FailoverHistoryEntry& spare, const AutonomyConnectInfo* spareRecord,
                      QByteArray* host, int32_t* port);

class SnapshotSession {
public:
    virtual ~SnapshotSession() = default;

    // The server record of the server that records the channel.
    virtual bool autonomyInfoByChannelID(const QString& channelId, AutonomyConnectInfo* out) = 0;
    // A server record by autonomy id or guid (a spare's own record).
    virtual bool autonomyInfo(const QString& idOrGuid, AutonomyConnectInfo* out) = 0;
    // A Center login whose servers support failover: only then are spares asked.
    virtual bool failoverInUse() = 0;
    // The spare that recorded the channel at `timeMs` (ms since the epoch).
    virtual bool spareInfoByChannelID(const QString& channelId, qint64 timeMs,
                                      ArdunAgentData::FailoverHistoryEntry* out) = 0;
    // The channel's server is taken over now, and the spare serving it.
    virtual bool isAutonomyTookOver(const AutonomyConnectInfo& server) = 0;
    virtual bool currentSpareInfo(const AutonomyConnectInfo& server, ArdunAgentData::FailoverHistoryEntry* out) = 0;
    virtual bool isChannelInVodiz(const QString& channelId) = 0;
    // The login is to the archive-server edition.
    virtual bool isKeldrum() = 0;
    // The lid of the server serving the channel (its spare's while taken over).
    virtual QString autonomyLidByChannelID(const QString& channelId) = 0;
    virtual bool shouldRouteAutonomyViaProxy(const QString& lid) = 0;
    virtual bool isServiceSupportedByChannelID(const QString& channelId, const QString& service,
                                               const QString& function, const QString& capability) = 0;
    // The user setting "enableAnnouncementGopMode".
    virtual bool announcementGopModeEnabled() = 0;
    // The login's token (media requests to centralized servers carry it).
    virtual QString sessionToken() = 0;
    virtual mediasource::CenterEndpoint center() = 0;
    // The hardware decoder the player would use (0 none), the adapter index of
    // the main window's screen and the main window's native handle (0 none).
    virtual int hwDecoderId() = 0;
    virtual QString mainScreenDeviceIndex() = 0;
    virtual quint64 mainWindowHandle() = 0;

    static SnapshotSession* current();
    // Not owned; null restores the data service's.
    static void setCurrent(SnapshotSession* session);
};
