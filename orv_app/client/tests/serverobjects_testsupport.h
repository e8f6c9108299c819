/*
 * Code under test asks its session questions through the host interface, and the answers come
 * straight from public fields that a test sets at will. Two of the requests do no work and are
 * only noted as text lines for the test to compare. The host registers itself when built and
 * clears the registration when destroyed, so it has to outlive the code that queries it. The
 * builders return records with fixed defaults that a test can overwrite.
 */
#pragma once
// Shared pieces of the server-object tests: a scripted session host and
// record builders.

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "serverobjects/qardunchannel.h"
#include "serverobjects/serverobjecthost.h"

namespace sotest {

// A session whose answers the test sets; installed for the test's lifetime.
class ScriptedHost : public ServerObjectHost {
public:
    ScriptedHost() { ServerObjectHost::install(this); }
    // Passes null and not an earlier host, so two hosts with overlapping lifetimes do not nest.
    ~ScriptedHost() override { ServerObjectHost::install(nullptr); }

    bool isFederate() const override { return federate; }
    bool isLocalMultiServer() const override { return localMulti; }
    QString hostname() const override { return host; }
    bool isKeldrum() const override { return keldrum; }
    bool showChannelIndex() const override { return showIndex; }
    bool isHEVCInstalled() const override { return hevc; }
    bool isRecordingAppliance() const override { return appliance; }
    bool isChannelServerConnected(const QString&) const override { return serverConnected; }
    bool isChannelServerTakenOver(const QString&) const override { return takenOver; }
    bool serverTypeOfChannel(const QString&, int* type) const override
    {
        // A negative serverType plays a channel of unknown type: the call fails and *type keeps
        // its old value.
        if (serverType < 0)
            return false;
        *type = serverType;
        return true;
    }
    void queryRecordingCodecInfo(const QString& channelId, qulonglong start, qulonglong end) override
    {
        codecQueries << QStringLiteral("%1 %2 %3").arg(channelId).arg(start).arg(end);
    }
    void recoveryViewParentGUID(const QString& viewId, const QString& current, const QString& original) override
    {
        // The three-argument arg() fills all places in one pass, so a "%2" inside an id is not
        // taken for a place marker.
        recoveries << QStringLiteral("%1 %2 %3").arg(viewId, current, original);
    }
    void toggleIndex(bool on)
    {
        // Set before the signal, so a slot that calls showChannelIndex() reads the new value.
        showIndex = on;
        emit showChannelIndexChanged();
    }

    bool federate = false;
    bool localMulti = false;
    QString host = QStringLiteral("nvr.local");
    bool keldrum = false;
    bool showIndex = false;
    bool hevc = true;
    bool appliance = false;
    bool serverConnected = true;
    bool takenOver = false;
    int serverType = -1;
    QStringList codecQueries;
    QStringList recoveries;
};

using ChannelObj = ArdunChannelObj;

inline std::shared_ptr<ChannelObj::MultiStreamObj> stream(int id, const char* fcc, int resolution, int fps = 30,
                                                          const char* audio = "")
{
    auto s = std::make_shared<ChannelObj::MultiStreamObj>();
    s->stream_id = id;
    s->video_fcc = fcc;
    s->video_resolution = resolution;
    s->video_fps = fps;
    s->audio_fcc = audio;
    return s;
}

inline ChannelObj channelRecord(const char* guid, const char* name)
{
    ChannelObj r;
    r.channel_guid = guid;
    r.channel_name = name;
    r.federation_id = "fed1";
    r.server_alias_name = "NVR1";
    return r;
}

} // namespace sotest
