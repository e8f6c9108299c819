// What the face-profile programs share: the simulator's face-profile stores
// through its control port; for the Center programs, the "center" scenario,
// whose members' face services reach their server objects over each
// member's NATS (WebSocket).
#pragma once

#include "dataservice_testsupport.h"
#include "serverautonomy/qardunautonomy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace faceprofiletest {

// The simulator the helpers below talk to.
inline std::unique_ptr<orvsim::Simulator>* g_simulator = nullptr;
inline void useSimulator(std::unique_ptr<orvsim::Simulator>& sim)
{
    g_simulator = &sim;
}

inline QJsonObject control(const char* method, const char* path, const QJsonObject& body = {})
{
    return QJsonDocument::fromJson(QByteArray::fromStdString((*g_simulator)->control(
                                       method, path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString())))
        .object();
}

// The face-profile stores' request log of one kind: commands, images or
// uploads; and one store's profiles.
inline QJsonArray logOf(const char* kind)
{
    return control("GET", "/ai/faceprofiles").value("log").toObject().value(QLatin1String(kind)).toArray();
}

inline QJsonArray profilesOf(const QString& subject)
{
    return control("GET", "/ai/faceprofiles").value("stores").toObject().value(subject).toObject().value("profiles").toArray();
}

inline QJsonObject& scenario()
{
    static QJsonObject s;
    return s;
}

// Writes the scenario into `dir`, keeping its servers for the helpers below;
// its path, or "" when the original cannot be read. The members offer NATS
// over WebSocket too: each then links through its own web port (the NATS TCP
// port is one for every server, the simulator's servers each have their own).
inline std::string writeScenario(const QTemporaryDir& dir)
{
    QJsonArray servers;
    const std::string path =
        orvtest::centerScenarioWith(dir, QStringLiteral("center-faces.json"), [&](QJsonObject& server) {
            if (server.contains("nats"))
                server["nats"] = QJsonObject{{"websocket", true}};
            servers.append(server);
        });
    scenario() = QJsonObject{{"servers", servers}};
    return path;
}

// The members' server objects with their face services, and the three
// stores.
inline ::testing::AssertionResult waitForFaceServices()
{
    ZoltDataService* ds = ZoltDataService::instance();
    for (const QJsonValue& server : scenario()["servers"].toArray()) {
        const QJsonArray list = server["iva_info_list"].toArray();
        if (list.isEmpty())
            continue;
        if (!orvtest::waitFor([&] { return ds->getAutonomyByChannelID(list.at(0)["channel_guid"].toString()); },
                              20000))
            return ::testing::AssertionFailure() << "no server object for " << server["name"].toString().toStdString();
    }
    if (!orvtest::waitFor([&] { return ds->getFaceProfileStores().size() == 3; }, 20000))
        return ::testing::AssertionFailure() << ds->getFaceProfileStores().size() << " stores";
    return ::testing::AssertionSuccess();
}

// main() of a data-service program on that scenario.
inline int runCenterDataServiceTests(int argc, char** argv, std::unique_ptr<orvsim::Simulator>& sim)
{
    QTemporaryDir dir;
    const std::string scenarioPath = writeScenario(dir);
    useSimulator(sim);
    if (scenarioPath.empty())
        return 2;
    return orvtest::runDataServiceTests(argc, argv, scenarioPath.c_str(), sim);
}

} // namespace faceprofiletest
