// The account sign-in manager pointed at the simulator's account service
// (simulator/orvsim/cloud.py): the deployment's cloud settings written to an
// app.ini of the test's own and loaded, and the service's control API.
#pragma once

#include "SimulatorFixture.h"
#include "discovery/oauthmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QUrl>

namespace orvtest {

// cloud.py's client registration when the scenario names none.
inline constexpr char kSimCloudClientId[] = "7d2f4b9a0c1e3f5a6b8d0e2f";
inline constexpr char kSimCloudClientSecret[] = "SimAccountClientSecret0123456789abcdefABCDEFGHIJ";

// Writes `iniPath` with every cloud key pointing at `sim` (none when
// `complete` is false) and loads it into the manager.
inline void pointOauthAt(const orvsim::Simulator& sim, const QString& iniPath, bool complete = true,
                         const QString& clientId = QString::fromLatin1(kSimCloudClientId),
                         const QString& clientSecret = QString::fromLatin1(kSimCloudClientSecret))
{
    QFile::remove(iniPath);
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("cloudAlphaSite/useAlphaSite"), false);
        if (complete) {
            const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(sim.httpsPort());
            for (const char* region : {"Global", "China"}) {
                ini.setValue(QStringLiteral("Cloud/accountSite%1").arg(region), base + QStringLiteral("zid/"));
                // Without its "/": the manager adds it.
                ini.setValue(QStringLiteral("Cloud/accountApi%1").arg(region), base + QStringLiteral("zid"));
                ini.setValue(QStringLiteral("Cloud/deviceApi%1").arg(region), base);
            }
            ini.setValue(QStringLiteral("Cloud/clientId"), clientId);
            ini.setValue(QStringLiteral("Cloud/clientSecret"), clientSecret);
        }
    }
    OauthManager::instance()->loadDeploymentSettings(iniPath);
}

// The account service's control API (JSON in, JSON object out).
inline QJsonObject cloudControl(const orvsim::Simulator& sim, const std::string& method, const QJsonObject& body = {})
{
    const std::string reply = sim.control(method, "/cloud-account",
                                          body.isEmpty() ? std::string() : QJsonDocument(body).toJson().toStdString());
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
}

// Token pairs the service issued to `user`, oldest first.
inline QJsonArray cloudIssued(const orvsim::Simulator& sim, const QString& user)
{
    return cloudControl(sim, "GET").value(QStringLiteral("issued")).toObject().value(user).toArray();
}

// Requests the simulator logged for `path` (exact, as sent).
inline int simRequestsTo(const orvsim::Simulator& sim, const QString& path)
{
    const std::string reply = sim.control("GET", "/requests?path=" + QUrl::toPercentEncoding(path).toStdString());
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(reply)).array().size());
}

} // namespace orvtest
