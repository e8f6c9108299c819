// bookmark.add, bookmark.remove, bookmark.list and search.bookmark on the
// real data service signed in to the simulator's demo server: the parameter
// checks, an add whose id comes from the server's notice while another
// bookmark of the channel is reported first, a refused add, a removal from
// the channel the bookmark is cached under, the cached list, and the
// server-side search through the bookmark control (keyword, paging, every
// viewable camera).
#include "bookmarknotice_testsupport.h"
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "automation_data/automationbookmarks.h"
#include "automation_data/automationbookmarksearch.h"
#include "search/qardunsearchcontrols.h"
#include "settings/treemodel.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

// Lobby has no bookmarks of the scenario's; Entrance has 250, one a minute
// from 1700000000 s.
const QString kLobby = QStringLiteral("5a1c0b3e9d2f4c6a8e7b10d4c2f90003");
const char* const kAddPath = "/orvpro/orvip/Event/recvNotify/Bookmark";
const char* const kRemovePath = "/orvpro/orvip/Metadata/Remove";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QString entrance()
{
    for (auto it = ds()->channelTable().cbegin(); it != ds()->channelTable().cend(); ++it)
        if (it.value()->channelName() == QLatin1String("Entrance"))
            return it.key();
    return QString();
}

using orvtest::answerOf;
using orvtest::paramsOf;

QString codeOf(const QJsonObject& answer)
{
    return answer.value("code").toString();
}

void fault(const QJsonObject& rule)
{
    g_sim->control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
}

// A bookmark of the Lobby another client added, as the server reports it.
void pushForeign(const QString& guid, qint64 seconds, const QString& name)
{
    orvtest::pushBookmarkNotice(
        *g_sim, QJsonObject{{"oid", guid},
                            {"type", "BOOKMARK"},
                            {"utc_time", QString::number(seconds)},
                            {"timezone", "UTC"},
                            {"retrive", 0},
                            {"channel_guid_list",
                             QJsonArray{QJsonObject{{"guid", kLobby}, {"channel_index", 3}, {"channel_name", "Lobby"}}}},
                            {"metadata", QJsonObject{{"Name", name}, {"Description", ""}}}});
}

class Bookmarks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        // The data service refreshes the bookmarks of cameras whose timeline
        // is shown; the test stands in for the timeline.
        static QObject timeline;
        for (QArdunChannel* channel : ds()->channelTable())
            channel->incTimelineUserCount(&timeline);
    }
    void TearDown() override { g_sim->control("DELETE", "/faults"); }
};

TEST_F(Bookmarks, ParameterChecksInOrder)
{
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    const QString ts = QStringLiteral("1700000000000");
    const char* badTime = "timestamp must be a positive Unix timestamp in milliseconds";
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"timestamp", "0"}}), "MISSING_PARAMETER", "Missing required parameter: channelID"},
             {paramsOf({{"channelID", kLobby}, {"timestamp", "0"}, {"name", "x"}}), "INVALID_ARGUMENT", badTime},
             {paramsOf({{"channelID", kLobby}, {"timestamp", "-4"}}), "INVALID_ARGUMENT", badTime},
             {paramsOf({{"channelID", kLobby}, {"timestamp", "12.5"}}), "INVALID_ARGUMENT", badTime},
             {paramsOf({{"channelID", kLobby}, {"timestamp", "soon"}}), "INVALID_ARGUMENT", badTime},
             {paramsOf({{"channelId", kLobby}, {"timestamp", ts}, {"name", "   "}}), "MISSING_PARAMETER",
              "Missing required parameter: name"},
             {paramsOf({{"channelID", "00000000000000000000000000000000"}, {"timestamp", ts}, {"name", "x"}}),
              "CHANNEL_NOT_FOUND", "No camera found with the specified channelID"}}) {
        const QJsonObject answer = answerOf(automationdata::addBookmark(ds(), "r1", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), codeOf(answer)) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
    }
    const QJsonObject remove = answerOf(automationdata::removeBookmark(ds(), "r2", paramsOf({{"bookmarkID", "x"}})));
    EXPECT_EQ("Missing required parameter: bookmarkID/channelID", remove.value("message").toString());
    const QJsonObject unknown = answerOf(
        automationdata::removeBookmark(ds(), "r3", paramsOf({{"bookmarkID", "NO-SUCH"}, {"channelID", kLobby}})));
    EXPECT_EQ("BOOKMARK_NOT_FOUND", codeOf(unknown));
    const QJsonObject equal = answerOf(automationdata::queryBookmarks(
        ds(), "r4", paramsOf({{"startTime", "1700000000000"}, {"endTime", "1700000000000"}})));
    EXPECT_EQ("startTime must be earlier than endTime", equal.value("message").toString());
    const QJsonObject noStart = answerOf(automationdata::queryBookmarks(ds(), "r5", paramsOf({{"endTime", "5"}})));
    EXPECT_EQ("Missing required parameter: startTime", noStart.value("message").toString());
}

TEST_F(Bookmarks, AddTakesItsOwnIdNotAnotherBookmarksThenRemoves)
{
    // The server takes a second over the add; meanwhile another bookmark of
    // the channel is reported.
    fault(QJsonObject{{"kind", "slow"}, {"delay", 1.0}, {"path", kAddPath}, {"count", 1}});
    const qint64 ms = 1'700'100'000'456;
    QElapsedTimer clock;
    clock.start();
    const auto pending = automationdata::addBookmark(
        ds(), "add-1", paramsOf({{"channelId", kLobby}, {"timestamp", " 1700100000456 "}, {"name", " Door "}}));
    ASSERT_TRUE(pending.pending);
    // Whether the add had answered when the channel first reported each
    // bookmark. This listener comes after the add's own, so the notice that
    // names the new bookmark finds the add answered; an add ended by its
    // time-out (which then takes the id from the cache) does not. The clock
    // cannot tell these apart: the time-out ends the wait 2 s after the start,
    // the notice about 1 s after it, and load easily covers the difference.
    QHash<QString, bool> answeredAtReport;
    QObject listener;
    QObject::connect(ds(), &ZoltDataService::bookmarkUpdated, &listener, [&](const QString& channel, const QString& guid) {
        if (channel.compare(kLobby, Qt::CaseInsensitive) == 0 && !answeredAtReport.contains(guid.trimmed()))
            answeredAtReport.insert(guid.trimmed(), pending.pending->isResolved());
    });
    pushForeign("FOREIGN-0001", ms / 1000 + 5, "Someone else's");
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->bookmarkCache().value(kLobby).contains("FOREIGN-0001"); }, 5000));
    const QJsonObject answer = answerOf(pending);
    ASSERT_EQ("ok", answer.value("status").toString()) << QJsonDocument(answer).toJson().toStdString();
    const QString id = answer.value("bookmarkID").toString();
    EXPECT_NE("FOREIGN-0001", id);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ("bookmark.add", answer.value("operation").toString());
    EXPECT_EQ("add-1", answer.value("requestIdEcho").toString());
    EXPECT_EQ("Door", answer.value("name").toString());
    EXPECT_EQ(ms, answer.value("timestamp").toInteger());
    EXPECT_TRUE(answer.value("idResolved").toBool());
    const QArdunBookmarkData* cached = ds()->bookmarkCache().value(kLobby).value(id);
    ASSERT_TRUE(cached);
    EXPECT_EQ("Door", cached->name);
    EXPECT_TRUE(answeredAtReport.value(id, false)) << "the notice, not the time-out, ended it";
    // Only a backstop: the add answers at the notice, about a second in.
    EXPECT_LT(clock.elapsed(), 3 * automationdata::kBookmarkIdWaitMs);

    // Listed from the server's answer (the refresh replaces the channel's
    // cache: the foreign notice named a bookmark the server does not hold).
    const QJsonObject list = answerOf(automationdata::queryBookmarks(
        ds(), "l1",
        paramsOf({{"startTime", QString::number(ms / 1000 * 1000)}, {"endTime", QString::number(ms / 1000 * 1000 + 5000)},
                  {"channelID", kLobby}})));
    EXPECT_EQ("bookmark.query", list.value("operation").toString());
    ASSERT_EQ(1, list.value("count").toInt());
    EXPECT_EQ(id, list.value("items").toArray().at(0).toObject().value("bookmarkID").toString());
    EXPECT_EQ(ms / 1000 * 1000, list.value("items").toArray().at(0).toObject().value("timestamp").toInteger());

    // Removed from the channel it is cached under, whatever the caller named;
    // confirmed by the server's notice.
    const QJsonObject removed = answerOf(
        automationdata::removeBookmark(ds(), "rm-1", paramsOf({{"bookmarkId", id}, {"channelID", entrance()}})));
    ASSERT_EQ("ok", removed.value("status").toString()) << QJsonDocument(removed).toJson().toStdString();
    EXPECT_EQ(kLobby, removed.value("channelID").toString());
    EXPECT_FALSE(ds()->bookmarkCache().value(kLobby).contains(id));
}

TEST_F(Bookmarks, RefusedAddIsNotAnsweredWithAnotherBookmark)
{
    fault(QJsonObject{{"kind", "server_error"}, {"field", "statusCode"}, {"value", 9}, {"status", 500},
                      {"path", kAddPath}, {"count", 1}});
    const qint64 seconds = 1'700'200'000;
    const auto pending = automationdata::addBookmark(
        ds(), "add-2", paramsOf({{"channelID", kLobby}, {"timestamp", QString::number(seconds * 1000)}, {"name", "Gate"}}));
    ASSERT_TRUE(pending.pending);
    // Another bookmark at the same second but with another name.
    pushForeign("FOREIGN-0002", seconds, "Gate opened");
    const QJsonObject answer = answerOf(pending);
    EXPECT_EQ("BOOKMARK_ID_UNAVAILABLE", codeOf(answer)) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(504, answer.value("data").toObject().value("statusHint").toInt(answer.value("httpStatus").toInt()));
}

TEST_F(Bookmarks, ListReadsTheRefreshedCache)
{
    const QString id = entrance();
    ASSERT_FALSE(id.isEmpty());
    // Entrance's marks 0..10 lie in these ten minutes, both ends included.
    const qint64 start = 1'700'000'000'000;
    const QJsonObject answer = answerOf(automationdata::queryBookmarks(
        ds(), "l2",
        paramsOf({{"startTime", QString::number(start)}, {"endTime", QString::number(start + 600000)}, {"channelId", id}})));
    ASSERT_EQ("ok", answer.value("status").toString()) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(11, answer.value("count").toInt());
    const QJsonObject first = answer.value("items").toArray().at(0).toObject();
    EXPECT_EQ(first.value("id"), first.value("bookmarkID"));
    EXPECT_EQ(id, first.value("channelID").toString());
    EXPECT_GE(first.value("timestamp").toInteger(), start);
    EXPECT_FALSE(first.value("name").toString().isEmpty());

    const QJsonObject none = answerOf(automationdata::queryBookmarks(
        ds(), "l3",
        paramsOf({{"startTime", QString::number(start)}, {"endTime", QString::number(start + 600000)},
                  {"channelID", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}})));
    EXPECT_EQ(0, none.value("count").toInt());
    EXPECT_EQ(QJsonArray(), none.value("items").toArray());
}

// A removal the server refuses leaves the bookmark cached and unreported:
// bookmark.remove answers that it is unconfirmed; a later removal goes
// through.
TEST_F(Bookmarks, RefusedRemovalKeepsTheBookmark)
{
    const qint64 ms = 1'700'300'000'000;
    const QJsonObject added = answerOf(automationdata::addBookmark(
        ds(), "add-3", paramsOf({{"channelID", kLobby}, {"timestamp", QString::number(ms)}, {"name", "Kept"}})));
    ASSERT_EQ("ok", added.value("status").toString()) << QJsonDocument(added).toJson().toStdString();
    const QString id = added.value("bookmarkID").toString();

    fault(QJsonObject{{"kind", "server_error"}, {"field", "statusCode"}, {"value", 9}, {"status", 500},
                      {"path", kRemovePath}, {"count", 1}});
    int removed = 0;
    QObject listener;
    QObject::connect(ds(), &ZoltDataService::bookmarkRemoved, &listener, [&removed] { ++removed; });
    const QJsonObject refused =
        answerOf(automationdata::removeBookmark(ds(), "rm-2", paramsOf({{"bookmarkID", id}, {"channelID", kLobby}})));
    EXPECT_EQ("BOOKMARK_REMOVE_UNCONFIRMED", codeOf(refused)) << QJsonDocument(refused).toJson().toStdString();
    EXPECT_TRUE(ds()->bookmarkCache().value(kLobby).contains(id));
    EXPECT_EQ(0, removed);

    const QJsonObject done =
        answerOf(automationdata::removeBookmark(ds(), "rm-3", paramsOf({{"bookmarkID", id}, {"channelID", kLobby}})));
    EXPECT_EQ("ok", done.value("status").toString()) << QJsonDocument(done).toJson().toStdString();
    EXPECT_FALSE(ds()->bookmarkCache().value(kLobby).contains(id));
}

TEST_F(Bookmarks, SearchChecksInOrder)
{
    auto cases = orvtest::searchWindowCheckCases();
    cases.push_back({paramsOf({{"startTime", "1700000000000"}, {"endTime", "1700003600000"}, {"channelId", "NO-SUCH"}}),
                     "CHANNEL_NOT_FOUND", "No camera found with the specified channelID"});
    for (const orvtest::SearchCheckCase& c : cases) {
        const auto r = automationdata::searchBookmarks(ds(), "s0", c.params);
        EXPECT_FALSE(r.pending) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.code), r.error.code) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.message), r.error.message);
    }
    EXPECT_EQ("Bookmark search controller is not available",
              automationdata::searchBookmarks(nullptr, "s0", paramsOf({{"startTime", "1"}, {"endTime", "2"}})).error.message);
}

// Entrance's marks of the first hour whose name holds "Mark 1": Mark 1 and
// Mark 10 to 19.
TEST_F(Bookmarks, SearchPagesTheServersMatches)
{
    const QString id = entrance();
    ASSERT_FALSE(id.isEmpty());
    const QJsonObject page = answerOf(automationdata::searchBookmarks(
        ds(), "s1",
        paramsOf({{"startTime", "1700000000000"}, {"endTime", "1700003600000"}, {"channelId", id},
                  {"keyword", " Mark 1 "}, {"offset", "2"}, {"limit", "5"}})));
    ASSERT_EQ("ok", page.value("status").toString()) << QJsonDocument(page).toJson().toStdString();
    EXPECT_EQ("search.bookmark", page.value("operation").toString());
    EXPECT_EQ("s1", page.value("requestIdEcho").toString());
    EXPECT_EQ(11, page.value("total").toInt());
    EXPECT_EQ(5, page.value("count").toInt());
    EXPECT_EQ(2, page.value("offset").toInt());
    EXPECT_EQ(5, page.value("limit").toInt());
    const QJsonArray items = page.value("items").toArray();
    ASSERT_EQ(5, items.size());
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        EXPECT_EQ(item.value("id"), item.value("guid"));
        EXPECT_EQ(id, item.value("channelID").toString());
        EXPECT_GE(item.value("timestamp").toInteger(), 1700000000000);
        EXPECT_LT(item.value("timestamp").toInteger(), 1700003600000);
        EXPECT_TRUE(item.value("content").toString().contains("Mark 1") ||
                    item.value("deviceName").toString().contains("Mark 1") ||
                    item.value("description").toString().contains("Mark 1"))
            << QJsonDocument(item).toJson().toStdString();
        EXPECT_FALSE(item.value("timeText").toString().isEmpty());
    }

    // Every camera the account may view; the limit lowered to 500; an offset
    // beyond the rows gives none while the total stands.
    const QJsonObject all = answerOf(automationdata::searchBookmarks(
        ds(), "s2", paramsOf({{"startTime", "1700000000000"}, {"endTime", "1700003600000"}, {"keyword", "Mark 2"},
                              {"limit", "1000"}})));
    ASSERT_EQ("ok", all.value("status").toString()) << QJsonDocument(all).toJson().toStdString();
    EXPECT_EQ(500, all.value("limit").toInt());
    EXPECT_EQ(11, all.value("count").toInt());
    const QJsonObject beyond = answerOf(automationdata::searchBookmarks(
        ds(), "s3", paramsOf({{"startTime", "1700000000000"}, {"endTime", "1700003600000"}, {"keyword", "Mark 2"},
                              {"offset", "11"}})));
    EXPECT_EQ(QJsonArray(), beyond.value("items").toArray());
    EXPECT_EQ(0, beyond.value("count").toInt());
    EXPECT_EQ(11, beyond.value("total").toInt());
}

// The rows of a result model: the window clipped to the rows.
TEST_F(Bookmarks, MetaDataItemsOfAModel)
{
    TreeModel model{{QStringLiteral("item")}, nullptr};
    QObject owner;
    for (int i = 0; i < 3; ++i)
        model.insertRow(model.rowCount(),
                        QVariant::fromValue<QObject*>(new QArdunMetaDataItem(QString("G%1").arg(i), "CH", "Cam", "Camera",
                                                                             "c", 1700000000000 + i, "d", &owner)));
    EXPECT_EQ(3, automationdata::metaDataItemsToJson(&model, 0, 50).size());
    EXPECT_EQ(1, automationdata::metaDataItemsToJson(&model, 2, 50).size());
    EXPECT_EQ(0, automationdata::metaDataItemsToJson(&model, 5, 50).size());
    EXPECT_EQ(0, automationdata::metaDataItemsToJson(&model, 0, 0).size());
    EXPECT_EQ(0, automationdata::metaDataItemsToJson(nullptr, 0, 50).size());
    const QJsonObject first = automationdata::metaDataItemsToJson(&model, -3, 1).at(0).toObject();
    EXPECT_EQ("G0", first.value("guid").toString());
    EXPECT_EQ(1700000000000, first.value("timestamp").toInteger());
    EXPECT_EQ("Camera", first.value("deviceType").toString());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
