// The local multi-server control on the data service and the simulator's
// Center scenario: entering the mode makes the session's box of type 8, hands
// it the notify and the login profile's members (whose cameras reach the
// data service), the member operations reach the box, and without a box they
// only log. Also the Center OAuth client read from app.ini and presented by a
// Center sign-in.
#include "dataservice_testsupport.h"

#include "dataservice/centeroauthsetting.h"
#include "discovery/localmultiservercontrol.h"
#include "settings/treemodel.h"
#include "sessionbox/cfederatebox.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;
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
    QObject::connect(s, &ZoltDataService::appNameChanged, c, [&] { ++appNameChanges; });
    const QString profile = newProfile();
    const QString nas3 = addMember(profile, "nas3");
    const QString rs2 = addMember(profile, "rs2");

    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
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
    auto proxy = std::make_shared<ArdunAgentData::ProxyConfig>();
    int proxyAsked = 0, dumpApplied = 0;
    QLocalMultiServerControl::Host host;
    host.makeBox = [&]() -> IFederateBox* { return counting; };
    host.adoptBox = [&](IFederateBox* b) { adopted = b; };
    host.proxy = [&] { return ++proxyAsked, proxy; };
    host.applyDumpSetting = [&](IFederateBox* b) {
        ++dumpApplied;
        EXPECT_TRUE(c.isLocalMultiServer()) << "the dump folder follows the mode";
        b->SetDumpLogPath(1, 1, QDir::temp().filePath("ArdunCMSDmp").toStdWString(), true);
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
    other.setHost(none);
    EXPECT_FALSE(other.enterLocalMultiServerMode(profile));
    EXPECT_FALSE(other.isLocalMultiServer());

    c.leaveLocalMultiServerMode();
    counting->Uninit();
    IFederateBox* b = counting;
    ReleaseFederateBox(&b);
    orvtest::pump(200);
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
    for (auto& server : scenario["servers"])
        if (server["name"] == "center1") {
            server["oauth_client_id"] = kCenterClientId;
            server["oauth_client_secret"] = kCenterClientSecret;
        }
    const std::string path = dir.filePath(QStringLiteral("center-oauth.json")).toStdString();
    QFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(scenario.dump())) <= 0)
        return 2;
    out.close();
    return orvtest::runDataServiceTests(argc, argv, path.c_str(), g_sim,
                                        [] { CArdunAgent::SetCenterOAuthClient(kCenterClientId, kCenterClientSecret); });
}
