// The recording-server object: its addresses, status and health rules, the
// service table and the features that hang on it, and the data service's
// objects for a real direct session on the simulator's demo server (login
// object, server list, handed-over service tables, reset), read from QML.
#include "dataservice_testsupport.h"
#include "failover.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverautonomy/qardunwatermarkcontrol.h"
#include "serverautonomy/qardunwatrermarkitem.h"
#include "timeline/backgroundtaskobject.h"
#include "useractionlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Null until main hands it to runDataServiceTests. The fixture and the tests dereference it
// without a check, so a test that uses it can run only from inside that call. Health replies,
// faults and notices set on it outlive a test, which is why several tests put a neutral reply back
// at their end.
std::unique_ptr<orvsim::Simulator> g_sim;

// Log lines of the program, to see what the objects reported.
orvtest::LogCapture* g_log = nullptr;
// The count covers the captured lines since the last g_log->clear(). A caller therefore clears the
// log first, or takes a count beforehand and compares with it; an absolute number means nothing
// otherwise.
int linesWith(const QString& text)
{
    return g_log->count(text);
}

// One object for the whole process. What a test changes on it, such as the search manager, the
// watermark items or the session, is what the next test finds, so tests restore or clear what they
// touched.
ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

AutonomyConnectInfo record(int type, bool ssl, int port)
{
    AutonomyConnectInfo info;
    info.serverType = type;
    info.useSSL = ssl;
    info.port = port;
    info.host = "nvr.example";
    info.serverKey = "S1";
    info.status = 0;
    return info;
}

using ServiceSupport = ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj;

// Builds one function entry of a service table. The status text decides how much of the entry
// counts: "enable" offers its capabilities, "disable" leaves it installed without them,
// "uninstall" leaves it merely listed. The path matters for the NATS "websocket" function and is
// empty elsewhere.
ArdunAgentData::ThirdPartyFunction fn(const char* name, const char* status, std::vector<std::string> caps,
                                      const char* path = "")
{
    ArdunAgentData::ThirdPartyFunction f;
    f.name = name;
    f.status = status;
    f.path = path;
    f.capabilities = std::move(caps);
    return f;
}

// The id names the server the table belongs to. The data service uses it to find the listed object
// when tables are queued; a test that hands the table straight to an object has chosen the target
// already.
ServiceSupport services(const std::string& id, std::vector<ArdunAgentData::ThirdPartySupport> list)
{
    ServiceSupport s;
    s.server_id = id;
    s.services = std::move(list);
    return s;
}

// Adds one rule to the simulator. A rule meets requests by exact "path" or by "path_prefix", and
// "count" limits how many it spoils, so the request after the last counted one gets its normal
// answer again. A test whose rule may be left over deletes /faults itself.
void addFault(const QJsonObject& rule)
{
    g_sim->control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
}

} // namespace

// The port is written into the address unless it is the default of the scheme in use: 443 is
// dropped with https and 80 with http, while http on 443 and https on 80 keep it. The path prefix
// comes from the server type; ORV, VIVED and the unknown type share "/orvpro" with ORVPro.
TEST(ServerObject, PrefixAndBaseUrlFollowTypeSchemeAndPort)
{
    struct Case {
        int type;
        bool ssl;
        int port;
        const char* url;
    } cases[] = {
        {QArdunAutonomy::ORVPro, true, 443, "https://nvr.example/orvpro"},
        {QArdunAutonomy::ORVPro, false, 80, "http://nvr.example/orvpro"},
        {QArdunAutonomy::ORVPro, false, 443, "http://nvr.example:443/orvpro"},
        {QArdunAutonomy::ORVPro, true, 80, "https://nvr.example:80/orvpro"},
        {QArdunAutonomy::ORVProCentralized, false, 8080, "http://nvr.example:8080/orvpro"},
        {QArdunAutonomy::ORVVodiz, false, 8080, "http://nvr.example:8080/dirododa"},
        {QArdunAutonomy::ORVVodizCentralized, true, 8443, "https://nvr.example:8443/dirododa"},
        {QArdunAutonomy::ORVSurveillanceCentralized, false, 8080, "http://nvr.example:8080/orvsurveillance"},
        {QArdunAutonomy::ZUZAvoruru, false, 8080, "http://nvr.example:8080/zuzavoruru"},
        {QArdunAutonomy::ORVCenter, false, 8080, "http://nvr.example:8080/orvcenter"},
        {QArdunAutonomy::ORV, false, 8080, "http://nvr.example:8080/orvpro"},
        {QArdunAutonomy::VIVED, false, 8080, "http://nvr.example:8080/orvpro"},
        {QArdunAutonomy::UknowAutonomyType, false, 8080, "http://nvr.example:8080/orvpro"},
    };
    for (const Case& c : cases) {
        // A new object for each row, because type, scheme and port are taken from the record it is
        // built with.
        QArdunAutonomy a(record(c.type, c.ssl, c.port), nullptr);
        EXPECT_EQ(c.url, a.url().toStdString()) << c.type << " " << c.ssl << " " << c.port;
    }
}

// The rows are a chain: each status must differ from the one before it, and the first from the
// record's status 0, or the expected signal would not come. A row added in between has to keep to
// that.
TEST(ServerObject, StatusSignalsOnlyRealChangesAndAvailableFollowsIt)
{
    QArdunAutonomy a(record(0, false, 8080), nullptr);
    QSignalSpy spy(&a, &QArdunAutonomy::statusChanged);
    struct Case {
        int status;
        bool available;
    } cases[] = {{QArdunAutonomy::Warning, true},         {QArdunAutonomy::UpdatingZPKG, true},
                 {QArdunAutonomy::Disconnected, false},   {QArdunAutonomy::Error, false},
                 {QArdunAutonomy::NetworkOffline, false}, {QArdunAutonomy::Connecting, true},
                 {QArdunAutonomy::Connected, true}};
    int expected = 0;
    for (const Case& c : cases) {
        a.setStatus(c.status);
        // The second call with the same value must stay silent. The counter below rises by one per
        // row, so after the seven rows exactly seven signals have been seen for fourteen calls.
        a.setStatus(c.status);
        EXPECT_EQ(++expected, spy.count()) << c.status;
        EXPECT_EQ(c.available, a.available()) << c.status;
    }
    EXPECT_EQ("Warning", QArdunAutonomy::statusName(19).toStdString());
    // 18 is a number without a name, next to 19, which is Warning. It shows that a gap in the
    // enumeration gives "Unknown" and not a neighbour's name or an empty text.
    EXPECT_EQ("Unknown", QArdunAutonomy::statusName(18).toStdString());
}

TEST(ServerObject, ServerListRecordFillsTheObjectAndRoutesByIdWithoutLocalId)
{
    AutonomyConnectInfo info = record(0, false, 8080);
    info.name = "Front";
    info.serverName = "nvr-front";
    info.sid = "sid-1";
    info.health = "Good"; // differs only in letter case: still a warning
    info.nasOSType = "daros";
    info.extraValue = 12;
    QArdunAutonomy a(info, nullptr);
    EXPECT_EQ("S1", a.guid().toStdString());
    // The record carries no local id, so the routing id falls back to the server key. Once the
    // update below brings "L1", that value takes over.
    EXPECT_EQ("S1", a.lid().toStdString());
    EXPECT_EQ("sid-1", a.sid().toStdString());
    // The system type arrives as text and is kept as a number, here "daros" as 3. The channel
    // number on the next line is the record's extraValue.
    EXPECT_EQ(3, a.nasOSType());
    EXPECT_EQ(12, a.channelNumber());
    EXPECT_TRUE(a.sysHealthWarning());

    // The spies are made after construction, so they count only what updateFromConnectInfo signals
    // and nothing from the first filling of the object.
    QSignalSpy name(&a, &QArdunAutonomy::nameChanged), ip(&a, &QArdunAutonomy::ipChanged),
        warning(&a, &QArdunAutonomy::sysHealthWarningChanged), channels(&a, &QArdunAutonomy::channelNumberChanged);
    info.lid = "L1";
    info.host = "10.0.0.9";
    info.health = "good";
    // The return value tells whether the session id changed, not whether anything changed: local
    // id, address and health are all new here and it is still false. The later call with "sid-2"
    // returns true.
    EXPECT_FALSE(a.updateFromConnectInfo(info)); // same session id
    EXPECT_EQ("L1", a.lid().toStdString());
    EXPECT_EQ("10.0.0.9", a.ip().toStdString());
    EXPECT_EQ(0, ip.count()); // the address changes silently
    EXPECT_EQ(0, name.count());
    EXPECT_EQ(0, channels.count());
    EXPECT_EQ(1, warning.count());
    EXPECT_FALSE(a.sysHealthWarning());

    // Health is compared exactly, without trimming or folding case. The trailing space makes this
    // a warning again, just as "Good" did at the start.
    info.health = "good ";
    info.name = "Front 2";
    info.sid = "sid-2";
    EXPECT_TRUE(a.updateFromConnectInfo(info));
    EXPECT_EQ(1, name.count());
    EXPECT_TRUE(a.sysHealthWarning());
}

// Three questions can be asked of a function: an empty capability asks whether it is listed,
// "installed" asks whether it is there at all, and a real capability asks whether it can be used.
// A disabled function passes the first two, an uninstalled one only the first, and a function
// missing from the table passes none.
TEST(ServerObject, ServiceTableKeepsStatusRules)
{
    QArdunAutonomy a(record(0, false, 8080), nullptr);
    ArdunAgentData::ThirdPartySupport exportSvc{
        "file_export", "", {fn("server_export_svc", "disable", {"export_file"})}};
    ArdunAgentData::ThirdPartySupport ai{"ai_search", "", {fn("SmartSearch", "uninstall", {"motion_search_by_roi"})}};
    const ServiceSupport list = services("S1", {exportSvc, ai});
    // A null table is refused with false and leaves the object usable; the real table goes in
    // right after it.
    EXPECT_FALSE(a.updateServiceSupport(nullptr));
    ASSERT_TRUE(a.updateServiceSupport(&list));
    struct Case {
        const char *s, *f, *c;
        bool supported;
    } cases[] = {
        {"file_export", "server_export_svc", "export_file", false}, // disabled: no capabilities
        {"file_export", "server_export_svc", "installed", true},
        {"file_export", "server_export_svc", "", true},
        {"ai_search", "SmartSearch", "", true}, // uninstalled: only listed
        {"ai_search", "SmartSearch", "installed", false},
        {"ai_search", "SmartSearch", "motion_search_by_roi", false},
        {"ai_search", "Other", "", false},
        {"metadata", "Bookmark", "", false}, // only older servers have it without a table
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, a.isServiceSupported(c.s, c.f, c.c)) << c.s << "/" << c.f << "/" << c.c;
    // The table lists export_file, but its function is disabled, so the probe must go by usable
    // capabilities and not by the mere presence of the service.
    EXPECT_FALSE(a.exportByServerProbe());

    // An object of type ORV that never got a table. It answers yes for bookmarks whatever
    // capability is asked for, and no for another function of the same service.
    QArdunAutonomy old(record(QArdunAutonomy::ORV, false, 8080), nullptr);
    EXPECT_TRUE(old.isServiceSupported("metadata", "Bookmark", "anything"));
    EXPECT_FALSE(old.isServiceSupported("metadata", "Other", ""));
}

TEST(ServerObject, NatsWebSocketPathNeedsAnEnabledFunctionWithAPath)
{
    struct Case {
        const char* status;
        const char* path;
        const char* expected;
    } cases[] = {{"enable", "/nats-ws", "/nats-ws"}, {"disable", "/nats-ws", ""}, {"enable", "", ""}};
    for (const Case& c : cases) {
        QArdunAutonomy a(record(0, false, 8080), nullptr);
        // The "nats" function stays enabled in each row, so the result depends on the "websocket"
        // entry alone: a disabled entry hides its path, and an enabled entry without a path gives
        // an empty one.
        ArdunAgentData::ThirdPartySupport nats{
            "nats", "", {fn("nats", "enable", {"nats_server"}), fn("websocket", c.status, {}, c.path)}};
        const ServiceSupport list = services("S1", {nats});
        ASSERT_TRUE(a.updateServiceSupport(&list));
        EXPECT_EQ(c.expected, a.natsWsPath().toStdString()) << c.status << " " << c.path;
    }
}

class SignedIn : public ::testing::Test {
protected:
    // Runs once for the suite, not once per test. The tests of this fixture are spread over the
    // file but belong to one suite, so they share this session and the objects it created. A test
    // that signs out has to sign in again before it ends, or those after it have no session.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
};

TEST_F(SignedIn, LoginServerObjectCarriesTheSessionAndItsServices)
{
    // The login object may appear later than the sign-in itself, so it is waited for before it is
    // used. The pointer belongs to the data service; the test only borrows it.
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
    QArdunAutonomy* a = ds()->loginAutonomy();
    EXPECT_EQ(a, ds()->getLoginAutonomy());
    EXPECT_EQ(a, ds()->getAutonomy("anything")); // direct session: always the login server
    EXPECT_EQ(a, ds()->getAutonomyByChannelID("whatever"));
    // The login server has no key from a server list and gets this fixed id, spelled exactly so.
    // An object that QML creates by itself carries the same one.
    EXPECT_EQ("standlone", a->guid().toStdString());
    EXPECT_EQ(QArdunAutonomy::ORVPro, a->type());
    EXPECT_EQ("127.0.0.1", a->ip().toStdString());
    EXPECT_EQ(g_sim->httpPort(), a->port());
    EXPECT_EQ(ds()->getSessionId(), a->sid());
    EXPECT_EQ(4, a->channelNumber());
    EXPECT_EQ("nvr1", a->name().toStdString());
    EXPECT_EQ(QString("http://127.0.0.1:%1/orvpro").arg(g_sim->httpPort()), a->url());
    // The demo server announces export by server and bookmarks, smart search disabled.
    EXPECT_TRUE(a->isServiceSupported("file_export", "server_export_svc", "export_file"));
    // Asked of the data service without naming a server, the question is answered from the login
    // server's table. The last check of this test asks about the servers of a list instead, and
    // that answer is no in a direct session although the login server has bookmarks.
    EXPECT_TRUE(ds()->isServiceSupported("metadata", "Bookmark", ""));
    EXPECT_FALSE(ds()->isServiceSupported("ai_search", "SmartSearch", "motion_search_by_roi"));
    EXPECT_TRUE(ds()->supportExportByServer());
    EXPECT_FALSE(ds()->isAnyAutonomyServiceSupported("metadata", "Bookmark", "")); // direct session
}

TEST_F(SignedIn, ServerListObjectsGetLaterServiceTablesAndTheExportFlagIsTheirUnion)
{
    QSignalSpy listChanged(ds(), &ZoltDataService::autonomyListChanged);
    ds()->updateAutonomyList();
    // The count is read without turning the event loop, so the list has to be rebuilt and
    // signalled once before updateAutonomyList returns.
    ASSERT_EQ(1, listChanged.count());
    const QList<QArdunAutonomy*> listed = ds()->autonomyObjects();
    ASSERT_EQ(1, int(listed.size()));
    QArdunAutonomy* member = listed.front();
    EXPECT_EQ(QArdunAutonomy::Connected, member->status());
    EXPECT_TRUE(member->hasReady());
    EXPECT_EQ(member, ds()->autonomyById(member->guid()));

    // A table for a server that is not listed waits for its object.
    QSignalSpy supportChanged(ds(), &ZoltDataService::autonomySupportServiceChanged);
    ArdunAgentData::ThirdPartySupport vendra{"vendra", "", {fn("vendra", "enable", {"logistics"})}};
    // Tables are taken in two steps: queueing stores them, and updateAutonomySupportService
    // applies those whose server is in the list. The table for "later" finds no object, so no
    // signal may come. The next round applies the member's table and signals once, with the
    // waiting table still adding nothing.
    ds()->queueAutonomySupportService(services("later", {vendra}));
    ds()->updateAutonomySupportService();
    EXPECT_EQ(0, supportChanged.count());

    // The member's table has no export: the login server still exports, so
    // the flag stays set whichever object was updated last.
    ArdunAgentData::ThirdPartySupport meta{"metadata", "", {fn("Bookmark", "enable", {})}};
    ds()->queueAutonomySupportService(services(member->guid().toStdString(), {meta}));
    ds()->updateAutonomySupportService();
    EXPECT_EQ(1, supportChanged.count());
    EXPECT_TRUE(member->isServiceSupported("metadata", "Bookmark", ""));
    EXPECT_TRUE(ds()->supportExportByServer());

    // A server's load notice reaches the one object at that address.
    ds()->updateServerLoadingInfoForAutonomy(member->ip(), 37.6f, 5200000, 8167000);
    EXPECT_EQ(62, member->cpuUsagePercent()); // 100 - 37.6, truncated
    // The notice gives memory in KiB and the object keeps whole MiB, rounded down: 5200000 / 1024
    // = 5078.1 becomes 5078, and 8167000 / 1024 = 7975.6 becomes 7975. Rounding to nearest would
    // give 7976 for the total.
    EXPECT_EQ(5078, member->memoryAvailableMB());
    EXPECT_EQ(7975, member->memoryTotalMB());
}

TEST_F(SignedIn, QmlReadsEveryPropertyAndEnumeration)
{
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
    QArdunAutonomy* a = ds()->loginAutonomy();
    // The type has to be registered before the component is compiled, since the source imports
    // this module and uses its enumerations and the type itself.
    qmlRegisterType<QArdunAutonomy>("com.zolt.ardundata", 1, 0, "QArdunAutonomy");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("server", a);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport com.zolt.ardundata 1.0\n"
                      "QtObject {\n"
                      "  function read(names) { var out = {}; for (var i = 0; i < names.length; ++i)"
                      " out[names[i]] = server[names[i]]; return out }\n"
                      "  property var enums: [QArdunAutonomy.ORVCenter, QArdunAutonomy.Warning,"
                      " QArdunAutonomy.ServerNameExists, QArdunAutonomy.ClientDisconnected,"
                      " QArdunAutonomy.UknowAutonomyType]\n"
                      "  property var created: QArdunAutonomy {}\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QStringList names;
    const QMetaObject* mo = a->metaObject();
    // Starting at QObject's own property count skips the inherited objectName, so the list holds
    // just the properties that this class adds.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    // Guards the set of names that QML can read. Adding or removing a property needs this number
    // changed, which is the moment to check the QML side too.
    ASSERT_EQ(31, names.size());
    QVariant values;
    // A function written in QML takes and returns QVariant, so both the argument and the result
    // must be passed as QVariant or the call is not found and returns false.
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "read", Q_RETURN_ARG(QVariant, values),
                                          Q_ARG(QVariant, QVariant(names))));
    const QVariantMap read = values.toMap();
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        ASSERT_TRUE(read.contains(p.name())) << p.name();
        const QVariant cpp = p.read(a);
        // Values crossing into JavaScript lose their exact type, so they are compared in a form
        // that survives the trip: an enumeration as its number, an object by pointer identity, and
        // the rest as text.
        if (p.isEnumType())
            EXPECT_EQ(cpp.toInt(), read.value(p.name()).toInt()) << p.name();
        else if (cpp.metaType().flags() & QMetaType::PointerToQObject)
            EXPECT_EQ(cpp.value<QObject*>(), read.value(p.name()).value<QObject*>()) << p.name();
        else
            EXPECT_EQ(cpp.toString(), read.value(p.name()).toString()) << p.name();
    }
    // The numbers follow the order of the "enums" array in the QML source above: 7 is ORVCenter,
    // 19 Warning, 33 ServerNameExists, 2 ClientDisconnected and 11 UknowAutonomyType. Changing an
    // enumerator's value breaks QML code that stored or compared the number.
    EXPECT_EQ(QVariantList({7, 19, 33, 2, 11}), root->property("enums").toList());
    auto* created = qvariant_cast<QArdunAutonomy*>(root->property("created"));
    ASSERT_TRUE(created);
    // Built like the login-server object.
    EXPECT_EQ("standlone", created->guid().toStdString());
    EXPECT_EQ(a->ip(), created->ip());
}

TEST_F(SignedIn, ResetObjectNoLongerReachesTheDataService)
{
    QArdunAutonomy* a = new QArdunAutonomy(record(0, false, 8080), ds());
    // Keeps the QML engine from ever taking over the object, because the test deletes it itself at
    // the end.
    QQmlEngine::setObjectOwnership(a, QQmlEngine::CppOwnership);
    // The test makes this signal-to-signal connection itself, so resetConnection has to cut wiring
    // it did not set up. The object remains a child of the data service; only its signals stop
    // reaching it.
    QObject::connect(a, &QArdunAutonomy::sysHealthWarningChanged, ds(), &ZoltDataService::autonomyStatusChanged);
    QSignalSpy status(ds(), &ZoltDataService::autonomyStatusChanged);
    a->setSysHealthWarning(true);
    EXPECT_EQ(1, status.count());
    a->resetConnection(); // clears the health issues first, then cuts the wiring
    EXPECT_FALSE(a->sysHealthWarning());
    // One signal for setting the warning and one for clearing it during the reset. Were the wiring
    // cut before the issues are cleared, the count would stay at 1 and listeners would go on
    // showing a warning for a server that is gone.
    EXPECT_EQ(2, status.count());
    a->setSysHealthWarning(true);
    a->setSysHealthWarning(false);
    EXPECT_EQ(2, status.count());
    delete a;
}

// ---- health polling ----

namespace {

// The shape in which an object keeps one issue. cameraCount is present even when it is 0, because
// the lists are compared as whole maps and a missing key would make them differ.
QVariantMap entry(const char* type, const char* name, int cameras = 0)
{
    return {{"type", type}, {"name", name}, {"cameraCount", cameras}};
}

// Sets the simulator's answer for one kind of health request, "storage" or "disks". The answer
// stays in force for later polls and later tests until it is replaced.
void setHealthReply(const char* kind, const QJsonObject& reply)
{
    QJsonObject body{{"server", "nvr1"}, {kind, reply}};
    g_sim->control("POST", "/health", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The limit is a percentage while total and used are sizes, so only their ratio counts: 90 of 100
// with a limit of 80 is over it.
QJsonObject space(const char* name, int status, double total, int limit, double used)
{
    return {{"space_name", name},
            {"space_status", status},
            {"total_space", total},
            {"space_limit", limit},
            {"use_space", used}};
}

// Status text, raw status number and health are judged separately, and one bad value is enough. A
// disk may say "present" and "ok" and still be reported for a raw status of 18.
QJsonObject disk(const char* alias, const char* status, int raw, const char* health)
{
    return {{"disk_alias", alias}, {"slot", ""}, {"disk_status", status}, {"disk_status_raw", raw}, {"health", health}};
}

// An object that really polls the simulator. It borrows the signed-in session's id, as it has no
// sign-in of its own, and asks for disks only if its table offers CLIENT_ENABLED under DISKCGI.
// Handing over the table already starts a first poll, so a request may be under way when this
// returns.
std::unique_ptr<QArdunAutonomy> polledServer(bool diskCgi)
{
    AutonomyConnectInfo info = record(0, false, g_sim->httpPort());
    info.host = "127.0.0.1";
    info.sid = ds()->getSessionId().toStdString();
    auto a = std::make_unique<QArdunAutonomy>(info, nullptr);
    ArdunAgentData::ThirdPartySupport caps{"client_capability", "", {fn("DISKCGI", "", {"CLIENT_ENABLED"})}};
    const ServiceSupport list = services("S1", diskCgi ? std::vector<ArdunAgentData::ThirdPartySupport>{caps}
                                                       : std::vector<ArdunAgentData::ThirdPartySupport>{});
    a->updateServiceSupport(&list);
    return a;
}

// Starts a poll and turns the event loop until no reply is outstanding; false means ten seconds
// were not enough. It relies on refreshHealthIssues raising the pending count before it returns,
// or the wait would end at once with the old lists still in place.
bool poll(QArdunAutonomy* a)
{
    a->refreshHealthIssues();
    return orvtest::waitFor([a] { return a->pendingHealthReplies() <= 0; }, 10000);
}

} // namespace

// A space is full when its whole-number percentage is above the limit: 50.9 of 100 truncates to
// 50, which is not above 50, while 60 is. A total or a limit of 0 switches the check off. Cameras
// without space give one nameless entry, unless a full space is reported already. A nameless space
// is called by its position, "Space 1".
TEST_F(SignedIn, StorageIssuesFollowTheSpaceList)
{
    struct Case {
        const char* name;
        QJsonObject reply;
        QVariantList issues;
    } cases[] = {
        {"error and full",
         {{"space_list", QJsonArray{space("R1", 7, 100, 80, 90)}}},
         {entry("recording_error", "R1"), entry("recording_full", "R1")}},
        {"no total or no limit",
         {{"space_list", QJsonArray{space("R1", 0, 0, 80, 90), space("R2", 0, 100, 0, 90)}}},
         {}},
        {"truncated percentage", {{"space_list", QJsonArray{space("R1", 0, 100, 50, 50.9)}}}, {}},
        {"cameras without space",
         {{"space_list", QJsonArray{space("R1", 0, 100, 90, 10)}}, {"no_space_cameras", 3}},
         {entry("recording_full", "", 3)}},
        {"cameras and a full space",
         {{"space_list", QJsonArray{space("", 6, 100, 50, 60)}}, {"no_space_cameras", 3}},
         {entry("recording_error", "Space 1"), entry("recording_full", "Space 1")}},
    };
    // One object serves all rows, so each poll must replace the issues of the row before; the
    // second row, which expects none, would fail if they were added up.
    auto a = polledServer(false);
    for (const Case& c : cases) {
        setHealthReply("storage", c.reply);
        ASSERT_TRUE(poll(a.get())) << c.name;
        EXPECT_EQ(c.issues, a->storageErrorList()) << c.name;
        EXPECT_EQ(!c.issues.isEmpty(), a->sysHealthWarning()) << c.name;
        // The space list holds the healthy spaces as well, so its size follows the reply and not
        // the number of issues.
        EXPECT_EQ(c.reply["space_list"].toArray().size(), a->spaceList().size()) << c.name;
    }
    // A failed or unreadable reply leaves the issues as they were.
    setHealthReply("storage", cases[0].reply);
    ASSERT_TRUE(poll(a.get()));
    // The first body is no JSON at all, the second is JSON but not an object. Both come with
    // status 200, so the refusal has to come from reading the body and not from the HTTP result.
    for (const char* body : {"not json", "[1, 2]"}) {
        addFault(
            {{"kind", "status"}, {"status", 200}, {"body", body}, {"path", "/orvpro/apis/storage.cgi"}, {"count", 1}});
        ASSERT_TRUE(poll(a.get()));
        EXPECT_EQ(cases[0].issues, a->storageErrorList()) << body;
    }
    // An empty list as the standing answer, so that objects polled by later tests start without
    // storage issues.
    setHealthReply("storage", QJsonObject{{"space_list", QJsonArray{}}});
}

TEST_F(SignedIn, DisksAreExaminedRememberedAndDismissed)
{
    auto a = polledServer(true);
    // The second element is an empty slot: neither named nor examined; the
    // fourth has no name and keeps its place in the array.
    setHealthReply("disks", {{"success", true},
                             {"disks", QJsonArray{disk("A", "present", 0, "OK"), disk("X", "EMPTY", 0, ""),
                                                  disk("B", "present", 18, "ok"), disk("", "Present", 0, "0"),
                                                  disk("C", "present", 0, "Degraded")}}});
    ASSERT_TRUE(poll(a.get()));
    // B is reported for its raw status 18 although its health is "ok", C for its health. "OK",
    // "ok" and "0" all count as healthy, so A and the nameless disk give no entry.
    EXPECT_EQ(QVariantList({entry("disk_error", "B"), entry("disk_error", "C")}), a->diskErrorList());

    setHealthReply("disks", {{"success", true}, {"disks", QJsonArray{disk("A", "present", 0, "OK")}}});
    ASSERT_TRUE(poll(a.get()));
    // Disks seen in an earlier reply and missing from this one are reported as unplugged, in the
    // order they were first seen. The nameless disk is "Disk 4", because the empty slot counts as
    // a position. X does not appear, as an empty slot is not remembered.
    EXPECT_EQ(
        QVariantList({entry("disk_unplugged", "B"), entry("disk_unplugged", "Disk 4"), entry("disk_unplugged", "C")}),
        a->diskErrorList());
    // Dismissing takes the entry away at once, without a poll, and also forgets the disk. The poll
    // that follows would otherwise find B missing again and bring the entry back.
    a->dismissDiskUnplugged("B");
    EXPECT_EQ(QVariantList({entry("disk_unplugged", "Disk 4"), entry("disk_unplugged", "C")}), a->diskErrorList());
    ASSERT_TRUE(poll(a.get()));
    EXPECT_EQ(QVariantList({entry("disk_unplugged", "Disk 4"), entry("disk_unplugged", "C")}), a->diskErrorList());
    // B is back: known again, and missed again when it goes.
    setHealthReply("disks", {{"success", true},
                             {"disks", QJsonArray{disk("A", "present", 0, "OK"), disk("B", "present", 0, "OK")}}});
    ASSERT_TRUE(poll(a.get()));
    EXPECT_EQ(QVariantList({entry("disk_unplugged", "Disk 4"), entry("disk_unplugged", "C")}), a->diskErrorList());

    // Rejected replies change nothing.
    const QVariantList before = a->diskErrorList();
    // The first reply admits failure, the second has a text where the array belongs. Taking either
    // as an empty disk list would report A and B as unplugged too, so both must leave the lists
    // untouched.
    setHealthReply("disks", {{"success", false}, {"disks", QJsonArray{}}});
    ASSERT_TRUE(poll(a.get()));
    setHealthReply("disks", {{"success", true}, {"disks", "none"}});
    ASSERT_TRUE(poll(a.get()));
    EXPECT_EQ(before, a->diskErrorList());

    // A storage query while the disk request is out makes its reply stale.
    setHealthReply("disks", {{"success", true}, {"disks", QJsonArray{disk("A", "failed", 0, "OK")}}});
    addFault({{"kind", "slow"}, {"delay", 0.5}, {"path", "/orvpro/apis/disk.cgi"}, {"count", 1}});
    // The refresh sends the disk request, which the fault holds back for half a second; the
    // storage query right after it starts a newer round. The late reply calls A failed, so a new
    // disk_error entry would show that a stale reply had been used.
    a->refreshHealthIssues();
    a->queryStorageUsage();
    ASSERT_TRUE(orvtest::waitFor([&] { return a->pendingHealthReplies() <= 0; }, 10000));
    // 800 ms is longer than the 500 ms delay. The wait above has already ended, since the stale
    // request no longer counts as pending, and checking then would prove nothing.
    orvtest::pump(800); // the slow disk reply arrives, stale
    EXPECT_EQ(before, a->diskErrorList());

    // Without the disk CGI the disk list is emptied at the next poll.
    ArdunAgentData::ThirdPartySupport none{"metadata", "", {fn("Bookmark", "enable", {})}};
    const ServiceSupport plain = services("S1", {none});
    // The new table has no DISKCGI entry. Applying it leads to a poll by itself, so the test only
    // waits for the list to empty and does not call for a refresh.
    a->updateServiceSupport(&plain);
    ASSERT_TRUE(orvtest::waitFor([&] { return a->diskErrorList().isEmpty(); }, 10000));
    a->resetConnection();
    // Leaves one healthy disk as the standing answer for the tests that follow.
    setHealthReply("disks", {{"success", true}, {"disks", QJsonArray{disk("A", "present", 0, "OK")}}});
}

// A list pass updates many servers in one go: their first polls go out in
// batches over later event-loop turns, and every server is polled once.
TEST_F(SignedIn, EveryServerOfAListPassIsPolledOnceInBatches)
{
    // Must be well above the size of one batch: the check on the number sent at once asks for
    // fewer than half of the servers, here fewer than 32.
    constexpr int kServers = 64;
    // Reads the simulator's own count of storage requests for the demo server. It covers all
    // objects that poll this address, so it is meaningful only as a difference from an earlier
    // reading.
    auto storagePolls = [] {
        const QJsonObject counts =
            QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/health"))).object();
        return counts.value("nvr1").toObject().value("storage").toInt();
    };
    // The sign-in's own poll of the login server may still be on its way.
    int before = storagePolls();
    // Reads the count every 100 ms until two readings agree, for at most 20 rounds or about two
    // seconds. A request of the login object that landed after the base reading would be counted
    // as one of the 64.
    for (int settled = 0; settled < 20; ++settled) {
        orvtest::pump(100);
        const int now = storagePolls();
        if (now == before)
            break;
        before = now;
    }
    std::vector<AutonomyConnectInfo> infos;
    std::vector<std::unique_ptr<QArdunAutonomy>> servers;
    for (int i = 0; i < kServers; ++i) {
        AutonomyConnectInfo info = record(0, false, g_sim->httpPort());
        info.host = "127.0.0.1";
        // Keys S0 to S63 make the servers distinct although all share one address and one session,
        // so the polls cannot be merged by key.
        info.serverKey = "S" + std::to_string(i);
        info.sid = ds()->getSessionId().toStdString();
        infos.push_back(info);
        servers.push_back(std::make_unique<QArdunAutonomy>(info, nullptr));
    }
    int sentAtOnce = 0;
    for (int i = 0; i < kServers; ++i) {
        servers[i]->updateFromConnectInfo(infos[i]);
        // Looked at directly after the update, with no event-loop turn in between: a pending reply
        // here means the poll went out inside the call. The remaining servers are waiting for a
        // later turn.
        sentAtOnce += servers[i]->pendingHealthReplies() > 0 ? 1 : 0;
    }
    // At least one poll must leave at once, or the batching has turned into a plain delay.
    EXPECT_GT(sentAtOnce, 0);
    EXPECT_LT(sentAtOnce, kServers / 2) << "all first polls went out in the list pass itself";

    ASSERT_TRUE(orvtest::waitFor([&] { return storagePolls() - before >= kServers; }, 20000))
        << "polled: " << storagePolls() - before;
    // Reaching 64 requests does not mean that they are answered. The replies are awaited while the
    // objects still live, and the 300 ms after that let a surplus poll show up before the exact
    // count is checked.
    ASSERT_TRUE(orvtest::waitFor(
        [&] {
            return std::all_of(servers.begin(), servers.end(),
                               [](const auto& a) { return a->pendingHealthReplies() <= 0; });
        },
        10000));
    orvtest::pump(300);
    EXPECT_EQ(kServers, storagePolls() - before) << "a server was polled twice";
}

// ---- failover status ----

namespace {

// Both servers of the group are filled in whichever role is asked for. The role goes into
// server_type and decides which of the two status properties the value belongs to.
ArdunAgentData::FailoverGroupInfo group(const char* role, int value)
{
    ArdunAgentData::FailoverGroupInfo g;
    g.active_server_ipaddr = "10.0.0.1";
    g.active_server_name = "nvr-a";
    g.active_server_port = 8080;
    g.spare_server_ipaddr = "10.0.0.2";
    g.spare_server_name = "nvr-s";
    g.spare_server_port = 8081;
    g.group_id = 4;
    g.group_name = "G";
    g.enabled = true;
    g.group_enabled = true;
    g.server_type = role;
    g.status = "ok";
    g.ui_status = value;
    return g;
}

} // namespace

TEST(FailoverInfo, StatusValueIsReadByRoleAndOnlyChangesSignal)
{
    QArdunProVodizFailoverInfo f;
    QStringList order;
    // Both handlers write to one list, because the order between the two signals is what matters
    // here; two separate spies would show only how often each came.
    QObject::connect(&f, &QArdunProVodizFailoverInfo::recordingServerStatusChanghed, [&] { order << "recording"; });
    QObject::connect(&f, &QArdunProVodizFailoverInfo::standbyServerStatusChanghed, [&] { order << "standby"; });
    QSignalSpy name(&f, &QArdunProVodizFailoverInfo::activeServerNameChanghed),
        group4(&f, &QArdunProVodizFailoverInfo::groupIDChanghed);

    f.updateFromGroupInfo(group("active", 99));
    EXPECT_EQ(99, f.recordingServerStatus());
    // -1 stands for "does not apply". An active server has no standby status, so its value 99 goes
    // to the recording side alone, and the same 99 reads as a different name for a spare one.
    EXPECT_EQ(-1, f.standbyServerStatus());
    EXPECT_TRUE(f.describe().contains("recording server status: RECORDING_SERVER_CONFIGURING"));
    EXPECT_EQ(QStringList{"recording"}, order);
    f.updateFromGroupInfo(group("active", 99)); // the same record: nothing
    EXPECT_EQ(1, name.count());
    EXPECT_EQ(QStringList{"recording"}, order);

    order.clear();
    // The side that no longer applies is reset to -1 before the other gets its value. In the
    // opposite order a listener would for a moment see one server with both a recording and a
    // standby status.
    f.updateFromGroupInfo(group("spare", 99)); // role flips: -1 first, then the standby value
    EXPECT_EQ(QStringList({"recording", "standby"}), order);
    EXPECT_EQ(-1, f.recordingServerStatus());
    EXPECT_EQ(99, f.standbyServerStatus());
    EXPECT_TRUE(f.describe().contains("standby server status: STANDYBY_SERVER_CONFIGURING"));

    // "Active" with a capital letter is not the active role, so the value 1 lands on the standby
    // side and the recording status stays at -1.
    f.updateFromGroupInfo(group("Active", 1)); // the role is compared exactly
    EXPECT_EQ(-1, f.recordingServerStatus());
    EXPECT_EQ(1, f.standbyServerStatus());

    f.clearData();
    EXPECT_EQ(-1, f.property("groupID").toInt());
    EXPECT_EQ(-1, f.recordingServerStatus());
    EXPECT_EQ(-1, f.standbyServerStatus());
    EXPECT_FALSE(f.property("enabled").toBool());
    EXPECT_TRUE(f.property("activeServerName").toString().isEmpty());
    // The counts are taken after clearData. A default-built record must match the cleared state in
    // name and group id, so applying it signals neither.
    const int names = name.count(), groups = group4.count();
    ArdunAgentData::FailoverGroupInfo defaults;
    f.updateFromGroupInfo(defaults);
    EXPECT_EQ(names, name.count());
    EXPECT_EQ(groups, group4.count());
}

TEST_F(SignedIn, PushedFailoverNoticeReachesTheStatusObject)
{
    auto* f = qobject_cast<QArdunProVodizFailoverInfo*>(ds()->proVodizFailoverInfo());
    ASSERT_TRUE(f);
    // The same fields as in the test above, now as JSON through the whole path: the simulator's
    // push, the session, the data service and the status object. The spare server's fields are
    // left out, which must not keep the record from being used.
    const QJsonObject status{{"active_server_ipaddr", "10.1.1.1"},
                             {"active_server_name", "front"},
                             {"active_server_port", 8080},
                             {"server_type", "active"},
                             {"group_id", 7},
                             {"group_name", "Lobby"},
                             {"enabled", true},
                             {"group_enabled", true},
                             {"status", "protected"},
                             {"ui_status", 1}};
    const QJsonObject notice{{"server", "nvr1"},
                             {"type", 11},
                             {"action", 11002},
                             {"body", QJsonObject{{"failover_information", QJsonObject{{"failover_status", status}}}}}};
    g_sim->control("POST", "/notices", QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
    // The group id serves as the sign that the notice has arrived: it becomes 7 only through this
    // record. The other properties are read directly afterwards, so one notice has to fill them
    // all in one go.
    ASSERT_TRUE(orvtest::waitFor([&] { return f->property("groupID").toInt() == 7; }, 10000));
    EXPECT_EQ("front", f->property("activeServerName").toString().toStdString());
    EXPECT_EQ(QArdunProVodizFailoverInfo::ABNORMAL_PROTECTED, f->recordingServerStatus());
    EXPECT_EQ(-1, f->standbyServerStatus());
    EXPECT_EQ("Lobby", f->property("groupName").toString().toStdString());
}

// ---- user action audit log ----

namespace {

// Replaces the network: keeps each entry and reports the chosen result within the same call. A
// result of 0 means posted, another value means failed.
struct PostRecorder {
    std::vector<std::shared_ptr<ArdunAgentData::UserActionLog>> entries;
    uint32_t result = 0;
    // The returned function holds a pointer to this recorder, so the recorder must neither move
    // nor go away while the log can still call it.
    QArdunUserActionLog::Poster poster()
    {
        return [this](std::shared_ptr<ArdunAgentData::UserActionLog> e, std::function<void(uint32_t)> done) {
            entries.push_back(e);
            done(result);
        };
    }
};

} // namespace

TEST(UserActionLog, HourlyRuleAlwaysPostedIdsAndFailedPosts)
{
    QArdunUserActionLog log;
    qint64 now = 1000000;
    // The log takes its time from this variable, so the test crosses an hour by adding
    // milliseconds and does not wait.
    log.setClock([&] { return now; });
    PostRecorder posts;
    log.setPoster(posts.poster());
    const QStringList args{"admin", "1.Entrance"};

    // Action and resource together form the key. The repeat for "ch1" is held back while "ch2"
    // goes out, which makes two posts out of three reports.
    log.addUserActionLog(QArdunUserActionLog::OpenLive, args, "ch1");
    log.addUserActionLog(QArdunUserActionLog::OpenLive, args, "ch1");
    log.addUserActionLog(QArdunUserActionLog::OpenLive, {"admin", "2.Parking"}, "ch2");
    EXPECT_EQ(2u, posts.entries.size());
    // Now 3599999 ms after the first post, which is 3599 whole seconds and less than 3600. One
    // more millisecond completes the hour and the third post goes out.
    now += 3599 * 1000 + 999; // still within the hour in whole seconds
    log.addUserActionLog(QArdunUserActionLog::OpenLive, args, "ch1");
    EXPECT_EQ(2u, posts.entries.size());
    now += 1;
    log.addUserActionLog(QArdunUserActionLog::OpenLive, args, "ch1");
    EXPECT_EQ(3u, posts.entries.size());

    // Exports are exempt from the hourly rule: two equal reports give two posts, from 3 to 5.
    // Unknown ids are not exempt, so the two reports below with id 5 add just one.
    log.addUserActionLog(QArdunUserActionLog::ExportVideo, args, "ch1");
    log.addUserActionLog(QArdunUserActionLog::ExportVideo, args, "ch1");
    EXPECT_EQ(5u, posts.entries.size());
    log.addUserActionLog(5, {}, "x"); // not an id of ours: hourly
    log.addUserActionLog(5, {}, "x");
    EXPECT_EQ(6u, posts.entries.size());
    log.addUserActionLog(QArdunUserActionLog::DismissDiskAlert, {"admin", "now"}, "");
    EXPECT_EQ(7u, posts.entries.size());
    EXPECT_EQ("", posts.entries.back()->resource_id);
    const auto& first = *posts.entries.front();
    EXPECT_EQ(QArdunUserActionLog::OpenLive, first.event_id);
    // The log leaves the entry's time at 0 and does not fill in the clock value it uses for the
    // hourly rule.
    EXPECT_EQ(0, first.time);
    EXPECT_EQ("ch1", first.resource_id);
    EXPECT_EQ((std::vector<std::string>{"admin", "1.Entrance"}), first.args);
    EXPECT_EQ(QHostInfo::localHostName().toStdString(), first.source_name);

    // A failed post is forgotten once its result is back: the next report posts.
    posts.result = 0xD3100330;
    log.addUserActionLog(QArdunUserActionLog::OpenView, {"admin", "Lobby"}, "v1");
    log.addUserActionLog(QArdunUserActionLog::OpenView, {"admin", "Lobby"}, "v1"); // still counted while posting
    EXPECT_EQ(8u, posts.entries.size());
    // The poster has already reported the failure, but the pair is released only on a later turn
    // of the event loop. Without this pump the third report would still be held back and the count
    // would stay at 8.
    orvtest::pump(50);
    posts.result = 0;
    log.addUserActionLog(QArdunUserActionLog::OpenView, {"admin", "Lobby"}, "v1");
    EXPECT_EQ(9u, posts.entries.size());

    // Without a session nothing is posted and nothing is counted.
    log.setPoster({});
    log.addUserActionLog(QArdunUserActionLog::OpenEmap, {"admin", "Map"}, "m1");
    log.setPoster(posts.poster());
    log.addUserActionLog(QArdunUserActionLog::OpenEmap, {"admin", "Map"}, "m1");
    EXPECT_EQ(10u, posts.entries.size());

    // The recheck asks the UI to report again; logout forgets every pair.
    QSignalSpy recheck(&log, &QArdunUserActionLog::recheckAllUserAction);
    // Restarts the timer with 10 ms so that the test need not sit through its normal interval. The
    // reset below must stop it, or the UI would be asked to report again after a logout.
    log.recheckTimer()->start(10);
    ASSERT_TRUE(orvtest::waitFor([&] { return recheck.count() >= 1; }, 5000));
    log.reset();
    EXPECT_FALSE(log.recheckTimer()->isActive());
    log.addUserActionLog(QArdunUserActionLog::OpenLive, args, "ch2");
    EXPECT_EQ(11u, posts.entries.size());
}

TEST_F(SignedIn, AuditPostTheSessionBoxRefusesIsPostedAgain)
{
    auto* log = qobject_cast<QArdunUserActionLog*>(ds()->userActionLog());
    ASSERT_TRUE(log);
    int refused = 0;
    // The server refuses the entry twice: each post fails and the pair is
    // not kept as posted, so the same entry is posted again.
    addFault({{"kind", "status"}, {"status", 500}, {"path_prefix", "/orvpro/logs/"}, {"count", 2}});
    for (int i = 0; i < 2; ++i) {
        // Cleared each round so that exactly one matching line can only be this round's failure.
        // If the pair were kept as posted after the first refusal, the second round would send
        // nothing and the wait would run out.
        g_log->clear();
        log->addUserActionLog(QArdunUserActionLog::OpenPlayback, {"admin", "1.Entrance"}, "ch-audit");
        ASSERT_TRUE(orvtest::waitFor([&] { return linesWith("user action log 0x40030006 not posted") == 1; }, 10000));
        ++refused;
    }
    EXPECT_EQ(2, refused);
}

// ---- export tasks and licence plates ----

namespace {

// Stands in for the licence-plate search control: keeps the raw replies.
class PlateControl : public QObject {
    Q_OBJECT
public:
    QList<QByteArray> replies;
    // Called by name through the meta-object, since the caller knows the control only as a
    // QObject; hence Q_INVOKABLE. The Q_OBJECT macro in a source file is also why the generated
    // .moc is included at the very end.
    Q_INVOKABLE void onReceiveMetaData(QByteArray reply) { replies.append(reply); }
};

// Sets what the simulator answers for one server: its export tasks, its plates with an optional
// delay in seconds, or a raw body that is sent as it stands.
void exportsControl(const QJsonObject& body)
{
    g_sim->control("POST", "/exports", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// The queries of one kind that the demo server got since /exports was last deleted. Callers
// compare the size before and after, or read the last element for the newest query.
QJsonArray receivedQueries(const char* kind)
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    QJsonArray out;
    for (const QJsonValue& v : all.value("nvr1").toArray())
        if (v.toObject().value("kind").toString() == kind)
            out.append(v);
    return out;
}

} // namespace

TEST_F(SignedIn, ServerExportTasksReachTheTaskList)
{
    auto* login = qobject_cast<QArdunAutonomy*>(ds()->getLoginAutonomy());
    ASSERT_TRUE(login);
    g_sim->control("DELETE", "/exports");
    // One task with all its keys and, below, one with nothing but an id. The second must become a
    // task object as well, with the missing keys read as empty.
    QJsonObject full{{"id", "T1"},           {"channel_uuid", "ch-1"}, {"stream_id", 1},
                     {"account", "admin"},   {"rec_type", 2},          {"file_prefix", "door"},
                     {"file_name", "a.mp4"}, {"dest", "/share"},       {"folder", "exports"},
                     {"total_size", 2048.5}, {"start_time", 1700000000000.0}, {"end_time", 1700000060000.0},
                     {"created_time", 1700000100000.0}, {"state", 1},  {"progress", 40}};
    exportsControl({{"server", "nvr1"}, {"tasks", QJsonArray{full, QJsonObject{{"id", "T2"}}}}});
    login->queryExportByServerTaskList();
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->backgroundTask("T1") && ds()->backgroundTask("T2"); }, 10000));
    auto* t1 = qobject_cast<ExportByServerTaskObject*>(ds()->backgroundTask("T1"));
    auto* t2 = qobject_cast<ExportByServerTaskObject*>(ds()->backgroundTask("T2"));
    ASSERT_TRUE(t1 && t2);
    // The path is the destination and the folder joined by a slash; with both missing only that
    // slash is left.
    EXPECT_EQ("/share/exports", t1->exportPath().toStdString());
    EXPECT_EQ("/", t2->exportPath().toStdString()); // neither key: a single slash
    EXPECT_EQ("admin", t1->account().toStdString());
    EXPECT_EQ("a.mp4", t1->fileName().toStdString());
    EXPECT_EQ(2, t1->recType());
    EXPECT_DOUBLE_EQ(2048.5, t1->totalSize());
    // Times arrive as milliseconds since 1970 in a JSON number, which is a double. A value of this
    // size is held exactly, so the comparison needs no tolerance.
    EXPECT_EQ(1700000000000, t1->startTime().toMSecsSinceEpoch());
    const QJsonArray asked = receivedQueries("export");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ("created_time", asked.last().toObject().value("order_by").toString().toStdString());

    // A "result" that is no array hands on nothing and warns of nothing; a
    // body that is no JSON is a warning; a failed request changes nothing.
    struct Case {
        const char* raw;
        int warnings;
    } cases[] = {{R"({"result":{"id":"T3"}})", 0}, {R"({"other":[{"id":"T3"}]})", 0}, {"not json", 1}};
    for (const Case& c : cases) {
        g_log->clear();
        exportsControl({{"server", "nvr1"}, {"raw", c.raw}});
        // Taken before the query, because a reply that yields no task gives nothing to wait for.
        // The test waits until the simulator has seen the request and then turns the loop a little
        // longer for the reply to be read.
        const int before = receivedQueries("export").size();
        login->queryExportByServerTaskList();
        ASSERT_TRUE(orvtest::waitFor([&] { return receivedQueries("export").size() > before; }, 10000)) << c.raw;
        orvtest::pump(300);
        EXPECT_FALSE(ds()->backgroundTask("T3")) << c.raw;
        EXPECT_EQ(c.warnings, linesWith("/recording/v1/func/export get_task parse error at")) << c.raw;
    }
    addFault({{"kind", "status"}, {"status", 500}, {"path_prefix", "/orvpro/recording/v1/func/export"}, {"count", 1}});
    exportsControl({{"server", "nvr1"}, {"tasks", QJsonArray{QJsonObject{{"id", "T4"}}}}});
    login->queryExportByServerTaskList();
    // A failed request changes nothing that could be waited on, so a fixed second has to do. The
    // task T4 is offered by the simulator all the while and would appear if the failure were
    // followed by a silent retry within that time.
    orvtest::pump(1000);
    EXPECT_FALSE(ds()->backgroundTask("T4"));
    g_sim->control("DELETE", "/faults");
}

TEST_F(SignedIn, LicencePlateRepliesReachTheControlOnlyForTheLatestQuery)
{
    auto* login = qobject_cast<QArdunAutonomy*>(ds()->getLoginAutonomy());
    ASSERT_TRUE(login);
    g_sim->control("DELETE", "/exports");
    QObject* productManager = ds()->searchManager();
    QObject manager;
    PlateControl control;
    // The reply finds its receiver through this property of the search manager, so a plain QObject
    // with a dynamic property is enough.
    manager.setProperty("licensePlateControl", QVariant::fromValue<QObject*>(&control));
    ds()->setSearchManager(&manager);

    exportsControl({{"server", "nvr1"},
                    {"plates", QJsonArray{QJsonObject{{"oid", "1"}, {"license_plate", "AB123"}},
                                          QJsonObject{{"oid", "2"}, {"license_plate", "CD456"}}}},
                    {"plate_delay", 0.5}});
    login->queryALPR("?order_by=detect_time&license_plate=CD");
    // Sent while the first answer is still held back for half a second. Starting a new query drops
    // the one before it, so the control gets a single reply, the one filtered by "AB".
    login->queryALPR("?order_by=detect_time&license_plate=AB");
    ASSERT_TRUE(orvtest::waitFor([&] { return !control.replies.isEmpty(); }, 10000));
    orvtest::pump(1000);
    ASSERT_EQ(1, control.replies.size()); // the first reply was dropped with its request
    const QJsonObject reply = QJsonDocument::fromJson(control.replies.first()).object();
    EXPECT_TRUE(reply.value("success").toBool());
    ASSERT_EQ(1, reply.value("content").toArray().size());
    EXPECT_EQ("AB123", reply.value("content").toArray().at(0).toObject().value("license_plate").toString().toStdString());
    const QJsonArray asked = receivedQueries("plates");
    ASSERT_FALSE(asked.isEmpty());
    // The queries above carry no auth_type, so the object itself adds it to the request.
    EXPECT_EQ("0", asked.last().toObject().value("auth_type").toString().toStdString());

    // Center, first-generation and legacy objects send nothing.
    exportsControl({{"server", "nvr1"}, {"plate_delay", 0}});
    for (int type : {int(QArdunAutonomy::ORVCenter), int(QArdunAutonomy::ORV), int(QArdunAutonomy::VIVED)}) {
        // Built with the simulator's real port and address, so that a query sent by mistake would
        // arrive there and be counted.
        AutonomyConnectInfo info = record(type, false, g_sim->httpPort());
        info.host = "127.0.0.1";
        QArdunAutonomy other(info, nullptr);
        const int before = receivedQueries("plates").size();
        other.queryALPR("?order_by=detect_time");
        orvtest::pump(300);
        EXPECT_EQ(before, receivedQueries("plates").size()) << type;
    }
    EXPECT_EQ(1, control.replies.size());
    ds()->setSearchManager(productManager);
}

// A token, health, export or licence-plate reply above the 8 MiB cap is
// aborted and handled as a failed request, whether its length is announced
// or only seen as it arrives; the same reply padded to 1 MiB is taken. The
// padding is trailing spaces, so the reply is otherwise valid.
TEST_F(SignedIn, RepliesAboveTheSizeCapAreAbortedAndFailed)
{
    auto* login = qobject_cast<QArdunAutonomy*>(ds()->getLoginAutonomy());
    ASSERT_TRUE(login);
    QObject* productManager = ds()->searchManager();
    QObject manager;
    PlateControl control;
    manager.setProperty("licensePlateControl", QVariant::fromValue<QObject*>(&control));
    ds()->setSearchManager(&manager);
    // A failed ASSERT leaves the function at once, so the cleanup hangs on this guard. It is
    // declared after the manager and the control and therefore runs before they are destroyed, so
    // the data service is not left pointing at them.
    auto unset = qScopeGuard([productManager] {
        ds()->setSearchManager(productManager);
        g_sim->control("DELETE", "/faults");
        g_sim->control("DELETE", "/exports");
    });
    const QJsonObject storage{{"space_list", QJsonArray{space("R1", 7, 100, 80, 90)}}};
    // Used by the token and the health rows, whose steps each build a fresh object in it. The
    // lambdas capture it by reference, and each round ends by emptying it.
    std::unique_ptr<QArdunAutonomy> server;
    // Numbers the export tasks. A task from an earlier round stays in the task list, so each round
    // needs an id of its own, or a refused reply would look as if it had been taken.
    int task = 0;
    struct Request {
        const char* name;
        const char* pathPrefix;
        const char* body; // the answer to pad, or the simulator's own
        // Traffic that belongs to the setup has to happen here. The padding rule counts one
        // request, and a first poll sent after it was set would use it up before the request under
        // test.
        std::function<void()> prepare; // before the fault is set
        std::function<void()> send;
        std::function<bool()> taken;
    } requests[] = {
        {"token", "/orvpro/apis/nats_config.cgi", R"({"ret_code": 0, "orv-nats-token": "tok"})",
         [&] { server = polledServer(false); }, [&] { server->getNatsToken(); },
         [&] { return server->hasNatsToken(); }},
        {"health", "/orvpro/apis/storage.cgi", nullptr,
         [&] {
             // The object polls once at once; that poll finds nothing.
             setHealthReply("storage", QJsonObject{{"space_list", QJsonArray{}}});
             server = polledServer(false);
             // Waits for the poll that the new object sends by itself, which gets the empty list.
             // Only then is the reply with an error set, so that a storage issue can come from
             // nothing but the refresh under test.
             ASSERT_TRUE(orvtest::waitFor([&] { return server->pendingHealthReplies() <= 0; }, 10000));
             setHealthReply("storage", storage);
         },
         [&] { server->refreshHealthIssues(); },
         [&] { return !server->storageErrorList().isEmpty(); }},
        {"export", "/orvpro/recording/v1/func/export", nullptr, [] {},
         [&] {
             ++task;
             exportsControl({{"server", "nvr1"}, {"tasks", QJsonArray{QJsonObject{{"id", QStringLiteral("CAP%1").arg(task)}}}}});
             login->queryExportByServerTaskList();
         },
         [&] { return ds()->backgroundTask(QStringLiteral("CAP%1").arg(task)) != nullptr; }},
        {"licence plates", "/orvpro/iva/v1/vehicle/license_plate", nullptr, [] {},
         [&] {
             // Replies from the round before would make the "taken" check true at once.
             control.replies.clear();
             exportsControl({{"server", "nvr1"}, {"plates", QJsonArray{QJsonObject{{"plate", "AB123"}}}}, {"plate_delay", 0}});
             login->queryALPR("?order_by=detect_time&page=1");
         },
         [&] { return !control.replies.isEmpty(); }},
    };
    const QString sid = ds()->getSessionId();
    ASSERT_FALSE(sid.isEmpty());
    // The log is not cleared in this test, because both this count and the count of dropped
    // replies are compared with later ones.
    const int sidLines = linesWith(sid);
    // 1 << 20 is 1 MiB, below the cap, and 9 << 20 is 9 MiB, above the cap of 8. The last row
    // sends the same 9 MiB without announcing a length, so the excess can be noticed only while
    // data comes in.
    const struct {
        int size;
        bool unsized;
        bool taken;
    } sizes[] = {{1 << 20, false, true}, {9 << 20, false, false}, {9 << 20, true, false}};
    for (const Request& r : requests) {
        for (const auto& s : sizes) {
            const std::string what = std::string(r.name) + " " + std::to_string(s.size) + (s.unsized ? " unsized" : "");
            QJsonObject rule{{"kind", "padded"}, {"size", s.size}, {"unsized", s.unsized},
                             {"path_prefix", r.pathPrefix}, {"count", 1}};
            if (r.body)
                rule["body"] = QString::fromLatin1(r.body);
            r.prepare();
            addFault(rule);
            const int dropped = linesWith("bytes dropped:");
            r.send();
            // Ends on either outcome, taken or dropped, so a wrong one fails quickly in the checks
            // below and not by timeout. The 200 ms after it leave room for a second, contradictory
            // effect.
            ASSERT_TRUE(orvtest::waitFor([&] { return r.taken() || linesWith("bytes dropped:") > dropped; }, 20000))
                << what;
            orvtest::pump(200);
            EXPECT_EQ(s.taken, r.taken()) << what;
            // An oversized reply is logged exactly once and an accepted one not at all. Two lines
            // would mean that the abort was handled twice or that the request was sent again.
            EXPECT_EQ(s.taken ? dropped : dropped + 1, linesWith("bytes dropped:")) << what;
            g_sim->control("DELETE", "/faults");
            server.reset();
        }
    }
    // The dropped licence-plate path is logged without its session.
    EXPECT_EQ(sidLines, linesWith(sid));
}

// ---- watermark setting item ----

TEST(WatermarkItem, RectanglesColourAndContentDocument)
{
    QArdunWatrermarkItem item;
    QSignalSpy text(&item, &QArdunWatrermarkItem::textWaterMarkRectChanged),
        image(&item, &QArdunWatrermarkItem::imageWaterMarkRectChanged);
    // Equal to the rectangle a new item starts with, so the setter has nothing to signal.
    item.setTextWaterMarkRect(QRectF(0.1, 0.1, 0.25, 0.1));
    EXPECT_EQ(0, text.count());
    item.setImageWaterMarkRect(QRectF(0.5, 0.5, 0.2, 0.2));
    EXPECT_EQ(0, text.count());
    EXPECT_EQ(1, image.count());

    QJsonObject doc = item.contentDocument();
    // The number of keys in the stored document. A new setting has to be added both to writing and
    // to reading, which the round trip at the end of this part checks.
    EXPECT_EQ(24, doc.size());
    doc["textWaterMarkColorR"] = 18;
    doc["textWaterMarkColorG"] = 52;
    doc["textWaterMarkColorB"] = 86;
    doc["textWaterMark"] = "Confidential \"A\"";
    QArdunWatrermarkItem read;
    // The document travels as compact JSON in base64. The colour is split into three decimal
    // numbers: 18, 52 and 86 are hexadecimal 12, 34 and 56, hence #123456, and as there is no
    // alpha among them the colour must come back opaque.
    read.applyContent(QJsonDocument(doc).toJson(QJsonDocument::Compact).toBase64());
    EXPECT_EQ(QColor("#123456"), read.textWaterMarkColor());
    EXPECT_EQ(255, read.textWaterMarkColor().alpha());
    EXPECT_EQ("Confidential \"A\"", read.textWaterMark().toStdString());
    EXPECT_EQ(QRectF(0.5, 0.5, 0.2, 0.2), read.imageWaterMarkRect());
    EXPECT_EQ(doc, read.contentDocument());

    // Unreadable documents give the JSON defaults, not the initial values.
    for (const QByteArray& bad : {QByteArray("not base64 json"), QByteArray("W10=") /* [] */}) {
        // A new item for each input, since the point is the difference from its initial values:
        // opacity and rectangle must become zero and not keep what the constructor set.
        QArdunWatrermarkItem none;
        none.applyContent(bad);
        EXPECT_EQ(0, none.textWaterMarkOpacity());
        EXPECT_EQ(0, none.imageWaterMarkOpacity());
        EXPECT_EQ(QRectF(), none.textWaterMarkRect());
        EXPECT_FALSE(none.hasTextWaterMark());
        EXPECT_EQ(QColor(0, 0, 0), none.textWaterMarkColor());
    }
}

TEST(WatermarkItem, OnlyTheEditorsOwnCopiesInTheDataFolderAreDeleted)
{
    const QString data = GlobalData::instance()->dataDirPath();
    ASSERT_TRUE(QDir().mkpath(data));
    QTemporaryDir outside;
    auto makeFile = [](const QString& path) {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        return img.save(path, "PNG");
    };
    // Two files in the data folder and one outside it. They show that both the place of a file and
    // the way its path reached the item decide whether it may be deleted.
    const QString own = data + "/wm-own.png", served = data + "/wm-served.png", other = outside.path() + "/wm.png";
    ASSERT_TRUE(makeFile(own) && makeFile(served) && makeFile(other));

    QArdunWatrermarkItem item;
    item.setImageWaterMarkPath(QUrl::fromLocalFile(own).toString()); // the editor's copy, as QML names it
    // Choosing another picture deletes the copy used before. That copy was named by a file URL, so
    // the URL has to be turned into a local path before the folder is compared and the file
    // removed.
    item.setImageWaterMarkPath(other);
    EXPECT_FALSE(QFile::exists(own));
    item.setImageWaterMarkPath("/elsewhere.png"); // never deletes outside the data folder
    EXPECT_TRUE(QFile::exists(other));

    // A path that came in a server's document is no copy of ours, even in
    // the data folder.
    QJsonObject doc = item.contentDocument();
    doc["imageWaterMarkPath"] = served;
    item.applyContent(QJsonDocument(doc).toJson(QJsonDocument::Compact).toBase64());
    // The path being replaced lies in the data folder but was set by applyContent. Going by the
    // folder alone would let a document from a server choose which file of the user's gets
    // deleted.
    item.setImageWaterMarkPath(other);
    EXPECT_TRUE(QFile::exists(served));

    // The text picture loads from a file URL.
    item.setWatermarkTextImage(QUrl::fromLocalFile(other).toString());
    EXPECT_EQ(QSize(4, 4), item.textImage().size());
    // A picture that cannot be loaded leaves the previous one in place, so the size is still that
    // of the first file.
    item.setWatermarkTextImage(QUrl::fromLocalFile(outside.path() + "/missing.png").toString());
    EXPECT_EQ(QSize(4, 4), item.textImage().size());
}

// ---- watermark settings controller ----

namespace {

// The simulator's stored watermarks, keyed by GUID, each with the "text" and "image" it was sent.
// This is the server's side, independent of the controller's own list.
QJsonObject serverWatermarks()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops")))
        .object()
        .value("watermarks")
        .toObject();
}

// The data service hands the controller out as a plain object; the cast gives null for another
// type, which the tests check once at their start.
QArdunWatermarkControl* watermarks()
{
    return qobject_cast<QArdunWatermarkControl*>(ds()->watermarkControl());
}

// Saves a text watermark (and an image path) as a new one.
void saveNew(const QString& text, bool hasImage = false, const QString& path = QString())
{
    // The empty first argument asks for a new watermark. Its GUID is not returned here but comes
    // later as the first argument of createWatermarkResult, with the result code second, so
    // callers wait for that signal.
    watermarks()->saveWatermarkData("", true, text, 60, QColor(10, 20, 30), "Sans", true, false, false, false, 24,
                                    "Bold", QRectF(0.1, 0.1, 0.3, 0.1), hasImage, path, 80,
                                    QRectF(0.6, 0.6, 0.2, 0.2));
}

// A notice as the server sends it when a watermark changed. The command id tells who caused it:
// one that the controller is waiting for is its own echo, another one means a different client. In
// the list, "retrieve" is 1 for a deletion and 2 for a change.
void pushWatermarkNotice(const QString& commandId, const QJsonArray& list)
{
    const QJsonObject notice{
        {"type", 30},
        {"command_id", commandId},
        {"body", QJsonObject{{"user_added_resource", QJsonObject{{"water_mark", QJsonObject{{"watermark_list", list}}}}}}}};
    g_sim->control("POST", "/notices", QJsonDocument(notice).toJson(QJsonDocument::Compact).toStdString());
}

} // namespace

TEST_F(SignedIn, WatermarksAreSavedFollowedThroughNoticesAndDeleted)
{
    QArdunWatermarkControl* control = watermarks();
    ASSERT_TRUE(control);
    // The simulator's store and the controller's list are separate and both outlive a test, so
    // both are emptied. Leftovers would change the item counts and the choice of the current item.
    g_sim->control("DELETE", "/agent-ops");
    control->clearWatermarks();
    QSignalSpy created(control, &QArdunWatermarkControl::createWatermarkResult),
        has(control, &QArdunWatermarkControl::hasWatermarkChanged),
        modified(control, &QArdunWatermarkControl::watermarkItemModified);

    g_log->clear();
    saveNew("Line 1\nLine 2");
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == 1; }, 10000));
    const QString first = created.at(0).at(0).toString();
    EXPECT_EQ(0, created.at(0).at(1).toInt());
    ASSERT_TRUE(control->findItem(first));
    EXPECT_EQ("Line 1\nLine 2", control->findItem(first)->textWaterMark().toStdString()); // the text keeps its breaks
    EXPECT_EQ(QColor(10, 20, 30), control->findItem(first)->textWaterMarkColor());
    EXPECT_TRUE(control->hasWatermark());
    const QJsonObject stored = serverWatermarks().value(first).toObject();
    EXPECT_EQ("Added Watermark. Text:Line 1Line 2, image:no image", stored.value("text").toString().toStdString());
    EXPECT_TRUE(stored.value("image").toString().isEmpty());
    // The server's notice of this change carries our command id: skipped.
    ASSERT_TRUE(orvtest::waitFor([&] { return g_log->count("skip self watermark notify") == 1; }, 10000));
    // The id of an own command is kept until its notice has come back and is then removed. An id
    // left behind would pile up, and one removed too early would make the controller reload its
    // own change.
    EXPECT_TRUE(control->pendingCommandIds().isEmpty());
    EXPECT_EQ(0, modified.count());

    saveNew("Second");
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == 2; }, 10000));
    const QString second = created.at(1).at(0).toString();
    auto* current = qobject_cast<QArdunWatrermarkItem*>(control->getCurrentWatermark());
    ASSERT_TRUE(current);
    EXPECT_EQ(std::min(first, second), current->guid()); // the smallest GUID

    // Another client changed the list: everything is read again.
    pushWatermarkNotice("OTHER", QJsonArray{QJsonObject{{"guid", second}, {"retrieve", 2}}});
    ASSERT_TRUE(orvtest::waitFor([&] { return modified.count() == 1; }, 10000));
    // The signal comes before the list is complete again: the reload drops the items and fetches
    // them one after the other. The count is therefore awaited separately before an item is looked
    // up.
    ASSERT_TRUE(orvtest::waitFor([&] { return control->itemCount() == 2; }, 10000));
    EXPECT_EQ("Second", control->findItem(second)->textWaterMark().toStdString());
    // A deletion notice for an unknown GUID still tells the editor.
    g_log->clear();
    pushWatermarkNotice("OTHER2", QJsonArray{QJsonObject{{"guid", "nope"}, {"retrieve", 1}}});
    ASSERT_TRUE(orvtest::waitFor([&] { return modified.count() == 2; }, 10000));
    EXPECT_EQ(1, g_log->count("delete watermark error. can't get watermark item. in recv cgi response. nope"));

    // Deleting both: hasWatermark falls to false once.
    QSignalSpy deleted(control, &QArdunWatermarkControl::deleteWatermarkResult);
    // Forgets the rise to true from the first save and any change during the reload, so the final
    // count of 1 covers the deletions alone.
    has.clear();
    control->deleteCurrentWatermark();
    // Waits for the result and for the shorter list. The second call deletes whatever is current
    // then, so starting it too early could aim at the same item twice.
    ASSERT_TRUE(orvtest::waitFor([&] { return deleted.count() == 1 && control->itemCount() == 1; }, 10000));
    control->deleteCurrentWatermark();
    ASSERT_TRUE(orvtest::waitFor([&] { return deleted.count() == 2 && control->itemCount() == 0; }, 10000));
    EXPECT_EQ(0, deleted.at(1).at(1).toInt());
    EXPECT_FALSE(control->hasWatermark());
    EXPECT_EQ(1, has.count());
    EXPECT_TRUE(serverWatermarks().isEmpty());
    ASSERT_TRUE(orvtest::waitFor([&] { return control->pendingCommandIds().isEmpty(); }, 10000));
}

TEST_F(SignedIn, WatermarkImagesAreSentOnlyFromTheDataFolder)
{
    QArdunWatermarkControl* control = watermarks();
    ASSERT_TRUE(control);
    g_sim->control("DELETE", "/agent-ops");
    control->clearWatermarks();
    const QString data = GlobalData::instance()->dataDirPath();
    ASSERT_TRUE(QDir().mkpath(data));
    QTemporaryDir outside;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString inside = data + "/wm-editor.png", elsewhere = outside.path() + "/secret.png";
    ASSERT_TRUE(img.save(inside, "PNG") && img.save(elsewhere, "PNG"));
    QFile f(inside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes as they are on disk. The image sent must equal this text, so a picture from
    // the data folder goes out unchanged and is not encoded anew.
    const QString insideBase64 = QString::fromLatin1(f.readAll().toBase64());

    QSignalSpy created(control, &QArdunWatermarkControl::createWatermarkResult);
    // A picture is sent only if the image is switched on and its path lies in the data folder. The
    // third row has a permitted path with the image off; the last one begins with the data folder
    // but climbs out of it, so comparing beginnings is not enough.
    struct Case {
        bool hasImage;
        QString path;
        bool sent;
    } cases[] = {{true, QUrl::fromLocalFile(inside).toString(), true}, // file:///home/... as QML gives it
                 {true, elsewhere, false}, {false, inside, false},
                 {true, data + "/../" + QFileInfo(elsewhere).fileName(), false}};
    for (const Case& c : cases) {
        const int before = created.count();
        saveNew("image case", c.hasImage, c.path);
        ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == before + 1; }, 10000)) << c.path.toStdString();
        const QString guid = created.last().at(0).toString();
        const QString image = serverWatermarks().value(guid).toObject().value("image").toString();
        // In the refused cases the watermark is still saved and its result still arrives; only its
        // image stays empty.
        EXPECT_EQ(c.sent ? insideBase64 : QString(), image) << c.path.toStdString();
    }
    // The server's own image, kept by the editor: sent back as PNG.
    control->clearWatermarks();
    // Builds the state that the next save needs: a single item that holds an image, which is then
    // the current one.
    saveNew("with image", true, inside);
    ASSERT_TRUE(orvtest::waitFor([&] { return control->itemCount() == 1; }, 10000));
    ASSERT_FALSE(qobject_cast<QArdunWatrermarkItem*>(control->getCurrentWatermark())->serverImage().isNull());
    const int before = created.count();
    // ProviderImage takes the place of a file path and means the image held by the current item.
    // It has to be encoded again for sending, so the check decodes it and compares its size and
    // not its bytes.
    saveNew("kept", true, QArdunWatermarkControl::ProviderImage);
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == before + 1; }, 10000));
    const QByteArray kept = QByteArray::fromBase64(
        serverWatermarks().value(created.last().at(0).toString()).toObject().value("image").toString().toLatin1());
    EXPECT_EQ(QSize(4, 4), QImage::fromData(kept).size());

    // Without any item the provider image cannot be sent: nothing is.
    control->clearWatermarks();
    g_log->clear();
    const int stored = serverWatermarks().size();
    saveNew("none", true, QArdunWatermarkControl::ProviderImage);
    // A refused save raises no signal, so a fixed time is waited before checking that there is one
    // log line, no new entry on the server and no further result.
    orvtest::pump(500);
    EXPECT_EQ(1, g_log->count("get watermark image data error."));
    EXPECT_EQ(stored, serverWatermarks().size());
    EXPECT_EQ(before + 1, created.count());
    QFile::remove(inside);
}

TEST_F(SignedIn, FailedWatermarkInfoLeavesTheItemOut)
{
    QArdunWatermarkControl* control = watermarks();
    ASSERT_TRUE(control);
    g_sim->control("DELETE", "/agent-ops");
    control->clearWatermarks();
    QSignalSpy created(control, &QArdunWatermarkControl::createWatermarkResult);
    saveNew("kept after failure");
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == 1; }, 10000));
    const QString guid = created.at(0).at(0).toString();
    // Empties only the controller's list. The simulator keeps the watermark, so the queries below
    // have something to find.
    control->clearWatermarks();
    // The info request fails once: the list is read, the item is not made
    // from a reply without a setting.
    addFault({{"kind", "status"}, {"status", 500}, {"path_prefix", "/orvpro/management/watermark/" + guid}, {"count", 1}});
    g_log->clear();
    control->queryWatermarkList();
    // This line is written when the last info reply is in, failed ones included. It must appear in
    // spite of the error, or a single bad watermark would keep the whole list pass from finishing.
    ASSERT_TRUE(orvtest::waitFor([&] { return g_log->count("query watermark info completed:") == 1; }, 10000));
    orvtest::pump(200);
    EXPECT_EQ(0, control->itemCount());
    // The fault was good for one request, so the same query now succeeds. That also shows that the
    // failed pass left nothing behind that blocks a later one.
    control->queryWatermarkList();
    ASSERT_TRUE(orvtest::waitFor([&] { return control->itemCount() == 1; }, 10000));
    EXPECT_EQ("kept after failure", control->findItem(guid)->textWaterMark().toStdString());
    g_sim->control("DELETE", "/faults");
}

TEST_F(SignedIn, WatermarksAfterSigningInAgainGoThroughTheNewBox)
{
    QArdunWatermarkControl* control = watermarks();
    ASSERT_TRUE(control);
    g_sim->control("DELETE", "/agent-ops");
    control->clearWatermarks();
    // Stays connected across the logout, because the controller is the same object before and
    // after. The count therefore goes on from 1 to 2 with the save in the new session.
    QSignalSpy created(control, &QArdunWatermarkControl::createWatermarkResult);
    saveNew("before");
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == 1; }, 10000));
    const QString before = created.at(0).at(0).toString();

    // Signed out: the items go; signed in again through a new box, the list
    // is read and saving reaches the server and the editor again. (The demo
    // server announces no watermark capability, so the list is asked for
    // here as the editor would.)
    ds()->logout();
    // Checked without waiting: logout has to clear the items before it returns, so that nothing of
    // the old session can be shown.
    EXPECT_EQ(0, control->itemCount());
    EXPECT_FALSE(control->hasWatermark());
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    control->queryWatermarkList();
    ASSERT_TRUE(orvtest::waitFor([&] { return control->itemCount() == 1; }, 10000));
    EXPECT_EQ("before", control->findItem(before)->textWaterMark().toStdString());
    saveNew("after");
    ASSERT_TRUE(orvtest::waitFor([&] { return created.count() == 2; }, 10000));
    EXPECT_EQ(0, created.at(1).at(1).toInt());
    const QString after = created.at(1).at(0).toString();
    EXPECT_TRUE(serverWatermarks().contains(after));
    ASSERT_TRUE(orvtest::waitFor([&] { return control->itemCount() == 2; }, 10000));
    // Another client's change is read again through the new box too.
    QSignalSpy modified(control, &QArdunWatermarkControl::watermarkItemModified);
    // An id that no earlier notice of this file used, so the controller cannot take it for a
    // command of its own or for a notice it has already handled.
    pushWatermarkNotice("OTHER-AFTER-RELOGIN", QJsonArray{QJsonObject{{"guid", after}, {"retrieve", 2}}});
    ASSERT_TRUE(orvtest::waitFor([&] { return modified.count() == 1 && control->itemCount() == 2; }, 10000));
    QSignalSpy deleted(control, &QArdunWatermarkControl::deleteWatermarkResult);
    control->deleteCurrentWatermark();
    ASSERT_TRUE(orvtest::waitFor([&] { return deleted.count() == 1 && control->itemCount() == 1; }, 10000));
    EXPECT_EQ(0, deleted.at(0).at(1).toInt());
}

int main(int argc, char** argv)
{
    orvtest::LogCapture log(QtDebugMsg, true);
    // Points to a local of main, which is valid for as long as the tests run inside the call
    // below. It is set first, since linesWith and many tests use it without a check.
    g_log = &log;
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}

#include "serverautonomy_object_test.moc"
