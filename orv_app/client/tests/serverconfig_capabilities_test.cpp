// Event and camera capabilities and the camera lists made of them, over the
// real data service signed in to the simulator's demo server (nvr1, four
// cameras): the two halves merged into one cache, the dual fetch with its
// halves in either order, a failed half, an err_code refusal (never merged),
// overlapping dual fetches, a clear between replies, the forced refresh, and
// a logout that empties the cache and drops the ended session's replies.
#include "dataservice_testsupport.h"
#include "serverconfig_testsupport.h"

#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using cfgtest::waitForCount;
using orvtest::pump;
using orvtest::waitFor;

namespace {

// Empty until main passes it to runConfigTests. The tests share this one simulator, so a rule or
// fault that one of them sets stays in force until it is deleted, which is why SetUp deletes all
// three kinds.
std::unique_ptr<orvsim::Simulator> g_sim;
const QString kCaps = QStringLiteral("/apis/zcapabilities.cgi");

// The service is a single shared instance, so its session and capability cache carry over from one
// test to the next. SetUp relies on the first and clears the second.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Sets what the simulator answers to capability requests. The tests post three members:
// "capabilities" for the event half's data, "camera_capabilities" for the camera half's, and
// "refuse" to make a named half fail. A DELETE on the same path drops the rules and the recorded
// requests.
void eventRules(const QJsonObject& body)
{
    g_sim->control("POST", "/event-rules", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The acts of the capability requests nvr1 recorded, oldest first.
QStringList capabilityActs()
{
    QStringList acts;
    // The record starts at the last DELETE of /event-rules, so the session's own requests, made
    // before SetUp's second DELETE, are not counted. The act is read back from the query string of
    // each request.
    for (const QJsonValue& v : cfgtest::recorded(*g_sim, "nvr1", kCaps, "/event-rules"))
        acts << QUrlQuery(v.toObject().value("query").toString()).queryItemValue("act");
    return acts;
}

// Holds back nvr1's next answer to `act` by `seconds`.
void slowAct(const char* act, double seconds)
{
    // The query match ties the delay to one act, so the other half of a dual fetch answers at its
    // normal speed. With count 1 the fault is used up by a single answer, and a later fetch of the
    // same act is not delayed.
    const QJsonObject fault{{"kind", "slow"},   {"delay", seconds},          {"count", 1},
                            {"server", "nvr1"}, {"path", "/orvpro" + kCaps}, {"query", QJsonObject{{"act", act}}}};
    g_sim->control("POST", "/faults", QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
}

// The channel ids of nvr1 in channel order.
QStringList cameraIds()
{
    QList<QArdunChannel*> channels = ds()->channelTable().values();
    // Sorting by channel index makes the result independent of the table's own order. The tests
    // name cameras by position in this list, and the expected camera lists are written in the same
    // order.
    std::sort(channels.begin(), channels.end(),
              [](QArdunChannel* a, QArdunChannel* b) { return a->channelIndex() < b->channelIndex(); });
    QStringList ids;
    for (QArdunChannel* c : channels)
        ids << c->channelID();
    return ids;
}

// Gives each test a signed-in service with an empty capability cache and a simulator without
// leftover rules. It also checks after each test that the requests went over the expected
// transport.
class CapabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/faults");
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/camera-config");
        // Taken before the sign-in, so that the transport check in TearDown covers the sign-in's
        // requests as well as the test's own.
        m_requestsBefore = cfgtest::requestCount(*g_sim);
        // Signing in is skipped while an earlier test's session is still usable. After a test that
        // logged out, a new session is made here; if that fails, the fatal assertion keeps the
        // test body from running.
        if (!ds()->quickDataReady()) {
            ASSERT_TRUE(cfgtest::signIn(*g_sim, 4));
        }
        // A reused session still holds what the previous test fetched. Without this clear, a check
        // that a key is present could pass on old data.
        ds()->clearCameraCapabilityCache();
        // The session's own requests are not this test's.
        g_sim->control("DELETE", "/event-rules");
    }
    void TearDown() override
    {
        g_sim->control("DELETE", "/faults");
        // Runs the event loop briefly so that work still pending is handled before the requests
        // are compared.
        pump(100);
        int matching = 0;
        EXPECT_EQ(cfgtest::transportMismatches(*g_sim, m_requestsBefore, &matching), QStringList())
            << "requests over the other transport";
        // An empty mismatch list also results when no request was seen at all. The matches are
        // therefore added up over the suite, and TearDownTestSuite requires at least one.
        s_matching += matching;
    }
    static void TearDownTestSuite()
    {
        EXPECT_GT(s_matching, 0) << "no request reached nvr1 over the program's transport";
    }

    int m_requestsBefore = 0;
    // Static because the total must outlive the fixture object, which GoogleTest creates anew for
    // each test.
    static inline int s_matching = 0;
};

} // namespace

TEST_F(CapabilityTest, DualFetchMergesBothHalvesIntoOneCache)
{
    ZoltDataService* s = ds();
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    QSignalSpy both(s, &ZoltDataService::capabilitiesFetched);
    s->fetchCapabilities();
    ASSERT_TRUE(waitForCount(both, 1));
    // The wait above ends at the first signal. The extra 200 ms give an unwanted second completion
    // time to arrive before the exact counts are checked.
    pump(200);
    EXPECT_EQ(both.count(), 1);
    EXPECT_TRUE(both.at(0).at(0).toBool());
    EXPECT_EQ(event.count(), 1);
    EXPECT_EQ(camera.count(), 1);
    // The two halves are sent together, without waiting for each other, so
    // the server may see either first.
    QStringList acts = capabilityActs();
    std::sort(acts.begin(), acts.end());
    EXPECT_EQ(acts, (QStringList{"get_camera_capability", "get_event_capability"}));
    for (const QJsonValue& v : cfgtest::recorded(*g_sim, "nvr1", kCaps, "/event-rules"))
        EXPECT_EQ(v.toObject().value("authorization").toString(), QString()) << "rule A to the login server";
    const QJsonObject cache = s->capabilityCache();
    EXPECT_TRUE(cache.contains("camera_motion")) << "event half";
    EXPECT_TRUE(cache.contains("pre_recording")) << "event half";
    EXPECT_TRUE(cache.contains("cameraControl")) << "camera half";

    // A later reply replaces a key either half carried; other keys stay.
    const QString g = cameraIds().at(0);
    // The same key is given one camera by the event half and an empty array by the camera half, so
    // the cached value shows which reply was merged last.
    const QJsonArray inputs{QJsonObject{{"guids", QJsonArray{g}}}};
    eventRules(QJsonObject{{"capabilities", QJsonObject{{"alarm_input", inputs}}},
                           {"camera_capabilities", QJsonObject{{"alarm_input", QJsonArray()}}}});
    s->fetchEventCapability();
    // The event reply must be in before the camera half is requested. If both were under way at
    // once, either could be merged last and the next two checks would depend on timing. The count
    // is 2 because the dual fetch already gave one signal.
    ASSERT_TRUE(waitForCount(event, 2));
    EXPECT_TRUE(s->hasCapabilityCamera("alarm_input"));
    s->fetchCameraCapability();
    ASSERT_TRUE(waitForCount(camera, 2));
    EXPECT_FALSE(s->hasCapabilityCamera("alarm_input")) << "the camera half's later value won";
    EXPECT_TRUE(s->capabilityCache().contains("cameraControl"));
}

TEST_F(CapabilityTest, HalvesInEitherOrderAndAFailedHalf)
{
    ZoltDataService* s = ds();
    // Each pass delays one half by 0.8 s, so the other is sure to finish first. Between them the
    // two passes cover both orders of arrival.
    for (const char* slow : {"get_event_capability", "get_camera_capability"}) {
        SCOPED_TRACE(slow);
        s->clearCameraCapabilityCache();
        QStringList order;
        // The connections belong to this object and end with it. It is declared after the list, so
        // it is destroyed first, and no later signal can write to a list that is gone.
        QObject ctx;
        QObject::connect(s, &ZoltDataService::eventCapabilityFetched, &ctx, [&](bool) { order << "event"; });
        QObject::connect(s, &ZoltDataService::cameraCapabilityFetched, &ctx, [&](bool) { order << "camera"; });
        QObject::connect(s, &ZoltDataService::capabilitiesFetched, &ctx,
                         [&](bool ok) { order << (ok ? "both true" : "both false"); });
        slowAct(slow, 0.8);
        s->fetchCapabilities();
        ASSERT_TRUE(waitFor([&] { return order.size() == 3; }, 10000)) << order.join(',').toStdString();
        // With get_event_capability slowed, the expected order is camera, event, both true; with
        // get_camera_capability slowed, it is event, camera, both true. The combined signal comes
        // last in either case, after the signals of both halves.
        const QString first = QString::fromLatin1(slow) == "get_event_capability" ? "camera" : "event";
        EXPECT_EQ(order, (QStringList{first, first == "camera" ? "event" : "camera", "both true"}));
    }

    // The camera half fails: the dual fetch reports false, the event half's
    // keys are merged all the same.
    s->clearCameraCapabilityCache();
    eventRules({{"refuse", QJsonObject{{"camera_capability", "fail"}}}});
    QSignalSpy both(s, &ZoltDataService::capabilitiesFetched);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    s->fetchCapabilities();
    ASSERT_TRUE(waitForCount(both, 1));
    EXPECT_FALSE(both.at(0).at(0).toBool());
    // Reading the first camera signal without a separate wait is sound because the combined signal
    // follows those of both halves, as the loop above checks.
    EXPECT_FALSE(camera.at(0).at(0).toBool());
    EXPECT_TRUE(s->capabilityCache().contains("camera_motion"));
    EXPECT_FALSE(s->capabilityCache().contains("cameraControl"));
}

// A refusal is no data: a non-zero err_code fails and merges nothing, and
// the judgement's keys of a successful reply stay out of the cache.
TEST_F(CapabilityTest, ErrCodeRepliesAreNotMergedAndEmptyRepliesFail)
{
    ZoltDataService* s = ds();
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    s->fetchEventCapability();
    ASSERT_TRUE(waitForCount(event, 1));
    // Each refusal below is compared with this whole snapshot, which shows that a failed reply
    // neither adds, changes nor removes a key. It must not be empty, or a reply that wiped the
    // cache would go unnoticed.
    const QJsonObject before = s->capabilityCache();
    ASSERT_FALSE(before.isEmpty());

    struct Case {
        QJsonValue capabilities; // the event half's answer (before the simulator's pre_recording)
        const char* refuse;      // or a refusal mode
    };
    const Case cases[] = {
        {QJsonValue(), "error"},  // {"err_code": 1, "err_str": ...}
        {QJsonValue(), "empty"},  // empty body
        {QJsonValue(), "garbage"}, // not JSON
        {QJsonValue(), "fail"},   // HTTP 500
    };
    int n = 1;
    for (const Case& c : cases) {
        eventRules({{"refuse", QJsonObject{{"event_capability", c.refuse}}}});
        // The second argument forces the refresh, which sends get_event_capability_nocache instead
        // of get_event_capability.
        s->fetchEventCapability(QString(), true);
        ASSERT_TRUE(waitForCount(event, ++n)) << c.refuse;
        EXPECT_FALSE(event.last().at(0).toBool()) << c.refuse;
        EXPECT_EQ(s->capabilityCache(), before) << c.refuse;
    }
    // An empty refuse object ends the last refusal mode, so the replies that follow carry data
    // again.
    eventRules({{"refuse", QJsonObject{}}});

    // err_code 0 with its texts beside data: the data merges, the texts do not.
    const QString g = cameraIds().at(1);
    eventRules({{"capabilities",
                 QJsonObject{{"err_code", 0}, {"err_str", ""}, {"error", "none"}, {"iva_crossline", QJsonArray{g}}}}});
    s->fetchEventCapability(QString(), true);
    ASSERT_TRUE(waitForCount(event, ++n));
    EXPECT_TRUE(event.last().at(0).toBool());
    const QJsonObject after = s->capabilityCache();
    EXPECT_TRUE(after.contains("iva_crossline"));
    for (const char* key : {"err_code", "err_str", "error"})
        EXPECT_FALSE(after.contains(key)) << key;

    // An object whose only member is a non-zero err_code: a failure.
    eventRules({{"capabilities", QJsonObject{{"err_code", 1}}}});
    // The error now comes as ordinary JSON data and not through a refusal mode, so the object is
    // not empty when it is judged. The non-zero code alone has to make it a failure.
    s->fetchEventCapability(QString(), true);
    ASSERT_TRUE(waitForCount(event, ++n));
    EXPECT_FALSE(event.last().at(0).toBool());
    EXPECT_FALSE(s->capabilityCache().contains("err_code"));
}

TEST_F(CapabilityTest, ForcedRefreshAndDefaultOverloads)
{
    ZoltDataService* s = ds();
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    // Calling by name through the meta-object works only if the method is invokable with exactly
    // the arguments given. No argument, one argument and two arguments are separate signatures, so
    // each form is called once.
    ASSERT_TRUE(QMetaObject::invokeMethod(s, "fetchEventCapability"));
    ASSERT_TRUE(QMetaObject::invokeMethod(s, "fetchEventCapability", Q_ARG(QString, QString())));
    ASSERT_TRUE(QMetaObject::invokeMethod(s, "fetchEventCapability", Q_ARG(QString, QString()), Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(s, "fetchCameraCapability"));
    ASSERT_TRUE(waitForCount(event, 3));
    ASSERT_TRUE(waitForCount(camera, 1));
    QStringList acts = capabilityActs();
    std::sort(acts.begin(), acts.end());
    // All four calls reach the server, even though they are made without waiting for one another.
    // Only the call with true as its second argument uses the nocache act; leaving the argument
    // out means no forced refresh.
    EXPECT_EQ(acts, (QStringList{"get_camera_capability", "get_event_capability", "get_event_capability",
                                 "get_event_capability_nocache"}));
}

TEST_F(CapabilityTest, OverlappingDualFetchesAndAClearBetweenReplies)
{
    ZoltDataService* s = ds();
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    QSignalSpy both(s, &ZoltDataService::capabilitiesFetched);
    // Two dual fetches before any reply: the first replies fire both pairs
    // of listeners (two completions), the second replies none.
    s->fetchCapabilities();
    s->fetchCapabilities();
    // Each request reports its own reply, so two dual fetches give two event and two camera
    // signals. The pause that follows would let a third or fourth completion show itself.
    ASSERT_TRUE(waitForCount(event, 2));
    ASSERT_TRUE(waitForCount(camera, 2));
    pump(200);
    EXPECT_EQ(both.count(), 2);

    // A clear after the event reply: that dual fetch never completes; the
    // camera reply still merges into the emptied cache.
    both.clear();
    // The counts restart from zero, so the waits below cannot be satisfied by signals of the first
    // two fetches.
    event.clear();
    camera.clear();
    slowAct("get_camera_capability", 0.8);
    s->fetchCapabilities();
    // The clear has to fall between the two replies: the event half is already merged, while the
    // camera half is held back for 0.8 s.
    ASSERT_TRUE(waitForCount(event, 1));
    s->clearCameraCapabilityCache();
    EXPECT_TRUE(s->capabilityCache().isEmpty());
    ASSERT_TRUE(waitForCount(camera, 1, 10000));
    pump(200);
    EXPECT_EQ(both.count(), 0);
    EXPECT_TRUE(s->capabilityCache().contains("cameraControl"));
    // The event half's keys went with the clear and are not brought back. What the cache holds now
    // comes from the camera reply alone.
    EXPECT_FALSE(s->capabilityCache().contains("camera_motion"));
}

// Logging out empties the cache and the dual fetch; replies the ended
// session asked for merge nothing and complete no dual fetch.
TEST_F(CapabilityTest, LogoutEmptiesTheCacheAndDropsTheEndedSessionsReplies)
{
    ZoltDataService* s = ds();
    QSignalSpy both(s, &ZoltDataService::capabilitiesFetched);
    s->fetchCapabilities();
    ASSERT_TRUE(waitForCount(both, 1));
    ASSERT_FALSE(s->capabilityCache().isEmpty());
    s->logout();
    // Checked straight after the call, with no event loop run in between: the cache must already
    // be empty when logout returns.
    EXPECT_TRUE(s->capabilityCache().isEmpty());
    EXPECT_TRUE(s->getCamerasByCapability("camera_motion").isEmpty());

    ASSERT_TRUE(cfgtest::signIn(*g_sim, 4));
    g_sim->control("DELETE", "/event-rules");
    both.clear();
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    // Both halves are held back so that neither reply can arrive before the session's data is
    // cleared below.
    slowAct("get_event_capability", 0.8);
    slowAct("get_camera_capability", 0.8);
    s->fetchCapabilities();
    // Lets the requests go out while the session still exists. At 100 ms it is well short of the
    // 0.8 s delay, so the replies are still outstanding when clearData runs.
    pump(100);
    s->clearData();
    // The signals of both halves still fire for the ended session. Waiting for them proves that
    // the replies have come in, so an empty cache afterwards means they were dropped and not
    // merely late.
    ASSERT_TRUE(waitForCount(event, 1, 10000));
    ASSERT_TRUE(waitForCount(camera, 1, 10000));
    pump(200);
    EXPECT_TRUE(s->capabilityCache().isEmpty()) << "the ended session's replies are not merged";
    EXPECT_EQ(both.count(), 0);
    s->logout();
}

// One node as "guid|name|type|manual|metadata JSON", children after " > ".
QString render(const QVariant& v)
{
    const QVariantMap n = v.toMap();
    // QJsonObject keeps its keys sorted, so the metadata text has a fixed order, such as "index"
    // before "outputType". The expected strings below must be written in that order.
    QString out = QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(n.value("guid").toString(), n.value("name").toString(), n.value("type").toString(),
                           n.value("manual").toBool() ? "manual" : "-",
                           QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(n.value("metadata").toMap()))
                                                 .toJson(QJsonDocument::Compact)));
    EXPECT_FALSE(n.value("disabled").toBool());
    // The seven members are guid, name, type, manual, metadata, disabled and children. The count
    // makes an added or missing member fail here, although disabled is not part of the text.
    EXPECT_EQ(n.size(), 7) << out.toStdString();
    for (const QVariant& c : n.value("children").toList())
        out += " > " + render(c);
    return out;
}

QStringList renderAll(const QVariantList& nodes)
{
    QStringList out;
    for (const QVariant& n : nodes)
        out << render(n);
    return out;
}

TEST_F(CapabilityTest, CameraListsByCapabilityTable)
{
    ZoltDataService* s = ds();
    const QStringList c = cameraIds();
    ASSERT_EQ(c.size(), 4);
    auto name = [&](int i) { return s->getChannel(c[i])->displayName(); };
    // Builds the text that render gives for a camera without children. Expected sub-nodes are
    // appended to it with " > ".
    auto cam = [&](int i, const char* meta = "{}", bool manual = false) {
        return QStringLiteral("%1|%2|camera|%3|%4").arg(c[i], name(i), manual ? "manual" : "-", meta);
    };

    // Not loaded: nothing is listed and nothing greyed out.
    EXPECT_TRUE(s->getCamerasByCapability("event_recording").isEmpty());
    // While the cache is empty this query answers true although the list is empty. Once data is
    // loaded, a key without cameras gives false, as the table of queries below shows.
    EXPECT_TRUE(s->hasCapabilityCamera("iva_crossline"));

    // The entries mix the shapes a reply may use: a bare guid, an object with "guid", and an
    // object with a "guids" list that itself holds either form. Values that name no camera, such
    // as 7 and the empty string under camera_motion, must add no node.
    const QJsonObject caps{
        {"alarm_output", QJsonArray{QJsonObject{{"guid", c[1]},
                                                {"output_type", QJsonArray{QJsonObject{{"index", 9}, {"type", 2}},
                                                                           QJsonObject{{"index", 10}, {"type", 3}}}}},
                                    QJsonObject{{"guid", c[0]}, {"output_type", QJsonArray{}}}}},
        {"camera_motion", QJsonArray{c[2], QJsonObject{{"guid", c[0]}}, 7, ""}},
        {"orv_motion", QJsonObject{{"guids", QJsonArray{c[0]}}}},
        {"cameraControl",
         QJsonArray{QJsonObject{{"guids", QJsonArray{QJsonObject{{"guid", c[1]},
                                                                 {"support_preset_points", true},
                                                                 {"preset_points", QJsonArray{QJsonObject{{"name", "Door"}, {"index", 3}},
                                                                                              QJsonObject{{"name", "Gate"}}}}},
                                                     QJsonObject{{"guid", c[2]}, {"support_preset_points", false}}}}}}},
        {"alarm_input", QJsonArray{QJsonObject{{"guids", QJsonArray{c[0], QJsonObject{{"guid", c[1]}, {"status", "closed"}}}}},
                                   QJsonObject{{"guids", QJsonArray{QJsonObject{{"guid", c[1]}, {"status", ""}}}}}}},
        {"digital_input", QJsonArray{0, 1, 10, "3", QJsonObject{{"index", 4}}, -1, "x", 2.5, true}},
        {"relay_output", QJsonArray{QJsonObject{{"index", 0}}}},
        {"iva_crossline", QJsonObject{{"guids", QJsonArray{c[3], "unknown-guid"}}}},
        {"iva_crossline_manual", QJsonArray{c[0], c[3]}},
        {"iva_loitering", QJsonArray{}},
    };
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    eventRules({{"capabilities", caps}});
    s->fetchEventCapability(QString(), true);
    ASSERT_TRUE(waitForCount(event, 1));
    ASSERT_TRUE(event.at(0).at(0).toBool());

    // An alarm input's index is the position of its object in the alarm_input array, and its name
    // counts from one. c[1] is in both objects and gets inputs 0 and 1; c[0] is only in the first
    // and gets input 0. The empty status of c[1]'s second input is left out of the metadata.
    const QString ai0 = QStringLiteral("|Alarm Input 1|alarm_input|-|{\"index\":0}");
    struct Row {
        const char* key;
        QStringList expected;
    };
    // The keys event_recording and camera_failure are not in the data, yet list every camera.
    // camera_motion names c[2] first but comes back in channel order, with orvMotion true only for
    // c[0], which orv_motion also lists. cameraControl lists all four cameras, and a preset
    // without an index gets token "0". c[0] has no output types, so alarm_output omits it. A
    // suffix such as alarm_input_1 keeps one input; the non-numeric alarm_input_x selects input 0.
    const Row rows[] = {
        {"event_recording", {cam(0), cam(1), cam(2), cam(3)}},
        {"camera_failure", {cam(0), cam(1), cam(2), cam(3)}},
        // Ports 9 and 10: sub-node guids end in "9" and "a".
        {"alarm_output",
         {cam(1) + " > " + c[1] + "9|Alarm Output 10|alarm_output|-|{\"index\":9,\"outputType\":2}" + " > " + c[1] +
          "a|Alarm Output 11|alarm_output|-|{\"index\":10,\"outputType\":3}"}},
        {"camera_motion", {cam(0, "{\"orvMotion\":true}"), cam(2, "{\"orvMotion\":false}")}},
        {"cameraControl",
         {cam(0, "{\"supportPresetPoints\":false}"),
          cam(1, "{\"presetPoints\":[{\"name\":\"Door\",\"token\":\"3\"},{\"name\":\"Gate\",\"token\":\"0\"}],"
                 "\"supportPresetPoints\":true}"),
          cam(2, "{\"supportPresetPoints\":false}"), cam(3, "{\"supportPresetPoints\":false}")}},
        {"alarm_input",
         {cam(0) + " > " + c[0] + "0" + ai0,
          cam(1) + " > " + c[1] + "0|Alarm Input 1|alarm_input|-|{\"index\":0,\"status\":\"closed\"}" + " > " + c[1] +
              "1|Alarm Input 2|alarm_input|-|{\"index\":1}"}},
        {"alarm_input_1", {cam(1) + " > " + c[1] + "1|Alarm Input 2|alarm_input|-|{\"index\":1}"}},
        {"alarm_input_x",
         {cam(0) + " > " + c[0] + "0" + ai0,
          cam(1) + " > " + c[1] + "0|Alarm Input 1|alarm_input|-|{\"index\":0,\"status\":\"closed\"}"}},
        {"alarm_input_-1", {}},
        {"alarm_input_2", {}},
        // Not channels: string order after every camera.
        {"digital_input",
         {"digital_input_0|Digital Input 1|digital_input|-|{\"index\":0}",
          "digital_input_1|Digital Input 2|digital_input|-|{\"index\":1}",
          "digital_input_10|Digital Input 11|digital_input|-|{\"index\":10}",
          "digital_input_2|Digital Input 3|digital_input|-|{\"index\":2}",
          "digital_input_4|Digital Input 5|digital_input|-|{\"index\":4}"}},
        {"relay_output", {"relay_output_0|Relay Output 1|relay_output|-|{\"index\":0}"}},
        {"digital_output", {}},
        // Listed under "_manual" only, or under both: manual.
        {"iva_crossline", {cam(0, "{}", true), cam(3, "{}", true), "unknown-guid|unknown-guid|camera|-|{}"}},
        {"iva_loitering", {}},
        {"no_such_key", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(renderAll(s->getCamerasByCapability(r.key)), r.expected) << r.key;

    struct Has {
        const char* keys;
        bool expected;
    };
    // The keys form a comma-separated list, and one key with an entry is enough. In "
    // iva_loitering , ,iva_crossline" the blanks are trimmed, the empty part is skipped,
    // iva_loitering has no cameras, and iva_crossline decides for true. An empty string asks for
    // nothing and gives true, while ",,," gives false.
    const Has has[] = {
        {"", true},          {",,,", false},           {"iva_crossline", true}, {" iva_loitering , ,iva_crossline", true},
        {"iva_loitering, ", false}, {"orv_motion", true}, {"alarm_input", true},    {"no_such_key", false},
        {"digital_output,iva_loitering", false},
    };
    for (const Has& h : has)
        EXPECT_EQ(s->hasCapabilityCamera(h.keys), h.expected) << '"' << h.keys << '"';

    // alarm_input as an object rather than an array: no alarm input listed.
    eventRules({{"capabilities", QJsonObject{{"alarm_input", QJsonObject{{"guids", QJsonArray{c[0]}}}}}}});
    s->clearCameraCapabilityCache();
    s->fetchEventCapability(QString(), true);
    ASSERT_TRUE(waitForCount(event, 2));
    // An empty cache would answer true here, so false also shows that the new reply was merged
    // after the clear.
    EXPECT_FALSE(s->hasCapabilityCamera("alarm_input"));
    EXPECT_TRUE(s->getCamerasByCapability("alarm_input").isEmpty());
}

// The set_pre_recording requests nvr1 recorded, oldest first.
QJsonArray recordingRequests()
{
    return cfgtest::recorded(*g_sim, "nvr1", QStringLiteral("/apis/recording_settings.cgi"), "/camera-config");
}

TEST_F(CapabilityTest, PrePostRecordingIsClampedSentAndRefreshedBeforeTheSignal)
{
    ZoltDataService* s = ds();
    const QString g = cameraIds().at(0);
    QSignalSpy event(s, &ZoltDataService::eventCapabilityFetched);
    QSignalSpy set(s, &ZoltDataService::prePostRecordingSet);
    s->fetchEventCapability();
    ASSERT_TRUE(waitForCount(event, 1));
    EXPECT_EQ(s->getPreRecording(g), (QVariantMap{{"pre", 5}, {"post", 10}})) << "the simulator's start values";
    // A camera without an entry gets the fallback of 2 and 10 seconds, which are also the lower
    // limits that setPrePostRecording applies below.
    EXPECT_EQ(s->getPreRecording("no-such-camera"), (QVariantMap{{"pre", 2}, {"post", 10}}));

    // At the signal the forced refresh is on its way and the cache still
    // holds the old times; the refreshed event half brings the new ones.
    orvtest::LogCapture log;
    // The log capture starts after the first fetch, so the single "Sending GET" line counted in
    // the handler can only be the refresh.
    QVariantMap atSignal;
    bool refreshSent = false;
    QObject ctx;
    // The handler takes its snapshot while the signal is being delivered. Reading the cache after
    // the wait could already show the refreshed times and would hide the order being tested.
    QObject::connect(s, &ZoltDataService::prePostRecordingSet, &ctx, [&] {
        atSignal = s->getPreRecording(g);
        refreshSent = log.count("[fetchEventCapability] Sending GET") == 1;
    });
    s->setPrePostRecording(QString(), g, 0, 5);
    ASSERT_TRUE(waitForCount(set, 1));
    // Both values are raised to their lower limits, pre from 0 to 2 and post from 5 to 10. The
    // signal carries the values that were sent, not those asked for.
    EXPECT_EQ(set.at(0), (QVariantList{true, g, 2, 10}));
    EXPECT_TRUE(refreshSent);
    EXPECT_EQ(atSignal, (QVariantMap{{"pre", 5}, {"post", 10}}));
    ASSERT_TRUE(waitForCount(event, 2));
    EXPECT_EQ(s->getPreRecording(g), (QVariantMap{{"pre", 2}, {"post", 10}}));
    EXPECT_EQ(capabilityActs().last(), QStringLiteral("get_event_capability_nocache"));
    const QJsonObject sent = recordingRequests().last().toObject();
    EXPECT_EQ(sent.value("body").toString(),
              QStringLiteral("act=set_pre_recording&guid=%1&pre_recording_time=2&post_recording_time=10").arg(g));
    EXPECT_EQ(sent.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_EQ(sent.value("authorization").toString(), QString());

    s->setPrePostRecording(QString(), g, 1000, 1000);
    ASSERT_TRUE(waitForCount(set, 2));
    // The upper limit is 300 for both values, so 1000 becomes 300 twice.
    EXPECT_EQ(set.at(1), (QVariantList{true, g, 300, 300}));
    ASSERT_TRUE(waitForCount(event, 3));
    EXPECT_EQ(s->getPreRecording(g), (QVariantMap{{"pre", 300}, {"post", 300}}));

    // Refused (an unknown camera, its guid percent-encoded in the body): the
    // clamped values with false, no refresh, the cache as it was.
    s->setPrePostRecording(QString(), QStringLiteral("{a b&c}"), 30, 40);
    ASSERT_TRUE(waitForCount(set, 3));
    EXPECT_EQ(set.at(2), (QVariantList{false, "{a b&c}", 30, 40}));
    // Without the encoding, the "&" inside the guid would end the form field early and the rest
    // would be read as another field. 30 and 40 lie within the limits and are passed on unchanged.
    EXPECT_TRUE(recordingRequests().last().toObject().value("body").toString().contains("guid=%7Ba%20b%26c%7D&"));
    // A reply that is not JSON: a failed write.
    g_sim->control("POST", "/faults",
                   R"({"kind":"status","status":200,"body":"<html>busy</html>","count":1,"path":"/orvpro/apis/recording_settings.cgi"})");
    s->setPrePostRecording(QString(), g, 20, 20);
    ASSERT_TRUE(waitForCount(set, 4));
    // The faked answer has HTTP status 200, so success has to be judged by the body and not by the
    // status alone.
    EXPECT_EQ(set.at(3), (QVariantList{false, g, 20, 20}));
    pump(200);
    EXPECT_EQ(event.count(), 3) << "no refresh after a failed write";

    // No camera: nothing is sent.
    const int sentBefore = recordingRequests().size();
    s->setPrePostRecording(QString(), QString(), 0, 5);
    // The count is checked without a wait, so the signal has to be emitted inside the call itself.
    // It carries 0 and 5 as given, because the missing camera is refused before any clamping
    // shows.
    ASSERT_EQ(set.count(), 5) << "at once";
    EXPECT_EQ(set.at(4), (QVariantList{false, QString(), 0, 5}));
    pump(200);
    EXPECT_EQ(recordingRequests().size(), sentBefore);
}

TEST_F(CapabilityTest, CameraWebAddressesOfADirectSession)
{
    ZoltDataService* s = ds();
    const QString g = cameraIds().at(0);
    // The session id is percent-encoded, so characters with a meaning of their own in a query
    // cannot break the address.
    const QString base = s->url() + "/proxy_web/?sid=" + QUrl::toPercentEncoding(s->getSessionId());
    EXPECT_EQ(s->getCameraProxyUrl(g), base + "&type=reverse_proxy&guid=" + g);
    EXPECT_EQ(s->getCameraProxyUrl("no-such-camera"), QString());
    struct Station {
        const char* browser;
        bool offered;
    };
    // Browser names are matched exactly, including case: "chrome" gives an address while "Chrome"
    // gives an empty string, as do an unlisted name and an empty one.
    for (const Station& b : {Station{"chrome", true}, Station{"seamonkey", true}, Station{"Chrome", false},
                             Station{"firefox", false}, Station{"", false}}) {
        const QString expected =
            b.offered ? base + "&type=pelmora_station&browser_type=" + b.browser + "&guid=" + g : QString();
        EXPECT_EQ(s->getCameraPelmoraStationUrl(g, b.browser), expected) << b.browser;
    }
    EXPECT_EQ(s->getCameraPelmoraStationUrl("no-such-camera", "chrome"), QString());

    // Plain http at the camera's LAN address, or nothing without one.
    EXPECT_EQ(s->getCameraDirectUrl("no-such-camera"), QString());
    const QArdunNetworkSettingInfo* network = s->getChannel(g)->networkSettingInfo();
    // Fatal, because the pointer is dereferenced on the next line.
    ASSERT_NE(network, nullptr);
    // Either branch is valid: which one runs depends on whether the demo camera reports a LAN
    // address. With an address, the result is plain http with that address and the LAN port.
    if (network->lanAddr().isEmpty()) {
        EXPECT_EQ(s->getCameraDirectUrl(g), QString());
    } else {
        EXPECT_TRUE(s->getCameraDirectUrl(g).startsWith("http://" + network->lanAddr() + ":"));
        EXPECT_EQ(s->getCameraDirectUrl(g), QStringLiteral("http://%1:%2").arg(network->lanAddr()).arg(network->lanPort()));
    }
}

// The send and receive lines reach the network log, the session id never.
TEST_F(CapabilityTest, NetworkLogLinesCarryNoSession)
{
    ZoltDataService* s = ds();
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    ASSERT_NE(s->federateBox(), nullptr);
    // The log is written to a temporary directory of its own, so the text read below holds only
    // what was logged from here on.
    ASSERT_EQ(s->federateBox()->SetDumpLogPath(1, 1, logs.path().toStdWString(), true), 0u);
    QSignalSpy camera(s, &ZoltDataService::cameraCapabilityFetched);
    s->fetchCameraCapability();
    ASSERT_TRUE(waitForCount(camera, 1));
    const QString text = cfgtest::settledLogs(logs.path());
    EXPECT_TRUE(text.contains("[RECV] zcapabilities.cgi ")) << text.toStdString();
    EXPECT_TRUE(text.contains("[SEND] GET ")) << text.toStdString();
    EXPECT_TRUE(text.contains("zcapabilities.cgi?sid=***&act=get_camera_capability")) << text.toStdString();
    // The checks above prove that the request was logged with its sid masked as ***. Without them,
    // an empty log would pass this check too.
    EXPECT_FALSE(text.contains(s->getSessionId())) << text.toStdString();
    // Called while the directory still exists; QTemporaryDir deletes it when the test returns.
    s->federateBox()->SetDumpLogPath(0, 0, logs.path().toStdWString(), true);
}

int main(int argc, char** argv)
{
    // Hands over the still empty simulator pointer, which the tests then use through g_sim, and
    // returns the run's result as the exit code.
    return cfgtest::runConfigTests(argc, argv, "demo", g_sim);
}
