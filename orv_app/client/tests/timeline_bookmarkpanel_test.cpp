// The "Timestamp Search" panel offscreen over a data service signed in to the
// simulator's bookmark scenario (120 bookmarks on Front, 30 on Back): the
// bookmark control's search for every bookmark, its pages, repeat, clearing
// and removal as the panel drives them, the panel's texts by search status,
// its order, thumbnails, clipboard copy and "More" menu by the user's rights.
// The program runs twice: as a viewer (no administrator) and as the
// administrator (ORV_PANEL_USER=admin). Also here: bookmark answers of
// several cameras that reach the data service together are all kept.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "settings/treemodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

using namespace paneltest;

// The scenario's bookmark i of a camera is at 1700000000 + 60 i.
constexpr qint64 kMarks = 1700000000;
// The 150 bookmarks fill exactly three pages of 50, and the paging test counts on that. kPage is
// also how searchesAsked() recognises a request, so it has to equal the limit that the panel's
// search sends.
constexpr int kFront = 120, kBack = 30, kPage = 50;

// Read on each call, both for the sign-in and for the expectations, so the two agree within a run.
// Unset or any value other than "admin" means the viewer.
bool asAdmin()
{
    return qEnvironmentVariable("ORV_PANEL_USER") == QLatin1String("admin");
}

QArdunSearchManager* manager()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager());
}

// The control belongs to the data service's search manager and outlives each panel, so results and
// status left by one test would show up in the next. The fixture clears it before and after every
// test for that reason.
QArdunMetaDataControl* control()
{
    return manager()->bookmarkControl();
}

// Metadata searches the simulator was asked (type 6, action 6000, a search
// of the bookmark source over several cameras).
int searchesAsked()
{
    // The simulator's list also holds requests made by earlier tests, so the number means little
    // by itself. Callers take it before an action and compare the difference.
    const QJsonArray lines =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array();
    int n = 0;
    for (const QJsonValue& line : lines) {
        const QJsonObject o = line.toObject();
        if (o.value("type").toInt() != 6 || o.value("action").toInt() != 6000)
            continue;
        // The request body is JSON kept as a string inside the JSON line, hence the second parse.
        // Missing keys give empty objects and a limit of 0, so a request of another shape is
        // passed over without an error.
        const QJsonObject input = QJsonDocument::fromJson(o.value("text").toString().toUtf8())
                                      .object()["server"]
                                      .toObject()["notice_reason"]
                                      .toObject()["input"]
                                      .toObject();
        if (input["limit"].toInt() == kPage)
            ++n;
    }
    return n;
}

class Panel : public ::testing::Test {
protected:
    // The order matters: warnings are connected before the component is created, so those raised
    // during creation are caught, and the control is emptied first so the panel starts without
    // results. A failed ASSERT here skips the test body, but TearDown() still runs.
    void SetUp() override
    {
        // The panel's own scripts and bindings run without errors.
        warningsSeen = QObject::connect(g_program.engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            // The comparison is case-sensitive, so warnings from the wrapper below, whose URL says
            // "bookmarkpanel_test", do not count; a URL has to contain "BookmarkPanel".
            for (const QQmlError& e : list)
                if (e.url().toString().contains(QLatin1String("BookmarkPanel")))
                    panelWarnings << e.toString();
        });
        control()->removeAllSearchResult();
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                          "Window { width: 360; height: 700; visible: true\n"
                          "  property alias panel: panel\n"
                          "  BookmarkPanel { id: panel; height: parent.height } }",
                          QUrl("qrc:/bookmarkpanel_test.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // The window owns the panel, so this plain pointer is valid only until TearDown() resets
        // the window.
        panel = qobject_cast<QQuickItem*>(window->property("panel").value<QObject*>());
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, with the warnings still connected, so errors raised while the panel
    // is destroyed fail the test too. The connection must then be cut because its lambda holds
    // this fixture, while the engine lives on. The Center login flag and the results sit in the
    // data service and are reset for the next test.
    void TearDown() override
    {
        window.reset();
        orvtest::pump(20);
        QObject::disconnect(warningsSeen);
        EXPECT_TRUE(panelWarnings.isEmpty()) << panelWarnings.join(QLatin1Char('\n')).toStdString();
        ds()->setIsFederate(false);
        control()->removeAllSearchResult();
    }
    QQuickItem* item(const char* name) const { return orvtest::itemInTree(panel, QString::fromLatin1(name)); }
    // A missing item gives "<no name>" with the name filled in, so a failed comparison tells which
    // item was not found and no null pointer is followed.
    QString text(const char* name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // False for a hidden item and equally for one that does not exist. isVisible() takes the
    // parents into account, so an item inside a hidden area counts as not shown.
    bool shown(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    void click(QQuickItem* item, bool twice = false)
    {
        ASSERT_TRUE(item);
        // The bar's row places a button that just became visible on the next polish.
        const QPointer<QQuickItem> target(item);
        // Events run before the position is taken, because the layout may still move the item.
        // They may also destroy it, as when a list rebuilds its rows, and the QPointer then turns
        // null and the test fails cleanly.
        orvtest::pump(30);
        ASSERT_TRUE(target) << "gone before the click";
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        if (twice)
            QTest::mouseDClick(window.get(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
    }
    // The panel's own sorted list, which can differ in order from the control's model: a result at
    // row 0 of the model may be the last one here.
    QVariantList results() const { return panel->property("results").toList(); }
    // The list's rows from top to bottom.
    std::vector<QQuickItem*> rows() const
    {
        // A ListView creates items only for the rows in or near its visible part, so expect fewer
        // rows than results(). Its content item also has other children, hence the name prefix,
        // and child order is not screen order, hence the sort by y. The pointers last only as long
        // as the view keeps those rows.
        std::vector<QQuickItem*> out;
        QQuickItem* list = item("bookmarkResultList");
        if (!list)
            return out;
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* c : content->childItems())
            if (c->objectName().startsWith(QLatin1String("bookmarkResult_")))
                out.push_back(c);
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return out;
    }
    // Every bookmark through the panel's own button.
    void searchAll()
    {
        // A fatal failure only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(shown("bookmarkSearchAllButton"));
        click(item("bookmarkSearchAllButton"));
        // Finished here means that the first page is in: 50 of the 150 bookmarks. The remaining
        // ones are fetched only when the list is scrolled to its end.
        ASSERT_TRUE(orvtest::waitFor([&] {
            return control()->searchStatus() == QArdunSearchBaseControl::Finished && results().size() == kPage;
        })) << int(control()->searchStatus()) << " " << results().size();
    }
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* panel = nullptr;
    QMetaObject::Connection warningsSeen;
    QStringList panelWarnings;
};

TEST_F(Panel, TextsFollowTheSearchStatus)
{
    // The width follows the host's wish within 150 to 400: 100 becomes 150, 1000 becomes 400, and
    // 300 stays as it is.
    panel->setProperty("preferredWidth", 100);
    EXPECT_EQ(150, panel->width()) << "at least 150 wide in a narrow host";
    panel->setProperty("preferredWidth", 1000);
    EXPECT_EQ(400, panel->width());
    panel->setProperty("preferredWidth", 300);
    EXPECT_EQ(300, panel->width());

    EXPECT_EQ(QString("Timestamp Search"), text("bookmarkPanelTitle"));
    struct Case {
        QArdunSearchBaseControl::SearchStatus status;
        const char* title;
        const char* line;
        bool bar;
    };
    // Searching has to stay last: the loop leaves the control in that status with the title at
    // "Searching.", which is where the check of the growing dots picks up.
    const Case cases[] = {
        {QArdunSearchBaseControl::NotStart, "No available data.",
         "Click the timestamp button in the time navigator to add timestamps.", false},
        {QArdunSearchBaseControl::Finished, "No available data.", "Try other keywords.", true},
        {QArdunSearchBaseControl::Timeout, "No available data.",
         "This search will take a long time to complete. Please make your search criteria more precise.", true},
        {QArdunSearchBaseControl::Searching, "Searching.",
         "Click the timestamp button in the time navigator to add timestamps.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        // The status is set directly instead of through a search, so the result list stays empty
        // and every case shows the info area.
        control()->setSearchStatus(c.status);
        EXPECT_TRUE(shown("bookmarkInfoArea"));
        EXPECT_EQ(QString(c.title), text("bookmarkInfoTitle"));
        EXPECT_EQ(QString(c.line), text("bookmarkInfoText"));
        EXPECT_EQ(c.bar, shown("bookmarkTotalText"));
        EXPECT_TRUE(shown("bookmarkSearchAllButton")) << "without results, the search for all of them";
        EXPECT_EQ(c.status == QArdunSearchBaseControl::Searching, shown("bookmarkSearchingIcon"));
    }
    // The dots grow every second and start over after three; the picture
    // turns every 200 ms.
    QQuickItem* icon = item("bookmarkSearchingIcon");
    ASSERT_TRUE(icon);
    const QVariant frame = icon->parentItem()->property("frame");
    // Each step waits up to 1500 ms for a change due every second. The sequence starts at two dots
    // because one dot was already checked in the loop.
    for (const char* next : {"Searching..", "Searching...", "Searching."})
        EXPECT_TRUE(orvtest::waitFor([&] { return text("bookmarkInfoTitle") == QLatin1String(next); }, 1500)) << next;
    EXPECT_NE(frame, icon->parentItem()->property("frame"));

    // A search that gets no answer ends as timed out, and the search for
    // every bookmark can start again.
    panel->setProperty("searchTimeoutMs", 300);
    // The loop left the status at Searching. Going through NotStart makes the next line a real
    // change into Searching, with the 300 ms limit already in place.
    control()->setSearchStatus(QArdunSearchBaseControl::NotStart);
    control()->setSearchStatus(QArdunSearchBaseControl::Searching);
    EXPECT_FALSE(item("bookmarkSearchAllButton")->isEnabled());
    EXPECT_TRUE(orvtest::waitFor([&] { return control()->searchStatus() == QArdunSearchBaseControl::Timeout; }, 2000));
    EXPECT_TRUE(item("bookmarkSearchAllButton")->isEnabled());
    EXPECT_EQ(QString("This search will take a long time. Try specifying more search criteria to narrow the scope of "
                      "your search."),
              text("bookmarkTotalText"));
    // A finished search with no results shows a total of 0 but offers neither refresh nor clear;
    // those two appear once there are results.
    control()->setSearchStatus(QArdunSearchBaseControl::Finished);
    EXPECT_EQ(QString("Total results: 0"), text("bookmarkTotalText"));
    EXPECT_TRUE(shown("bookmarkSearchAllButton")) << "without results, the search for all of them";
    EXPECT_FALSE(shown("bookmarkRefreshButton"));
    EXPECT_FALSE(shown("bookmarkClearButton"));
}

TEST_F(Panel, NewestFirstAndTheEndOfTheListFetchesTheNextPage)
{
    const int asked = searchesAsked();
    ASSERT_NO_FATAL_FAILURE(searchAll());
    // The total is the server's count of 150, although only the first 50 are loaded at this point.
    EXPECT_EQ(QString("Total results: %1").arg(kFront + kBack), text("bookmarkTotalText"));
    EXPECT_EQ(asked + 1, searchesAsked());
    EXPECT_EQ(3, int(manager()->searchType())) << "the answers go to the bookmark control";
    EXPECT_TRUE(shown("bookmarkRefreshButton"));
    EXPECT_TRUE(shown("bookmarkClearButton"));
    EXPECT_FALSE(shown("bookmarkSearchAllButton"));
    EXPECT_FALSE(shown("bookmarkInfoArea"));

    // An older result put on top of the model still shows last.
    control()->addMetaData("generic-1", idOf("Back"), "Door sensor", "GENERIC", "Opened", (kMarks - 3600) * 1000,
                           "");
    ASSERT_TRUE(orvtest::waitFor([&] { return results().size() == kPage + 1; }));
    EXPECT_EQ(QString("generic-1"), control()->metaDataModel()->itemAt(0).value<QObject*>()->property("guid"));
    // Starts at the largest value so the first result passes. Equal times are allowed because
    // bookmark i of Front and of Back share the time 1700000000 + 60 i for i below 30. The newest
    // is Front's number 119, at 1700007140.
    qlonglong previous = std::numeric_limits<qlonglong>::max();
    for (const QVariant& v : results()) {
        const qlonglong t = v.value<QObject*>()->property("timestamp").toLongLong();
        EXPECT_LE(t, previous) << "newest first";
        previous = t;
    }
    EXPECT_EQ(QString("generic-1"), results().last().value<QObject*>()->property("guid").toString());

    // The top row: name, type and time of the newest bookmark.
    const std::vector<QQuickItem*> top = rows();
    ASSERT_FALSE(top.empty());
    QObject* newest = results().first().value<QObject*>();
    EXPECT_EQ(newest->property("content").toString(),
              orvtest::itemInTree(top.front(), "bookmarkResultName")->property("text").toString());
    EXPECT_EQ(QString("Timestamp"), orvtest::itemInTree(top.front(), "bookmarkResultType")->property("text").toString());
    // The expected text is built with the application's own formatting and date format, so the
    // check does not depend on the machine's time zone.
    EXPECT_EQ(GlobalData::instance()->printTime(QDateTime::fromMSecsSinceEpoch(newest->property("timestamp").toLongLong()),
                                                QStringLiteral("%1 hh:mm:ss").arg(ds()->dateFormat())),
              orvtest::itemInTree(top.front(), "bookmarkResultTime")->property("text").toString());

    // Scrolled to the end: the next page, until the server has no more.
    QQuickItem* list = item("bookmarkResultList");
    ASSERT_TRUE(list);
    // Page 2 brings the list to 101 entries and page 3 to 151, the extra one being the generic
    // result. Each page costs one more request, and the total stays at 150.
    for (int page = 2; page <= 3; ++page) {
        SCOPED_TRACE(page);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ASSERT_TRUE(orvtest::waitFor([&] { return results().size() == page * kPage + 1; })) << results().size();
        EXPECT_EQ(asked + page, searchesAsked());
        EXPECT_EQ(kFront + kBack, control()->smartSearchTotalCount());
    }
    // Leaving the end and coming back gives the panel a fresh reason to fetch. The 500 ms allow
    // time for a request that must not come.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    orvtest::pump(50);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    orvtest::pump(500);
    EXPECT_EQ(asked + 3, searchesAsked()) << "nothing more to fetch";
    EXPECT_EQ(kFront + kBack + 1, int(results().size()));
}

TEST_F(Panel, RefreshAndClearAll)
{
    ASSERT_NO_FATAL_FAILURE(searchAll());
    // Kept only to compare addresses after the refresh, which may destroy the object, so its guid
    // is read now and the pointer is not followed again.
    QObject* before = results().first().value<QObject*>();
    const QString guid = before->property("guid").toString();
    QList<int> statuses;
    // Finished with 50 results already holds before the click, so the wait below cannot prove that
    // a search ran. The recorded statuses do: exactly one Searching followed by one Finished.
    const QMetaObject::Connection seen = QObject::connect(control(), &QArdunSearchBaseControl::searchStatusChanged,
                                                          [&] { statuses << int(control()->searchStatus()); });
    click(item("bookmarkRefreshButton"));
    ASSERT_TRUE(orvtest::waitFor([&] {
        return control()->searchStatus() == QArdunSearchBaseControl::Finished && results().size() == kPage;
    }));
    QObject::disconnect(seen);
    EXPECT_EQ((QList<int>{QArdunSearchBaseControl::Searching, QArdunSearchBaseControl::Finished}), statuses);
    EXPECT_NE(before, results().first().value<QObject*>()) << "listed anew";
    EXPECT_EQ(guid, results().first().value<QObject*>()->property("guid").toString());
    EXPECT_EQ(QString("Total results: %1").arg(kFront + kBack), text("bookmarkTotalText"));

    click(item("bookmarkClearButton"));
    EXPECT_TRUE(orvtest::waitFor([&] { return results().isEmpty(); }));
    // Clearing returns the control to NotStart, not to Finished with no results, so the total text
    // disappears as well.
    EXPECT_EQ(QArdunSearchBaseControl::NotStart, control()->searchStatus());
    EXPECT_EQ(0, control()->metaDataModel()->rowCount());
    EXPECT_EQ(QString("No available data."), text("bookmarkInfoTitle"));
    EXPECT_TRUE(shown("bookmarkSearchAllButton"));
    EXPECT_FALSE(shown("bookmarkTotalText"));

    // Nothing searched: a repeat has nothing to repeat.
    const int asked = searchesAsked();
    control()->requeryMetaData();
    orvtest::pump(300);
    EXPECT_EQ(QArdunSearchBaseControl::NotStart, control()->searchStatus());
    EXPECT_EQ(asked, searchesAsked());
}

// A screen that starts a search brings the right panel's result tab of the
// search's kind forward. The logistics tab is not shown here (this server
// offers no logistics service), so its search leaves the face tab in front.
TEST(RightPanel, StartedSearchBringsItsResultTabForward)
{
    // Created without a window, since only the currentTab property is read and nothing needs to be
    // drawn or clicked.
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport \"qrc:/\"\nRightPanel { height: 600 }", QUrl("qrc:/rightpanel_test.qml"));
    std::unique_ptr<QObject> panel(component.create());
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    // The search manager is shared with the other tests, so its search type is put back at the
    // end.
    const QArdunSearchManager::SearchType before = manager()->searchType();
    // The order of the cases matters, as two of them expect the tab to stay where the case before
    // left it: VdMetaDataSearch keeps "face" and NoSearch keeps "bookmark".
    struct Case {
        QArdunSearchManager::SearchType type;
        const char* tab;
    } cases[] = {{QArdunSearchManager::MetaDataSearch, "meta"},   {QArdunSearchManager::LicensePlateSearch, "alpr"},
                 {QArdunSearchManager::FaceSearch, "face"},       {QArdunSearchManager::VdMetaDataSearch, "face"},
                 {QArdunSearchManager::Bookmark, "bookmark"},     {QArdunSearchManager::NoSearch, "bookmark"}};
    for (const Case& c : cases) {
        manager()->setSearchType(c.type);
        emit manager()->startQuery();
        EXPECT_EQ(c.tab, panel->property("currentTab").toString().toStdString()) << int(c.type);
    }
    manager()->setSearchType(before);
}

// The simulator has no recordings at the bookmarks' times: every thumbnail
// says so. A double click copies name, time and content.
TEST_F(Panel, ThumbnailsAndClipboard)
{
    ASSERT_NO_FATAL_FAILURE(searchAll());
    std::vector<QQuickItem*> shownRows;
    // The rows are fetched again on every try because the list may rebuild them while waiting.
    // Only the top row is checked.
    ASSERT_TRUE(orvtest::waitFor([&] {
        shownRows = rows();
        return !shownRows.empty() && orvtest::itemInTree(shownRows.front(), "bookmarkNoRecordings")->isVisible();
    }, 20000));
    EXPECT_EQ(QString("No Recordings"),
              orvtest::itemInTree(shownRows.front(), "bookmarkNoRecordings")->property("text").toString());
    EXPECT_TRUE(shownRows.front()->property("thumbnailPath").toString().isEmpty());

    // Emptied first so that text left from before cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QObject* first = results().first().value<QObject*>();
    click(shownRows.front(), true);
    const QString expected =
        first->property("content").toString() + "\n" +
        GlobalData::instance()->printTime(QDateTime::fromMSecsSinceEpoch(first->property("timestamp").toLongLong()),
                                          QStringLiteral("%1 hh:mm:ss").arg(ds()->dateFormat())) +
        "\n" + first->property("description").toString();
    EXPECT_TRUE(orvtest::waitFor([&] { return QGuiApplication::clipboard()->text() == expected; }))
        << QGuiApplication::clipboard()->text().toStdString();
}

// "More": export with the export right, "Delete Timestamp" for bookmarks
// only for administrators, "Timestamp" for other entries outside a Center
// login; no menu without the playback right.
TEST_F(Panel, MoreMenuFollowsTheRights)
{
    ASSERT_NO_FATAL_FAILURE(searchAll());
    // Every expectation below branches on asAdmin(), so the test stops here if the signed-in
    // user's rights do not match the environment variable.
    ASSERT_EQ(asAdmin(), ds()->accessright()->isAdminGroup());
    // Two entries that are not bookmarks and differ only in guid and camera: the viewer may play
    // back Back but not Side.
    control()->addMetaData("generic-2", idOf("Back"), "Door sensor", "GENERIC", "Opened", kMarks * 1000, "");
    control()->addMetaData("generic-3", idOf("Side"), "Door sensor", "GENERIC", "Opened", kMarks * 1000, "");
    QObject* bookmark = results().first().value<QObject*>();
    QObject* generic = control()->item("generic-2");
    QObject* unwatched = control()->item("generic-3");
    // QML functions take and return QVariant, hence the wrapping. Only the texts are compared, in
    // menu order, and that order counts because the menu reports a choice by its index.
    auto entries = [&](QObject* result) {
        QVariant v;
        QMetaObject::invokeMethod(panel, "moreEntries", Q_RETURN_ARG(QVariant, v), Q_ARG(QVariant, QVariant::fromValue(result)));
        QStringList texts;
        for (const QVariant& e : v.toList())
            texts << e.toMap().value("text").toString();
        return texts;
    };
    EXPECT_EQ(asAdmin() ? QStringList({"Export Recordings", "Delete Timestamp"}) : QStringList({"Export Recordings"}),
              entries(bookmark));
    EXPECT_EQ(QStringList({"Export Recordings", "Timestamp"}), entries(generic));
    EXPECT_EQ(asAdmin() ? QStringList({"Export Recordings", "Timestamp"}) : QStringList(), entries(unwatched))
        << "the viewer may not play Side back";
    ds()->setIsFederate(true);
    EXPECT_EQ(QStringList({"Export Recordings"}), entries(generic)) << "Center login";
    ds()->setIsFederate(false);

    // The row's button opens the menu with those entries.
    orvtest::pump(50);
    // The top row belongs to results().first(), the same bookmark whose entries were checked
    // above, so the menu's size can be compared with them.
    std::vector<QQuickItem*> top = rows();
    ASSERT_FALSE(top.empty());
    click(orvtest::itemInTree(top.front(), "bookmarkMore"));
    // A popup need not be an item in the window's tree, so the panel's object children are
    // searched as well.
    QObject* menu = orvtest::itemInTree(window->contentItem(), "bookmarkMoreMenu");
    if (!menu)
        menu = panel->findChild<QObject*>("bookmarkMoreMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(orvtest::waitFor([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(entries(bookmark).size(), menu->property("model").toList().size());
    if (!asAdmin())
        return;

    // "Delete Timestamp": gone from the list and from the server.
    const QString guid = bookmark->property("guid").toString();
    // Index 1 is "Delete Timestamp" in the administrator's entries for a bookmark. The control
    // must drop the entry at once, while the panel's list and the server are given time to follow.
    QMetaObject::invokeMethod(menu, "triggered", Q_ARG(int, 1));
    EXPECT_EQ(nullptr, control()->item(guid));
    EXPECT_TRUE(orvtest::waitFor([&] {
        const QVariantList now = results();
        return std::none_of(now.cbegin(), now.cend(),
                            [&](const QVariant& v) { return v.value<QObject*>()->property("guid") == guid; });
    }));
    const auto onServer = [&] {
        const QJsonObject st =
            QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops"))).object();
        return st["resources"].toObject()["nvr1"].toObject()["metadata"].toObject().contains(guid);
    };
    EXPECT_TRUE(orvtest::waitFor([&] { return !onServer(); })) << "the server still holds it";
}

// Bookmark answers for several cameras that reach the data service before
// its GUI thread runs are each kept: every camera gets all its pages.
TEST(BookmarkCache, AnswersOfSeveralCamerasArrivingTogetherAreAllKept)
{
    // Stands in for a timeline as the user of each channel. The channels outlive the test, so
    // every increment is matched below by a decrement with the same object.
    QObject user;
    for (QArdunChannel* ch : ds()->channelTable())
        ch->incTimelineUserCount(&user);
    // Milliseconds, one day to either side of kMarks. The latest bookmark is 7140 seconds after
    // it, so the range covers all of them.
    const qint64 start = (kMarks - 86400) * 1000, end = (kMarks + 86400) * 1000;
    ds()->queryAllBookmarkInfo(start, end);
    // The answers arrive on the session's thread meanwhile.
    QThread::msleep(1500);
    // The sleep kept the GUI thread from handling anything, so the answers have piled up, and this
    // wait is the first to process them. Pumping events during the sleep would take them one at a
    // time and miss the case under test.
    EXPECT_TRUE(orvtest::waitFor([&] {
        return ds()->bookmarkCount(idOf("Front")) == kFront && ds()->bookmarkCount(idOf("Back")) == kBack;
    })) << ds()->bookmarkCount(idOf("Front")) << " and " << ds()->bookmarkCount(idOf("Back"));
    for (QArdunChannel* ch : ds()->channelTable())
        ch->decTimelineUserCount(&user);
}

} // namespace

int main(int argc, char** argv)
{
    // The session keeps only a pointer into this string, so it has to live until runPanelTests()
    // returns.
    const std::string scenario = qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() +
                                 "/orv_app/client/tests/fixtures/timeline/bookmarkpanel.json";
    orvtest::PanelSession session;
    session.name = "timeline_bookmarkpanel_test";
    session.scenario = scenario.c_str();
    session.signIn = [](orvsim::Simulator& sim) {
        const char* user = asAdmin() ? "admin" : "viewer";
        return orvtest::signInDataService(sim.httpPort(), 3, user, user);
    };
    // The access rights are tested for null before they are used, so the order of the conditions
    // matters. Side's id and Front's channel right are required because the menu test adds an
    // entry for Side and the bookmarks need their cameras' rights.
    session.ready = [] {
        return ds()->quickDataReady() && !idOf("Side").isEmpty() && ds()->accessright() &&
               ds()->accessright()->getArdunChannelRight(idOf("Front")) &&
               ds()->accessright()->hasAnyLogManagementRight();
    };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
