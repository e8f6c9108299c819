// Version checks, list-entry conversion, the legacy credential text, and what
// the entities answer without an agent.
#include "autonomyentry.h"
#include "cauthloginobj.h"
#include "cfederate.h"
#include "clocalruledautonomy.h"
#include "cruledautonomy.h"
#include "cruledorv.h"
#include "localruledfederate.h"
#include "serverentityreleaser.h"
#include "serverversion.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using ArdunAgentData::AutonomyList;

TEST(ServerVersion, CompareVersionTable)
{
    const struct {
        const char* version;
        const char* reference;
        bool atLeast;
    } rows[] = {
        {"2.1.3.0", "2.0.0.0", true}, {"1.9.9", "2.0.0.0", false}, {"2.0", "1.0.0.0", false}, // two parts
        {"2.x.0", "1.0.0", false},    {"2.0.0", "2.0.0.99", true}, // further parts are ignored
        {"1.10.0", "2.0.0", false},                                // parts in order, not a weighted sum
        {"2.0.0", "1.10.0", true},    {"1.10.0", "1.9.0", true},   {"2.10.0", "2.9.0", true}, {"1.0.0.0", "", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CompareVersion(r.version, r.reference), r.atLeast) << r.version << " vs " << r.reference;

    const struct {
        const char* version;
        bool atLeast;
    } rows4[] = {
        {"2.0.0.8", true},  {"2.0.0.7", false},  {"2.0.0.10", true}, // by parts, not by digits
        {"2.1.0.0", true},  {"2.0.0.8.5", true},                     // further parts are ignored
        {"2.x.0.9", false}, {"2.0.0.x", false},  {"2..0.9", false},  // a part that is not a number
        {"2.1", false},     {"2.1.0", false},    {"", false},        // missing parts
    };
    for (const auto& r : rows4)
        EXPECT_EQ(CompareVersion4(r.version, "2.0.0.8"), r.atLeast) << r.version;
    EXPECT_FALSE(CompareVersion4("2.0.0.8", "2.0.x.8"));
}

TEST(ServerVersion, ServerAndCenterChecks)
{
    const struct {
        const char* version;
        uint32_t code;
    } server[] = {
        {"2.9.0.1800", kVersionNeedsNewerBuild},
        {"2.9.0.1700", 0},
        {"2.9.0.1770", 0},
        {"2.9.1.0", kVersionNeedsNewerClient},
        {"2.8.5.9999", 0},
        {"0.9.0.0", kVersionTooOld},
        {"2.9", kVersionTooOld},
        {"2.09.0.1800", 0}, // parts compared as texts in the build step
        {"2.9.0", 0},       // a release without a build is accepted
        {"2.10.0.0", kVersionNeedsNewerClient},
    };
    for (const auto& r : server)
        EXPECT_EQ(CheckServerVersion(r.version), r.code) << r.version;

    EXPECT_EQ(CheckCenterVersion("2.8.0.0", "3.0.0.0"), kVersionNeedsNewerClient);
    EXPECT_EQ(CheckCenterVersion("2.8.0.0", "2.0.0.0"), 0u);
    EXPECT_EQ(CheckCenterVersion("2.9.0.1800", "2.0.0.0"), kVersionNeedsNewerBuild);
    EXPECT_EQ(CheckCenterVersion("0.5.0.0", "2.0.0.0"), kVersionTooOld);
    EXPECT_EQ(CheckCenterVersion("2.8", "2.0.0.0"), kVersionTooOld);

    std::string s = "x", c = "y";
    ReadVersionLowerBounds(s, c);
    EXPECT_EQ(s, "1.0.0.0");
    EXPECT_EQ(c, "1.0.0.0");
    EXPECT_FALSE(IsLidPresent(""));
    EXPECT_TRUE(IsLidPresent("L1"));
}

TEST(CredentialText, DecodeRows)
{
    std::string user = "keep", password = "keep";
    // Key 0x5A, "ab:c:d" (two colons: the password keeps the second).
    const std::string text = EncodeCredentialText("ab", "c:d", 0x5A);
    ASSERT_TRUE(DecodeCredentialText(text, user, password));
    EXPECT_EQ(user, "ab");
    EXPECT_EQ(password, "c:d");

    // Only the key group's low byte matters.
    std::string other = text;
    other.replace(0, 6, "ABCDEF");
    std::string u2, p2;
    ASSERT_TRUE(DecodeCredentialText(other, u2, p2));
    EXPECT_EQ(u2, "ab");
    EXPECT_EQ(p2, "c:d");

    // An empty user name, trailing characters ignored, upper-case digits.
    std::string u3 = "x", p3;
    std::string upper = EncodeCredentialText("", "pw", 0x11);
    for (auto& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(DecodeCredentialText(upper + "123", u3, p3));
    EXPECT_EQ(u3, "");
    EXPECT_EQ(p3, "pw");

    const std::string refused[] = {"", "0000005a", "0000005a1234", std::string(1024, '0'),
                                   EncodeCredentialText("nocolon", "", 0x5A).substr(0, 8 * 8)};
    for (const auto& r : refused) {
        std::string u = "keep", p = "keep";
        EXPECT_FALSE(DecodeCredentialText(r, u, p)) << r;
        EXPECT_EQ(u, "keep");
        EXPECT_EQ(p, "keep");
    }
}

TEST(EntryConversion, ModesAddressesTokensAndHealth)
{
    const struct {
        const char* mode;
        int32_t code;
    } modes[] = {{"orv_pro", 0},
                 {"orv_pro_centralized", 1},
                 {"orv_vodiz", 2},
                 {"orv_vodiz_centralized", 3},
                 {"orv_surveillance", 4},
                 {"orv_surveillance_centralized", 5},
                 {"orv_center", 7},
                 {"orv_51", 9},
                 {"orv_ss", 10},
                 {"ORV_PRO_CENTRALIZED", 0},
                 {"", 0}};
    for (const auto& m : modes)
        EXPECT_EQ(ServerTypeOfMode(m.mode), m.code) << m.mode;

    const struct {
        const char* address;
        const char* host;
        int32_t port;
        bool https;
    } addresses[] = {
        {"https://10.0.0.5:8443", "10.0.0.5", 8443, true},
        {"http://10.0.0.5:8080", "10.0.0.5", 8080, false},
        {"https://nas.example", "nas.example", -1, true},
        {"xhttps://h:1", "", 1, true}, // "https://" anywhere counts
        {"https:/", "", -1, false},    // shorter than eight characters
    };
    for (const auto& a : addresses) {
        AutonomyList::AutonomyListObj e;
        e.autonomy_address = a.address;
        const RuledAutonomyParam p = ToAutonomyListObj(e);
        EXPECT_EQ(p.https, a.https) << a.address;
        EXPECT_EQ(p.port, a.port) << a.address;
        if (*a.host) {
            EXPECT_EQ(p.host, a.host) << a.address;
        }
    }

    const struct {
        const char* mode;
        const char* os;
        const char* daros;
        int32_t kind;
        const char* key;
        const char* token;
    } tokens[] = {
        {"orv_pro_centralized", "daros", "D", 1, "autonomy_token", "T"},
        {"orv_pro", "daros5", "", 3, "autonomy_sid", "S"},
        {"orv_pro", "linux", "D", 3, "daros_token", "D"},
        {"orv_vodiz", "linux", "", 0, "autonomy_sid", "S"},
    };
    for (const auto& t : tokens) {
        AutonomyList::AutonomyListObj e;
        e.autonomy_mode = t.mode;
        e.os_type = t.os;
        e.daros_token = t.daros;
        e.autonomy_sid = "S";
        e.autonomy_token = "T";
        const RuledAutonomyParam p = ToAutonomyListObj(e);
        EXPECT_EQ(p.tokenKind, t.kind) << t.mode << "/" << t.os;
        EXPECT_EQ(p.tokenKey, t.key) << t.mode << "/" << t.os;
        EXPECT_EQ(p.token, t.token) << t.mode << "/" << t.os;
    }

    // Password from Base64; legacy entries take user and password from auth_data.
    AutonomyList::AutonomyListObj legacy;
    legacy.autonomy_mode = "orv_ss";
    legacy.autonomy_username = "ignored";
    legacy.autonomy_password = "c2VjcmV0"; // "secret"
    legacy.auth_data = EncodeCredentialText("old", "pass", 0x33);
    const RuledAutonomyParam lp = ToAutonomyListObj(legacy);
    EXPECT_EQ(lp.user, "old");
    EXPECT_EQ(lp.password, "pass");
    legacy.autonomy_mode = "orv_pro";
    EXPECT_EQ(ToAutonomyListObj(legacy).password, "secret");
    EXPECT_EQ(ToAutonomyListObj(legacy).user, "ignored");

    const int32_t health[][2] = {
        {0, 0},   {1, 9},   {2, 9},   {3, 4},   {4, 10},  {27, 10}, {5, 11},  {6, 5},   {9, 5},   {7, 1},   {8, 6},
        {10, 7},  {13, 20}, {15, 21}, {16, 22}, {17, 23}, {19, 24}, {20, 25}, {21, 26}, {22, 27}, {23, 28}, {24, 29},
        {25, 30}, {26, 31}, {28, 32}, {29, 33}, {31, 19}, {12, 18}, {14, 18}, {18, 18}, {30, 18}, {-1, 18}, {32, 18}};
    for (const auto& h : health) {
        int32_t s = -5;
        RuledAutonomyParam::EntityStatus(h[0], &s);
        EXPECT_EQ(s, h[1]) << "health " << h[0];
    }
}

TEST(Entities, ControlsAndCodesWithoutAgent)
{
    CFederate center;
    CRuledAutonomy server("L1", "G1", nullptr, false);
    void* p = reinterpret_cast<void*>(0x1);

    // Kinds each class hands out; others leave the pointer alone.
    for (int kind = 0; kind <= 10; ++kind) {
        const bool centerHas = kind == 2 || kind == 3 || kind == 6 || kind == 7 || kind == 8 || kind == 9;
        void* out = p;
        EXPECT_EQ(center.GetControl(kind, &out), centerHas) << kind;
        EXPECT_EQ(out != p, centerHas) << kind;
        const bool serverHas = kind == 1 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 8;
        out = p;
        EXPECT_EQ(server.GetControl(kind, &out), serverHas) << kind;
        if (kind == 6) {
            EXPECT_EQ(out, nullptr); // answered, but this class has no failover control
        }
    }

    ArdunAgentData::ArdunServerInfo info;
    EXPECT_EQ(center.GetServerData(4, &info), 0xD310050Cu);
    EXPECT_EQ(server.GetServerData(4, &info), 0u);
    EXPECT_EQ(center.RenameView("v", "n"), 0xD3100511u);
    EXPECT_EQ(center.RenameEMap("e", "n"), 0xD3100516u);
    EXPECT_EQ(center.SetEntityNotify(nullptr), 0xD3100214u);
    EXPECT_EQ(server.SetEntityNotify(nullptr), 0xD3100214u);
    EXPECT_EQ(center.SetDataNotify(nullptr), 0xD310051Au);
    EXPECT_EQ(center.SetNotify(nullptr), 0xD3100213u);
    EXPECT_EQ(center.AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>()), 0xD3100504u);
    EXPECT_TRUE(center.IsDataReady({}));
    EXPECT_TRUE(center.IsInitialLoading());
    EXPECT_TRUE(center.IsOnline());
    ArdunAgentData::LongResponseData::PtzInfoList ptz{nullptr};
    EXPECT_FALSE(center.GetPtzList(ptz));
    EXPECT_EQ(ptz.size(), 1u); // left untouched

    const struct {
        uint32_t got, want;
    } codes[] = {
        {center.Run(-1), 0xD3100502},
        {center.Stop(), 0xD3100503},
        {center.RestartWS(), 0xD3100508},
        {center.CancelRequest(-1), 0xD3100507},
        {center.SendNoticeRequest({}), 0xD3100519},
        {center.EnableLog(true, true, L"/tmp", 1), 0xD3100509},
        {center.RequestViewList(5000, "x"), 0xD310050A},
        {center.RequestEmapList(7000, "x"), 0xD310050B},
        {center.LogoutSID(1), 0xD3100505},
        {center.AddView({}), 0xD310050E},
        {center.QueryWatermarkList(1, {}), 0xD3100224},
        {center.InsertUserActionLog({}), 0xD3100523},
        {server.Run(-1), 0xD3100202},
        {server.Stop(), 0xD3100203},
        {server.RestartWS(), 0xD3100205},
        {server.CancelRequest(-1), 0xD3100204},
        {server.SendNoticeRequest({}), 0xD3100215},
        {server.WriteLog("x"), 0xD3100206},
        {server.RequestViewList(5000, "x"), 0xD3100207},
        {server.RequestEmapList(7000, "x"), 0xD3100208},
        {server.UpdateSession("t"), 0xD310051E},
        {server.PTZGoToPreset(1, "c", 1), 0xD310020F},
        {server.AiQuery(1, {}, {}), 0xD3100217},
        {server.DeleteWatermark(1, {}, {}), 0xD3100228},
    };
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(codes[i].got, codes[i].want) << "row " << i;
}

namespace {
bool pumpUntil(const std::function<bool()>& cond, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

class CountingNotify : public IFederateBoxNotify {
public:
    std::atomic<int> data{0};
    uint32_t OnArdunConnected() override { return 0; }
    uint32_t OnArdunDisconnected() override { return 0; }
    uint32_t OnArdunConnectFail() override { return 0; }
    uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo*) override { return ++data, 0; }
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList*) override { return 0; }
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList*) override { return 0; }
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList*) override { return 0; }
    uint32_t OnErrorCode(const FederateErrorRecord*) override { return 0; }
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj*) override { return 0; }
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj*) override { return 0; }
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj*) override
    {
        return 0;
    }
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData*) override { return 0; }
    uint32_t OnServiceSubjectAdded(const std::string&, const std::string&, const std::string&, bool) override
    {
        return 0;
    }
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice*) override { return 0; }
};
} // namespace

TEST(EntityReleaser, SilencesAtOnceAndDeletesAfterThePoolDrained)
{
    CountingNotify notify;
    auto* entity = new CRuledAutonomy("L1", "G1", nullptr, false);
    entity->SetDataNotify(&notify);
    QPointer<QObject> alive(entity);

    // A pool task that still uses the entity when it is handed over.
    std::atomic<bool> release{false}, inside{false};
    QFuture<void> user = QtConcurrent::run(QThreadPool::globalInstance(), [&] {
        inside = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(pumpUntil([&] { return inside.load(); }));
    new CServerEntityReleaser(entity);

    // Silenced before it is deleted: a status report reaches nobody.
    entity->Run(-1);
    EXPECT_EQ(notify.data.load(), 0);
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive.isNull()) << "deleted while a pool task could still use it";
    release = true;
    user.waitForFinished();
    EXPECT_TRUE(pumpUntil([&] { return alive.isNull(); }));

    EXPECT_TRUE(pumpUntil([] { return CServerEntityReleaser::Pending() == 0; }));

    // Nothing held: finished at once, nothing deleted.
    new CServerEntityReleaser(nullptr);
    EXPECT_TRUE(pumpUntil([] { return CServerEntityReleaser::Pending() == 0; }));
}

namespace {
// One meta method as the entities' queued invocations and connections see it.
struct MethodRow {
    const char* signature;
    const char* returns;
    QMetaMethod::Access access;
    QMetaMethod::MethodType kind = QMetaMethod::Slot;
};
constexpr auto Public = QMetaMethod::Public;
constexpr auto Protected = QMetaMethod::Protected;
constexpr auto Private = QMetaMethod::Private;

template <class Base, class T>
std::pair<const char*, void*> castRow(const char* name, T* object)
{
    return {name, static_cast<void*>(static_cast<Base*>(object))};
}
} // namespace

// The entities and the login worker are driven by name (invokeMethod,
// connections by signature), so each class's own methods, their order,
// access and kind are fixed, as are the interface names a cast answers.
TEST(EntityMetaObjects, MethodsOrderAccessAndCasts)
{
    const struct {
        const QMetaObject* meta;
        const char* className;
        const QMetaObject* base;
        std::vector<MethodRow> methods;
    } classes[] = {
        {&CFederate::staticMetaObject,
         "CFederate",
         &QObject::staticMetaObject,
         {{"RefreshToken()", "void", Public},
          {"enabledRefreshToken()", "void", Protected},
          {"disabeRefreshToken()", "void", Protected},
          {"onNotifyCapabilityList()", "void", Protected},
          {"queryServerLoading()", "void", Protected}}},
        {&CRuledAutonomy::staticMetaObject,
         "CRuledAutonomy",
         &QObject::staticMetaObject,
         {{"WaitforConnected()", "bool", Protected},
          {"queryServerLoading()", "void", Public},
          {"reconnect()", "void", Private},
          {"onNotifyArdunDisconnected()", "void", Private},
          {"onNotifyArdunFail()", "void", Private},
          {"onNotifyCapabilityList()", "void", Private}}},
        {&CRuledOrv::staticMetaObject,
         "CRuledOrv",
         &QObject::staticMetaObject,
         {{"WaitforConnected()", "bool", Private},
          {"onNotifyAccessRight()", "void", Private},
          {"onNotifyQuickData()", "void", Private},
          {"onDelayQueryTimer()", "void", Private}}},
        {&CAuthLoginObj::staticMetaObject,
         "CAuthLoginObj",
         &QObject::staticMetaObject,
         {{"finished()", "void", Public, QMetaMethod::Signal},
          {"sendSID(uint,QString,QString)", "void", Public, QMetaMethod::Signal},
          {"DoAuthLogin()", "void", Private}}},
        {&CLocalRuledAutonomy::staticMetaObject,
         "CLocalRuledAutonomy",
         &CRuledAutonomy::staticMetaObject,
         {{"WaitforConnected()", "bool", Protected},
          {"onRecvAuthLoginResponse(uint,QString,QString)", "void", Protected},
          {"onCheckIsORVExist()", "void", Protected},
          {"enabledExtendSid()", "void", Private},
          {"disabeExtendSid()", "void", Private},
          {"extendSID()", "void", Private},
          {"QueryQuickData()", "void", Private},
          {"TimeOutProcess()", "void", Private},
          {"checkORVPlatform()", "void", Private},
          {"onCheckORVPlatform()", "void", Private},
          {"startConnectTimer()", "void", Private}}},
        {&LocalRuledFederate::staticMetaObject,
         "LocalRuledFederate",
         &CFederate::staticMetaObject,
         {{"onRecvAuthLoginResponse(uint,QString,int)", "void", Protected},
          {"startConnectTimer()", "void", Protected},
          {"stopConnectTimer()", "void", Protected},
          {"waitForReconnect()", "void", Protected},
          {"tryReconnect()", "void", Protected}}},
    };
    for (const auto& c : classes) {
        const QMetaObject* mo = c.meta;
        SCOPED_TRACE(c.className);
        EXPECT_STREQ(mo->className(), c.className);
        EXPECT_EQ(mo->superClass(), c.base);
        // Own methods are numbered after the base's.
        EXPECT_EQ(mo->methodOffset(), c.base->methodCount());
        ASSERT_EQ(mo->methodCount() - mo->methodOffset(), int(c.methods.size()));
        for (std::size_t i = 0; i < c.methods.size(); ++i) {
            const QMetaMethod m = mo->method(mo->methodOffset() + int(i));
            const MethodRow& r = c.methods[i];
            EXPECT_EQ(m.methodSignature(), QByteArray(r.signature)) << i;
            EXPECT_STREQ(m.typeName(), r.returns) << r.signature;
            EXPECT_EQ(m.access(), r.access) << r.signature;
            EXPECT_EQ(m.methodType(), r.kind) << r.signature;
            EXPECT_EQ(mo->indexOfMethod(r.signature), mo->methodOffset() + int(i)) << r.signature;
        }
        EXPECT_EQ(mo->propertyCount(), mo->propertyOffset());
        EXPECT_EQ(mo->enumeratorCount(), mo->enumeratorOffset());
        EXPECT_EQ(mo->classInfoCount(), mo->classInfoOffset());
    }

    // The login worker's signals by their functions, with the argument names
    // its receivers rely on.
    EXPECT_EQ(QMetaMethod::fromSignal(&CAuthLoginObj::finished).methodIndex() -
                  CAuthLoginObj::staticMetaObject.methodOffset(),
              0);
    const QMetaMethod sendSID = QMetaMethod::fromSignal(&CAuthLoginObj::sendSID);
    EXPECT_EQ(sendSID.methodIndex() - CAuthLoginObj::staticMetaObject.methodOffset(), 1);
    EXPECT_EQ(sendSID.parameterNames(), (QList<QByteArray>{"returnCode", "sid", "strTwoSVToken"}));

    // Casts by name: the class itself, then each interface it implements;
    // other names go to the base class.
    CFederate center;
    CRuledAutonomy server("L1", "G1", nullptr, false);
    CLocalRuledAutonomy local("L2", "G2", nullptr, false, false);
    LocalRuledFederate localCenter("C1", "C1", nullptr, false);
    CAuthLoginObj login(std::make_shared<AutonomyList::AutonomyListObj>(), nullptr, 0);
    const struct {
        QObject* object;
        std::vector<std::pair<const char*, void*>> casts;
        std::vector<const char*> refused;
    } casts[] = {
        {&center,
         {castRow<CFederate>("CFederate", &center), castRow<IRuledServerEntity>("IRuledServerEntity", &center),
          castRow<IArdunAgentNotify>("IArdunAgentNotify", &center), castRow<IViewControl>("IViewControl", &center),
          castRow<IEmapControl>("IEmapControl", &center), castRow<IFailoverControl>("IFailoverControl", &center),
          castRow<IProxyControl>("IProxyControl", &center),
          castRow<IUserActionLogControl>("IUserActionLogControl", &center),
          castRow<IWatermarkgControl>("IWatermarkgControl", &center), castRow<QObject>("QObject", &center)},
         {"IPTZControl", "ILocalServerEntity", "LocalRuledFederate"}},
        {&server,
         {castRow<CRuledAutonomy>("CRuledAutonomy", &server),
          castRow<IRuledServerEntity>("IRuledServerEntity", &server),
          castRow<IArdunAgentNotify>("IArdunAgentNotify", &server), castRow<IPTZControl>("IPTZControl", &server),
          castRow<IRecordingControl>("IRecordingControl", &server),
          castRow<IAiMetaDataControl>("IAiMetaDataControl", &server), castRow<IProxyControl>("IProxyControl", &server),
          castRow<IUserActionLogControl>("IUserActionLogControl", &server),
          castRow<IWatermarkgControl>("IWatermarkgControl", &server)},
         {"IViewControl", "ILocalServerEntity", "CLocalRuledAutonomy"}},
        {&local,
         {castRow<CLocalRuledAutonomy>("CLocalRuledAutonomy", &local),
          castRow<ILocalServerEntity>("ILocalServerEntity", &local), castRow<CRuledAutonomy>("CRuledAutonomy", &local),
          castRow<IRuledServerEntity>("IRuledServerEntity", &local), castRow<IPTZControl>("IPTZControl", &local),
          castRow<IArdunAgentNotify>("IArdunAgentNotify", &local),
          castRow<IWatermarkgControl>("IWatermarkgControl", &local)},
         {"IViewControl", "CFederate"}},
        {&localCenter,
         {castRow<LocalRuledFederate>("LocalRuledFederate", &localCenter),
          castRow<ILocalServerEntity>("ILocalServerEntity", &localCenter),
          castRow<CFederate>("CFederate", &localCenter), castRow<IViewControl>("IViewControl", &localCenter),
          castRow<IFailoverControl>("IFailoverControl", &localCenter)},
         {"IPTZControl", "CRuledAutonomy"}},
        {&login, {castRow<CAuthLoginObj>("CAuthLoginObj", &login)}, {"IRuledServerEntity", "IArdunAgentNotify"}},
    };
    for (const auto& c : casts) {
        SCOPED_TRACE(c.object->metaObject()->className());
        for (const auto& [name, expected] : c.casts)
            EXPECT_EQ(c.object->qt_metacast(name), expected) << name;
        for (const char* name : c.refused)
            EXPECT_EQ(c.object->qt_metacast(name), nullptr) << name;
        EXPECT_EQ(c.object->qt_metacast(nullptr), nullptr);
    }

    // Private and protected slots are still reached by name; the empty one
    // runs and changes nothing.
    EXPECT_TRUE(QMetaObject::invokeMethod(&server, "onNotifyArdunFail", Qt::DirectConnection));
    EXPECT_EQ(server.GetConnectStatus(), 2);
    EXPECT_EQ(server.RetryCount(), 0);
    EXPECT_FALSE(server.ReconnectPending());
    bool connected = false;
    EXPECT_TRUE(QMetaObject::invokeMethod(&local, "WaitforConnected", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, connected)));
    EXPECT_TRUE(connected) << "not running: nothing to wait for";
    EXPECT_TRUE(QMetaObject::invokeMethod(&localCenter, "stopConnectTimer", Qt::DirectConnection));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
