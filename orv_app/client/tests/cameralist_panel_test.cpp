// The camera panel (CameraList.qml) in an offscreen scene beside the real
// live grid, on the data service signed in to the simulator's demo server:
// the listed cameras (never one without live right), their order and search,
// selection by mouse, double click, a drag the grid accepts, the server tree
// and the camera status summary; the main frame's first view (event rules and
// background tasks).
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB

#include "search/qardunsearchcontrols.h"
#include "panel_testsupport.h"

#include "aiservices/qaiservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunview.h"
#include "settings/camerasortfilterproxymodel.h"
#include "settings/foldersortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <map>

namespace {

using namespace paneltest;

QVariant eval(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        ADD_FAILURE() << e.error().toString().toStdString();
    return v;
}

class CameraPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1100; height: 600; visible: true; color: 'black'\n"
                          "  property alias list: list\n  property alias grid: grid\n"
                          "  CameraList { id: list; width: 260; height: 600 }\n"
                          "  DynamicGridView { id: grid; x: 280; width: 800; height: 600; itemFullGridMode: true;"
                          " itemMarginRatio: 0.01 } }",
                          QUrl(QStringLiteral("qrc:/cameralist_panel_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        list = window->property("list").value<QQuickItem*>();
        grid = window->property("grid").value<ZoltDynamicGridView*>();
        ASSERT_TRUE(list && grid);
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed() && shownNames().size() == 4; }));
    }
    void TearDown() override
    {
        eval(list, "setSearch('')");
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            grid->release();
        }
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
    }
    QStringList shownNames() const
    {
        return eval(list, "shown.map(function(c) { return c.channelName })").toStringList();
    }
    QString idOf(const QString& name) const
    {
        for (QArdunChannel* c : ds()->channelTable())
            if (c->channelName() == name)
                return c->channelID();
        return {};
    }
    QStringList selected() const
    {
        QStringList names = eval(list, "selectedChannels().map(function(c) { return c.channelName })").toStringList();
        return names;
    }
    // Centre of a flat-list row in window coordinates, once the list has laid
    // out a delegate for the camera shown in that row. The list applies model
    // changes only when it is next polished, so until then the row may have
    // no delegate, or a stale one that the coming layout destroys: a press
    // there would never reach the row meant.
    QPoint rowCentre(int row) const
    {
        auto* view = list->findChild<QQuickItem*>(QStringLiteral("main_cameraFlatList"));
        if (!view) {
            ADD_FAILURE() << "no flat list";
            return {};
        }
        const QString wanted = eval(list, QStringLiteral("shown[%1] ? shown[%1].channelID : ''").arg(row)).toString();
        QQuickItem* item = nullptr;
        const bool laidOut = orvtest::waitFor([&] {
            QMetaObject::invokeMethod(view, "forceLayout");
            item = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
            return item && !wanted.isEmpty() && item->property("channelID").toString() == wanted;
        });
        if (!laidOut) {
            ADD_FAILURE() << "row " << row << " not laid out for " << wanted.toStdString();
            return {};
        }
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The flat-list row of "Lobby", second in the order by name, once laid out.
    QQuickItem* lobbyRow()
    {
        list->setProperty("sortOrder", 3);
        if (!orvtest::waitFor([&] { return shownNames().indexOf("Lobby") == 1; }) || rowCentre(1).isNull())
            return nullptr;
        auto* view = list->findChild<QQuickItem*>(QStringLiteral("main_cameraFlatList"));
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 1));
        return row;
    }
    void click(int row, Qt::KeyboardModifiers mods = {})
    {
        const QPoint at = rowCentre(row);
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(window.get(), Qt::LeftButton, mods, at);
        orvtest::pump(20);
    }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    ZoltDynamicGridView* grid = nullptr;
};

} // namespace

TEST_F(CameraPanelTest, ListsOnlyLiveCamerasInTheChosenOrderAndSearch)
{
    ASSERT_EQ(ds()->channelTable().size(), 4);
    list->setProperty("sortOrder", 3);
    ASSERT_TRUE(orvtest::waitFor([&] {
        return shownNames() == QStringList({"Entrance", "Lobby", "Parking", "Warehouse"});
    }));
    // Without live right a camera is not listed, whatever else changes.
    QArdunChannelRight* lobby = ds()->accessright()->getArdunChannelRight(idOf("Lobby"));
    QArdunChannelRight* warehouse = ds()->accessright()->getArdunChannelRight(idOf("Warehouse"));
    ASSERT_TRUE(lobby && warehouse);
    auto revoke = [](QArdunChannelRight* r, bool live) {
        r->setRights(live, r->playbackRight(), r->ptzRight(), r->audioRight(), r->bookmarkRight(), r->exportRight(),
                     r->supportExportRight(), true);
    };
    revoke(lobby, false);
    revoke(warehouse, false);
    emit ds()->accessright()->someChannelRightChanged();
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Entrance", "Parking"}); }));
    const auto restore = qScopeGuard([&] {
        revoke(lobby, true);
        revoke(warehouse, true);
        emit ds()->accessright()->someChannelRightChanged();
    });
    list->setProperty("sortOrder", 2);
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Parking", "Entrance"}); }));
    EXPECT_EQ(ZoltSetting::instance()->property("cameraSortOrder").toInt(), 2); // remembered
    EXPECT_EQ(eval(list, "getFirstCameraId()").toString(), idOf("Parking"));
    EXPECT_EQ(eval(list, "getNextCameraId('" + idOf("Parking") + "')").toString(), idOf("Entrance"));
    EXPECT_EQ(eval(list, "getNextCameraId('" + idOf("Entrance") + "')").toString(), idOf("Parking")); // wraps
    EXPECT_EQ(eval(list, "getPrevCameraId('" + idOf("Lobby") + "')").toString(), QString());          // not listed

    // Search: narrowing, widening and a fresh text each give the right rows.
    struct Step {
        const char* text;
        QStringList names;
    };
    const std::vector<Step> steps = {
        {"  en ", {"Entrance"}}, {"ent", {"Entrance"}}, {"n", {"Parking", "Entrance"}},
        {"park", {"Parking"}},   {"lobby", {}},         {"", {"Parking", "Entrance"}},
        {"house", {}}, // a camera without live right is not found either
    };
    for (const Step& s : steps) {
        eval(list, QStringLiteral("setSearch('%1')").arg(s.text));
        EXPECT_TRUE(orvtest::waitFor([&] { return shownNames() == s.names; }, 2000))
            << s.text << ": " << shownNames().join(',').toStdString();
    }
    // Only one camera shown: no next or previous.
    eval(list, "setSearch('park')");
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames().size() == 1; }, 2000));
    EXPECT_EQ(eval(list, "getNextCameraId('" + idOf("Parking") + "')").toString(), QString());
    EXPECT_EQ(eval(list, "getPrevCameraId('" + idOf("Parking") + "')").toString(), QString());
    eval(list, "setSearch('')");
    EXPECT_TRUE(orvtest::waitFor([&] { return shownNames().size() == 2; }, 2000));

    // Row texts follow the channel-index setting.
    ZoltSetting* settings = ZoltSetting::instance();
    const QVariant was = settings->property("showChannelIndex");
    settings->setProperty("showChannelIndex", true);
    QArdunChannel* parking = ds()->getChannel(idOf("Parking"));
    EXPECT_EQ(eval(list, "rowText(shown[0])").toString(), QString::number(parking->channelIndex() + 1) + ". Parking");
    settings->setProperty("showChannelIndex", was);
}

TEST_F(CameraPanelTest, MouseSelectsAndDoubleClickLoads)
{
    list->setProperty("sortOrder", 3);
    eval(list, "setSearch('n')"); // Entrance, Parking
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Entrance", "Parking"}); }));
    QSignalSpy load(list, SIGNAL(loadChannel(QString)));
    // A plain release clears the selection again; a modifier keeps it.
    click(0, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringList{"Entrance"});
    click(1, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QStringList{"Entrance", "Parking"}));
    click(0, Qt::ControlModifier); // on a selected row: out again
    EXPECT_EQ(selected(), QStringList{"Parking"});
    eval(list, "anchorID = ''; selection = ({})");
    click(1, Qt::ShiftModifier); // no anchor: just this row
    EXPECT_EQ(selected(), QStringList{"Parking"});
    eval(list, "anchorID = shown[0].channelID");
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QStringList{"Entrance", "Parking"}));

    const QPoint second = rowCentre(1);
    ASSERT_FALSE(second.isNull());
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, second);
    ASSERT_EQ(load.count(), 1);
    EXPECT_EQ(load.first().at(0).toString(), idOf("Parking"));
}

TEST_F(CameraPanelTest, ACameraDraggedOntoTheGridBecomesATile)
{
    list->setProperty("sortOrder", 3);
    eval(list, "setSearch('n')"); // Entrance, Parking
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList({"Entrance", "Parking"}); }));
    ASSERT_EQ(grid->getItemCount(), 0);
    const QPoint from = rowCentre(1);
    ASSERT_FALSE(from.isNull());
    const QPoint to(280 + 400, 300);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(window.get(), from + (to - from) * i / 10);
        orvtest::pump(10);
    }
    EXPECT_TRUE(list->property("dragActive").toBool());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
    orvtest::pump(50);
    EXPECT_FALSE(list->property("dragActive").toBool());
    // Dropped on the empty grid: a new local view with the camera in it.
    ASSERT_TRUE(orvtest::waitFor([&] { return grid->getItemCount() == 1; }, 5000));
    const QString view = grid->property("activeViewId").toString();
    ASSERT_NE(ds()->getViewById(view), nullptr);
    EXPECT_TRUE(ds()->getViewById(view)->isLocal());
    bool tileOfParking = false;
    for (QQuickItem* item : grid->findChildren<QQuickItem*>())
        tileOfParking |= item->property("channelID").toString() == idOf("Parking");
    EXPECT_TRUE(tileOfParking);
    EXPECT_EQ(list->property("selection").toMap().size(), 0);
    ds()->removeView(view);
}

TEST_F(CameraPanelTest, AllServersOfACenterShowAsAServerTree)
{
    auto* tree = qobject_cast<CameraSortFilterProxyModel*>(ds()->sortedCameraModel());
    ASSERT_NE(tree, nullptr);
    // One recording server holding the demo's cameras.
    QObject server;
    const QString federation = ds()->getChannel(idOf("Entrance"))->property("federationID").toString();
    server.setProperty("guid", federation.isEmpty() ? QStringLiteral("nvr1") : federation);
    server.setProperty("name", "nvr1");
    server.setProperty("ip", "127.0.0.1");
    server.setProperty("isSpare", false);
    server.setProperty("pairedName", QString());
    const bool wasFederate = ds()->isFederate();
    ds()->setIsFederate(true);
    // The Center's rights name the server and its cameras.
    auto rightsFor = [&](bool center) {
        ArdunAgentData::AccessRightObj rights;
        std::vector<ArdunAgentData::AccessRightObj::ChannelRightUnit> cameras;
        for (const QString& id : ds()->channelTable().keys()) {
            ArdunAgentData::AccessRightObj::ChannelRightUnit c;
            c.channel_guid = id.toStdString();
            cameras.push_back(c);
        }
        if (center) {
            ArdunAgentData::AccessRightObj::AutonomyRightUnit unit;
            unit.autonomy_lid = server.property("guid").toString().toStdString();
            unit.autonomy_lname = "nvr1";
            unit.permission = true;
            unit.channel_right_list = cameras;
            rights.autonomy_right_list = {unit};
        } else {
            // Back to the signed-in administrator's own rights.
            rights.channel_right_list = cameras;
            rights.group_list = {"administrators"};
            rights.privilege_list = {"administrator-orv"};
        }
        return rights;
    };
    const ArdunAgentData::AccessRightObj centerRights = rightsFor(true);
    ds()->accessright()->applyAccessRight(&centerRights);
    // The session's servers come with the list after the rights.
    tree->setAutonomies({&server});
    ASSERT_TRUE(list->property("useTreeView").toBool());
    auto* view = list->findChild<QQuickItem*>(QStringLiteral("main_cameraServerTree"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    list->setProperty("sortOrder", 3);
    EXPECT_EQ(tree->sortOrder(), 3); // handed to the tree model
    ASSERT_TRUE(orvtest::waitFor([&] { return tree->count() == 5; }, 3000)) << tree->count();
    EXPECT_TRUE(tree->isServerFolderAt(0));
    // A click on the server row folds it.
    QQuickItem* first = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        return first != nullptr;
    }));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, first->mapToScene(QPointF(40, 15)).toPoint());
    EXPECT_TRUE(orvtest::waitFor([&] { return tree->count() == 1; }, 2000));
    tree->toggleFolderExpand(tree->data(tree->index(0), CameraSortFilterProxyModel::FederationIDRole).toString());
    ds()->setIsFederate(wasFederate);
    const ArdunAgentData::AccessRightObj plainRights = rightsFor(false);
    ds()->accessright()->applyAccessRight(&plainRights);
    tree->setAutonomies({});
    EXPECT_FALSE(list->property("useTreeView").toBool());
}

// The saved folder text of the signed-in profile, parsed.
QJsonObject savedFolders()
{
    return QJsonDocument::fromJson(GlobalData::instance()->loadCameraGroupJSON(ds()->loginProfileGUID()).toUtf8())
        .object();
}

TEST_F(CameraPanelTest, FolderModeKeepsTheOperatorsFoldersPerProfile)
{
    auto* folders = qobject_cast<FolderSortFilterProxyModel*>(ds()->sortedFolderModel());
    ASSERT_NE(nullptr, folders);
    // The folders belong to the login profile (the test's sign-in has none).
    const QString profile = QStringLiteral("folder-profile");
    ds()->setLoginProfileGUID(profile);
    GlobalData::instance()->ensureProfileEntry(profile);
    QObject* mode = list->property("folderMode").value<QObject*>();
    ASSERT_NE(nullptr, mode);
    const auto rowOfFolder = [&](const QString& id) {
        for (int row = 0; row < folders->count(); ++row)
            if (folders->isFolderAt(row) && folders->getFolderIdAt(row) == id)
                return row;
        return -1;
    };
    const auto cameraParent = [&](const QString& id) {
        folders->expandAll();
        const int row = folders->findCameraRow(id);
        return row < 0 ? QStringLiteral("?")
                       : folders->data(folders->index(row), FolderSortFilterProxyModel::ParentFolderIDRole).toString();
    };

    // Nothing saved: the mode stays off; switching it on lists every camera
    // at the top and saves that at once, in the real local store.
    GlobalData::instance()->saveCameraGroupJSON(profile, QString());
    eval(list, "folderMode.restore()");
    EXPECT_FALSE(list->property("isFolderMode").toBool());
    list->setProperty("isFolderMode", true);
    ASSERT_TRUE(orvtest::waitFor([&] { return savedFolders().value("group_list").toArray().size() == 4; }));
    EXPECT_TRUE(savedFolders().value("folder_mode").toBool());
    EXPECT_EQ("Click + to add a folder and organize cameras.", mode->property("headerText").toString());

    // Naming: forbidden characters never reach the name; a taken name is
    // refused; a folder may keep its own name.
    eval(list, "folderMode.addFolder()");
    QObject* naming = mode->findChild<QObject*>("cameraFolderNamingDialog");
    ASSERT_NE(nullptr, naming);
    EXPECT_EQ("Add folder", naming->property("title").toString());
    naming->findChild<QObject*>("nameField")->setProperty("text", "Gate/<1>");
    EXPECT_EQ("Gate1", naming->property("targetName").toString());
    QMetaObject::invokeMethod(naming, "tryAccept");
    ASSERT_EQ(1, folders->folderCount());
    QString gate;
    for (int row = 0; row < folders->count() && gate.isEmpty(); ++row)
        if (folders->isFolderAt(row))
            gate = folders->getFolderIdAt(row);
    ASSERT_FALSE(gate.isEmpty());
    eval(list, "folderMode.addFolder()");
    naming->setProperty("targetName", " Gate1 ");
    QMetaObject::invokeMethod(naming, "tryAccept");
    EXPECT_EQ("This name already exists.", naming->property("warningText").toString());
    EXPECT_EQ(1, folders->folderCount());
    QMetaObject::invokeMethod(naming, "doReject");
    eval(list, QStringLiteral("folderMode.openNaming('rename', '%1', 'Gate1')").arg(gate));
    EXPECT_EQ("Rename folder", naming->property("title").toString());
    QSignalSpy accepted(naming, SIGNAL(accept()));
    QMetaObject::invokeMethod(naming, "tryAccept");
    EXPECT_EQ(1, accepted.count());
    EXPECT_EQ(QString(), mode->property("selectedFolderID").toString());

    // A camera dropped on a closed folder goes in and the folder opens.
    const QString parking = idOf("Parking");
    folders->collapseAll();
    ASSERT_TRUE(eval(list, QStringLiteral("folderMode.dropOnFolder('%1', '', ['%2'])").arg(gate, parking)).toBool());
    EXPECT_EQ(gate, cameraParent(parking));
    EXPECT_TRUE(folders->data(folders->index(rowOfFolder(gate)), FolderSortFilterProxyModel::IsExpandedRole).toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return savedFolders().value("group_list").toArray().size() == 4; }));

    // "Move to" lists the top level for it and takes it back there.
    EXPECT_TRUE(eval(list, QStringLiteral("folderMode.prepareMoveToMenu('%1', false)").arg(parking)).toBool());
    eval(list, "folderMode.moveTo('')");
    EXPECT_EQ(QString(), cameraParent(parking));

    // Seven levels at most: a folder with a sub-folder cannot go below the
    // sixth; a folder into its own sub-folder is refused without a word.
    QString deepest = gate;
    for (int level = 1; level <= 6; ++level)
        deepest = folders->createSubFolder(deepest, QStringLiteral("L%1").arg(level));
    const QString other = folders->createFolder("Other");
    folders->createSubFolder(other, "Other sub");
    QObject* notice = mode->findChild<QObject*>("cameraFolderDepthNotice");
    ASSERT_NE(nullptr, notice);
    EXPECT_FALSE(eval(list, QStringLiteral("folderMode.dropOnFolder('%1', '%2', [])").arg(deepest, other)).toBool());
    EXPECT_TRUE(orvtest::waitFor([&] { return notice->property("visible").toBool(); }));
    EXPECT_EQ("Unable to move the folder here. The folder structure cannot exceed 7 levels.",
              notice->property("description").toString());
    QMetaObject::invokeMethod(notice, "acknowledge");
    const QString firstSub = folders->getParentFolderID(folders->getParentFolderID(
        folders->getParentFolderID(folders->getParentFolderID(folders->getParentFolderID(deepest)))));
    EXPECT_FALSE(eval(list, QStringLiteral("folderMode.dropOnFolder('%1', '%2', [])").arg(firstSub, gate)).toBool());
    EXPECT_FALSE(notice->property("visible").toBool());
    EXPECT_EQ(QString(), folders->getParentFolderID(gate));

    // The folder menu: no sub-folder on the seventh level; deleting asks.
    QObject* menu = mode->findChild<QObject*>("cameraFolderMenu");
    ASSERT_NE(nullptr, menu);
    eval(list, QStringLiteral("folderMode.openFolderMenu('%1', 'L6', 6)").arg(deepest));
    EXPECT_FALSE(eval(menu, "itemAt(0).visible").toBool());
    eval(list, QStringLiteral("folderMode.openFolderMenu('%1', 'Other', 0)").arg(other));
    EXPECT_TRUE(eval(menu, "itemAt(0).visible").toBool());
    eval(menu, "close(); itemAt(3).triggered()");
    QObject* del = mode->findChild<QObject*>("cameraFolderDeleteDialog");
    EXPECT_EQ("Delete folder \"Other\"? Its sub-folders will also be deleted, and all cameras will be moved to the root level.",
              del->property("description").toString());
    QMetaObject::invokeMethod(del, "doAccept");
    EXPECT_EQ(7, folders->folderCount());

    // A text saved before "folder_mode" existed turns the mode on when it
    // keeps a folder.
    QJsonObject legacy = savedFolders();
    ASSERT_TRUE(legacy.contains("folder_mode"));
    legacy.remove("folder_mode");
    list->setProperty("isFolderMode", false);
    GlobalData::instance()->saveCameraGroupJSON(profile, QString::fromUtf8(QJsonDocument(legacy).toJson()));
    eval(list, "folderMode.restore()");
    EXPECT_TRUE(list->property("isFolderMode").toBool());

    // The tree follows the panel's order, server choice and removed-camera
    // placement while in folder mode.
    const int order = list->property("sortOrder").toInt();
    list->setProperty("sortOrder", 2);
    list->setProperty("activeAutonomyName", "nvr1");
    list->setProperty("removedOnBottom", false);
    EXPECT_EQ(2, folders->sortOrder());
    EXPECT_EQ("nvr1", folders->filterServerName());
    EXPECT_EQ(QString(), folders->filterFederationID());
    EXPECT_FALSE(folders->removedChannelsOnBottom());
    list->setProperty("sortOrder", order);
    list->setProperty("activeAutonomyName", "");
    list->setProperty("removedOnBottom", true);
    EXPECT_EQ(QString(), folders->filterServerName());

    // The camera item menu's "Move to" lists the folders the camera may go
    // to; choosing one moves it there.
    const QString lobby = idOf("Lobby");
    const auto targetIDs = [&] {
        QStringList ids;
        for (const QVariant& t : folders->getAvailableMoveTargets(lobby, false))
            ids << t.toMap().value("id").toString();
        return ids;
    };
    ASSERT_TRUE(targetIDs().contains(gate));
    eval(list, QStringLiteral("openItemMenu('%1', 'Lobby', 40, true)").arg(lobby));
    QObject* itemMenu = list->property("itemMenu").value<QObject*>();
    ASSERT_TRUE(eval(itemMenu, "row('moveTo').visible").toBool());
    eval(itemMenu, "showSub(rowIndex('moveTo'))");
    QObject* moveMenu = itemMenu->property("openSubMenu").value<QObject*>();
    ASSERT_NE(nullptr, moveMenu);
    EXPECT_EQ(targetIDs().size(), eval(moveMenu, "items.length").toInt());
    const int at = eval(moveMenu, QStringLiteral("var n = -1; for (var i = 0; i < items.length; ++i)"
                                                 " if (items[i].key === 'moveTo_%1') n = i; n").arg(gate)).toInt();
    ASSERT_GE(at, 0);
    eval(moveMenu, QStringLiteral("activate(%1)").arg(at));
    EXPECT_FALSE(targetIDs().contains(gate)); // it lives there now
    EXPECT_FALSE(itemMenu->property("visible").toBool());

    // Clean up: no folders left for the other cases.
    folders->deleteFolder(gate);
    list->setProperty("isFolderMode", false);
}

// The simulator's record of AI task commands.
QJsonObject aiTasks()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/tasks"))).object();
}

TEST_F(CameraPanelTest, AiTaskSwitchesFollowTheServersAnswer)
{
    g_sim->control("DELETE", "/ai/tasks");
    g_sim->control("DELETE", "/ai/faceevents");
    QArdunChannel* channel = ds()->getChannel(idOf("Lobby"));
    ASSERT_NE(nullptr, channel);
    const auto service = [&](const char* type, const char* task, const char* address) {
        AiServiceInfo info;
        info.subject = QStringLiteral("ai.%1.test.subject").arg(task);
        info.type = QString::fromLatin1(type);
        info.channelID = channel->channelID();
        info.taskID = QString::fromLatin1(task);
        info.name = QStringLiteral("Task %1").arg(task);
        info.address = QString::fromLatin1(address);
        info.status = QStringLiteral("enable");
        return new QAiService(info, nullptr, channel);
    };
    QAiService* face = service("FaceRecognition", "face-1", "127.0.0.1");
    QAiService* density = service("AreaDensity", "dens-1", "127.0.0.1");
    QAiService* other = service("WeirdType", "odd-1", "127.0.0.1");
    QAiService* remote = service("FaceRecognition", "face-2", "10.9.9.9");
    auto cleanup = qScopeGuard([&] { delete face; delete density; delete other; delete remote; });
    ASSERT_TRUE(face->enabled());
    QObject* menu = list->property("aiTaskMenu").value<QObject*>();
    ASSERT_NE(nullptr, menu);
    QSignalSpy changed(channel, SIGNAL(aiServicesChanged(QString, bool)));
    const auto commands = [] { return aiTasks().value("commands").toArray(); };
    const auto toggle = [&](QAiService* svc, bool on) {
        QMetaObject::invokeMethod(list, "toggleAiTask", Q_ARG(QVariant, QVariant::fromValue<QObject*>(svc)),
                                  Q_ARG(QVariant, on));
    };

    // Envelopes per type; the switch moves once the server has taken it.
    struct Case {
        QAiService* svc;
        QString cmd, method;
        QJsonObject body;
    };
    const std::vector<Case> cases = {
        {face, "/stream_tasks/face-1/status?from=non_mobile", "POST", {{"status", "disable"}}},
        {density, "/v2/tasks/dens-1/enabled?from=non_mobile", "PATCH", {{"enabled", false}}},
    };
    for (const Case& c : cases) {
        const int before = int(commands().size());
        toggle(c.svc, false);
        ASSERT_TRUE(orvtest::waitFor([&] { return !c.svc->enabled(); }, 10000)) << c.cmd.toStdString();
        const QJsonArray sent = commands();
        ASSERT_EQ(before + 1, sent.size());
        const QJsonObject e = sent.last().toObject();
        EXPECT_EQ(c.cmd, e.value("cmd").toString());
        EXPECT_EQ(c.method, e.value("method").toString());
        EXPECT_EQ(c.body, e.value("body").toObject());
        EXPECT_EQ(c.svc->subject(), e.value("subject_name").toString());
    }
    EXPECT_EQ(2, changed.count());
    EXPECT_FALSE(aiTasks().value("enabled").toObject().value("dens-1").toBool(true));

    // A type without commands sends nothing; a refused command leaves the
    // switch and names the task in an error box.
    toggle(other, false);
    g_sim->control("POST", "/ai/tasks", R"({"refuse": ["dens-1"]})");
    toggle(density, true);
    QObject* error = menu->findChild<QObject*>("aiTaskErrorBox");
    ASSERT_NE(nullptr, error);
    ASSERT_TRUE(orvtest::waitFor([&] { return error->property("visible").toBool(); }, 10000));
    EXPECT_EQ("The AI task \"Task dens-1\" could not be switched on.", error->property("description").toString());
    EXPECT_FALSE(density->enabled());
    EXPECT_TRUE(other->enabled());
    EXPECT_EQ(3, commands().size()); // the odd type's toggle never reached the server
    EXPECT_EQ(2, changed.count());
    QMetaObject::invokeMethod(error, "acknowledge");

    // The menu: the engine on another machine offers neither Edit nor the
    // events; Delete is always there.
    const auto item = [&](const char* name) { return menu->findChild<QObject*>(QLatin1String(name)); };
    QMetaObject::invokeMethod(menu, "openMenu", Q_ARG(QVariant, QVariant::fromValue<QObject*>(remote)), Q_ARG(QVariant, false));
    EXPECT_FALSE(item("camera_aiTaskMenu_item_edit")->property("visible").toBool());
    EXPECT_FALSE(item("camera_aiEventMenu")->property("enabled").toBool());
    EXPECT_TRUE(item("camera_aiTaskMenu_item_delete")->property("visible").toBool());
    EXPECT_TRUE(item("camera_aiTaskMenu_item_live")->property("visible").toBool());
    EXPECT_FALSE(item("camera_aiTaskMenu_item_statistics")->property("visible").toBool());
    eval(item("camera_aiTaskMenu"), "close()");

    // Same machine: the face events are fetched (session id in the query)
    // and deleted with a Bearer header.
    g_sim->control("POST", "/ai/faceevents", R"({"task": "face-1", "events": [{"event_id": "e1", "name": "Door"}]})");
    QMetaObject::invokeMethod(menu, "openMenu", Q_ARG(QVariant, QVariant::fromValue<QObject*>(face)), Q_ARG(QVariant, true));
    EXPECT_TRUE(item("camera_aiTaskMenu_item_edit")->property("visible").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return menu->property("faceEvents").toList().size() == 1; }, 10000));
    QMetaObject::invokeMethod(menu, "deleteFaceEvent", Q_ARG(QVariant, face->channelID()), Q_ARG(QVariant, "face-1"),
                              Q_ARG(QVariant, "e1"));
    const auto faceEvents = [] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/faceevents"))).object();
    };
    EXPECT_TRUE(orvtest::waitFor([&] { return faceEvents().value("deleted").toArray().contains("e1"); }, 10000));
    eval(item("camera_aiTaskMenu"), "close()");

    // Delete asks, then the task goes and its switch turns off.
    toggle(face, true);
    ASSERT_TRUE(orvtest::waitFor([&] { return face->enabled(); }, 10000));
    QMetaObject::invokeMethod(menu, "openMenu", Q_ARG(QVariant, QVariant::fromValue<QObject*>(face)), Q_ARG(QVariant, true));
    eval(item("camera_aiTaskMenu_item_delete"), "triggered()");
    QObject* question = menu->findChild<QObject*>("aiTaskDeleteQuestion");
    EXPECT_EQ("Do you want to delete this task?", question->property("description").toString());
    QMetaObject::invokeMethod(question, "doAccept");
    ASSERT_TRUE(orvtest::waitFor([&] { return aiTasks().value("deleted").toArray().contains("face-1"); }, 10000));
    EXPECT_TRUE(orvtest::waitFor([&] { return !face->enabled(); }, 10000));
    EXPECT_EQ("/stream_tasks/face-1?from=non_mobile", commands().last().toObject().value("cmd").toString());
    eval(item("camera_aiTaskMenu"), "close()");
    g_sim->control("DELETE", "/ai/tasks");
}

namespace {

// The simulated server's event-rule state: rules and the requests received.
QJsonObject eventRules()
{
    const QJsonObject all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules"))).object();
    return all.value("nvr1").toObject();
}
std::string json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
QJsonArray eventRuleRequests(const QString& path, const QString& method)
{
    QJsonArray out;
    for (const QJsonValue& v : eventRules().value("requests").toArray())
        if (v.toObject().value("path").toString() == path && v.toObject().value("method").toString() == method)
            out.append(v);
    return out;
}

} // namespace

TEST_F(CameraPanelTest, EventSettingsSwitchesDriveTheCamerasQuickRules)
{
    const QString lobby = idOf("Lobby");
    const QString entrance = idOf("Entrance");
    ASSERT_EQ(32, lobby.size()); // the server's own channel-id form
    ASSERT_TRUE(ds()->supportEventQuickRule());
    g_sim->control("DELETE", "/event-rules");
    const auto reset = qScopeGuard([] { g_sim->control("DELETE", "/event-rules"); });
    // Id arrays, {guids, index} objects, an object member and a "_manual" form.
    const QJsonObject caps{
        {"camera_motion", QJsonArray{lobby, entrance}},
        {"orv_motion", QJsonArray{lobby}},
        {"alarm_input", QJsonArray{QJsonObject{{"guids", QJsonArray{lobby}}, {"index", 0}},
                                   QJsonObject{{"guids", QJsonArray{QJsonObject{{"guid", lobby}}}}, {"index", 1}}}},
        {"iva_crossline", QJsonObject{{"guids", QJsonArray{lobby}}}},
        {"iva_crossline_manual", QJsonArray{lobby}},
        {"thermal_event", QJsonArray{entrance}},
        {"not_an_event", QJsonArray{lobby}},
    };
    g_sim->control("POST", "/event-rules",
                   QJsonDocument(QJsonObject{{"capabilities", caps}, {"web_ui", QJsonArray{lobby}}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    QObject* settings = list->property("eventSettings").value<QObject*>();
    ASSERT_NE(nullptr, settings);
    // A camera-list change asks for the capabilities, web pages and rules.
    QMetaObject::invokeMethod(ds(), "cameraModelChanged");
    ASSERT_TRUE(orvtest::waitFor([&] {
        return eval(settings, "capabilities.orv_motion !== undefined && webPageCameras.length === 1").toBool();
    }, 10000));
    EXPECT_EQ(lobby, eval(settings, "webPageCameras[0]").toString());

    // "More" on the Lobby row opens the item menu with its event submenu.
    list->setProperty("sortOrder", 3);
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames().indexOf("Lobby") == 1; }));
    const QPoint at = rowCentre(1);
    ASSERT_FALSE(at.isNull());
    // Hover needs a move within the window onto the row.
    QTest::mouseMove(window.get(), at - QPoint(0, 4));
    QTest::mouseMove(window.get(), at);
    QQuickItem* more = nullptr;
    // Delegates are visual children only: look through the item tree.
    ASSERT_TRUE(orvtest::waitFor([&] {
        more = orvtest::itemInTree(list, "cameraMoreBtn_" + lobby);
        return more && more->isVisible();
    })) << (more ? "hidden" : "absent");
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    QObject* menu = list->property("itemMenu").value<QObject*>();
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(orvtest::waitFor([&] { return menu->property("visible").toBool(); }));
    EXPECT_EQ(lobby, menu->property("itemID").toString());
    EXPECT_EQ(lobby, settings->property("menuCamera").toString());
    EXPECT_TRUE(eval(menu, "row('eventSettings').visible").toBool()); // administrator, single server
    eval(menu, "showSub(rowIndex('eventSettings'))");
    QObject* sub = menu->property("openSubMenu").value<QObject*>();
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("camera_eventSettingsMenu", sub->objectName());
    ASSERT_TRUE(orvtest::waitFor([&] { return !settings->property("busy").toBool(); }, 10000));
    EXPECT_TRUE(eval(settings, "showRows").toBool());

    // Capability-to-switch table: one motion switch, two alarm inputs, the
    // "_manual" form adds the web-page link; unknown names offer nothing.
    const auto rows = [&] {
        return eval(settings, "var out = []; for (var i = 0; i < rows.count; ++i) { var r = rows.get(i);"
                              " out.push(r.kind + ':' + r.text + ':' + r.suffixText + ':' + r.link + ':' + r.isActivated) }"
                              " out")
            .toStringList();
    };
    // The reply's members in order (alphabetical here), a repeat kept at its last place.
    EXPECT_EQ(rows().join('|').toStdString(),
              "switch:Alarm Input:1:false:false|switch:Alarm Input:2:false:false|"
              "switch:Cross Line Detection::true:false|switch:Motion Detection::false:false|"
              "customize:Customize::false:false");
    const int alarm1 = 0, alarm2 = 1, crossLine = 2, motion = 3;
    const auto row = [&](int i, const char* field) {
        return eval(settings, QStringLiteral("rows.get(%1).%2").arg(i).arg(QLatin1String(field)));
    };
    const auto settled = [&](int i, bool on) {
        return orvtest::waitFor([&] { return row(i, "isActivated").toBool() == on && !row(i, "pending").toBool(); },
                                15000);
    };

    // A switch without a rule adds one; a second toggle before the answers
    // is ignored, so exactly one rule is made. The rule list then turns it on.
    eval(settings, QStringLiteral("toggle(%1); toggle(%1)").arg(motion));
    ASSERT_TRUE(settled(motion, true));
    const QJsonArray adds = eventRuleRequests("/apis/rule_operation.cgi", "POST");
    ASSERT_EQ(1, adds.size());
    EXPECT_EQ(QString(ds()->getSessionId()), adds[0].toObject().value("authorization").toString());
    const QJsonObject addBody = adds[0].toObject().value("body").toObject();
    EXPECT_EQ(json(QJsonObject({{"rule", QJsonObject{{"event", QJsonArray{QJsonObject{{"eventID", 0x20010000},
                                                                             {"camera", QJsonArray{QJsonObject{{"chIdx", 3}}}}}}},
                                                 {"ruleName", "Lobby_Motion Detection"}}}})),
              json(addBody));
    EXPECT_FALSE(row(motion, "ruleGUID").toString().isEmpty());

    // The second alarm input's rule (id0 = channel id + "1") drives the second switch only.
    eval(settings, QStringLiteral("toggle(%1)").arg(alarm2));
    ASSERT_TRUE(settled(alarm2, true));
    EXPECT_FALSE(row(alarm1, "isActivated").toBool());
    const QJsonArray adds2 = eventRuleRequests("/apis/rule_operation.cgi", "POST");
    ASSERT_EQ(2, adds2.size());
    EXPECT_EQ(QJsonArray{1}, adds2[1].toObject().value("body").toObject().value("rule").toObject().value("event")
                                 .toArray()[0].toObject().value("camera").toArray()[0].toObject().value("alarm").toArray());

    // A switch with an active rule deactivates it.
    const QString motionRule = row(motion, "ruleGUID").toString();
    const int motionIndex = row(motion, "ruleIndexInServer").toInt();
    eval(settings, QStringLiteral("toggle(%1)").arg(motion));
    ASSERT_TRUE(settled(motion, false));
    const QJsonArray puts = eventRuleRequests("/cfg/RuleInfo", "PUT");
    ASSERT_EQ(1, puts.size());
    EXPECT_EQ(json(QJsonObject({{"GUID", motionRule}, {"index", motionIndex}, {"item", 6}, {"value", 0}})),
              json(puts[0].toObject().value("body").toObject()));

    // Refusals leave the switch and name the event and the camera.
    QObject* error = settings->findChild<QObject*>("eventSettingsErrorBox");
    ASSERT_NE(nullptr, error);
    struct Refusal {
        const char* refuse;
        int row;
        bool on;
        const char* text;
    };
    const std::vector<Refusal> refusals = {
        {R"({"refuse": {"set": 5}})", motion, false, "Failed to enable Motion Detection for camera Lobby. Please try again."},
        {R"({"refuse": {"set": 5}})", alarm2, true, "Failed to disable Alarm Input 2 for camera Lobby. Please try again."},
        {R"({"refuse": {"add": 7}})", crossLine, false,
         "Failed to enable Cross Line Detection for camera Lobby. Please try again."},
    };
    for (const Refusal& r : refusals) {
        g_sim->control("POST", "/event-rules", r.refuse);
        eval(settings, QStringLiteral("toggle(%1)").arg(r.row));
        ASSERT_TRUE(orvtest::waitFor([&] { return error->property("visible").toBool(); }, 10000)) << r.text;
        EXPECT_EQ(r.text, error->property("description").toString().toStdString());
        EXPECT_TRUE(settled(r.row, r.on)) << r.text;
        QMetaObject::invokeMethod(error, "acknowledge");
    }
    g_sim->control("POST", "/event-rules", R"({"refuse": {}})");

    // A rule made by another client shows while the submenu is open (the
    // 5-s poll); one whose id0 is neither 32 nor 33 characters is skipped.
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"rules": [{"channel": "%1", "event": %2}, {"channel": "%3", "event": %2}]})")
                       .arg(lobby)
                       .arg(0x20060001)
                       .arg(entrance)
                       .toStdString());
    ASSERT_TRUE(settled(crossLine, true));
    EXPECT_FALSE(eval(settings, QStringLiteral("quickRules['%1'] !== undefined").arg(entrance)).toBool());
    EXPECT_FALSE(eval(settings, QStringLiteral("quickRules['%1'] !== undefined").arg(entrance.left(32))).toBool());

    // The link opens the camera page; "Customize" the server's event settings.
    QSignalSpy page(list, SIGNAL(showCameraPage(QString)));
    QSignalSpy edit(ds(), SIGNAL(editEvent(QString)));
    eval(settings, QStringLiteral("openLink(%1)").arg(crossLine));
    ASSERT_EQ(1, page.count());
    EXPECT_EQ(lobby, page[0][0].toString());
    eval(settings, "customize()");
    ASSERT_EQ(1, edit.count());
    EXPECT_EQ(lobby, edit[0][0].toString());

    // A failed rule list falls back to "Customize" alone and says so once.
    g_sim->control("POST", "/event-rules", R"({"refuse": {"list": "fail"}})");
    eval(settings, "requestQuickRules()");
    ASSERT_TRUE(orvtest::waitFor([&] { return error->property("visible").toBool(); }, 10000));
    EXPECT_EQ("Failed to get the status of event settings of cameras. Please try to log out and log in again later.",
              error->property("description").toString());
    EXPECT_FALSE(settings->property("showRows").toBool());
    QStringList shownRows;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* in) {
        for (QQuickItem* c : in->childItems()) {
            if (c->objectName().startsWith("eventSettingsRow_") && c->isVisible())
                shownRows << c->objectName();
            collect(c);
        }
    };
    collect(qobject_cast<QQuickItem*>(sub));
    EXPECT_EQ("eventSettingsRow_customize", shownRows.join(',').toStdString());
    QMetaObject::invokeMethod(error, "acknowledge");
    g_sim->control("POST", "/event-rules", R"({"refuse": {}})");
    ASSERT_TRUE(orvtest::waitFor([&] { return settings->property("showRows").toBool(); }, 15000));

    // Native rules: the switches, then "Add Rule", which asks the window.
    ZoltSetting* s = ZoltSetting::instance();
    s->setProperty("enableNativeEventRule", true);
    const auto native = qScopeGuard([s] { s->setProperty("enableNativeEventRule", false); });
    EXPECT_EQ("addRule", eval(settings, "rows.get(rows.count - 1).kind").toString());
    EXPECT_EQ(0, eval(settings, "var n = 0; for (var i = 0; i < rows.count; ++i)"
                                " if (rows.get(i).kind === 'customize') ++n; n").toInt());
    QSignalSpy add(list, SIGNAL(requestAddEventForCamera(QString)));
    eval(settings, "addRule()");
    ASSERT_EQ(1, add.count());
    EXPECT_EQ(lobby, add[0][0].toString());

    // Closing the submenu stops the poll.
    QObject* poll = settings->findChild<QObject*>("eventSettingsPoll");
    ASSERT_NE(nullptr, poll);
    EXPECT_TRUE(poll->property("running").toBool());
    eval(menu, "closeAll()");
    EXPECT_TRUE(orvtest::waitFor([&] { return !poll->property("running").toBool(); }));
}

TEST_F(CameraPanelTest, CameraRowsUnfoldTheirAiServicesAndOpenTimeDividedPlayback)
{
    g_sim->control("DELETE", "/ai/tasks");
    const QString lobby = idOf("Lobby");
    QArdunChannel* channel = ds()->getChannel(lobby);
    ASSERT_NE(nullptr, channel);
    const auto add = [&](const char* type, const char* task) {
        AiServiceInfo info;
        info.subject = QStringLiteral("ai.%1.row.subject").arg(task);
        info.type = QString::fromLatin1(type);
        info.channelID = lobby;
        info.taskID = QString::fromLatin1(task);
        info.name = QStringLiteral("Task %1").arg(task);
        info.address = QStringLiteral("127.0.0.1");
        info.status = QStringLiteral("enable");
        auto* svc = new QAiService(info, nullptr, nullptr);
        EXPECT_TRUE(channel->addAiService(svc));
        emit channel->aiServicesChanged(info.subject, true);
        return svc;
    };
    QAiService* human = add("HumanDetection", "hd-7");
    QAiService* face = add("FaceRecognition", "face-7");
    const auto cleanup = qScopeGuard([&] {
        channel->removeAiService(human->subject());
        channel->removeAiService(face->subject());
        channel->setExpandAiService(true);
        g_sim->control("DELETE", "/ai/tasks");
    });
    QQuickItem* row = lobbyRow();
    ASSERT_NE(nullptr, row);
    // Unfolded: one 30-pixel row per service under the camera's own.
    ASSERT_TRUE(orvtest::waitFor([&] { return row->height() == 90; })) << row->height();
    QQuickItem* humanRow = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        humanRow = orvtest::itemInTree(row, "cameraAiServiceRow_" + human->subject());
        return humanRow && humanRow->isVisible();
    }));
    const auto centre = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };

    // The switch asks the server; the service turns off once it accepts.
    QQuickItem* toggle = orvtest::itemInTree(humanRow, "cameraAiServiceSwitch");
    ASSERT_NE(nullptr, toggle);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(toggle));
    ASSERT_TRUE(orvtest::waitFor([&] { return !human->enabled(); }, 10000));
    // The service rows are made again when the channel announces the change.
    ASSERT_TRUE(orvtest::waitFor([&] {
        humanRow = orvtest::itemInTree(row, "cameraAiServiceRow_" + human->subject());
        toggle = humanRow ? orvtest::itemInTree(humanRow, "cameraAiServiceSwitch") : nullptr;
        return toggle && !toggle->property("checked").toBool();
    }));
    EXPECT_EQ("/v2/tasks/hd-7/enabled?from=non_mobile", aiTasks().value("commands").toArray().last().toObject().value("cmd").toString());
    // The menu button opens the task menu for that service.
    QQuickItem* menuButton = orvtest::itemInTree(humanRow, "cameraAiServiceMenuButton");
    ASSERT_NE(nullptr, menuButton);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(menuButton));
    QObject* menu = list->property("aiTaskMenu").value<QObject*>();
    EXPECT_EQ(human, menu->property("service").value<QObject*>());
    eval(menu->findChild<QObject*>("camera_aiTaskMenu"), "close()");
    // A double click loads the camera with that service.
    QSignalSpy load(list, SIGNAL(loadChannelWithAiService(QString, QString)));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, humanRow->mapToScene(QPointF(40, 15)).toPoint());
    ASSERT_TRUE(orvtest::waitFor([&] { return load.count() == 1; }));
    EXPECT_EQ(lobby, load[0][0].toString());
    EXPECT_EQ(human->subject(), load[0][1].toString());

    // Folding leaves the camera row and its AI badge.
    QQuickItem* expand = orvtest::itemInTree(row, "cameraAiExpand_" + lobby);
    ASSERT_NE(nullptr, expand);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(expand));
    ASSERT_TRUE(orvtest::waitFor([&] { return !channel->expandAiService() && row->height() == 30; }));
    QQuickItem* badge = orvtest::itemInTree(row, "cameraAiBadge_" + lobby);
    ASSERT_NE(nullptr, badge);
    EXPECT_TRUE(badge->isVisible());

    // The item menu's time-divided entry asks for the range; OK hands it on.
    eval(list, QStringLiteral("openItemMenu('%1', 'Lobby', 40, false)").arg(lobby));
    QObject* itemMenu = list->property("itemMenu").value<QObject*>();
    QSignalSpy timeDivided(list, SIGNAL(requestTimeDividedPlayback(QString, QDateTime, QDateTime, int)));
    QMetaObject::invokeMethod(itemMenu, "showTimeDivide");
    QObject* dialog = list->findChild<QObject*>("cameraTimeDividedDialog");
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("dialogShown").toBool(); }, 10000));
    EXPECT_EQ(lobby, dialog->property("channelID").toString());
    dialog->setProperty("splitType", 6);
    QMetaObject::invokeMethod(dialog, "doAccept");
    ASSERT_EQ(1, timeDivided.count());
    EXPECT_EQ(lobby, timeDivided[0][0].toString());
    EXPECT_EQ(6, timeDivided[0][3].toInt());
    EXPECT_LT(timeDivided[0][1].toDateTime(), timeDivided[0][2].toDateTime());
    eval(itemMenu, "closeAll()");
}

// The Group View button: the cameras in pages of a layout, the first page
// handed to the grid, the list hidden and stopped again.
TEST_F(CameraPanelTest, AiTaskEntriesShowTheirKindLockTheSwitchAndDragOntoTheGrid)
{
    g_sim->control("DELETE", "/ai/tasks");
    const QString lobby = idOf("Lobby");
    QArdunChannel* channel = ds()->getChannel(lobby);
    ASSERT_NE(nullptr, channel);
    QList<QAiService*> added;
    const auto add = [&](const char* type, const char* task, const char* taskStatus, bool isArea) {
        AiServiceInfo info;
        info.subject = QStringLiteral("ai.%1.entry.subject").arg(task);
        info.type = QString::fromLatin1(type);
        info.channelID = lobby;
        info.taskID = QString::fromLatin1(task);
        info.name = QStringLiteral("Task %1").arg(task);
        info.address = QStringLiteral("127.0.0.1");
        info.provider = QStringLiteral("Counter (x86@127.0.0.1)");
        info.status = QStringLiteral("enable");
        info.isArea = isArea;
        auto* svc = new QAiService(info, nullptr, nullptr);
        AiServiceInfo state = info;
        state.taskStatus = QString::fromLatin1(taskStatus);
        svc->applyServiceInfo(state);
        EXPECT_TRUE(channel->addAiService(svc));
        emit channel->aiServicesChanged(info.subject, true);
        added << svc;
        return svc;
    };
    QAiService* iva = add("CrossLineDetection", "iva-1", "", false);
    QAiService* counting = add("CrossLineCounting", "cl-1", "MS_CONNECTED", true);
    QAiService* packaged = add("AreaDensity", "ad-1", "zpkg_disable", true);
    const auto cleanup = qScopeGuard([&] {
        for (QAiService* s : added)
            channel->removeAiService(s->subject());
        channel->setExpandAiService(true);
        g_sim->control("DELETE", "/ai/tasks");
    });
    QQuickItem* row = lobbyRow();
    ASSERT_NE(nullptr, row);
    const auto entry = [&](QAiService* s) { return orvtest::itemInTree(row, "cameraAiServiceRow_" + s->subject()); };
    // Unfolded: one 30-pixel row per service under the camera's own.
    ASSERT_TRUE(orvtest::waitFor([&] { return row->height() == 120; })) << row->height();
    ASSERT_TRUE(orvtest::waitFor([&] { return entry(iva) && entry(counting) && entry(packaged); }));
    orvtest::pump(50);

    // Icon by type as a table, through the row's own rule.
    QQuickItem* e = entry(counting);
    struct Icon {
        const char* type;
        bool isArea;
        const char* file;
    } icons[] = {{"CrossLineDetection", false, "ic_ai_line_crossing"}, {"CrossLineCounting", true, "ic_ai_line_crossing"},
                 {"PeopleCounting", true, "ic_ai_line_crossing"},      {"PeopleCounting", false, "ic_ai_density"},
                 {"AreaDensity", true, "ic_ai_density"},               {"AreaIntrusion", true, "ic_ai_intrusion"},
                 {"AreaStay", true, "ic_ai_area_stay"},                {"FaceRecognition", true, "ic_ai_face"},
                 {"SomethingNew", true, "ic_ai_line_crossing"}};
    for (const Icon& i : icons) {
        SCOPED_TRACE(std::string(i.type) + (i.isArea ? " area" : " line"));
        EXPECT_EQ(QStringLiteral("qrc:/images/%1.svg").arg(i.file),
                  eval(e, QStringLiteral("iconFor('%1', %2)").arg(i.type).arg(i.isArea ? "true" : "false")).toString());
    }
    EXPECT_EQ("qrc:/images/ic_ai_line_crossing.svg",
              orvtest::itemInTree(e, "cameraAiServiceIcon")->property("source").toUrl().toString());
    // The camera's own analytics: a fixed label and no switch.
    EXPECT_EQ("Camera IVA - Cross Line Detection",
              orvtest::itemInTree(entry(iva), "cameraAiServiceLabel")->property("text").toString());
    EXPECT_FALSE(orvtest::itemInTree(entry(iva), "cameraAiServiceSwitch")->isVisible());
    EXPECT_EQ("Task cl-1", orvtest::itemInTree(e, "cameraAiServiceLabel")->property("text").toString());

    // "zpkg_disable" and an unknown task that is off cannot be switched.
    EXPECT_FALSE(orvtest::itemInTree(entry(packaged), "cameraAiServiceSwitch")->isEnabled());
    EXPECT_FALSE(eval(e, "switchUsable({taskStatus: 'unknown', enabled: false})").toBool());
    EXPECT_TRUE(eval(e, "switchUsable({taskStatus: 'unknown', enabled: true})").toBool());

    // Unsupported: the warning's tooltip with and without a minimum version.
    const QString app = QCoreApplication::applicationName();
    EXPECT_EQ(QStringLiteral("Requires %1 9.1.0 or later. Some features may not display correctly.").arg(app),
              eval(e, "unsupportedText({minClientVersion: '9.1.0'})").toString());
    EXPECT_EQ(QStringLiteral("Requires a newer %1. Some features may not display correctly.").arg(app),
              eval(e, "unsupportedText({minClientVersion: ''})").toString());
    EXPECT_FALSE(orvtest::itemInTree(e, "cameraAiServiceUnsupported")->isVisible());
    EXPECT_EQ("Provider: Counter (x86@127.0.0.1)\nStatus: MS_CONNECTED", eval(e, "statusText(service)").toString());

    // A click locks the switch until the lock runs out, whatever the server says.
    e->setProperty("switchLockMs", 400);
    QQuickItem* toggle = orvtest::itemInTree(e, "cameraAiServiceSwitch");
    ASSERT_TRUE(toggle->isEnabled());
    const auto centre = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(toggle));
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(e->property("switchLocked").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] {
        e = entry(counting);
        toggle = e ? orvtest::itemInTree(e, "cameraAiServiceSwitch") : nullptr;
        return toggle && toggle->isEnabled() && !e->property("switchLocked").toBool();
    }, 5000));

    // An enabled entry dragged onto the empty grid (it takes the key "aiService") opens its camera there.
    // The click's command turned the task off; on again, as the server would report it.
    ASSERT_TRUE(orvtest::waitFor([&] { return !counting->enabled(); }, 10000));
    counting->setEnabled(true);
    orvtest::pump(50);
    e = entry(counting);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(0, grid->getItemCount());
    const QPoint from = e->mapToScene(QPointF(60, e->height() / 2)).toPoint();
    const QPoint to(280 + 400, 300);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(window.get(), from + (to - from) * i / 10);
        orvtest::pump(10);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(orvtest::waitFor([&] { return grid->getItemCount() == 1; }, 5000));
    const QString dropped = grid->property("activeViewId").toString();
    bool tileOfLobby = false;
    for (QQuickItem* item : grid->findChildren<QQuickItem*>())
        tileOfLobby |= item->property("channelID").toString() == lobby;
    EXPECT_TRUE(tileOfLobby);
    ds()->removeView(dropped);
}

TEST_F(CameraPanelTest, GroupViewPagesTheCamerasForTheGrid)
{
    ZoltSetting* settings = ZoltSetting::instance();
    const int type = settings->sequentialLayoutType();
    const bool playing = settings->sequentialIsPlaying();
    settings->setSequentialLayoutType(-1);
    settings->setSequentialIsPlaying(false);
    const auto restore = qScopeGuard([&] {
        settings->setSequentialLayoutType(type);
        settings->setSequentialIsPlaying(playing);
    });
    QSignalSpy stops(list, SIGNAL(stopOtherSequentialModes()));
    QSignalSpy pages(list, SIGNAL(loadSequentialLayout(int, int, QVariant)));
    QQuickItem* button = orvtest::itemInTree(list, "main_cameraGroupViewButton");
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_EQ(1, stops.count());
    QObject* group = list->property("groupView").value<QObject*>();
    ASSERT_NE(nullptr, group);
    EXPECT_TRUE(group->property("visible").toBool());
    // No layout chosen yet: four cameras take the 2 x 2 layout, one page.
    EXPECT_EQ(7, group->property("layoutType").toInt());
    ASSERT_TRUE(orvtest::waitFor([&] { return pages.count() == 1; }));
    EXPECT_EQ(7, pages[0][0].toInt());
    EXPECT_EQ(4, pages[0][2].toStringList().size());
    // A chosen layout: single-camera pages; the panel's search narrows them.
    eval(list, "enableSequentialLayout(0)");
    EXPECT_EQ(0, group->property("layoutType").toInt());
    EXPECT_EQ(4, group->property("pages").toList().size());
    eval(list, "setSearch('lobby')");
    EXPECT_TRUE(orvtest::waitFor([&] { return group->property("pages").toList().size() == 1; }));
    eval(list, "setSearch('')");
    // The settings button opens the layout and interval popup: its layout
    // and interval choices reach the list and the settings.
    const int interval = settings->sequentialInterval();
    const auto restoreInterval = qScopeGuard([&] { settings->setSequentialInterval(interval); });
    QQuickItem* settingsButton = orvtest::itemInTree(qobject_cast<QQuickItem*>(group), "quickViewSettingsBtn");
    ASSERT_NE(nullptr, settingsButton);
    const QPoint atButton =
        settingsButton->mapToScene(QPointF(settingsButton->width() / 2, settingsButton->height() / 2)).toPoint();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, atButton);
    QObject* popup = group->property("layoutPopup").value<QObject*>();
    ASSERT_NE(nullptr, popup);
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("visible").toBool(); }));
    EXPECT_EQ(4, popup->property("chCount").toInt());
    QMetaObject::invokeMethod(popup, "choosePreset", Q_ARG(QVariant, 1));
    EXPECT_EQ(5000, settings->sequentialInterval());
    EXPECT_TRUE(popup->property("visible").toBool());
    // The pointer away from the button and the popup: it closes.
    QTest::mouseMove(window.get(), atButton);
    QTest::mouseMove(window.get(), QPoint(1090, 590));
    EXPECT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    // A layout chosen there: the pages follow and the setting keeps it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, atButton);
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("visible").toBool(); }));
    QMetaObject::invokeMethod(popup, "layoutClicked", Q_ARG(QVariant, 7));
    EXPECT_EQ(7, group->property("layoutType").toInt());
    EXPECT_EQ(7, settings->sequentialLayoutType());
    EXPECT_EQ(1, group->property("pages").toList().size());
    EXPECT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    // Stopping hides it.
    eval(list, "disableSequentialMode()");
    EXPECT_FALSE(group->property("visible").toBool());
    EXPECT_FALSE(list->property("sequentialModeRunning").toBool());
}

namespace {

// One camera's state as the data service keeps it.
struct CameraState {
    const char* name;
    int connection;
    bool hasError = false;
    bool scheduleInProgress = false;
    bool manualInProgress = false;
    bool scheduleEnabled = false;
};

void applyState(const CameraState& c)
{
    QArdunChannel* ch = ds()->getChannel(idOf(c.name));
    ASSERT_NE(nullptr, ch) << c.name;
    QArdunRecordingStatus* st = ch->recordingStatus();
    ASSERT_NE(nullptr, st);
    st->setConnectionStatus(c.connection);
    st->setHasError(c.hasError);
    st->setAlarmRecInProgress(false);
    st->setPreRecInProgress(false);
    st->setScheduleRecInProgress(c.scheduleInProgress);
    st->setManualRecInProgress(c.manualInProgress);
    st->setScheduleRecEnable(c.scheduleEnabled);
}

// Every line of the open "Camera Status" popup: filter id -> the count it shows.
QMap<QString, int> statusLines(QQuickWindow* w)
{
    QMap<QString, int> out;
    for (const char* id : {"currentlyRecording", "error", "currentlyNotRecording", "allRecording", "connected",
                           "disconnected", "connecting", "idle", "allConnection"}) {
        QQuickItem* line = orvtest::itemInTree(w->contentItem(), QStringLiteral("main_cameraStatusLine_") + id);
        if (!line || !line->isVisible())
            continue;
        // The number the line shows, which must be the one it counted.
        QQuickItem* shownCount = orvtest::itemInTree(line, QStringLiteral("main_cameraStatusCount"));
        const int count = line->property("count").toInt();
        if (!shownCount || shownCount->property("text").toString() != QString::number(count))
            ADD_FAILURE() << id << " shows " << (shownCount ? shownCount->property("text").toString().toStdString() : "nothing");
        out.insert(QString::fromLatin1(id), count);
    }
    return out;
}

QMap<QString, int> lines(std::initializer_list<std::pair<const char*, int>> counts)
{
    QMap<QString, int> out;
    for (const auto& [id, n] : counts)
        out.insert(QString::fromLatin1(id), n);
    return out;
}

void clickAt(QQuickWindow* w, QQuickItem* item)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// The title's status button opens "Camera Status": per line the shown
// cameras of its class (the first recording class a camera fits, and its
// connection class), counted when the popup shows and again after each status
// update; a line asks for the camera tab with its filter.
TEST_F(CameraPanelTest, StatusSummaryCountsTheShownCamerasAndOpensTheCameraTab)
{
    std::vector<CameraState> was;
    for (QArdunChannel* ch : ds()->channelTable()) {
        QArdunRecordingStatus* st = ch->recordingStatus();
        was.push_back({nullptr, int(st->connectionStatus()), st->hasError(), st->scheduleRecInProgress(),
                       st->manualRecInProgress(), st->scheduleRecEnable()});
    }
    const auto restore = qScopeGuard([&] {
        int i = 0;
        for (QArdunChannel* ch : ds()->channelTable()) {
            const CameraState& c = was[i++];
            QArdunRecordingStatus* st = ch->recordingStatus();
            st->setConnectionStatus(c.connection);
            st->setHasError(c.hasError);
            st->setScheduleRecInProgress(c.scheduleInProgress);
            st->setManualRecInProgress(c.manualInProgress);
            st->setScheduleRecEnable(c.scheduleEnabled);
        }
    });
    // Connected and recording; in error; reconnecting with its schedule on
    // (counts as recording); stopped and not recording. The session's own
    // status notices may still arrive while events run, so the states are
    // put back right before each count, with no event handled in between.
    std::map<std::string, CameraState> states = {
        {"Entrance", {"Entrance", 6, false, true}},
        {"Lobby", {"Lobby", 1, true}},
        {"Parking", {"Parking", 2, false, false, false, true}},
        {"Warehouse", {"Warehouse", 4}},
    };
    const auto reapply = [&] {
        for (const auto& [name, c] : states)
            applyState(c);
    };

    QQuickItem* button = orvtest::itemInTree(list, "main_cameraStatusButton");
    ASSERT_NE(nullptr, button);
    QObject* popup = list->findChild<QObject*>(QStringLiteral("main_cameraStatusPopup"));
    ASSERT_NE(nullptr, popup);
    reapply();
    eval(list, "showStatusPopup()");
    EXPECT_EQ(statusLines(window.get()),
              lines({{"currentlyRecording", 2}, {"error", 1}, {"currentlyNotRecording", 1}, {"allRecording", 4},
                     {"connected", 1}, {"disconnected", 1}, {"connecting", 1}, {"idle", 1}, {"allConnection", 4}}));
    EXPECT_EQ(button->property("text").toString(), QString(QChar(0x26A0))) << "a camera is in error";

    // A status update while it is open counts again.
    states["Lobby"] = {"Lobby", 5, false, false, true};
    reapply();
    emit ds()->channelStatusUpdateDone();
    EXPECT_EQ(statusLines(window.get()),
              lines({{"currentlyRecording", 3}, {"error", 0}, {"currentlyNotRecording", 1}, {"allRecording", 4},
                     {"connected", 2}, {"disconnected", 0}, {"connecting", 1}, {"idle", 1}, {"allConnection", 4}}));
    EXPECT_EQ(button->property("text").toString(), QString(QChar(0x2139)));

    // The button closes it again; a change without an update shows when the
    // popup shows next.
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("opened").toBool(); }));
    clickAt(window.get(), button);
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    states["Warehouse"] = {"Warehouse", 7};
    reapply();
    EXPECT_EQ(eval(list, "statusCounts.disconnected").toInt(), 0) << "counted before it showed";
    eval(list, "showStatusPopup()");
    EXPECT_EQ(statusLines(window.get()).value("disconnected"), 1);
    EXPECT_EQ(statusLines(window.get()).value("idle"), 0);
    EXPECT_EQ(button->property("text").toString(), QString(QChar(0x26A0)));

    // Only the shown rows count.
    QMetaObject::invokeMethod(popup, "close");
    eval(list, "setSearch('park')");
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList{"Parking"}; }));
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    reapply();
    eval(list, "showStatusPopup()");
    EXPECT_EQ(statusLines(window.get()),
              lines({{"currentlyRecording", 1}, {"error", 0}, {"currentlyNotRecording", 0}, {"allRecording", 1},
                     {"connected", 0}, {"disconnected", 0}, {"connecting", 1}, {"idle", 0}, {"allConnection", 1}}));

    // The button opens it; a line closes it and asks for the camera tab with
    // its filter.
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
    clickAt(window.get(), button);
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("opened").toBool(); }));
    QSignalSpy tabs(list, SIGNAL(openCameraTab(QString)));
    QQuickItem* connecting = orvtest::itemInTree(window->contentItem(), "main_cameraStatusLine_connecting");
    ASSERT_NE(nullptr, connecting);
    clickAt(window.get(), connecting);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs[0][0].toString(), "connecting");
    EXPECT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }));
}

// In the main frame a line of the summary opens the camera tab with that
// filter, and switches the open tab to another.
TEST(CameraStatusInMainFrame, ALineOpensOrSwitchesTheCameraTab)
{
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/camerastatus_mainframe_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    QQuickItem* panel = orvtest::itemInTree(frame, "main_cameraList");
    QQuickItem* loader = orvtest::itemInTree(frame, "cameraTabLoader");
    ASSERT_TRUE(panel && loader);
    ASSERT_TRUE(orvtest::waitFor([&] { return window->isExposed(); }));
    for (const char* filter : {"error", "allConnection"}) {
        eval(panel, "showStatusPopup()");
        QQuickItem* line = nullptr;
        ASSERT_TRUE(orvtest::waitFor([&] {
            line = orvtest::itemInTree(window->contentItem(), QStringLiteral("main_cameraStatusLine_") + filter);
            return line && line->isVisible() && line->width() > 0;
        }));
        clickAt(window.get(), line);
        auto* tab = loader->property("item").value<QQuickItem*>();
        ASSERT_NE(nullptr, tab) << filter;
        EXPECT_EQ(tab->property("currentFilter").toString(), filter);
        EXPECT_EQ(eval(frame, "activeTab").toString(), "cameraTab");
        eval(frame, "activeTab = 'main'");
    }
    EXPECT_EQ(eval(frame, "tabs.length").toInt(), 2) << "the tab opens once";
    eval(frame, "removeTab('cameraTab')");
    window.reset();
    orvtest::pump(50);
}

namespace {

QStringList g_frameMessages;
QtMessageHandler g_previousHandler = nullptr;

void keepFrameMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_frameMessages << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

int exportTaskQueries()
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    int n = 0;
    for (const QJsonValue& v : all.value("nvr1").toArray())
        n += v.toObject().value("kind").toString() == "export" ? 1 : 0;
    return n;
}

} // namespace

// The first view of a login puts the profile's event notification rules into
// force and asks the server for its background tasks, whose answer fills the
// frame's task model; nothing says it is missing.
TEST(MainFrameStart, TheFirstViewInitialisesTheEventRulesAndQueriesTheBackgroundTasks)
{
    ASSERT_TRUE(ds()->supportExportByServer()) << "the demo server exports by itself";
    g_sim->control("DELETE", "/exports");
    g_sim->control("POST", "/exports",
                   R"({"server": "nvr1", "tasks": [{"id": "start-task", "account": "admin", "state": 2,)"
                   R"( "progress": 10, "created_time": 1700000100000}]})");
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/mainframe_start_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    QObject* rules = frame->findChild<QObject*>(QStringLiteral("eventSettingLoader"));
    ASSERT_TRUE(rules);
    // The session's quick data came before this frame: nothing made the rules yet.
    rules->setProperty("active", false);
    ZoltSetting* settings = ZoltSetting::instance();
    settings->setProperty("showQuickStart", false);
    const int queriesBefore = exportTaskQueries();
    g_frameMessages.clear();
    g_previousHandler = qInstallMessageHandler(keepFrameMessages);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    ASSERT_TRUE(ds()->viewDataReady());
    auto* search = qobject_cast<QArdunSearchManager*>(ds()->searchManager());
    ASSERT_TRUE(search);
    // The searches start only for a user with the log-management right:
    // first without it.
    QArdunAccessRight* rights = ds()->accessright();
    const bool rightBefore = rights->logManagementRight();
    const auto restoreRight = qScopeGuard([&] { rights->setLogManagementRight(rightBefore); });
    rights->setLogManagementRight(false);
    QSignalSpy typesAsked(search->metaDataControl(), &QArdunMetaDataControl::metaDataTypeReadyChanged);
    QMetaObject::invokeMethod(frame, "initView");

    EXPECT_TRUE(rules->property("active").toBool());
    EXPECT_NE(rules->property("item").value<QObject*>(), nullptr) << "the event rules were not initialised";
    EXPECT_EQ(frame->property("backgroundTaskModel").value<QObject*>(), ds()->bgTaskModel());
    EXPECT_TRUE(orvtest::waitFor([&] { return exportTaskQueries() == queriesBefore + 1; }));
    EXPECT_TRUE(orvtest::waitFor([] { return ds()->backgroundTask("start-task") != nullptr; }));
    // Without the right: no metadata type query.
    orvtest::pump(300);
    EXPECT_EQ(typesAsked.count(), 0);
    // With it the frame's start asks the server for its metadata types, and
    // their answer makes them ready.
    rights->setLogManagementRight(true);
    QMetaObject::invokeMethod(frame, "initSearchManager");
    EXPECT_TRUE(orvtest::waitFor([&] { return search->metaDataControl()->metaDataTypeReady(); }));
    EXPECT_GT(typesAsked.count(), 0);
    for (const QString& m : g_frameMessages)
        EXPECT_FALSE(m.contains(QStringLiteral("not built")) && m.contains(QStringLiteral("event rules")))
            << m.toStdString();
    qInstallMessageHandler(g_previousHandler);
    ds()->removeBgTask(QStringLiteral("start-task"));
    window.reset();
    orvtest::pump(50);
}

int main(int argc, char** argv)
{
    if (!g_program.start("cameralist_panel_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    g_sim = orvsim::Simulator::start("demo");
    setenv("SSL_CERT_FILE", g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    int rc = 3;
    // The server offers quick event rules (the camera menus' event switches).
    g_sim->control("POST", "/server-fields", R"({"fields": {"client_capability": {"EVENTRULEQUICKMOD": {"CLIENT_ENABLED": true}}}})");
    const ::testing::AssertionResult signedIn = orvtest::signInDataService(g_sim->httpPort(), 4);
    if (!signedIn)
        fprintf(stderr, "sign-in: %s\n", signedIn.message());
    if (signedIn) {
        // The rights arrive with their own notice.
        orvtest::waitFor(
            [] {
                int live = 0;
                for (const QString& id : ds()->channelTable().keys())
                    if (QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(id); r && r->videoRight())
                        ++live;
                return live == 4 && ds()->viewDataReady();
            },
            15000);
        rc = RUN_ALL_TESTS();
        ds()->stop();
    }
    QThreadPool::globalInstance()->waitForDone();
    g_sim.reset();
    g_program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
