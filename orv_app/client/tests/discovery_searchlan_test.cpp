// The LAN search manager in a network namespace of its own: the
// simulator's finder servers (orvsim/finder.py) answer from 127.0.1.x, and
// the simulator, bound to every address of the namespace, answers their
// web-port probes (/orventry, /orvpro/, /orvcenter/) as each server's
// "lan_probes" say. One object per application, duplicates and port 0
// ignored, the Center on TLS, a slow /orventry beside a failed /orvcenter/
// still announced, HTTPS probes verified unless the operator accepts
// untrusted LAN certificates or the certificate is pinned, stop and restart.
#include "discovery_lanpeers.h"
#include "discovery_netns.h"
#include "discovery/searchlanmanager.h"
#include "settings/zoltsetting.h"
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"

#include "clienttestsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {


// What the screens copy of an announced object.
struct Seen {
    QString lanIP, serverType, macAddress, port, securePort;
    bool useSsl = false;
};

class SearchLan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!findertest::insideNetns())
            return;
        s_peers = new findertest::LanPeers;
        ASSERT_TRUE(s_peers->start());
        s_sim = s_peers->sim.get();
    }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
        s_sim = nullptr;
    }
    void SetUp() override
    {
        FINDER_REQUIRE_NETNS();
        ZoltSetting::instance()->setProperty("acceptUntrustedLanCertificates", false);
        m_connection = QObject::connect(SearchLanManager::instance(), &SearchLanManager::nasObjectAdded,
                                        [this](SearchLanNasObject* o) {
                                            m_seen.push_back({o->lanIP(), o->serverType(), o->macAddress(), o->port(),
                                                              o->securePort(), o->useSsl()});
                                        });
    }
    void TearDown() override
    {
        SearchLanManager::instance()->stopSearching();
        QObject::disconnect(m_connection);
        orvtest::pump(100);
    }
    QSet<QString> seenKeys() const
    {
        QSet<QString> keys;
        for (const Seen& s : m_seen)
            keys << s.lanIP + " " + s.serverType + (s.useSsl ? " tls" : "");
        return keys;
    }
    int count(const QString& type) const
    {
        return int(std::count_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.serverType == type; }));
    }

    static inline findertest::LanPeers* s_peers = nullptr;
    static inline orvsim::Simulator* s_sim = nullptr;
    std::vector<Seen> m_seen;
    QMetaObject::Connection m_connection;
};

} // namespace

TEST_F(SearchLan, EachApplicationIsAnnouncedOnce)
{
    SearchLanManager* manager = SearchLanManager::instance();
    manager->startSearching();
    // Each finder server answers each of the three requests: duplicates.
    ASSERT_TRUE(orvtest::waitFor([&] { return count("ORV Slow") == 1; }, 8000)) << m_seen.size();
    ASSERT_TRUE(orvtest::waitFor([&] { return manager->tasks().isEmpty(); }, 12000)) << manager->tasks().size();
    orvtest::pump(300);
    const QSet<QString> expected{"127.0.1.1 ORV Vodiz", "127.0.1.2 ORV Pro", "127.0.1.3 ORV-SIM",
                                 "127.0.1.3 ORV Center tls", "127.0.1.4 ORV Slow"};
    EXPECT_EQ(seenKeys(), expected);
    EXPECT_EQ(m_seen.size(), size_t(expected.size())) << "one object per application";
    for (const Seen& s : m_seen) {
        if (s.lanIP == "127.0.1.1") {
            EXPECT_EQ(s.macAddress, "0A:1B:2C:3D:4E:5F");
            EXPECT_EQ(s.port, QString::number(s_sim->httpPort("vodiz")));
            EXPECT_EQ(s.securePort, QString::number(s_sim->httpsPort("vodiz")));
        }
    }
}

TEST_F(SearchLan, HttpsProbesVerifyUnlessUntrustedLanCertificatesAreAccepted)
{
    SearchLanManager* manager = SearchLanManager::instance();
    // Off (the default): the simulator's certificate is not trusted here.
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return count("ORV Slow") == 1 && manager->tasks().isEmpty(); }, 12000));
    EXPECT_EQ(count("ORV TLS"), 0);
    manager->stopSearching();
    m_seen.clear();

    ZoltSetting::instance()->setProperty("acceptUntrustedLanCertificates", true);
    ASSERT_TRUE(SearchLanManager::acceptUntrustedLanCertificates());
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return count("ORV TLS") == 1; }, 8000)) << m_seen.size();
    for (const Seen& s : m_seen)
        if (s.serverType == "ORV TLS") {
            EXPECT_EQ(s.lanIP, "127.0.1.6");
            EXPECT_TRUE(s.useSsl);
        }
}

TEST_F(SearchLan, HttpsProbePassesAPinnedCertificate)
{
    // The setting stays off: only the pin lets the probe through.
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(s_sim->readyJson())).object();
    const QString leaf = ready.value("state").toString() + "/tls/server.pem";
    const int port = s_sim->httpsPort("tls");
    ASSERT_TRUE(CertificatePinStore().pinFromCertificateFile("127.0.1.6", port, leaf));
    SearchLanManager* manager = SearchLanManager::instance();
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return count("ORV TLS") == 1; }, 8000)) << m_seen.size();
    // Pinned for that host and port only: nothing else changed.
    ASSERT_TRUE(orvtest::waitFor([&] { return manager->tasks().isEmpty(); }, 12000));
    EXPECT_EQ(m_seen.size(), 6u);
    EXPECT_TRUE(CertificatePinStore().remove("127.0.1.6", port));
}

TEST_F(SearchLan, StopEndsTheProbesAndRestartReplacesTasks)
{
    SearchLanManager* manager = SearchLanManager::instance();
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return manager->tasks().contains("127.0.1.4"); }, 5000));
    manager->stopSearching();
    EXPECT_TRUE(manager->tasks().isEmpty());
    const size_t atStop = m_seen.size();
    orvtest::pump(2500);
    EXPECT_EQ(m_seen.size(), atStop) << "nothing announced after the stop";
    EXPECT_EQ(count("ORV Slow"), 0);

    // A restart while the slow probe runs: the task of the first search
    // ends; the new search announces the slow server once.
    m_seen.clear();
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return manager->tasks().contains("127.0.1.4"); }, 5000));
    QPointer<QueryTaskObject> first = manager->tasks().value("127.0.1.4");
    orvtest::pump(300);
    manager->startSearching();
    ASSERT_TRUE(orvtest::waitFor([&] { return count("ORV Slow") >= 1 && manager->tasks().isEmpty(); }, 10000));
    orvtest::pump(1000);
    EXPECT_EQ(count("ORV Slow"), 1);
    EXPECT_TRUE(first.isNull()) << "the replaced task is deleted";
    // Every server was probed again by the second start.
    EXPECT_EQ(count("ORV Vodiz"), 2);
}

int main(int argc, char** argv)
{
    findertest::skipReason() = findertest::enterNetns(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    // Only the system's authorities: the simulator's test authority is not among them.
    qputenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    // The pins live in the client's own database.
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    const int rc = RUN_ALL_TESTS();
    GlobalData::instance()->close();
    return rc;
}
