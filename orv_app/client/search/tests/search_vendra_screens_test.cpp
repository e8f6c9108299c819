// The logistics-box search page and result panel offscreen over a data
// service signed in to the simulator's "screens" scenario (its server offers
// the logistics service; the simulator's three boxes on one, three and two
// channels): when "Search" may be pressed, what the page sends (read back
// from the simulator's log), the times for "All" and a range, the count-down,
// the histories, the labels from the column names; the panel's order, drag
// source, detail box and clipboard text.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"
#include "vendrarequests_testsupport.h"

#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace paneltest;

QArdunVendraMetaDataControl* vd()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->vdMetaDataControl();
}

QList<QJsonObject> searchesSent()
{
    return orvtest::logisticsSearches(*g_sim);
}

class VendraScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings = std::make_unique<QmlWarnings>(QStringLiteral("VdMetaData"));
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/requests");
        g_sim->control("DELETE", "/faults");
        g_sim->control("POST", "/stalls/release"); // held by a case that failed midway
        vd()->resetColumns();
        vd()->setCurrentAutonomyGUID(QString());
        vd()->clearSearchParam();
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                  "Window { width: 520; height: 900; visible: true\n"
                  "  property alias page: page\n  property alias panel: panel\n"
                  "  VdMetaDataSearchPage { id: page; width: 520; countdownIntervalMs: 20 }\n"
                  "  VdMetaDataPanel { id: panel; y: 420; height: 480; preferredWidth: 400 } }",
                  QUrl("qrc:/vdmetadata_test.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        orvtest::pump(20);
        warnings.reset();
    }
    QObject* page() const { return window->property("page").value<QObject*>(); }
    QObject* panel() const { return window->property("panel").value<QObject*>(); }
    QQuickItem* item(const QString& name) const { return orvtest::itemInTree(window->contentItem(), name); }
    QVariant eval(QObject* scope, const QString& e) const { return orvtest::evalIn(scope, e); }
    void setField(const char* key, const QString& text)
    {
        QQuickItem* f = item(QStringLiteral("vdField_") + QLatin1String(key));
        ASSERT_TRUE(f) << key;
        f->setProperty("text", text);
    }
    bool searchEnabled() const { return page()->property("searchEnabled").toBool(); }
    std::unique_ptr<QmlWarnings> warnings;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(VendraScreens, SearchNeedsOneCodeAndAValidPeriod)
{
    EXPECT_FALSE(searchEnabled());
    setField("goods_id", "   ");
    EXPECT_FALSE(searchEnabled()) << "a blank text is no input";
    setField("goods_id", "G1");
    EXPECT_TRUE(searchEnabled()) << "a goods id alone is enough";
    // A range that ends before it starts.
    eval(page(), "toDate = new Date(fromDate.getTime() - 86400000)");
    EXPECT_FALSE(searchEnabled());
    eval(page(), "timeIndex = 1"); // "All"
    EXPECT_TRUE(searchEnabled());
    // The pack barcode and EAN rows are hidden in the advanced form.
    EXPECT_FALSE(item("vdField_pack_barcode")->parentItem()->isVisible());
    EXPECT_TRUE(item("vdField_goods_id")->parentItem()->isVisible());
}

TEST_F(VendraScreens, SearchSendsTheCodesAndTheTimesOfThePeriod)
{
    // "All": no picking window; the box number goes empty.
    setField("goods_id", "G1");
    eval(page(), "timeIndex = 1");
    QSignalSpy accepted(page(), SIGNAL(accept()));
    eval(page(), "search()");
    EXPECT_EQ(1, accepted.size());
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending() && !searchesSent().isEmpty(); }, 10000));
    QJsonObject q = searchesSent().last();
    EXPECT_EQ("G1", q.value("goods_id").toString().toStdString());
    EXPECT_TRUE(q.contains("logisbox_no"));
    EXPECT_EQ("", q.value("logisbox_no").toString().toStdString());
    EXPECT_FALSE(q.contains("picking_start_time"));
    EXPECT_EQ(QArdunSearchManager::VdMetaDataSearch,
              qobject_cast<QArdunSearchManager*>(ds()->searchManager())->searchType());
    EXPECT_EQ(3, vd()->resultCount()); // B100 (one channel), B200 (two)

    // A range: from-date at hh:mm:00 to to-date at hh:mm:59, in seconds.
    eval(page(), "timeIndex = 0; fromDate = new Date(2023, 10, 14); fromHour = 8; fromMinute = 30;"
                 "toDate = new Date(2023, 10, 15); toHour = 9; toMinute = 5");
    eval(page(), "search()");
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending() && searchesSent().size() == 2; }, 10000));
    q = searchesSent().last();
    const qint64 from = QDateTime(QDate(2023, 11, 14), QTime(8, 30, 0)).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2023, 11, 15), QTime(9, 5, 59)).toSecsSinceEpoch();
    EXPECT_EQ(QString::number(from), q.value("picking_start_time").toString());
    EXPECT_EQ(QString::number(to), q.value("picking_end_time").toString());
}

TEST_F(VendraScreens, CountdownRunsWhileTheButtonIsDisabledAndStopsWhenEnabled)
{
    setField("logisbox_no", "B1");
    // The control itself never reports searching; when it is set so while
    // the answer is held back, the button stays disabled and the count-down
    // ends the search in a time-out. The answer is held until the test lets
    // it go, so it cannot end the search before the count-down does however
    // late the page's timer runs.
    g_sim->control("POST", "/faults",
                   R"({"kind":"silent","hold":30,"path":"/orvproprojects/vendralogis/metadata"})");
    // Sixty steps of 50 ms: the count-down shows between 50 ms and 3 s after
    // the search, room for a loaded machine to run the page's timer late.
    constexpr int kStepMs = 50;
    page()->setProperty("countdownIntervalMs", kStepMs);
    eval(page(), "search()");
    vd()->setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_FALSE(searchEnabled());
    ASSERT_TRUE(orvtest::waitFor([&] { return page()->property("countdown").toInt() > 0 && page()->property("countdown").toInt() < 60; }, 60 * kStepMs));
    EXPECT_TRUE(item("vdSearchButton")->property("text").toString().startsWith("Search ("));
    ASSERT_TRUE(orvtest::waitFor([&] { return vd()->searchStatus() == QArdunSearchBaseControl::Timeout; }, 10000));
    EXPECT_EQ(0, page()->property("countdown").toInt());
    g_sim->control("DELETE", "/faults");
    g_sim->control("POST", "/stalls/release");
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending(); }, 10000));
    // Enabled again at once: no count-down shown.
    eval(page(), "search()");
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending(); }, 10000));
    orvtest::pump(100);
    EXPECT_EQ(0, page()->property("countdown").toInt());
    EXPECT_EQ("Search", item("vdSearchButton")->property("text").toString().toStdString());
}

TEST_F(VendraScreens, FilledFieldsGoToTheirHistories)
{
    setField("branch_id", "7");
    setField("logisbox_no", "B100");
    eval(page(), "search()");
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending(); }, 10000));
    ZoltSetting* setting = ZoltSetting::instance();
    EXPECT_TRUE(setting->getHistoryTextRecord("vdMetaDataBranchID").contains("7"));
    EXPECT_TRUE(setting->getHistoryTextRecord("vdMetaDataLogisboxNo").contains("B100"));
    EXPECT_FALSE(setting->getHistoryTextRecord("vdMetaDataGoodsID").contains(""));
}

TEST_F(VendraScreens, LabelsFollowTheColumnNames)
{
    EXPECT_EQ("Unknown", item("vdLabel_goods_id")->property("text").toString().toStdString());
    auto answer = std::make_shared<ArdunAgentData::AiVendraColumnResponseData>();
    answer->columns = {{"goods_id", "商品代碼"}, {"picking_time", "揀貨時間"}};
    vd()->onQueryMetaDataColumnCompleted(answer);
    orvtest::pump(20);
    EXPECT_EQ("商品代碼", item("vdLabel_goods_id")->property("text").toString().toStdString());
    EXPECT_EQ("請輸入商品代碼", item("vdField_goods_id")->property("hintText").toString().toStdString());
    EXPECT_EQ("揀貨時間", item("vdTimeLabel")->property("text").toString().toStdString());
    EXPECT_EQ("Unknown", item("vdLabel_itf_no")->property("text").toString().toStdString());
}

TEST_F(VendraScreens, PanelListsNewestFirstWithDetailAndClipboard)
{
    auto answer = std::make_shared<ArdunAgentData::AiVendraColumnResponseData>();
    answer->columns = {{"goods_id", "Goods id"}, {"logisbox_no", "Box"}};
    vd()->onQueryMetaDataColumnCompleted(answer);
    vd()->clearSearchParam();
    vd()->queryMetaData("", "", "", "", "", "", QDateTime::fromSecsSinceEpoch(0), QDateTime::fromSecsSinceEpoch(0), -1,
                        false, true, false);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel()->property("results").toList().size() == 6; }, 10000));
    const QVariantList results = panel()->property("results").toList();
    qlonglong last = std::numeric_limits<qlonglong>::max();
    for (const QVariant& r : results) {
        auto* i = qobject_cast<QArdunVdMetaDataItem*>(r.value<QObject*>());
        ASSERT_TRUE(i);
        EXPECT_LE(i->picking_time_utc(), last);
        last = i->picking_time_utc();
    }
    auto* newest = qobject_cast<QArdunVdMetaDataItem*>(results.first().value<QObject*>());
    EXPECT_EQ("B200", newest->logisbox_no().toStdString());
    EXPECT_EQ("站台數: 3", item("vdTotalText")->property("text").toString().toStdString());

    // The drag source of an entry: key "vdMetaData", the channel, the time and the record.
    QQuickItem* cell = item(QStringLiteral("vdResult_") + newest->guid());
    ASSERT_TRUE(cell);
    EXPECT_EQ(newest, cell->property("vdData").value<QObject*>());
    EXPECT_EQ(newest->channelID(), cell->property("channelID").toString());
    EXPECT_EQ(newest->picking_time_utc(), cell->property("picking_time_utc").toDateTime().toMSecsSinceEpoch());
    QQuickItem* picture = orvtest::itemInTree(cell, "vdResultPicture");
    ASSERT_TRUE(picture);
    EXPECT_EQ("Z3-Goods G1", orvtest::itemInTree(cell, "vdResultTitle")->property("text").toString().toStdString());

    // Playback at the picking time less five seconds, with the record.
    QSignalSpy playback(panel(), SIGNAL(openVdChannelPlayback(QString, QVariant, QVariant)));
    QMetaObject::invokeMethod(panel(), "openPlayback", Q_ARG(QVariant, QVariant::fromValue<QObject*>(newest)));
    ASSERT_EQ(1, playback.size());
    EXPECT_EQ(newest->picking_time_utc() - 5000, playback[0][1].toLongLong());

    // The detail box: thirteen rows under the server's names.
    QMetaObject::invokeMethod(panel(), "showDetail", Q_ARG(QVariant, QVariant::fromValue<QObject*>(newest)));
    orvtest::pump(20);
    EXPECT_TRUE(item("vdDetailBox")->isVisible());
    const QVariantList rows = eval(panel(), "fieldRows(detailItem)").toList();
    ASSERT_EQ(13, rows.size());
    EXPECT_EQ("Goods id", rows[0].toMap().value("label").toString().toStdString());
    EXPECT_EQ("G1", rows[0].toMap().value("value").toString().toStdString());
    EXPECT_EQ("Unknown", rows[1].toMap().value("label").toString().toStdString());
    EXPECT_EQ("Box", rows[12].toMap().value("label").toString().toStdString());
    EXPECT_EQ("Unknow Channel", item("vdDetailChannel")->property("text").toString().toStdString());

    QMetaObject::invokeMethod(panel(), "copyResult", Q_ARG(QVariant, QVariant::fromValue<QObject*>(newest)));
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_EQ(14, lines.size());
    EXPECT_EQ("Z3 4102444800", lines[0].toStdString());
    EXPECT_EQ("Goods id G1", lines[1].toStdString());
    EXPECT_EQ("Box B200", lines[13].toStdString());
}

// The right panel shows the logistics results to this administrator on a
// server with the logistics service: a logistics search brings its tab
// forward, and the panel's playback reaches the frame with the record.
TEST_F(VendraScreens, RightPanelShowsTheLogisticsTabAndForwardsItsPlayback)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                      "Window { width: 400; height: 700; visible: true\n"
                      "  property alias right: right\n  RightPanel { id: right; height: 700 } }",
                      QUrl("qrc:/rightpanel_vdmeta_test.qml"));
    std::unique_ptr<QQuickWindow> host(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(host) << component.errorString().toStdString();
    QObject* right = host->property("right").value<QObject*>();
    EXPECT_TRUE(right->property("vdMetaShown").toBool());
    EXPECT_TRUE(right->property("tabs").toStringList().contains("vdMeta"));
    auto* manager = qobject_cast<QArdunSearchManager*>(ds()->searchManager());
    manager->setSearchType(QArdunSearchManager::VdMetaDataSearch);
    emit manager->startQuery();
    EXPECT_EQ("vdMeta", right->property("currentTab").toString());
    QQuickItem* loader = orvtest::itemInTree(host->contentItem(), "vdMetaTab");
    ASSERT_TRUE(loader);
    QObject* hosted = loader->property("item").value<QObject*>();
    ASSERT_TRUE(hosted);

    vd()->queryMetaData("", "", "", "", "", "", QDateTime::fromSecsSinceEpoch(0), QDateTime::fromSecsSinceEpoch(0), -1,
                        false, true, false);
    ASSERT_TRUE(orvtest::waitFor([&] { return hosted->property("results").toList().size() == 6; }, 10000));
    QObject* first = hosted->property("results").toList().first().value<QObject*>();
    QSignalSpy forwarded(right, SIGNAL(openVdChannelPlayback(QString, QVariant, QVariant)));
    QMetaObject::invokeMethod(hosted, "openPlayback", Q_ARG(QVariant, QVariant::fromValue(first)));
    ASSERT_EQ(1, forwarded.size());
    EXPECT_EQ(first, forwarded[0][2].value<QObject*>());
    EXPECT_EQ(first->property("picking_time_utc").toLongLong() - 5000, forwarded[0][1].toLongLong());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/screens.json";
    return orvtest::runSignedInPanelTests(argc, argv, "search_vendra_screens_test", scenario.c_str(), g_program, g_sim,
                                          [] { return ds()->quickDataReady(); });
}
