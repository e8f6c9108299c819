// The event tab offscreen, with the data service signed in to the
// simulator's demo server: the event log requests it sends (read back from
// the simulator's request log), the rows it shows, the 414 retry as a form
// POST, the newest answer winning, the timeline's buckets, labels and lazy
// row fetches, and the rule map of event-recording cameras.
#include "eventlog_testsupport.h"
#include "panel_testsupport.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

using namespace paneltest;

constexpr qint64 kNow = 1767225600000;  // 2026-01-01 00:00 UTC, the tab's clock
constexpr qint64 kT0 = 1766966400000;   // 2025-12-29 00:00 UTC: the recorded events' first hour
constexpr qint64 kHour = 3600000;

void control(const char* method, const QJsonObject& body = {})
{
    g_sim->control(method, "/event-log",
                   body.isEmpty() ? std::string() : QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

QJsonArray requests()
{
    return eventLogRequests(*g_sim);
}

// A request's fields without the session, as sent (query or form body).
QString fieldsOf(const QJsonObject& r)
{
    const QString text = r.value("method").toString() == "POST" ? r.value("body").toString() : r.value("query").toString();
    QStringList kept;
    for (const QString& kv : text.split('&'))
        if (!kv.startsWith("sid=") && !kv.isEmpty())
            kept << kv;
    return kept.join('&');
}

QJsonObject event(int id, int channel, const QStringList& args, qint64 t, int level = 1)
{
    return {{"event_id", id}, {"channel", channel}, {"args", QJsonArray::fromStringList(args)},
            {"time_ms", double(t)}, {"level", level}};
}

// Motion on Entrance and Parking, a plate, a face with a name, a connection
// loss, oldest first.
QJsonArray recordedEvents()
{
    return {event(0x20010001, 1, {"Entrance", "VMD"}, kT0 + 1000), event(0x20010001, 2, {"Parking", "VMD"}, kT0 + 2000),
            event(0x200C0001, 1, {"AB-123"}, kT0 + kHour + 5), event(0x30010001, 3, {"Alice"}, kT0 + kHour + 9),
            event(0x20050001, 0, {"Connection Interrupted"}, kT0 + 2 * kHour, 2)};
}

// The rule list requests nvr1 received.
QJsonArray cfgRequests()
{
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules")))
                               .object()
                               .value("nvr1")
                               .toObject()
                               .value("requests")
                               .toArray();
    QJsonArray out;
    for (const QJsonValue& v : all)
        if (v.toObject().value("path").toString() == "/apis/rule_operation.cgi")
            out.append(v);
    return out;
}

// Every item named `name` under `at` (visual tree, delegates included), in
// tree order.
QList<QQuickItem*> named(QQuickItem* at, const char* name)
{
    QList<QQuickItem*> out;
    if (!at)
        return out;
    if (at->objectName() == QLatin1String(name))
        out << at;
    for (QQuickItem* c : at->childItems())
        out << named(c, name);
    return out;
}

QVariant eval(QObject* o, const QString& e)
{
    return orvtest::evalIn(o, e);
}

class EventTab : public ::testing::Test {
protected:
    QmlWarnings warnings;
    std::unique_ptr<QObject> tab;

    void SetUp() override
    {
        control("DELETE");
        control("POST", {{"server", "nvr1"}, {"logs", recordedEvents()}});
        QQmlComponent c(g_program.engine(), QUrl(QStringLiteral("qrc:/EventSearchTab.qml")));
        tab.reset(c.create());
        ASSERT_TRUE(tab) << c.errorString().toStdString();
        eval(tab.get(), QStringLiteral("fixedNow = %1; searchCooldownMs = 0; timelineMode = false")
                            .arg(kNow));
    }
    // Runs `expression` (a search) and waits for its answer.
    bool settle(const QString& expression)
    {
        const int before = requests().size();
        eval(tab.get(), expression);
        return orvtest::waitFor([&] { return requests().size() > before && !tab->property("searching").toBool(); },
                                10000);
    }
    QStringList titles()
    {
        return eval(tab.get(), "(function() { var out = []; for (var i = 0; i < pageItems.length; ++i) "
                               "out.push(eventTitle(pageItems[i])); return out })()")
            .toStringList();
    }
};

TEST_F(EventTab, SearchFieldsFollowTheConditions)
{
    const QString base = "sort_field=time&dir=DESC&start=0&max_results=50&log_type=3";
    const QString allIds = "536936449%2C537001985%2C537067521%2C537460737%2C537460738%2C537460739%2C537460740%2C"
                           "654376963%2C654376962%2C654376964%2C654376965%2C805371905%2C604045313%2C537657345%2C"
                           "537657346%2C537657347%2C537526273%2C537526274%2C537526275%2C537526276%2C537591809%2C"
                           "537591810%2C537526281%2C537264129%2C537264130%2C537264131%2C537264132%2C537264133%2C"
                           "537264134%2C537264138%2C537264140%2C537264142%2C537264144%2C537264146%2C537264148%2C"
                           "537264150%2C537264152%2C537264154";
    const QString allSubs = "2005%2C2301%2C2302%2C2303%2C2304%2C2501%2C2502%2C2801%2C2802%2C2803%2C2804%2C2101%2C2201";
    struct Case {
        const char* name;
        QString conditions; // statements run before the search
        QString fields;     // what the server received
        int rows;
    } cases[] = {
        {"defaults: no applied search", "", base + QString("&start_time=0&end_time=%1").arg(kNow - 30000), 5},
        {"keyword encoded as a value", "keyword = 'a&b=c #d'", base + "&content=a%26b%3Dc%20%23d&event_id=" + allIds, 0},
        {"keyword found", "keyword = 'Parking'", base + "&content=Parking&event_id=" + allIds, 1},
        {"period within 4 hours", "periodSeconds = 14400",
         base + QString("&start_time=%1&end_time=%2&event_id=").arg(kNow - 14400000).arg(kNow) + allIds, 0},
        {"specified range", QString("periodSeconds = -1; specifyStartMs = %1; specifyEndMs = %2").arg(kT0).arg(kT0 + kHour),
         base + QString("&start_time=%1&end_time=%2&event_id=").arg(kT0).arg(kT0 + kHour) + allIds, 2},
        {"one checked surveillance event", "checkedSurveillance = [0]", base + "&event_id=536936449", 2},
        {"all checked is none checked",
         "checkedSurveillance = (function() { var a = []; for (var i = 0; i < surveillanceEvents.length; ++i) "
         "a.push(i); return a })()",
         base + "&event_id=" + allIds, 4},
        {"system events by sub-type", "eventTab = 'system'", base + "&sub_type=" + allSubs, 1},
        {"checked system rows", "eventTab = 'system'; checkedSystem = [13, 0, 1]", base + "&sub_type=2005%2C2101", 1},
        {"filter switched off", "keyword = 'Parking'; filterOn = false",
         base + QString("&start_time=0&end_time=%1").arg(kNow - 30000), 5},
        {"oldest first, page 2 of 2", "newestFirst = false; pageSize = 30; page = 2",
         "sort_field=time&dir=ASC&start=30&max_results=30&log_type=3" + QString("&start_time=0&end_time=%1").arg(kNow - 30000),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eval(tab.get(), "clearConditions(); filterOn = true; newestFirst = true; pageSize = 50; page = 1");
        if (!c.conditions.isEmpty())
            eval(tab.get(), c.conditions);
        ASSERT_TRUE(settle("search()"));
        EXPECT_EQ(fieldsOf(requests().last().toObject()), c.fields);
        EXPECT_EQ(requests().last().toObject().value("method").toString(), "GET");
        EXPECT_EQ(tab->property("totalItems").toInt() > 0 || c.rows == 0, true);
        EXPECT_EQ(eval(tab.get(), "pageItems.length").toInt(), c.rows);
    }
    // The scope: the cameras' channel ids.
    eval(tab.get(), "clearConditions(); newestFirst = true; pageSize = 50; page = 1");
    ASSERT_TRUE(settle("search()"));
    const QString parking = eval(tab.get(), "pageItems[3].global_channel_id").toString();
    ASSERT_FALSE(parking.isEmpty());
    eval(tab.get(), QStringLiteral("scopeChannels = ['%1']").arg(parking));
    ASSERT_TRUE(settle("search()"));
    EXPECT_EQ(fieldsOf(requests().last().toObject()), base + "&global_channel_id=" + parking + "&event_id=" + allIds);
    EXPECT_EQ(titles(), QStringList{"Motion Detection"});
}

TEST_F(EventTab, RowsTitlesCountsAndEmptyTexts)
{
    ASSERT_TRUE(settle("search()"));
    // Newest first; a face shows the recognised name, an event without a
    // picture its name, a system record without an id "System".
    EXPECT_EQ(titles(), (QStringList{eval(tab.get(), "dataService.getEventNameById(0x20050001)").toString(), "Alice",
                                     eval(tab.get(), "dataService.getEventNameById(0x200C0001)").toString(),
                                     "Motion Detection", "Motion Detection"}));
    EXPECT_EQ(eval(tab.get(), "eventTitle({event_id: 0, args: []})").toString(), "System");
    EXPECT_EQ(tab->property("countText").toString(), "Total Events: 5");
    EXPECT_EQ(tab->property("pageStatusText").toString(), "Display item 1 - 5 Total 5");
    eval(tab.get(), "keyword = 'nothing like it'");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_EQ(tab->property("countText").toString(), "Results: 0");
    EXPECT_EQ(tab->property("emptyTexts").toStringList(),
              (QStringList{"No events match your search.", "Try another keywords or check your filter options."}));
    control("POST", {{"server", "nvr1"}, {"status", 500}});
    ASSERT_TRUE(settle("refresh()"));
    EXPECT_TRUE(tab->property("failed").toBool());
    EXPECT_EQ(tab->property("emptyTexts").toStringList(), QStringList{"Search failed. An unknown error has occurred."});
}

// A double click plays an event with a picture back from 5 s before it (the
// administrator has the playback and video rights of every camera).
TEST_F(EventTab, PlaybackOfEventsWithAPicture)
{
    ASSERT_TRUE(settle("search()"));
    QSignalSpy played(tab.get(), SIGNAL(playbackRequested(QString, QVariant)));
    // Newest first: connection loss (no picture), face, plate, motion, motion.
    const bool expected[] = {false, true, true, true, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(eval(tab.get(), QStringLiteral("openPlayback(pageItems[%1])").arg(i)).toBool(), expected[i]) << i;
    ASSERT_EQ(played.size(), 4);
    EXPECT_EQ(played.at(0).at(1).toLongLong(), kT0 + kHour + 9 - 5000);
    EXPECT_EQ(played.at(3).at(1).toLongLong(), kT0 + 1000 - 5000);
    EXPECT_EQ(played.at(3).at(0).toString(), eval(tab.get(), "pageItems[4].global_channel_id").toString());
    // An event with a picture but no camera: none.
    EXPECT_FALSE(eval(tab.get(), "openPlayback({event_id: 0x20010001, global_channel_id: '', UTC_time: 5000})").toBool());
    EXPECT_EQ(played.size(), 4);
}

// The information panel's recorded picture is asked once more a second
// after a failure, then reads "No Recordings"; an event without a picture
// shows none. A click on a shown picture opens the small player on the
// camera's minute from 2 s before the event.
TEST_F(EventTab, InformationPanelPictureRetriesOnceAndOpensThePlayer)
{
    ASSERT_TRUE(settle("search()"));
    QQuickItem* thumb = orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "infoThumbnail");
    ASSERT_TRUE(thumb);
    eval(thumb, "retryDelayMs = 200");
    eval(tab.get(), "currentEvent = pageItems[3]"); // motion on Parking
    ASSERT_TRUE(orvtest::waitFor([&] { return thumb->property("pictureState").toString() == "noRecordings"; }, 10000));
    EXPECT_EQ(thumb->property("requests").toInt(), 2);
    EXPECT_EQ(thumb->property("failText").toString(), "No Recordings");
    EXPECT_EQ(thumb->property("channelID").toString(), eval(tab.get(), "pageItems[3].global_channel_id").toString());
    EXPECT_EQ(orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "infoLevel")->property("text").toString(),
              QString::fromUtf8("\u26a0"));
    // Connection loss (an error): no picture asked, no pop-up button.
    eval(tab.get(), "currentEvent = pageItems[0]");
    orvtest::pump(300);
    EXPECT_EQ(orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "infoLevel")->property("text").toString(),
              QString::fromUtf8("\u26d4"));
    EXPECT_FALSE(eval(tab.get(), "info.withPicture").toBool());
    EXPECT_FALSE(orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "popupViewButton")->isVisible());
    EXPECT_EQ(thumb->property("requests").toInt(), 0);
    // The player: the minute from 2 s before the event; a new event closes it.
    eval(tab.get(), "currentEvent = pageItems[4]");
    QQuickItem* player = orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "eventPreviewPlayer");
    ASSERT_TRUE(player);
    EXPECT_FALSE(eval(tab.get(), "info.openPreview()").toBool()) << "no picture shown yet";
    eval(thumb, "onSnapshotSuccess(channelID, timeMs, '/tmp/none.jpg')");
    eval(thumb, "pictureClicked()");
    EXPECT_EQ(player->property("channelID").toString(), eval(tab.get(), "pageItems[4].global_channel_id").toString());
    EXPECT_EQ(player->property("fromMs").toLongLong(), kT0 + 1000 - 2000);
    EXPECT_EQ(player->property("toMs").toLongLong(), kT0 + 1000 - 2000 + 60000);
    EXPECT_TRUE(player->property("videoOpen").toBool());
    // The mini timeline follows the user setting.
    QQuickItem* mini = orvtest::itemInTree(player, "eventPreviewTimeline");
    ASSERT_TRUE(mini);
    for (bool on : {true, false}) {
        ZoltSetting::instance()->setEnableEventPreviewTimeline(on);
        EXPECT_EQ(player->property("timelineShown").toBool(), on);
        EXPECT_EQ(mini->property("visible").toBool(), on);
    }
    eval(tab.get(), "currentEvent = pageItems[3]");
    EXPECT_EQ(player->property("channelID").toString(), "");
    EXPECT_FALSE(player->property("videoOpen").toBool());
    // Pop-up views stop at ten.
    QSignalSpy popups(orvtest::itemInTree(qobject_cast<QQuickItem*>(tab.get()), "eventInfoPanel"), SIGNAL(popupViewRequested(QString)));
    EXPECT_TRUE(eval(tab.get(), "info.popupViewCount = 9; info.requestPopupView()").toBool());
    EXPECT_FALSE(eval(tab.get(), "info.popupViewCount = 10; info.requestPopupView()").toBool());
    EXPECT_EQ(popups.size(), 1);
}

// The header's sort button and the pager's page sizes query again.
TEST_F(EventTab, SortAndPageSizeControlsQueryAgain)
{
    QQuickWindow window;
    window.resize(1200, 700);
    qobject_cast<QQuickItem*>(tab.get())->setParentItem(window.contentItem());
    eval(tab.get(), "width = 1200; height = 700; mode = 'search'; modeSwitchDelayMs = 0");
    ASSERT_TRUE(orvtest::waitFor([&] { return !requests().isEmpty() && !tab->property("searching").toBool(); }, 10000));
    EXPECT_EQ(eval(tab.get(), "pageSizes.join(',')").toString(), "30,50,80,100");
    const int before = requests().size();
    ASSERT_TRUE(settle("toggleSort()"));
    EXPECT_TRUE(fieldsOf(requests().last().toObject()).startsWith("sort_field=time&dir=ASC&start=0&max_results=50&"));
    ASSERT_TRUE(settle("setPageSize(80)"));
    EXPECT_TRUE(fieldsOf(requests().last().toObject()).startsWith("sort_field=time&dir=ASC&start=0&max_results=80&"));
    // A size the list does not offer changes nothing.
    eval(tab.get(), "setPageSize(70)");
    orvtest::pump(200);
    EXPECT_EQ(requests().size(), before + 2);
    EXPECT_EQ(named(qobject_cast<QQuickItem*>(tab.get()), "pageSizeChoice").size(), 4);
    EXPECT_EQ(named(qobject_cast<QQuickItem*>(tab.get()), "periodChoice").size(), 9);
    qobject_cast<QQuickItem*>(tab.get())->setParentItem(nullptr);
}

// The tab's filter part: cameras checked one by one (all of them is no
// restriction, as none), event rows checked on their tab, the specified
// range from date and hour:minute fields.
TEST_F(EventTab, FilterPartCamerasEventTypesAndRange)
{
    QQuickWindow window;
    window.resize(1200, 700);
    auto* root = qobject_cast<QQuickItem*>(tab.get());
    root->setParentItem(window.contentItem());
    eval(tab.get(), "width = 1200; height = 700; mode = 'search'; modeSwitchDelayMs = 0; filterShown = true");
    ASSERT_TRUE(orvtest::waitFor([&] { return !requests().isEmpty() && !tab->property("searching").toBool(); }, 10000));
    orvtest::pump(50);
    const QStringList cameras = eval(tab.get(), "cameraRows().map(function(r) { return r.id })").toStringList();
    ASSERT_EQ(cameras.size(), 4);
    EXPECT_EQ(named(root, "cameraCheck").size(), 4);
    EXPECT_EQ(named(root, "eventCheck").size(), 32);
    const QString base = "sort_field=time&dir=DESC&start=0&max_results=50&log_type=3";
    eval(tab.get(), "toggleCamera('" + cameras[1] + "'); toggleEvent('surveillance', 0)");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_EQ(fieldsOf(requests().last().toObject()), base + "&global_channel_id=" + cameras[1] + "&event_id=536936449");
    orvtest::pump(50);
    QStringList checks;
    for (QQuickItem* c : named(root, "cameraCheck"))
        checks << c->property("text").toString().left(1);
    EXPECT_EQ(checks, (QStringList{"\u2610", "\u2611", "\u2610", "\u2610"}));
    // Every camera checked: no camera parameter; unchecking one again.
    eval(tab.get(), "setAllCameras(true); toggleEvent('surveillance', 0)");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_FALSE(fieldsOf(requests().last().toObject()).contains("global_channel_id"));
    eval(tab.get(), "toggleCamera('" + cameras[0] + "')");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_TRUE(fieldsOf(requests().last().toObject())
                    .contains("global_channel_id=" + QStringList(cameras.mid(1)).join("%2C")));
    // System rows on their tab, in row order.
    eval(tab.get(), "clearConditions(); eventTab = 'system'");
    orvtest::pump(50);
    EXPECT_EQ(named(root, "eventCheck").size(), 15);
    eval(tab.get(), "toggleEvent('system', 14); toggleEvent('system', 2)");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_EQ(fieldsOf(requests().last().toObject()), base + "&sub_type=2301%2C2201");
    // The specified range: local dates, start at :00, end at :59; a date
    // that does not exist changes nothing.
    const qint64 from = QDateTime(QDate(2025, 12, 28), QTime(22, 30)).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2025, 12, 29), QTime(1, 15, 59)).toMSecsSinceEpoch();
    EXPECT_TRUE(eval(tab.get(), "setSpecifiedRange('2025-12-28', '22:30', '2025-12-29', '01:15')").toBool());
    EXPECT_FALSE(eval(tab.get(), "setSpecifiedRange('2025-02-30', '00:00', '2025-12-29', '01:15')").toBool());
    EXPECT_FALSE(eval(tab.get(), "setSpecifiedRange('2025-12-28', '24:00', '2025-12-29', '01:15')").toBool());
    EXPECT_EQ(tab->property("specifyStartMs").toLongLong(), from);
    EXPECT_EQ(tab->property("specifyEndMs").toLongLong(), to);
    // "Specify Time Range" chosen without a range: today from the fields.
    eval(tab.get(), "clearConditions(); periodSeconds = -1");
    orvtest::pump(50);
    const QDate today = QDateTime::fromMSecsSinceEpoch(kNow).date();
    EXPECT_EQ(tab->property("specifyStartMs").toLongLong(), QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(tab->property("specifyEndMs").toLongLong(), QDateTime(today, QTime(23, 59, 59)).toMSecsSinceEpoch());
    root->setParentItem(nullptr);
}

// The grid's three item sizes with their pictures, and the timeline rows'
// day headers where a new (local) day starts.
TEST_F(EventTab, GridSizesAndTimelineDayHeaders)
{
    QJsonArray logs = recordedEvents();
    logs.append(event(0x20010001, 1, {"Entrance", "VMD"}, kT0 - 24 * kHour + 7));
    control("POST", {{"server", "nvr1"}, {"logs", logs}});
    QQuickWindow window;
    window.resize(1200, 700);
    auto* root = qobject_cast<QQuickItem*>(tab.get());
    root->setParentItem(window.contentItem());
    eval(tab.get(), "width = 1200; height = 700; viewKind = 'grid'; modeSwitchDelayMs = 0");
    ASSERT_TRUE(settle("mode = 'search'"));
    orvtest::pump(100);
    QList<QQuickItem*> items = named(root, "eventGridItem");
    ASSERT_EQ(items.size(), 6);
    for (int size = 0; size < 3; ++size) {
        eval(tab.get(), QStringLiteral("gridSize = %1").arg(size));
        orvtest::pump(20);
        EXPECT_EQ(named(root, "eventGridItem").value(0)->width(), (QList<int>{160, 220, 300}).at(size));
    }
    // Newest first: the connection loss has no picture; the others ask.
    const QList<QQuickItem*> thumbs = named(root, "gridThumbnail");
    ASSERT_EQ(thumbs.size(), 6);
    EXPECT_FALSE(thumbs.at(0)->property("control").value<QObject*>());
    EXPECT_GE(thumbs.at(1)->property("requests").toInt(), 1);
    EXPECT_EQ(named(root, "eventRow").size(), 0) << "the list holds no rows meanwhile";

    // Timeline rows in the list: a header above each day's first row.
    eval(tab.get(), "viewKind = 'list'; timelineMode = true; timelineFetchDelayMs = 100");
    ASSERT_TRUE(settle("applySearch()"));
    orvtest::pump(100);
    const qint64 hours[] = {kT0 + 2 * kHour, kT0 + kHour, kT0 + kHour, kT0, kT0, kT0 - 24 * kHour};
    QList<bool> expected;
    for (int i = 0; i < 6; ++i)
        expected << (i == 0 || QDateTime::fromMSecsSinceEpoch(hours[i]).date() !=
                                   QDateTime::fromMSecsSinceEpoch(hours[i - 1]).date());
    const QList<QQuickItem*> rows = named(root, "eventRow");
    ASSERT_EQ(rows.size(), 6);
    QList<bool> shown;
    for (QQuickItem* r : rows)
        shown << r->property("dayHeader").toBool();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rows.at(5)->height(), 44 + 24);
    EXPECT_EQ(eval(tab.get(), "dayText(5)").toString(),
              eval(tab.get(), QStringLiteral("globalData.printTime(new Date(%1), dataService.dateFormat)")
                                  .arg(QDateTime(QDateTime::fromMSecsSinceEpoch(hours[5]).date(), QTime(0, 0))
                                           .toMSecsSinceEpoch()))
                  .toString());
    root->setParentItem(nullptr);
}

TEST_F(EventTab, ALongRequestIsSentOnceMoreAsAFormPost)
{
    control("POST", {{"server", "nvr1"}, {"max_url", 400}});
    eval(tab.get(), "keyword = 'Parking'; scopeChannels = ['" + QString(300, 'x') + "']");
    const int before = requests().size();
    eval(tab.get(), "search()");
    ASSERT_TRUE(orvtest::waitFor([&] { return requests().size() == before + 2 && !tab->property("searching").toBool(); },
                                 10000));
    const QJsonObject get = requests().at(before).toObject(), post = requests().at(before + 1).toObject();
    EXPECT_EQ(get.value("method").toString(), "GET");
    EXPECT_EQ(post.value("method").toString(), "POST");
    EXPECT_TRUE(post.value("content_type").toString().startsWith("application/x-www-form-urlencoded"))
        << post.value("content_type").toString().toStdString();
    EXPECT_EQ(fieldsOf(post), fieldsOf(get));
    EXPECT_FALSE(tab->property("failed").toBool());
    EXPECT_EQ(tab->property("totalItems").toInt(), 0); // no camera has that id

    // A form too long as well is reported, not sent a third time.
    control("POST", {{"server", "nvr1"}, {"max_url", 10}});
    const int again = requests().size();
    eval(tab.get(), "search()");
    ASSERT_TRUE(orvtest::waitFor([&] { return tab->property("failed").toBool(); }, 10000));
    orvtest::pump(300);
    EXPECT_EQ(requests().size(), again + 2);
    EXPECT_EQ(tab->property("lastError").toString(), "414");
}

TEST_F(EventTab, OnlyTheNewestAnswerFillsTheList)
{
    control("POST", {{"server", "nvr1"}, {"delays", QJsonArray{1.5}}});
    eval(tab.get(), "keyword = 'Entrance'; search()");   // answered late
    orvtest::pump(100);
    eval(tab.get(), "keyword = 'Parking'; search()");
    ASSERT_TRUE(orvtest::waitFor([&] { return requests().size() >= 2 && eval(tab.get(), "pageItems.length").toInt() == 1; },
                                 10000));
    orvtest::pump(2000); // the older answer has arrived by now
    EXPECT_EQ(eval(tab.get(), "pageItems[0].args[0]").toString(), "Parking");
    EXPECT_EQ(tab->property("totalItems").toInt(), 1);
}

TEST_F(EventTab, CountLabelsAndScales)
{
    struct {
        int n;
        const char* text;
    } counts[] = {{999, "999"}, {9999, "9999"}, {12345, "12.3K"}, {99999, "99.9K"}, {123456, "123K"},
                  {1234567, "1.2M"}, {12345678, "12M"}};
    for (const auto& c : counts)
        EXPECT_EQ(eval(tab.get(), QStringLiteral("countLabel(%1)").arg(c.n)).toString(), c.text) << c.n;
    struct {
        const char* from;
        const char* to;
        const char* scale;
    } scales[] = {{"2025-01-05T10:00", "2026-03-01T00:00", "yearMonth"}, {"2025-12-05T10:00", "2026-01-03T00:00", "monthDay"},
                  {"2026-01-05T10:00", "2026-01-06T01:00", "dayHour"}, {"2026-01-05T10:00", "2026-01-05T18:00", "hour"}};
    for (const auto& s : scales)
        EXPECT_EQ(eval(tab.get(), QStringLiteral("scaleOf(new Date('%1').getTime(), new Date('%2').getTime())")
                                      .arg(s.from, s.to))
                      .toString(),
                  s.scale)
            << s.from;
}

TEST_F(EventTab, TimelineExpandsHoursIntoRowsFetchedWhenShown)
{
    // The rows are asked for here as a view would ask for those it shows.
    eval(tab.get(), "timelineMode = true; timelineFetchDelayMs = 200; fetchShownRows = false");
    ASSERT_TRUE(settle("applySearch()"));
    EXPECT_EQ(fieldsOf(requests().last().toObject()),
              QString("sort_field=time&dir=DESC&start=0&max_results=1&log_type=3&start_time=0&end_time=%1&need_timeline=1")
                  .arg(kNow - 30000));
    // Three hours: 1, 2 and 2 events, newest hour first.
    EXPECT_EQ(tab->property("tlRowCount").toInt(), 5);
    EXPECT_EQ(eval(tab.get(), "tlHours.map(function(h) { return h.count }).join(',')").toString(), "1,2,2");
    EXPECT_EQ(eval(tab.get(), "tlLabels.map(function(l) { return l.countText }).join(',')").toString(), "2,2,1");
    // The rows a view shows are asked for once the requests pause: the
    // newest hour first, then each further hour from its first pending row.
    const int before = requests().size();
    eval(tab.get(), "requestRow(0); requestRow(1); requestRow(2); requestRow(4)");
    ASSERT_TRUE(orvtest::waitFor([&] { return eval(tab.get(), "tlRows[4] !== null").toBool(); }, 10000));
    const QJsonArray all = requests();
    QStringList asked;
    for (int i = before; i < all.size(); ++i)
        asked << fieldsOf(all.at(i).toObject());
    const auto hourFields = [](qint64 hour, int start, int max) {
        return QString("sort_field=time&dir=DESC&start=%1&max_results=%2&log_type=3&start_time=%3&end_time=%4")
            .arg(start)
            .arg(max)
            .arg(hour)
            .arg(hour + kHour - 1);
    };
    EXPECT_EQ(asked, (QStringList{hourFields(kT0 + 2 * kHour, 0, 1), hourFields(kT0 + kHour, 0, 2), hourFields(kT0, 1, 1)}));
    EXPECT_EQ(eval(tab.get(), "tlRows[1].args[0]").toString(), "Alice");
    EXPECT_EQ(eval(tab.get(), "tlRows[4].args[0]").toString(), "Entrance");
    EXPECT_EQ(eval(tab.get(), "tlRows[3] === null").toBool(), true); // never shown, never fetched
}

TEST_F(EventTab, RuleMapNamesTheCamerasThatRecord)
{
    // Active rules with RecordControl actions; an inactive one and one
    // without a recording action add nothing.
    const QString rules = R"([
      {"active": true,
       "event": [{"content": {"event_profile": {"ExternalEventName": "Door", "SourceIds": {"id0": "CH-A"}}}}],
       "action": [{"content": {"action_profile": {"ActionName": "RecordControl", "TargetIds": {"id0": "CH-B", "id1": "CH-C", "id2": "CH-B"}}}},
                  {"content": {"action_profile": {"ActionName": "CustomURL", "TargetIds": {"id0": "CH-X"}}}}]},
      {"active": false,
       "event": [{"content": {"event_profile": {"SourceIds": {"id0": "CH-D"}}}}],
       "action": [{"content": {"action_profile": {"ActionName": "RecordControl", "TargetIds": {"id0": "CH-E"}}}}]},
      {"active": true,
       "event": [{"content": {"event_profile": {"SourceIds": {"id0": "CH-F"}}}}],
       "action": [{"content": {"action_profile": {"ActionName": "Beep"}}}]}])";
    eval(tab.get(), "recordMap = recordRules(" + rules + ", false)");
    EXPECT_EQ(eval(tab.get(), "JSON.stringify(recordMap)").toString(), R"({"Door":["CH-B","CH-C"],"CH-A":["CH-B","CH-C"]})");
    EXPECT_EQ(eval(tab.get(), "recordingCameras({event_id: 0x24010001, args: ['Door']}).join(',')").toString(), "CH-B,CH-C");
    EXPECT_EQ(eval(tab.get(), "recordingCameras({event_id: 0x20010001, global_channel_id: 'CH-A'}).join(',')").toString(),
              "CH-B,CH-C");
    EXPECT_EQ(eval(tab.get(), "recordingCameras({event_id: 0x20050001, global_channel_id: 'CH-A'}).length").toInt(), 0);
    // In Center scope the external name carries the first target's server part.
    const QString target = "0123456789012345678901234567ABCD";
    eval(tab.get(), "recordMap = recordRules([{active: true, event: [{content: {event_profile: {ExternalEventName: "
                    "'Door'}}}], action: [{content: {action_profile: {ActionName: 'RecordControl', TargetIds: "
                    "{id0: '" + target + "'}}}}]}], true)");
    EXPECT_EQ(eval(tab.get(), "Object.keys(recordMap).join(',')").toString(), target.left(28) + "|Door");
    EXPECT_EQ(eval(tab.get(), "recordingCameras({event_id: 0x24010001, args: ['Door']}).join(',')").toString(), target);
}

// An event that several cameras record for opens the strip of their
// pictures, each with its own playback; the details' recording cameras open
// pop-up views.
TEST_F(EventTab, RecordingCamerasStripAndPopupViews)
{
    QQuickWindow window;
    window.resize(1200, 700);
    auto* root = qobject_cast<QQuickItem*>(tab.get());
    root->setParentItem(window.contentItem());
    eval(tab.get(), "width = 1200; height = 700; modeSwitchDelayMs = 0");
    ASSERT_TRUE(settle("mode = 'search'"));
    // Newest first: 3 Parking motion, 4 Entrance motion.
    const QString entrance = eval(tab.get(), "pageItems[4].global_channel_id").toString();
    const QString parking = eval(tab.get(), "pageItems[3].global_channel_id").toString();
    ASSERT_NE(entrance, parking);
    eval(tab.get(), QStringLiteral("recordMap = recordRules([{active: true, event: [{content: {event_profile: "
                                   "{SourceIds: {id0: '%1'}}}}], action: [{content: {action_profile: {ActionName: "
                                   "'RecordControl', TargetIds: {id0: '%2', id1: '%1'}}}}]}], false)")
                        .arg(entrance, parking));
    QSignalSpy played(tab.get(), SIGNAL(playbackRequested(QString, QVariant)));
    QSignalSpy popups(tab.get(), SIGNAL(popupViewRequested(QString, QVariant)));
    eval(tab.get(), "selectEvent(pageItems[4])");
    orvtest::pump(50);
    EXPECT_TRUE(orvtest::itemInTree(root, "recordingStrip")->isVisible());
    EXPECT_EQ(named(root, "stripCamera").size(), 2);
    EXPECT_EQ(named(root, "stripThumbnail").value(0)->property("channelID").toString(), parking);
    EXPECT_TRUE(eval(tab.get(), QStringLiteral("playStripCamera('%1')").arg(parking)).toBool());
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).at(0).toString(), parking);
    EXPECT_EQ(played.at(0).at(1).toLongLong(), kT0 + 1000 - 5000);
    // The details list both; the second opens its pop-up view at the event.
    EXPECT_EQ(named(root, "infoRecordingCamera").size(), 2);
    eval(tab.get(), "info.recordingCameraClicked(1)");
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups.at(0).at(0).toString(), entrance);
    EXPECT_EQ(popups.at(0).at(1).toLongLong(), kT0 + 1000);
    // One camera or none: no strip.
    eval(tab.get(), "selectEvent(pageItems[3])");
    orvtest::pump(50);
    EXPECT_FALSE(orvtest::itemInTree(root, "recordingStrip")->isVisible());
    EXPECT_FALSE(eval(tab.get(), QStringLiteral("playStripCamera('%1')").arg(parking)).toBool());
    root->setParentItem(nullptr);
}

TEST_F(EventTab, SearchModeAsksTheRulesAndTheLogAtOnce)
{
    g_sim->control("DELETE", "/event-rules");
    const int before = requests().size();
    eval(tab.get(), "mode = 'search'");
    ASSERT_TRUE(orvtest::waitFor([&] { return requests().size() == before + 1; }, 10000));
    EXPECT_EQ(tab->property("shownMode").toString(), "search");
    EXPECT_TRUE(orvtest::waitFor([&] { return cfgRequests().size() > 0; }, 10000));
    // "Search" waits for the cool-down after a request.
    eval(tab.get(), "searchCooldownMs = 5000; search()");
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
    eval(tab.get(), "periodSeconds = -1; specifyStartMs = 2000; specifyEndMs = 1000; searchCooldownMs = 0");
    orvtest::pump(50);
    EXPECT_FALSE(tab->property("rangeValid").toBool());
    EXPECT_FALSE(eval(tab.get(), "search()").toBool());
}

// ---- the live notification panel ----


class AlarmPanel : public ::testing::Test {
protected:
    QmlWarnings warnings;
    std::unique_ptr<QObject> frame;
    QObject* panel = nullptr;
    QStringList channels;

    void SetUp() override
    {
        ds()->removeAllLog();
        ZoltSetting::instance()->setEnableBeep(true);
        channels = ds()->channelTable().keys();
        std::sort(channels.begin(), channels.end());
        ASSERT_EQ(channels.size(), 4);
        // A quick rule exists: the empty list's button searches.
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("POST", "/event-rules",
                       QStringLiteral(R"({"rules": [{"channel": "%1", "event": %2}]})").arg(channels[0]).arg(0x20010001)
                           .toStdString());
        QQmlComponent c(g_program.engine());
        c.setData(kPanelScene, QUrl(QStringLiteral("qrc:/alarmpanel_scene.qml")));
        frame.reset(c.create());
        ASSERT_TRUE(frame) << c.errorString().toStdString();
        panel = frame->property("panel").value<QObject*>();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("rulesRead").toInt() > 0; }, 5000));
        ASSERT_FALSE(panel->property("goToSettings").toBool());
    }
    void TearDown() override { ds()->removeAllLog(); }
    QStringList shown(const char* name)
    {
        QStringList out;
        for (QQuickItem* o : named(qobject_cast<QQuickItem*>(panel), name))
            out << o->property("text").toString();
        return out;
    }
};

TEST_F(AlarmPanel, FiltersStartOnSurveillanceAndFallBackToIt)
{
    EXPECT_EQ(eval(panel, "currentFilter.filterName").toString(), "Surveillance");
    QSignalSpy opened(panel, SIGNAL(openInEventTab(QVariant)));
    // Another tag is chosen; the chosen one opens in the event tab.
    eval(panel, "selectFilter(filters[3])");
    EXPECT_EQ(panel->property("currentFilterID").toString(), "77");
    EXPECT_TRUE(opened.isEmpty());
    eval(panel, "selectFilter(filters[3])");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toMap().value("filterID").toString(), "77");
    // The chosen filter disappears (deleted, or a logout): back to the third.
    eval(frame.get(), "mainFrameQuickFilterListModel = QuickFilter.filterList([], 10)");
    EXPECT_EQ(panel->property("currentFilterID").toString(), "2");
    // "+" opens the editor on a new filter named by the time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    eval(panel, "selectFilter(filters[filters.length - 1])");
    const QStringList edited = frame->property("edited").toStringList();
    ASSERT_EQ(edited.size(), 1);
    EXPECT_GE(edited.at(0).toLongLong(), before);
}

TEST_F(AlarmPanel, CameraFilterCardsAndEmptyList)
{
    EXPECT_EQ(panel->property("count").toInt(), 0);
    orvtest::pump(50);
    EXPECT_TRUE(named(qobject_cast<QQuickItem*>(panel), "alarmEmpty").value(0)->property("visible").toBool());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ds()->addLog(channels[0], 0x20010001, now - 2000, 1);
    ds()->addLog(channels[1], 0x20010001, now - 1000, 1);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("count").toInt() == 2; }, 3000));
    orvtest::pump(50);
    EXPECT_EQ(shown("cardTitle"), (QStringList{"Motion Detection", "Motion Detection"}));
    EXPECT_EQ(shown("cardTime").size(), 2);
    EXPECT_FALSE(named(qobject_cast<QQuickItem*>(panel), "alarmEmpty").value(0)->property("visible").toBool());
    // Nothing checked shows nothing; one camera its events; all lifts it.
    struct {
        QString checked;
        bool all;
        int count;
    } cases[] = {{"[]", false, 0}, {"['" + channels[1] + "']", false, 1}, {"[]", true, 2}};
    for (const auto& c : cases) {
        eval(panel, QStringLiteral("applyCameraFilter(%1, %2)").arg(c.checked).arg(c.all ? "true" : "false"));
        EXPECT_EQ(panel->property("count").toInt(), c.count) << c.checked.toStdString() << c.all;
    }
    // The same through the filter's editor: every camera checked at first;
    // one left checked shows its events; all checked again lifts it.
    eval(panel, "openCameraFilter()");
    orvtest::pump(50);
    EXPECT_EQ(named(qobject_cast<QQuickItem*>(panel), "cameraFilterCheck").size(), 4);
    eval(panel, QStringLiteral("toggleEditedCamera('%1'); toggleEditedCamera('%2'); toggleEditedCamera('%3'); "
                               "closeCameraFilter(true)")
                    .arg(channels[0], channels[2], channels[3]));
    EXPECT_TRUE(panel->property("cameraFilterOn").toBool());
    EXPECT_EQ(panel->property("count").toInt(), 1);
    eval(panel, "openCameraFilter(); toggleEditedCamera('" + channels[0] + "'); closeCameraFilter(false)");
    EXPECT_EQ(panel->property("count").toInt(), 1) << "cancelled";
    eval(panel, QStringLiteral("openCameraFilter(); toggleEditedCamera('%1'); toggleEditedCamera('%2'); "
                               "toggleEditedCamera('%3'); closeCameraFilter(true)")
                    .arg(channels[0], channels[2], channels[3]));
    EXPECT_FALSE(panel->property("cameraFilterOn").toBool());
    EXPECT_EQ(panel->property("count").toInt(), 2);
    // The Search button opens the event tab.
    ds()->removeAllLog();
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("count").toInt() == 0; }, 3000));
    eval(panel, "searchEarlier()");
    EXPECT_EQ(frame->property("eventTabs").toStringList(), QStringList{""});
}

TEST_F(AlarmPanel, AnEventPlaysItsRulesSoundForALimitedTime)
{
    eval(panel, "soundLimitMs = 400");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    struct {
        const char* name;
        QString before; // statements on the panel and frame
        QString sound;  // what plays
    } cases[] = {
        {"the rule's sound", "", "alert_2"},
        {"the rule shows nothing", "mainFrame.rule = { display: false, sound: 'alert_1' }", ""},
        {"the rule is mute", "mainFrame.rule = { display: true, sound: '' }", ""},
        {"a camera the filter hides", "applyCameraFilter(['" + channels[3] + "'], false)", ""},
        {"sounds muted", "toggleMute()", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eval(panel, "stopSound(); applyCameraFilter([], true); mainFrame.rule = { display: true, sound: 'alert_2' }; "
                    "if (!setting.enableBeep) toggleMute()");
        if (!c.before.isEmpty())
            eval(panel, c.before);
        ds()->addLog(channels[0], 0x20010001, now + ++n, 1);
        orvtest::pump(50);
        EXPECT_EQ(panel->property("playingSound").toString(), c.sound);
        if (!c.sound.isEmpty()) {
            EXPECT_TRUE(orvtest::waitFor([&] { return panel->property("playingSound").toString().isEmpty(); }, 3000));
        }
    }
    eval(panel, "if (!setting.enableBeep) toggleMute()");
    EXPECT_TRUE(ZoltSetting::instance()->enableBeep());
}

// Cards of events with a picture: without the event's own picture the
// recorded one is fetched at once for the first three events of a login,
// then only on a click. The simulator session has no media engine here, so
// every recorded picture fails: the code decides the text.
TEST_F(AlarmPanel, CardThumbnailsFetchThreeAtOnceThenOnAClick)
{
    eval(panel, "autoDownloads = 0");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 5; ++i)
        ds()->addLog(channels[i % 4], 0x20010001, now - 5000 + i, 1);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("count").toInt() == 5; }, 3000));
    QList<QQuickItem*> thumbs;
    ASSERT_TRUE(orvtest::waitFor([&] {
        thumbs.clear();
        for (QQuickItem* t : named(qobject_cast<QQuickItem*>(panel), "cardThumbnail"))
            if (t->isVisible())
                thumbs << t;
        if (thumbs.size() != 5)
            return false;
        for (QQuickItem* t : thumbs)
            if (t->property("pictureState").toString() == "loading" || t->property("pictureState").toString().isEmpty())
                return false;
        return true;
    }, 10000)) << thumbs.size();
    EXPECT_EQ(panel->property("autoDownloads").toInt(), 3);
    int asked = 0;
    for (QQuickItem* t : thumbs) {
        asked += t->property("requests").toInt();
        EXPECT_EQ(t->property("pictureState").toString(), "clickToPreview");
        EXPECT_EQ(t->property("failText").toString(), "Click to preview");
    }
    EXPECT_EQ(asked, 3);
    // A click asks for a card that was not fetched.
    QQuickItem* waiting = nullptr;
    for (QQuickItem* t : thumbs)
        if (t->property("requests").toInt() == 0)
            waiting = t;
    ASSERT_TRUE(waiting);
    eval(waiting, "request()");
    EXPECT_EQ(waiting->property("requests").toInt(), 1);
    ASSERT_TRUE(orvtest::waitFor([&] { return waiting->property("pictureState").toString() == "clickToPreview"; }, 10000));
    EXPECT_EQ(panel->property("autoDownloads").toInt(), 3);
    // A recording without a frame there reads "No Recordings"; other
    // failures, and answers for another time, leave the click.
    struct {
        QString answer;
        const char* state;
    } answers[] = {{"onSnapshotFail(channelID, timeMs + 1, 0xD1040200 | 0)", "clickToPreview"},
                   {"onSnapshotFail(channelID, timeMs, 0x80004005 | 0)", "clickToPreview"},
                   {"onSnapshotFail(channelID, timeMs, 0xD1040200 | 0)", "noRecordings"},
                   {"onSnapshotSuccess(channelID, timeMs, '/tmp/none.jpg')", "shown"}};
    for (const auto& a : answers) {
        eval(waiting, a.answer);
        EXPECT_EQ(waiting->property("pictureState").toString(), a.state) << a.answer.toStdString();
    }
    EXPECT_EQ(waiting->property("failText").toString(), "");
    EXPECT_EQ(waiting->property("source").toString(), "file:///tmp/none.jpg");
}

// The card menu: what it offers by the picture, the camera's rights, the
// event's level and the limits of playback tabs and pop-up views, and what
// its entries do (the clipboard, a saved preview named by server, camera
// and time, the host's requests).
TEST_F(AlarmPanel, CardMenuFollowsPictureLevelAndLimits)
{
    const qint64 t = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - 60000;
    ds()->addLog(channels[1], 0x20010001, t, 1);
    ds()->addLog(channels[2], 0x20010001, t + 1000, 2);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("count").toInt() == 2; }, 3000));
    const QString keys = "(function(log, pic) { return menuEntries(log, pic).map(function(e) { return e.key + "
                         "(e.enabled === false ? '-' : '') }).join(',') })";
    const QString warning = "alarmModel().getEventAt(1)", error = "alarmModel().getEventAt(0)";
    struct {
        const char* name;
        QString before;
        QString log;
        QString picture;
        QString keys;
    } cases[] = {
        {"a warning without a picture", "", warning, "", "copyLog,timestamp,export,playback,popup"},
        {"with a picture", "", warning, "/tmp/p.jpg", "save,copyImage,copyLog,timestamp,export,playback,popup"},
        {"an error: no playback, export or pop-up", "", error, "/tmp/p.jpg", "save,copyImage,copyLog,timestamp"},
        {"limits reached", "eventPlaybackCount = 8; popupViewCount = 10", warning, "",
         "copyLog,timestamp,export,playback-,popup-"},
    };
    QObject* scope = panel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eval(scope, "eventPlaybackCount = 0; popupViewCount = 0");
        if (!c.before.isEmpty())
            eval(scope, c.before);
        EXPECT_EQ(eval(scope, QStringLiteral("%1(%2, '%3')").arg(keys, c.log, c.picture))
                      .toString(),
                  c.keys);
    }
    QSignalSpy popups(panel, SIGNAL(popupView(QString, QVariant)));
    QSignalSpy stamps(panel, SIGNAL(addTimestamp(QString, QVariant)));
    QSignalSpy toasts(panel, SIGNAL(toast(QString)));
    EXPECT_FALSE(eval(scope, "runMenu('popup', alarmModel().getEventAt(1), '')").toBool());
    EXPECT_FALSE(eval(scope, "playCard(alarmModel().getEventAt(1))").toBool()) << "eight playback tabs open";
    eval(scope, "popupViewCount = 0; eventPlaybackCount = 0");
    EXPECT_TRUE(eval(scope, "runMenu('popup', alarmModel().getEventAt(1), '')").toBool());
    EXPECT_TRUE(eval(scope, "runMenu('timestamp', alarmModel().getEventAt(1), '')").toBool());
    ASSERT_EQ(popups.size(), 1);
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_EQ(stamps.at(0).at(0).toString(), channels[1]);
    EXPECT_EQ(stamps.at(0).at(1).toLongLong(), t);

    // The log's texts to the clipboard.
    EXPECT_TRUE(eval(scope, "runMenu('copyLog', alarmModel().getEventAt(1), '')").toBool());
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Motion Detection\n")) << text.toStdString();
    EXPECT_EQ(text.split('\n').size(), 4);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), "Copied the log to the Clipboard.");

    // The preview's name: no slash or full stop of the date is left.
    QArdunChannel* ch = ds()->getChannel(channels[1]);
    ASSERT_TRUE(ch);
    const QString format = eval(scope, "dataService.dateFormat").toString();
    const QString alias = eval(scope, "alarmModel().getEventAt(1).serverAliasName").toString();
    QString date = eval(scope, QStringLiteral("globalData.printTime(new Date(%1), dataService.dateFormat)").arg(t)).toString();
    date.replace('/', '-').replace('.', '-');
    const QString name = alias + "_Ch" + QString::number(ch->channelIndex() + 1) + "_" + ch->channelName() + "_" + date +
                         "_" + eval(scope, QStringLiteral("globalData.printTime(new Date(%1), 'hh-mm-ss')").arg(t)).toString() +
                         ".jpg";
    EXPECT_EQ(eval(scope, "previewFileName(alarmModel().getEventAt(1))").toString(), name);
    EXPECT_FALSE(date.contains('/')) << format.toStdString();
    EXPECT_FALSE(alias.isEmpty());

    // The picture saved into the client's snapshot folder, and copied with
    // its caption.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString file = dir.filePath("picture.jpg");
    ASSERT_TRUE(picture.save(file));
    ZoltSetting::instance()->setSnapshotTarget(0);
    ZoltSetting::instance()->setSnapshotTargetConfirm(false);
    ZoltSetting::instance()->setSnapshotClientPath(dir.path());
    EXPECT_TRUE(eval(scope, "runMenu('save', alarmModel().getEventAt(1), 'file://" + file + "')").toBool());
    EXPECT_TRUE(orvtest::waitFor([&] { return QFile::exists(dir.filePath(name)); }, 5000)) << name.toStdString();
    EXPECT_FALSE(QImage(dir.filePath(name)).isNull());
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(eval(scope, "runMenu('copyImage', alarmModel().getEventAt(1), 'file://" + file + "')").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return toasts.size() == 2; }, 5000));
    EXPECT_EQ(toasts.at(1).at(0).toString(), "Copied the image to the Clipboard.");
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    // Where a preview goes: the client or the server folder by the setting;
    // asked for ("") when the setting says so or the folder is empty.
    struct {
        int target;
        bool confirm;
        QString client, server, folder;
    } folders[] = {{0, false, "/c", "/s", "/c"}, {1, false, "/c", "/s", "/s"}, {1, false, "/c", "", ""},
                   {0, true, "/c", "/s", ""}};
    for (const auto& f : folders) {
        ZoltSetting::instance()->setSnapshotTarget(f.target);
        ZoltSetting::instance()->setSnapshotTargetConfirm(f.confirm);
        ZoltSetting::instance()->setSnapshotClientPath(f.client);
        ZoltSetting::instance()->setSnapshotServerPath(f.server);
        EXPECT_EQ(eval(scope, "previewFolder()").toString(), f.folder) << f.target << f.confirm;
    }
    ZoltSetting::instance()->setSnapshotTarget(0);
    ZoltSetting::instance()->setSnapshotTargetConfirm(false);
    ZoltSetting::instance()->setSnapshotClientPath(QString());
    ZoltSetting::instance()->setSnapshotServerPath(QString());
}

// With quick rules offered and none set up, the empty list's button leads
// to the event settings; once a quick rule exists it searches again.
TEST_F(AlarmPanel, NoQuickRuleLeadsToTheEventSettings)
{
    ASSERT_TRUE(panel->property("quickRuleSupport").toBool());
    g_sim->control("DELETE", "/event-rules");
    const int before = panel->property("ruleQueries").toInt();
    eval(panel, "queryQuickRules()");
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("goToSettings").toBool(); }, 5000));
    orvtest::pump(50);
    QQuickItem* text = orvtest::itemInTree(qobject_cast<QQuickItem*>(panel), "alarmSearchText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), "Go to Event Settings");
    eval(panel, "searchEarlier()");
    EXPECT_EQ(frame->property("settingsOpened").toInt(), 1);
    EXPECT_TRUE(frame->property("eventTabs").toStringList().isEmpty());
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"rules": [{"channel": "%1", "event": %2}]})").arg(channels[0]).arg(0x20010001)
                       .toStdString());
    eval(panel, "queryQuickRules()");
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("rulesRead").toInt() == before + 2; }, 5000));
    EXPECT_EQ(text->property("text").toString(), "Search");
    EXPECT_EQ(panel->property("ruleQueries").toInt(), before + 2);
    g_sim->control("DELETE", "/event-rules");
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "search_eventtab_test";
    session.scenario = "demo";
    // The server offers quick event rules (the alarm panel's way to the
    // event settings).
    session.signIn = [](orvsim::Simulator& sim) {
        sim.control("POST", "/server-fields",
                    R"({"fields": {"client_capability": {"EVENTRULEQUICKMOD": {"CLIENT_ENABLED": true}}}})");
        return orvtest::signInDataService(sim.httpPort(), 4);
    };
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
