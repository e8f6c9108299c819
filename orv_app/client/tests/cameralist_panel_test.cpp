// The camera panel (CameraList.qml) in an offscreen scene beside the real
// live grid, on the data service signed in to the simulator's demo server:
// the listed cameras (never one without live right), their order and search,
// selection by mouse, double click, a drag the grid accepts, and the server
// tree.
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "qmlclienttestsupport.h"

#include "aiservices/qaiservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "settings/camerasortfilterproxymodel.h"
#include "settings/foldersortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

orvtest::ClientQmlProgram g_program;
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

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
            rights.channel_right_list = cameras;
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
