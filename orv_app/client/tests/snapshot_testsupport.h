#pragma once
// The session the snapshot and announcement controllers ask, as a test sets
// it: one server record per channel (the first-generation, Vodiz and spare
// cases as fields), installed for the object's lifetime; and reading a
// little-endian value or a text field of a record by byte offset.

#include "timeline/snapshot/snapshotsession.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

namespace snaptest {

class TestSession final : public SnapshotSession {
public:
    TestSession() { SnapshotSession::setCurrent(this); }
    ~TestSession() override { SnapshotSession::setCurrent(nullptr); }

    bool autonomyInfoByChannelID(const QString& channelId, AutonomyConnectInfo* out) override
    {
        if (!servers.contains(channelId))
            return false;
        *out = servers.value(channelId);
        return true;
    }
    bool autonomyInfo(const QString& id, AutonomyConnectInfo* out) override
    {
        if (!records.contains(id))
            return false;
        *out = records.value(id);
        return true;
    }
    bool failoverInUse() override { return failover; }
    bool spareInfoByChannelID(const QString& channelId, qint64 timeMs,
                              ArdunAgentData::FailoverHistoryEntry* out) override
    {
        askedSpareAt = timeMs;
        if (!spares.contains(channelId))
            return false;
        *out = spares.value(channelId);
        return true;
    }
    bool isAutonomyTookOver(const AutonomyConnectInfo&) override { return tookOver; }
    bool currentSpareInfo(const AutonomyConnectInfo&, ArdunAgentData::FailoverHistoryEntry* out) override
    {
        if (!currentSpare.spare_autonomy_id.size())
            return false;
        *out = currentSpare;
        return true;
    }
    bool isChannelInVodiz(const QString& channelId) override { return vodizChannels.contains(channelId); }
    bool isKeldrum() override { return keldrum; }
    QString autonomyLidByChannelID(const QString&) override { return lid; }
    bool shouldRouteAutonomyViaProxy(const QString& key) override { return proxied.contains(key); }
    bool isServiceSupportedByChannelID(const QString&, const QString& service, const QString& function,
                                       const QString& capability) override
    {
        return services.contains(QStringLiteral("%1/%2/%3").arg(service, function, capability));
    }
    bool announcementGopModeEnabled() override { return gopSetting; }
    QString sessionToken() override { return loginToken; }
    mediasource::CenterEndpoint center() override { return centerEndpoint; }
    int hwDecoderId() override { return hwId; }
    QString mainScreenDeviceIndex() override { return deviceIndex; }
    quint64 mainWindowHandle() override { return window; }

    QMap<QString, AutonomyConnectInfo> servers; // by channel id
    QMap<QString, AutonomyConnectInfo> records; // by autonomy id or guid
    QMap<QString, ArdunAgentData::FailoverHistoryEntry> spares;
    ArdunAgentData::FailoverHistoryEntry currentSpare;
    bool failover = false;
    bool tookOver = false;
    qint64 askedSpareAt = -1;
    QStringList vodizChannels;
    bool keldrum = false;
    QString lid = QStringLiteral("LID-1");
    QStringList proxied;
    QStringList services;
    bool gopSetting = false;
    QString loginToken = QStringLiteral("center-token");
    mediasource::CenterEndpoint centerEndpoint{QStringLiteral("center.example"), 8443, true};
    int hwId = 0;
    QString deviceIndex;
    quint64 window = 0;
};

// A server record with the fields the records use.
inline AutonomyConnectInfo server(int kind, const char* host = "10.0.0.5", int port = 8080, const char* sid = "sid-1")
{
    AutonomyConnectInfo r;
    r.serverType = kind;
    r.host = host;
    r.port = port;
    r.sid = sid;
    r.userName = "user";
    r.password = "password";
    r.webPrefix = "orvpro";
    r.lid = "LID-1";
    return r;
}

// A spare ("SPARE-GUID" at 10.9.9.9:9090) that served `channel`, and when
// `spareKind` >= 0 its own record (prefix "spareprefix", lid "SPARE-LID",
// session "spare-sid").
inline void addSpare(TestSession& session, const QString& channel, int spareKind)
{
    ArdunAgentData::FailoverHistoryEntry e;
    e.spare_autonomy_id = "SPARE-GUID";
    e.spare_server_ipaddr = "10.9.9.9";
    e.spare_server_port = 9090;
    session.spares[channel] = e;
    if (spareKind < 0)
        return;
    AutonomyConnectInfo spare = server(spareKind, "10.8.8.8", 7070, "spare-sid");
    spare.webPrefix = "spareprefix";
    spare.lid = "SPARE-LID";
    session.records["SPARE-GUID"] = spare;
}

template <class T> T at(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// A zero-terminated text field of `width` bytes; empty when its last byte is not 0.
inline std::string text(const void* record, size_t offset, size_t width)
{
    const char* p = static_cast<const char*>(record) + offset;
    if (p[width - 1] != 0)
        return "<unterminated>";
    return std::string(p);
}

} // namespace snaptest
