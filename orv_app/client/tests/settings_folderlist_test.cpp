// FolderSortFilterProxyModel under QAbstractItemModelTester, over a real
// TreeModel of channel objects (read by property name, as the data service's
// channels are): the folder tree's rows and orders, the depth limit, moves,
// deletions, the stored JSON form and the search mode.
#include "settings/foldersortfilterproxymodel.h"
#include "settings/treemodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    if (type == QtFatalMsg || type == QtCriticalMsg)
        g_previous(type, context, text);
}

using Model = FolderSortFilterProxyModel;

struct Fixture {
    TreeModel source{{QStringLiteral("Name")}, nullptr};
    Model model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<std::unique_ptr<QObject>> objects;
    QSet<QString> noLiveRight;

    Fixture()
    {
        model.setVideoRight([this](const QString& id) { return !noLiveRight.contains(id); });
        model.setSourceModel(&source);
        g_messages.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    ~Fixture() { qInstallMessageHandler(g_previous); }

    QObject* camera(const QString& id, const QString& name, int index = 0, const QString& server = {},
                    const QString& federation = {}, bool removed = false)
    {
        auto o = std::make_unique<QObject>();
        o->setProperty("channelID", id);
        o->setProperty("channelName", name);
        o->setProperty("displayName", name);
        o->setProperty("channelIndex", index);
        o->setProperty("federationID", federation);
        o->setProperty("parentFederationID", QString());
        o->setProperty("serverAliasName", server);
        o->setProperty("isRemoved", removed);
        source.insertRow(source.rowCount(), QVariant::fromValue(o.get()));
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // "name" per row, indented by two dots per level; folders end in "/".
    std::string rows() const
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex ix = model.index(i);
            const QString indent(2 * model.data(ix, Model::LevelRole).toInt(), QLatin1Char('.'));
            const bool folder = model.data(ix, Model::IsFolderRole).toBool();
            out << indent + model.data(ix, Qt::DisplayRole).toString() + (folder ? QStringLiteral("/") : QString());
        }
        return out.join(QLatin1Char(',')).toStdString();
    }
    // A chain of folders L0 > L1 > ... > L<levels-1>; returns their ids.
    QStringList chain(int levels, const QString& prefix = QStringLiteral("L"))
    {
        QStringList ids{model.createFolder(prefix + QStringLiteral("0"))};
        for (int i = 1; i < levels; ++i)
            ids << model.createSubFolder(ids.last(), prefix + QString::number(i));
        return ids;
    }
    bool logged(const QString& line) const { return g_messages.contains(line); }
};

QJsonArray json(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

} // namespace

TEST(FolderList, TreeRowsFollowTheFoldersAndTheCameraOrder)
{
    Fixture f;
    f.camera("c1", "Door", 2, "b-server");
    f.camera("c2", "yard", 1, "b-server");
    f.camera("c3", "Attic", 3, "b-server", {}, true); // removed
    f.camera("c4", "Zone", 9, "A-server");
    f.camera("c5", "Gate", 4);
    const QString outside = f.model.createFolder(QStringLiteral("outside"));
    const QString inside = f.model.createFolder(QStringLiteral("Inside"));
    const QString floor = f.model.createSubFolder(inside, QStringLiteral("Floor"));
    f.model.moveCamera("c1", inside);
    f.model.moveCamera("c2", inside);
    f.model.moveCamera("c3", inside);
    f.model.moveCamera("c4", inside);
    f.model.moveCamera("c5", floor);
    f.model.checkNewCameras({"c1", "c9"}); // c9: placed, but no such channel (not shown)

    // Sub-folders before cameras; cameras by server name first, removed last.
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,..Zone,..Door,..yard,..Attic,outside/");
    f.model.setSortOrder(Model::NameDescending);
    EXPECT_EQ(f.rows(), "outside/,Inside/,..Floor/,..Zone,..yard,..Door,..Attic");
    f.model.setSortOrder(Model::ByIndexDescending);
    f.model.setRemovedChannelsOnBottom(false);
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,..Zone,..Attic,..Door,..yard,outside/");
    f.model.setSortOrder(Model::ById);
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,..Zone,..Door,..yard,..Attic,outside/");

    // Roles of a folder and a camera row.
    const QModelIndex folderRow = f.model.index(0);
    EXPECT_EQ(f.model.data(folderRow, Model::ChildCountRole).toInt(), 5); // Floor + four cameras
    EXPECT_TRUE(f.model.data(folderRow, Model::IsExpandedRole).toBool());
    EXPECT_FALSE(f.model.data(folderRow, Model::IsSubFolderRole).toBool());
    EXPECT_EQ(f.model.data(folderRow, Model::FolderIDRole).toString(), inside);
    EXPECT_EQ(f.model.data(folderRow, Model::ChannelIndexRole).toInt(), -1);
    EXPECT_TRUE(f.model.data(f.model.index(1), Model::IsSubFolderRole).toBool());
    EXPECT_EQ(f.model.data(f.model.index(1), Model::ParentFolderIDRole).toString(), inside);
    const QModelIndex cam = f.model.index(2);
    EXPECT_EQ(f.model.data(cam, Model::ChannelIDRole).toString(), "c4");
    EXPECT_EQ(f.model.data(cam, Model::ParentFolderIDRole).toString(), inside);
    EXPECT_EQ(f.model.data(cam, Model::ChannelPtrRole).value<QObject*>(), f.objects[3].get());
    EXPECT_EQ(f.model.data(cam, Model::ChannelIndexRole).toInt(), 9);
    EXPECT_FALSE(f.model.data(cam, Model::IsFolderRole).toBool());
    EXPECT_FALSE(f.model.data(cam, Qt::UserRole).isValid());
    EXPECT_EQ(f.model.roleNames().value(Model::LevelRole), "level");
    EXPECT_EQ(int(Model::LevelRole), 556);
    EXPECT_EQ(int(Model::ParentFolderIDRole), 570);
    EXPECT_EQ(f.model.folderCount(), 3);
    EXPECT_EQ(f.model.findCameraRow("c4"), 2);
    EXPECT_TRUE(f.model.isFolderAt(0));
    EXPECT_EQ(f.model.getFolderIdAt(1), floor);
    EXPECT_EQ(f.model.getFolderIdAt(2), QString());

    // Collapsing hides the content; a camera inside has no row then.
    f.model.toggleFolderExpand(inside);
    EXPECT_EQ(f.rows(), "Inside/,outside/");
    EXPECT_EQ(f.model.findCameraRow("c4"), -1);
    f.model.expandAll();
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,....Gate,..Zone,..Door,..yard,..Attic,outside/");
    f.model.collapseAll();
    EXPECT_EQ(f.model.count(), 2);

    // The server filter: by alias name, or by federation id; folders stay.
    f.model.expandAll();
    f.model.setFilterServerName("A-server");
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,..Zone,outside/");
    EXPECT_EQ(f.model.data(f.model.index(0), Model::ChildCountRole).toInt(), 2);
    f.model.setFilterServerName(QString());
    f.objects[1]->setProperty("federationID", "F-7");
    f.model.setFilterFederationID("F-7");
    EXPECT_EQ(f.rows(), "Inside/,..Floor/,..yard,outside/");
}

TEST(FolderList, SearchShowsMatchingCamerasOfAllFoldersFlat)
{
    Fixture f;
    f.camera("c1", "Lobby east", 1, "s1");
    f.camera("c2", "Yard", 2, "lobby-server");
    f.camera("c3", "Kitchen", 3, "s1");
    f.camera("c4", "LOBBY west", 4, "s1");
    const QString a = f.model.createFolder("A");
    f.model.moveCamera("c1", a);           // collapsed folder
    f.model.checkNewCameras({"c2", "c3"}); // c4 placed nowhere
    QSignalSpy filtering(&f.model, &Model::isFilteringChanged);
    f.model.setFilterText("  lobby  ");
    EXPECT_EQ(f.model.filterText(), "lobby");
    EXPECT_TRUE(f.model.isFiltering());
    EXPECT_EQ(filtering.count(), 1);
    EXPECT_EQ(f.rows(), "Yard,Lobby east,LOBBY west"); // grouped by server name
    EXPECT_EQ(f.model.data(f.model.index(1), Model::ParentFolderIDRole).toString(), QString());
    f.model.setFilterText("lobby "); // same text once trimmed: nothing changes
    EXPECT_EQ(filtering.count(), 1);
    f.model.setFilterText(QString());
    EXPECT_EQ(f.rows(), "A/,Yard,Kitchen");
}

TEST(FolderList, FoldersStayWithinSevenLevels)
{
    Fixture f;
    const QStringList deep = f.chain(7); // L0 at level 0 ... L6 at level 6
    ASSERT_EQ(deep.size(), 7);
    ASSERT_FALSE(deep.last().isEmpty());
    EXPECT_EQ(f.model.folderDepth(deep.last()), 6);
    EXPECT_EQ(deep.last().size(), 36); // a UUID without braces
    EXPECT_EQ(f.model.folderPath(deep[2]), "L0 / L1 / L2");
    QSignalSpy refused(&f.model, &Model::dataModified);
    EXPECT_EQ(f.model.createSubFolder(deep.last(), "L7"), QString());
    EXPECT_TRUE(g_messages.last().startsWith("FolderSortFilterProxyModel: cannot create sub-folder, max depth 7"));
    EXPECT_EQ(f.model.createSubFolder("no-such-folder", "x"), QString());
    EXPECT_EQ(refused.count(), 0);

    // A subtree of height 3 fits under level 3 (deepest at 6), not under 4.
    const QStringList moved = f.chain(3, "M");
    QSignalSpy modified(&f.model, &Model::dataModified);
    EXPECT_EQ(f.model.subtreeHeight(moved[0]), 3);
    struct Case {
        int targetLevel;
        bool exceeds;
    };
    for (const Case& c : {Case{3, false}, Case{4, true}}) {
        EXPECT_EQ(f.model.wouldExceedFolderDepth(moved[0], deep[c.targetLevel]), c.exceeds) << c.targetLevel;
        bool offered = false;
        for (const QVariant& t : f.model.getAvailableMoveTargets(moved[0], true))
            offered |= t.toMap().value("id").toString() == deep[c.targetLevel];
        EXPECT_EQ(offered, !c.exceeds) << c.targetLevel;
    }
    f.model.moveFolder(moved[0], deep[4]);
    EXPECT_TRUE(g_messages.last().startsWith("FolderSortFilterProxyModel: move would exceed max folder depth 7"));
    EXPECT_EQ(f.model.getParentFolderID(moved[0]), QString());
    EXPECT_EQ(modified.count(), 0);
    f.model.moveFolder(moved[0], deep[3]);
    EXPECT_EQ(f.model.getParentFolderID(moved[0]), deep[3]);
    EXPECT_EQ(f.model.folderDepth(moved[2]), 6);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(f.logged("[Camera] Folder moved: M0 from: Root to: L0 / L1 / L2 / L3"));

    // Into its own subtree, onto itself, to its parent: refused quietly.
    f.model.moveFolder(deep[0], deep[2]);
    EXPECT_EQ(g_messages.last(), "FolderSortFilterProxyModel: cannot move a folder into its own subtree");
    f.model.moveFolder(deep[1], deep[1]);
    f.model.moveFolder(deep[1], deep[0]);
    f.model.moveFolder(deep[0], QString());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(f.model.wouldExceedFolderDepth(deep[0], deep[1])); // (its own subtree is deeper than that)
    EXPECT_FALSE(f.model.wouldExceedFolderDepth(deep[0], QString()));
    EXPECT_FALSE(f.model.wouldExceedFolderDepth("x", deep[0]));
    // Back to the root: the root level is offered first to a sub-folder.
    EXPECT_EQ(f.model.getAvailableMoveTargets(moved[0], true).first().toMap().value("id").toString(), QString());
    f.model.moveFolder(moved[0], QString());
    EXPECT_EQ(f.model.folderDepth(moved[0]), 0);
    EXPECT_FALSE(f.model.hasChildFolders(deep[6]));
    EXPECT_EQ(f.model.subtreeHeight(deep[3]), 4); // M0 no longer below it
}

TEST(FolderList, CameraMovesAndFolderDeletion)
{
    Fixture f;
    f.camera("c1", "Door");
    f.camera("c2", "Yard");
    f.camera("c3", "Hall");
    const QStringList tree = f.chain(3, "T");
    f.model.moveCamera("c1", tree[0]);
    f.model.moveCamera("c2", tree[2]);
    f.model.checkNewCameras({"c1", "c2", "c3"});
    EXPECT_TRUE(f.logged("[Camera] Camera moved: Yard from: Root to: T0 / T1 / T2"));

    // Targets for a camera: root first only when it is in a folder.
    const QVariantList targets = f.model.getAvailableMoveTargets("c1", false);
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0].toMap().value("id").toString(), QString());
    EXPECT_EQ(targets[0].toMap().value("name").toString(), "Root");
    EXPECT_EQ(targets[1].toMap().value("name").toString(), "T0 / T1");
    EXPECT_EQ(f.model.getAvailableMoveTargets("c3", false).size(), 3); // every folder, no root

    // Same folder again: moved to its end, stored, not logged.
    QSignalSpy modified(&f.model, &Model::dataModified);
    const int lines = int(g_messages.size());
    f.model.moveCamera("c1", tree[0]);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(g_messages.size(), lines);
    // An unknown target is the root level.
    f.model.moveCamera("c1", "no-such-folder");
    EXPECT_TRUE(f.logged("[Camera] Camera moved: Door from: T0 to: Root"));

    // Deleting the top folder takes its sub-folders; their cameras go to the
    // root once each.
    f.model.moveCamera("c3", tree[1]);
    f.model.expandAll();
    f.model.deleteFolder(tree[0]);
    EXPECT_EQ(f.model.folderCount(), 0);
    EXPECT_EQ(f.rows(), "Door,Hall,Yard");
    EXPECT_TRUE(f.logged("[Camera] Folder deleted: T0"));
    const QJsonArray stored = f.model.toJson();
    EXPECT_EQ(stored.size(), 3);
    f.model.deleteFolder(tree[0]); // gone: nothing
    EXPECT_EQ(modified.count(), 4);

    // A folder name is unique per parent, without case.
    const QString p = f.model.createFolder("p");
    const QString cam = f.model.createSubFolder(p, "CAM");
    EXPECT_TRUE(f.model.folderNameExists("cam", p));
    EXPECT_FALSE(f.model.folderNameExists("cam", p, cam));
    EXPECT_FALSE(f.model.folderNameExists("cam", QString()));
    f.model.renameFolder(cam, "Lens");
    EXPECT_TRUE(f.logged("[Camera] Folder renamed: CAM to: Lens"));
}

TEST(FolderList, StoredFormRoundTripKeepsEveryPlacedCamera)
{
    Fixture f;
    f.camera("c1", "Door");
    f.camera("c2", "Yard");
    f.camera("c3", "Secret");
    f.noLiveRight.insert("c3");
    // Nine levels; a "Folder" with a capital F is not a folder.
    f.model.fromJson(json(R"([
      {"type":"folder","guid":"f0","name":"L0","children":[
        {"type":"camera","guid":"c1"},
        {"type":"folder","guid":"f1","name":"L1","children":[
         {"type":"folder","guid":"f2","name":"L2","children":[
          {"type":"folder","guid":"f3","name":"L3","children":[
           {"type":"folder","guid":"f4","name":"L4","children":[
            {"type":"folder","guid":"f5","name":"L5","children":[
             {"type":"folder","guid":"f6","name":"L6","children":[
              {"type":"camera","guid":"c-offline"},
              {"type":"folder","guid":"f7","name":"L7","children":[
               {"type":"camera","guid":"c2"},
               {"type":"folder","guid":"f8","name":"L8","children":[{"type":"camera","guid":"c3"},
                                                                    {"type":"camera","guid":""}]}]}]}]}]}]}]}]}]},
      {"type":"Folder","guid":"fx","name":"skipped","children":[]},
      {"type":"camera","guid":"c-gone"},
      {"type":"camera","guid":""},
      7
    ])"));
    EXPECT_EQ(f.model.folderCount(), 7);
    EXPECT_EQ(f.model.folderDepth("f6"), 6);
    EXPECT_EQ(f.model.count(), 1); // all collapsed after a load
    f.model.expandAll();
    // c2 and c3 of levels 7 and 8 sit in L6 now; c3 (no live right) and the
    // offline camera are not shown.
    EXPECT_EQ(f.rows(), "L0/,..L1/,....L2/,......L3/,........L4/,..........L5/,............L6/,"
                        "..............Yard,..Door");

    // Saved, nothing the operator placed is lost: a camera not shown now
    // (offline, its server not loaded, or without live right) keeps its place.
    const QJsonArray saved = f.model.toJson();
    const QString text = QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(text.contains(R"({"guid":"c-offline","type":"camera"})")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("c3")"));
    EXPECT_TRUE(text.contains(R"("c-gone")"));
    EXPECT_FALSE(text.contains("skipped"));
    EXPECT_FALSE(text.contains("f7"));
    EXPECT_EQ(saved.size(), 2); // the top folder, then the root camera
    EXPECT_EQ(saved.last().toObject().value("guid").toString(), "c-gone");
    // Loaded again, the same tree comes back.
    f.model.fromJson(saved);
    EXPECT_EQ(f.model.toJson(), saved);
    EXPECT_EQ(f.model.folderCount(), 7);
    // Known cameras placed nowhere are added at the root, once.
    QSignalSpy modified(&f.model, &Model::dataModified);
    f.model.checkNewCameras({"c1", "c2", "c-new", "c-new"});
    EXPECT_EQ(modified.count(), 1);
    f.model.checkNewCameras({"c-new"});
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(f.model.toJson().last().toObject().value("guid").toString(), "c-new");
}

TEST(FolderList, ADocumentWhoseIdsLoopStaysBounded)
{
    Fixture f;
    f.camera("c1", "Door");
    // A folder whose child repeats its own id: every walk up or down ends.
    f.model.fromJson(json(R"([{"type":"folder","guid":"a","name":"A","children":[
        {"type":"folder","guid":"a","name":"A again","children":[{"type":"camera","guid":"c1"}]}]}])"));
    f.model.expandAll();
    EXPECT_EQ(f.model.count(), 7); // levels 0 to 6 of the loop, nothing more
    EXPECT_LE(f.model.toJson().size(), 1);
    EXPECT_EQ(f.model.folderDepth("a"), 0);
    f.model.deleteFolder("a");
    EXPECT_EQ(f.model.folderCount(), 0);
    EXPECT_EQ(f.rows(), "Door");
}

TEST(FolderList, SourceChangesRebuildOnceAfterABurst)
{
    Fixture f;
    const QString a = f.model.createFolder("A");
    f.model.toggleFolderExpand(a);
    QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
    f.camera("c1", "One");
    f.camera("c2", "Two");
    f.model.checkNewCameras({}); // nothing new: no rebuild
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resets.count() == 1; }, 2000));
    QTest::qWait(150);
    EXPECT_EQ(resets.count(), 1);
    f.model.checkNewCameras({"c1", "c2"});
    EXPECT_EQ(f.rows(), "A/,One,Two");
    // A channel that goes is no longer shown after the next rebuild, and its
    // object is never read once deleted.
    f.source.removeRowByData(QVariant::fromValue(f.objects[0].get()));
    f.objects[0].reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.model.count() == 2; }, 2000));
    EXPECT_EQ(f.rows(), "A/,Two");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
