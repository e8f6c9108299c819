// Bookmarks on the timeline offscreen over a data service signed in to the
// simulator's timeline scenario as a user with the bookmark right on one
// camera: the cache of a full bookmark query, markers placed at their times
// and shown only with the right, channel switches, hover and hit tests, the
// context menu and the editor, the server's change notices (add, edit,
// delete), and a container replaced by another that keeps getting updates.
#undef QT_WIDGETS_LIB

#include "bookmarknotice_testsupport.h"
#include "panel_testsupport.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "timeline/bookmarkcontainer.h"
#include "timeline/bookmarkdatacontrol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using namespace paneltest;

// The scenario's bookmarks i of a camera are at 1700000000 + 60 i; the
// window shows an hour with them in its middle on 1000 pixels.
constexpr qint64 kMarks = 1700000000;
constexpr qint64 kWindow = kMarks - 1800;
CZoltBookmarkDataControl* control()
{
    return CZoltBookmarkDataControl::instance();
}

// A change notice of the server: retrive 0 added, 2 changed, 1 removed.
void pushBookmark(const QString& channel, const QString& guid, int retrive, qint64 utc, const QString& name)
{
    const QJsonObject record{
        {"oid", guid},
        {"type", "BOOKMARK"},
        {"utc_time", QString::number(utc)},
        {"timezone", "UTC"},
        {"retrive", retrive},
        {"channel_guid_list", QJsonArray{QJsonObject{{"guid", channel}, {"channel_index", 1}, {"channel_name", "Merge"}}}},
        {"metadata", QJsonObject{{"Name", name}, {"Description", "pushed"}}}};
    orvtest::pushBookmarkNotice(*g_sim, record);
}

class Bookmarks : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { window.reset(); }
    void open()
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                          "Window { width: 1000; height: 60; visible: true\n"
                          "  property alias line: line\n"
                          "  BookmarkLine { id: line; width: 1000; height: 22; showAllBookmark: false } }",
                          QUrl("qrc:/bookmarks_test.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        line = qobject_cast<ZoltBookmarkContainer*>(window->property("line").value<QObject*>());
        ASSERT_TRUE(line);
        merge = idOf("Merge");
        overlap = idOf("Overlap");
        for (QArdunChannel* ch : ds()->channelTable())
            ch->incTimelineUserCount(line);
        line->setChannelID(merge);
        line->setStartTime(kWindow);
        line->setStartPos(0);
        line->setEndPos(3600);
        line->setDisplayRange(3600);
    }
    // A full bookmark query of a range not asked before (a repeated range
    // resumes its paging instead): the cache is rebuilt and marked anew.
    void fullUpdate()
    {
        static qint64 end = kMarks + 100000;
        ++end;
        QSignalSpy all(ds(), &ZoltDataService::bookmarkAllDataChanged);
        // One camera after the other: the data service keeps one bookmark
        // answer at a time, and answers of two cameras that arrive together
        // lose the first.
        for (const QString& id : {overlap, merge}) {
            ds()->queryBookmarkInfo(id, (kMarks - 100000) * 1000, end * 1000);
            ASSERT_TRUE(orvtest::waitFor([&] { return ds()->bookmarkCount(id) > 0; }));
        }
        ASSERT_TRUE(orvtest::waitFor([&] { return shown().size() == 3; }))
            << shown().size() << " shown, " << all.count() << " full updates, " << ds()->bookmarkCount(merge)
            << " cached by the data service, " << markers().size() << " markers";
    }
    // The container's markers by guid.
    std::map<QString, QQuickItem*> markers() const
    {
        std::map<QString, QQuickItem*> out;
        for (QQuickItem* child : line->childItems())
            if (child->property("guid").isValid() && !child->property("guid").toString().isEmpty())
                out[child->property("guid").toString()] = child;
        return out;
    }
    std::vector<int> shown() const
    {
        std::vector<int> xs;
        for (const auto& [guid, item] : markers())
            if (item->isVisible())
                xs.push_back(int(item->x()));
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    QQuickItem* markerNamed(const QString& name) const
    {
        for (const auto& [guid, item] : markers())
            if (item->property("name").toString() == name && item->property("channelID").toString() == merge)
                return item;
        return nullptr;
    }
    std::unique_ptr<QQuickWindow> window;
    ZoltBookmarkContainer* line = nullptr;
    QString merge, overlap;
};

TEST_F(Bookmarks, FullQueryPlacesTheMarkersOfTheRightfulChannel)
{
    ASSERT_NO_FATAL_FAILURE(fullUpdate());
    EXPECT_EQ((std::vector<int>{495, 511, 528}), shown()) << "1000 x (1800 + 60 i) / 3600 - 11 / 2";
    CZoltBookmarkDataControl::ChannelEntries entries;
    ASSERT_TRUE(control()->GetChannelBookmarkData(merge, entries));
    ASSERT_EQ(3, entries.size());
    for (const BookmarkEntry& e : std::as_const(entries))
        EXPECT_EQ(kMarks + 60 * e.name.mid(5).toInt(), e.bookmarkTime.toSecsSinceEpoch()) << e.name.toStdString();
    ASSERT_TRUE(control()->GetChannelBookmarkData(overlap, entries)) << "cached without the right";
    ASSERT_EQ(1, entries.size());
    EXPECT_FALSE(entries.first().item && entries.first().item->property("visible").toBool());

    line->setChannelID(overlap);
    EXPECT_TRUE(shown().empty()) << "the other channel's markers hidden; no bookmark right on this one";
    line->setChannelID(merge);
    EXPECT_EQ(3u, shown().size());

    // Without a window start nothing is placed.
    line->setStartTime(0);
    line->setStartPos(600);
    EXPECT_EQ((std::vector<int>{495, 511, 528}), shown());
    line->setStartTime(kWindow);
    EXPECT_EQ((std::vector<int>{328, 345, 361}), shown()) << "moved with the window";
}

TEST_F(Bookmarks, HoverHitTestMenuAndEditor)
{
    ASSERT_NO_FATAL_FAILURE(fullUpdate());
    QQuickItem* first = markerNamed("Mark 0");
    ASSERT_TRUE(first);
    QSignalSpy hovered(line, &ZoltBookmarkContainer::hoveredBookmarkChanged);
    line->onPositionChanged(500, 10);
    EXPECT_EQ(first, line->hoveredBookmark());
    line->onPositionChanged(700, 10);
    EXPECT_EQ(nullptr, line->hoveredBookmark());
    line->onPositionChanged(500, 10);
    EXPECT_EQ(3, hovered.count());
    line->setStartPos(60);
    EXPECT_EQ(nullptr, line->hoveredBookmark()) << "the hovered marker moved";
    line->setStartPos(0);

    QObject* menu = orvtest::itemInTree(window->contentItem(), "bookmarkContextMenu");
    if (!menu)
        menu = line->findChild<QObject*>("bookmarkContextMenu");
    ASSERT_TRUE(menu);
    line->onRightBtnClick(700, 10);
    EXPECT_FALSE(menu->property("opened").toBool()) << "no marker under the mouse";
    line->onRightBtnClick(500, 10);
    EXPECT_TRUE(menu->property("opened").toBool());
    QMetaObject::invokeMethod(menu, "close");

    // The editor shows the bookmark; OK changes only the cached entry.
    line->onDoubleClick(500, 10);
    QQuickWindow* editor = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->objectName() == "bookmarkEditDialog" && w->isVisible())
                editor = qobject_cast<QQuickWindow*>(w);
        return editor != nullptr;
    }));
    EXPECT_EQ(QString("Mark 0"), editor->property("titleName").toString());
    editor->setProperty("titleName", "Front door");
    editor->setProperty("descriptionText", "Delivery");
    QObject* ok = orvtest::itemInTree(editor->contentItem(), "okButton");
    ASSERT_TRUE(ok);
    QMetaObject::invokeMethod(ok, "clicked");
    const QString guid = first->property("guid").toString();
    BookmarkEntry* entry = control()->GetBookmarkData(merge, guid);
    ASSERT_TRUE(entry);
    EXPECT_EQ(QString("Front door"), entry->name);
    EXPECT_EQ(QString("Delivery"), entry->description);
    EXPECT_EQ(QString("Mark 0"), first->property("name").toString()) << "the marker keeps its own";
    EXPECT_FALSE(editor->isVisible());

    // The hovered bookmark removed on the server: no longer hovered.
    line->onPositionChanged(500, 10);
    ASSERT_EQ(first, line->hoveredBookmark());
    pushBookmark(merge, guid, 1, kMarks, "Mark 0");
    EXPECT_TRUE(orvtest::waitFor([&] { return line->hoveredBookmark() == nullptr; }));
    EXPECT_EQ(nullptr, control()->GetBookmarkData(merge, guid));
    EXPECT_TRUE(orvtest::waitFor([&] { return shown() == std::vector<int>{511, 528}; }));

    // "Delete Timestamp" from the context menu: gone from the cache at once
    // and asked of the server.
    QQuickItem* third = markerNamed("Mark 2");
    ASSERT_TRUE(third);
    const QString thirdGuid = third->property("guid").toString();
    line->onRightBtnClick(int(third->x()) + 5, 10);
    ASSERT_TRUE(menu->property("opened").toBool());
    QMetaObject::invokeMethod(menu, "triggered", Q_ARG(int, 0));
    EXPECT_EQ(nullptr, control()->GetBookmarkData(merge, thirdGuid));
    const auto onServer = [&] {
        const QJsonObject st = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/agent-ops"))).object();
        return st["resources"].toObject()["nvr1"].toObject()["metadata"].toObject().contains(thirdGuid);
    };
    EXPECT_TRUE(orvtest::waitFor([&] { return !onServer(); })) << "the server still holds it";
}

TEST_F(Bookmarks, ServerNoticesAddChangeAndRemove)
{
    ASSERT_NO_FATAL_FAILURE(fullUpdate());
    const QString guid = QStringLiteral("7e0b0000-0000-4000-8000-00000000b001");
    pushBookmark(merge, guid, 0, kMarks + 900, "Added");
    ASSERT_TRUE(orvtest::waitFor([&] { return shown().size() == 4; }));
    EXPECT_EQ(745, int(markers().at(guid)->x()));
    const std::size_t count = markers().size();
    pushBookmark(merge, guid, 2, kMarks + 960, "Changed");
    ASSERT_TRUE(orvtest::waitFor([&] { return int(markers().at(guid)->x()) == 761; }));
    EXPECT_EQ(count, markers().size()) << "no second marker";
    EXPECT_EQ(QString("Changed"), control()->GetBookmarkData(merge, guid)->name);
    pushBookmark(merge, guid, 1, kMarks + 960, "Changed");
    ASSERT_TRUE(orvtest::waitFor([&] { return shown().size() == 3; }));
    EXPECT_EQ(nullptr, control()->GetBookmarkData(merge, guid));

    // The last bookmark of a channel removed: the channel leaves the cache.
    CZoltBookmarkDataControl::ChannelEntries entries;
    ASSERT_TRUE(control()->GetChannelBookmarkData(overlap, entries));
    pushBookmark(overlap, entries.firstKey(), 1, kMarks, "Mark 0");
    EXPECT_TRUE(orvtest::waitFor([&] { return !control()->GetChannelBookmarkData(overlap, entries); }));

    // An update the data service does not hold changes nothing.
    QSignalSpy refresh(control(), &CZoltBookmarkDataControl::refreshUI);
    control()->onBookmarkUpdated(merge, QStringLiteral("no-such-bookmark"));
    EXPECT_EQ(0, refresh.count());
}

// Destroying a container leaves the cache connected: the next one gets the
// server's updates, and entries of the destroyed one's markers read none.
TEST_F(Bookmarks, ContainerReplacedKeepsGettingUpdates)
{
    ASSERT_NO_FATAL_FAILURE(fullUpdate());
    ASSERT_TRUE(markerNamed("Mark 1"));
    const QString kept = markerNamed("Mark 1")->property("guid").toString();
    window.reset();
    orvtest::pump(50);
    BookmarkEntry* entry = control()->GetBookmarkData(merge, kept);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->item.isNull());
    EXPECT_TRUE(control()->m_pCurrent.isNull());

    open();
    const QString guid = QStringLiteral("7e0b0000-0000-4000-8000-00000000b002");
    pushBookmark(merge, guid, 0, kMarks + 1800, "After");
    ASSERT_TRUE(orvtest::waitFor([&] { return markers().count(guid) == 1 && markers().at(guid)->isVisible(); }));
    EXPECT_EQ(995, int(markers().at(guid)->x()));
    pushBookmark(merge, guid, 1, kMarks + 1800, "After");
    EXPECT_TRUE(orvtest::waitFor([&] { return control()->GetBookmarkData(merge, guid) == nullptr; }));
}

// The popup that adds a bookmark: the name prefilled with the camera's
// number, the time and a counter that grows with every save.
TEST_F(Bookmarks, PopupPrefillsTheNameAndSaves)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/\"\n"
                      "Window { width: 500; height: 500; visible: true\n"
                      "  property alias popup: popup\n  BookmarkPopup { id: popup } }",
                      QUrl("qrc:/bookmarkpopup_test.qml"));
    std::unique_ptr<QQuickWindow> host(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(host) << component.errorString().toStdString();
    QObject* popup = host->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(kMarks + 300);
    // The name field drops the characters a name cannot hold, the date's
    // separators among them.
    const QString prefix = QStringLiteral("%1. %2.")
                               .arg(ds()->getChannel(merge)->channelIndex() + 1)
                               .arg(GlobalData::instance()->printTime(at, ds()->dateFormat()))
                               .remove(QRegularExpression(QStringLiteral("[/|\\\\:?<>*\"]")));
    QSignalSpy saved(popup, SIGNAL(save(QString, QDateTime, QString, QString)));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QMetaObject::invokeMethod(popup, "open", Q_ARG(QVariant, merge), Q_ARG(QVariant, at));
        EXPECT_TRUE(popup->property("visible").toBool());
        EXPECT_EQ(prefix + QString::number(round), popup->property("name").toString());
        popup->setProperty("description", "At the gate");
        QMetaObject::invokeMethod(popup, "doSave");
        ASSERT_EQ(round, saved.count());
        EXPECT_EQ(merge, saved.last().at(0).toString());
        EXPECT_EQ(at, saved.last().at(1).toDateTime());
        EXPECT_EQ(QString("At the gate"), saved.last().at(3).toString());
        EXPECT_FALSE(popup->property("visible").toBool());
    }
    // No name: nothing saved.
    QMetaObject::invokeMethod(popup, "open", Q_ARG(QVariant, merge), Q_ARG(QVariant, at));
    popup->setProperty("name", "");
    QMetaObject::invokeMethod(popup, "doSave");
    EXPECT_EQ(2, saved.count());
}

// The data service's removal of a guid from its own cache, as a table.
TEST(BookmarkCache, RemoveFromAllChannels)
{
    using Record = QArdunBookmarkData::Record;
    QArdunBookmarkData a(std::make_shared<Record>()), b(std::make_shared<Record>()), c(std::make_shared<Record>());
    CZoltBookmarkDataControl::BookmarkCache cache;
    cache["chB"]["g1"] = &a;
    cache["chA"]["g1"] = &b;
    cache["chA"]["g2"] = &c;
    QList<QArdunBookmarkData*> removed;
    EXPECT_EQ((QStringList{"chA", "chB"}), CZoltBookmarkDataControl::RemoveBookmarkFromAllChannels(cache, "g1", &removed));
    EXPECT_EQ((QList<QArdunBookmarkData*>{&b, &a}), removed);
    EXPECT_TRUE(cache.contains("chB") && cache["chB"].isEmpty()) << "an emptied channel stays";
    EXPECT_EQ(1, cache["chA"].size());
    EXPECT_TRUE(CZoltBookmarkDataControl::RemoveBookmarkFromAllChannels(cache, "", nullptr).isEmpty());
    EXPECT_TRUE(CZoltBookmarkDataControl::RemoveBookmarkFromAllChannels(cache, "g9", nullptr).isEmpty());
    EXPECT_EQ(1, cache["chA"].size());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/tests/fixtures/timeline/timeline.json";
    orvtest::PanelSession session;
    session.name = "timeline_bookmarks_test";
    session.scenario = scenario.c_str();
    session.signIn = [](orvsim::Simulator& sim) { return orvtest::signInDataService(sim.httpPort(), 6, "viewer", "viewer"); };
    session.ready = [] {
        return ds()->quickDataReady() && !idOf("Merge").isEmpty() && ds()->accessright() &&
               ds()->accessright()->getArdunChannelRight(idOf("Merge")) &&
               ds()->accessright()->hasAnyLogManagementRight();
    };
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
