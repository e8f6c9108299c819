// The view panel (FolderViewList.qml) in an offscreen scene beside the real
// live grid, on the data service signed in to the simulator's demo server:
// adding, renaming, locking and deleting the active view (saves seen by the
// server), re-filing by drop onto folders and the root strip (a folder is
// never dropped into itself or below itself), a real mouse drag, double
// clicks, filter and sort.
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"
#include "simrequests_testsupport.h"

#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "settings/viewsortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QScopeGuard>
#include <QTest>

namespace {

using namespace paneltest;

ViewSortFilterProxyModel* model()
{
    return qobject_cast<ViewSortFilterProxyModel*>(ds()->sortedViewModel());
}

QVariant eval(QObject* scope, const QString& expression)
{
    return orvtest::evalIn(scope, expression);
}

// "METHOD rest" of each view request the server received.
QStringList viewRequests()
{
    return orvtest::requestsTo(*g_sim, QStringLiteral("/management/views"));
}

class ViewPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/requests");
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1100; height: 600; visible: true; color: 'black'\n"
                          "  property alias list: list\n  property alias grid: grid\n"
                          "  FolderViewList { id: list; width: 260; height: 600; activedViewId: grid.activeViewId\n"
                          "    gridFrozen: grid.isFreezed; grid: grid\n"
                          "    onLoadView: function(id) { if (id !== '') grid.loadView(id) }\n"
                          "    onLoadSequentialView: function(id, nextid) { grid.loadView(id) }\n"
                          "    onSaveView: function(id) { dataService.saveView(id) } }\n"
                          "  DynamicGridView { id: grid; x: 280; width: 800; height: 600; itemFullGridMode: true;"
                          " itemMarginRatio: 0.01 } }",
                          QUrl(QStringLiteral("qrc:/viewlist_panel_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        list = window->property("list").value<QQuickItem*>();
        grid = window->property("grid").value<ZoltDynamicGridView*>();
        ASSERT_TRUE(list && grid);
        eval(list, "resetView()");
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed() && list->property("dataReady").toBool(); }));
    }
    void TearDown() override
    {
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            grid->release();
        }
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        for (const QString& id : ds()->getViewIdList())
            if (ds()->getViewById(id)->isLocal())
                ds()->removeView(id);
        model()->setFilterText(QString());
        model()->collapseAll();
        orvtest::pump(50);
    }
    static QArdunView* view(const QString& id) { return ds()->getViewById(id); }
    // The delegate showing a view, once the list has laid it out.
    QQuickItem* rowOf(const QString& id) const
    {
        auto* lv = list->findChild<QQuickItem*>(QStringLiteral("main_viewListView"));
        QQuickItem* item = nullptr;
        orvtest::waitFor([&] {
            QMetaObject::invokeMethod(lv, "forceLayout");
            const int row = model()->findViewRow(id);
            item = nullptr;
            if (row >= 0)
                QMetaObject::invokeMethod(lv, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
            return item && item->property("viewID").toString() == id;
        });
        if (!item)
            ADD_FAILURE() << "no row for " << id.toStdString();
        return item;
    }
    QPoint centreOf(const QString& id) const
    {
        QQuickItem* item = rowOf(id);
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    QObject* child(const char* name) const { return list->findChild<QObject*>(QLatin1String(name)); }
    // An expression among the panel's own ids (the list view lives in the
    // panel's document).
    QVariant inPanel(const QString& expression) const { return eval(child("main_viewListView"), expression); }
    bool drop(const QString& what, const QString& folder) const
    {
        return eval(list, QStringLiteral("dropToFolder('%1', '%2')").arg(what, folder)).toBool();
    }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    ZoltDynamicGridView* grid = nullptr;
};

} // namespace

TEST_F(ViewPanelTest, AddRenameLockAndDeleteTheActiveView)
{
    // "Add new view" makes an untitled view and opens it on the grid.
    inPanel("addMenu.itemAt(0).triggered()");
    const QString first = grid->property("activeViewId").toString();
    ASSERT_NE(nullptr, view(first));
    EXPECT_TRUE(view(first)->viewName().startsWith("Untitled View"));
    EXPECT_EQ(first, list->property("activedViewId").toString());
    EXPECT_GE(model()->findViewRow(first), 0);
    QQuickItem* firstRow = rowOf(first);
    ASSERT_NE(nullptr, firstRow);
    EXPECT_EQ("main_viewItem_" + first, firstRow->objectName()); // the automation name

    // "Add folder" makes a folder and saves it.
    inPanel("addMenu.itemAt(1).triggered()");
    ASSERT_TRUE(orvtest::waitFor([] { return viewRequests().filter("POST").size() == 1; }));

    // Rename: characters a view name may not hold are dropped as typed.
    eval(list, QStringLiteral("renameView('%1', 'x')").arg(first));
    QObject* rename = child("viewRenameDialog");
    ASSERT_NE(nullptr, rename);
    EXPECT_EQ("Rename view", rename->property("title").toString());
    QObject* nameField = rename->findChild<QObject*>("nameField");
    ASSERT_NE(nullptr, nameField);
    nameField->setProperty("text", "Gate/1:<A>|\"x\"");
    EXPECT_EQ("Gate1Ax", rename->property("targetName").toString());
    rename->setProperty("secondField", "north side");
    QMetaObject::invokeMethod(rename, "tryAccept");
    EXPECT_EQ("Gate1Ax", view(first)->viewName());
    EXPECT_EQ("north side", view(first)->description());
    ASSERT_TRUE(orvtest::waitFor([] { return viewRequests().filter("POST").size() == 2; }));
    EXPECT_TRUE(orvtest::waitFor([&] { return !view(first)->isLocal(); }));

    // Lock: the question names the save when the view holds changes.
    QSignalSpy locked(list, SIGNAL(lockView(QString)));
    view(first)->setModified(true);
    eval(list, QStringLiteral("showLockViewDialog('%1')").arg(first));
    QObject* lock = child("viewLockDialog");
    EXPECT_EQ("Do you want to save and lock the view?", lock->property("description").toString());
    QMetaObject::invokeMethod(lock, "doAccept");
    EXPECT_TRUE(view(first)->locked());
    ASSERT_EQ(1, locked.count());
    view(first)->setModified(false);
    eval(list, QStringLiteral("showLockViewDialog('%1')").arg(first));
    EXPECT_EQ("This view will be locked. Do you want to continue?", lock->property("description").toString());
    QMetaObject::invokeMethod(lock, "doReject");
    eval(list, QStringLiteral("showUnlockViewDialog('%1')").arg(first));
    QMetaObject::invokeMethod(child("viewUnlockDialog"), "doAccept");
    EXPECT_FALSE(view(first)->locked());

    // Deleting the active view opens the next view first.
    const QString second = ds()->addEmptyView("T second");
    orvtest::pump(20);
    const QString next = model()->getNextNonFolderViewID(first);
    ASSERT_FALSE(next.isEmpty());
    QSignalSpy loads(list, SIGNAL(loadView(QString)));
    eval(list, QStringLiteral("removeView('%1')").arg(first));
    QObject* del = child("viewDeleteDialog");
    EXPECT_EQ("Delete View?", del->property("title").toString());
    EXPECT_EQ("Do you want to delete this view?", del->property("description").toString());
    QMetaObject::invokeMethod(del, "doAccept");
    ASSERT_EQ(1, loads.count());
    EXPECT_EQ(next, loads.at(0).at(0).toString());
    EXPECT_EQ(next, grid->property("activeViewId").toString());
    EXPECT_EQ(nullptr, view(first));
    ASSERT_TRUE(orvtest::waitFor([] { return viewRequests().filter("DELETE").size() == 1; }));
    (void)second;
    for (const QString& id : ds()->getViewIdList())
        if (ds()->getViewById(id)->viewName().startsWith("Untitled Folder"))
            ds()->removeView(id);
}

// The shared item menu opens for the row it was asked for and its rows act
// on that view or folder.
TEST_F(ViewPanelTest, TheItemMenuActsOnItsViewOrFolder)
{
    const QString folder = ds()->addFolder("T menu folder");
    const QString v = ds()->addEmptyView("T menu view");
    view(folder)->setIsLocal(false); // as a saved folder is
    view(v)->setIsLocal(false);
    view(v)->setModified(false);
    orvtest::pump(20);
    QObject* menu = child("main_viewItemMenu");
    ASSERT_NE(nullptr, menu);
    const auto shows = [&](const char* key) { return eval(menu, QStringLiteral("row('%1') !== null && row('%1').visible").arg(key)).toBool(); };
    const auto text = [&](const char* key) { return eval(menu, QStringLiteral("row('%1').text").arg(key)).toString(); };

    // A right click on a view row.
    QTest::mouseClick(window.get(), Qt::RightButton, {}, centreOf(v));
    ASSERT_TRUE(orvtest::waitFor([&] { return menu->property("visible").toBool(); }));
    EXPECT_EQ(v, menu->property("itemID").toString());
    struct Row {
        const char* key;
        bool view, folder;
    };
    const std::vector<Row> rows = {
        {"saveAs", true, false}, {"lockView", true, false}, {"rename", true, true}, {"delete", true, true},
        {"addView", false, true}, {"addFolder", false, true}, {"cameraSettings", false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.view, shows(r.key)) << r.key;
    EXPECT_EQ("Rename view", text("rename"));
    // Rename, lock and delete open the panel's own dialogs for that view.
    struct Action {
        const char* key;
        const char* dialog;
    };
    for (const Action& a : std::vector<Action>{{"rename", "viewRenameDialog"}, {"lockView", "viewLockDialog"},
                                               {"delete", "viewDeleteDialog"}}) {
        eval(list, QStringLiteral("openItemMenu('%1', 20)").arg(v));
        eval(menu, QStringLiteral("activate(rowIndex('%1'))").arg(a.key));
        QObject* dialog = child(a.dialog);
        ASSERT_NE(nullptr, dialog) << a.dialog;
        EXPECT_TRUE(orvtest::waitFor([&] { return dialog->property("visible").toBool(); })) << a.key;
        QMetaObject::invokeMethod(dialog, "doReject");
        EXPECT_TRUE(orvtest::waitFor([&] { return !dialog->property("visible").toBool(); })) << a.key;
    }
    EXPECT_EQ(QString("T menu view"), view(v)->viewName());

    // A folder's more button: the folder rows, and "Add new view" files the
    // new view into that folder.
    eval(list, QStringLiteral("openItemMenu('%1', 20)").arg(folder));
    for (const Row& r : rows)
        EXPECT_EQ(r.folder, shows(r.key)) << r.key;
    EXPECT_EQ("Rename folder", text("rename"));
    EXPECT_EQ("Delete folder", text("delete"));
    QSignalSpy loads(list, SIGNAL(loadView(QString)));
    eval(menu, "activate(rowIndex('addView'))");
    ASSERT_EQ(1, loads.count());
    const QString added = loads[0][0].toString();
    ASSERT_NE(nullptr, view(added));
    EXPECT_EQ(folder, view(added)->parentGUID());
    EXPECT_FALSE(menu->property("visible").toBool());
}

TEST_F(ViewPanelTest, DropsRefileViewsButNeverPutAFolderBelowItself)
{
    const QString outer = ds()->addFolder("T outer");
    const QString inner = ds()->addFolder("T inner", outer);
    const QString v = ds()->addEmptyView("T v");
    view(v)->setModified(false);
    orvtest::pump(20);

    // Into a folder: parent backed up, view marked modified, folder opened.
    ASSERT_TRUE(drop(v, outer));
    EXPECT_EQ(outer, view(v)->parentGUID());
    EXPECT_EQ(QString(), view(v)->parentGUIDBackup());
    EXPECT_TRUE(view(v)->modified());
    EXPECT_TRUE(view(outer)->isExpand());
    EXPECT_EQ(1, model()->data(model()->index(model()->findViewRow(v)), ViewSortFilterProxyModel::LevelRole).toInt());
    EXPECT_FALSE(drop(v, outer)); // where it already lives
    ASSERT_TRUE(drop(v, inner));
    EXPECT_EQ(QString(), view(v)->parentGUIDBackup()); // the first backup is kept
    // To the root strip, once.
    ASSERT_TRUE(eval(list, QStringLiteral("dropToRoot('%1')").arg(v)).toBool());
    EXPECT_EQ(QString(), view(v)->parentGUID());
    EXPECT_FALSE(eval(list, QStringLiteral("dropToRoot('%1')").arg(v)).toBool());

    // A folder into itself or into its own sub-folder would leave the top
    // of the tree and vanish with everything in it: refused.
    struct Case {
        QString what, into;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {outer, outer, false},
        {outer, inner, false},
        {inner, inner, false},
        {inner, outer, false}, // already there
        {v, inner, true},
    };
    for (const Case& c : cases) {
        const QString before = view(c.what)->parentGUID();
        EXPECT_EQ(c.accepted, drop(c.what, c.into)) << view(c.what)->viewName().toStdString();
        if (!c.accepted) {
            EXPECT_EQ(before, view(c.what)->parentGUID());
        }
    }
    model()->expandAll();
    EXPECT_GE(model()->findViewRow(outer), 0);
    EXPECT_GE(model()->findViewRow(inner), 0);
    EXPECT_GE(model()->findViewRow(v), 0);
    // A sibling folder may take the other one.
    const QString side = ds()->addFolder("T side");
    orvtest::pump(20);
    EXPECT_TRUE(drop(side, inner));
    EXPECT_EQ(2, model()->data(model()->index(model()->findViewRow(side)), ViewSortFilterProxyModel::LevelRole).toInt());
}

TEST_F(ViewPanelTest, AMouseDragFilesAViewIntoAFolder)
{
    const QString folder = ds()->addFolder("T 0 folder");
    const QString v = ds()->addEmptyView("T 1 view");
    list->setProperty("sortOrder", ViewSortFilterProxyModel::NameAscending);
    orvtest::pump(20);
    const QPoint from = centreOf(v);
    const QPoint to = centreOf(folder);
    ASSERT_FALSE(from.isNull() || to.isNull());
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(window.get(), from + (to - from) * i / 10);
        orvtest::pump(10);
    }
    EXPECT_EQ(v, list->property("dragViewID").toString());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(orvtest::waitFor([&] { return view(v)->parentGUID() == folder; }, 5000));
    EXPECT_EQ(QString(), list->property("dragViewID").toString());
    EXPECT_TRUE(view(v)->modified());
}

TEST_F(ViewPanelTest, DoubleClicksFilterAndSort)
{
    const QString folder = ds()->addFolder("T folder");
    const QString inside = ds()->addEmptyView("T inside", folder);
    const QString gate = ds()->addEmptyView("T gate");
    view(inside)->setDescription("Dock camera");
    orvtest::pump(20);
    QSignalSpy loads(list, SIGNAL(loadView(QString)));

    // A double click on a folder only opens or closes it.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centreOf(folder));
    EXPECT_TRUE(view(folder)->isExpand());
    EXPECT_EQ(0, loads.count());
    const QPoint insideAt = centreOf(inside);
    ASSERT_FALSE(insideAt.isNull());
    // On a view it opens the view on the grid.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, insideAt);
    ASSERT_EQ(1, loads.count());
    EXPECT_TRUE(orvtest::waitFor([&] { return grid->property("activeViewId").toString() == inside; }));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centreOf(folder));
    EXPECT_FALSE(view(folder)->isExpand());
    EXPECT_EQ(-1, model()->findViewRow(inside));

    // The filter bar matches descriptions too and lists flat.
    inPanel("filterBar.showFilter = true");
    inPanel("filterBar.text = ' dock '");
    orvtest::pump(20);
    EXPECT_EQ("dock", model()->filterText());
    ASSERT_EQ(1, model()->count());
    EXPECT_EQ(inside, model()->getViewIDAt(0));
    // Hiding the bar empties it.
    inPanel("filterButton.clicked()");
    orvtest::pump(20);
    EXPECT_EQ(QString(), model()->filterText());
    EXPECT_EQ(-1, model()->findViewRow(inside)); // its folder is closed again

    // Sort: remembered in the settings and handed to the list.
    for (int order : {0, 2, 1, 3}) {
        inPanel(QStringLiteral("sortMenu.itemAt(%1).triggered()").arg(order));
        EXPECT_EQ(order, model()->sortOrder());
        EXPECT_EQ(order, ZoltSetting::instance()->property("viewSortOrder").toInt());
        EXPECT_TRUE(inPanel(QStringLiteral("sortMenu.itemAt(%1).checked").arg(order)).toBool());
    }
    (void)gate;
}

// The views the demo server keeps, which a tour may show.
QStringList serverViews()
{
    QStringList out;
    for (const QString& id : ds()->getViewIdList()) {
        QArdunView* v = ds()->getViewById(id);
        if (v && !v->isFolder() && !v->isLocal() && ds()->accessright()->viewShowRight(id))
            out << id;
    }
    out.sort();
    return out;
}

TEST_F(ViewPanelTest, TheTourRotatesViewsPausesAndNeedsTwo)
{
    const QStringList views = serverViews();
    ASSERT_GE(views.size(), 2);
    ZoltSetting::instance()->setSequentialInterval(1000);
    ZoltSetting::instance()->setSequentialIsPlaying(true);
    ds()->setupSequentialViewList({views.at(0), views.at(1)});
    QSignalSpy shown(list, SIGNAL(loadSequentialView(QString, QString)));

    // Shown over the panel in view mode, it starts at once and switches at
    // every tick; each switch names the view after it for preloading.
    inPanel("sequentialButton.clicked()");
    auto* quick = list->property("quickViewList").value<QQuickItem*>();
    ASSERT_NE(nullptr, quick);
    EXPECT_TRUE(quick->isVisible());
    EXPECT_EQ("viewMode", quick->property("mode").toString());
    EXPECT_EQ(2, quick->property("rowCount").toInt());
    ASSERT_TRUE(orvtest::waitFor([&] { return shown.count() >= 4; }, 30000));
    for (int i = 1; i < shown.count(); ++i) {
        const QString id = shown.at(i).at(0).toString();
        EXPECT_TRUE(views.mid(0, 2).contains(id));
        EXPECT_NE(shown.at(i - 1).at(0).toString(), id); // one after the other
        if (i > 1) { // the first is the entry's own load, without a next view
            EXPECT_EQ(shown.at(i - 1).at(0).toString(), shown.at(i).at(1).toString());
        }
    }
    EXPECT_TRUE(orvtest::waitFor([&] { return views.mid(0, 2).contains(grid->property("activeViewId").toString()); }));

    // An enlarged cell pauses the rotation; its end asks before resuming.
    quick->setProperty("enlargedCellID", "cell-1");
    EXPECT_TRUE(quick->property("pauseMode").toBool());
    EXPECT_FALSE(quick->property("sequentialModeRunning").toBool());
    const int paused = shown.count();
    orvtest::pump(1500);
    EXPECT_EQ(paused, shown.count()); // nothing switches while paused
    quick->setProperty("enlargedCellID", "");
    QObject* resume = quick->findChild<QObject*>("resumeRotationQuestion");
    ASSERT_NE(nullptr, resume);
    ASSERT_TRUE(orvtest::waitFor([&] { return resume->property("visible").toBool(); }));
    EXPECT_EQ("Resume Rotation", resume->property("title").toString());
    EXPECT_EQ("Rotation was paused while a camera was enlarged. Resume rotation? The countdown will restart from 1 seconds.",
              resume->property("description").toString());
    QMetaObject::invokeMethod(resume, "doAccept");
    EXPECT_TRUE(quick->property("sequentialModeRunning").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return shown.count() > paused; }, 20000));

    // A manual pause keeps the countdown where it was.
    ZoltSetting::instance()->setSequentialInterval(600000);
    QObject* play = quick->findChild<QObject*>("quickViewPlayBtn");
    ASSERT_NE(nullptr, play);
    ASSERT_TRUE(orvtest::waitFor([&] { return quick->property("elapsed").toInt() >= 1000; }, 20000));
    QMetaObject::invokeMethod(play, "clicked");
    EXPECT_TRUE(quick->property("pauseMode").toBool());
    EXPECT_FALSE(ZoltSetting::instance()->sequentialIsPlaying());
    const int at = quick->property("elapsed").toInt();
    QMetaObject::invokeMethod(play, "clicked");
    EXPECT_TRUE(ZoltSetting::instance()->sequentialIsPlaying());
    EXPECT_GE(quick->property("elapsed").toInt(), at);
    EXPECT_LT(quick->property("elapsed").toInt(), 600000 - 1000);

    // One view is no tour: the first switch stops it with a notice.
    eval(list, "disableSequentialMode()");
    EXPECT_FALSE(quick->isVisible());
    EXPECT_FALSE(quick->property("sequentialModeRunning").toBool());
    ZoltSetting::instance()->setSequentialInterval(1000);
    ds()->setupSequentialViewList({views.at(0)});
    eval(list, "enableSequentialMode()");
    QObject* stopped = quick->findChild<QObject*>("sequentialStoppedBox");
    ASSERT_NE(nullptr, stopped);
    ASSERT_TRUE(orvtest::waitFor([&] { return stopped->property("visible").toBool(); }, 20000));
    EXPECT_FALSE(quick->property("sequentialModeRunning").toBool());
    EXPECT_EQ("Sequential Mode Stopped", stopped->property("title").toString());
    EXPECT_TRUE(stopped->property("description").toString().endsWith(
        "stopped sequential mode because it does not meet the minimum of 2 views."));
    QMetaObject::invokeMethod(stopped, "acknowledge");

    // No list at all opens the tour's settings.
    eval(list, "disableSequentialMode()");
    ds()->setupSequentialViewList({});
    eval(list, "enableSequentialMode()");
    QObject* settings = quick->findChild<QObject*>("sequentialViewPopup");
    ASSERT_NE(nullptr, settings);
    EXPECT_TRUE(orvtest::waitFor([&] { return settings->property("visible").toBool(); }));
    EXPECT_EQ(0, quick->property("rowCount").toInt());
    QMetaObject::invokeMethod(settings, "finish");
    eval(list, "disableSequentialMode()");
    ZoltSetting::instance()->setSequentialIsPlaying(false);
}

TEST_F(ViewPanelTest, CameraPagesFollowTheLayoutAndTheFilter)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nQuickViewList { width: 260; height: 400; visible: false; layoutType: -1 }",
                      QUrl(QStringLiteral("qrc:/camera_pages_test.qml")));
    std::unique_ptr<QQuickItem> quick(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(quick) << component.errorString().toStdString();
    quick->setParentItem(window->contentItem());
    ZoltSetting::instance()->setSequentialIsPlaying(false);
    QSignalSpy sent(quick.get(), SIGNAL(loadSequentialLayout(int, int, QVariant)));
    const auto pages = [&] { return quick->property("pages").toList(); };
    const auto channelsOf = [&](int page) {
        return pages().at(page).toMap().value("channelList").toStringList();
    };

    // Entering with no layout chosen: four cameras take the 2 x 2 layout.
    const int cameras = ds()->getActiveChannelCount();
    ASSERT_EQ(4, cameras);
    quick->setVisible(true);
    EXPECT_EQ(7, quick->property("layoutType").toInt());
    ASSERT_EQ(1, pages().size());
    EXPECT_EQ(4, channelsOf(0).size());
    ASSERT_EQ(1, sent.count()); // the page goes to the grid once
    EXPECT_EQ(7, sent.at(0).at(0).toInt());
    EXPECT_EQ(0, sent.at(0).at(1).toInt());
    QMetaObject::invokeMethod(quick.get(), "reexamineCameras");
    EXPECT_EQ(1, sent.count()); // same cameras, same page: not sent again

    // Single-camera pages, one per camera, named in order.
    quick->setProperty("layoutType", 0);
    ASSERT_EQ(4, pages().size());
    EXPECT_EQ("Group View 1", eval(quick.get(), "rowsModel().get(0).viewName").toString());
    EXPECT_EQ("Group View 4", eval(quick.get(), "rowsModel().get(3).viewName").toString());
    EXPECT_EQ("0_3", eval(quick.get(), "rowsModel().get(3).viewID").toString());
    EXPECT_EQ(2, sent.count());

    // The camera panel's filter text narrows the pages (names and, on one
    // server, nothing else).
    quick->setProperty("filterText", "PARK");
    ASSERT_EQ(1, pages().size());
    QArdunChannel* parking = ds()->getChannel(channelsOf(0).at(0));
    ASSERT_NE(nullptr, parking);
    EXPECT_EQ("Parking", parking->channelName());
    quick->setProperty("filterText", "");
    ASSERT_EQ(4, pages().size());

    // Rotation walks the pages and wraps.
    ZoltSetting::instance()->setSequentialInterval(1000);
    const int before = sent.count();
    QMetaObject::invokeMethod(quick.get(), "startSquential", Q_ARG(QVariant, true));
    ASSERT_TRUE(orvtest::waitFor([&] { return sent.count() >= before + 5; }, 30000));
    for (int i = before + 1; i < sent.count(); ++i)
        EXPECT_EQ((sent.at(i - 1).at(1).toInt() + 1) % 4, sent.at(i).at(1).toInt());
    quick->setVisible(false);
    QMetaObject::invokeMethod(quick.get(), "stopRotation");
}

TEST_F(ViewPanelTest, TemplatesAndCustomSizesMakeViews)
{
    // "Select a template": the popup offers the first eight picture layouts,
    // all of them with the grid sizes when expanded; four cameras enable a
    // layout that allows at most four.
    QSignalSpy templates(list, SIGNAL(dropTemplateView(int)));
    inPanel("addMenu.itemAt(2).triggered()");
    auto* panel = list->findChild<QObject*>("addViewPanel");
    ASSERT_NE(nullptr, panel);
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("opened").toBool(); }));
    EXPECT_EQ(8, panel->property("buttons").toList().size());
    EXPECT_EQ(65, panel->property("height").toInt());
    panel->setProperty("fewerMode", false);
    EXPECT_EQ(32, panel->property("buttons").toList().size());
    const auto button = [&](int type) {
        return orvtest::itemInTree(panel->property("contentItem").value<QQuickItem*>(),
                                   QStringLiteral("layoutButton_%1").arg(type));
    };
    ASSERT_TRUE(orvtest::waitFor([&] { return button(31) != nullptr; }));
    struct Case {
        int type;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{0, true}, {7, true}, {8, true}, {13, false}, {22, false}})
        EXPECT_EQ(c.enabled, button(c.type)->property("enabled").toBool()) << c.type;
    EXPECT_EQ("4x4", button(22)->property("text").toString());
    QMetaObject::invokeMethod(button(7), "clicked");
    ASSERT_EQ(1, templates.count());
    EXPECT_EQ(7, templates.at(0).at(0).toInt());
    EXPECT_TRUE(orvtest::waitFor([&] { return !panel->property("visible").toBool(); }));

    // "Customize": a 3 x 2 reference grid makes an empty view, opens it and
    // asks for the grid split.
    QSignalSpy split(list, SIGNAL(seperateView(int, int)));
    inPanel("addMenu.itemAt(3).triggered()");
    auto* sizes = qobject_cast<QQuickItem*>(list->findChild<QObject*>("separateViewPopup"));
    ASSERT_NE(nullptr, sizes);
    EXPECT_TRUE(sizes->isVisible());
    QQuickItem* widthField = orvtest::itemInTree(sizes, QStringLiteral("separateWidth"));
    QQuickItem* heightField = orvtest::itemInTree(sizes, QStringLiteral("separateHeight"));
    QQuickItem* add = orvtest::itemInTree(sizes, QStringLiteral("separateAdd"));
    ASSERT_TRUE(widthField && heightField && add);
    widthField->setProperty("text", QStringLiteral("3"));
    heightField->setProperty("text", QStringLiteral("2"));
    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_EQ(1, split.count());
    EXPECT_EQ(2, split.at(0).at(0).toInt());
    EXPECT_EQ(1, split.at(0).at(1).toInt());
    QArdunView* made = view(grid->property("activeViewId").toString());
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->viewName().startsWith("Untitled View"));
}

TEST_F(ViewPanelTest, EnableEditUnfreezesTheGrid)
{
    grid->setProperty("isFreezed", true);
    QObject* edit = child("main_viewListEnableEditBtn");
    ASSERT_NE(nullptr, edit);
    EXPECT_TRUE(edit->property("visible").toBool());
    // The add, filter and sort group is hidden while frozen.
    EXPECT_FALSE(orvtest::evalIn(child("main_viewListAddBtn"), "parent.visible").toBool());
    QMetaObject::invokeMethod(edit, "clicked");
    EXPECT_FALSE(grid->property("isFreezed").toBool());
    EXPECT_FALSE(edit->property("visible").toBool());
}

// With the dynamic icon setting a view row draws the view's own cells; a
// view without cells keeps the eye icon; folders never change.
TEST_F(ViewPanelTest, TheDynamicIconDrawsTheViewsCells)
{
    QString withCells;
    for (const QString& id : ds()->getViewIdList())
        if (QArdunView* v = view(id); v && !v->isFolder() && !v->cells().isEmpty())
            withCells = id;
    ASSERT_FALSE(withCells.isEmpty()) << "the demo has a view with cells";
    const QString empty = ds()->addEmptyView("T empty");
    orvtest::pump(20);
    auto layoutIcon = [&](const QString& id) {
        QQuickItem* row = rowOf(id);
        return row ? row->findChild<QQuickItem*>(QStringLiteral("viewRowLayoutIcon")) : nullptr;
    };
    auto eye = [&](const QString& id) {
        QQuickItem* row = rowOf(id);
        QQuickItem* image = row ? row->findChild<QQuickItem*>(QStringLiteral("viewRowIcon")) : nullptr;
        return image && image->isVisible();
    };
    const bool saved = ZoltSetting::instance()->enableDynamicViewIcon();
    auto restore = qScopeGuard([&] { ZoltSetting::instance()->setEnableDynamicViewIcon(saved); });

    ZoltSetting::instance()->setEnableDynamicViewIcon(false);
    EXPECT_EQ(nullptr, layoutIcon(withCells));
    EXPECT_TRUE(eye(withCells));

    ZoltSetting::instance()->setEnableDynamicViewIcon(true);
    QQuickItem* drawn = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] { return (drawn = layoutIcon(withCells)) && drawn->property("drawnCells").toInt() > 0; }));
    EXPECT_FALSE(eye(withCells));
    EXPECT_EQ(view(withCells), drawn->property("view").value<QObject*>());
    EXPECT_EQ(20.0, drawn->width());
    EXPECT_FALSE(drawn->property("showsFallback").toBool());
    QQuickItem* bare = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] { return (bare = layoutIcon(empty)) != nullptr; }));
    EXPECT_TRUE(bare->property("showsFallback").toBool());
    QQuickItem* fallback = bare->findChild<QQuickItem*>(QStringLiteral("viewLayoutIcon_fallback"));
    ASSERT_NE(nullptr, fallback);
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_TRUE(fallback->property("source").toUrl().toString().endsWith("images/ic_eye_views.svg"));
    EXPECT_TRUE(orvtest::waitFor([&] { return fallback->property("status").toInt() == 1; }))
        << "the eye icon loads: " << fallback->property("source").toUrl().toString().toStdString() << " status "
        << fallback->property("status").toInt();
}

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "viewlist_panel_test", "demo", g_program, g_sim,
                                          [] { return ds()->viewDataReady() && ds()->accessright()->viewManagementRight(); });
}
