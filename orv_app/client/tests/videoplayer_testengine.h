#pragma once

// The engine and the session as the program has them, for the player test
// and the tiles benchmark: the engine of enginetestsupport.h, and a directory
// that answers every channel with one server record (the simulator's).
#include "appstate/globaldata.h"
#include "serverdata/channelinformation.h"
#include "serverobjects/qardunchannel.h"
#include "sessionbox/ifederatebox.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "enginetestsupport.h"

#include <QCoreApplication>

#include <map>
#include <string>

namespace videotest {

// The session as the data service would describe it: one server record, the
// simulator's, for every channel.
class TestDirectory final : public PlayerDirectory {
public:
    AutonomyConnectInfo record;
    std::map<QString, QArdunChannel*> channels;
    bool liveRight = true;
    bool playbackRight = true;
    // The session's token and kind, for the token refresh.
    QString token;
    bool centerSession = false;
    int nasOS = 0;
    QString sessionToken() override { return token; }
    bool isCenterSession() override { return centerSession; }
    int nasOSType() override { return nasOS; }
    bool autonomyInfoByChannelID(const QString&, AutonomyConnectInfo* info) override
    {
        *info = record;
        return true;
    }
    QArdunChannel* channel(const QString& id) override
    {
        auto& slot = channels[id];
        if (!slot) {
            // A camera of the session with one stream, index 0.
            ArdunAgentData::ChannelInformation::ChannelObj record;
            record.channel_guid = id.toStdString();
            auto stream = std::make_shared<ArdunAgentData::ChannelInformation::ChannelObj::MultiStreamObj>();
            stream->stream_id = 0;
            record.stream_info.multi_stream_list.push_back(stream);
            slot = new QArdunChannel(&record, qApp);
        }
        return slot;
    }
    // The server's route key; when `routes` is set, the route decision and
    // the Center's address are that directory's (the data service's own).
    QString routeKey = QStringLiteral("nvr1");
    PlayerDirectory* routes = nullptr;
    QString autonomyNameByChannelID(const QString&) override { return routeKey; }
    bool shouldRouteAutonomyViaProxy(const QString& key) override
    {
        return routes && routes->shouldRouteAutonomyViaProxy(key);
    }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return routes ? routes->centerHost() : QString(); }
    uint16_t centerPort() override { return routes ? routes->centerPort() : 0; }
    bool centerUseSsl() override { return routes && routes->centerUseSsl(); }
    bool channelRights(const QString&, bool* live, bool* playback) override
    {
        *live = liveRight;
        *playback = playbackRight;
        return true;
    }
};

// The record of the server at 127.0.0.1:`port` (the simulator's) signed in
// as `sid`, as the session keeps it.
inline AutonomyConnectInfo simulatorServer(int port, const std::string& sid)
{
    AutonomyConnectInfo record;
    record.serverType = 0;
    record.host = "127.0.0.1";
    record.port = port;
    record.sid = sid;
    record.webPrefix = "orvpro";
    record.serverKey = "nvr1";
    return record;
}

// The engine as the program starts it.
using Engine = orvtest::ZPlayerEngine;

} // namespace videotest
