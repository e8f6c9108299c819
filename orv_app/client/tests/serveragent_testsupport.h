// Shared pieces of the server-agent tests: one simulator per test program,
// agents that clean up after themselves, and reads of the simulator's logs.
#pragma once

#include "SimulatorFixture.h"
#include "agentpinlookup.h"
#include "cardunagent.h"
#include "certificatepinstore.h"
#include "clienttestsupport.h"
#include "clogdumper.h"
#include "localdatabase.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace agenttest {

orvsim::Simulator& sim();

struct AgentDeleter {
    void operator()(CArdunAgent* a) const
    {
        if (!a)
            return;
        a->Detach();
        a->Disconnect();
        IArdunAgent* p = a;
        ReleaseArdunAgent(&p);
    }
};
using AgentPtr = std::unique_ptr<CArdunAgent, AgentDeleter>;

// A sink that takes every callback and keeps nothing: for tests that only
// need the agent attached.
struct QuietSink : IArdunAgentNotify {
    int32_t OnConnected() override { return 0; }
    int32_t OnDisconnected() override { return 0; }
    int32_t OnConnectFail() override { return 0; }
    int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo*) override { return 0; }
    int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList&) override { return 0; }
    int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList&) override { return 0; }
    int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList&) override { return 0; }
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord&) override { return 0; }
    int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj&) override { return 0; }
    int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj&) override { return 0; }
    int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj&) override
    {
        return 0;
    }
};

inline AgentPtr makeAgent(bool tls, const std::string& user = "admin", const std::string& password = "admin",
                          int type = 0, int flags = 0, const std::string& session = "", int authType = 0)
{
    const int port = tls ? sim().httpsPort() : sim().httpPort();
    auto* a = static_cast<CArdunAgent*>(CreateArdunAgent(type, "127.0.0.1", port, session.c_str(), tls, user.c_str(),
                                                         password.c_str(), authType, "", ""));
    a->Connect(flags);
    return AgentPtr(a);
}

inline nlohmann::json requests(const std::string& path = {})
{
    return nlohmann::json::parse(sim().control("GET", path.empty() ? "/requests" : "/requests?path=" + path));
}
inline void clearRequests()
{
    sim().control("DELETE", "/requests");
}
inline void addFault(const nlohmann::json& rule)
{
    sim().control("POST", "/faults", rule.dump());
}
inline void clearFaults()
{
    sim().control("DELETE", "/faults");
}
// Views, e-maps and metadata the simulator's server then knows, by id
// ({"views": [...], "emaps": [...], "metadata": [...]}): edits of any other id
// are refused there.
inline void addResources(const nlohmann::json& ids)
{
    sim().control("POST", "/agent-ops", nlohmann::json{{"resources", ids}}.dump());
}

// Value of a header in a logged request, empty when absent.
inline std::string headerOf(const nlohmann::json& req, const std::string& name)
{
    for (const auto& h : req["headers"]) {
        std::string k = h[0];
        if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return h[1];
    }
    return {};
}

using orvtest::waitFor;

// Makes the pin database `db` (through the connection name given), pins the
// leaf certificate file for host and port in it, and lets the agents read it.
inline bool usePinnedCertificate(const QString& connection, const QString& db, const std::string& host, int port,
                                 const QString& leafFile)
{
    if (!LocalDatabase::open(connection, db))
        return false;
    {
        QSqlDatabase conn = QSqlDatabase::database(connection);
        CertificatePinStore::createTable(conn);
    }
    CertificatePinStore store(connection);
    if (!store.pinFromCertificateFile(QString::fromStdString(host), port, leafFile))
        return false;
    AgentPinLookup::setDatabasePath(db);
    return true;
}

inline std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace agenttest
