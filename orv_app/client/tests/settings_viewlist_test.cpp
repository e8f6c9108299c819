// The view list model (the data service's sortedViewModel) over the real
// view objects of a data service signed in to the simulator's demo server:
// its server views plus local folders and views made through the service.
// A QAbstractItemModelTester watches the model in every case.
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "settings/viewsortfilterproxymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

ViewSortFilterProxyModel* list()
{
    return qobject_cast<ViewSortFilterProxyModel*>(ds()->sortedViewModel());
}

using Role = ViewSortFilterProxyModel::Roles;

QVariant at(int row, int role)
{
    return list()->data(list()->index(row), role);
}

// "name@level" per row, folders marked with a slash.
QStringList rows()
{
    QStringList out;
    for (int r = 0; r < list()->rowCount(); ++r)
        out << at(r, Role::ViewNameRole).toString() + (at(r, Role::IsFolderRole).toBool() ? "/" : "") + "@" +
                   QString::number(at(r, Role::LevelRole).toInt());
    return out;
}

// Names of rows that belong to the local views of the case (prefix "T ").
QStringList ownRows()
{
    QStringList out;
    for (const QString& r : rows())
        if (r.startsWith("T "))
            out << r;
    return out;
}

// Messages written while the object lives.
struct LogCapture {
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines << m; });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    int count(const QString& part) const { return int(lines.filter(part).size()); }
};

class ViewList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady() && list()->count() > 0; }, 15000));
    }
    static void TearDownTestSuite() { ds()->stop(); }
    void SetUp() override
    {
        tester = std::make_unique<QAbstractItemModelTester>(list(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list()->setFilterText(QString());
        list()->setSortOrder(ViewSortFilterProxyModel::NameAscending);
    }
    void TearDown() override
    {
        for (const QString& id : ds()->getViewIdList())
            if (ds()->getViewById(id)->isLocal())
                ds()->removeView(id);
        orvtest::pump(50);
        tester.reset();
    }
    // Settles the list: the deferred rebuild runs (at least one pass of the
    // event loop, however late the thread gets to run).
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        orvtest::pump(20);
    }
    static QArdunView* view(const QString& id) { return ds()->getViewById(id); }
    static QString nameOf(const QString& id) { return view(id) ? view(id)->viewName() : QString(); }
    static QDateTime day(int d) { return QDateTime(QDate(2024, 1, d), QTime(12, 0)); }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ViewList, NestedFoldersListDepthFirstWithFoldersFirst)
{
    const QString outer = ds()->addFolder("T outer");
    const QString inner = ds()->addFolder("T inner", outer);
    ds()->addEmptyView("T a", outer);
    ds()->addEmptyView("T b", inner);
    ds()->addEmptyView("T z");
    list()->collapseAll(); // new folders start open
    // Collapsed folders hide what they hold; the folder still sorts first.
    EXPECT_EQ(QStringList({"T outer/@0", "T z@0"}), ownRows());
    EXPECT_EQ(2, at(list()->findViewRow(outer), Role::ChildCountRole).toInt()); // a folder and a view
    EXPECT_TRUE(at(list()->findViewRow(outer), Role::HasChildrenRole).toBool());
    EXPECT_EQ(QString(), list()->getFirstViewIDInFolder(outer)); // collapsed: nothing of it is listed

    list()->expandFolder(outer);
    EXPECT_EQ(QStringList({"T outer/@0", "T inner/@1", "T a@1", "T z@0"}), ownRows());
    EXPECT_TRUE(at(list()->findViewRow(outer), Role::IsExpandedRole).toBool());
    list()->toggleFolderExpand(inner);
    EXPECT_EQ(QStringList({"T outer/@0", "T inner/@1", "T b@2", "T a@1", "T z@0"}), ownRows());
    // The first view of a folder comes from its own rows first, then from its sub-folders.
    EXPECT_EQ(nameOf(list()->getFirstViewIDInFolder(outer)), "T a");
    EXPECT_EQ(nameOf(list()->getFirstViewIDInFolder(inner)), "T b");
    EXPECT_EQ(0, at(list()->findViewRow(list()->getFirstViewIDInFolder(inner)), Role::ChildCountRole).toInt());

    list()->collapseAll();
    EXPECT_EQ(QStringList({"T outer/@0", "T z@0"}), ownRows());
    list()->expandAll();
    EXPECT_EQ(5, ownRows().size());

    // One level of one parent, expansion ignored.
    const QVariantList children = list()->getSortedViewsForParent(outer);
    ASSERT_EQ(2, children.size());
    EXPECT_EQ("T inner", children.at(0).toMap().value("viewName").toString());
    EXPECT_TRUE(children.at(0).toMap().value("isFolder").toBool());
    EXPECT_EQ(outer, children.at(1).toMap().value("parentGUID").toString());
}

TEST_F(ViewList, EverySortOrderKeepsFoldersFirst)
{
    struct Case {
        int order;
        QStringList expected;
    };
    // Views: "T b" oldest, "T C" newest; the folder is the newest of all.
    const QString b = ds()->addEmptyView("T b");
    const QString c = ds()->addEmptyView("T C");
    const QString a = ds()->addEmptyView("T a");
    const QString f = ds()->addFolder("T f");
    view(b)->setLastModifiedTime(day(1));
    view(a)->setLastModifiedTime(day(2));
    view(c)->setLastModifiedTime(day(3));
    view(f)->setLastModifiedTime(day(4));
    QStringList byId = {"T a@0", "T b@0", "T C@0"};
    std::sort(byId.begin(), byId.end(), [&](const QString& x, const QString& y) {
        auto id = [&](const QString& r) { return r.startsWith("T a") ? a : r.startsWith("T b") ? b : c; };
        return id(x) < id(y);
    });
    const std::vector<Case> cases = {
        {ViewSortFilterProxyModel::LastModifiedOldest, {"T f/@0", "T b@0", "T a@0", "T C@0"}},
        {ViewSortFilterProxyModel::LastModifiedNewest, {"T f/@0", "T C@0", "T a@0", "T b@0"}},
        {ViewSortFilterProxyModel::NameDescending, {"T f/@0", "T C@0", "T b@0", "T a@0"}}, // letter case ignored
        {ViewSortFilterProxyModel::NameAscending, {"T f/@0", "T a@0", "T b@0", "T C@0"}},
        {ViewSortFilterProxyModel::ById, QStringList{"T f/@0"} + byId},
        {17, QStringList{"T f/@0"} + byId}, // any other value sorts by id
    };
    list()->setSortOrder(0);
    settle();
    for (const Case& k : cases) {
        QSignalSpy order(list(), &ViewSortFilterProxyModel::sortOrderChanged);
        list()->setSortOrder(k.order);
        EXPECT_EQ(k.expected, ownRows()) << k.order;
        list()->setSortOrder(k.order);
        EXPECT_EQ(k.order == 0 ? 0 : 1, order.count()) << k.order; // the same value again: nothing
    }
}

TEST_F(ViewList, FilterListsMatchingViewsFlat)
{
    const QString folder = ds()->addFolder("T Gate folder");
    list()->expandFolder(folder);
    const QString byName = ds()->addEmptyView("T north gate", folder);
    const QString byText = ds()->addEmptyView("T lobby");
    view(byText)->setDescription("Watches the GATE from inside");
    ds()->addEmptyView("T yard");
    settle();
    ASSERT_EQ(1, at(list()->findViewRow(byName), Role::LevelRole).toInt());

    QSignalSpy text(list(), &ViewSortFilterProxyModel::filterTextChanged);
    QSignalSpy filtering(list(), &ViewSortFilterProxyModel::isFilteringChanged);
    list()->setFilterText("  gate ");
    EXPECT_EQ("gate", list()->filterText());
    EXPECT_TRUE(list()->isFiltering());
    // The folder's name matches, but folders are never listed while filtering.
    EXPECT_EQ(QStringList({"T lobby@0", "T north gate@0"}), ownRows());
    EXPECT_FALSE(at(list()->findViewRow(byName), Role::IsFolderRole).toBool());
    EXPECT_EQ(folder, at(list()->findViewRow(byName), Role::ParentGUIDRole).toString());
    // While filtering, a folder's match is found through its own parentGUID.
    EXPECT_EQ(byName, list()->getFirstViewIDInFolder(folder));
    list()->setFilterText("gate");
    EXPECT_EQ(1, text.count());
    EXPECT_EQ(1, filtering.count());

    // A single match: there is no other view to move to.
    list()->setFilterText("yard");
    ASSERT_EQ(1, list()->count());
    EXPECT_EQ(QString(), list()->getNextNonFolderViewID(list()->getViewIDAt(0)));
    EXPECT_EQ(QString(), list()->getPrevNonFolderViewID(list()->getViewIDAt(0)));
    EXPECT_EQ(2, text.count());
}

TEST_F(ViewList, NavigationWrapsPastFolders)
{
    const QString f = ds()->addFolder("T f");
    list()->expandFolder(f);
    const QString inside = ds()->addEmptyView("T in", f);
    const QString x = ds()->addEmptyView("T x");
    settle();
    const int n = list()->count();
    ASSERT_GE(n, 3);
    const QString first = list()->getFirstNonFolderViewID();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(list()->isFolderAt(list()->findViewRow(first)));
    // Walking forward visits every view once and comes back to the start.
    QStringList seen;
    QString cur = first;
    do {
        seen << cur;
        cur = list()->getNextNonFolderViewID(cur);
        ASSERT_FALSE(cur.isEmpty());
    } while (cur != first && seen.size() <= n);
    EXPECT_TRUE(seen.contains(inside));
    EXPECT_TRUE(seen.contains(x));
    for (const QString& id : seen)
        EXPECT_FALSE(list()->isFolderAt(list()->findViewRow(id)));
    // Backward is the same walk reversed.
    EXPECT_EQ(seen.last(), list()->getPrevNonFolderViewID(first));
    EXPECT_EQ(QString(), list()->getNextNonFolderViewID("no such view"));
    EXPECT_EQ(QString(), list()->getViewIDAt(n));
    EXPECT_FALSE(list()->isFolderAt(-1));
}

TEST_F(ViewList, ExpandingAPlainViewChangesNothing)
{
    const QString v = ds()->addEmptyView("T plain");
    settle();
    const bool expanded = view(v)->isExpand();
    QSignalSpy reset(list(), &QAbstractItemModel::modelReset);
    QSignalSpy count(list(), &ViewSortFilterProxyModel::countChanged);
    for (auto op : {&ViewSortFilterProxyModel::expandFolder, &ViewSortFilterProxyModel::collapseFolder,
                    &ViewSortFilterProxyModel::toggleFolderExpand})
        (list()->*op)(v);
    list()->expandFolder("no such folder");
    EXPECT_EQ(0, reset.count());
    EXPECT_EQ(0, count.count());
    EXPECT_EQ(expanded, view(v)->isExpand());
}

TEST_F(ViewList, ViewRightHidesRowsAndCounts)
{
    const QString f = ds()->addFolder("T f");
    const QString a = ds()->addEmptyView("T a", f);
    ds()->addEmptyView("T b", f);
    settle();
    list()->expandFolder(f);
    ASSERT_EQ(2, at(list()->findViewRow(f), Role::ChildCountRole).toInt());
    LogCapture log;
    const QString line = QStringLiteral("[ViewSortFilterProxyModel] views hidden by view right:");
    ds()->accessright()->updateViewShowRight(a, false, true);
    settle();
    EXPECT_EQ(-1, list()->findViewRow(a));
    EXPECT_EQ(1, at(list()->findViewRow(f), Role::ChildCountRole).toInt());
    EXPECT_EQ(QStringList({"T f/@0", "T b@1"}), ownRows());
    EXPECT_EQ(1, log.count(line));
    // The hidden count did not change: no second line.
    list()->refresh();
    EXPECT_EQ(1, log.count(line));
    ds()->accessright()->updateViewShowRight(a, true, true);
    settle();
    EXPECT_EQ(2, log.count(line));
    EXPECT_EQ(3, ownRows().size());
}

TEST_F(ViewList, RenameUpdatesInPlaceAndMovesRebuildLater)
{
    const QString a = ds()->addEmptyView("T a");
    const QString b = ds()->addEmptyView("T b");
    const QString f = ds()->addFolder("T f");
    list()->expandFolder(f);
    settle();
    const int row = list()->findViewRow(a);
    QSignalSpy changed(list(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list(), &QAbstractItemModel::modelReset);
    view(a)->setViewName("T zz");
    ASSERT_EQ(1, changed.count());
    EXPECT_EQ(row, changed.at(0).at(0).toModelIndex().row());
    EXPECT_EQ(QList<int>({Role::ViewNameRole, Qt::DisplayRole}), changed.at(0).at(2).value<QList<int>>());
    EXPECT_EQ("T zz", at(row, Qt::DisplayRole).toString());
    EXPECT_EQ(row, list()->findViewRow(a)); // not re-sorted
    struct Change {
        std::function<void()> apply;
        int role;
    };
    const std::vector<Change> inPlace = {
        {[&] { view(b)->setLocked(true); }, Role::LockedRole},
        {[&] { view(b)->setModified(false); }, Role::ModifiedRole},
        {[&] { view(b)->setDescription("x"); }, Role::DescriptionRole},
        {[&] { view(b)->setLastModifiedTime(day(9)); }, Role::LastModifiedTimeRole},
        {[&] { view(b)->setIsLocal(false); }, Role::IsLocalRole},
    };
    for (const Change& c : inPlace) {
        changed.clear();
        c.apply();
        ASSERT_EQ(1, changed.count()) << c.role;
        EXPECT_EQ(QList<int>({c.role}), changed.at(0).at(2).value<QList<int>>());
    }
    view(b)->setIsLocal(true); // so that the case's clean-up removes it
    EXPECT_EQ(0, reset.count());

    view(a)->setParentGUID(f);
    EXPECT_EQ(0, at(row, Role::LevelRole).toInt()); // not yet rebuilt
    EXPECT_EQ(1, at(list()->findViewRow(a), Role::LevelRole).toInt()); // a query rebuilds first
    settle();
    EXPECT_EQ(QStringList({"T f/@0", "T zz@1", "T b@0"}), ownRows());
}

// Between a source change and the deferred rebuild each row still reads the
// view it was built for (or nothing once that view is gone), never the view
// that has moved into its source row.
TEST_F(ViewList, RowsReadTheirOwnViewUntilTheRebuild)
{
    QStringList ids;
    for (const char* name : {"T a", "T b", "T c", "T d"})
        ids << ds()->addEmptyView(name);
    settle();
    const int before = list()->count();
    ds()->removeView(ids.at(1));
    ds()->removeView(ids.at(0));
    // Not settled: the entries still carry their old source rows.
    ASSERT_EQ(before, list()->count());
    for (int r = 0; r < list()->count(); ++r) {
        const QVariant id = at(r, Role::ViewIDRole);
        if (id.isValid()) {
            EXPECT_EQ(list()->getViewIDAt(r), id.toString()) << r;
            EXPECT_EQ(id.toString(), at(r, Role::ViewPtrRole).value<QObject*>()->property("viewID").toString());
        }
    }
    settle();
    EXPECT_EQ(before - 2, list()->count());
    EXPECT_EQ(QStringList({"T c@0", "T d@0"}), ownRows());
}

TEST_F(ViewList, FoldersOutsideTheTreeAreNotListed)
{
    const QString a = ds()->addFolder("T a");
    const QString b = ds()->addFolder("T b", a);
    ds()->addEmptyView("T inside", b);
    list()->expandAll();
    settle();
    ASSERT_EQ(3, ownRows().size());
    // A loop of parents never reaches the top, so nothing of it is listed
    // (and the rebuild ends).
    view(a)->setParentGUID(b);
    settle();
    EXPECT_TRUE(ownRows().isEmpty());
    // Views that are not listed are not watched: the next rebuild sees them.
    view(a)->setParentGUID(a);
    list()->refresh();
    EXPECT_TRUE(ownRows().isEmpty());
    view(a)->setParentGUID(QString());
    list()->refresh();
    EXPECT_EQ(3, ownRows().size());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
