// search.deep across the recording servers of a Center: the data service
// signed in to the simulator's Center with people-counting services on two
// of its servers (rs1: the Gate's and the AI box's on the Dock; rs2: the
// Yard's). Each (server, service) pair is its own job sent to its own
// server with only its cameras; the merged pages stay put from call to
// call; and over the automation endpoint, health is answered while the call
// waits on a stalled job.
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"
#include "deepsearch_testsupport.h"

#include "aiservices/qaiservice.h"
#include "automation_data/automationdeepsearch.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"

#include <QJsonDocument>

namespace {

using orvtest::answerOf;
using orvtest::paramsOf;
using orvtest::waitFor;

std::unique_ptr<orvsim::Simulator> g_sim;

const char* const kGate = "7a1e0000-0000-4000-8000-00000000c101"; // rs1
const char* const kDock = "7a1e0000-0000-4000-8000-00000000c102"; // rs1, through its AI box
const char* const kYard = "9448bd0b-04a7-502a-8c92-4211d96783e9"; // rs2
const char* const kGateCounter = "iva.sub.rs1.lc1";
const char* const kDockCounter = "iva.sub.box1.lc1";
const char* const kYardCounter = "iva.sub.rs2.lc1";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject control(const char* method, const QJsonObject& body = {})
{
    return orvtest::deepSearchControl(*g_sim, method, body);
}

QString dump(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The creates received: "server subject guid,guid", sorted (they are sent
// at once and arrive in any order).
QStringList creates()
{
    QStringList out;
    for (const QJsonValue& v : orvtest::deepSearchReceived(*g_sim)) {
        if (v["command"].toString() != "create")
            continue;
        QStringList guids;
        for (const QJsonValue& g : v["body"]["guids"].toArray())
            guids << g.toString();
        out << v["server"].toString() + ' ' + v["subject"].toString() + ' ' + guids.join(',');
    }
    out.sort();
    return out;
}

// "channel/result subject" of each item of a page.
QStringList keys(const QJsonObject& page)
{
    QStringList out;
    for (const QJsonValue& v : page.value("items").toArray())
        out << v["channelId"].toString() + '/' + v["resultId"].toString() + ' ' + v["subject"].toString();
    return out;
}

QString key(const char* channel, const char* result, const char* subject)
{
    return QStringLiteral("%1/%2 %3").arg(channel, result, subject);
}

class CenterDeepSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* subject : {kGateCounter, kDockCounter, kYardCounter})
            g_sim->control("POST", "/ai/supports",
                           QJsonDocument(QJsonObject{{"subject", subject},
                                                     {"human_search", QJsonObject{{"semantics", true}, {"condition", false}}}})
                               .toJson(QJsonDocument::Compact)
                               .toStdString());
        ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
        // Every counter known with its search flags, on both servers.
        ASSERT_TRUE(waitFor(
            [] {
                for (const auto& [channel, subject] : {std::pair{kGate, kGateCounter}, std::pair{kDock, kDockCounter},
                                                       std::pair{kYard, kYardCounter}}) {
                    QArdunChannel* c = ds()->getChannel(QString::fromLatin1(channel));
                    auto* ai = c ? qobject_cast<QAiService*>(c->getAiService(QString::fromLatin1(subject))) : nullptr;
                    if (!ai || !ai->humanSearchSemantics())
                        return false;
                }
                return true;
            },
            30000))
            << [] {
                   std::string out;
                   for (const char* channel : {kGate, kDock, kYard}) {
                       QArdunChannel* c = ds()->getChannel(QString::fromLatin1(channel));
                       out += std::string(channel) + ": ";
                       if (!c)
                           out += "no channel";
                       else
                           for (QObject* s : c->aiServices())
                               out += s->property("subject").toString().toStdString() + "(" +
                                      std::to_string(qobject_cast<QAiService*>(s) &&
                                                     qobject_cast<QAiService*>(s)->humanSearchSemantics()) + ") ";
                       out += "; ";
                   }
                   return out;
               }();
        ZoltSetting::instance()->setEnableDeepSearch(true);
    }
    void SetUp() override { control("DELETE"); }
    void TearDown() override { control("DELETE"); }
};

// The Yard (rs2), then the Gate and the Dock (rs1, two services): three jobs
// in scope order, each on its own server with its own cameras; all released.
// The 30 rows of each (scores falling with the row number, no time range)
// merge by score, ties by channel id, then result id.
TEST_F(CenterDeepSearch, ServersAndServicesAreTheirOwnJobsWithStablePages)
{
    control("POST", {{"rate", 1e9}});
    const QString scope = QStringLiteral(R"(["%1","%2","%3"])").arg(kYard, kGate, kDock);
    const auto page = [&](const char* offset, const char* limit) {
        const auto r = automationdata::deepSearch(
            ds(), "c1", paramsOf({{"question", "person with a bag"}, {"channelIDs", scope}, {"offset", offset}, {"limit", limit}}));
        EXPECT_TRUE(r.pending);
        return answerOf(r, 30000);
    };
    const QJsonObject first = page("2", "5");
    ASSERT_EQ("ok", first.value("status").toString()) << dump(first).toStdString();
    EXPECT_EQ((QStringList{QStringLiteral("rs1 %1 %2").arg(kDockCounter, kDock),
                           QStringLiteral("rs1 %1 %2").arg(kGateCounter, kGate),
                           QStringLiteral("rs2 %1 %2").arg(kYardCounter, kYard)}),
              creates());
    EXPECT_EQ(21, first.value("total").toInt()) << "each job asked for offset + limit rows";
    EXPECT_EQ((QStringList{key(kYard, "f0", kYardCounter), key(kGate, "f1", kGateCounter),
                           key(kDock, "f1", kDockCounter), key(kYard, "f1", kYardCounter),
                           key(kGate, "f2", kGateCounter)}),
              keys(first));
    EXPECT_EQ((QJsonArray{kYard, kGate, kDock}), first.value("appliedQuery")["channelIds"].toArray());

    // The same page again, and the next one, from fresh jobs: nothing moves.
    EXPECT_EQ(keys(first), keys(page("2", "5")));
    const QJsonObject wide = page("0", "12");
    ASSERT_EQ("ok", wide.value("status").toString()) << dump(wide).toStdString();
    EXPECT_EQ(keys(first), keys(wide).mid(2, 5));
    const auto jobsLeft = [] {
        qsizetype n = 0;
        for (const QJsonValue& engine : orvtest::deepSearchJobsLeft(*g_sim))
            n += engine.toArray().size();
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return jobsLeft() == 0; }, 10000)) << dump(orvtest::deepSearchJobsLeft(*g_sim)).toStdString();
    const QStringList sent = orvtest::deepSearchCommands(*g_sim);
    EXPECT_EQ(9, sent.count("create"));
    EXPECT_EQ(9, sent.count("delete")) << "every job released";
}

// An error in one server's job ends the call; the other servers' jobs are
// cancelled and released.
TEST_F(CenterDeepSearch, OneServersFailureStopsTheOthers)
{
    // The Gate's job never finishes its scan; the Yard's ends at once, failed.
    control("POST", {{"rates", QJsonObject{{kGateCounter, 0}, {kYardCounter, 1e9}}},
                     {"cancel_delay", 0.1},
                     {"job_error", QJsonObject{{"error_code", 7}, {"message", "model gone"}}}});
    const QString scope = QStringLiteral(R"(["%1","%2"])").arg(kYard, kGate);
    const QJsonObject answer =
        answerOf(automationdata::deepSearch(ds(), "c2", paramsOf({{"question", "q"}, {"channelIDs", scope}})), 30000);
    EXPECT_EQ("AI_SERVICE_ERROR", answer.value("code").toString()) << dump(answer).toStdString();
    EXPECT_EQ("Deep search job failed: 0x7 model gone", answer.value("message").toString());
    EXPECT_TRUE(waitFor(
        [] {
            int gateReleased = 0;
            for (const QJsonValue& v : orvtest::deepSearchReceived(*g_sim))
                if (v["server"].toString() == "rs1" && v["command"].toString() == "delete")
                    ++gateReleased;
            return gateReleased == 1;
        },
        15000))
        << orvtest::deepSearchCommands(*g_sim).join(' ').toStdString();
    int cancels = 0;
    for (const QJsonValue& v : orvtest::deepSearchReceived(*g_sim))
        if (v["server"].toString() == "rs1" && v["command"].toString() == "cancel")
            ++cancels;
    EXPECT_EQ(1, cancels) << "the Gate's running job was cancelled";
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, ORV_DEEPSEARCH_CENTER_SCENARIO, g_sim);
}
