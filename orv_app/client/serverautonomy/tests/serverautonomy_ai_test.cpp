// AI services of the login server over NATS, against the simulator's
// nats-server and its own NATS client: the service list builds the channels'
// services, areas and subscription records; users subscribe and unsubscribe;
// v2 services are pinged; the version check decides v1 or v2 (with retries);
// event messages reach the services' signals; a list update drops a subject.
#include "aiservices/qaiservice.h"
#include "aisubjecttestsupport.h"
#include "dataservice_testsupport.h"
#include "nats/natsclient.h"
#include "natsscenario.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVector3D>

#include <gtest/gtest.h>

namespace {

// One simulator serves the whole run. main() hands this pointer to runDataServiceTests, and the
// helpers below dereference it without a check, so they may run only while the tests run.
// serviceList() does not touch it, which is why main() can call it beforehand.
std::unique_ptr<orvsim::Simulator> g_sim;

// main() writes these two guids into the cameras named "Entrance" and "Parking". The service list
// refers to the same guids, so a change here keeps list and cameras in step.
const char* const kEntrance = "0b7d3c1e-0000-4000-8000-00000000e001";
const char* const kParking = "0b7d3c1e-0000-4000-8000-00000000e002";

// Human detection v2 by version; face recognition whose version asks for the
// check; a camera line (never checked, v1); a counting line v2; a human
// detection whose check the server fails.
const char* const kHuman = "iva.sub.prov1.hd1";
// The last two parts of a subject are the provider and the service id, and the v2 subjects are
// built from them: "iva.sub.prov1.fr1" gets its events on "task.prov1.event.fr1" and its pings on
// "task.prov1.ping.fr1". The tests spell those names out.
const char* const kFace = "iva.sub.prov1.fr1";
const char* const kCamLine = "iva.sub.prov2.cl1";
const char* const kCounter = "iva.sub.prov2.xc1";
const char* const kOld = "iva.sub.prov3.old1";

using orvtest::pump;
using orvtest::waitFor;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Builds one element of the service list in the shape the server sends. The display name, hardware
// and address given here come back joined as the provider text that the first test compares.
QJsonObject entry(const char* subject, const char* type, const char* channel, const char* version,
                  const QJsonArray& settingData = {})
{
    QJsonObject data{{"ai_service_name", QString(type) + " service"},
                     {"version", version},
                     {"address", "10.0.0.9"},
                     {"app_display_name", "Analyser"},
                     {"hardware_info", "GPU"},
                     {"status", "enable"}};
    // A service without areas has no "settingData" key at all, rather than an empty array.
    if (!settingData.isEmpty())
        data["settingData"] = settingData;
    return {{"subj_name", subject}, {"type", type}, {"channel_guid", channel}, {"data", data}};
}

// The face-recognition service, with its task id.
QJsonObject faceEntry()
{
    // QJsonObject hands out values, not references: the inner object is taken out, extended and
    // put back. The id "ft1" is also the key under which the simulator keeps the fisheye answers
    // and request counts.
    QJsonObject face = entry(kFace, "FaceRecognition", kEntrance, "2.2");
    QJsonObject data = face["data"].toObject();
    data["optional_identifier"] = "ft1";
    face["data"] = data;
    return face;
}

// Used three times over: as the scenario's list at the start, as the base for changed lists, and
// to restore the five services at a test's end. The order matters, because the update test removes
// elements by index (0 is the human detection, 2 the camera line).
QJsonArray serviceList()
{
    // Three elements, of which two become areas: "z1" and "l1". The third has no zone_id and is
    // there to be ignored.
    const QJsonArray humanAreas{
        QJsonObject{{"type", "zone"}, {"zone_id", "z1"}, {"name", "Door"}, {"side", "inside"},
                    {"points", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}}, QJsonObject{{"x", 1}, {"y", 0}},
                                          QJsonObject{{"x", 1}, {"y", 1}}}}},
        QJsonObject{{"type", "line"}, {"zone_id", "l1"}, {"name", "Gate"},
                    {"points", QJsonArray{QJsonObject{{"x", 0.5}, {"y", 0}}, QJsonObject{{"x", 0.5}, {"y", 1}}}}},
        QJsonObject{{"type", "zone"}, {"name", "no id"}}};
    // The counting service's element has no type: a counting line is implied.
    const QJsonArray counterAreas{QJsonObject{{"zone_id", "c1"}, {"name", "Hall"}, {"color", " #00 FF 00"},
                                              {"points", QJsonArray{QJsonObject{{"x", 0}, {"y", 0.5}},
                                                                    QJsonObject{{"x", 1}, {"y", 0.5}}}}}};
    // The versions are chosen for the comparison. "2.10.1" has a two-digit part and blanks around
    // it: compared as text it would sort below "2.4.0", compared number by number it is above.
    // "2.3.9" is just below that threshold.
    return {entry(kHuman, "HumanDetection", kEntrance, "2.4.0", humanAreas),
            faceEntry(),
            entry(kCamLine, "CrossLineDetection", kParking, "9.9.9"),
            entry(kCounter, "CrossLineCounting", kParking, " 2.10.1 ", counterAreas),
            entry(kOld, "HumanDetection", kParking, "2.3.9")};
}

// The simulator's own record of what went over NATS for server "nvr1". A reply that is no JSON, or
// has no such server, gives an empty object, which the callers then read as zero pings.
QJsonObject natsState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/nats")))
        .object()["nvr1"]
        .toObject();
}

// Each recorded ping is a pair of subject and text. `last` receives the text of the last match in
// the list and is left alone when there is none. The record is not reset between tests, so a test
// that needs exact numbers takes a count beforehand and compares with that.
int pingsOn(const QString& subject, QString* last = nullptr)
{
    int n = 0;
    for (const QJsonValue& v : natsState()["pings"].toArray()) {
        if (v.toArray()[0].toString() == subject) {
            ++n;
            if (last)
                *last = v.toArray()[1].toString();
        }
    }
    return n;
}

// Sends a message through the simulator, so it reaches the client from the server as a real one
// would. A failed ASSERT leaves only this helper, not the calling test; the test goes on with the
// failure recorded.
void publish(const QString& subject, const QJsonValue& payload)
{
    const QJsonObject body{{"server", "nvr1"}, {"subject", subject}, {"payload", payload}};
    const std::string reply = g_sim->control("POST", "/nats/publish", QJsonDocument(body).toJson().toStdString());
    ASSERT_NE(std::string::npos, reply.find("true")) << reply;
}

// May be null until the sign-in has gone far enough, which is why the suite's setup tests it
// before use. The helpers below rely on that wait and do not test again.
QArdunAutonomy* login()
{
    return ds()->loginAutonomy();
}

// An unknown subject gives a default record, so a wait condition can read fields without a null
// test. A dropped subject therefore looks like an idle one here; tests that ask whether a record
// exists call subjectInfo() themselves. The default is static because a reference to it is
// returned.
const QArdunAutonomy::SubjectInfo& record(const char* subject)
{
    static const QArdunAutonomy::SubjectInfo none;
    const QArdunAutonomy::SubjectInfo* info = login()->subjectInfo(subject);
    return info ? *info : none;
}

// Looks a service up by channel guid and subject. The result is null before a list has brought the
// service and again after one has dropped it, and tests wait on both.
constexpr auto service = &orvtest::aiServiceOf;

// How often the client asked the server what this service supports. A subject that was never asked
// about is missing from the reply and reads as 0, which is the expected value for the camera line.
int supportQueries(const char* subject)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/supports")))
        .object()["queries"]
        .toObject()[subject]
        .toInt();
}

// Belongs between subscribing and publishing. Core NATS keeps nothing for a subscriber that comes
// later, so a message published before the subscription has reached the server would be lost and
// the test would wait in vain.
void barrier()
{
    ASSERT_TRUE(orvtest::natsBarrier());
}

// Sets the simulator's picture of a recognition result (or its failure).
void plantFace(const QString& resultId, const QByteArray& bytes, bool fail = false)
{
    // In the failing mode `bytes` is ignored. Otherwise the bytes travel as base64, since JSON
    // cannot hold raw binary; they need not be a real picture, and one test plants just "abc".
    QJsonObject body{{"result_id", resultId}};
    if (fail)
        body["mode"] = "fail";
    else
        body["base64"] = QString::fromLatin1(bytes.toBase64());
    g_sim->control("POST", "/ai/faces", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Counts the attempts, not the successes: a picture that fails three times counts 3. Ids never
// asked for read as 0.
int faceRequests(const QString& resultId)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/faces")))
        .object()["requests"]
        .toObject()[resultId]
        .toInt();
}

// A plain one-colour picture is enough, because the tests compare sizes and not content. The
// format decides whether the service gets a JPEG or has to convert, as with "PNG".
QByteArray encoded(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Corners as objects with x and y, the form of the analysers' messages and areas. The camera line
// messages further down use plain [x, y] pairs instead and do not go through here.
QJsonArray corners(std::initializer_list<std::pair<double, double>> points)
{
    QJsonArray out;
    for (auto [x, y] : points)
        out.append(QJsonObject{{"x", x}, {"y", y}});
    return out;
}

// All tests share one sign-in, one set of services and one simulator, set up once. Nothing is
// reset between tests, so each has to give back what it takes: unsubscribe its users, put the
// service list back, and switch the simulator's failure modes off again.
class AiServices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
        // A missing key anywhere along this chain reads as 0 rather than failing, so the check
        // below catches both a server without NATS and an unexpected reply.
        const int port = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
        ASSERT_GT(port, 0) << "the simulator runs no nats-server";
        // The timing is set before the sign-in because the connection and the version checks start
        // with it.
        NatsTiming timing;
        timing.backoffBaseMs = 100;
        timing.backoffMaxMs = 2000;
        // Ten retries of the failing check take 5 + 10 + 20 + 7 x 30 = 245 ms with these values.
        // With the default delays of ten seconds doubling up to a minute they would take 490
        // seconds.
        timing.apiRetryBaseMs = 5;
        timing.apiRetryMaxMs = 30;
        timing.tcpPort = quint16(port);
        QArdunAutonomy::setNatsTiming(timing);
        // Shortens the pause between attempts to fetch a face picture, so three attempts fit well
        // inside the 200 ms for which the picture test watches for a fourth.
        QAiService::setFaceRetryDelayMs(20);
        // Has to come before the sign-in too: if the first check of this subject were answered,
        // the service would not go through the retries that end in v1.
        g_sim->control("POST", "/ai/supports", QString("{\"subject\":\"%1\",\"mode\":\"fail\"}").arg(kOld).toStdString());
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        // The sign-in can be done before the service list has been taken in, so the records are
        // awaited separately. The number is the length of serviceList().
        ASSERT_TRUE(waitFor([] { return login() && login()->aiSubjects().size() == 5; }, 20000));
    }
};

TEST_F(AiServices, ServiceListBuildsServicesAreasAndRecords)
{
    QAiService* human = service(kEntrance, kHuman);
    ASSERT_NE(nullptr, human);
    EXPECT_EQ("prov1", human->providerID().toStdString());
    EXPECT_EQ("hd1", human->serviceID().toStdString());
    EXPECT_EQ("Analyser (GPU@10.0.0.9)", human->provider().toStdString());
    EXPECT_TRUE(human->enabled());
    ASSERT_EQ(2, human->detectAreas().size()) << "a zone without id is ignored";
    const QAiDetectArea* zone = human->detectArea("z1");
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ(QAiDetectArea::AreaInside, zone->lineType());
    // Neither the zone nor the line brings a colour of its own, so these are the defaults, and
    // they differ by kind of area: one for a zone with side "inside", another for a line.
    EXPECT_EQ(QColor("#00A5FF"), zone->color());
    EXPECT_EQ(3, zone->line().size());
    EXPECT_EQ("HumanDetection service", zone->serviceName().toStdString());
    const QAiDetectArea* gate = human->detectArea("l1");
    ASSERT_NE(nullptr, gate);
    EXPECT_EQ(QColor("#FFA500"), gate->color());
    // This element names no type. In a counting service it becomes a line, and its colour text "
    // #00 FF 00" is usable only once the blanks are gone.
    const QAiDetectArea* hall = service(kParking, kCounter)->detectArea("c1");
    ASSERT_NE(nullptr, hall);
    EXPECT_EQ(QAiDetectArea::Line, hall->lineType());
    EXPECT_EQ(QColor("#00FF00"), hall->color()) << "blanks in the colour text are removed";

    // The list itself decides by version; the rest is the check's.
    struct Row {
        const char* subject;
        bool useV2;
        int checks; // -1: any number (capability refreshes of v2 human services)
    } rows[] = {
        {kHuman, true, -1},   // 2.4.0 is the threshold of human detection
        {kFace, true, 1},     // "2.2" is below 2.2.0: one check, answered
        {kCamLine, false, 0}, // camera lines are never version-gated
        {kCounter, true, -1}, // 2.10.1 counts as above 2.4.0
        {kOld, false, 11},    // one check and ten retries, all failed: v1
    };
    // The flags are final only when the checks are over. Until then useV2 may still change, and
    // the query counts of the table below are still rising.
    ASSERT_TRUE(waitFor([] { return !record(kOld).needApiCheck && !record(kFace).needApiCheck; }, 15000));
    for (const Row& r : rows) {
        const QArdunAutonomy::SubjectInfo* info = login()->subjectInfo(r.subject);
        ASSERT_NE(nullptr, info) << r.subject;
        EXPECT_EQ(r.useV2, info->useV2) << r.subject;
        EXPECT_FALSE(info->needApiCheck) << r.subject;
        // The flag is held twice, in the subject's record and in the service object. The service
        // is found through the record's own channel id, so this also proves that the record points
        // to the right channel.
        EXPECT_EQ(r.useV2, service(info->channelId.toUtf8().constData(), r.subject)->useAPIv2()) << r.subject;
        EXPECT_EQ(0u, info->userCount) << r.subject;
        // The exact numbers hold only for services that ask for nothing else; rows with -1 are
        // skipped.
        if (r.checks >= 0) {
            EXPECT_EQ(r.checks, supportQueries(r.subject)) << r.subject;
        }
    }
    // Counts the retries only: the eleven queries in the table are the first check plus these ten.
    EXPECT_EQ(10u, record(kOld).apiRetryCount);
    EXPECT_EQ("task.prov1.event.hd1", record(kHuman).eventSubject.toStdString());
    EXPECT_EQ("task.prov1.ping.hd1", record(kHuman).pingSubject.toStdString());
    EXPECT_EQ(1, login()->faceServiceList().size());
    // More than the two HumanDetection entries: three of the five services belong to this list.
    // The update test relies on it shrinking to 2 when the human detection is dropped.
    EXPECT_EQ(3, login()->humanServiceList().size());
}

TEST_F(AiServices, HumanDetectionV2IsPingedOnlyWhenAskedAndLiveEventsReachTheService)
{
    QAiService* human = service(kEntrance, kHuman);
    ASSERT_NE(nullptr, human);
    // Other tests may have caused pings on this subject already, so everything below is counted
    // from here.
    const int pingsBefore = pingsOn("task.prov1.ping.hd1");
    // The second argument chooses the kind of user: false for events, true for live frames. The
    // two are counted separately and released separately.
    login()->subscribe(kHuman, false);
    EXPECT_NE(0u, record(kHuman).pingSid);
    EXPECT_EQ(0u, record(kHuman).eventSid) << "a v2 human service has no event subscription";
    EXPECT_TRUE(human->actived());
    EXPECT_TRUE(human->pingTimer().isActive());
    // Shows that something does not happen, which needs time to pass: the barrier first, then a
    // short while in which an unasked ping would turn up.
    barrier();
    pump(200);
    EXPECT_EQ(pingsBefore, pingsOn("task.prov1.ping.hd1")) << "pinged without being asked";

    // The service asks for a ping.
    publish("task.prov1.ping.hd1", "ping please");
    QString last;
    // The request and its answer use the same subject. The count goes up by one and the last text
    // is the client's JSON, so the request itself is not among the recorded pings.
    ASSERT_TRUE(waitFor([&] { return pingsOn("task.prov1.ping.hd1", &last) == pingsBefore + 1; }, 5000));
    EXPECT_EQ(R"({"event":true,"live":false,"provider_id":"prov1","service_id":"hd1"})", last.toStdString());

    // A live user: live subscription and a ping that says so.
    login()->subscribe(kHuman, true);
    // Subscribed a second time on purpose: the releases at the end of the test go from two live
    // users to one to none, and the subscription may close only at the last step.
    login()->subscribe(kHuman, true);
    EXPECT_NE(0u, record(kHuman).liveSid);
    ASSERT_TRUE(waitFor([&] { return pingsOn("task.prov1.ping.hd1", &last) == pingsBefore + 2; }, 5000));
    EXPECT_EQ(R"({"event":true,"live":true,"provider_id":"prov1","service_id":"hd1"})", last.toStdString());
    barrier();

    QSignalSpy humans(human, &QAiService::humanDetect);
    QSignalSpy fps(human, &QAiService::fpsChanged);
    // Corners become a bounding box: from (0.4, 0.6), (0.1, 0.6) and (0.1, 0.2) it spans x 0.1 to
    // 0.4 and y 0.2 to 0.6, so three corners are enough. The second object has a single corner,
    // gives no box and is not reported, hence one signal for two objects.
    const QJsonObject event{
        {"timestamp", 123456.0},
        {"function",
         QJsonObject{{"funcName", "HumanDetection"},
                     {"funcResult",
                      QJsonObject{{"objects",
                                   QJsonArray{QJsonObject{{"position", corners({{0.4, 0.6}, {0.1, 0.6}, {0.1, 0.2}})}},
                                              QJsonObject{{"position", corners({{0.1, 0.1}})}}}}}}}}};
    publish("task.prov1.live.hd1", event);
    ASSERT_TRUE(waitFor([&] { return humans.size() == 1; }, 5000));
    EXPECT_EQ(QRectF(QPointF(0.1, 0.2), QPointF(0.4, 0.6)), humans[0][0].toRectF());
    EXPECT_DOUBLE_EQ(123456.0, humans[0][1].toDouble());
    EXPECT_DOUBLE_EQ(1.0, human->fps()) << "a message without outputFps means 1 fps";
    EXPECT_EQ(1, fps.size());

    // Two live users, one goes: the live subscription stays.
    login()->unsubscribe(kHuman, true);
    EXPECT_NE(0u, record(kHuman).liveSid);
    login()->unsubscribe(kHuman, true);
    EXPECT_EQ(0u, record(kHuman).liveSid);
    // The event user is still there and keeps the ping subscription open; it closes with the last
    // user of either kind.
    EXPECT_NE(0u, record(kHuman).pingSid);
    login()->unsubscribe(kHuman, false);
    login()->unsubscribe(kHuman, false); // one too many: the counts stay at 0
    EXPECT_EQ(0u, record(kHuman).userCount);
    EXPECT_EQ(0u, record(kHuman).liveUserCount);
    EXPECT_EQ(0u, record(kHuman).pingSid);
    EXPECT_FALSE(human->actived());
    EXPECT_FALSE(human->pingTimer().isActive());
}

TEST_F(AiServices, FaceV2GetsEventsAndRecognitionsReachServiceAndDataService)
{
    QAiService* face = service(kEntrance, kFace);
    ASSERT_NE(nullptr, face);
    // This service's version asks for the check. Subscribing earlier could find it still
    // undecided, and the expectations below are those of v2.
    ASSERT_TRUE(waitFor([] { return record(kFace).useV2; }, 10000));
    login()->subscribe(kFace, false);
    EXPECT_NE(0u, record(kFace).eventSid);
    EXPECT_NE(0u, record(kFace).pingSid);
    EXPECT_TRUE(face->humanSearchCondition()) << "the capability reply is applied";
    EXPECT_TRUE(face->imageSearchHuman());
    EXPECT_FALSE(face->unsupported());
    ASSERT_TRUE(waitFor([&] { return pingsOn("task.prov1.ping.fr1") >= 1; }, 5000))
        << "a new v2 event subscription pings at once";
    barrier();

    QSignalSpy faces(face, &QAiService::faceDetect);
    QSignalSpy starts(face, &QAiService::recognizedFaceDetectStart);
    QSignalSpy announced(ds(), &ZoltDataService::activeServiceFaceDetect);
    QSignalSpy pictures(face, &QAiService::faceImageDownloaded);
    QSignalSpy allPictures(ds(), &ZoltDataService::faceImageDownloaded);
    // Planted before the message goes out, because the service fetches the picture as soon as the
    // recognition starts.
    plantFace("r1", encoded(QSize(200, 100), "JPG"));
    const QJsonArray box = corners({{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.3}, {0.1, 0.3}});
    // One message with two lists that are handled differently. The "objects" are faces in the
    // current frame, each giving a faceDetect signal; the "tubes" are recognitions, where only the
    // status "start" gives a signal and a picture. The first object carries a profile id although
    // it is merely detected, to show that the id is not passed on.
    const QJsonObject message{
        {"timestamp", 42.5},
        {"outputFps", 7.5},
        {"function",
         QJsonObject{{"funcName", "FaceRecognition"},
                     {"funcResult",
                      QJsonObject{{"objects", QJsonArray{QJsonObject{{"objectType", "detect"}, {"objectId", "o1"},
                                                                     {"profileId", "ignored"}, {"position", box}},
                                                         QJsonObject{{"objectType", "register"}, {"objectId", "o2"},
                                                                     {"profileId", "p7"}, {"profileName", "Ann"},
                                                                     {"position", box}},
                                                         QJsonObject{{"objectType", "stranger"}, {"objectId", "o3"},
                                                                     {"strangerId", "s9"}, {"position", box}}}},
                                  {"tubes", QJsonArray{QJsonObject{{"objectType", "register"}, {"status", "start"},
                                                                   {"profileId", "p7"}, {"profileName", "Ann"},
                                                                   {"profileKey", "k7"}, {"resultId", "r1"},
                                                                   {"score", 0.93}, {"position", box}},
                                                       QJsonObject{{"objectType", "register"}, {"status", "end"},
                                                                   {"resultId", "r2"}, {"position", box}}}}}}}}};
    publish("task.prov1.event.fr1", message);
    ASSERT_TRUE(waitFor([&] { return starts.size() == 1; }, 5000));
    // All three faces are expected by the time the start signal is in, so the frame's objects must
    // not be reported after its tubes.
    ASSERT_EQ(3, faces.size());
    EXPECT_EQ("", faces[0][2].toString().toStdString()) << "a detected face has no profile id";
    // Argument 1 says whether the person is registered and argument 2 is the id: the profile id
    // for a registered face, the stranger id for a stranger, who counts as not registered.
    EXPECT_TRUE(faces[1][1].toBool());
    EXPECT_EQ("p7", faces[1][2].toString().toStdString());
    EXPECT_FALSE(faces[2][1].toBool());
    EXPECT_EQ("s9", faces[2][2].toString().toStdString());
    EXPECT_EQ("r1", starts[0][4].toString().toStdString());
    EXPECT_DOUBLE_EQ(0.93, starts[0][5].toDouble());
    // QRectF takes position and size: corners from (0.1, 0.1) to (0.2, 0.3) give width 0.1 and
    // height 0.2.
    EXPECT_EQ(QRectF(0.1, 0.1, 0.1, 0.2), starts[0][6].toRectF());
    // The last argument carries the recognition itself as JSON text, from which receivers can read
    // further fields such as the result id.
    EXPECT_EQ("r1", QJsonDocument::fromJson(starts[0][8].toString().toUtf8())
                        .object()["resultId"]
                        .toString()
                        .toStdString());
    ASSERT_EQ(1, announced.size()) << "a tube that does not start is not announced";
    EXPECT_EQ(kFace, announced[0][0].toString().toStdString());
    EXPECT_EQ(kEntrance, announced[0][1].toString().toStdString());
    EXPECT_DOUBLE_EQ(7.5, face->fps());
    // The started recognition's picture is fetched, cropped to the face and
    // kept; the data service passes the news on.
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 1; }, 5000));
    EXPECT_EQ("r1", pictures[0][0].toString().toStdString());
    ASSERT_EQ(1, allPictures.size());
    const QImage kept(face->getFaceCacheDirPath() + "/r1.jpg");
    // The expected size comes from the same crop function the service offers, applied to the
    // planted 200 x 100 picture. This checks that the crop was made and kept, not the crop rule
    // itself.
    EXPECT_EQ(QAiService::faceCropRect(starts[0][6].toRectF(), QSize(200, 100)).size(), kept.size());
    EXPECT_EQ(1, faceRequests("r1"));
    EXPECT_EQ(0, faceRequests("r2")) << "a tube that does not start fetches nothing";
    login()->unsubscribe(kFace, false);
    EXPECT_EQ(0u, record(kFace).eventSid);
}

// Changes how the simulator answers preference requests. The tests switch each mode off
// explicitly, so a mode set here must be taken back by the test that set it.
void preferences(const QJsonObject& body)
{
    g_sim->control("POST", "/ai/preferences", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Reads and writes count alike: one fetch followed by one set adds 2.
int preferenceRequests()
{
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/preferences")))
                   .object()["requests"]
                   .toArray()
                   .size());
}

TEST_F(AiServices, LiveCounterPreferenceIsReadWrittenAndUndoneWhenRefused)
{
    QAiService* counter = service(kParking, kCounter);
    ASSERT_NE(nullptr, counter);
    // The counting service read it when it was listed (false then).
    EXPECT_GE(preferenceRequests(), 1);
    QSignalSpy changed(counter, &QAiService::showLiveCounterNameChanged);
    // Tells that the requests have arrived at the simulator, not that their answers have been
    // applied. That is why a short pump follows before a value is expected to have stayed as it
    // was.
    auto settled = [&](int requests) { return waitFor([&] { return preferenceRequests() >= requests; }, 5000); };

    preferences({{"value", true}});
    int asked = preferenceRequests();
    counter->fetchLiveCounterPreferences();
    ASSERT_TRUE(waitFor([&] { return counter->showLiveCounterName(); }, 5000));

    // A read answered after a write was sent is not applied, whatever it says.
    asked = preferenceRequests();
    counter->fetchLiveCounterPreferences();
    // The read would answer true, the value planted above, while the write says false. Applying
    // the late read would flip the value back under the user.
    counter->setShowLiveCounterName(false);
    EXPECT_FALSE(counter->showLiveCounterName()) << "applied at once";
    ASSERT_TRUE(settled(asked + 2));
    orvtest::pump(200);
    EXPECT_FALSE(counter->showLiveCounterName());

    // A refused write goes back; one of the value already set changes nothing.
    preferences({{"fail", true}});
    changed.clear();
    asked = preferenceRequests();
    counter->setShowLiveCounterName(true);
    EXPECT_TRUE(counter->showLiveCounterName());
    ASSERT_TRUE(waitFor([&] { return !counter->showLiveCounterName(); }, 5000));
    // One change to true at once, one back to false when the refusal arrives.
    EXPECT_EQ(2, changed.size());
    counter->setShowLiveCounterName(false);
    ASSERT_TRUE(settled(asked + 2)) << "sent even when unchanged";
    orvtest::pump(200);
    EXPECT_FALSE(counter->showLiveCounterName());
    EXPECT_EQ(2, changed.size());

    // Two quick toggles, both refused: the first is not undone (the value
    // has moved on since), the second is, back to true.
    asked = preferenceRequests();
    // Traced from false: the first toggle sets true, the second false. When the first refusal
    // comes, the value is no longer the true it had set, so it is left alone. The second refusal
    // finds its own false still in place and restores the true from before it.
    counter->setShowLiveCounterName(true);
    counter->setShowLiveCounterName(false);
    ASSERT_TRUE(settled(asked + 2));
    orvtest::pump(200);
    EXPECT_TRUE(counter->showLiveCounterName());
    preferences({{"fail", false}});

    // A read answer without the value means false.
    preferences({{"omit", true}});
    // The refused toggles left the value at true, so falling to false here is a visible change and
    // not just the starting value.
    counter->fetchLiveCounterPreferences();
    ASSERT_TRUE(waitFor([&] { return !counter->showLiveCounterName(); }, 5000));
    // Puts the answers back to normal and the value to false, as it was when the service was first
    // listed.
    preferences({{"omit", false}, {"value", false}});
}

// Sets the simulator's answer for the face service's task. An object is sent as settings or an
// error code, null stands for a task without settings, and two texts stand for failures: "garbage"
// for a reply that is no JSON and "fail" for a server error.
void fisheyeAnswer(const QJsonValue& answer)
{
    g_sim->control("POST", "/ai/fisheye",
                   QJsonDocument(QJsonObject{{"task", "ft1"}, {"answer", answer}}).toJson(QJsonDocument::Compact).toStdString());
}

int fisheyeRequests()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/fisheye")))
        .object()["requests"]
        .toObject()["ft1"]
        .toInt();
}

TEST_F(AiServices, FaceTaskFisheyeSettingsAreAskedWhenUnknownOrStaleAndFailuresShow)
{
    QAiService* face = service(kEntrance, kFace);
    ASSERT_NE(nullptr, face);
    // The task id is the "optional_identifier" of the list entry. Without it the requests could
    // not be matched with the answers planted under "ft1".
    ASSERT_EQ(face->taskID(), "ft1");
    EXPECT_FALSE(face->faceFisheyeInfoReady());
    QSignalSpy changed(face, &QAiService::faceFisheyeInfoChanged);
    struct Case {
        const char* name;
        QJsonValue answer;
        bool ready;
        bool dewarp;
        int view;
        int mount;
        QVector3D ptz;
        const char* error; // the start of the error text
    };
    // The order matters: each case must differ from the one before in a value, the ready flag or
    // the error text, because the loop waits for a change signal. Settings that do not mention
    // dewarping mean it is on; no settings at all mean off, yet still count as an answer. A
    // failure sets every value back to zero.
    const Case cases[] = {
        {"settings", QJsonObject{{"fisheye_info", QJsonObject{{"view_type", 1}, {"mount_type", 2}, {"pan", 30.5},
                                                             {"tilt", -10}, {"zoom", 2}}}},
         true, true, 1, 2, {30.5f, -10, 2}, ""},
        {"dewarping off", QJsonObject{{"fisheye_info", QJsonObject{{"enable_dewarp", false}, {"view_type", 16}}}},
         true, false, 16, 0, {}, ""},
        {"no settings", QJsonValue(), true, false, 0, 0, {}, ""},
        {"refused", QJsonObject{{"error_code", 7}}, false, false, 0, 0, {}, "error_code 7"},
        {"no JSON", "garbage", false, false, 0, 0, {}, "json error "},
        {"server error", "fail", false, false, 0, 0, {}, "network error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fisheyeAnswer(c.answer);
        const int asked = fisheyeRequests();
        changed.clear();
        // Forced, since after the first case the settings are known and an unforced call would
        // send nothing.
        face->fetchFaceTaskFisheyeInfo(true);
        ASSERT_TRUE(waitFor([&] { return changed.size() >= 1; }, 5000));
        EXPECT_EQ(fisheyeRequests(), asked + 1);
        EXPECT_EQ(face->faceFisheyeInfoReady(), c.ready);
        EXPECT_EQ(face->faceFisheyeDewarpEnabled(), c.dewarp);
        EXPECT_EQ(face->faceFisheyeViewType(), c.view);
        EXPECT_EQ(face->faceFisheyeMountType(), c.mount);
        EXPECT_EQ(face->faceFisheyePTZ(), c.ptz);
        if (c.ready)
            EXPECT_TRUE(face->faceFisheyeInfoError().isEmpty()) << face->faceFisheyeInfoError().toStdString();
        else
            EXPECT_TRUE(face->faceFisheyeInfoError().startsWith(QLatin1String(c.error)))
                << face->faceFisheyeInfoError().toStdString();
    }
    // Stricter than its namesake in the preference test: the count must be reached and must then
    // stay there for 200 ms, so a surplus request fails as well.
    auto settled = [&](int requests) {
        const bool reached = waitFor([&] { return fisheyeRequests() >= requests; }, 3000);
        pump(200);
        return reached && fisheyeRequests() == requests;
    };
    // After a failure an unforced call asks again; a known answer is asked
    // again only when forced or when the task was switched on again.
    fisheyeAnswer(cases[0].answer);
    // From here the expected counts run on from this number: +1 after a failure, +2 forced, +3
    // switched on again, +5 after the two overlapping requests.
    int asked = fisheyeRequests();
    // The last case of the loop ended in a failure, so nothing is known and even an unforced call
    // has to ask.
    face->fetchFaceTaskFisheyeInfo(false);
    ASSERT_TRUE(waitFor([&] { return face->faceFisheyeInfoReady(); }, 5000));
    EXPECT_TRUE(settled(asked + 1));
    changed.clear();
    face->fetchFaceTaskFisheyeInfo(false);
    EXPECT_TRUE(settled(asked + 1)) << "known";
    face->fetchFaceTaskFisheyeInfo(true);
    EXPECT_TRUE(settled(asked + 2)) << "forced";
    EXPECT_EQ(changed.size(), 0) << "the same answer changes nothing";
    // Switching the task off and on marks the known settings as stale; they are asked for once
    // more and then count as known again.
    face->setEnabled(false);
    face->setEnabled(true);
    face->fetchFaceTaskFisheyeInfo(false);
    EXPECT_TRUE(settled(asked + 3)) << "switched on again";
    face->fetchFaceTaskFisheyeInfo(false);
    EXPECT_TRUE(settled(asked + 3));
    // A newer request's answer wins; the older reply is dropped unseen.
    fisheyeAnswer(cases[1].answer);
    // Works because the settings in place are already those of the first case. If the older answer
    // were applied even briefly, the view type would go from 1 to 16 and back, and the signal
    // would be seen.
    changed.clear();
    face->fetchFaceTaskFisheyeInfo(true);
    fisheyeAnswer(cases[0].answer);
    face->fetchFaceTaskFisheyeInfo(true);
    EXPECT_TRUE(settled(asked + 5));
    EXPECT_EQ(face->faceFisheyeViewType(), 1);
    EXPECT_EQ(changed.size(), 0) << "the older answer (dewarping off) was never applied";
    // Services of other kinds never ask.
    QAiService* human = service(kEntrance, kHuman);
    ASSERT_NE(nullptr, human);
    // Even a forced call sends nothing for a service that is no face recognition, so the count
    // stays where it was.
    human->fetchFaceTaskFisheyeInfo(true);
    EXPECT_TRUE(settled(asked + 5));
    EXPECT_FALSE(human->faceFisheyeInfoReady());
    g_sim->control("DELETE", "/ai/fisheye");
}

TEST_F(AiServices, FacePicturesAreCheckedRetriedThreeTimesAndNeverLeaveTheCache)
{
    QAiService* face = service(kEntrance, kFace);
    ASSERT_NE(nullptr, face);
    const QString dir = face->getFaceCacheDirPath();
    ASSERT_FALSE(dir.isEmpty());
    QSignalSpy pictures(face, &QAiService::faceImageDownloaded);
    // On the 1000 x 1000 picture this box is 200 x 100 pixels. The kept picture is 240 x 150, so
    // the crop leaves a margin around the face.
    const QRectF box(0.4, 0.4, 0.2, 0.1);

    // A PNG is accepted and kept as JPEG; once kept, nothing is asked again.
    plantFace("r-png", encoded(QSize(1000, 1000), "PNG"));
    // The return value tells whether the picture is already in the cache. False means that it has
    // yet to come, or will not come at all; success is announced by the signal.
    EXPECT_FALSE(face->downloadFaceImage("r-png", box));
    EXPECT_FALSE(face->downloadFaceImage("r-png", box)) << "under way: not asked twice";
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 1; }, 5000));
    EXPECT_EQ(QSize(240, 150), QImage(dir + "/r-png.jpg", "JPG").size());
    EXPECT_TRUE(face->downloadFaceImage("r-png", box, 2));
    EXPECT_EQ(1, faceRequests("r-png"));

    // Three bytes, a server failure, nothing at all: three attempts each,
    // no picture, and the id is free again afterwards.
    plantFace("r-tiny", "abc");
    plantFace("r-fail", {}, true);
    // "r-missing" was never planted, so it covers the case of a server that knows nothing about
    // the result.
    for (const char* id : {"r-tiny", "r-fail", "r-missing"}) {
        EXPECT_FALSE(face->downloadFaceImage(id, box)) << id;
        ASSERT_TRUE(waitFor([&] { return faceRequests(id) == 3; }, 5000)) << id;
        // Reaching three attempts is not enough; the pause, ten times the retry delay, shows that
        // no fourth one follows.
        orvtest::pump(200);
        EXPECT_EQ(3, faceRequests(id)) << id;
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + id + ".jpg")) << id;
    }
    // A new call starts a new round of three attempts, so the count goes from 3 to 6. If the
    // failed id were still marked as under way, it would stay at 3.
    EXPECT_FALSE(face->downloadFaceImage("r-tiny", box));
    ASSERT_TRUE(waitFor([&] { return faceRequests("r-tiny") == 6; }, 5000));
    EXPECT_EQ(1, pictures.size());

    // Ids that are no plain file name never reach the server or the disk.
    for (const char* id : {"../escape", "a/b", "a\\b", "..", ".", ""}) {
        EXPECT_FALSE(face->downloadFaceImage(id, box)) << id;
        EXPECT_EQ(0, faceRequests(id)) << id;
    }
    orvtest::pump(200);
    // The place where "../escape" would have ended up: one folder above the cache.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir).absolutePath() + "/escape.jpg"));
}

TEST_F(AiServices, ServiceLeftV1AfterFailedChecksGetsEventsOnItsAiSubject)
{
    // The service is v1 only once the failed retries are over; before that its version is
    // undecided.
    ASSERT_TRUE(waitFor([] { return !record(kOld).needApiCheck; }, 15000));
    login()->subscribe(kOld, false);
    EXPECT_NE(0u, record(kOld).eventSid);
    EXPECT_EQ(0u, record(kOld).pingSid) << "a v1 service is not pinged";
    barrier();

    // v1 events arrive on the AI subject itself.
    QAiService* old = service(kParking, kOld);
    QSignalSpy humans(old, &QAiService::humanDetect);
    // The function name is "AreaIntrusion" although the service is a human detection: the objects
    // of such a message are reported through the same signal.
    publish(kOld, QJsonObject{{"function", QJsonObject{{"funcName", "AreaIntrusion"},
                                                       {"funcResult", QJsonObject{{"objects", QJsonArray{QJsonObject{
                                                                                       {"position", corners({{0, 0}, {1, 0}, {1, 1}})}}}}}}}}});
    ASSERT_TRUE(waitFor([&] { return humans.size() == 1; }, 5000));
    login()->unsubscribe(kOld, false);
}

TEST_F(AiServices, RetryDelaysDoubleFromTenSecondsToAMinute)
{
    // The timing is static and shared with the running client, so the short delays of the suite
    // are saved and put back at the end. The loop uses EXPECT and not ASSERT, so a failure in it
    // cannot skip the restoring.
    const NatsTiming saved = QArdunAutonomy::natsTiming();
    QArdunAutonomy::setNatsTiming(NatsTiming{});
    // The delay is 10000 x 2^(n-1) ms, held at 60000: the fourth retry would be 80000 and is cut.
    // Retries are numbered from 1.
    const int expected[] = {10000, 20000, 40000, 60000, 60000, 60000};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(expected[n - 1], QArdunAutonomy::apiCheckRetryDelay(quint64(n))) << n;
    QArdunAutonomy::setNatsTiming(saved);
}

TEST_F(AiServices, CameraLineAndCountingMessages)
{
    QAiService* line = service(kParking, kCamLine);
    QAiService* counter = service(kParking, kCounter);
    ASSERT_TRUE(line && counter);
    login()->subscribe(kCamLine, false);
    login()->subscribe(kCounter, true);
    ASSERT_NE(0u, record(kCamLine).eventSid);
    ASSERT_NE(0u, record(kCounter).liveSid);
    barrier();

    QSignalSpy points(line, &QAiService::detectOccurred);
    QSignalSpy starts(line, &QAiService::detectStart);
    QSignalSpy ends(line, &QAiService::detectEnd);
    // Builds a message in the cameras' own form, with a "boundingBox" of [x, y] pairs. An empty
    // box leaves the key out, as in the "stop" message, which needs no position.
    auto camLine = [](const char* action, const QJsonArray& box) {
        QJsonObject result{{"action", action}, {"objectType", "car"}, {"objectID", 5}};
        if (!box.isEmpty())
            result["boundingBox"] = box;
        return QJsonObject{{"timestamp", 9.0},
                           {"function", QJsonObject{{"funcName", "CAM_CrossLineDetection"}, {"funcResult", result}}}};
    };
    // The four corners come in no particular order. The box is taken from the smallest and largest
    // values, x 0.2 to 0.5 and y 0.1 to 0.9, so it does not depend on which corner comes first.
    const QJsonArray shuffled{QJsonArray{0.5, 0.9}, QJsonArray{0.2, 0.1}, QJsonArray{0.5, 0.1}, QJsonArray{0.2, 0.9}};
    const QJsonArray three{QJsonArray{0.5, 0.9}, QJsonArray{0.2, 0.1}, QJsonArray{0.5, 0.1}};
    publish(kCamLine, camLine("start", three)); // not four corners: dropped
    publish(kCamLine, camLine("point", shuffled));
    publish(kCamLine, camLine("start", shuffled));
    publish(kCamLine, camLine("stop", {}));
    // The "stop" is sent last, and NATS keeps the order of one publisher's messages on a subject.
    // Once it has arrived, the three before it have been handled, and the exact counts below are
    // final.
    ASSERT_TRUE(waitFor([&] { return ends.size() == 1; }, 5000));
    ASSERT_EQ(1, points.size());
    EXPECT_EQ(QRectF(QPointF(0.2, 0.1), QPointF(0.5, 0.9)), points[0][0].toRectF());
    ASSERT_EQ(1, starts.size());
    EXPECT_EQ(5, starts[0][0].toInt());
    EXPECT_EQ(5, ends[0][0].toInt());

    QAiDetectArea* hall = counter->detectArea("c1");
    ASSERT_NE(nullptr, hall);
    QSignalSpy label(hall, &QAiDetectArea::counterLabelChanged);
    // The counts stand in "zones", beside the function result, whose object list is empty. A zone
    // id that belongs to no area of the service, "nobody", is passed over. Each named counter
    // becomes one line of the label, "Today: 6".
    const QJsonObject counts{
        {"zones", QJsonArray{QJsonObject{{"zone_id", "c1"}, {"in", 4}, {"out", 2},
                                         {"rtt_settings", QJsonArray{QJsonObject{
                                                              {"setting_id", "s1"}, {"name", "Today"}, {"summary", 6}}}}},
                             QJsonObject{{"zone_id", "nobody"}, {"in", 9}, {"out", 9}}}},
        {"function", QJsonObject{{"funcName", "CrossLineCounting"}, {"funcResult", QJsonObject{{"objects", QJsonArray{}}}}}}};
    publish("task.prov2.live.xc1", counts);
    ASSERT_TRUE(waitFor([&] { return hall->inbound() == 4; }, 5000));
    EXPECT_EQ(2, hall->outbound());
    EXPECT_EQ("Today: 6", hall->counterLabel().toStdString());
    EXPECT_EQ(1, label.size());
    login()->unsubscribe(kCamLine, false);
    login()->unsubscribe(kCounter, true);
}

TEST_F(AiServices, UpdateWithoutASubjectDropsItsRecordAndServiceUntilItComesBack)
{
    // Subscribed first, so that the record is dropped while it has a user and an open
    // subscription.
    login()->subscribe(kCamLine, false);
    ASSERT_NE(0u, record(kCamLine).eventSid);
    QSignalSpy faces(ds(), &ZoltDataService::faceServiceChanged);
    QJsonArray list = serviceList();
    // The higher index goes first; removing element 0 before it would move the camera line to
    // index 1.
    list.removeAt(2); // the camera line
    list.removeAt(0); // the human detection: the face list stays as it was
    publish("update.subject", QJsonObject{{"iva_info_list", list}});
    ASSERT_TRUE(waitFor([&] { return login()->subjectInfo(kCamLine) == nullptr; }, 5000));
    EXPECT_EQ(nullptr, login()->subjectInfo(kHuman));
    EXPECT_EQ(nullptr, service(kParking, kCamLine));
    EXPECT_EQ(3, login()->aiSubjects().size());
    EXPECT_EQ(0, faces.size()) << "an unchanged face list is not announced";
    EXPECT_EQ(2, login()->humanServiceList().size());

    // Malformed lists change nothing.
    publish("update.subject", "{not json");
    publish("update.subject", "{}");
    barrier();
    pump(200);
    EXPECT_EQ(3, login()->aiSubjects().size());

    // The subject comes back with the next list, without users.
    publish("update.subject", QJsonObject{{"iva_info_list", serviceList()}});
    ASSERT_TRUE(waitFor([&] { return login()->aiSubjects().size() == 5; }, 5000));
    // The user from the start of the test was never released, yet the new record starts at 0: a
    // record that comes back is a fresh one, and users have to subscribe again.
    EXPECT_EQ(0u, record(kCamLine).userCount);
    EXPECT_EQ(0u, record(kCamLine).eventSid);
    ASSERT_NE(nullptr, service(kParking, kCamLine));
}

TEST_F(AiServices, AreaStayTakesItsTaskThresholdsAndTracksObjectsFromLiveFrames)
{
    // An area-stay service joins the list; its task is the second of the
    // server's task list, listed twice (the first entry counts).
    const char* const kStay = "iva.sub.prov4.st1";
    const QJsonArray zone{QJsonObject{{"type", "zone"}, {"zone_id", "z9"}, {"name", "Counter"}, {"side", "inside"},
                                      {"points", corners({{0, 0}, {1, 0}, {1, 1}})}}};
    QJsonObject stay = entry(kStay, "AreaStay", kEntrance, "2.4.0", zone);
    QJsonObject data = stay["data"].toObject();
    // Links the service to the task list that main() puts into the scenario. There "task-7"
    // appears twice, with dwell times 10 and 77, and the 10 below shows that the first entry is
    // used.
    data["optional_identifier"] = "task-7";
    stay["data"] = data;
    QJsonArray list = serviceList();
    list.append(stay);
    publish("update.subject", QJsonObject{{"iva_info_list", list}});
    ASSERT_TRUE(waitFor([&] { return service(kEntrance, kStay) != nullptr; }, 5000));
    QAiService* s = service(kEntrance, kStay);
    // The thresholds come from a separate answer, so the service can exist for a while before they
    // are set.
    ASSERT_TRUE(waitFor([&] { return s->dwellTime() == 10; }, 5000));
    EXPECT_EQ(3, s->gracePeriod());
    EXPECT_EQ(5, s->cooldownPeriod());
    QAiDetectArea* area = s->detectArea("z9");
    ASSERT_NE(nullptr, area);

    login()->subscribe(kStay, true);
    ASSERT_NE(0u, record(kStay).liveSid);
    barrier();
    QSignalSpy detected(s, &QAiService::areaStayDetect);
    QSignalSpy listChanged(s, &QAiService::stayObjectsChanged);
    QSignalSpy areasChanged(s, &QAiService::detectAreasChanged);
    auto object = [](const char* id, bool inside, const QJsonArray& position, int ms, bool alerted,
                     const char* zoneId) {
        // Without a zone id the object has no "insideZones" at all, the form of an object that is
        // in no zone.
        QJsonObject o{{"objectId", id}, {"isInsidePolygon", inside}, {"position", position}};
        if (zoneId)
            o["insideZones"] = QJsonArray{QJsonObject{{"accumulatedTimeMs", ms}, {"isAlerted", alerted}, {"zoneId", zoneId}}};
        return o;
    };
    // A frame's change comes through the NATS link and a queued hand-off,
    // which a loaded machine can hold for seconds: the wait for one is long.
    // A frame that must change nothing is watched for a short while only.
    auto frame = [&](double timestamp, const QJsonArray& objects, int waitMs = 10000) {
        // Counts both signals together, since a frame may change the list, report an object
        // inside, or both. The result says whether the frame caused anything at all, and the empty
        // frame near the end expects false.
        const int before = listChanged.size() + detected.size();
        publish("task.prov4.live.st1",
                QJsonObject{{"timestamp", timestamp},
                            {"function", QJsonObject{{"funcName", "AreaStay"},
                                                     {"funcResult", QJsonObject{{"objects", objects}}}}}});
        barrier();
        return waitFor([&] { return listChanged.size() + detected.size() > before; }, waitMs);
    };
    const QJsonArray box = corners({{0.1, 0.2}, {0.3, 0.2}, {0.3, 0.6}, {0.1, 0.6}});
    // Not alerted first, alerted second: the zone is alerted either way. Two
    // corners give no box, but the object is still tracked and reported.
    ASSERT_TRUE(frame(1.0, QJsonArray{object("a", true, box, 5000, false, "z9"),
                                      object("b", true, corners({{0.5, 0.5}, {0.6, 0.6}}), 20000, true, "z9"),
                                      object("", true, box, 1, true, "z9"), object("c", false, box, 0, false, nullptr)}));
    // Four objects were sent. The one with an empty id is dropped, which leaves "a", "b" and "c";
    // "c" is outside, so it is tracked but not reported.
    ASSERT_EQ(3, s->stayObjects().size());
    ASSERT_EQ(2, detected.size()); // the inside ones
    EXPECT_EQ("a", detected[0][0].toString().toStdString());
    EXPECT_EQ(QRectF(QPointF(0.1, 0.2), QPointF(0.3, 0.6)), detected[0][1].toRectF());
    // Progress is the time in the zone over the dwell time: 5000 ms of 10 s is 0.5. For "b", 20000
    // ms would be 2.0 and is held at 1.0, while the plain milliseconds are passed on unchanged.
    EXPECT_DOUBLE_EQ(0.5, detected[0][3].toDouble());
    EXPECT_TRUE(detected[1][1].toRectF().isNull());
    EXPECT_TRUE(detected[1][2].toBool());
    EXPECT_DOUBLE_EQ(1.0, detected[1][3].toDouble()); // past the dwell time
    EXPECT_EQ(20000, detected[1][4].toInt());
    EXPECT_TRUE(area->isAlerted());
    EXPECT_EQ(1, areasChanged.size());
    // Kept to prove in the following frames that an object is updated in place. QML and other
    // holders of the pointer rely on that for as long as the object stays in the list.
    QAiStayObject* a = s->stayObjects().front();
    EXPECT_EQ(1.0, a->timestamp());

    // QML reads every property of the service and of a stay object.
    {
        // Engine, component and root object are declared in this order so that they are destroyed
        // in reverse: what QML created has to go before its engine.
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("service", s);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nQtObject {\n"
                          "  function read(o, names) { var out = {}; for (var i = 0; i < names.length; ++i)"
                          " out[names[i]] = o[names[i]]; return out }\n"
                          "  property int stays: service.stayObjects.length\n"
                          "  property var first: service.stayObjects[0]\n}\n",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(3, root->property("stays").toInt());
        ASSERT_EQ(a, root->property("first").value<QObject*>());
        for (QObject* o : {static_cast<QObject*>(s), static_cast<QObject*>(a)}) {
            const QMetaObject* mo = o->metaObject();
            QStringList names;
            // Starts after QObject's own properties, so objectName is left out and a property
            // added to either class is covered without a change here.
            for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
                names << QString::fromLatin1(mo->property(i).name());
            QVariant values;
            // Functions declared in QML take and return QVariant, so the object and the list of
            // names have to be wrapped for the call to be found.
            ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "read", Q_RETURN_ARG(QVariant, values),
                                                  Q_ARG(QVariant, QVariant::fromValue(o)), Q_ARG(QVariant, QVariant(names))));
            const QVariantMap read = values.toMap();
            for (const QString& name : names) {
                ASSERT_TRUE(read.contains(name)) << name.toStdString();
                const QVariant cpp = o->property(name.toLatin1());
                // A QRectF has no conversion to text, so it is compared as a rectangle. Values
                // that convert to text are compared that way; the rest are only required to be
                // readable.
                if (cpp.metaType().id() == QMetaType::QRectF) {
                    EXPECT_EQ(cpp.toRectF(), read.value(name).toRectF()) << name.toStdString();
                } else if (cpp.canConvert<QString>()) {
                    EXPECT_EQ(cpp.toString(), read.value(name).toString()) << name.toStdString();
                }
            }
        }
        // The parent of a stay object is its service, and it can be reached from the object QML
        // holds.
        EXPECT_EQ(10, root->property("first").value<QObject*>()->parent()->property("dwellTime").toInt());
    }

    // "a" goes outside, the others are gone: the zone is quiet again.
    detected.clear();
    ASSERT_TRUE(frame(2.0, QJsonArray{object("a", false, box, 5500, false, "z9")}));
    // "b" and "c" are missing from this frame and are removed at once, and with "b" goes the
    // zone's only alert.
    ASSERT_EQ(1, s->stayObjects().size());
    EXPECT_EQ(a, s->stayObjects().front()); // the same object
    // Leaving is stamped with the time of the frame in which the object was first outside. Coming
    // back, in the next frame, sets it to 0 again.
    EXPECT_EQ(2.0, a->leaveTimestamp());
    EXPECT_EQ(0, detected.size());
    EXPECT_FALSE(area->isAlerted());
    EXPECT_EQ(2, areasChanged.size());
    ASSERT_TRUE(frame(3.0, QJsonArray{object("a", true, box, 6000, false, "z9")}));
    EXPECT_EQ(0.0, a->leaveTimestamp());
    EXPECT_EQ(1, detected.size());

    // An empty frame removes everything; a second one changes nothing.
    listChanged.clear();
    ASSERT_TRUE(frame(4.0, QJsonArray{}));
    EXPECT_TRUE(s->stayObjects().isEmpty());
    EXPECT_EQ(1, listChanged.size());
    EXPECT_FALSE(frame(5.0, QJsonArray{}, 2000));
    EXPECT_EQ(1, listChanged.size());

    // The user is released while the service still exists; afterwards the usual list is restored
    // for the next test.
    login()->unsubscribe(kStay, true);
    publish("update.subject", QJsonObject{{"iva_info_list", serviceList()}});
    ASSERT_TRUE(waitFor([&] { return service(kEntrance, kStay) == nullptr; }, 5000));
}

// Streams `count` simulator frames of an AI task of `kind` on `subject`.
void stream(const QString& subject, const char* kind, int count, const QJsonObject& options = {})
{
    // Unlike publish(), which sends one given message, this lets the simulator make up the frames
    // itself, 50 a second, with `options` steering the story they tell.
    const QJsonObject body{{"server", "nvr1"}, {"subject", subject}, {"kind", kind},
                           {"rate", 50},       {"count", count},     {"options", options}};
    const std::string reply = g_sim->control("POST", "/nats/stream", QJsonDocument(body).toJson().toStdString());
    // Requires that all frames went out. The text is searched as it stands, with one blank after
    // the colon, so it depends on how the simulator formats its reply.
    ASSERT_NE(std::string::npos, reply.find(QString("\"published\": %1").arg(count).toStdString())) << reply;
}

TEST_F(AiServices, SimulatorFramesOfCountingAndAreaStayTasksAndALocalFaceCrop)
{
    // A stay service of task-7 (dwell time 10 s) and a face service on the
    // server's own machine join the list.
    const char* const kStay = "iva.sub.prov5.st2";
    const char* const kLocalFace = "iva.sub.prov6.fr6";
    QJsonObject stay = entry(kStay, "AreaStay", kEntrance, "2.4.0",
                             QJsonArray{QJsonObject{{"type", "zone"}, {"zone_id", "z1"}, {"name", "Desk"},
                                                    {"side", "inside"}, {"points", corners({{0, 0}, {1, 0}, {1, 1}})}}});
    QJsonObject data = stay["data"].toObject();
    data["optional_identifier"] = "task-7";
    stay["data"] = data;
    QJsonObject localFace = entry(kLocalFace, "FaceRecognition", kEntrance, "2.2");
    data = localFace["data"].toObject();
    // The loopback address makes the service count as running on the server's own machine, which
    // sameMachine() confirms below and which the local crop depends on.
    data["address"] = "127.0.0.1";
    localFace["data"] = data;
    QJsonArray list = serviceList();
    list.append(stay);
    list.append(localFace);
    publish("update.subject", QJsonObject{{"iva_info_list", list}});
    ASSERT_TRUE(waitFor([&] { return service(kEntrance, kStay) && service(kEntrance, kLocalFace); }, 5000));
    QAiService* s = service(kEntrance, kStay);
    ASSERT_TRUE(waitFor([&] { return s->dwellTime() == 10; }, 5000));
    QAiDetectArea* desk = s->detectArea("z1");
    ASSERT_NE(nullptr, desk);

    // Counting: the counts and the named counters rise frame by frame; the
    // label changes with every frame, the set of counters only once.
    QAiService* counter = service(kParking, kCounter);
    ASSERT_NE(nullptr, counter);
    QAiDetectArea* hall = counter->detectArea("c1");
    ASSERT_NE(nullptr, hall);
    login()->subscribe(kCounter, true);
    login()->subscribe(kStay, true);
    barrier();
    QSignalSpy labels(hall, &QAiDetectArea::counterLabelChanged);
    // Three frames, so the values below are those of the last one. The label changes three times
    // because the counts differ from frame to frame.
    stream("task.prov2.live.xc1", "CrossLineCounting", 3, QJsonObject{{"first_step", 1}});
    ASSERT_TRUE(waitFor([&] { return hall->inbound() == 6; }, 5000)) << hall->inbound();
    EXPECT_EQ(3, hall->outbound());
    EXPECT_EQ("Today: 6\nWeek: 16", hall->counterLabel().toStdString());
    EXPECT_EQ(3, labels.size());

    // Area stay: o1 enters at frame 1, stays 4 s more a frame, passes the
    // dwell time at frame 4 (alerted) and leaves at frame 6; o2 stays outside.
    QSignalSpy detected(s, &QAiService::areaStayDetect);
    QSignalSpy deskAlerts(desk, &QAiDetectArea::isAlertedChanged);
    // Seven frames, numbered from 0. With 4000 ms more each time, o1 has 0, 4000, 8000, 12000 and
    // 16000 ms in frames 1 to 5, which gives progress 0, 0.4, 0.8 and then 1.0 twice. Frame 6
    // finds it outside, so there are five reports.
    stream("task.prov5.live.st2", "AreaStay", 7,
           QJsonObject{{"stay_step_ms", 4000}, {"dwell_ms", 10000}, {"leave_step", 6}, {"timestamp", 0}});
    // Five reports are complete one frame before o1 leaves. Waiting for the alert to go off as
    // well, its second change, makes sure that the last frame has been handled.
    ASSERT_TRUE(waitFor([&] { return detected.size() == 5 && !desk->isAlerted() && deskAlerts.size() == 2; }, 5000))
        << detected.size() << " " << deskAlerts.size();
    const double progress[] = {0, 0.4, 0.8, 1.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("o1", detected[i][0].toString().toStdString());
        EXPECT_DOUBLE_EQ(progress[i], detected[i][3].toDouble()) << i;
        EXPECT_EQ(i >= 3, detected[i][2].toBool()) << i;
    }
    // o1 stays in the list after leaving, because the frames still contain it; its time in the
    // zone is back at 0.
    ASSERT_EQ(2, s->stayObjects().size());
    EXPECT_FALSE(s->stayObjects()[0]->isInsidePolygon());
    EXPECT_EQ(0, s->stayObjects()[0]->accumulatedTimeMs());

    // A recognition with a result path on the server's machine is cropped
    // from the local file; nothing is asked of the server.
    QAiService* local = service(kEntrance, kLocalFace);
    ASSERT_TRUE(local->sameMachine());
    QTemporaryDir dir;
    const QString result = dir.filePath("result.jpg");
    ASSERT_TRUE(QImage::fromData(encoded(QSize(1000, 1000), "JPG")).save(result));
    // A picture already in the cache is not made again, so one left by an earlier run would keep
    // the signal from coming. "bench-0" is the result id the simulator gives to its first
    // recognition.
    QFile::remove(local->getFaceCacheDirPath() + "/bench-0.jpg");
    // This face service starts undecided like the other one, and the frames below go to its v2
    // event subject.
    ASSERT_TRUE(waitFor([&] { return record(kLocalFace).useV2; }, 10000));
    login()->subscribe(kLocalFace, false);
    barrier();
    QSignalSpy pictures(local, &QAiService::faceImageDownloaded);
    QSignalSpy starts(local, &QAiService::recognizedFaceDetectStart);
    stream("task.prov6.event.fr6", "FaceRecognition", 1, QJsonObject{{"resultPath", result}});
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 1; }, 5000));
    ASSERT_EQ(1, starts.size());
    EXPECT_EQ(QAiService::faceCropRect(starts[0][6].toRectF(), QSize(1000, 1000)).size(),
              QImage(local->getFaceCacheDirPath() + "/bench-0.jpg", "JPG").size());
    // The recognition names a file on this machine, so the picture is cut from it and the server
    // is not asked.
    EXPECT_EQ(0, faceRequests("bench-0"));

    login()->unsubscribe(kLocalFace, false);
    login()->unsubscribe(kStay, true);
    login()->unsubscribe(kCounter, true);
    publish("update.subject", QJsonObject{{"iva_info_list", serviceList()}});
    ASSERT_TRUE(waitFor([&] { return service(kEntrance, kStay) == nullptr; }, 5000));
}

} // namespace

int main(int argc, char** argv)
{
    // Holds the scenario file and removes it when it goes out of scope, so it has to live until
    // the tests are over.
    QTemporaryDir dir;
    const QString path = orvtest::writeNatsScenario(dir.path(), [](QJsonObject& server) {
        server["iva_info_list"] = serviceList();
        // The wanted task is neither first nor unique: the lookup has to go by id, past "other",
        // and stop at the first "task-7" rather than the second.
        server["ai_tasks"] = QJsonArray{
            QJsonObject{{"task_id", "other"}, {"dwell_time", 99}},
            QJsonObject{{"task_id", "task-7"}, {"dwell_time", 10}, {"grace_period", 3}, {"cooldown_period", 5}},
            QJsonObject{{"task_id", "task-7"}, {"dwell_time", 77}}};
        // Arrays and objects are copies here, so each changed camera is put back into the array
        // and the array into the server.
        QJsonArray cameras = server["cameras"].toArray();
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            QJsonObject c = cameras[i].toObject();
            // Cameras are picked by name and given the guids that the service list uses. Without
            // this the services would refer to channels that do not exist; the other cameras keep
            // their own guids.
            if (c["name"] == "Entrance")
                c["guid"] = kEntrance;
            if (c["name"] == "Parking")
                c["guid"] = kParking;
            cameras[i] = c;
        }
        server["cameras"] = cameras;
    });
    // Ends with an exit code of its own before any test runs, since there would be no scenario to
    // start the simulator with.
    if (path.isEmpty())
        return 2;
    // The temporary string behind the path lives until this whole call has returned, so the
    // pointer stays valid for the entire run.
    return orvtest::runDataServiceTests(argc, argv, path.toStdString().c_str(), g_sim);
}
