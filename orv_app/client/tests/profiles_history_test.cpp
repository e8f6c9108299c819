// ConnectionHistoryStore on a real appData.db: the connection history ring,
// quick filters, start-up audio states and the sequential-view defaults.
#include "profiles_testsupport.h"

#include <QDateTime>
#include <QUrl>

#include <gtest/gtest.h>

using namespace profiles_test;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);
using ConnectionHistory = StoreTest;

TEST_F(ConnectionHistory, HistoryEntriesSplitUnambiguously)
{
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory("ORDER BY time DESC").isEmpty());
    const struct {
        const char *user, *pwd, *alias, *hostName;
    } cases[] = {
        {"admin", "secret", "Office", "nas1"},
        {"d:o@m/x", "p:w@d/1 ü", "a:l@i/s", "host:name@x/y"},
        {"Zoë", "", "", ""},
    };
    int port = 8000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const QString host = QStringLiteral("https://10.0.0.1:%1").arg(++port);
        ASSERT_TRUE(
            gd().connectionHistory().writeConnectionHistory(host, QString::fromUtf8(c.user), QString::fromUtf8(c.pwd),
                                                            QString::fromUtf8(c.alias), QString::fromUtf8(c.hostName)));
        // Found by its address and port between the entry's separators: the
        // bare port number may also be part of another entry's time.
        const QString entry = gd().connectionHistory()
                                  .getConnectionHistory("ORDER BY time DESC")
                                  .filter(QStringLiteral("@10.0.0.1:%1@").arg(port))
                                  .value(0);
        const QStringList p = pieces(entry);
        // scheme, "", "", user, password, address, port, alias, host name, time
        ASSERT_EQ(p.size(), 10) << entry.toStdString();
        EXPECT_EQ(p.at(0), "https");
        EXPECT_EQ(p.at(3), QString::fromUtf8(c.user));
        EXPECT_EQ(p.at(4), QString::fromUtf8(c.pwd));
        EXPECT_EQ(p.at(5), "10.0.0.1");
        EXPECT_EQ(p.at(6), QString::number(port));
        EXPECT_EQ(p.at(7), QString::fromUtf8(c.alias));
        EXPECT_EQ(p.at(8), QString::fromUtf8(c.hostName));
        EXPECT_NEAR(p.at(9).toLongLong(), QDateTime::currentSecsSinceEpoch(), 5);
        // The stored columns keep their plain forms.
        EXPECT_EQ(gd().connectionHistory().getConnectionAliasName(host, QString::fromUtf8(c.user)),
                  QString::fromUtf8(c.alias));
        EXPECT_EQ(gd().connectionHistory().getConnectionHostName(host, QString::fromUtf8(c.user)),
                  QString::fromUtf8(c.hostName));
    }
    // The user's name is percent-encoded in its entry (found by its port: the
    // three writes may straddle a second, so the order by time is no guide).
    EXPECT_TRUE(gd().connectionHistory()
                    .getConnectionHistory("ORDER BY time DESC")
                    .filter("@10.0.0.1:8003@")
                    .value(0)
                    .contains("Zo%C3%AB:@"));
}

TEST_F(ConnectionHistory, HistoryRingKeepsHundredNewest)
{
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory(QStringLiteral("http://10.1.0.%1:80").arg(i), "u",
                                                                    "p", "", ""));
    EXPECT_EQ(count("connectionHistory"), 100);
    const QStringList all = gd().connectionHistory().getConnectionHistory(QString());
    EXPECT_EQ(all.size(), 100);
    // All written within the same second: the first one written is the one recycled.
    EXPECT_EQ(all.filter("@10.1.0.0:80@").size(), 0);
    EXPECT_EQ(all.filter("@10.1.0.100:80@").size(), 1);
}

// Slots that share a time (equal login seconds, tables grown by older
// releases) must not all be overwritten by one login.
TEST_F(ConnectionHistory, NewEntryTakesExactlyOneSlot)
{
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://keep:80", "k", "p", "", ""));
    exec("UPDATE connectionHistory SET time = 7 WHERE host IS NULL");
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://new:80", "n", "p", "", ""));
    EXPECT_EQ(count("connectionHistory", "host = 'http://new:80'"), 1);
    EXPECT_EQ(count("connectionHistory", "host IS NULL"), 98);
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 2);
}

TEST_F(ConnectionHistory, HistoryReuseAndRemoval)
{
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "", "", "", "found"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "admin", "pw", "Alias", "lanhost"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    EXPECT_EQ(count("connectionHistory", "host = 'http://lan:80'"), 1);
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://lan:80", "admin", "pw2", "Alias", "lanhost"));
    EXPECT_EQ(gd().connectionHistory().getConnectionHistory(QString()).size(), 1);
    EXPECT_EQ(gd().decodeRecord(scalar("SELECT pwd FROM connectionHistory WHERE host = 'http://lan:80'").toString()),
              "pw2");
    ASSERT_TRUE(gd().connectionHistory().writeConnectionAliasName("http://lan:80", "admin", "New alias"));
    EXPECT_EQ(gd().connectionHistory().getConnectionAliasName("http://lan:80", "admin"), "New alias");
    EXPECT_TRUE(gd().connectionHistory().writeConnectionAliasName("http://none:80", "admin", "x"));
    EXPECT_EQ(gd().connectionHistory().getConnectionAliasName("http://none:80", "admin"), "");

    const qint64 slot = scalar("SELECT rowid FROM connectionHistory WHERE host = 'http://lan:80'").toLongLong();
    ASSERT_TRUE(gd().connectionHistory().removeConnectionHistory("http://lan:80", "admin"));
    EXPECT_TRUE(gd().connectionHistory().getConnectionHistory(QString()).isEmpty());
    EXPECT_EQ(scalar("SELECT time FROM connectionHistory WHERE rowid = ?", {slot}).toLongLong(), slot - 1);
    EXPECT_TRUE(gd().connectionHistory().removeConnectionHistory("http://lan:80", "admin"));
    ASSERT_TRUE(gd().connectionHistory().writeConnectionHistory("http://other:80", "x", "", "", ""));
    // The freed slot had the smallest time (its seed) and is reused first
    // when it is the oldest; with seeds 0..99 untouched, slot 1 goes first.
    EXPECT_EQ(count("connectionHistory", "host <> '' AND host IS NOT NULL"), 1);
}

TEST_F(ConnectionHistory, QuickFiltersAudioAndSequence)
{
    const QString p = gd().createGUID();
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "9", "nine"));
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "10", "ten"));
    ASSERT_TRUE(gd().connectionHistory().saveEventQuickFilter(p, "9", "nine v2"));
    EXPECT_EQ(gd().connectionHistory().getEventQuickFilters(p), (QStringList{"ten", "nine v2"}));
    EXPECT_TRUE(gd().connectionHistory().removeEventQuickFilter(p, "10"));
    EXPECT_FALSE(gd().connectionHistory().removeEventQuickFilter(p, "10"));
    EXPECT_EQ(gd().connectionHistory().getEventQuickFilters(p), QStringList{"nine v2"});

    EXPECT_TRUE(gd().connectionHistory().readStartupAudioState(p, "ch1", true));
    gd().connectionHistory().writeStartupAudioState(p, "ch1", false);
    EXPECT_FALSE(gd().connectionHistory().readStartupAudioState(p, "ch1", true));
    EXPECT_TRUE(gd().connectionHistory().readStartupAudioState(p, "", true));
    gd().connectionHistory().writeStartupAudioState(p, "", false);
    EXPECT_EQ(count("audioStartupChannelMap"), 1);
    gd().connectionHistory().removeStartupAudioStates(p);
    EXPECT_EQ(count("audioStartupChannelMap"), 0);

    gd().connectionHistory().writeSequentialParam("host1", 30, 4, true);
    gd().connectionHistory().writeSequentialParam("host1", 10, 9, false);
    EXPECT_EQ(scalar("SELECT sequentialInterval || ',' || sequentialLayoutType || ',' || sequentialIsPlaying FROM "
                     "sequentialParmTable WHERE host = 'host1'")
                  .toString(),
              "30,4,1");
    EXPECT_EQ(count("sequentialParmTable"), 1);
}

} // namespace
