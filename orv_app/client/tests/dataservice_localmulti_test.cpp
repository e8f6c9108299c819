// The local multi-server control on the data service and the simulator's
// Center scenario: entering the mode makes the session's box of type 8, hands
// it the notify and the login profile's members (whose cameras reach the
// data service), the member operations reach the box, and without a box they
// only log. The members' own views are copied once under a folder per server
// and stored in the login profile. Also the Center OAuth client read from
// app.ini and presented by a Center sign-in.
#include "dataservice_testsupport.h"

#include "appstate/localserverliststore.h"
#include "dataservice/centeroauthsetting.h"
#include "discovery/localmultiservercontrol.h"
#include "settings/treemodel.h"
#include "sessionbox/cfederatebox.h"
#include "sessionbox/clocalmultisevermanager.h"
#include "serverentities/localmultiservernotice.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using nlohmann::json;
using orvtest::pump;
using orvtest::waitFor;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
// The OAuth client the Center scenario's center1 accepts.
constexpr char kCenterClientId[] = "0123456789abcdef0123456789abcdef";
constexpr char kCenterClientSecret[] = "fedcba9876543210fedcba9876543210";

QLocalMultiServerControl* control()
{
    return qobject_cast<QLocalMultiServerControl*>(ZoltDataService::instance()->localMultiServerControl());
}

QString addMember(const QString& profile, const char* server)
{
    GlobalData* gd = GlobalData::instance();
    const QString m = gd->createGUID();
    const QString port = QString::number(g_sim->httpPort(server));
    EXPECT_TRUE(gd->loginProfiles().writeServerToLoginProfile(profile, m, "127.0.0.1", port, port, false, "admin",
                                                              "admin", server, "linux", "ORV Pro", "orvpro", "20240601",
                                                              "2.1.0.0", "ORV-SIM-2", server));
    return m;
}

// Ports held refusing connections until the test's box is gone.
std::vector<std::unique_ptr<orvsim::RefusingPort>> g_heldPorts;

quint16 holdRefusingPort()
{
    g_heldPorts.push_back(std::make_unique<orvsim::RefusingPort>());
    return g_heldPorts.back()->port();
}

void releaseHeldPorts()
{
    g_heldPorts.clear();
}

// A member whose server never answers (its port refuses connections): it
// stays in the box, signing in again and again, and sends no views.
QString addSilentMember(const QString& profile, const char* name)
{
    GlobalData* gd = GlobalData::instance();
    const QString m = gd->createGUID();
    const QString port = QString::number(holdRefusingPort());
    EXPECT_TRUE(gd->loginProfiles().writeServerToLoginProfile(profile, m, "127.0.0.1", port, port, false, "admin",
                                                              "admin", name, "linux", "ORV Pro", "orvpro", "20240601",
                                                              "2.1.0.0", "ORV-SIM-2", name));
    return m;
}

// Enters the mode and waits until the members went to the box (their
// redirect probes answered).
::testing::AssertionResult enter(QLocalMultiServerControl* c, const QString& profile)
{
    if (!c->enterLocalMultiServerMode(profile))
        return ::testing::AssertionFailure() << "no box";
    if (!waitFor([&] { return !c->entering(); }, 20000))
        return ::testing::AssertionFailure() << "members never reached the box";
    return ::testing::AssertionSuccess();
}

QString newProfile()
{
    GlobalData* gd = GlobalData::instance();
    const QString g = gd->createGUID();
    EXPECT_TRUE(gd->loginProfiles().updateLoginProfile(g, "Two servers", true));
    return g;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

QStringList sorted(QStringList v)
{
    v.sort();
    return v;
}

// The views of the data service that were not there before.
std::vector<QArdunView*> newViews(const QSet<QString>& before)
{
    std::vector<QArdunView*> out;
    const auto table = ZoltDataService::instance()->viewTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (!before.contains(it.key()))
            out.push_back(it.value());
    return out;
}

QSet<QString> viewIds()
{
    const QStringList keys = ZoltDataService::instance()->viewTable().keys();
    return {keys.cbegin(), keys.cend()};
}

std::vector<QArdunView*> childrenOf(const std::vector<QArdunView*>& views, const QString& parent)
{
    std::vector<QArdunView*> out;
    for (QArdunView* v : views)
        if (v->parentGUID() == parent)
            out.push_back(v);
    std::sort(out.begin(), out.end(), [](QArdunView* a, QArdunView* b) { return a->viewName() < b->viewName(); });
    return out;
}

// The scenario's views of rs2: a folder with one view, and a view whose
// parent the server does not list.
constexpr char kFloorGuid[] = "0B000000000000000000000000000001";
constexpr char kLobbyGuid[] = "0B000000000000000000000000000002";
constexpr char kYardGuid[] = "0B000000000000000000000000000003";

// A real local box that counts the two retry operations.
class CountingBox : public CLocalMultiSeverManager {
public:
    int resets = 0, reconnects = 0;
    void ResetLocalRetryTimer() override
    {
        ++resets;
        CLocalMultiSeverManager::ResetLocalRetryTimer();
    }
    void ReconnectLocalServers() override
    {
        ++reconnects;
        CLocalMultiSeverManager::ReconnectLocalServers();
    }
};

class LocalMultiTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (auto* c = control())
            c->leaveLocalMultiServerMode();
        ZoltDataService::instance()->releaseFederateBox();
        // Released entities are deleted a second after their box let them go.
        orvtest::pump(2000);
        releaseHeldPorts();
    }
};

} // namespace

TEST_F(LocalMultiTest, EnteringTheModeMakesTheBoxAndHandsItTheProfilesMembers)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->property("isLocalMultiServer").toBool());
    int appNameChanges = 0;
    // Connected for this test only: the control outlives it, and a count of
    // an ended test written later overwrote a later test's locals.
    QObject ctx;
    QObject::connect(s, &ZoltDataService::appNameChanged, &ctx, [&] { ++appNameChanges; });
    const QString profile = newProfile();
    const QString nas3 = addMember(profile, "nas3");
    const QString rs2 = addMember(profile, "rs2");

    ASSERT_TRUE(enter(c, profile));
    EXPECT_TRUE(c->property("isLocalMultiServer").toBool());
    EXPECT_EQ(appNameChanges, 1);
    EXPECT_TRUE(c->retryTimerActive());
    IFederateBox* box = s->federateBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsFederateBoxOfType(8, &box)) << "the session's box is the local multi-server box";
    auto* local = dynamic_cast<CLocalMultiSeverManager*>(box);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(static_cast<ILocalMultiServerManager*>(local), c->box());
    EXPECT_EQ(sorted(local->EntityKeys()), sorted({nas3.toStdString(), rs2.toStdString()}));

    // The members sign in and their cameras reach the data service: the box
    // has the service as its notify.
    ASSERT_EQ(box->Start(-1), 0u);
    EXPECT_TRUE(waitFor([&] { return local->EntityOf(nas3.toStdString())->GetConnectStatus() == 0; }, 20000));
    EXPECT_TRUE(waitFor([&] { return s->channelTable().size() == 3; }, 20000))
        << "one camera of nas3, two of rs2: " << s->channelTable().size();

    // A third member added to the profile joins; removed, it leaves the box
    // and the profile.
    const QString rs1 = addMember(profile, "rs1");
    EXPECT_TRUE(c->addLocalMultiServer(profile, rs1));
    EXPECT_EQ(local->EntityKeys().size(), 3u);
    // Its cameras join once it signed in.
    EXPECT_TRUE(waitFor([&] { return local->EntityOf(rs1.toStdString())->GetConnectStatus() == 0; }, 20000));
    EXPECT_TRUE(waitFor([&] { return s->channelTable().size() == 5; }, 20000));
    EXPECT_TRUE(c->removeLocalMultiServer(profile, rs1));
    EXPECT_EQ(sorted(local->EntityKeys()), sorted({nas3.toStdString(), rs2.toStdString()}));
    auto left = std::make_shared<ArdunAgentData::AutonomyList>();
    ASSERT_TRUE(GlobalData::instance()->loginProfiles().loadLoginProfileMembersToAutonomyList(profile, left));
    EXPECT_EQ(left->autonomy_list.size(), 2u);
    EXPECT_FALSE(c->addLocalMultiServer(profile, rs1)) << "no longer in the profile";

    c->leaveLocalMultiServerMode();
    EXPECT_FALSE(c->property("isLocalMultiServer").toBool());
    EXPECT_FALSE(c->retryTimerActive());
    EXPECT_EQ(appNameChanges, 2);
}

TEST_F(LocalMultiTest, NetworkLossMarksEveryServerOfTheModeOffline)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    QSignalSpy statusChanged(s, &ZoltDataService::autonomyStatusChanged);
    s->onReachabilityChanged(false);
    EXPECT_EQ(statusChanged.count(), 0) << "outside the mode a reachability change does nothing";

    const QString profile = newProfile();
    const QString nas3 = addMember(profile, "nas3");
    const QString rs2 = addMember(profile, "rs2");
    ASSERT_TRUE(enter(c, profile));
    IFederateBox* box = s->federateBox();
    ASSERT_EQ(box->Start(-1), 0u);
    ASSERT_TRUE(waitFor([&] { return s->autonomyObjects().size() == 2; }, 20000)) << s->autonomyObjects().size();
    ASSERT_TRUE(waitFor(
        [&] {
            for (QArdunAutonomy* a : s->autonomyObjects())
                if (a->status() == QArdunAutonomy::NetworkOffline)
                    return false;
            return true;
        },
        20000));
    statusChanged.clear();
    s->onReachabilityChanged(false);
    EXPECT_EQ(statusChanged.count(), 1);
    for (QArdunAutonomy* a : s->autonomyObjects())
        EXPECT_EQ(a->status(), int(QArdunAutonomy::NetworkOffline)) << a->guid().toStdString();
    // Back online: the servers' status is read from the box again a moment later.
    statusChanged.clear();
    s->onReachabilityChanged(true);
    EXPECT_EQ(statusChanged.count(), 0) << "not at once";
    EXPECT_TRUE(waitFor([&] { return statusChanged.count() >= 1; }, 5000));
}

TEST_F(LocalMultiTest, ADirectSignInAfterTheModeHasOnlyItsOwnRights)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    const QString profile = newProfile();
    addMember(profile, "rs2");
    ASSERT_TRUE(enter(c, profile));
    ASSERT_TRUE(s->inLocalMultiServerMode());
    EXPECT_TRUE(s->getArdunAccessRight()->viewManagementRight()) << "the mode manages its own views";

    s->logout();
    EXPECT_FALSE(c->property("isLocalMultiServer").toBool()) << "the mode ends with the session";
    EXPECT_FALSE(c->retryTimerActive());
    EXPECT_FALSE(s->inLocalMultiServerMode());

    // The viewer of rs2 may watch one camera and manage nothing.
    IFederateBox* box = s->createFederateBox(0);
    ASSERT_NE(box, nullptr);
    const int port = g_sim->httpPort("rs2");
    ASSERT_EQ(box->Init(0, "127.0.0.1", port, "", 0, "viewer", "viewer", 0, "", ""), 0u);
    ASSERT_EQ(box->SetNotify(s), 0u);
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    ASSERT_EQ(box->AuthLogin(s->nextRequestId(), true, true, login), 0u);
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(uint(port));
    s->setUsername(QStringLiteral("viewer"));
    s->setSessionId(QString::fromStdString(login->auth_sid));
    ASSERT_EQ(s->run(false), 0u);
    ASSERT_TRUE(waitFor([&] { return s->quickDataReady(); }, 20000));
    pump(500);
    EXPECT_FALSE(s->inLocalMultiServerMode());
    EXPECT_FALSE(s->getArdunAccessRight()->viewManagementRight()) << "rights of the ended mode";
    EXPECT_FALSE(s->getArdunAccessRight()->emapManagementRight()) << "rights of the ended mode";
    s->logout();
}

TEST_F(LocalMultiTest, MemberOperationsReachTheBoxAndWithoutOneOnlyLog)
{
    QLocalMultiServerControl c;
    const QString profile = newProfile();
    const QString nas3 = addMember(profile, "nas3");
    struct Row {
        const char* what;
        std::function<bool()> call;
    } without[] = {
        {"add", [&] { return c.addLocalMultiServer(profile, nas3); }},
        {"login", [&] { return c.loginSelectedLocalMultiServer(profile, nas3); }},
        {"remove", [&] { return c.removeLocalMultiServer(profile, nas3); }},
    };
    for (const auto& r : without)
        EXPECT_FALSE(r.call()) << r.what << " without a box";
    c.resetLocalMultiServerRetrytTimer();
    c.reconnectLocalMultiServer();
    auto kept = std::make_shared<ArdunAgentData::AutonomyList>();
    ASSERT_TRUE(GlobalData::instance()->loginProfiles().loadLoginProfileMembersToAutonomyList(profile, kept));
    EXPECT_EQ(kept->autonomy_list.size(), 1u) << "remove without a box leaves the profile alone";

    auto* counting = new CountingBox;
    IFederateBox* adopted = nullptr;
    int proxyAsked = 0, dumpApplied = 0;
    QLocalMultiServerControl::Host host;
    host.makeBox = [&]() -> IFederateBox* { return counting; };
    host.adoptBox = [&](IFederateBox* b) { adopted = b; };
    host.currentBox = [&] { return adopted; };
    host.loadProxyConfig = [&] { ++proxyAsked; };
    host.applyDumpSetting = [&] {
        ++dumpApplied;
        EXPECT_TRUE(c.isLocalMultiServer()) << "the dump folder follows the mode";
        counting->SetDumpLogPath(1, 1, QDir::temp().filePath("ArdunCMSDmp").toStdWString(), true);
    };
    c.setHost(host);
    ASSERT_TRUE(c.enterLocalMultiServerMode(profile));
    EXPECT_EQ(adopted, static_cast<IFederateBox*>(counting));
    EXPECT_EQ((std::pair{proxyAsked, dumpApplied}), (std::pair{1, 1}));
    EXPECT_EQ(counting->EntityKeys(), std::vector<std::string>{nas3.toStdString()});
    // Signed in again and released at once below, while its platform probe
    // is still out: the late answer must not sign the released entity in
    // (it once did, and its notices then reached the deleted box).
    EXPECT_TRUE(c.loginSelectedLocalMultiServer(profile, nas3));
    EXPECT_EQ(counting->EntityKeys(), std::vector<std::string>{nas3.toStdString()}) << "signed in again, not twice";
    c.resetLocalMultiServerRetrytTimer();
    c.reconnectLocalMultiServer();
    EXPECT_EQ((std::pair{counting->resets, counting->reconnects}), (std::pair{1, 1}));

    // A factory that makes no local box leaves the mode off.
    QLocalMultiServerControl other;
    QLocalMultiServerControl::Host none;
    none.makeBox = []() -> IFederateBox* { return CreateFederateBox(7); };
    none.currentBox = []() -> IFederateBox* { return nullptr; };
    other.setHost(none);
    EXPECT_FALSE(other.enterLocalMultiServerMode(profile));
    EXPECT_FALSE(other.isLocalMultiServer());

    c.leaveLocalMultiServerMode();
    counting->Uninit();
    IFederateBox* b = counting;
    ReleaseFederateBox(&b);
    orvtest::pump(200);
}

// The add form on the flat member table: stored and handed to the box (its
// address the member's key, the names trimmed); a full table refuses a new
// address with 0xD2900004 and stores nothing, unless a row is edited; the
// limit is kept as overMaxServerCount.
TEST_F(LocalMultiTest, TheAddFormStoresFlatMembersUpToTen)
{
    QLocalMultiServerControl* c = control();
    GlobalData* gd = GlobalData::instance();
    c->removeAllLocalMultiServerConfig();
    ASSERT_TRUE(enter(c, QString()));
    auto* local = dynamic_cast<CLocalMultiSeverManager*>(ZoltDataService::instance()->federateBox());
    ASSERT_NE(local, nullptr);
    std::vector<std::pair<QString, int>> reported;
    QObject ctx;
    QObject::connect(c, &QLocalMultiServerControl::localMultiServerNotify, &ctx,
                     [&](const QString& ip, int code) { reported.emplace_back(ip, code); });
    QSignalSpy overChanged(c, &QLocalMultiServerControl::overMaxServerCountChanged);
    const auto rows = [&] {
        auto list = std::make_shared<ArdunAgentData::AutonomyList>();
        EXPECT_TRUE(gd->localServers().loadLocalMultiServerList(list));
        return list;
    };
    // Ten refusing ports: the members stay signing in, nothing answers.
    for (int i = 0; i < 10; ++i) {
        const QString ip = QStringLiteral(" 127.0.0.%1 ").arg(i + 2);
        if (i % 2)
            c->addLocalMultiServer(ip, holdRefusingPort(), false, " admin ", "pw", "orvpro", "20240601", "2.1.0.0",
                                   "ORV-SIM", QStringLiteral("nas%1").arg(i));
        else
            c->addLocalMultiServer(ip, holdRefusingPort(), false, " admin ", "pw", "orvpro", "20240601", "2.1.0.0",
                                   "ORV-SIM", QStringLiteral("nas%1").arg(i), "123456", false);
    }
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(rows()->autonomy_list.size(), 10u);
    EXPECT_EQ(local->EntityKeys().size(), 10u) << "each address its own member";
    EXPECT_FALSE(c->overMaxServerCount()) << "counted before each add";
    const auto first = rows()->autonomy_list.front();
    EXPECT_EQ(first->autonomy_username, "admin");
    EXPECT_EQ(first->autonomy_id, "127.0.0.2");

    struct Case {
        const char* ip;
        bool editMode;
        bool refused;
    } cases[] = {{"10.1.1.1", false, true}, {"10.1.1.1", true, false}, {"127.0.0.3", true, false}};
    for (const Case& k : cases) {
        reported.clear();
        c->addLocalMultiServer(k.ip, 8443, true, "admin", "pw", "orvpro", "20240601", "2.2.0.0", "ORV-SIM", "edited",
                               "", k.editMode);
        EXPECT_TRUE(c->overMaxServerCount());
        if (k.refused)
            EXPECT_EQ(reported, (std::vector<std::pair<QString, int>>{
                                    {k.ip, int(QLocalMultiServerControl::ARDCLT_MULTI_SERVER_ADD_SERVER_OVER_MAX)}}));
        else
            EXPECT_TRUE(reported.empty()) << k.ip;
    }
    EXPECT_EQ(overChanged.count(), 1);
    auto stored = rows();
    EXPECT_EQ(stored->autonomy_list.size(), 11u) << "the edit mode updates or adds past the limit";
    const auto edited = std::find_if(stored->autonomy_list.begin(), stored->autonomy_list.end(),
                                     [](const auto& m) { return m->autonomy_id == "127.0.0.3"; });
    ASSERT_NE(edited, stored->autonomy_list.end());
    EXPECT_EQ((*edited)->machine_name, "edited");
    EXPECT_EQ((*edited)->autonomy_address, "https://127.0.0.3:8443");
    EXPECT_EQ(local->EntityKeys().size(), 11u);
    c->removeAllLocalMultiServerConfig();
    EXPECT_TRUE(rows()->autonomy_list.empty());
}

// Signed in to three members (two of them the same server), each member's
// own views are copied once under a folder named after its server: the
// views keep their relations under ids with one time suffix, a view whose
// parent was not sent hangs under the folder, every member is marked as
// downloaded and the whole list is stored in the login profile.
TEST_F(LocalMultiTest, MembersViewsAreCopiedOnceUnderAFolderPerServer)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    const QString profile = newProfile();
    const QString nas3 = addMember(profile, "nas3"), rs2 = addMember(profile, "rs2"), rs2b = addMember(profile, "rs2");
    s->setLoginProfileGUID(profile);
    s->setUsername(QStringLiteral("localUser"));
    // As the sign-in screen leaves them: its last server's scheme and a
    // session id.
    s->setUseSSL(true);
    s->setSessionId(QStringLiteral("0123456789abcdef"));
    const QSet<QString> before = viewIds();
    int downloads = 0, logins = 0;
    bool modelChangedWhileRunning = false;
    QObject ctx;
    QObject::connect(c, &QLocalMultiServerControl::downloadedServerViews, &ctx, [&] { ++downloads; });
    QObject::connect(s, &ZoltDataService::viewModelChanged, &ctx,
                     [&] { modelChangedWhileRunning |= c->viewSyncRunning(); });
    QObject::connect(c, &QLocalMultiServerControl::localMultiServerNotify, &ctx, [&](const QString& ip, int code) {
        EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
        logins += uint32_t(code) == ARDCLT_MULTI_SERVER_LOGIN_OK;
    });

    ASSERT_TRUE(enter(c, profile));
    EXPECT_FALSE(c->remoteViewSyncFinished());
    EXPECT_TRUE(c->isNeedDownloadViews());
    EXPECT_EQ(sorted(c->pendingViewSyncMembers()), sorted(QStringList{nas3, rs2, rs2b}));
    ASSERT_EQ(s->federateBox()->Start(-1), 0u);
    EXPECT_TRUE(waitFor([&] { return logins == 3; }, 60000)) << logins << " members reported signed in";
    ASSERT_TRUE(waitFor([&] { return c->remoteViewSyncFinished(); }, 60000))
        << "still awaited: " << c->pendingViewSyncMembers().join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return downloads > 0; }, 10000));
    EXPECT_FALSE(modelChangedWhileRunning) << "the view list is rebuilt once the last member's views are in";

    const auto views = newViews(before);
    const auto folders = childrenOf(views, QString());
    ASSERT_EQ(folders.size(), 3u);
    QStringList rs2Names;
    for (QArdunView* f : folders) {
        EXPECT_TRUE(f->isFolder());
        EXPECT_TRUE(f->isExpand());
        EXPECT_FALSE(f->isLocal());
        EXPECT_EQ(f->createUser(), QStringLiteral("localUser"));
        const auto inside = childrenOf(views, f->viewID());
        if (f->viewName().startsWith(QStringLiteral("nas3"))) {
            ASSERT_EQ(inside.size(), 1u);
            EXPECT_EQ(inside[0]->viewName(), QStringLiteral("Entrance"));
            continue;
        }
        rs2Names << f->viewName();
        ASSERT_EQ(inside.size(), 2u) << f->viewName().toStdString();
        QArdunView* floor = inside[0];
        QArdunView* yard = inside[1];
        EXPECT_EQ(floor->viewName(), QStringLiteral("Floor"));
        EXPECT_TRUE(floor->isFolder());
        EXPECT_EQ(yard->viewName(), QStringLiteral("Yard")) << "its parent was not sent: under the server's folder";
        const QString suffix = floor->viewID().mid(int(std::strlen(kFloorGuid)));
        EXPECT_TRUE(floor->viewID().startsWith(kFloorGuid));
        EXPECT_TRUE(suffix.startsWith('_') && suffix.size() > 1) << floor->viewID().toStdString();
        EXPECT_EQ(yard->viewID(), kYardGuid + suffix);
        const auto inFloor = childrenOf(views, floor->viewID());
        ASSERT_EQ(inFloor.size(), 1u) << "the view in the folder keeps its folder";
        EXPECT_EQ(inFloor[0]->viewName(), QStringLiteral("Lobby"));
        EXPECT_EQ(inFloor[0]->viewID(), kLobbyGuid + suffix);
        EXPECT_EQ(inFloor[0]->getChannelIDList().size(), 1);
    }
    ASSERT_EQ(rs2Names.size(), 2);
    EXPECT_NE(rs2Names[0], rs2Names[1]) << "one server name, two folders";
    for (const QString& n : rs2Names)
        EXPECT_TRUE(n == QLatin1String("rs2") || QRegularExpression("^rs2 \\(\\d+\\)$").match(n).hasMatch())
            << n.toStdString();

    // Marked in the profile: the next sign-in awaits nothing.
    auto members = std::make_shared<ArdunAgentData::AutonomyList>();
    ASSERT_TRUE(GlobalData::instance()->loginProfiles().loadLoginProfileMembersToAutonomyList(profile, members));
    for (const auto& m : members->autonomy_list)
        EXPECT_TRUE(m->local_view_downloaded) << m->member_guid;

    // The profile's view document holds every view, modified by the user.
    const json doc = json::parse(GlobalData::instance()
                                     ->readColumnValue("loginProfileInfoTable", "profileGUID", profile, "viewData")
                                     .toStdString());
    const json& reason = doc["server"]["notice_reason"];
    EXPECT_EQ(reason, (json{{"type", 5}, {"action", 5000}, {"command_id", "localMultiServerViewCommand"}}));
    std::vector<std::string> stored;
    const json* lobbyCell = nullptr;
    for (const json& v : doc["server"]["user_added_resource"]["view"]["view_list"]) {
        stored.push_back(v["guid"]);
        EXPECT_EQ(v["modify_user"], "localUser");
        if (v["name"] == "Lobby")
            lobbyCell = &v["cell_list"].at(0);
    }
    std::vector<std::string> shown;
    for (const QString& id : s->viewTable().keys())
        shown.push_back(id.toStdString());
    EXPECT_EQ(stored, shown) << "every view, in id order";
    ASSERT_NE(lobbyCell, nullptr);
    EXPECT_EQ((*lobbyCell)["cell_type"], 1);
    for (const char* key : {"camera_source", "channel_guid", "stream_idx", "keep_aspect_ratio", "auto_stream",
                            "aiServiceSubject", "show_face_list", "action_icons"})
        EXPECT_TRUE((*lobbyCell)["versatile_prop"].contains(key)) << key;
    // The server recording the camera (either member of rs2 records it).
    const std::string server = (*lobbyCell)["versatile_prop"].value("autonomy_guid", "");
    EXPECT_TRUE(server == rs2.toStdString() || server == rs2b.toStdString()) << server;

    c->leaveLocalMultiServerMode();
    s->releaseFederateBox();
    orvtest::pump(2000);
    ASSERT_TRUE(enter(c, profile));
    EXPECT_TRUE(c->remoteViewSyncFinished());
    EXPECT_FALSE(c->isNeedDownloadViews());
    EXPECT_TRUE(c->pendingViewSyncMembers().isEmpty());
    s->setUseSSL(false);
    s->setSessionId(QString());
}

// Through the notice handler: the view list waits for the last awaited
// member; a member the box does not know is marked but shows nothing, and
// an untagged notice changes no awaited count.
TEST_F(LocalMultiTest, TheViewListWaitsForTheLastAwaitedMember)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    const QString profile = newProfile();
    const QString a = addSilentMember(profile, "Quiet A"), b = addSilentMember(profile, "Quiet B");
    s->setLoginProfileGUID(profile);
    const QSet<QString> before = viewIds();
    int downloads = 0, modelChanges = 0, syncChanges = 0;
    QObject ctx;
    QObject::connect(c, &QLocalMultiServerControl::downloadedServerViews, &ctx, [&] { ++downloads; });
    QObject::connect(c, &QLocalMultiServerControl::remoteViewSyncFinishedChanged, &ctx, [&] { ++syncChanges; });
    QObject::connect(s, &ZoltDataService::viewModelChanged, &ctx, [&] { ++modelChanges; });
    // The members never reach their servers: their notices come from here
    // only.
    ASSERT_TRUE(enter(c, profile));
    EXPECT_EQ(syncChanges, 1);
    auto deliver = [&](const QString& member, const char* guid, const char* name) {
        ArdunAgentData::ArdunServerInfo info;
        info.notice_reason.type = 5;
        info.notice_reason.action = 5999;
        info.system_information.server.server_id = member.toStdString();
        info.view = std::make_shared<ArdunAgentData::UserAddedResource::View>();
        auto v = std::make_shared<ArdunAgentData::UserAddedResource::View::ViewObj>();
        v->guid = guid;
        v->name = name;
        v->rows = v->cols = 1;
        info.view->view_list.push_back(v);
        s->OnFederateBoxDataReady(&info);
    };
    deliver(a, "0C000000000000000000000000000001", "First");
    EXPECT_TRUE(waitFor([&] { return downloads == 1; }, 20000));
    orvtest::pump(200);
    EXPECT_EQ(modelChanges, 0) << "held back while B's views are awaited";
    EXPECT_FALSE(c->remoteViewSyncFinished());
    EXPECT_EQ(c->pendingViewSyncMembers(), QStringList{b});

    // One batch: a stranger, an untagged notice (no member without a guid is
    // awaited) and the last member.
    deliver(GlobalData::instance()->createGUID(), "0C000000000000000000000000000002", "Stranger");
    deliver(QString(), "0C000000000000000000000000000003", "Untagged");
    deliver(b, "0C000000000000000000000000000004", "Last");
    EXPECT_TRUE(waitFor([&] { return downloads == 2; }, 20000));
    orvtest::pump(200);
    EXPECT_EQ(modelChanges, 1);
    EXPECT_EQ(syncChanges, 2);
    EXPECT_TRUE(c->remoteViewSyncFinished());
    // A folder named after each known member's server, with its view.
    QStringList names;
    for (QArdunView* v : newViews(before))
        names << v->viewName();
    EXPECT_EQ(sorted(names), sorted(QStringList{"Quiet A", "First", "Quiet B", "Last"}));
}

// A member's sign-in result reaches QML as one signal; a two-step token is
// stored protected, and a platform change is stored and signs the member in
// again. Without a box the notice only logs.
TEST_F(LocalMultiTest, MemberNoticesAreReportedAndRepairTheirPlatform)
{
    ZoltDataService* s = ZoltDataService::instance();
    QLocalMultiServerControl* c = control();
    const QString profile = newProfile();
    const QString rs2 = addSilentMember(profile, "Quiet");
    s->setLoginProfileGUID(profile);
    std::vector<std::pair<QString, int>> reported;
    auto got = [&](int code) {
        return std::any_of(reported.begin(), reported.end(), [&](const auto& r) { return r.second == code; });
    };
    QObject ctx;
    QObject::connect(c, &QLocalMultiServerControl::localMultiServerNotify, &ctx,
                     [&](const QString& ip, int code) { reported.emplace_back(ip, code); });
    LocalMultiServerNotice n;
    n.host = "127.0.0.1";
    n.port = 8443;
    n.useSsl = true;
    n.userName = "admin";
    n.code = int32_t(ARDCLT_MULTI_SERVER_LOGIN_OK);
    n.twoStepToken = "two-step-secret";
    s->OnLocalMultiServerNotify(&n);
    orvtest::pump(200);
    EXPECT_TRUE(reported.empty()) << "no box: nothing reported";

    // The silent member reports its failed connections as well.
    ASSERT_TRUE(enter(c, profile));
    s->OnLocalMultiServerNotify(&n);
    ASSERT_TRUE(waitFor([&] { return got(int(ARDCLT_MULTI_SERVER_LOGIN_OK)); }, 10000));
    for (const auto& r : reported)
        EXPECT_EQ(r.first, QStringLiteral("127.0.0.1"));
    GlobalData* gd = GlobalData::instance();
    const QString key = "https://admin@127.0.0.1:8443";
    EXPECT_EQ(gd->queryDBRecordEncrypt("ztoken", key), QStringLiteral("two-step-secret"));
    EXPECT_NE(gd->readKeyValue("ztoken", key), QStringLiteral("two-step-secret")) << "not stored in clear";

    LocalMultiServerNotice changed;
    changed.host = "127.0.0.1";
    changed.code = int32_t(ARDCLT_MULTI_SERVER_PLATFORM_CHANGED);
    changed.serverId = rs2.toStdString();
    changed.displayName = "ORV Pro";
    changed.webPrefix = "orvsurveillance";
    s->OnLocalMultiServerNotify(&changed);
    ASSERT_TRUE(waitFor([&] { return got(int(ARDCLT_MULTI_SERVER_PLATFORM_CHANGED)); }, 10000));
    EXPECT_EQ(gd->readColumnValue("loginProfileServerMembers", "memberGUID", rs2, "fwWebUiPrefix"),
              QStringLiteral("orvsurveillance"));
    auto* local = dynamic_cast<CLocalMultiSeverManager*>(s->federateBox());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->EntityKeys(), std::vector<std::string>{rs2.toStdString()}) << "signed in again, still once";
}

// The installation's Center OAuth client: read from app.ini (32 hex digits
// each, no default) and presented by the next Center sign-in.
TEST_F(LocalMultiTest, CenterOAuthClientComesFromAppIni)
{
    const QString dir = QDir::temp().filePath("center-oauth-" + GlobalData::instance()->createGUID());
    ASSERT_TRUE(QDir().mkpath(dir));
    // Upper-case hexadecimal digits are read as well.
    const QString id = QString(kCenterClientId).toUpper(), secret = kCenterClientSecret;
    auto writeIni = [&](const QString& i, const QString& s) {
        QFile::remove(dir + "/app.ini");
        QSettings ini(dir + "/app.ini", QSettings::IniFormat);
        ini.setValue(CenterOAuthSetting::kIdKey, i);
        ini.setValue(CenterOAuthSetting::kSecretKey, s);
    };
    struct Row {
        QString id, secret;
        std::string wantId, wantSecret;
    } rows[] = {
        {id, secret, id.toStdString(), secret.toStdString()},
        {id.left(31), secret, "", secret.toStdString()},
        {"0123456789abcdef0123456789abcdeg", secret + "0", "", ""},
        {"", "", "", ""},
    };
    for (const auto& r : rows) {
        writeIni(r.id, r.secret);
        const auto got = CenterOAuthSetting::read(dir);
        EXPECT_EQ(got.id, r.wantId) << r.id.toStdString();
        EXPECT_EQ(got.secret, r.wantSecret) << r.secret.toStdString();
    }
    EXPECT_TRUE(CenterOAuthSetting::read(dir + "/missing").id.empty());

    // Signed in to center1: the token request carries the configured client.
    uint32_t lastSignIn = 0;
    auto tokenRequestClient = [&](bool configured) {
        writeIni(configured ? QString(kCenterClientId) : QString(), configured ? secret : QString());
        EXPECT_EQ(CenterOAuthSetting::apply(dir), configured);
        g_sim->control("DELETE", "/requests");
        CFederateBox box;
        EXPECT_EQ(box.Init(0, "localhost", g_sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""), 0u);
        lastSignIn = box.AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>());
        std::pair<std::string, std::string> sent;
        for (const auto& r : json::parse(g_sim->control("GET", "/requests?path=/orvcenter/auth/token"))) {
            const QUrlQuery form(QString::fromStdString(r["body"].get<std::string>()));
            sent = {form.queryItemValue("client_id").toStdString(), form.queryItemValue("client_secret").toStdString()};
        }
        box.Uninit();
        return sent;
    };
    // center1 accepts only its own client: configured, the sign-in succeeds;
    // without one it is refused.
    EXPECT_EQ(tokenRequestClient(true), (std::pair{id.toLower().toStdString(), secret.toStdString()}));
    EXPECT_EQ(lastSignIn, 0u);
    EXPECT_EQ(tokenRequestClient(false), (std::pair{std::string(), std::string()}));
    EXPECT_NE(lastSignIn, 0u);
    CArdunAgent::SetCenterOAuthClient(kCenterClientId, kCenterClientSecret);
    QDir(dir).removeRecursively();
}

// End to end: the data service signed in to center1 through a Center box
// (its OAuth client from app.ini) shows the six cameras of its three servers
// in its camera model.
TEST_F(LocalMultiTest, ACenterSignInShowsEveryServersCameras)
{
    ZoltDataService* s = ZoltDataService::instance();
    // The installation's app.ini names the OAuth client center1 accepts; the
    // Center box reads it when it is made.
    const QString ini = GlobalData::instance()->dataDirPath() + "/app.ini";
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(CenterOAuthSetting::kIdKey, kCenterClientId);
        settings.setValue(CenterOAuthSetting::kSecretKey, kCenterClientSecret);
    }
    s->setIsFederate(true);
    IFederateBox* box = s->createFederateBox(7);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Init(0, "localhost", g_sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""), 0u);
    ASSERT_EQ(box->SetNotify(s), 0u);
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    ASSERT_EQ(box->AuthLogin(s->nextRequestId(), false, true, login), 0u);
    s->setIp(QStringLiteral("localhost"));
    s->setPort(uint(g_sim->httpsPort("center1")));
    s->setUsername(QStringLiteral("admin"));
    ASSERT_EQ(s->run(false), 0u);
    EXPECT_TRUE(waitFor([&] { return s->quickDataReady() && s->cameraModel()->rowCount() == 6; }, 30000))
        << s->cameraModel()->rowCount() << " cameras in the model";
    EXPECT_EQ(s->channelTable().size(), 6);
    s->setIsFederate(false);
    QSettings(ini, QSettings::IniFormat).remove("Center");
}

int main(int argc, char** argv)
{
    // The Center scenario, center1 accepting one OAuth client only.
    QTemporaryDir dir;
    const std::string script = orvsim::Simulator::simulatorScript();
    QFile file(QString::fromStdString(script.substr(0, script.rfind('/'))) + "/scenarios/center.json");
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    json scenario = json::parse(file.readAll().toStdString());
    for (auto& server : scenario["servers"]) {
        if (server["name"] == "center1") {
            server["oauth_client_id"] = kCenterClientId;
            server["oauth_client_secret"] = kCenterClientSecret;
        }
        // The members' own views.
        if (server["name"] == "rs2")
            server["views"] = json::array(
                {{{"guid", kFloorGuid}, {"name", "Floor"}, {"folder", true}, {"layout", 1}, {"channels", json::array()}},
                 {{"guid", kLobbyGuid}, {"name", "Lobby"}, {"parent", kFloorGuid}, {"layout", 1}, {"channels", {1}}},
                 {{"guid", kYardGuid}, {"name", "Yard"}, {"parent", "0B0000000000000000000000000000FF"},
                  {"layout", 1}, {"channels", {2}}}});
        if (server["name"] == "nas3")
            server["views"] = json::array({{{"guid", "0B000000000000000000000000000004"}, {"name", "Entrance"},
                                            {"layout", 1}, {"channels", {1}}}});
    }
    const std::string path = dir.filePath(QStringLiteral("center-oauth.json")).toStdString();
    QFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(scenario.dump())) <= 0)
        return 2;
    out.close();
    return orvtest::runDataServiceTests(argc, argv, path.c_str(), g_sim,
                                        [] { CArdunAgent::SetCenterOAuthClient(kCenterClientId, kCenterClientSecret); });
}
