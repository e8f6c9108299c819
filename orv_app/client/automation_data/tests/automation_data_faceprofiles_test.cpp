// search.faceProfiles: the face-service list's flattening, the dedup keys
// and the profile items as tables; the operation on the real data service
// signed in to the simulator's Center, whose members offer three face
// services (rs1's own, an AI box rs1 reaches, rs2's own; rs1 is managed by
// the Center, so its URLs carry the Center's token): every service asked at
// once and merged in the services' order with a profile two servers share
// listed once, the filters, one silent service, all failing, and health
// answered through the data service's endpoint while a silent service is
// waited for.
#include "automationdata_endpoint.h"
#include "faceprofile_testsupport.h"

#include "automation_data/automationfacesearch.h"

#include <QElapsedTimer>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
using faceprofiletest::control;
using faceprofiletest::logOf;
using orvtest::answerOf;
using orvtest::paramsOf;

const QString kGate = QStringLiteral("7a1e0000-0000-4000-8000-00000000c101");
const QString kRs1Face = QStringLiteral("iva.sub.rs1.face1");
const QString kBoxFace = QStringLiteral("iva.sub.box1.face1");
const QString kRs2Face = QStringLiteral("iva.sub.rs2.face1");
const char* const kCommand = "/face/profiles?from=non_mobile&limit=200&page=1&sort_field=update_time&direction=DESC";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QStringList codeAndMessage(const QJsonObject& answer)
{
    return {answer.value("code").toString(), answer.value("message").toString(),
            QString::number(answer.value("httpStatus").toInt())};
}

TEST(FaceProfileTables, FlatteningKeysAndItems)
{
    const QVariantMap a{{"subj_name", "a"}}, b{{"subj_name", "b"}}, c{{"subj_name", "c"}};
    EXPECT_EQ((QVariantList{a, b, c}),
              automationdata::flattenFaceServices({a, QVariantList{b, QVariantList{}, 5, "x"}, QVariant(), c}));

    struct Case {
        QJsonObject profile;
        const char* key;
    };
    for (const Case& k : std::vector<Case>{{{{"profile_id", " p-1 "}, {"name", "Ann"}}, "p-1"},
                                           {{{"profile_id", "  "}, {"name", " Ann Lee "}}, "ann lee|ch-a|subj.x"},
                                           {{{"name", "ANN LEE"}}, "ann lee|ch-a|subj.x"},
                                           {{{"profile_id", 7}}, "|ch-a|subj.x"}})
        EXPECT_EQ(QString::fromUtf8(k.key), automationdata::faceProfileKey(k.profile, "CH-A", "Subj.X"));

    EXPECT_EQ((QJsonObject{{"source", "faceServiceApi"},
                           {"channelID", "ch"},
                           {"subjectName", "s"},
                           {"profileName", "Ann"},
                           {"profileKey", "p-1"},
                           {"profileID", "p-1"},
                           {"groupID", " g "},
                           {"groupName", "Staff"},
                           {"providerID", "prov"},
                           {"type", "registered"},
                           {"description", " d "},
                           {"score", 0.5},
                           {"photoGuid", ""}}),
              automationdata::faceProfileItem(QJsonObject{{"name", " Ann "},
                                                          {"profile_id", " p-1 "},
                                                          {"provider_id", " prov "},
                                                          {"group_id", " g "},
                                                          {"group_name", "Staff"},
                                                          {"type", "registered"},
                                                          {"description", " d "},
                                                          {"score", 0.5},
                                                          {"key", "k"}},
                                              "ch", "s"));
    // Values that are no text read as empty; no score is 0.
    const QJsonObject odd = automationdata::faceProfileItem(QJsonObject{{"group_id", 5}, {"type", true}}, "ch", "s");
    EXPECT_EQ("", odd.value("groupID").toString("x"));
    EXPECT_EQ("", odd.value("type").toString("x"));
    EXPECT_EQ(0.0, odd.value("score").toDouble(-1));
}

class CenterProfiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
        ASSERT_TRUE(faceprofiletest::waitForFaceServices());
    }
    void SetUp() override { control("DELETE", "/ai/faceprofiles"); }
    void TearDown() override { control("DELETE", "/ai/faceprofiles"); }

    static void seed(const QString& subject, const QJsonArray& profiles)
    {
        control("POST", "/ai/faceprofiles", {{"subject", subject}, {"profiles", profiles}});
    }
    static void fault(const QString& subject, const char* kind)
    {
        control("POST", "/ai/faceprofiles",
                {{"subject", subject},
                 {"faults", QJsonArray{QJsonObject{{"method", "GET"}, {"cmd", "/face/profiles"}, {"kind", kind}}}}});
    }
    // The face services' subjects in the data service's order.
    static QStringList serviceOrder()
    {
        QStringList out;
        for (const QVariant& v : automationdata::flattenFaceServices(ds()->getFaceServices()))
            out << v.toMap().value("subj_name").toString();
        return out;
    }
};

// Every service answers; a profile rs1 and rs2 share is listed once, as the
// service listed first has it; two names of one service that differ only in
// letter case are one profile. The commands each service got.
TEST_F(CenterProfiles, EveryServiceMergedInServiceOrder)
{
    const QJsonObject shared1{{"profile_id", "p-shared"}, {"key", "EMP-1"}, {"name", "Ann"},
                              {"group_id", "g-staff"},    {"provider_id", " prov-1 "}, {"type", "registered"},
                              {"score", 0.75}};
    seed(kRs1Face, {shared1, QJsonObject{{"profile_id", ""}, {"key", "b1"}, {"name", "Bob"}},
                    QJsonObject{{"profile_id", ""}, {"key", "b2"}, {"name", "BOB"}}});
    seed(kRs2Face, {QJsonObject{{"profile_id", "p-shared"}, {"key", "EMP-1"}, {"name", "Ann (yard)"}},
                    QJsonObject{{"profile_id", "p-cy"}, {"key", "c"}, {"name", "Cy"}}});
    seed(kBoxFace, {});
    const QStringList order = serviceOrder();
    ASSERT_EQ(3, order.size());
    const bool rs1First = order.indexOf(kRs1Face) < order.indexOf(kRs2Face);

    const QJsonObject answer = answerOf(automationdata::listFaceProfiles(ds(), "fp", paramsOf({})), 30000);
    ASSERT_EQ("ok", answer.value("status").toString()) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ("search.face-profiles", answer.value("operation").toString());
    EXPECT_EQ("fp", answer.value("requestIdEcho").toString());
    EXPECT_EQ(3, answer.value("matchedServiceCount").toInt());
    EXPECT_EQ(3, answer.value("successfulServiceCount").toInt()) << "rs1's URLs carry the Center's token";
    const QJsonArray items = answer.value("items").toArray();
    EXPECT_EQ(3, answer.value("count").toInt());
    ASSERT_EQ(3, items.size());
    QStringList seen;
    for (const QJsonValue& v : items)
        seen << v.toObject().value("subjectName").toString() + ":" + v.toObject().value("profileName").toString();
    const QStringList rs1{kRs1Face + ":Ann", kRs1Face + ":Bob"};
    const QStringList rs2{kRs2Face + ":Cy"};
    const QStringList expected =
        rs1First ? rs1 + rs2 : QStringList{kRs2Face + ":Ann (yard)", kRs2Face + ":Cy", kRs1Face + ":Bob"};
    EXPECT_EQ(expected, seen);
    if (rs1First) {
        const QJsonObject ann = items[0].toObject();
        EXPECT_EQ(kGate, ann.value("channelID").toString());
        EXPECT_EQ("p-shared", ann.value("profileID").toString());
        EXPECT_EQ("p-shared", ann.value("profileKey").toString());
        EXPECT_EQ("g-staff", ann.value("groupID").toString());
        EXPECT_EQ("Staff", ann.value("groupName").toString());
        EXPECT_EQ("prov-1", ann.value("providerID").toString());
        EXPECT_EQ("registered", ann.value("type").toString());
        EXPECT_EQ(0.75, ann.value("score").toDouble());
        EXPECT_EQ("faceServiceApi", ann.value("source").toString());
    }
    QStringList asked;
    for (const QJsonValue& v : logOf("commands")) {
        const QJsonObject c = v.toObject();
        EXPECT_EQ(kCommand, c.value("cmd").toString());
        EXPECT_EQ("GET", c.value("method").toString());
        EXPECT_EQ(QJsonObject(), c.value("body").toObject());
        asked << c.value("subject").toString();
    }
    asked.sort();
    EXPECT_EQ((QStringList{kBoxFace, kRs1Face, kRs2Face}), asked);
}

// The filters, without regard to letter case; one that no service matches
// asks nobody; the timeout is read.
TEST_F(CenterProfiles, FiltersAndRefusals)
{
    seed(kRs2Face, {QJsonObject{{"profile_id", "p-cy"}, {"name", "Cy"}}});
    const QJsonObject bySubject =
        answerOf(automationdata::listFaceProfiles(ds(), "s", paramsOf({{"subjectName", kRs2Face.toUpper()}})), 30000);
    EXPECT_EQ(1, bySubject.value("matchedServiceCount").toInt());
    EXPECT_EQ(1, bySubject.value("count").toInt());
    const QJsonObject byChannel =
        answerOf(automationdata::listFaceProfiles(ds(), "c", paramsOf({{"channelId", " " + kGate.toUpper() + " "}})), 30000);
    EXPECT_EQ(1, byChannel.value("matchedServiceCount").toInt()) << "only rs1's own service is on the Gate camera";
    EXPECT_EQ(2, logOf("commands").size());

    control("DELETE", "/ai/faceprofiles");
    for (const auto& [params, expected] : std::vector<std::pair<QAutomationParams, QStringList>>{
             {paramsOf({{"channelID", "NO-SUCH"}, {"timeout", "0"}}),
              {"INVALID_ARGUMENT", "timeout must be a positive integer in milliseconds", "400"}},
             {paramsOf({{"channelID", "NO-SUCH"}}),
              {"FACE_SERVICE_NOT_FOUND", "No available face service for requested target", "404"}},
             {paramsOf({{"channelID", kGate}, {"subjectName", kRs2Face}}),
              {"FACE_SERVICE_NOT_FOUND", "No available face service for requested target", "404"}}})
        EXPECT_EQ(expected, codeAndMessage(answerOf(automationdata::listFaceProfiles(ds(), "r", params))));
    EXPECT_EQ((QStringList{"NOT_READY", "Face search controller is not available", "503"}),
              codeAndMessage(answerOf(automationdata::listFaceProfiles(nullptr, "r", paramsOf({})))));
    orvtest::pump(100);
    EXPECT_TRUE(logOf("commands").isEmpty());
}

// A silent service ends at the request's timeout and gives nothing; the
// others still count. With every service failing the call fails.
TEST_F(CenterProfiles, SilentAndFailingServices)
{
    seed(kRs1Face, {QJsonObject{{"profile_id", "p-ann"}, {"name", "Ann"}}});
    seed(kRs2Face, {QJsonObject{{"profile_id", "p-cy"}, {"name", "Cy"}}});
    fault(kBoxFace, "silent");
    const QJsonObject partial =
        answerOf(automationdata::listFaceProfiles(ds(), "p", paramsOf({{"timeout", "1500"}})), 30000);
    ASSERT_EQ("ok", partial.value("status").toString()) << QJsonDocument(partial).toJson().toStdString();
    EXPECT_EQ(3, partial.value("matchedServiceCount").toInt());
    EXPECT_EQ(2, partial.value("successfulServiceCount").toInt());
    EXPECT_EQ(2, partial.value("count").toInt());

    for (const QString& subject : {kRs1Face, kBoxFace, kRs2Face})
        fault(subject, "500");
    EXPECT_EQ((QStringList{"FACE_SERVICE_UNAVAILABLE",
                           "Face service did not return a valid response (upstream: NETWORK_ERROR - HTTP request "
                           "failed with status 500)",
                           "503"}),
              codeAndMessage(answerOf(automationdata::listFaceProfiles(ds(), "f", paramsOf({})), 30000)));
}

// Through the data service's endpoint: health is answered while two silent
// services are waited for, and the call ends once, at its timeout, not once
// per silent service.
TEST_F(CenterProfiles, HealthAnsweredWhileSilentServicesAreWaitedFor)
{
    fault(kRs1Face, "silent");
    fault(kBoxFace, "silent");
    orvtest::GrantedEndpoint endpoint;
    ASSERT_TRUE(endpoint.open());
    AutomationPeer& peer = endpoint.peer;
    // Longer than the peer's 5 s wait for health's reply.
    QElapsedTimer clock;
    clock.start();
    peer.send("search.faceProfiles", {{"timeout", 7000}}, "fp1");
    const QJsonObject health = peer.call("health", {}, "h1");
    EXPECT_EQ("h1", health.value("id").toString());
    EXPECT_TRUE(health.contains("result"));
    const auto answered = [&peer]() {
        for (const QJsonObject& reply : peer.replyObjects())
            if (reply.value("id") == QLatin1String("fp1"))
                return reply;
        return QJsonObject();
    };
    EXPECT_TRUE(answered().isEmpty()) << "answered after health";
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return !answered().isEmpty(); }, 25000));
    const QJsonObject result = answered().value("result").toObject();
    EXPECT_EQ(1, result.value("successfulServiceCount").toInt()) << QJsonDocument(answered()).toJson().toStdString();
    // Both silent services were waited for side by side: the sequential
    // form needs twice the timeout (14 s) before it can answer.
    EXPECT_LT(clock.elapsed(), 14000);
}

} // namespace

int main(int argc, char** argv)
{
    return faceprofiletest::runCenterDataServiceTests(argc, argv, g_sim);
}
