// What the face-profile programs share: the simulator's face-profile stores
// through its control port; for the Center programs, the "center" scenario with
// rs1 reached by its own session id, as rs2 is (the client's Center token for
// centralized members is not one the simulator's members take), and the
// member servers' face services handed to their server objects as the
// scenario lists them (in a Center session the members' lists do not come
// over NATS).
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

// Writes the scenario into `dir`; its path, or "" when the original cannot
// be read.
inline std::string writeScenario(const QTemporaryDir& dir)
{
    const std::string script = orvsim::Simulator::simulatorScript();
    QFile file(QString::fromStdString(script.substr(0, script.rfind('/'))) + "/scenarios/center.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    scenario() = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray servers = scenario()["servers"].toArray();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QJsonObject server = servers[i].toObject();
        if (server["name"].toString() == "rs1")
            server["type"] = 0;
        if (server["name"].toString() == "center1") {
            QJsonArray members = server["autonomies"].toArray();
            for (qsizetype j = 0; j < members.size(); ++j) {
                QJsonObject m = members[j].toObject();
                if (m["server"].toString() == "rs1")
                    m["mode"] = "orv_pro";
                members[j] = m;
            }
            server["autonomies"] = members;
        }
        servers[i] = server;
    }
    scenario()["servers"] = servers;
    const QString path = dir.filePath(QStringLiteral("center-faces.json"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(scenario()).toJson());
    return path.toStdString();
}

// Each member's face services to its server object; the three stores.
inline ::testing::AssertionResult feedFaceServices()
{
    ZoltDataService* ds = ZoltDataService::instance();
    for (const QJsonValue& server : scenario()["servers"].toArray()) {
        const QJsonArray list = server["iva_info_list"].toArray();
        if (list.isEmpty())
            continue;
        QArdunAutonomy* member = nullptr;
        if (!orvtest::waitFor(
                [&] {
                    member = qobject_cast<QArdunAutonomy*>(ds->getAutonomyByChannelID(list.at(0)["channel_guid"].toString()));
                    return member != nullptr;
                },
                20000))
            return ::testing::AssertionFailure() << "no server object for " << server["name"].toString().toStdString();
        member->setAiServiceLists(list.toVariantList(), {});
    }
    if (ds->getFaceProfileStores().size() != 3)
        return ::testing::AssertionFailure() << ds->getFaceProfileStores().size() << " stores";
    return ::testing::AssertionSuccess();
}

} // namespace faceprofiletest
