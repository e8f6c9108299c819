// The data service's resources on a real session with the simulator: URL
// builders and log redaction, unsaved-change checks, the event display rules
// and the live event list (client entries, server notices, paging back
// through the server's history), the server's identity, clock and loading,
// and the proxy handed to the application and the box.
#include "dataservice_testsupport.h"

#include "appstate/globaldata.h"
#include "clienttestsupport.h"
#include "dataservice/proxyconfiguration.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunstreaminfo.h"
#include "serverobjects/qardunview.h"
#include "serverautonomy/qardunautonomy.h"
#include "sessionbox/cautonomy.h"
#include "settings/zoltsetting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

using namespace ArdunAgentData;

namespace {

// Filled through runDataServiceTests, which main hands it to, and it must be set before the
// fixture's suite set-up reads httpPort(). The tests also drive the server through its control()
// calls: they post notices, read back what the client sent and clear those records.
std::unique_ptr<orvsim::Simulator> g_sim;
// "Now" of the event-history scenario: its events lie 1 to 9 days before.
constexpr qint64 kHistoryNow = 1'700'500'000'000;
// In milliseconds, the unit of the event times: 24 * 3600 * 1000 = 86,400,000.
constexpr qint64 kDay = 86'400'000;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::captureLog;

// A real direct box whose server records and proxy hand-over the test sets
// and watches, as a Center box would hand them out.
class RecordingBox : public CAutonomy {
public:
    // Held by each override while it reads the maps or appends to the list.
    std::mutex m;
    // Two separate tables, so a result shows which lookup a URL builder used: CH-1 is found only
    // by channel id, AUT-9 only by server key.
    std::map<std::string, AutonomyConnectInfo> byChannel, byId;
    std::vector<std::shared_ptr<ProxyConfig>> proxies;

    // Returns 0 and copies the record out when the id is known. For an unknown id or a null info
    // it returns the error code and leaves info as it was.
    uint32_t GetAutonomyInfo(const std::string& id, AutonomyConnectInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        const auto it = byId.find(id);
        if (it == byId.end() || !info)
            return 0xD3000007;
        *info = it->second;
        return 0;
    }
    uint32_t GetAutonomyInfoByChannelID(const std::string& id, AutonomyConnectInfo* info) override
    {
        std::lock_guard<std::mutex> l(m);
        const auto it = byChannel.find(id);
        if (it == byChannel.end() || !info)
            return 0xD3000007;
        *info = it->second;
        return 0;
    }
    // The inner block ends the lock before the base class runs, so the base implementation is free
    // to call back into this box without blocking on the non-recursive mutex.
    void SetProxyConfig(std::shared_ptr<ProxyConfig> proxy) override
    {
        {
            std::lock_guard<std::mutex> l(m);
            proxies.push_back(proxy);
        }
        CAutonomy::SetProxyConfig(proxy);
    }
};

AutonomyConnectInfo record(int type, const char* host, int port, bool tls, const char* sid, const char* lid = "")
{
    AutonomyConnectInfo a;
    a.serverType = type;
    a.host = host;
    a.port = port;
    a.useSSL = tls;
    a.sid = sid;
    a.lid = lid;
    a.serverKey = std::string("guid-") + host;
    return a;
}

// The login server state the URL tables start from: a direct session.
void directSession()
{
    // Overwrites the login server's address, session id and flags, so a test constructs its
    // SessionRestore before calling this; the other way round these values would be the ones
    // saved.
    ds()->setSessionFlags(false, false, false);
    ds()->setIp(QStringLiteral("10.0.0.5"));
    ds()->setPort(8080);
    ds()->setUseSSL(false);
    ds()->setApiPrefix(QStringLiteral("orvpro"));
    ds()->setNasOSType(ZoltDataService::Meros);
    ds()->setSessionId(QStringLiteral("S1"));
}

// Takes its snapshot in the member initialisers and writes it back when the test's scope ends,
// also when an ASSERT returns early. It does not cover the network-OS tokens, the installed box or
// the settings singleton, so tests that touch those put them back by hand.
struct SessionRestore {
    QString ip = ds()->ip();
    uint port = ds()->port();
    bool ssl = ds()->useSSL();
    QString prefix = ds()->apiPrefix();
    QString sid = ds()->getSessionId();
    int os = ds()->nasOSType();
    ~SessionRestore()
    {
        // The flags are not read at construction but set to all false, the direct session in which
        // the suite runs. A test that needs a Center session must switch it on after creating this
        // object.
        ds()->setSessionFlags(false, false, false);
        ds()->setIp(ip);
        ds()->setPort(port);
        ds()->setUseSSL(ssl);
        ds()->setApiPrefix(prefix);
        ds()->setNasOSType(os);
        ds()->setSessionId(sid);
    }
};

class Resources : public ::testing::Test {
protected:
    // One sign-in serves the whole suite. The tests therefore share a live session, its event list
    // and its settings, and whatever one of them changes and does not put back is still there for
    // the next.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
};

} // namespace

// ---- URLs and redaction ----

TEST_F(Resources, HostTextForUrls)
{
    // IPv6 literals gain brackets and the "%" before a zone becomes "%25". An input that already
    // has both must come out unchanged, not as "%2525". A colon alone does not make an address:
    // "nvr.local:8080" keeps its form and gets no brackets.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"fe80::1%eth0", "[fe80::1%25eth0]"},
        {"[fe80::1%25eth0]", "[fe80::1%25eth0]"},
        {"[fe80::1%eth0]", "[fe80::1%25eth0]"},
        {"::1", "[::1]"},
        {"192.168.1.10", "192.168.1.10"},
        {"nvr.local", "nvr.local"},
        {"nvr.local:8080", "nvr.local:8080"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds()->formatHostForUrl(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The builder takes host, port, path and session from the record. The session is a Center one with
// its own token, so each expected URL shows whether the record's sid or the Center's token was
// chosen.
TEST_F(Resources, AutonomyUrlsByTypePortAndSession)
{
    SessionRestore restore;
    directSession();
    ds()->setSessionFlags(true, false, false); // a Center session
    ds()->setSessionId(QStringLiteral("CENTER-TOKEN"));
    const QString api = QStringLiteral("/apis/camera_status.cgi");
    // The type picks the path prefix: 0, 1 and 8 to 10 give orvpro, 2 and 3 dirododa, 4 and 5
    // orvsurveillance, 6 zuzavoruru and 7 orvcenter. Types 1, 3 and 5 carry orvcenter_token in
    // place of their own sid. Port 443 with TLS and port 80 without it are left out of the URL,
    // while 8443 and 81 stay. An extra argument is joined with "&".
    const struct {
        AutonomyConnectInfo rec;
        const char* arg;
        const char* want;
    } cases[] = {
        {record(0, "10.1.1.1", 443, true, "A"), "", "https://10.1.1.1/orvpro/apis/camera_status.cgi?sid=A"},
        {record(0, "10.1.1.1", 8443, true, "A"), "x=1",
         "https://10.1.1.1:8443/orvpro/apis/camera_status.cgi?sid=A&x=1"},
        {record(0, "10.1.1.1", 80, false, "A"), "", "http://10.1.1.1/orvpro/apis/camera_status.cgi?sid=A"},
        {record(1, "10.1.1.2", 80, false, "OWN"), "",
         "http://10.1.1.2/orvpro/apis/camera_status.cgi?orvcenter_token=CENTER-TOKEN"},
        {record(2, "h", 81, false, "B"), "", "http://h:81/dirododa/apis/camera_status.cgi?sid=B"},
        {record(3, "h", 81, false, "B"), "",
         "http://h:81/dirododa/apis/camera_status.cgi?orvcenter_token=CENTER-TOKEN"},
        {record(4, "h", 81, false, "B"), "", "http://h:81/orvsurveillance/apis/camera_status.cgi?sid=B"},
        {record(5, "h", 81, false, "B"), "",
         "http://h:81/orvsurveillance/apis/camera_status.cgi?orvcenter_token=CENTER-TOKEN"},
        {record(6, "h", 81, false, "B"), "", "http://h:81/zuzavoruru/apis/camera_status.cgi?sid=B"},
        {record(7, "h", 81, false, "C"), "", "http://h:81/orvcenter/apis/camera_status.cgi?sid=C"},
        {record(8, "h", 81, false, "B"), "", "http://h:81/orvpro/apis/camera_status.cgi?sid=B"},
        {record(9, "h", 81, false, "B"), "", "http://h:81/orvpro/apis/camera_status.cgi?sid=B"},
        {record(10, "h", 81, false, "B"), "", "http://h:81/orvpro/apis/camera_status.cgi?sid=B"},
        {record(0, "fe80::2%eth1", 81, false, "B"), "",
         "http://[fe80::2%25eth1]:81/orvpro/apis/camera_status.cgi?sid=B"},
        // A session id with query characters reaches the server as one value.
        {record(0, "h", 81, false, "a&b=c#d"), "", "http://h:81/orvpro/apis/camera_status.cgi?sid=a%26b%3Dc%23d"},
        {record(0, "h", 81, false, "Ab-._~9"), "", "http://h:81/orvpro/apis/camera_status.cgi?sid=Ab-._~9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds()->formatAutonomyUrl(c.rec, api, QString::fromLatin1(c.arg)), QString::fromLatin1(c.want))
            << c.rec.serverType << " " << c.rec.host << ":" << c.rec.port;

    // A network-OS login adds its refresh token and client id, each encoded once.
    ds()->setNasOSType(ZoltDataService::Daros);
    // The two tokens are given in different forms. The refresh token is raw, so "r/t+1" must
    // become "r%2Ft%2B1"; the client id is already percent-encoded and must pass through as it is,
    // since a second encoding would turn "%2B" into "%252B".
    ds()->setDarosTokens(QStringLiteral("r/t+1"), QStringLiteral("Y2xp%2Bw%3D"));
    EXPECT_EQ(ds()->formatAutonomyUrl(record(0, "h", 81, false, "B"), api, {}),
              "http://h:81/orvpro/apis/camera_status.cgi?sid=B&refresh_token=r%2Ft%2B1&client_id=Y2xp%2Bw%3D");
    // SessionRestore does not know these tokens, and left in place they would be appended to later
    // network-OS URLs.
    ds()->setDarosTokens({}, {});
}

// With an empty channel or server id the builders use the login server's own address and session
// id. The three differ in how they carry the session: two use sid, and formatUrlWithChannelID2
// uses the zsauth_type and zsauth_token pair.
TEST_F(Resources, LoginServerAndChannelUrls)
{
    SessionRestore restore;
    directSession();
    const QString api = QStringLiteral("/apis/zcapabilities.cgi");
    // Direct session: the login server, the "&" kept without an argument.
    EXPECT_EQ(ds()->formatUrlWithChannelID({}, api, {}), "http://10.0.0.5:8080/orvpro/apis/zcapabilities.cgi?sid=S1&");
    EXPECT_EQ(ds()->formatUrlWithChannelID2({}, api, QStringLiteral("a=1")),
              "http://10.0.0.5:8080/orvpro/apis/zcapabilities.cgi?zsauth_type=0&zsauth_token=S1&a=1");
    // With TLS on 443 the port disappears from the URL, whereas plain HTTP on 8080 kept it above.
    // An IPv6 login address then has to pass through the same host formatting as in the host text
    // test.
    ds()->setUseSSL(true);
    ds()->setPort(443);
    EXPECT_EQ(ds()->formatUrlWithAutonomyID({}, api, {}), "https://10.0.0.5/orvpro/apis/zcapabilities.cgi?sid=S1&");
    ds()->setIp(QStringLiteral("fe80::1%eth0"));
    EXPECT_EQ(ds()->formatUrlWithChannelID({}, api, {}),
              "https://[fe80::1%25eth0]/orvpro/apis/zcapabilities.cgi?sid=S1&");
    ds()->setNasOSType(ZoltDataService::Daros);
    // The "&" in this id would end the query value early if it were not encoded, so each URL below
    // must show "T%26K".
    ds()->setSessionId(QStringLiteral("T&K"));
    ds()->setDarosTokens(QStringLiteral("RT"), QStringLiteral("CID"));
    // A network-OS session changes zsauth_type from 0 to 3, and this form gets no refresh token or
    // client id although both are set.
    EXPECT_EQ(ds()->formatUrlWithChannelID2({}, api, {}),
              "https://[fe80::1%25eth0]/orvpro/apis/zcapabilities.cgi?zsauth_type=3&zsauth_token=T%26K&");
    // The double "&&" is expected: the first is the separator kept for an absent argument, the
    // second comes with the appended token parameters.
    EXPECT_EQ(ds()->formatUrlWithAutonomyID({}, api, {}),
              "https://[fe80::1%25eth0]/orvpro/apis/zcapabilities.cgi?sid=T%26K&&refresh_token=RT&client_id=CID");
    ds()->setDarosTokens({}, {});
}

TEST_F(Resources, MultiServerUrlsComeFromTheBoxRecords)
{
    SessionRestore restore;
    directSession();
    // Kept so that it can be installed again. replaceFederateBox must not destroy the box it takes
    // out, and the test itself owns and deletes the recording one.
    IFederateBox* real = ds()->federateBox();
    auto* box = new RecordingBox;
    box->byChannel["CH-1"] = record(0, "10.2.0.1", 8080, false, "AUT", "LID-1");
    box->byChannel["CH-2"] = record(1, "10.2.0.2", 8080, false, "AUT2", "LID-2");
    box->byId["AUT-9"] = record(4, "10.2.0.9", 9443, true, "S9", "LID-9");
    // The box is only read here; the real session box comes back afterwards.
    ds()->replaceFederateBox(box);
    ds()->setSessionFlags(true, false, false);
    // Differs from the sids in the records, so the URLs show which session was used: CH-1 is type
    // 0 and keeps AUT, CH-2 is type 1 and takes CT.
    ds()->setSessionId(QStringLiteral("CT"));
    const QString api = QStringLiteral("/apis/orv_motion.cgi");
    EXPECT_EQ(ds()->formatUrlWithChannelID(QStringLiteral("CH-1"), api, {}),
              "http://10.2.0.1:8080/orvpro/apis/orv_motion.cgi?sid=AUT");
    EXPECT_EQ(ds()->formatUrlWithChannelID2(QStringLiteral("CH-2"), api, QStringLiteral("x=1")),
              "http://10.2.0.2:8080/orvpro/apis/orv_motion.cgi?orvcenter_token=CT&x=1");
    // Looked up by server key rather than by channel. Type 4 supplies the orvsurveillance prefix
    // and the record supplies TLS and port 9443, while the login server's address plays no part.
    EXPECT_EQ(ds()->formatUrlWithAutonomyID(QStringLiteral("AUT-9"), api, {}),
              "https://10.2.0.9:9443/orvsurveillance/apis/orv_motion.cgi?sid=S9");
    // A server key's guid is its record's; unknown keys have none.
    EXPECT_EQ(ds()->getAutonomyGuid(QStringLiteral("AUT-9")), "LID-9");
    EXPECT_EQ(ds()->getAutonomyGuid(QStringLiteral("nope")), "");
    // An unknown channel falls back to the Center itself.
    EXPECT_TRUE(
        ds()->formatUrlWithChannelID(QStringLiteral("nope"), api, {}).endsWith("/orvcenter" + api + "?sid=CT&"));

    // Proxied (the lab switch routes every server through the Center): one
    // switch line per lid, in the debug log and the network log.
    ZoltSetting::instance()->setForceAutonomyProxy(true);
    // Filled by the first of two identical calls inside the capture. The second call is there only
    // to show that the switch is not logged again for the same lid.
    QString first;
    const QStringList lines = captureLog([&] {
        first = ds()->formatUrlWithChannelID(QStringLiteral("CH-1"), api, {});
        ds()->formatUrlWithChannelID(QStringLiteral("CH-1"), api, {});
    });
    EXPECT_EQ(first, "http://10.0.0.5:8080/orvcenter/autonomies/LID-1/orvpro/apis/orv_motion.cgi?sid=AUT");
    EXPECT_EQ(lines
                  .filter(QStringLiteral("[AutonomyProxy] URL switch lid=LID-1 prefix=orvpro "
                                         "base=http://10.0.0.5:8080/orvcenter/autonomies/LID-1 connMethod=direct "
                                         "centerEntry=10.0.0.5:8080 (direct 10.2.0.1:8080 was unreachable)"))
                  .size(),
              1)
        << lines.join('\n').toStdString();
    // Older server generations never go through the Center proxy.
    box->byChannel["CH-3"] = record(9, "10.2.0.3", 80, false, "OLD", "LID-3");
    EXPECT_EQ(ds()->formatUrlWithChannelID(QStringLiteral("CH-3"), api, {}),
              "http://10.2.0.3/orvpro/apis/orv_motion.cgi?sid=OLD");
    // The switch lives in the settings singleton, outside SessionRestore. Left on, it would send
    // the picture URL below, and those of later tests, through the Center instead of 10.2.0.1.
    ZoltSetting::instance()->setForceAutonomyProxy(false);

    // AI result pictures: ids and subjects are encoded; the area events fall
    // back to the channel's server object, absent here.
    EXPECT_EQ(
        ds()->getResultImageUrl(QStringLiteral("CH-1"), 0x20060001, QStringLiteral("r 1&x"), QStringLiteral("face")),
        "http://10.2.0.1:8080/orvpro/open_ai/orv_ai_cgi/iva/cmd?sid=AUT&act=get_result_image&"
        "result_id=r%201%26x&sub_name=face");
    // Event 0x27010002 takes the area-event path, which needs the channel's server object. CH-1
    // exists only in the recording box, so the result is an empty string and not a half-built URL.
    EXPECT_EQ(ds()->getResultImageUrl(QStringLiteral("CH-1"), 0x27010002, QStringLiteral("r1"), QStringLiteral("s")),
              QString());
    // The real box goes back in before the recording one is deleted; in the reverse order the
    // service would be left holding a pointer to a destroyed box.
    ds()->replaceFederateBox(real);
    delete box;
}

TEST_F(Resources, AreaEventPicturesComeFromTheChannelsServer)
{
    // value(0) gives an empty string for an empty list, so a session without cameras ends at the
    // ASSERT below and not in an out-of-range access.
    const QString ch = ds()->getChannelIdList().value(0);
    auto* autonomy = qobject_cast<QArdunAutonomy*>(ds()->getAutonomyByChannelID(ch));
    ASSERT_TRUE(autonomy);
    const QString url = ds()->getResultImageUrl(ch, 0x27010005, QStringLiteral("R 1"), QStringLiteral("s"));
    // Which URL is right depends on what the server reports. With get_result_image_by_url the
    // picture goes through the AI command and its path is passed in get_img_url; without it the
    // areastay path is addressed directly and the server's sid is added, percent-encoded. In both
    // forms "R 1" becomes "R%201".
    if (ds()->isServiceSupportedByChannelID(ch, "open_ai", "cmd", "get_result_image_by_url"))
        EXPECT_TRUE(url.endsWith("&sub_name=s&get_img_url=/areastay/image/R%201")) << url.toStdString();
    else
        EXPECT_EQ(url, autonomy->urlWoPrefix() +
                           "/zavuzora/apis/v2/areastay/image/R%201?sid=" + QUrl::toPercentEncoding(autonomy->sid()));
}

TEST_F(Resources, SecretsAreMaskedInLoggedUrls)
{
    // Parameter names are compared as a whole and without regard to case: SID and s are masked,
    // mysid and ss are not. The name keeps its spelling, and an empty value stays empty instead of
    // turning into "***", so the log still shows that nothing was sent.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/x?SID=abc&user=bob&password=pw", "http://h/x?SID=***&user=bob&password=***"},
        {"http://h/x?mysid=abc&s=1&ss=2", "http://h/x?mysid=abc&s=***&ss=2"},
        {"http://h/x?sid=&token=t", "http://h/x?sid=&token=***"},
        {"http://h/x?orvcenter_token=a%2Bb&refresh_token=r&client_id=c&zsauth_token=z",
         "http://h/x?orvcenter_token=***&refresh_token=***&client_id=***&zsauth_token=***"},
        {"http://h/x?pwd=1&passwd=2&ztoken=3&access_token=4&zid_access_token=5&client_secret=6&code_verifier=7"
         "&security_code=8",
         "http://h/x?pwd=***&passwd=***&ztoken=***&access_token=***&zid_access_token=***&client_secret=***"
         "&code_verifier=***&security_code=***"},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ds()->maskUrlSecrets(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    // The list form handles whole entries such as command-line options as well as URLs. User
    // information runs to the last "@": in "admin:p@ss@host:80" a cut at the first one would leave
    // "ss" of the password readable.
    const struct {
        const char* in;
        const char* out;
    } lists[] = {
        {"orvpro://admin:p@ss@host:80", "orvpro://***@host:80"},
        {"https://h:443/x?sid=S&n=1", "https://h:443/x?sid=***&n=1"},
        {"orvpro://@h", "orvpro://@h"}, // no user information to hide
        {"-password=hunter2", "-password=***"},
        {"-render=software", "-render=software"},
    };
    QStringList in, want;
    for (const auto& c : lists) {
        in << QString::fromLatin1(c.in);
        want << QString::fromLatin1(c.out);
    }
    // Called without an instance, as the function is static. Comparing whole lists also checks
    // that no entry is dropped or moved, including those with nothing to hide.
    EXPECT_EQ(ZoltDataService::maskUrlSecretsInList(in), want);
}

TEST_F(Resources, UnsavedViewsAndEMapsAndSessionIdRenewal)
{
    // The views arrive after sign-in without a fixed moment, and first() below needs a table that
    // is not empty.
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady() && !ds()->viewTable().isEmpty(); }, 10000));
    // The checks that follow assume a user who may edit views. Asserting it here separates a
    // missing right from a failed unsaved-change check.
    ASSERT_TRUE(ds()->accessright() && ds()->accessright()->viewManagementRight());
    EXPECT_FALSE(ds()->checkHasUnsaveData());
    QArdunView* view = ds()->viewTable().first();
    view->setModified(true);
    QStringList lines = captureLog([] { EXPECT_TRUE(ds()->checkHasUnsaveData()); });
    EXPECT_TRUE(lines.contains("View: \"" + view->viewName() + "\" is modified.")) << lines.join('\n').toStdString();
    // The general check and the view-only check must agree here. They part further down, where
    // only a map is modified.
    EXPECT_TRUE(ds()->checkHasUnsaveViewData());
    view->setModified(false);
    EXPECT_FALSE(ds()->checkHasUnsaveViewData());
    // Runs only when the scenario has a map and the user may edit maps. A modified map must raise
    // the general check but leave the view-only one false.
    if (!ds()->emapTable().isEmpty() && ds()->accessright()->emapManagementRight()) {
        QArdunEMap* emap = ds()->emapTable().first();
        emap->setModified(true);
        lines = captureLog([] { EXPECT_TRUE(ds()->checkHasUnsaveData()); });
        EXPECT_TRUE(lines.contains("Emap: \"" + emap->name() + "\" is modified."));
        EXPECT_FALSE(ds()->checkHasUnsaveViewData());
        emap->setModified(false);
    }
    EXPECT_FALSE(ds()->checkHasUnsaveData());

    // A renewed session id is taken only by Center and network-OS sessions.
    SessionRestore restore;
    // Declared outside the lambda so that both reports send the same token; only the session type
    // differs between them.
    DarosTokenData tokens;
    tokens.access_token = "RENEWED";
    // Reports the token from a second thread, as a callback from outside the main thread would.
    // The join keeps the token alive for the whole call, and the short pump then lets work queued
    // to the main thread run before the session id is read.
    auto report = [&] {
        std::thread t([&] { EXPECT_EQ(0u, ds()->OnSidChanged(&tokens)); });
        t.join();
        orvtest::pump(30);
    };
    // In a direct session the report is answered with 0 like an accepted one, yet the session id
    // must stay what it was.
    report();
    EXPECT_EQ(ds()->getSessionId(), restore.sid);
    ds()->setNasOSType(ZoltDataService::Daros);
    report();
    EXPECT_EQ(ds()->getSessionId(), "RENEWED");
}

// ---- event display rules ----

TEST_F(Resources, EventRulesDecideWhatIsListed)
{
    ZoltSetting* s = ZoltSetting::instance();
    // Empty rules are the starting point: an event without a rule is shown.
    s->setEventEnabledRule(QStringLiteral("{}"));
    EXPECT_TRUE(s->isEventEnabled(0x20010001, QStringLiteral("A")));
    // The outer key is the upper half of the event id in hex, so 0x20010001 falls under "2001".
    // The inner key is a channel id or "all", and a channel's own entry wins over "all": B is
    // shown although the class is switched off.
    s->setEventEnabledRule(QStringLiteral(R"({"2001":{"all":{"display":false},"B":{"display":true}},)"
                                          R"("200c":{},"2701":{"C":{"sound":"alert_1"},"D":{},"E":5}})"));
    // The 2701 rows cover incomplete entries. C has a sound but no display value and is hidden; D
    // is an empty object, E is a number and F has no entry at all, and these three are shown. The
    // class 200c is present but empty, which hides nothing.
    const struct {
        uint type;
        const char* channel;
        bool shown;
    } cases[] = {
        {0x20010001, "A", false}, {0x20010001, "B", true}, {0x20020001, "A", true}, {0x200C0002, "A", true},
        {0x27010002, "C", false}, {0x27010002, "D", true}, {0x27010002, "E", true}, {0x27010002, "F", true},
        {0x2001FFFF, "Z", false}, {0xA0010001, "A", true},
    };
    // The cast matters for 0xA0010001, which has its top bit set and arrives as a negative int; it
    // must still be treated as an event without a rule.
    for (const auto& c : cases)
        EXPECT_EQ(s->isEventEnabled(int(c.type), QString::fromLatin1(c.channel)), c.shown)
            << std::hex << c.type << " " << c.channel;
    // A class with an empty rule stays in the parsed rules, even though it changes no decision.
    EXPECT_TRUE(s->eventEnabledRules().contains(QStringLiteral("200c")));
    // Not an object: the rules in force stay, with the warning.
    const QStringList lines = captureLog([&] { s->setEventEnabledRule(QStringLiteral("[1,2]")); });
    EXPECT_TRUE(lines.contains(QStringLiteral("invalid json format for event setting!")));
    // Event A was hidden by the earlier rules, so it would be shown again here if the rejected
    // text had emptied them.
    EXPECT_FALSE(s->isEventEnabled(0x20010001, QStringLiteral("A")));

    // Stored per key in the local database.
    EXPECT_EQ(s->loadEventSettingJSON(QStringLiteral("profile-x")), "{}");
    // A key that was never stored reads as "{}", so callers always get a JSON object to parse.
    // Saving an empty string leads back to that same answer.
    s->saveEventSettingJSON(QStringLiteral("profile-x"), QStringLiteral(R"({"2001":{}})"));
    EXPECT_EQ(s->loadEventSettingJSON(QStringLiteral("profile-x")), R"({"2001":{}})");
    s->saveEventSettingJSON(QStringLiteral("profile-x"), QString());
    EXPECT_EQ(s->loadEventSettingJSON(QStringLiteral("profile-x")), "{}");
    EXPECT_EQ(s->loadMultiChSettingJSON(QStringLiteral("multi-x")), "{}");
    s->saveMultiChSettingJSON(QStringLiteral("multi-x"), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(s->loadMultiChSettingJSON(QStringLiteral("multi-x")), R"({"a":1})");
    // Reads the stored text directly from the "setting" group, which shows that the value reached
    // the database and is not merely remembered by the settings object.
    EXPECT_EQ(GlobalData::instance()->readKeyValue(QStringLiteral("setting"), QStringLiteral("multi-x")), R"({"a":1})");
    // The rules belong to the shared settings singleton; without this the list tests below would
    // find motion events switched off.
    s->setEventEnabledRule(QStringLiteral("{}"));
}

// ---- the live event list ----

namespace {
// Records the names of the list signals in the order they are emitted while body runs. Where a
// signal carries a guid it becomes part of the text, so one list comparison covers order, number
// and target entry.
QStringList signalOrder(QObject* o, const std::function<void()>& body)
{
    QStringList order;
    QList<QMetaObject::Connection> c;
    c << QObject::connect(ds(), &ZoltDataService::logOverwrited, o,
                          [&](const QString& g, bool) { order << "overwrited:" + g; });
    c << QObject::connect(ds(), &ZoltDataService::logChanged, o, [&] { order << "changed"; });
    c << QObject::connect(ds(), &ZoltDataService::eventOccured, o, [&](int, const QString&) { order << "occured"; });
    c << QObject::connect(ds(), &ZoltDataService::logAdded, o, [&](const QString& g, bool) { order << "added:" + g; });
    c << QObject::connect(ds(), &ZoltDataService::logRepeated, o,
                          [&](const QString& g, bool) { order << "repeated:" + g; });
    c << QObject::connect(ds(), &ZoltDataService::logCleared, o, [&] { order << "cleared"; });
    c << QObject::connect(ds(), &ZoltDataService::logCountChanged, o, [&] { order << "count"; });
    body();
    // The recorders write to the local list by reference and the caller's context object is reused
    // for several runs. A connection left open would write to a list that no longer exists.
    for (const auto& x : c)
        QObject::disconnect(x);
    return order;
}
} // namespace

TEST_F(Resources, ClientEntriesFillTheBoundedList)
{
    // The list is shared by the session, so it is emptied first; the exact counts below depend on
    // it.
    ds()->removeAllLog();
    const QString ch = ds()->getChannelIdList().value(0);
    const int bound = GlobalData::instance()->maxLogCount();
    // Pins the limit, so that a changed value stops the test here and not in the positions checked
    // later.
    ASSERT_EQ(bound, 99);
    QSet<QString> guids;
    // With a bound of 99 the times run 1000, 1000, 1010, 1020 and so on up to 1000 + 97 * 10 =
    // 1970. The list ends exactly full, with nothing overwritten yet.
    for (int i = 0; i < bound; ++i) {
        // Entries 0 and 1 share a time: the later one is the first to go.
        ds()->addLog(ch, 0x20010001, i == 0 ? 1000 : 1000 + (i - 1) * 10, 1);
        // While there is room a client entry is expected at the end of the list, so last() is the
        // one just added. The set would come out smaller than the bound if a guid were repeated.
        guids.insert(ds()->logList().last()->guid());
    }
    ASSERT_EQ(ds()->logCount(), bound);
    // Each entry has a guid of its own and is found by it.
    EXPECT_EQ(guids.size(), bound);
    for (QArdunEventLog* e : ds()->logList()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(e->guid()).hasMatch())
            << e->guid().toStdString();
        EXPECT_EQ(ds()->getLogByGuid(e->guid()), e);
    }
    EXPECT_EQ(ds()->getLogByGuid(QStringLiteral("nope")), nullptr);
    // One of the two oldest entries, and the one that must be replaced. The pointer is kept to
    // show that the entry object is reused and not exchanged for a new one.
    QArdunEventLog* second = ds()->logList().at(1);
    EXPECT_EQ(second->timestamp(), 1000);

    QObject ctx;
    const QStringList order = signalOrder(&ctx, [&] { ds()->addLog(ch, 0x20020001, 5000, 2); });
    // Both guids are the same because the full list recycles the entry. Its old content is
    // reported as overwritten before the new content is reported as added, and the count signal
    // comes last even though the count stays at 99.
    const QStringList want{"overwrited:" + second->guid(), "changed", "occured", "added:" + second->guid(), "count"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(ds()->logCount(), bound);
    // The recycled entry moves to the front with its new event id, and its repeat count starts at
    // 1 again.
    EXPECT_EQ(ds()->logList().first(), second);
    EXPECT_EQ(second->id(), 0x20020001);
    EXPECT_EQ(second->count(), 1);

    // Switched off by the rules, or not a listed kind: nothing at all.
    ZoltSetting::instance()->setEventEnabledRule(QStringLiteral(R"({"2001":{"all":{"display":false}}})"));
    // Two different reasons for the same silence: 0x2001 is switched off by the rule, while no
    // rule mentions 0x1234 and that event is refused for its kind.
    EXPECT_TRUE(signalOrder(&ctx, [&] { ds()->addLog(ch, 0x20010001, 6000, 1); }).isEmpty());
    EXPECT_TRUE(signalOrder(&ctx, [&] { ds()->addLog(ch, 0x12345678, 6000, 1); }).isEmpty());
    ZoltSetting::instance()->setEventEnabledRule(QStringLiteral("{}"));
    // Expected to have no effect: no signal is sent and the count stays at the bound.
    EXPECT_TRUE(signalOrder(&ctx, [&] { ds()->removeLog(0); }).isEmpty());
    EXPECT_EQ(ds()->logCount(), bound);

    // Cleared: the signals in order, the entries alive for a while after.
    QPointer<QArdunEventLog> held = ds()->getLogByGuid(second->guid());
    // held was taken from the live list just before. A QPointer turns null when its object is
    // destroyed, so it tells a removed entry from a deleted one.
    EXPECT_EQ(signalOrder(&ctx, [] { ds()->removeAllLog(); }), (QStringList{"cleared", "count"}));
    EXPECT_EQ(ds()->logCount(), 0);
    // The lookup fails at once, but reading second here is valid only because clearing postpones
    // the deletion. Code that still shows an entry at that moment relies on the same delay.
    EXPECT_EQ(ds()->getLogByGuid(second->guid()), nullptr);
    orvtest::pump(700);
    // Still alive after 700 ms with its content intact, then gone within the next five seconds, so
    // cleared entries do not pile up either.
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held->id(), 0x20020001);
    EXPECT_TRUE(orvtest::waitFor([&] { return held.isNull(); }, 5000));
}

TEST_F(Resources, ServerNoticesFollowTheRules)
{
    ds()->removeAllLog();
    const QString ch = ds()->getChannelIdList().value(0);
    const QString other = ds()->getChannelIdList().value(1);
    // Motion is switched off for all cameras and on again for the first one, whose id is filled in
    // for %1.
    ZoltSetting::instance()->setEventEnabledRule(
        QStringLiteral(R"({"2001":{"all":{"display":false},"%1":{"display":true}}})").arg(ch));
    // Delivers one event record as the session's receiving thread would. The list is a local that
    // dies when push returns, so the service must take over what it needs during the call. The
    // handling itself comes later on the main thread, which is why each caller pumps afterwards.
    auto push = [](const QString& channel, int id, qint64 ms) {
        RealtimeEvent::LogList list;
        auto rec = std::make_shared<RealtimeEvent::LogObj>();
        rec->channel_guid = channel.toStdString();
        rec->event_id = id;
        rec->date_time = uint64_t(ms);
        rec->level = 1;
        rec->source_kind = 0;
        rec->args = {"a"};
        list.push_back(rec);
        std::thread t([&] { ds()->OnLogReceived(&list); });
        t.join();
    };
    QObject ctx;
    // Three events go in and two entries are expected, since the first is motion on a camera for
    // which the class is off.
    QStringList order = signalOrder(&ctx, [&] {
        push(other, 0x20010001, 10'000); // motion of another camera: hidden
        push(ch, 0x20010001, 11'000);    // motion of the allowed camera
        push(other, 0x20020001, 12'000); // alarm input: another class
        orvtest::pump(100);
    });
    ASSERT_EQ(ds()->logCount(), 2) << order.join(' ').toStdString();
    // Server events are listed newest first: the alarm input at 12,000 stands before the motion at
    // 11,000.
    EXPECT_EQ(ds()->logList().at(0)->channelID(), other);
    EXPECT_EQ(ds()->logList().at(1)->channelID(), ch);
    EXPECT_EQ(order.filter("added:").size(), 2);
    // A repeat within 15 s merges into its entry; an older event of the same
    // kind (an answer to a history query) never folds into a newer entry.
    const bool merge = ZoltSetting::instance()->mergeConsecutiveEvent();
    // Merging is a user setting, so it is forced on for this part and the saved value is put back
    // below.
    ds()->setMergeConsecutiveEvent(true);
    order = signalOrder(&ctx, [&] {
        // The same camera and event as the entry at 11,000 and 9 s later, so within the 15 s: the
        // count stays at 2 and a repeat is signalled.
        push(ch, 0x20010001, 20'000);
        orvtest::pump(100);
    });
    EXPECT_EQ(ds()->logCount(), 2);
    EXPECT_EQ(order.filter("repeated:").size(), 1) << order.join(' ').toStdString();
    order = signalOrder(&ctx, [&] {
        // This one is 5 s older than the merged entry, which now stands at 20,000. The merge must
        // have moved the entry's time forward: measured against the original 11,000 this event
        // would be a repeat 4 s later and would be folded in.
        push(ch, 0x20010001, 15'000);
        orvtest::pump(100);
    });
    EXPECT_EQ(ds()->logCount(), 3);
    EXPECT_EQ(order.filter("added:").size(), 1) << order.join(' ').toStdString();
    ds()->setMergeConsecutiveEvent(merge);
    ZoltSetting::instance()->setEventEnabledRule(QStringLiteral("{}"));
    ds()->removeAllLog();
}

TEST_F(Resources, QueryLogPagesBackThroughTheServersHistory)
{
    ds()->removeAllLog();
    // A fixed clock makes the query windows exact, so they can be compared to the millisecond with
    // the history that main writes.
    ds()->setLogClock([] { return kHistoryNow; });
    // Drops the notices recorded for earlier tests, so lastQuery finds only queries sent from here
    // on.
    g_sim->control("DELETE", "/notice-requests");
    QSignalSpy started(ds(), &ZoltDataService::queryLogStarted);
    // Fetches the notices the simulator has received and returns the newest history query. Each
    // record holds the message as text, so it is parsed a second time. An empty object means that
    // no query has arrived yet, which lets callers poll with it.
    auto lastQuery = [] {
        const QJsonArray all =
            QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array();
        // The index is signed, so an empty array starts at -1 and skips the loop.
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            const QJsonObject reason = QJsonDocument::fromJson(all[i].toObject()["text"].toString().toUtf8())
                                           .object()["server"]
                                           .toObject()["notice_reason"]
                                           .toObject();
            if (reason["type"].toInt() == 15 && reason["action"].toInt() == 15001)
                return reason;
        }
        return QJsonObject();
    };
    ds()->queryLog();
    // The signal is checked without pumping, so queryLog must emit it before it returns and not
    // when the answer arrives.
    ASSERT_EQ(started.size(), 1);
    QJsonObject q;
    // The predicate stores the query it finds in q, so the checks below read the same message that
    // ended the wait.
    ASSERT_TRUE(orvtest::waitFor([&] { return !(q = lastQuery()).isEmpty(); }, 10000));
    QJsonObject in = q["input"].toObject();
    // The times travel as strings in the JSON, unlike the plain numbers for the limit and the log
    // type.
    EXPECT_EQ(in["end_time"].toString().toLongLong(), kHistoryNow);
    EXPECT_EQ(in["start_time"].toString().toLongLong(), kHistoryNow - 3 * kDay);
    EXPECT_EQ(in["max_results"].toInt(), 20);
    EXPECT_EQ(in["log_type"].toInt(), 3);
    // The list of wanted events is checked by its length and its two ends, which notices a lost,
    // added or reordered end entry without repeating all the ids here.
    EXPECT_EQ(in["event_id"].toArray().size(), 73);
    EXPECT_EQ(in["event_id"].toArray().first().toInteger(), 0x20010001);
    EXPECT_EQ(in["event_id"].toArray().last().toInteger(), 0x30010001);
    // The length of a UUID written with hyphens and without braces.
    EXPECT_EQ(q["command_id"].toString().size(), 36);
    // The history has one motion event a day, 1 to 9 days back: days 1 and 2
    // are in the first window.
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->logCount() == 2; }, 10000)) << ds()->logCount();
    // The day-2 event, one hour before a full two days, as main places them. The day-3 event lies
    // 3 days and 1 hour back and misses the three-day window by that hour.
    const qint64 oldest = kHistoryNow - 2 * kDay - 3'600'000;
    EXPECT_EQ(ds()->lastQueriedLogTime(), oldest);

    // The next page continues from the oldest answered entry.
    ds()->queryLog();
    // The new window ends one millisecond before the oldest known entry, so that entry is not
    // delivered twice.
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return lastQuery()["input"].toObject()["end_time"].toString().toLongLong() == oldest - 1; }, 10000));
    // The window now reaches back 5 days, 1 hour and 1 ms. It takes in days 3, 4 and 5, the last
    // by a single millisecond, and 2 + 3 = 5 entries.
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->logCount() == 5; }, 10000)) << ds()->logCount();
    EXPECT_EQ(lastQuery()["input"].toObject()["start_time"].toString().toLongLong(), oldest - 1 - 3 * kDay);

    // After clearing, paging starts again from now; a Center asks for 50.
    ds()->removeAllLog();
    EXPECT_EQ(ds()->lastQueriedLogTime(), 0);
    // The Center flag is on only around the call, so the page size must be chosen while queryLog
    // runs and not when the message is sent.
    ds()->setSessionFlags(true, false, false);
    ds()->queryLog();
    ds()->setSessionFlags(false, false, false);
    ASSERT_TRUE(orvtest::waitFor([&] { return lastQuery()["input"].toObject()["max_results"].toInt() == 50; }, 10000));
    EXPECT_EQ(lastQuery()["input"].toObject()["end_time"].toString().toLongLong(), kHistoryNow);
    // Gives the answer to the last query time to arrive before the list is cleared; otherwise its
    // entries could turn up in the next test.
    orvtest::pump(500);
    ds()->removeAllLog();
    ds()->setLogClock({});
}

// ---- identity, clock, loading, proxy ----

TEST_F(Resources, NasSystemAndChannelEdition)
{
    SessionRestore restore;
    // The names are matched exactly, including case: "Daros" is known but "DAROS" is not, and
    // "peloscloud" is known but "Peloscloud" is not. Whatever is unknown counts as Meros.
    const struct {
        const char* os;
        const char* name;
    } cases[] = {
        {"generic_linux", "Daros"}, {"daros_klx", "Daros"},       {"Daros", "Daros"},      {"DAROS", "Meros"},
        {"vmeros", "Peloscloud"},   {"peloscloud", "Peloscloud"}, {"Peloscloud", "Meros"}, {"whatever", "Meros"},
    };
    for (const auto& c : cases) {
        ds()->setNasOsType(QString::fromLatin1(c.os));
        EXPECT_EQ(ds()->getNasOSType(), QString::fromLatin1(c.name)) << c.os;
    }
    // "any" is no real channel. In a direct session the answer follows from the login server's
    // prefix alone.
    ds()->setApiPrefix(QStringLiteral("orvsurveillance"));
    EXPECT_TRUE(ds()->isChanneelInVodiz(QStringLiteral("any")));
    ds()->setApiPrefix(QStringLiteral("orvpro"));
    EXPECT_FALSE(ds()->isChanneelInVodiz(QStringLiteral("any")));
}

TEST_F(Resources, LoadingClockAndHevcHint)
{
    // Loading figures: truncated CPU, KiB to MiB, signals only on change.
    ds()->updateServerLoadingInfo(12.7f, 2048u * 1024u, 8192u * 1024u);
    // The report gives the idle share, so the usage is 100 - 12.7 = 87.3, cut to 87. Cutting the
    // idle value first would give 88.
    EXPECT_EQ(ds()->serverCpuUsage(), 87);
    EXPECT_EQ(ds()->serverAvailableMemoryInMB(), 2048);
    EXPECT_EQ(ds()->serverTotalMemoryInMB(), 8192);
    QSignalSpy cpu(ds(), &ZoltDataService::serverCpuUsageChanged);
    // 100 - 12.9 = 87.1 is 87 again, so the property keeps its value and stays silent.
    ds()->updateServerLoadingInfo(12.9f, 2048u * 1024u, 8192u * 1024u);
    EXPECT_EQ(cpu.size(), 0);
    // A loaded server is logged once in 180 reports (the server's own
    // reports, polled by the box, may have moved the count: find a logged one
    // first). Nothing else runs between these calls.
    auto loggedReport = [] {
        // True when this one report produced a log line. An idle share of 15 means 85 percent
        // usage, enough to count as loaded.
        return !captureLog([] { ds()->updateServerLoadingInfo(15.0f, 1024, 8192); })
                    .filter("updateServerLoadingInfo")
                    .isEmpty();
    };
    // The loop condition makes the call and the body only counts, so counting starts at 1 and ends
    // at the number of the call that was logged. The upper limit keeps a server that never logs
    // from looping without end.
    int calls = 1;
    while (!loggedReport() && calls < 200)
        ++calls;
    ASSERT_LE(calls, 181);
    // Starts right behind a logged report, so this run measures the full distance to the next one,
    // which the first loop could not do.
    calls = 1;
    while (!loggedReport() && calls < 400)
        ++calls;
    EXPECT_EQ(calls, 180);
    // An idle server is never logged.
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(captureLog([] { ds()->updateServerLoadingInfo(90.0f, 7000, 8192); })
                        .filter("updateServerLoadingInfo")
                        .isEmpty());

    // A loading notice of the server reaches the properties (the box's own
    // polls bring the simulator's figures too: every change is recorded).
    QList<int> totals;
    // Declared after the list its connection writes to, so it is destroyed first and the
    // connection ends while the list still exists.
    QObject ctx;
    QObject::connect(ds(), &ZoltDataService::serverTotalMemoryInMBChanged, &ctx,
                     [&] { totals << ds()->serverTotalMemoryInMB(); });
    // The figures come as text. MemTotal is in KiB, and 16,777,216 / 1024 gives the 16,384 MiB
    // waited for below.
    const std::string body =
        R"({"server":"nvr1","type":12,"action":12001,"body":{"system_information":{"server":{"orvpro_server":)"
        R"({"server_loading":{"cur_cpu_info":{"idle_pcnt":"60.5"},"cur_mem_info":{"MemAvailable":"4194304",)"
        R"("MemTotal":"16777216"}}}}}}})";
    g_sim->control("POST", "/notices", body);
    EXPECT_TRUE(orvtest::waitFor([&] { return totals.contains(16384); }, 10000));

    // The server clock moves on with the client's steady clock.
    qint64 uptime = 1000;
    // Installed before the server time is set, because that time is remembered together with the
    // uptime of the same moment. The getter then adds what has passed: 1125 - 1000 = 125 seconds.
    ds()->setUptimeClock([&] { return uptime; });
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    ds()->setServerTime(at);
    uptime += 125;
    EXPECT_EQ(ds()->getServerTime(), at.addSecs(125));
    // The clock reads a local variable by reference, so it has to be taken out before the test
    // returns.
    ds()->setUptimeClock({});

    // HEVC hint: only with an H.265 stream and the setting on.
    QSignalSpy hint(ds(), &ZoltDataService::showHEVCMsg);
    ZoltSetting::instance()->setShowVideoHEVCHint(false);
    ds()->checkHEVCNotify();
    EXPECT_EQ(hint.size(), 0);
    ZoltSetting::instance()->setShowVideoHEVCHint(true);
    ds()->checkHEVCNotify();
    // The expected number is worked out from the live streams and the machine, not fixed: the hint
    // is due once if some camera sends H.265 and no decoder is installed, and otherwise not at
    // all.
    bool anyHevc = false;
    for (QArdunChannel* ch : ds()->channelTable())
        for (QArdunStreamInfo* s : ch->streamInfos())
            anyHevc = anyHevc || s->videoCodec().contains("265");
    EXPECT_EQ(hint.size(), anyHevc && !GlobalData::instance()->isHEVCInstalled() ? 1 : 0);
}

TEST_F(Resources, ProxyBypassAndHandOver)
{
    // An empty host is never bypassed, even by "*", while loopback addresses are, without any
    // entry. "<local>" stands for names without a dot. Wildcards ignore case but must fit from the
    // start, so "cam*" takes CAM12 and not xcam12. Address ranges are compared by their network
    // part, and one matching entry in the list is enough.
    const struct {
        const char* host;
        const char* entries;
        bool bypass;
    } cases[] = {
        {"", "*", false},
        {"127.0.0.1", "", true},
        {"::1", "", true},
        {"nvr", "<local>", true},
        {"nvr.example", "<local>", false},
        {"CAM12", "cam*", true},
        {"xcam12", "cam*", false},
        {"192.168.4.7", "10.0.0.0/8;192.168.0.0/16", true},
        {"192.169.4.7", "192.168.0.0/16", false},
        {"host.example.com", "foo, *.example.com", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldBypassProxy(QString::fromLatin1(c.host), splitBypassList(QString::fromLatin1(c.entries))),
                  c.bypass)
            << c.host << " / " << c.entries;
    // Both separators are accepted, blanks around an entry are trimmed and empty entries are
    // dropped.
    EXPECT_EQ(splitBypassList(QStringLiteral(" a;b, c ;;")), (QStringList{"a", "b", "c"}));

    std::shared_ptr<ProxyConfig> cfg;
    // The values are assigned by position, so a new or moved field in ProxySettings can shift them
    // without an error wherever the types still fit.
    ProxySettings manual{"ClientSetting", "SOCKS5", "proxy.lan", 3128, true, "u", "p", false, {}, {}, false};
    loadProxyConfig(cfg, manual, QStringLiteral("10.0.0.5"), true);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->proxy_type, 2); // SOCKS5 not allowed: HTTP through TLS
    EXPECT_EQ(cfg->proxy_user, "u");
    manual.enableSocks5 = true;
    loadProxyConfig(cfg, manual, QStringLiteral("10.0.0.5"), false);
    // With SOCKS5 allowed the same settings give type 3, which the table below maps to a SOCKS5
    // proxy.
    EXPECT_EQ(cfg->proxy_type, 3);
    ProxySettings os{"FollowOS", "HTTP", {}, 0, false, {}, {}, true, "ou", "op", false};
    // In this mode the host and port come from the process environment, while the login comes from
    // the separate OS credentials, hence "ou" and not "u". Later tests share the environment, so
    // both variables are removed again.
    qputenv("http_proxy", "http://sysproxy:8888");
    qputenv("no_proxy", "localhost,.internal");
    loadProxyConfig(cfg, os, QStringLiteral("127.0.0.1"), false);
    EXPECT_EQ(cfg->proxy_type, 0) << "a loopback server never goes through a proxy";
    loadProxyConfig(cfg, os, QStringLiteral("10.9.9.9"), false);
    EXPECT_EQ(cfg->proxy_host, "sysproxy");
    EXPECT_EQ(cfg->proxy_port, 8888u);
    EXPECT_EQ(cfg->proxy_user, "ou");
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    // No password in the log line.
    const QStringList lines = captureLog([&] { loadProxyConfig(cfg, manual, QStringLiteral("h"), false); });
    // The password is searched together with its quotes, since a bare "p" would also be found in
    // words such as "proxy".
    EXPECT_FALSE(lines.join('\n').contains(QLatin1String("\"p\"")));
    // Types 1 and 2 both become an HTTP proxy and 3 becomes SOCKS5. Type 0, the unknown type 4, an
    // empty host and port 0 each give no proxy, so an incomplete record leads to direct
    // connections and not to a broken proxy.
    const struct {
        int type;
        std::string host;
        uint32_t port;
        QNetworkProxy::ProxyType expected;
    } proxies[] = {
        {0, "p", 8080, QNetworkProxy::NoProxy},       {1, "p", 8080, QNetworkProxy::HttpProxy},
        {2, "p", 8080, QNetworkProxy::HttpProxy},     {3, "p", 1080, QNetworkProxy::Socks5Proxy},
        {4, "p", 8080, QNetworkProxy::NoProxy},       {2, "", 8080, QNetworkProxy::NoProxy},
        {2, "p", 0, QNetworkProxy::NoProxy},
    };
    for (const auto& row : proxies) {
        ProxyConfig record;
        record.proxy_type = row.type;
        record.proxy_host = row.host;
        record.proxy_port = row.port;
        record.proxy_user = "u";
        const QNetworkProxy proxy = applicationProxyFor(record);
        EXPECT_EQ(proxy.type(), row.expected) << row.type << " " << row.host << ":" << row.port;
        if (row.expected != QNetworkProxy::NoProxy) {
            EXPECT_EQ(proxy.port(), row.port);
            EXPECT_EQ(proxy.user(), "u");
        } else {
            // A result without a proxy must not carry along the host of the record it came from.
            EXPECT_TRUE(proxy.hostName().isEmpty());
        }
    }

    // The service applies the user's settings to the application and the box.
    IFederateBox* real = ds()->federateBox();
    auto* box = new RecordingBox;
    // Installed before the settings are applied, so that the hand-over is recorded. The real box
    // is kept aside and goes back in before this one is deleted.
    ds()->replaceFederateBox(box);
    ZoltSetting* s = ZoltSetting::instance();
    s->setProxyMethod(QStringLiteral("ClientSetting"));
    s->setProxyType(QStringLiteral("HTTP"));
    s->setProxyHost(QStringLiteral("proxy.lan"));
    s->setProxyPort(3128);
    ds()->loadProxyConfig();
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "proxy.lan");
    // One load hands over exactly one record, so neither installing the box nor changing the
    // individual settings may pass one on.
    ASSERT_EQ(box->proxies.size(), 1u);
    EXPECT_EQ(box->proxies[0]->proxy_host, "proxy.lan");
    // The application proxy holds for the whole process. Ending with no proxy lets the following
    // tests reach the simulator directly again.
    s->setProxyMethod(QStringLiteral("NoProxy"));
    ds()->loadProxyConfig();
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    ds()->replaceFederateBox(real);
    delete box;
}

// ---- AI services ----

// The managers QML gets: GET and HEAD from the network only, nothing over
// HTTP/2, the caller's request untouched.
TEST_F(Resources, QmlRequestsSkipTheCacheAndHttp2)
{
    QObject owner;
    // The manager becomes a child of owner and is freed with it, which the parent check confirms.
    QNetworkAccessManager* nam = ds()->networkAccessManagerFactory()->create(&owner);
    ASSERT_EQ(nam->parent(), &owner);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/orvpro/none").arg(g_sim->httpPort()));
    QNetworkRequest request(url);
    // Asks for the opposite of what the factory enforces, so an override shows up on GET and HEAD,
    // and its absence shows on POST.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* get = nam->get(request);
    QNetworkReply* head = nam->head(request);
    QNetworkReply* post = nam->post(request, QByteArray("x"));
    // The reply keeps the request as the manager finally sent it, so the changed attributes are
    // read there and not on the caller's object.
    EXPECT_EQ(get->request().attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(head->request().attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(post->request().attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::PreferCache));
    for (QNetworkReply* r : {get, head, post})
        EXPECT_FALSE(r->request().attribute(QNetworkRequest::Http2AllowedAttribute).toBool());
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::PreferCache));
    // Not merely false but never set: the HTTP/2 switch was written only to the manager's own
    // copy.
    EXPECT_FALSE(request.attribute(QNetworkRequest::Http2AllowedAttribute).isValid());
    // The GET reaches the server and is answered by it.
    ASSERT_TRUE(orvtest::waitFor([&] { return get->isFinished() && head->isFinished() && post->isFinished(); }, 10000));
    // Some status is enough, as the test needs an answer from the server and not an existing page.
    EXPECT_GT(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    EXPECT_FALSE(get->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool());
}

// Offered h2 by ALPN, the managers QML gets still speak HTTP/1.1 on the
// wire; a plain manager takes h2 (the offer works).
TEST_F(Resources, QmlRequestsChooseHttp11WhenTheServerOffersH2)
{
    g_sim->control("POST", "/tls", R"({"offer_h2":true})");
    // Removes the requests of earlier tests, whose protocol choices would otherwise appear in the
    // list read below.
    g_sim->control("DELETE", "/requests");
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/orvcenterentry").arg(g_sim->httpsPort()));
    QObject owner;
    QNetworkAccessManager* qml = ds()->networkAccessManagerFactory()->create(&owner);
    QNetworkReply* viaQml = qml->get(QNetworkRequest(url));
    QNetworkAccessManager plain;
    QNetworkReply* viaPlain = plain.get(QNetworkRequest(url));
    // Kept in a variable because a failed ASSERT returns at once; the h2 offer has to be withdrawn
    // first, or later tests would still meet it.
    const bool done = orvtest::waitFor([&] { return viaQml->isFinished() && viaPlain->isFinished(); }, 10000);
    g_sim->control("POST", "/tls", R"({"offer_h2":false})");
    ASSERT_TRUE(done);
    EXPECT_EQ(viaQml->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << viaQml->errorString().toStdString();
    EXPECT_FALSE(viaQml->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
    QStringList choices;
    const QJsonArray log = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    // Each entry reads as path, blank, protocol, for example "/orvcenterentry h2". A request
    // without a negotiated protocol ends in the blank, which is the second form accepted below.
    for (const auto& r : log)
        choices << r.toObject().value("path").toString() + " " + r.toObject().value("alpn").toString();
    // HTTP/1.1 by ALPN or no ALPN at all (Qt offers none without HTTP/2).
    EXPECT_TRUE(choices.contains("/orvcenterentry http/1.1") || choices.contains("/orvcenterentry "))
        << choices.join(", ").toStdString();
    EXPECT_TRUE(std::any_of(choices.begin(), choices.end(), [](const QString& c) { return c.endsWith(" h2"); }))
        << "a manager that allows HTTP/2 takes the offer: " << choices.join(", ").toStdString();
}

TEST_F(Resources, FaceServicesAndProfileStoresOfTheLoginServer)
{
    QArdunAutonomy* login = ds()->loginAutonomy();
    ASSERT_TRUE(login);
    const QString ch = ds()->getChannelIdList().value(0);
    // Builds one service entry in the nested shape the server's list has. The task id is derived
    // from the subject, so "FaceV2" gives "FaceV2-task".
    auto face = [](const QString& channel, const char* subject, const char* address, const char* status) {
        return QVariantMap{{"channel_guid", channel},
                           {"subj_name", subject},
                           {"data", QVariantMap{{"address", address},
                                                {"hardware_info", "AI-1"},
                                                {"status", status},
                                                {"optional_identifier", QString(subject) + "-task"}}}};
    };
    QSignalSpy faces(ds(), &ZoltDataService::faceServiceChanged);
    QSignalSpy humans(ds(), &ZoltDataService::humanServiceChanged);
    // Three face entries on one camera: one without an address and one on loopback, both disabled,
    // and one enabled on another host.
    login->setAiServiceLists({face(ch, "Face", "", "disable"), face(ch, "FaceV2", "127.0.0.1", "disable"),
                              face(ch, "Face", "10.1.1.9", "enable")},
                             {QVariantMap{{"subj_name", "HumanDetection"}}});
    EXPECT_EQ(faces.count(), 1);
    EXPECT_EQ(humans.count(), 1);
    EXPECT_EQ(ds()->getFaceServices().size(), 3);
    ASSERT_EQ(ds()->getHumanServices().size(), 1);
    EXPECT_EQ(ds()->getHumanServices().at(0).toMap().value("subj_name"), "HumanDetection");

    const QVariantList stores = ds()->getFaceProfileStores();
    ASSERT_EQ(stores.size(), 2);
    const QVariantMap local = stores.at(0).toMap();
    EXPECT_EQ(local.value("storeId").toString(), "server:" + login->guid());
    // The label is the server's name, with the hardware text of the service as a substitute when
    // the name is empty.
    EXPECT_EQ(local.value("label").toString(), login->name().isEmpty() ? "AI-1" : login->name());
    EXPECT_EQ(local.value("subject").toString(), "Face");
    EXPECT_EQ(local.value("taskID").toString(), "Face-task");
    // Both services of this store are disabled, and so is the store. Its single subject and task
    // are those of the first entry.
    EXPECT_TRUE(local.value("disable").toBool());
    // The three lists run in parallel: position i of channels, subjects and tasks describes one
    // service. The camera therefore appears twice and must not be reduced to one.
    EXPECT_EQ(local.value("channelIDs").toString(), QStringLiteral("[\"%1\",\"%1\"]").arg(ch));
    EXPECT_EQ(local.value("subjects").toString(), R"(["Face","FaceV2"])");
    EXPECT_EQ(local.value("taskIDs").toString(), R"(["Face-task","FaceV2-task"])");
    const QVariantMap box = stores.at(1).toMap();
    EXPECT_EQ(box.value("storeId").toString(), "box:10.1.1.9");
    EXPECT_EQ(box.value("label").toString(), "10.1.1.9 (AI-1)");
    EXPECT_FALSE(box.value("disable").toBool());

    // Empties the lists again, which must also remove the stores: they are derived from the
    // services and not kept apart from them.
    login->setAiServiceLists({}, {});
    EXPECT_TRUE(ds()->getFaceProfileStores().isEmpty());
}

// ---- Session notices ----

TEST_F(Resources, SessionTokenCodeFromItsPayload)
{
    // Drops the trailing "=" as tokens do, so the parser has to cope with a payload whose length
    // is not a multiple of four.
    auto b64 = [](const QByteArray& json, QByteArray::Base64Options o) {
        return QString::fromLatin1(json.toBase64(o | QByteArray::OmitTrailingEquals));
    };
    // "~~~" encodes with "+" and "/" in standard Base64, "-" and "_" URL-safe.
    const QByteArray payload = R"({"snt":"u-42","n":"~~~?"})";
    const QString standard = "h." + b64(payload, QByteArray::Base64Encoding) + ".s";
    const QString urlSafe = "h." + b64(payload, QByteArray::Base64UrlEncoding) + ".s";
    // Guards the test itself: if both alphabets gave the same text, the URL-safe case would prove
    // nothing.
    ASSERT_NE(standard, urlSafe);
    // The third column is a log line that must appear, and nullptr means that none is required.
    // Text with only two parts gives no code, while bare JSON is accepted without the three-part
    // form. Valid JSON without snt gives an empty code but is still logged.
    const struct {
        QString token;
        QString code;
        const char* log;
    } cases[] = {
        {standard, "u-42", "snt code:"},
        {urlSafe, "u-42", "snt code:"},
        {"h." + b64("[1]", QByteArray::Base64Encoding) + ".s", "", "token JSON is not an object"},
        {"h.%%%.s", "", "Failed to parse token JSON"},
        {"h." + b64(R"({"sub":"x"})", QByteArray::Base64Encoding) + ".s", "", "snt code:"},
        {"only.two", "", nullptr},
        {R"({"snt":"abc123"})", "abc123", nullptr},
    };
    for (const auto& c : cases) {
        // Sets the code to "u-42" before each case, so an expected empty code shows that the old
        // one was cleared and did not just stay unset.
        ds()->parseSidTokenJson(standard); // a code from before
        const QStringList lines = captureLog([&] { ds()->parseSidTokenJson(c.token); });
        EXPECT_EQ(ds()->sessionTokenCode(), c.code) << c.token.toStdString();
        if (c.log) {
            EXPECT_FALSE(lines.filter(c.log).isEmpty()) << c.token.toStdString() << " " << lines.join('|').toStdString();
        }
    }
    // Parses the real session id again, so the code no longer stems from the last test token.
    ds()->parseSidTokenJson(ds()->getSessionId());
}

TEST_F(Resources, PasswordExpiryWarnsOnceADay)
{
    QSignalSpy warning(ds(), &ZoltDataService::notifyPsswordWarring);
    QSignalSpy code(ds(), &ZoltDataService::notifyErrorCode);
    const QDate today(2026, 6, 10);
    // The clock decides what counts as already shown today. It refers to a local date and is taken
    // out at the end of the test.
    ds()->setPasswordDateClock([&] { return today; });
    ZoltSetting* settings = ZoltSetting::instance();
    const QDate saved = settings->showPasswordWarringDate();
    // A null date stands for never shown, so the first notice is free to warn.
    settings->setShowPasswordWarringDate(QDate());
    // Sends a notice with two users. The operator entry comes first and with other figures, so a
    // warning of 5 days shows that the admin entry was picked and not simply the first one.
    auto push = [](int timeout, int minAlert) {
        const std::string body = R"({"server":"nvr1","type":12,"action":12002,"body":{"system_information":{"server":)"
                                 R"({"orvpro_server":{"passwd_info":[{"user":"operator","min_alert_day":30,"timeout_day":1},)"
                                 R"({"user":"admin","min_alert_day":)" +
                                 std::to_string(minAlert) + R"(,"timeout_day":)" + std::to_string(timeout) +
                                 "}]}}}}}";
        g_sim->control("POST", "/notices", body);
    };
    // 5 days left is within the alert limit of 7, so the warning is due and carries the number of
    // days.
    push(5, 7);
    ASSERT_TRUE(orvtest::waitFor([&] { return warning.count() == 1; }, 10000));
    EXPECT_EQ(warning.at(0).at(0).toInt(), 5);
    // Shown today already: no second warning.
    settings->setShowPasswordWarringDate(today);
    // Each of the three must be silent as a warning for its own reason. The expired one is sent
    // last and answers with an error code, so waiting for that code also gives the two before it
    // their turn before the count is checked.
    push(4, 7);
    push(9, 7); // not yet due
    push(0, 7); // expired
    ASSERT_TRUE(orvtest::waitFor([&] { return code.count() >= 1; }, 10000));
    EXPECT_EQ(code.at(0).at(0).toUInt(), 0x960000BFu);
    EXPECT_EQ(warning.count(), 1);
    // With the last warning dated yesterday the daily limit no longer holds back the next notice.
    settings->setShowPasswordWarringDate(today.addDays(-1));
    push(3, 7);
    ASSERT_TRUE(orvtest::waitFor([&] { return warning.count() == 2; }, 10000));
    EXPECT_EQ(warning.at(1).at(0).toInt(), 3);
    settings->setShowPasswordWarringDate(saved);
    ds()->setPasswordDateClock({});
}

TEST_F(Resources, LocatingAnEMapAndTheTestHooks)
{
    QSignalSpy locate(ds(), &ZoltDataService::notifyEMapLoacte);
    // The maps are loaded after sign-in, and first() and last() must be two different ones.
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->emapTable().size() >= 2; }, 10000));
    // The scenario's second map hangs under the first.
    QArdunEMap* parent = ds()->emapTable().first();
    QArdunEMap* child = ds()->emapTable().last();
    ASSERT_TRUE(parent->parentEmapGuid().isEmpty());
    ASSERT_EQ(child->parentEmapGuid(), parent->guid());
    // The tree is opened from the root down, with one signal per level: the root map gives 1, the
    // child gives its parent and then itself, which makes 3. An unknown guid gives none.
    ds()->locateToEmapTreeActiveItem(parent->guid());
    ASSERT_EQ(locate.count(), 1);
    ds()->locateToEmapTreeActiveItem(child->guid());
    ASSERT_EQ(locate.count(), 3);
    EXPECT_EQ(locate.at(1).at(0).toString(), parent->guid());
    EXPECT_EQ(locate.at(2).at(0).toString(), child->guid());
    ds()->locateToEmapTreeActiveItem("no-such-map");
    EXPECT_EQ(locate.count(), 3);

    QArdunChannel* ch = ds()->getChannel(ds()->getChannelIdList().value(0));
    ASSERT_TRUE(ch);
    QSignalSpy streams(ch, &QArdunChannel::streamInfosChanged);
    // Only the first camera is watched, and its signal must come exactly once and before the call
    // returns.
    ds()->testAllStreamInfosChanged();
    EXPECT_EQ(streams.count(), 1);

    // One SIP test notice per camera, each handled on a later turn.
    orvtest::LogCapture log;
    ds()->sipTest();
    EXPECT_EQ(log.count("notify sip"), 0) << "queued, not handled at once";
    ASSERT_TRUE(orvtest::waitFor([&] { return log.count("notify sip") == 4; }, 5000)) << log.lines().join('\n').toStdString();
    // The wait ends at the fourth line; this extra turn would bring out a fifth one if a camera
    // were notified twice.
    orvtest::pump(50);
    EXPECT_EQ(log.count("notify sip"), 4);
    const QStringList handled = log.lines().filter(QStringLiteral("notify sip channel: %1 notifyID:").arg(ch->channelID()));
    ASSERT_EQ(handled.size(), 1) << log.lines().join('\n').toStdString();
    // The notice id is the server's alias, an underscore and ten digits. The alias is escaped
    // because it may contain characters with a meaning in a regular expression.
    EXPECT_TRUE(handled.first().contains(QRegularExpression(
        QStringLiteral("notifyID: %1_\\d{10} status: 0").arg(QRegularExpression::escape(ch->serverAliasName())))))
        << handled.first().toStdString();
}

TEST_F(Resources, StreamChangeNoticesUpdateTheirChannel)
{
    const QString id = ds()->getChannelIdList().value(0);
    QArdunChannel* ch = ds()->getChannel(id);
    ASSERT_TRUE(ch);
    QSignalSpy changed(ch, &QArdunChannel::streamInfosChanged);
    // Sends a stream notice for one channel through the simulator, with the result code chosen
    // separately from the streams, so that a failure with and without streams can be told apart.
    auto push = [&](const QString& channel, int ret, const QJsonArray& streams) {
        const QJsonObject entry{{"channel_guid", channel},
                                {"stream_info", QJsonObject{{"multi_stream_ret", ret}, {"multi_stream_list", streams}}}};
        const QJsonObject body{
            {"server", "nvr1"},
            {"type", 3},
            {"action", 3100},
            {"body", QJsonObject{{"channel_information", QJsonObject{{"channel_list", QJsonArray{entry}}}}}}};
        g_sim->control("POST", "/notices", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    };
    auto stream = [](int id, const char* fcc, int fps) {
        return QJsonObject{{"stream_id", id}, {"video_fcc", fcc}, {"video_fps", fps}, {"video_resolution", 1080},
                           {"audio_fcc", "AAC"}};
    };
    orvtest::LogCapture log;
    // The first report differs from what the camera had, so it must change it once and leave
    // exactly the three streams sent.
    push(id, 0, QJsonArray{stream(0, "Q265", 25), stream(1, "Q264", 15), stream(2, "Q264", 5)});
    ASSERT_TRUE(orvtest::waitFor([&] { return changed.count() == 1; }, 10000));
    ASSERT_EQ(ch->streamInfos().size(), 3);
    // The same streams again change nothing; an empty list and an unknown
    // channel are logged and skipped; a failed result with streams still applies.
    push(id, 0, QJsonArray{stream(0, "Q265", 25), stream(1, "Q264", 15), stream(2, "Q264", 5)});
    // Result 7 with no streams: logged, and the camera keeps the streams it has instead of losing
    // them.
    push(id, 7, QJsonArray());
    push(QStringLiteral("no-such-channel"), 0, QJsonArray{stream(0, "Q264", 30)});
    push(id, 3, QJsonArray{stream(0, "Q264", 25), stream(1, "Q264", 15), stream(2, "Q264", 5)});
    // Of the four notices only the last brings new streams, so the second change marks it as
    // handled. The pump after it would reveal a change signalled too often.
    ASSERT_TRUE(orvtest::waitFor([&] { return changed.count() == 2; }, 10000));
    orvtest::pump(200);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(log.count(QStringLiteral("update stream info error! stream list is empty! ret: 7 \"%1\"").arg(id)), 1);
    EXPECT_EQ(log.count(QStringLiteral("update stream info error: 3 \"%1\"").arg(id)), 1);
    ASSERT_EQ(ch->streamInfos().size(), 3);
    // Stream 0 was H.265 and stream 1 H.264 at first. Equal codecs now show that the failed result
    // was applied, without depending on how the codec is spelled.
    EXPECT_EQ(ch->streamInfos().at(0)->videoCodec(), ch->streamInfos().at(1)->videoCodec());
}

int main(int argc, char** argv)
{
    // The demo server with an event history of one motion event a day.
    QTemporaryDir dir;
    const std::string script = orvsim::Simulator::simulatorScript();
    // The demo scenario is found relative to the simulator script: everything before the last "/"
    // plus the scenarios folder. If it cannot be read, main ends with 2 before a test runs.
    QFile demo(QString::fromStdString(script.substr(0, script.rfind('/'))) + "/scenarios/demo.json");
    if (!demo.open(QIODevice::ReadOnly))
        return 2;
    QJsonObject scenario = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonArray servers = scenario["servers"].toArray();
    QJsonObject server = servers[0].toObject();
    QJsonArray logs;
    for (int d = 1; d <= 9; ++d)
        logs.append(QJsonObject{{"event_id", 0x20010001},
                                {"channel", 1},
                                {"args", QJsonArray{"Entrance", "VMD"}},
                                {"time_ms", double(kHistoryNow - d * kDay - 3'600'000)},
                                {"level", 1},
                                {"channel_idx", QJsonArray()}});
    // Qt's JSON values are copies, so the change has to be written back level by level: logs into
    // the server, the server into the list, the list into the scenario. Leaving out one step would
    // start the simulator with the old history.
    server["logs"] = logs;
    servers[0] = server;
    scenario["servers"] = servers;
    // The file lies in a temporary directory that is removed when main returns, so it exists for
    // the whole test run.
    const QString path = dir.filePath(QStringLiteral("eventhistory.json"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) <= 0)
        return 2;
    // Flushes the text to disk before the simulator is given the path; otherwise it could read an
    // incomplete file.
    out.close();
    // Static, so that the character pointer passed on below stays valid beyond main's own locals.
    static const std::string scenarioPath = path.toStdString();
    return orvtest::runDataServiceTests(argc, argv, scenarioPath.c_str(), g_sim);
}
