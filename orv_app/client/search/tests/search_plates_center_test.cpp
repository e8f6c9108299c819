// The licence-plate search in a Center session against the simulator's
// Center scenario: every listed server that offers the plate query is asked
// once, the servers' totals add up, and there is no next page.
#include "dataservice_testsupport.h"
#include "search/qardunsearchcontrols.h"
#include "serverautonomy/qardunautonomy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// `n` reads of one server's camera `guid`, plate texts "<server>-<i>".
QJsonArray reads(const QString& server, const QString& guid, int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"oid", QString::number(i)},
                               {"guid", guid},
                               {"source_camera", server},
                               {"camera_brand", "SIM"},
                               {"license_plate", QString("%1-%2").arg(server).arg(i)},
                               {"detect_time", 1767000000000.0 + i * 1000}});
    return out;
}

QJsonArray plateQueries(const QString& server)
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    QJsonArray out;
    for (const QJsonValue& v : all.value(server).toArray())
        if (v.toObject().value("kind").toString() == "plates")
            out.append(v);
    return out;
}

} // namespace

TEST(CenterPlates, TwoServersAnswerOneSearchAndTheirTotalsAddUp)
{
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
    // The Center lists its servers by their aliases ("Front building" is the
    // simulator's rs1, "Back yard" rs2); each gets its own session.
    QHash<QString, QArdunAutonomy*> byName;
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            byName.clear();
            for (QArdunAutonomy* a : ds()->autonomyObjects())
                if (a->type() != QArdunAutonomy::ORVCenter && !a->sid().isEmpty())
                    byName.insert(a->name(), a);
            return byName.contains("Front building") && byName.contains("Back yard");
        },
        30000))
        << [] {
               QStringList all;
               for (QArdunAutonomy* a : ds()->autonomyObjects())
                   all << QString("%1/%2/%3").arg(a->name()).arg(int(a->type())).arg(a->sid().isEmpty());
               return all.join(',').toStdString();
           }();
    // Two servers offer the plate query in their own service tables; every
    // other server does not.
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            for (QArdunAutonomy* a : {byName["Front building"], byName["Back yard"]})
                if (!a->isServiceSupported("license_plate_verifier", "license_plate_verifier", "query_metadata"))
                    return false;
            return true;
        },
        20000));
    for (QArdunAutonomy* a : ds()->autonomyObjects()) {
        if (a == byName["Front building"] || a == byName["Back yard"])
            continue;
        EXPECT_FALSE(a->isServiceSupported("license_plate_verifier", "license_plate_verifier", "query_metadata"))
            << a->name().toStdString();
    }
    auto* plates = qobject_cast<QArdunSearchManager*>(ds()->searchManager())->licensePlateControl();
    ASSERT_TRUE(plates->isSupported());
    g_sim->control("DELETE", "/exports");
    for (const auto& [server, n] : {std::pair{QString("rs1"), 5}, std::pair{QString("rs2"), 7}}) {
        const QJsonObject body{{"server", server}, {"plates", reads(server, "ch-" + server, n)}};
        g_sim->control("POST", "/exports", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    }

    plates->clearSearchParam();
    plates->queryMetaData("", {}, {}, 0, false, "", {});
    ASSERT_TRUE(orvtest::waitFor([&] { return plates->resultCount() == 12; }, 15000)) << plates->resultCount();
    EXPECT_EQ(QArdunSearchBaseControl::Finished, plates->searchStatus());
    EXPECT_EQ(12, plates->smartSearchTotalCount());
    // Each server was asked once, 20 a page, without an offset.
    for (const char* server : {"rs1", "rs2"}) {
        const QJsonArray asked = plateQueries(server);
        ASSERT_EQ(1, asked.size()) << server;
        EXPECT_EQ("order_by=detect_time&limit=20", asked.at(0).toObject().value("query").toString().toStdString());
    }
    for (const char* other : {"rs3", "nas3", "nas4", "spare1", "center1"})
        EXPECT_TRUE(plateQueries(other).isEmpty()) << other;
    // Results of both servers, each once (the result id joins oid and guid).
    QSet<QString> ids, cameras;
    for (int r = 0; r < plates->metaDataModel()->rowCount(); ++r) {
        auto* item = qobject_cast<QArdunMetaDataItem*>(plates->metaDataModel()->data(r).value<QObject*>());
        ASSERT_TRUE(item);
        ids.insert(item->guid());
        cameras.insert(item->channelID());
    }
    EXPECT_EQ(12, ids.size());
    EXPECT_EQ((QSet<QString>{"ch-rs1", "ch-rs2"}), cameras);

    // No paging in a Center session: the next page asks nobody.
    plates->queryNextMetaData();
    orvtest::pump(300);
    EXPECT_EQ(1, plateQueries("rs1").size());
    EXPECT_EQ(1, plateQueries("rs2").size());
    EXPECT_EQ(12, plates->resultCount());
}

int main(int argc, char** argv)
{
    // rs1 and rs2 offer the plate query.
    QTemporaryDir dir;
    static const std::string scenario =
        orvtest::centerScenarioWith(dir, QStringLiteral("center-plates.json"), [](QJsonObject& server) {
            const QString name = server["name"].toString();
            if (name != "rs1" && name != "rs2")
                return;
            QJsonObject services = server["services"].toObject();
            services["license_plate_verifier"] = orvtest::scenarioService("license_plate_verifier", {"query_metadata"});
            server["services"] = services;
        });
    if (scenario.empty())
        return 2;
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
