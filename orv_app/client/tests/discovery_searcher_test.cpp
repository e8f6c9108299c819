// The finder socket and searcher in a network namespace of their own, with
// the simulator's finder servers (simulator/orvsim/finder.py): the request
// leaves from the listening socket and each interface address, never from
// 127.0.0.1; replies become records readable during the signal and gone
// after the next turn; 100 waiting datagrams are read as 64 and then 36; the
// socket still hears replies after its queued call took the rest and a read
// notice found nothing; a burst of 400 replies waits whole for a reader that
// is busy meanwhile; a finder port held by a socket that does not share it
// leaves the searcher silent. The sanitizer build checks each datagram is
// freed once.
#include "discovery_finderpacket.h"
#include "discovery_netns.h"
#include "finder/serversearcher.h"
#include "finder/serversocket.h"
#include "finder/tlv.h"

#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {


// finder.py on a scenario, stopped with the test.
class FinderServers {
public:
    explicit FinderServers(const QJsonObject& scenario)
    {
        QFile f(m_dir.filePath("scenario.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYTHONPATH", ORV_SIM_SOURCE_DIR);
        env.insert("PYTHONDONTWRITEBYTECODE", "1");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("python3", {"-m", "orvsim.finder", f.fileName(), logPath()});
        EXPECT_TRUE(m_process.waitForStarted(10000));
        EXPECT_TRUE(orvtest::waitFor([this] { return m_process.canReadLine() || m_process.waitForReadyRead(50); }, 10000));
        EXPECT_EQ(m_process.readLine().trimmed(), "ready");
    }
    ~FinderServers()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString logPath() const { return m_dir.filePath("requests.jsonl"); }
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile f(logPath());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

QJsonObject oneServer()
{
    return QJsonObject{{"finder", QJsonObject{{"servers", QJsonArray{QJsonObject{{"address", "127.0.1.1"},
                                                                                  {"mac", "0A-1B-2C-3D-4E-01"},
                                                                                  {"name", "nas-one"},
                                                                                  {"port", 8080},
                                                                                  {"model", "TS-SIM"}}}}}}};
}

} // namespace

TEST(FinderSearcher, RequestLeavesFromEachInterfaceAndRepliesBecomeRecords)
{
    FINDER_REQUIRE_NETNS();
    FinderServers servers(oneServer());
    Zcommon::ServerSearcher searcher;
    ASSERT_TRUE(searcher.setUpSocket());
    QPointer<Zcommon::ServerProfile> seen;
    QString name, address;
    int received = 0;
    QObject::connect(&searcher, &Zcommon::ServerSearcher::serverProfileReceived,
                     [&](Zcommon::ServerType type, Zcommon::ServerProfile* p) {
                         EXPECT_EQ(type, 0);
                         ++received;
                         seen = p;
                         name = p->serverName;
                         address = p->addressText;
                     });
    searcher.sendFinderRequest();
    ASSERT_TRUE(orvtest::waitFor([&] { return servers.requests().size() >= 3 && received >= 3; }, 5000))
        << servers.requests().size() << " requests, " << received << " replies";
    orvtest::pump(200);
    const QList<QJsonObject> requests = servers.requests();
    ASSERT_EQ(requests.size(), 3);
    QStringList sources;
    int fromFinderPort = 0;
    for (const QJsonObject& r : requests) {
        EXPECT_EQ(r.value("bytes").toString(), "000000000000436c0000010000002504");
        EXPECT_NE(r.value("source").toString(), "127.0.0.1");
        sources << r.value("source").toString();
        fromFinderPort += r.value("port").toInt() == 8097;
    }
    EXPECT_EQ(fromFinderPort, 1) << "once from the listening socket";
    EXPECT_TRUE(sources.contains("10.77.0.1") && sources.contains("10.77.0.2")) << sources.join(",").toStdString();
    // One reply per request, each its own record.
    EXPECT_EQ(received, 3);
    EXPECT_EQ(name, "nas-one");
    EXPECT_EQ(address, "127.0.1.1");
    EXPECT_TRUE(seen.isNull()) << "the record is gone after the next turn";
}

TEST(FinderSearcher, HundredWaitingDatagramsAreReadAs64Then36)
{
    FINDER_REQUIRE_NETNS();
    Zcommon::ServerSocket socket;
    ASSERT_TRUE(socket.openSocket(QHostAddress::AnyIPv4, Zcommon::finder::kFinderPort));
    int arrived = 0;
    QObject::connect(&socket, qOverload<quint32, QByteArray*>(&Zcommon::ServerSocket::DataArrival),
                     [&](quint32 sender, QByteArray* datagram) {
                         EXPECT_EQ(sender, findertest::ipv4(127, 0, 0, 1));
                         ++arrived;
                         delete datagram;
                     });
    QUdpSocket out;
    const QByteArray reply = findertest::Reply().text(1, "n");
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.writeDatagram(reply, QHostAddress::LocalHost, Zcommon::finder::kFinderPort), reply.size());
    // Nothing has run yet: the first call takes one batch only.
    socket.processPendingDatagrams();
    EXPECT_EQ(arrived, 64);
    ASSERT_TRUE(orvtest::waitFor([&] { return arrived == 100; }, 3000)) << arrived;
    orvtest::pump(100);
    EXPECT_EQ(arrived, 100);
}

// A read notice that comes after the queued call already took the rest
// (the event loop saw the socket readable, then ran the queued call first)
// finds nothing to read; the socket still hears the replies that follow.
TEST(FinderSearcher, RepliesAfterTheQueuedCallTookTheRestStillArrive)
{
    FINDER_REQUIRE_NETNS();
    Zcommon::ServerSocket socket;
    ASSERT_TRUE(socket.openSocket(QHostAddress::AnyIPv4, Zcommon::finder::kFinderPort));
    int arrived = 0;
    QObject::connect(&socket, qOverload<quint32, QByteArray*>(&Zcommon::ServerSocket::DataArrival),
                     [&](quint32, QByteArray* datagram) {
                         ++arrived;
                         delete datagram;
                     });
    QUdpSocket out;
    const QByteArray reply = findertest::Reply().text(1, "n");
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(out.writeDatagram(reply, QHostAddress::LocalHost, Zcommon::finder::kFinderPort), reply.size());
        socket.processPendingDatagrams();
        ASSERT_TRUE(orvtest::waitFor([&] { return arrived == 100 * round; }, 3000)) << arrived;
        orvtest::pump(50);
    }
    // A late reply, and one more a moment later.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(out.writeDatagram(reply, QHostAddress::LocalHost, Zcommon::finder::kFinderPort), reply.size());
        EXPECT_TRUE(orvtest::waitFor([&] { return arrived == 300 + i; }, 2000)) << "the socket went deaf at " << arrived;
    }
}

// 400 servers answering one request at once, while the GUI thread is busy
// elsewhere: all of them wait in the listening socket's receive buffer
// (400 small replies take about 330 KB of it, more than the system's
// default of about 210 KB) and every one becomes a record.
TEST(FinderSearcher, ABurstOfRepliesWaitsWholeForABusyReader)
{
    FINDER_REQUIRE_NETNS();
    constexpr int kServers = 400;
    FinderServers servers(QJsonObject{{"finder", QJsonObject{{"generate", QJsonObject{{"count", kServers}}}}}});
    Zcommon::ServerSearcher searcher;
    ASSERT_TRUE(searcher.setUpSocket());
    QSet<QString> addresses;
    int received = 0;
    QObject::connect(&searcher, &Zcommon::ServerSearcher::serverProfileReceived,
                     [&](Zcommon::ServerType, Zcommon::ServerProfile* p) {
                         ++received;
                         addresses.insert(p->addressText);
                     });
    // One copy of the request, from an interface address: the servers answer
    // to its port 8097, the searcher's socket.
    QUdpSocket out;
    ASSERT_TRUE(out.bind(QHostAddress("10.77.0.1"), 0));
    const QByteArray request(reinterpret_cast<const char*>(Zcommon::finder::kRequest.data()),
                             qsizetype(Zcommon::finder::kRequest.size()));
    ASSERT_EQ(out.writeDatagram(request, QHostAddress::Broadcast, Zcommon::finder::kFinderPort), request.size());
    // The GUI thread does not read while the burst arrives.
    QElapsedTimer clock;
    clock.start();
    while (servers.requests().isEmpty() && clock.elapsed() < 5000)
        QThread::msleep(20);
    ASSERT_EQ(servers.requests().size(), 1);
    QThread::msleep(1500);
    EXPECT_TRUE(orvtest::waitFor([&] { return received >= kServers; }, 5000))
        << received << " of " << kServers << " replies read; receive buffer "
        << searcher.socket()->receiveBufferSize() << " bytes";
    orvtest::pump(100);
    EXPECT_EQ(received, kServers);
    EXPECT_EQ(addresses.size(), kServers);
}

TEST(FinderSearcher, HeldFinderPortSendsNothingAndReportsNothing)
{
    FINDER_REQUIRE_NETNS();
    // A socket that does not share the port.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(8097);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    Zcommon::ServerSearcher searcher;
    int received = 0;
    QObject::connect(&searcher, &Zcommon::ServerSearcher::serverProfileReceived, [&] { ++received; });
    EXPECT_FALSE(searcher.setUpSocket());
    EXPECT_EQ(searcher.socket(), nullptr);
    searcher.sendFinderRequest();
    searcher.releaseSocket();
    orvtest::pump(300);
    // The holder hears every broadcast to the port: none was sent.
    char buffer[64];
    EXPECT_LT(::recv(holder, buffer, sizeof buffer, MSG_DONTWAIT), 0);
    EXPECT_EQ(received, 0);
    ::close(holder);
}

TEST(FinderSearcher, RejectedAndForeignDatagramsAreFreedWithoutARecord)
{
    FINDER_REQUIRE_NETNS();
    Zcommon::ServerSearcher searcher;
    ASSERT_TRUE(searcher.setUpSocket());
    int received = 0;
    QObject::connect(&searcher, &Zcommon::ServerSearcher::serverProfileReceived, [&] { ++received; });
    QUdpSocket out;
    const QByteArray datagrams[] = {
        QByteArray(15, '\1'),
        findertest::Reply(),                                    // no name
        findertest::Reply({1, 2, 3, 4, 5, 6}, 5).text(1, "n"), // command 5
        findertest::Reply({0, 0, 0, 0, 0, 0}).text(1, "n"),    // zero MAC
        findertest::Reply().text(1, "kept"),
    };
    for (const QByteArray& d : datagrams)
        out.writeDatagram(d, QHostAddress::LocalHost, Zcommon::finder::kFinderPort);
    ASSERT_TRUE(orvtest::waitFor([&] { return received == 1; }, 3000));
    orvtest::pump(100);
    EXPECT_EQ(received, 1);
}

int main(int argc, char** argv)
{
    findertest::skipReason() = findertest::enterNetns(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
