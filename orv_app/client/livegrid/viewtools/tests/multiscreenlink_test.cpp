// The display link between the client and its secondary process: the record
// texts both sides exchange and save, and the link itself over real
// WebSockets on 127.0.0.1, where only a peer presenting the secret is kept.
#include "livegrid/viewtools/multiscreenlink.h"

#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

using orvtest::waitFor;

namespace {

constexpr int kWaitMs = 20000;

QVariantMap rec(int index, const char* type, const char* id, bool full)
{
    return {{"index", index}, {"type", QLatin1String(type)}, {"id", QLatin1String(id)}, {"fullScreen", full}};
}

} // namespace

TEST(ScreenLinkRecords, MessagesParseIntoFourFieldRecords)
{
    struct Row {
        const char* text;
        QVariantList want;
    } rows[] = {
        {"2,camera,ch7,false;", {rec(2, "camera", "ch7", false)}},
        {"2,camera,ch7,true;", {rec(2, "camera", "ch7", true)}},
        {"1,view,v1,0;3,emap,e2,yes;", {rec(1, "view", "v1", false), rec(3, "emap", "e2", true)}},
        {"2,camera,ch7;", {}},
        {"2,camera,ch7,false,extra;", {}},
        {"x,camera,ch7,false;", {}},
        {"1,fullscreen,,;", {rec(1, "fullscreen", "", true)}},
        {"4,,,0;", {rec(4, "", "", false)}},
        {"", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MultiScreenLink::parseRecords(QString::fromLatin1(r.text)), r.want) << r.text;
    EXPECT_EQ(MultiScreenLink::assignmentRecord(2, "camera", "ch7", false), QStringLiteral("2,camera,ch7,false;"));
    EXPECT_EQ(MultiScreenLink::assignmentRecord(0, "view", "v", true), QStringLiteral("0,view,v,true;"));
    EXPECT_EQ(MultiScreenLink::fullScreenRecord(3), QStringLiteral("3,fullscreen,,;"));
    EXPECT_EQ(MultiScreenLink::closeRecord(3), QStringLiteral("3,,,0;"));
    // What one side writes, the other reads back.
    EXPECT_EQ(MultiScreenLink::parseRecords(MultiScreenLink::closeRecord(5)), QVariantList{rec(5, "", "", false)});
}

TEST(ScreenLinkRecords, SavedAssignmentsLeaveThePrimaryScreenOutAndMarkTheSecondaryProcess)
{
    auto t = [](const char* type, const char* id) {
        return QVariantMap{{"targetType", QLatin1String(type)}, {"targetID", QLatin1String(id)}};
    };
    const QVariantList screens{t("view", "main"), t("camera", "c1"), t("", ""), t("emap", "e1"), t("eventTab", "7")};
    // Screen 0 is primary, screen 3 is the secondary process's.
    EXPECT_EQ(MultiScreenLink::savedAssignments(screens, 0, 3, false),
              QStringLiteral("1,camera,c1;3,subwin_emap,e1;4,eventTab,7;"));
    EXPECT_EQ(MultiScreenLink::savedAssignments(screens, 1, -1, true),
              QStringLiteral("0,view,main;3,emap,e1;4,eventTab,0;"));
    // Loaded back from the list the settings store splits at ";".
    const QVariantList loaded =
        MultiScreenLink::parseSavedAssignments({"1,camera,c1", "3,subwin_emap,e1", "bad", "x,view,v", "4,eventTab,7"});
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].toMap(), (QVariantMap{{"index", 1}, {"type", "camera"}, {"id", "c1"}, {"subwin", false}}));
    EXPECT_EQ(loaded[1].toMap(), (QVariantMap{{"index", 3}, {"type", "emap"}, {"id", "e1"}, {"subwin", true}}));
    EXPECT_EQ(loaded[2].toMap().value("type").toString(), QStringLiteral("eventTab"));
}

class ScreenLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setServerMode(true);
        server.setPort(0);
        server.setSecret(secret);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.listening());
        ASSERT_GT(server.serverPort(), 0);
    }
    // A raw peer at `query`; true once the server has closed it.
    bool refused(const QString& query)
    {
        QWebSocket peer;
        QSignalSpy closed(&peer, &QWebSocket::disconnected);
        peer.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(server.serverPort()).arg(query)));
        return waitFor([&] { return !closed.isEmpty(); }, kWaitMs) && !server.connected();
    }
    void startClient(MultiScreenLink& client, const QString& key)
    {
        client.setServerMode(false);
        client.setPort(server.serverPort());
        client.setSecret(key);
        ASSERT_TRUE(client.start());
    }

    const QString secret = QStringLiteral("5F0C2A9E7B31D4468CE0A1B2F3D4E5C6");
    MultiScreenLink server;
};

TEST_F(ScreenLinkTest, PeersWithoutTheSecretAreClosed)
{
    EXPECT_TRUE(refused(QString()));
    EXPECT_TRUE(refused(QStringLiteral("?key=") + QString(secret).replace(0, 1, secret.at(0) == 'A' ? "B" : "A")));
    EXPECT_TRUE(refused(QStringLiteral("?key=") + secret.left(31)));
    EXPECT_TRUE(refused(QStringLiteral("?other=") + secret));
    // An empty secret lets no one in, not even a peer with an empty key.
    server.setSecret(QString());
    EXPECT_TRUE(refused(QStringLiteral("?key=")));
}

TEST_F(ScreenLinkTest, ThePendingMessageWaitsForTheSecondaryAndRecordsFlowBothWays)
{
    // Prepared before the secondary connects: kept as the pending message,
    // the newer one in place of the older.
    server.sendOrHold(MultiScreenLink::assignmentRecord(1, "camera", "old", true));
    server.sendOrHold(MultiScreenLink::assignmentRecord(1, "camera", "c9", true));
    EXPECT_FALSE(server.sendIfConnected(MultiScreenLink::fullScreenRecord(1)));
    EXPECT_EQ(server.pendingMessage(), QStringLiteral("1,camera,c9,true;"));

    MultiScreenLink client;
    QSignalSpy toClient(&client, &MultiScreenLink::recordReceived);
    startClient(client, secret);
    ASSERT_TRUE(waitFor([&] { return server.connected() && client.connected() && !toClient.isEmpty(); }, kWaitMs));
    EXPECT_EQ(server.pendingMessage(), QString());
    ASSERT_EQ(toClient.size(), 1);
    EXPECT_EQ(toClient[0], (QVariantList{1, "camera", "c9", true}));

    QSignalSpy toServer(&server, &MultiScreenLink::recordReceived);
    client.sendOrHold(MultiScreenLink::assignmentRecord(0, "view", "v2", false) + "2,emap,e1;" +
                      MultiScreenLink::assignmentRecord(1, "camera", "c9", true));
    ASSERT_TRUE(waitFor([&] { return toServer.size() == 2; }, kWaitMs));
    EXPECT_EQ(toServer[0], (QVariantList{0, "view", "v2", false}));
    EXPECT_EQ(toServer[1], (QVariantList{1, "camera", "c9", true}));

    EXPECT_TRUE(server.sendIfConnected(MultiScreenLink::closeRecord(1)));
    ASSERT_TRUE(waitFor([&] { return toClient.size() == 2; }, kWaitMs));
    EXPECT_EQ(toClient[1], (QVariantList{1, "", "", false}));

    // The secondary ends: the link knows it is alone again.
    client.stop();
    ASSERT_TRUE(waitFor([&] { return !server.connected(); }, kWaitMs));
    EXPECT_FALSE(server.sendIfConnected(MultiScreenLink::fullScreenRecord(1)));
}

TEST_F(ScreenLinkTest, ARestartedSecondaryReplacesTheOldOne)
{
    MultiScreenLink first, second;
    QSignalSpy firstGot(&first, &MultiScreenLink::messageReceived);
    QSignalSpy secondGot(&second, &MultiScreenLink::messageReceived);
    startClient(first, secret);
    ASSERT_TRUE(waitFor([&] { return server.connected() && first.connected(); }, kWaitMs));
    startClient(second, secret);
    ASSERT_TRUE(waitFor([&] { return second.connected() && !first.connected(); }, kWaitMs));
    EXPECT_TRUE(server.connected());
    EXPECT_TRUE(server.sendIfConnected(MultiScreenLink::fullScreenRecord(2)));
    ASSERT_TRUE(waitFor([&] { return !secondGot.isEmpty(); }, kWaitMs));
    EXPECT_EQ(secondGot[0][0].toString(), QStringLiteral("2,fullscreen,,;"));
    EXPECT_TRUE(firstGot.isEmpty());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
