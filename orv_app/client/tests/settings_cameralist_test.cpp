// CameraSortFilterProxyModel under QAbstractItemModelTester, over a real
// TreeModel of channel objects and a list of server objects (both read by
// property name, as the data service's objects are).
#include "settings/camerasortfilterproxymodel.h"
#include "settings/treemodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Members are destroyed in reverse order: the objects first, then the tester, the model and the
// source, so the tester never outlives the model it watches. In Fatal mode a broken model rule
// aborts the whole run instead of failing one test.
struct Fixture {
    TreeModel source{{QStringLiteral("Name")}, nullptr};
    CameraSortFilterProxyModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Owns cameras and servers alike; the source rows hold only raw pointers to them. Growth of
    // the vector moves the unique_ptrs, not the objects, so pointers handed out earlier stay good.
    std::vector<std::unique_ptr<QObject>> objects;

    QObject* camera(const QString& id, const QString& name, int index, const QString& federation,
                    const QString& parent = {}, const QString& alias = {}, const QString& display = {})
    {
        auto o = std::make_unique<QObject>();
        o->setProperty("channelID", id);
        o->setProperty("channelName", name);
        o->setProperty("displayName", display.isEmpty() ? name : display);
        o->setProperty("channelIndex", index);
        o->setProperty("federationID", federation);
        o->setProperty("parentFederationID", parent);
        o->setProperty("serverAliasName", alias);
        o->setProperty("isRemoved", false);
        // The row goes in after the properties are set, so whatever reacts to the insertion finds
        // a complete camera.
        source.insertRow(source.rowCount(), QVariant::fromValue(o.get()));
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // A server gets no row in the source; the test has to hand it to the model through
    // setAutonomies().
    QObject* server(const QString& guid, const QString& name, bool spare = false, const QString& paired = {})
    {
        auto o = std::make_unique<QObject>();
        o->setProperty("guid", guid);
        o->setProperty("name", name);
        // The last character of the guid ends the ip, so "g1" gives the .1 that the display text
        // of "alpha" is checked against.
        o->setProperty("ip", QStringLiteral("10.0.0.") + guid.right(1));
        o->setProperty("isSpare", spare);
        o->setProperty("pairedName", paired);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // "F:name" for server rows, the channel name for camera rows.
    QString rows() const
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex ix = model.index(i);
            const bool folder = model.data(ix, CameraSortFilterProxyModel::IsServerFolderRole).toBool();
            // A folder's DisplayRole also carries the ip, so the plain name is taken from
            // ServerAliasNameRole.
            out << (folder ? QStringLiteral("F:") +
                                 model.data(ix, CameraSortFilterProxyModel::ServerAliasNameRole).toString()
                           : model.data(ix, Qt::DisplayRole).toString());
        }
        return out.join(QLatin1Char(','));
    }
};
} // namespace

TEST(CameraList, GroupsCamerasUnderTheirServers)
{
    Fixture f;
    QObject* beta = f.server("g2", "Beta");
    QObject* alpha = f.server("g1", "alpha");
    QObject* spare = f.server("g9", "Spare", true, "Beta");
    QObject* twinA = f.server("g3", "Twin");
    QObject* twinB = f.server("g4", "Twin");
    f.camera("c1", "Door", 2, "g2");
    f.camera("c2", "Yard", 1, "g2");
    f.camera("c3", "Hall", 5, "x", "g1");         // by parent federation
    f.camera("c4", "Taken", 3, "g9");             // a spare's camera: its pair's folder
    f.camera("c5", "Alias", 4, "y", "", "alpha"); // by a unique server name
    f.camera("c6", "Lost", 6, "z", "", "Twin");   // an ambiguous name: not listed
    f.model.setSourceModel(&f.source);
    f.model.setAutonomies({beta, alpha, spare, twinA, twinB});
    // refresh() rebuilds at once, so the rows can be checked without running the event loop.
    f.model.refresh();
    // Folders sort without regard to case and cameras by index: Alias (4) before Hall (5), then
    // Yard (1), Door (2) and Taken (3). The spare has no folder of its own, while both Twins are
    // listed although empty.
    EXPECT_EQ(f.rows(), QStringLiteral("F:alpha,Alias,Hall,F:Beta,Yard,Door,Taken,F:Twin,F:Twin"));
    // Four folders and five cameras; Lost is not counted.
    EXPECT_EQ(f.model.count(), 9);
    EXPECT_EQ(f.model.serverVisibleCameraCount("g2"), 3);
    EXPECT_EQ(f.model.serverVisibleCameraCount("g3"), 0);
    EXPECT_EQ(f.model.data(f.model.index(0), Qt::DisplayRole).toString(), QStringLiteral("alpha (10.0.0.1)"));
    // Row 7 is the first Twin, a folder without cameras.
    EXPECT_FALSE(f.model.data(f.model.index(7), CameraSortFilterProxyModel::HasChildrenRole).toBool());
    EXPECT_EQ(f.model.data(f.model.index(1), CameraSortFilterProxyModel::LevelRole).toInt(), 1);
    EXPECT_EQ(f.model.findCameraRow("c4"), 6);
    EXPECT_EQ(f.model.findCameraRow("g2"), -1); // server rows are never matched
    EXPECT_TRUE(f.model.isServerFolderAt(3));
    EXPECT_FALSE(f.model.isServerFolderAt(99));

    // Folders: collapse, a rebuild keeps it, expand puts the cameras back.
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.model.toggleFolderExpand("g2");
    EXPECT_EQ(f.rows(), QStringLiteral("F:alpha,Alias,Hall,F:Beta,F:Twin,F:Twin"));
    EXPECT_FALSE(f.model.data(f.model.index(3), CameraSortFilterProxyModel::IsExpandedRole).toBool());
    f.model.refresh();
    // The four folders plus Alias and Hall: the rebuild has not reopened Beta.
    EXPECT_EQ(f.model.count(), 6);
    f.model.toggleFolderExpand("g2");
    EXPECT_EQ(f.rows(), QStringLiteral("F:alpha,Alias,Hall,F:Beta,Yard,Door,Taken,F:Twin,F:Twin"));
    QSignalSpy count(&f.model, &CameraSortFilterProxyModel::countChanged);
    f.model.toggleFolderExpand("nobody");
    EXPECT_EQ(count.count(), 0);
    // A server listed after collapseAll starts expanded.
    f.model.collapseAll();
    EXPECT_EQ(f.rows(), QStringLiteral("F:alpha,F:Beta,F:Twin,F:Twin"));
    QObject* gamma = f.server("g5", "gamma");
    f.camera("c7", "Gate", 1, "g5");
    f.model.setAutonomies({beta, alpha, spare, twinA, twinB, gamma});
    f.model.refresh();
    // Only gamma shows its camera; the folders known at the time of collapseAll() stay closed
    // through the rebuild.
    EXPECT_EQ(f.rows(), QStringLiteral("F:alpha,F:Beta,F:gamma,Gate,F:Twin,F:Twin"));
    f.model.expandAll();
    // Five folders and six cameras, Gate being the new one.
    EXPECT_EQ(f.model.count(), 11);
    EXPECT_EQ(reset.count(), 0); // every change reached the view as rows, not resets
}

TEST(CameraList, FiltersGiveAFlatSortedList)
{
    Fixture f;
    QObject* s = f.server("g1", "One");
    f.camera("2", "Front door", 2, "g1");
    f.camera("10", "Back door", 10, "g1", {}, {}, "Rear");
    f.camera("3", "Garage", 3, "g1", {}, {}, "Doorless shed");
    f.camera("4", "Secret", 4, "g1");
    // The session lambdas below capture these lists by reference, so they must live as long as the
    // model can call them.
    QStringList inView{"2"}, inEmap{"2", "10"};
    CameraSortFilterProxyModel::Session session;
    session.videoRight = [](const QString& id) { return id != QLatin1String("4"); };
    session.channelIDsInAnyView = [&] { return inView; };
    session.channelIDsInAnyEmap = [&] { return inEmap; };
    f.model.setSession(session);
    f.model.setSourceModel(&f.source);
    f.model.setAutonomies({s});
    f.model.refresh();
    // Indexes compare as numbers: 2, 3, 10.
    EXPECT_EQ(f.rows(), QStringLiteral("F:One,Front door,Garage,Back door")); // no video right: no row
    QSignalSpy filtering(&f.model, &CameraSortFilterProxyModel::isFilteringChanged);
    f.model.setFilterText("  DOOR ");
    EXPECT_EQ(f.model.filterText(), QStringLiteral("DOOR"));
    // The folder row is gone while a text filter is set. "Back door" matches by its channel name,
    // although its display name "Rear" does not contain the text.
    EXPECT_EQ(f.rows(), QStringLiteral("Front door,Garage,Back door")); // "Garage" by its display name
    f.model.setFilterText("DOOR  ");
    EXPECT_EQ(filtering.count(), 1); // the same trimmed text: nothing
    // Name orders use the channel name: by display name, "Doorless shed" would put Garage first in
    // order 3. Order 7 gives the same rows as 3 and 4, so this data does not tell which of them it
    // follows.
    const struct {
        int order;
        const char* rows;
    } orders[] = {{1, "Back door,Garage,Front door"},
                  {2, "Garage,Front door,Back door"},
                  {3, "Back door,Front door,Garage"},
                  {4, "Back door,Front door,Garage"}, // ids "10" < "2" < "3"
                  {7, "Back door,Front door,Garage"}};
    for (const auto& o : orders) {
        f.model.setSortOrder(o.order);
        EXPECT_EQ(f.rows(), QString::fromLatin1(o.rows)) << o.order;
    }
    f.model.setSortOrder(0);
    f.model.setFilterText({});
    f.model.setFilterNotInView(true);
    // Only "2" is in a view, so it drops out; "4" stays hidden for lack of the video right.
    EXPECT_EQ(f.rows(), QStringLiteral("Garage,Back door"));
    f.model.setFilterNotInEmap(true); // either list missing it
    // "10" is in an emap but in no view, which is enough to keep it; "2" is in both and goes.
    EXPECT_EQ(f.rows(), QStringLiteral("Garage,Back door"));
    f.model.setFilterNotInView(false);
    // With the emap filter alone "10" drops out too.
    EXPECT_EQ(f.rows(), QStringLiteral("Garage"));
}

// A sort change reorders the rows in one layout change (no row-by-row moves,
// which cost seconds at a Center's size), in the order the sort names; a
// persistent index follows its camera, also through a change that reorders,
// removes and adds rows at once.
TEST(CameraList, SortChangesReorderInOneLayoutChange)
{
    Fixture f;
    QObject* b = f.server("g2", "Beta");
    QObject* a = f.server("g1", "Alpha");
    f.camera("c1", "door", 3, "g1");
    f.camera("c2", "Yard", 1, "g1");
    f.camera("c3", "Attic", 2, "g1");
    f.camera("c4", "Gate", 2, "g2");
    f.camera("c5", "bay", 1, "g2");
    f.model.setSourceModel(&f.source);
    f.model.setAutonomies({b, a});
    f.model.refresh();
    // An ASSERT, because the persistent index below relies on "door" being row 3.
    ASSERT_EQ(f.rows(), QStringLiteral("F:Alpha,Yard,Attic,door,F:Beta,bay,Gate"));
    const QPersistentModelIndex door(f.model.index(3));
    // The spies start after the first fill, so they count only what the sort and filter changes
    // cause.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&f.model, &QAbstractItemModel::layoutChanged);
    // Each entry differs from the order before it, so each must cost exactly one layout change.
    // The starting order comes last for that reason. Cameras move only inside their own folder,
    // and "bay" sorts before "Gate" because case is ignored.
    const struct {
        int order;
        const char* rows;
        int doorRow;
    } orders[] = {
        {CameraSortFilterProxyModel::ByIndexDescending, "F:Alpha,door,Attic,Yard,F:Beta,Gate,bay", 1},
        {CameraSortFilterProxyModel::NameAscending, "F:Alpha,Attic,door,Yard,F:Beta,bay,Gate", 2},
        {CameraSortFilterProxyModel::NameDescending, "F:Alpha,Yard,door,Attic,F:Beta,Gate,bay", 2},
        {CameraSortFilterProxyModel::ById, "F:Alpha,door,Yard,Attic,F:Beta,Gate,bay", 1},
        {CameraSortFilterProxyModel::ByIndexAscending, "F:Alpha,Yard,Attic,door,F:Beta,bay,Gate", 3},
    };
    int layouts = 0;
    for (const auto& o : orders) {
        f.model.setSortOrder(o.order);
        EXPECT_EQ(f.rows(), QString::fromLatin1(o.rows)) << o.order;
        EXPECT_EQ(layout.count(), ++layouts) << o.order;
        EXPECT_EQ(door.row(), o.doorRow) << o.order;
    }
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);

    // The flat list of a filter: the folders go, the cameras reorder.
    f.model.setSortOrder(CameraSortFilterProxyModel::NameDescending);
    f.model.setFilterText(QStringLiteral("a"));
    EXPECT_EQ(f.rows(), QStringLiteral("Yard,Gate,bay,Attic"));
    // "door" has no "a" in its name, so its row was removed and the persistent index with it.
    EXPECT_FALSE(door.isValid());
    const QPersistentModelIndex bay(f.model.index(2));
    // Cleared: the folders and "door" come back, in the grouped order.
    f.model.setSortOrder(CameraSortFilterProxyModel::NameAscending);
    f.model.setFilterText({});
    EXPECT_EQ(f.rows(), QStringLiteral("F:Alpha,Attic,door,Yard,F:Beta,bay,Gate"));
    // The index was taken at row 2 of the flat list. It now counts Alpha, its three cameras and
    // Beta above it, which makes row 5.
    EXPECT_EQ(bay.row(), 5);
    EXPECT_EQ(reset.count(), 0);
}

TEST(CameraList, SourceChangesRebuildOnceAfterTheBurst)
{
    Fixture f;
    QObject* s = f.server("g1", "One");
    f.model.setSourceModel(&f.source);
    f.model.setAutonomies({s});
    QSignalSpy counts(&f.model, &CameraSortFilterProxyModel::visibleCameraCountChanged);
    QSignalSpy changed(&f.model, &CameraSortFilterProxyModel::countChanged);
    // No event loop runs during these inserts, so the rebuild they ask for is still pending at the
    // next check.
    for (int i = 0; i < 5; ++i)
        f.camera(QString::number(i), QStringLiteral("Cam %1").arg(i), i, "g1");
    EXPECT_EQ(f.model.count(), 0);
    // Waiting runs the event loop until the delayed rebuild shows one folder and five cameras.
    QTRY_COMPARE_WITH_TIMEOUT(f.model.count(), 6, 5000);
    // One signal for five inserted rows shows that they were handled by a single rebuild.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.model.serverVisibleCameraCount("g1"), 5);
    const int before = int(counts.count());
    // A camera whose object is gone reads as nothing until the next rebuild.
    f.objects.back().reset();
    // Row 0 is the folder, so row 5 is "Cam 4", the object just deleted. The source still holds
    // its raw pointer, which data() must not follow.
    EXPECT_FALSE(f.model.data(f.model.index(5), Qt::DisplayRole).isValid());
    f.source.removeAllRows();
    // The folder goes as well, although its server is still set: an empty source leaves no rows at
    // all.
    QTRY_COMPARE_WITH_TIMEOUT(f.model.count(), 0, 5000);
    EXPECT_EQ(counts.count(), before + 1); // the counts were cleared
    EXPECT_EQ(f.model.serverVisibleCameraCount("g1"), 0);
}

int main(int argc, char** argv)
{
    // The delayed rebuilds need an application object for their events, so it is created before
    // the tests and outlives them.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
