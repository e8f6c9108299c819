// The logistics-box search against the simulator's demo server, through the
// real session box and agent: the requests read back from the simulator's
// log (codes sent, the picking window, paging), the records listed once per
// channel, refusals, stalled answers, the column names, and the record's
// snapshot file.
#include "dataservice_testsupport.h"
#include "vendrarequests_testsupport.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Most cases take one path: set what the simulator answers, call query(), wait in settled(), then
// compare the request log with the control's counts and model. The fixture signs in once for all
// its cases, which share the data service, its search control and the simulator, so SetUp clears
// the simulator's overrides, faults and log each time. Cases that need a control without earlier
// searches or column names make their own. The snapshot cases outside the fixture call static
// functions and need no session.
std::unique_ptr<orvsim::Simulator> g_sim;
constexpr const char* kPath = "/orvproprojects/vendralogis/metadata";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunVendraMetaDataControl* vd()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->vdMetaDataControl();
}

void agentOps(const QJsonObject& body)
{
    g_sim->control("POST", "/agent-ops", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

QList<QJsonObject> searchesSent()
{
    return orvtest::logisticsSearches(*g_sim);
}

int columnRequests()
{
    return orvtest::logisticsColumnRequests(*g_sim);
}

// True means only that the request is over, not that it brought records: a refused or timed-out
// search ends as Finished too. It must follow the query directly, as it relies on requestPending()
// being set by the time the query call returns.
bool settled(QArdunVendraMetaDataControl* c, int ms = 15000)
{
    return orvtest::waitFor([c] { return !c->requestPending(); }, ms) &&
           c->searchStatus() == QArdunSearchBaseControl::Finished;
}

// A row that holds no item of this type gives a null entry, so the list is as long as the model.
QList<QArdunVdMetaDataItem*> rows(QArdunVendraMetaDataControl* c)
{
    QList<QArdunVdMetaDataItem*> out;
    for (int r = 0; r < c->metaDataModel()->rowCount(); ++r)
        out << qobject_cast<QArdunVdMetaDataItem*>(c->metaDataModel()->data(r).value<QObject*>());
    return out;
}

// The number is padded to three digits, so box 7 is N007, and each box is picked one second after
// the one before it. With two channels box 7 gets the guids ch-7-0 and ch-7-1.
QJsonObject box(int i, int channels = 1)
{
    QJsonArray list;
    for (int c = 0; c < channels; ++c)
        list.append(QJsonObject{{"guid", QString("ch-%1-%2").arg(i).arg(c)}, {"name", "Dock"}});
    return QJsonObject{{"goods_num", i},
                       {"picking_time_utc", 1700000000 + i},
                       {"picking_time", QString("t%1").arg(i)},
                       {"goods_id", "G"},
                       {"goods_name", "Goods"},
                       {"logisbox_no", QString("N%1").arg(i, 3, 10, QChar('0'))},
                       {"staff_name", "Kim"},
                       {"zudav_name", "Z"},
                       {"channel_guid_list", list}};
}

// Each box is on one channel, so here the number of rows equals the number of records.
void setBoxes(int n)
{
    QJsonArray boxes;
    for (int i = 0; i < n; ++i)
        boxes.append(box(i));
    agentOps({{"logistics", boxes}});
}

// Both ends are fixed in UTC, so the seconds expected in the request do not depend on the
// machine's time zone.
const QDateTime kFrom(QDate(2023, 11, 14), QTime(0, 0), QTimeZone::utc());
const QDateTime kTo(QDate(2023, 11, 15), QTime(23, 59, 59), QTimeZone::utc());

// The codes are passed in plain mode too, which lets a case show that they are held back there.
// All time is given as two zero times, -1 and the swapped flags; a range uses kFrom and kTo.
void query(QArdunVendraMetaDataControl* c, const QString& box, bool advance, bool allTime = true,
           const QString& goods = "G1")
{
    c->clearSearchParam();
    c->queryMetaData(box, goods, "ITFB101", "", "490B101", "7", allTime ? QDateTime::fromSecsSinceEpoch(0) : kFrom,
                     allTime ? QDateTime::fromSecsSinceEpoch(0) : kTo, allTime ? -1 : 0, !allTime, allTime, advance);
}

class Vendra : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/faults");
        // The log starts empty, so a case can count its own requests from zero.
        g_sim->control("DELETE", "/requests");
        // The stalled-answer case shortens this timeout. Restoring it here works even when that
        // case stops at a failed assertion.
        vd()->setRequestTimeoutMs(QArdunVendraMetaDataControl::kRequestTimeoutMs);
    }
};

TEST_F(Vendra, CodesAndPickingWindowReachTheServerAsTheModeSays)
{
    struct Case {
        const char* name;
        bool advance;
        bool allTime;
        QJsonObject sent; // every key sent besides the session's
    };
    const QString from = QString::number(kFrom.toSecsSinceEpoch()), to = QString::number(kTo.toSecsSinceEpoch());
    // The range case has to stay last, because the result count after the loop belongs to the last
    // search. Numbers are written as strings, the form in which they are compared with the log.
    const Case cases[] = {
        {"plain, all time", false, true, {{"start", "0"}, {"max_results", "50"}, {"logisbox_no", "B"}}},
        {"advanced, all time",
         true,
         true,
         {{"start", "0"},
          {"max_results", "50"},
          {"logisbox_no", "B"},
          {"goods_id", "G1"},
          {"itf_no", "ITFB101"},
          {"ean_no", "490B101"},
          {"branch_id", "7"}}},
        {"plain, range",
         false,
         false,
         {{"start", "0"},
          {"max_results", "50"},
          {"logisbox_no", "B"},
          {"picking_start_time", from},
          {"picking_end_time", to}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that exactly one search may be found afterwards.
        g_sim->control("DELETE", "/requests");
        query(vd(), "B", c.advance, c.allTime);
        ASSERT_TRUE(settled(vd()));
        const QList<QJsonObject> sent = searchesSent();
        ASSERT_EQ(1, sent.size());
        QJsonObject mine = sent[0];
        for (const char* k : {"sid", "auth_type", "authType", "user", "pwd", "client", "ver", "sn"})
            mine.remove(k);
        // A key that was not sent reads as an empty string and so fails against the expected
        // value.
        for (auto it = c.sent.begin(); it != c.sent.end(); ++it)
            EXPECT_EQ(it.value().toString().toStdString(), mine.value(it.key()).toString().toStdString()) << it.key().toStdString();
        // The key itself must be missing; an empty value would still have been sent.
        for (const char* absent : {"goods_id", "itf_no", "pack_barcode", "ean_no", "branch_id", "picking_start_time",
                                   "picking_end_time"})
            if (!c.sent.contains(absent)) {
                EXPECT_FALSE(mine.contains(absent)) << absent;
            }
    }
    // The range holds B100 (one channel) and B101 (three); B200 is after 2038.
    EXPECT_EQ(4, vd()->resultCount());
}

TEST_F(Vendra, ARecordOnThreeChannelsGivesThreeItemsWithTheRecordsValues)
{
    // A plain search with an empty box number filters nothing, so all three demo records come
    // back.
    query(vd(), "", false);
    ASSERT_TRUE(settled(vd()));
    // B100 on one channel, B101 on three, B200 on two; each new one on top.
    const QList<QArdunVdMetaDataItem*> items = rows(vd());
    ASSERT_EQ(6, items.size());
    QStringList order;
    QSet<QString> ids;
    for (QArdunVdMetaDataItem* i : items) {
        ASSERT_TRUE(i);
        order << i->channelID();
        ids.insert(i->guid());
        // The guid belongs to the item, not to the record or channel: six items need six different
        // ones, and item() must find the same object by it.
        EXPECT_TRUE(i->guid().startsWith('{') && i->guid().endsWith('}')) << i->guid().toStdString();
        EXPECT_EQ(i, vd()->item(i->guid()));
    }
    EXPECT_EQ(6, ids.size());
    EXPECT_EQ(QStringList({"ch-B200-1", "ch-B200", "ch-B101-2", "ch-B101-1", "ch-B101", "ch-B100"}), order);
    // Positions 2 to 4 are the three items of B101. They differ in channel but must carry the same
    // record values.
    for (QArdunVdMetaDataItem* i : items.mid(2, 3)) {
        EXPECT_EQ("B101", i->logisbox_no().toStdString());
        EXPECT_EQ("Lee", i->staff_name().toStdString());
        EXPECT_EQ("Z2", i->zudav_name().toStdString());
        // The record's time is in seconds and the item's in milliseconds: 1700003600 becomes
        // 1700003600000.
        EXPECT_EQ(1700003600000LL, i->picking_time_utc());
        EXPECT_EQ(3, i->goods_num());
    }
    // 4102444800 seconds is more than a signed 32-bit number can hold (2147483647), so a narrower
    // type on the way would spoil this value.
    EXPECT_EQ(4102444800000LL, items[0]->picking_time_utc()); // after 2038
    // The total counts records, not items: three here against six rows.
    EXPECT_EQ(3, vd()->smartSearchTotalCount());
}

TEST_F(Vendra, PagesOfFiftyFromTheReceivedCountAndRequeryFromTheStart)
{
    setBoxes(120);
    query(vd(), "", false);
    ASSERT_TRUE(settled(vd()));
    EXPECT_EQ(50, vd()->resultCount());
    EXPECT_EQ(50, vd()->receivedCount());
    EXPECT_EQ(120, vd()->smartSearchTotalCount());
    // Each pair is the start sent and the count afterwards. The pages bring 50, 20 and then no
    // records; with all 120 received, the next call still sends a request, from 120.
    for (const auto& [start, total] : {std::pair{50, 100}, std::pair{100, 120}, std::pair{120, 120}}) {
        SCOPED_TRACE(start);
        vd()->queryNextMetaData();
        ASSERT_TRUE(settled(vd()));
        EXPECT_EQ(QString::number(start), searchesSent().last().value("start").toString());
        EXPECT_EQ(total, vd()->resultCount());
        EXPECT_EQ(total, vd()->receivedCount());
    }
    // The first search and three further pages.
    EXPECT_EQ(4, searchesSent().size());
    vd()->requeryMetaData();
    // The list is emptied at once, before the new answer arrives.
    EXPECT_EQ(0, vd()->resultCount());
    ASSERT_TRUE(settled(vd()));
    EXPECT_EQ("0", searchesSent().last().value("start").toString().toStdString());
    EXPECT_EQ(50, vd()->resultCount());
    EXPECT_EQ(5, searchesSent().size());
}

TEST_F(Vendra, ARefusalChangesNothing)
{
    // Sixty boxes leave ten for a second page, so there is something to refuse.
    setBoxes(60);
    query(vd(), "", false);
    ASSERT_TRUE(settled(vd()));
    ASSERT_EQ(50, vd()->resultCount());
    agentOps({{"logistics_reply", QJsonObject{{"ret_code", 5}, {"mesg", "busy"}}}});
    vd()->queryNextMetaData();
    ASSERT_TRUE(settled(vd()));
    // Two searches in the log show that the page was really asked for and refused, not skipped.
    EXPECT_EQ(2, searchesSent().size());
    EXPECT_EQ(50, vd()->resultCount());
    // The received count is where the next page starts. Had the refusal moved it, later pages
    // would leave records out.
    EXPECT_EQ(50, vd()->receivedCount());
    EXPECT_EQ(60, vd()->smartSearchTotalCount());
}

TEST_F(Vendra, AStalledAnswerTimesOutAndIsDroppedWhenItComes)
{
    // The answer takes 1.5 s and the control gives up after 0.4 s. Since settled() waits at most
    // 1.2 s below, only the timeout can end the search in time.
    vd()->setRequestTimeoutMs(400);
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":1.5,"path":"/orvproprojects/vendralogis/metadata"})");
    query(vd(), "", false);
    EXPECT_TRUE(vd()->requestPending());
    // The status stays NotStart while the request is on its way, so requestPending() is what tells
    // that a search is running.
    EXPECT_EQ(QArdunSearchBaseControl::NotStart, vd()->searchStatus());
    ASSERT_TRUE(settled(vd(), 1200));
    EXPECT_EQ(0, vd()->resultCount());
    // The answer comes late: nothing of it is taken.
    ASSERT_TRUE(orvtest::waitFor([] { return !searchesSent().isEmpty(); }, 3000));
    // Two seconds outlast the 1.5 s delay, so the late answer has time to arrive before the counts
    // are checked again.
    orvtest::pump(2000);
    EXPECT_EQ(0, vd()->resultCount());
    EXPECT_EQ(0, vd()->receivedCount());
}

TEST_F(Vendra, TwoScrollsWhileAPageIsOnItsWaySendOneRequest)
{
    setBoxes(120);
    query(vd(), "", false);
    ASSERT_TRUE(settled(vd()));
    // Set only after the first page is in, so that the second page is still on its way when the
    // second call comes.
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":0.8,"path":"/orvproprojects/vendralogis/metadata"})");
    vd()->queryNextMetaData();
    // A request sent here would start from 50 again, as nothing new has been received, and would
    // bring the same page twice.
    vd()->queryNextMetaData();
    ASSERT_TRUE(settled(vd()));
    // Gives a stray second request time to reach the log.
    orvtest::pump(300);
    const QList<QJsonObject> sent = searchesSent();
    ASSERT_EQ(2, sent.size());
    EXPECT_EQ("50", sent[1].value("start").toString().toStdString());
    EXPECT_EQ(100, vd()->resultCount());
    QSet<QString> boxes;
    for (QArdunVdMetaDataItem* i : rows(vd()))
        boxes.insert(i->logisbox_no());
    EXPECT_EQ(100, boxes.size()); // no page twice
}

TEST_F(Vendra, ANewQuerySupersedesTheRunningOne)
{
    setBoxes(3);
    // The delay keeps the first search unanswered while the second one replaces it.
    g_sim->control("POST", "/faults", R"({"kind":"slow","delay":0.8,"path":"/orvproprojects/vendralogis/metadata"})");
    query(vd(), "N000", false); // stalled
    query(vd(), "N001", false);
    ASSERT_TRUE(settled(vd()));
    // Longer than the 0.8 s delay, so the first search's answer would have come by now. If it were
    // taken, N000 would be in the list.
    orvtest::pump(1200);
    ASSERT_EQ(1, vd()->resultCount());
    EXPECT_EQ("N001", rows(vd())[0]->logisbox_no().toStdString());
}

TEST_F(Vendra, RequeryOrNextPageBeforeAnyQuerySendNothing)
{
    // The shared control may have searched in earlier cases; this one has no query to repeat or
    // continue.
    QArdunVendraMetaDataControl fresh;
    for (auto op : {&QArdunVendraMetaDataControl::requeryMetaData, &QArdunVendraMetaDataControl::queryNextMetaData}) {
        (fresh.*op)();
        EXPECT_FALSE(fresh.requestPending());
        // With nothing to send, the status must still be Finished, or a caller waiting for the end
        // would wait on.
        EXPECT_EQ(QArdunSearchBaseControl::Finished, fresh.searchStatus());
    }
    orvtest::pump(300);
    EXPECT_TRUE(searchesSent().isEmpty());
}

TEST_F(Vendra, ColumnNamesFirstAnswerWinsAndLookupsFallBack)
{
    // A control of its own starts without names, so the first lookup has nothing to fall back on.
    QArdunVendraMetaDataControl c;
    EXPECT_EQ("Unknown", c.getColumnName("", "goods_id").toStdString());
    agentOps({{"logistics_columns",
               QJsonObject{{"nvr1", QJsonArray{QJsonObject{{"key", "goods_id"}, {"display_name", "Goods id"}},
                                             QJsonObject{{"key", "logisbox_no"}, {"display_name", "Box"}}}}}}});
    ASSERT_TRUE(c.queryMetaDataColumn());
    ASSERT_TRUE(orvtest::waitFor([&] { return c.columnNameReady(); }, 10000));
    EXPECT_EQ(1, columnRequests());
    // A direct session's answer carries no server key: the empty one.
    EXPECT_EQ("Goods id", c.getColumnName("", "goods_id").toStdString());
    EXPECT_EQ("Unknown", c.getColumnName("", "itf_no").toStdString());
    // An unknown server: the first server by key.
    EXPECT_EQ("Box", c.getColumnName("elsewhere", "logisbox_no").toStdString());

    // Builds an answer in memory. Passing it straight to the completion handler allows server keys
    // and clashes that the direct session does not give.
    auto answer = [](const char* server, std::map<std::string, std::string> columns) {
        auto a = std::make_shared<ArdunAgentData::AiVendraColumnResponseData>();
        a->ret_code = 0;
        a->server = server;
        a->columns = std::move(columns);
        return a;
    };
    // Answers for one server are merged by column: goods_id keeps its first name, while itf_no was
    // missing and is added.
    c.onQueryMetaDataColumnCompleted(answer("", {{"goods_id", "Renamed"}, {"itf_no", "ITF"}}));
    EXPECT_EQ("Goods id", c.getColumnName("", "goods_id").toStdString()); // first answer wins
    EXPECT_EQ("ITF", c.getColumnName("", "itf_no").toStdString());
    c.onQueryMetaDataColumnCompleted(answer("A", {{"goods_id", "A goods"}}));
    EXPECT_EQ("A goods", c.getColumnName("A", "goods_id").toStdString());
    // Server A is known but lacks this column. The lookup does not go on to another server,
    // although the empty key has "Box" for it.
    EXPECT_EQ("Unknown", c.getColumnName("A", "logisbox_no").toStdString());
    // Z is unknown, so the first of the keys "" and "A" is used.
    EXPECT_EQ("Goods id", c.getColumnName("Z", "goods_id").toStdString()); // "" sorts first
    // A null answer must be tolerated.
    c.onQueryMetaDataColumnCompleted(nullptr);
    c.resetColumns();
    EXPECT_FALSE(c.columnNameReady());
    EXPECT_EQ("Unknown", c.getColumnName("", "goods_id").toStdString());
}

// ---- the record's snapshot ----

TEST(VendraSnapshot, TargetPathRules)
{
    // The ending is the format in lower case, and it is added unless the path already ends with
    // exactly that. So a.JPG gets a second ending, and a.png saved as jpg keeps its old one. An
    // empty path stays empty.
    const struct {
        const char* path;
        const char* format;
        const char* target;
    } cases[] = {{"a.JPG", "JPG", "a.JPG.jpg"}, {"a.jpg", "JPG", "a.jpg"}, {"a", "png", "a.png"},
                 {"a.png", "jpg", "a.png.jpg"}, {"", "jpg", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.target, QArdunVdMetaDataItem::snapshotTargetPath(c.path, c.format).toStdString()) << c.path;
}

TEST(VendraSnapshot, CompositeScalesThePanelToThePictureHeight)
{
    // The panel is scaled to the picture's height: 1200 * 1080 / 1690 is 766.8, cut to 766, and
    // 1920 + 766 gives the width of 2686.
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    QImage panel(1200, 1690, QImage::Format_RGB32);
    panel.fill(QColor(0, 255, 0));
    const QImage out = QArdunVdMetaDataItem::composite(picture, panel);
    EXPECT_EQ(QSize(2686, 1080), out.size());
    // Column 1919 is the picture's last and 1920 the panel's first, so there is neither gap nor
    // overlap.
    EXPECT_EQ(qRgb(0, 0, 255), out.pixel(1919, 540));
    EXPECT_EQ(qRgb(0, 255, 0), out.pixel(1920, 0));
    EXPECT_EQ(qRgb(0, 255, 0), out.pixel(2685, 1079));
    EXPECT_TRUE(QArdunVdMetaDataItem::composite(QImage(), panel).isNull());
}

TEST(VendraSnapshot, PanelRowsAndGeometry)
{
    // The only value is on row 3 and the longer labels start at row 10, so the width must come
    // from the widest label and the widest value taken separately, not from the widest single row.
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < 13; ++i)
        rows.append({QString("label%1").arg(i), i == 3 ? QString("a much longer value") : QString()});
    const QImage panel = QArdunVdMetaDataItem::recordPanel(rows);
    // The expected size is measured with the same font settings instead of being written as
    // numbers, so it holds with whatever font the machine puts in for Roboto.
    QFont font(QStringLiteral("Roboto"));
    font.setPointSize(72);
    const QFontMetrics m(font);
    EXPECT_EQ(m.horizontalAdvance("label10") + m.horizontalAdvance("a much longer value") + 50, panel.width());
    EXPECT_EQ(13 * (m.height() + 10), panel.height());
    EXPECT_EQ(qRgb(40, 41, 44), panel.pixel(2, 2));
    // White text somewhere on the first row's label.
    bool white = false;
    // The search begins at the label's left margin of 10 and stops at the first pure white pixel;
    // edge pixels may be blended with the background.
    for (int x = 10; x < 10 + m.horizontalAdvance("label0") && !white; ++x)
        for (int y = 0; y < 95 && !white; ++y)
            white = panel.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

TEST_F(Vendra, SnapshotFileHoldsThePictureAndTheRecord)
{
    // B100 is on one channel, so the search gives exactly one item.
    query(vd(), "B100", false);
    ASSERT_TRUE(settled(vd()));
    ASSERT_EQ(1, vd()->resultCount());
    QArdunVdMetaDataItem* item = rows(vd())[0];
    const QList<QPair<QString, QString>> values = item->snapshotRows();
    ASSERT_EQ(13, values.size());
    // The rows carry the column keys, not the display names.
    EXPECT_EQ("goods_id", values[0].first.toStdString());
    EXPECT_EQ("3", values[11].second.toStdString());
    EXPECT_EQ("logisbox_no", values[12].first.toStdString());

    QTemporaryDir dir;
    ZoltSetting::instance()->setSnapshotFormat("PNG");
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    const QString base = dir.filePath("shot");
    // The base path has no ending; saving adds .png from the format setting, which is why the file
    // is read back under that name.
    ASSERT_TRUE(item->doVendraSnapshot("Alias", "Dock", base, picture, "2023/11/14 22:13:20"));
    const QImage written(base + ".png");
    ASSERT_FALSE(written.isNull());
    // The file is as high as the picture, since the panel is scaled to it, and wider by the panel.
    EXPECT_EQ(360, written.height());
    EXPECT_GT(written.width(), 640);
    // Right of the picture: the panel's background.
    EXPECT_EQ(qRgb(40, 41, 44), written.pixel(641, 1));
    EXPECT_EQ(qRgb(0, 0, 255), written.pixel(600, 300));

    // An empty path and a null picture are both refused, and the null picture leaves no file
    // behind.
    EXPECT_FALSE(item->doVendraSnapshot("Alias", "Dock", "", picture, "t"));
    EXPECT_FALSE(item->doVendraSnapshot("Alias", "Dock", dir.filePath("null"), QImage(), "t"));
    EXPECT_FALSE(QFile::exists(dir.filePath("null.png")));
    // A format that no image writer knows makes the saving fail, and the call reports it.
    ZoltSetting::instance()->setSnapshotFormat("NOSUCHFORMAT");
    EXPECT_FALSE(item->doVendraSnapshot("Alias", "Dock", dir.filePath("odd"), picture, "t"));
    // The settings object is shared by the whole process, so the unusable format must not stay in
    // it.
    ZoltSetting::instance()->setSnapshotFormat("JPG");
}

} // namespace

int main(int argc, char** argv)
{
    // The runner gets g_sim to fill; the fixture's sign-in already needs the simulator's port from
    // it.
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
