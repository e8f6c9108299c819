// The camera tab (CameraTab.qml) and its camera menu (CameraListMenu.qml) in
// an offscreen scene, on the data service signed in to the simulator's demo
// server: the listed cameras with the server's camera status and motion
// replies (requests and their masked log lines), the recording, bit-rate and
// network texts, chips and counts, search, marks and the batch actions, the
// menu's rows, and the card grid.
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB

#include "cameratab_testsupport.h"
#include "serverconfig_testsupport.h"

#include "dataservice/zoltcamerawebpage.h"
#include "serverobjects/camerawebpagetable.h"
#include "serverobjects/qardunchannel.h"
#include "settings/foldersortfilterproxymodel.h"

#include <QDesktopServices>
#include <QFile>
#include <QJSValue>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <thread>

namespace {

// Stands in for the desktop's browser: records every URL handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

using namespace paneltest;
using orvtest::evalIn;

using orvtest::itemInTree;

// The visible item of that name below `root` (cells hide what their column
// does not show).
QQuickItem* findVisible(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (QQuickItem* c : root->childItems()) {
        if (c->objectName() == name && c->isVisible())
            return c;
        if (QQuickItem* found = findVisible(c, name))
            return found;
    }
    return nullptr;
}

void clickItem(QQuickWindow* w, QQuickItem* item)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

QJsonArray simRequests()
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules")))
                                .object();
    return all.value(QStringLiteral("nvr1")).toObject().value(QStringLiteral("requests")).toArray();
}

class CameraTabTest : public cameratabtest::TabTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openTab("qrc:/cameratab_panel_test.qml"));
        ASSERT_TRUE(orvtest::waitFor([this] { return window->isExposed() && shownNames().size() == 4; }));
        ASSERT_TRUE(statusArrived()) << eval("JSON.stringify(logSink.lines)").toString().toStdString();
    }
    // Cameras a test added are new channels of the server: the reset takes
    // them away again (the server announces their removal).
    void TearDown() override
    {
        g_sim->control("DELETE", "/camera-config");
        cameratabtest::TabTest::TearDown();
    }
    QStringList shownNames() const
    {
        return eval("shown.map(function(c) { return c.channelName })").toStringList();
    }
    // Both replies of a refresh have been applied.
    bool statusArrived()
    {
        return orvtest::waitFor([this] {
            return eval("!isLoading && pendingRequests === 0 && Object.keys(cameraStatusMap).length === 4"
                        " && Object.keys(motionMap).length === 4")
                .toBool();
        });
    }
    // Refreshes and waits for both answers (the motion reply after the status one
    // or before it).
    bool refresh()
    {
        const int before = eval("statusRevision").toInt();
        eval("startCgiUpdateFlow()");
        return orvtest::waitFor(
            [&] { return eval("pendingRequests").toInt() == 0 && eval("statusRevision").toInt() >= before; });
    }
    QString cell(const QString& key, const QString& name) const
    {
        return eval(QStringLiteral("cellText('%1', dataService.getChannel('%2'))").arg(key, idOf(name))).toString();
    }
    QStringList recordingLines(const QString& name) const
    {
        return eval(QStringLiteral("recordingLines('%1')").arg(idOf(name))).toStringList();
    }
    QQuickItem* child(const QString& objectName) const { return itemInTree(tab, objectName); }
    // The delegate of a camera in the table or the grid, once laid out.
    QQuickItem* delegate(const char* view, const QString& prefix, const QString& name) const
    {
        auto* v = child(view);
        QQuickItem* found = nullptr;
        orvtest::waitFor([&] {
            QMetaObject::invokeMethod(v, "forceLayout");
            found = itemInTree(v, prefix + idOf(name));
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(CameraTabTest, AsksEveryServerRequestWithTheSessionAndLogsItMasked)
{
    const QString sid = ds()->property("sid").toString();
    ASSERT_FALSE(sid.isEmpty());
    QStringList apis;
    for (const QJsonValue& r : simRequests()) {
        const QString path = r.toObject().value("path").toString();
        const QString query = r.toObject().value("query").toString();
        apis << path;
        const QString enc = QString::fromLatin1(QUrl::toPercentEncoding(sid));
        EXPECT_TRUE(query.startsWith("zsauth_type=0&zsauth_token=" + enc + "&sid=" + enc + "&act=")) << query.toStdString();
    }
    EXPECT_TRUE(apis.contains("/apis/camera_status.cgi"));
    EXPECT_TRUE(apis.contains("/apis/orv_motion.cgi"));

    const QStringList lines = sink->property("lines").toStringList();
    int sends = 0, recvs = 0;
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains(sid)) << l.toStdString();
        if (l.startsWith("[SEND] ")) {
            ++sends;
            EXPECT_TRUE(l.contains("zsauth_token=***&sid=***")) << l.toStdString();
            EXPECT_TRUE(l.endsWith("\r")) << l.toStdString();
        } else if (l.startsWith("[RECV] ")) {
            ++recvs;
            EXPECT_TRUE(l.contains(" \r200, responseText:{")) << l.toStdString();
        }
    }
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(recvs, 2);
}

TEST_F(CameraTabTest, ColumnsShowTheServersStatusAndMotion)
{
    EXPECT_EQ(recordingLines("Entrance"),
              QStringList({"Stream1: Recording", "Frame rate: 15, Bit rate:2.0 Mbps", "Resolution: 1280x720",
                           "Video compression: H264", "Stream2: Recording", "Frame rate: 15, Bit rate:2.0 Mbps",
                           "Resolution: 640x360", "Video compression: H264"}));
    EXPECT_EQ(cell("network", "Entrance"), "Camera IP:127.0.0.11\nNetwork Interface: Auto");
    EXPECT_EQ(cell("days", "Entrance"), "Normal: 7 day(s)\nEvent: 3 day(s)");
    EXPECT_EQ(cell("brand", "Parking"), "SimCam\nSC-2");
    EXPECT_EQ(cell("mac", "Parking"), "00:11:22:33:44:02");
    EXPECT_EQ(cell("firmware", "Parking"), "1.0.2");
    EXPECT_EQ(cell("motion", "Parking"), "Camera");
    EXPECT_EQ(cell("lastDetection", "Parking"), "-");
    const QMap<int, QString> statusTexts = {{0, "Connected"},  {1, "Error"}, {2, "Connecting"}, {3, "Connecting"},
                                            {4, "Idle"},       {5, "Connected"}, {6, "Connected"}, {7, "Disconnected"}};
    for (const char* name : {"Entrance", "Parking", "Lobby", "Warehouse"}) {
        // The camera may connect meanwhile: read its state around the text.
        const QString expr = QStringLiteral("dataService.getChannel('%1').recordingStatus.connectionStatus").arg(idOf(name));
        int state = -1;
        QString text;
        ASSERT_TRUE(orvtest::waitFor([&] {
            state = eval(expr).toInt();
            text = cell("status", name);
            return eval(expr).toInt() == state;
        }));
        EXPECT_EQ(text, statusTexts.value(state, "Disconnected")) << name;
    }
    // One row per stream entry, 75 pixels each, plus 87.
    auto* row = delegate("cameraTab_table", "cameraTab_row_", "Entrance");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->height(), 2 * 75 + 87);
}

TEST_F(CameraTabTest, RecordingStatesErrorCodesAndBitRates)
{
    const QString lobby = idOf("Lobby"), parking = idOf("Parking"), entrance = idOf("Entrance");
    const struct {
        const char* state;
        int code;
        const char* line;
    } states[] = {
        {"NOT_RECORDING", 0, "Stream1: Recording stopped"},
        {"NOT_RECORDING", 1, "Stream1: Recording stopped (No recording space)"},
        {"NOT_RECORDING", 3, "Stream1: Recording stopped (Recording space has no free space)"},
        {"NOT_RECORDING", 5, "Stream1: Recording stopped (Error 5)"},
        {"NOT_RECORDING", 8, "Stream1: Recording stopped (Channel rebuilding)"},
        {"RECORDING_ONLY", 0, "Stream1: Recording (Unable to apply expected settings)"},
        {"RECORDING_WITH_SPARE", 0, "Stream1: Recording"},
        {"NOT_SETTING", 0, "Stream1: --"},
        {"PAUSED", 0, "Stream1: "},
    };
    for (const auto& c : states) {
        // Lobby answers in the form without streams: its own keys hold the state.
        const QString body = QStringLiteral(R"({"status": {"%1": {"stream_state": [], "rec_state": "%2",)"
                                            R"( "rec_state_err_code": %3, "frame_rate": 10, "bit_rate": 524288,)"
                                            R"( "video_resolution_setting": "640x480", "video_codec_setting": "H264"}}})")
                                 .arg(lobby, c.state)
                                 .arg(c.code);
        g_sim->control("POST", "/event-rules", body.toStdString());
        ASSERT_TRUE(refresh());
        const QStringList lines = recordingLines("Lobby");
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], c.line) << c.state << " " << c.code;
        EXPECT_EQ(lines[1], "Frame rate: 10, Bit rate:512.0 Kbps");
    }
    // Three streams with the edge bit rates.
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"status": {"%1": {"stream_state": [)"
                                  R"({"stream": 0, "rec_state": "RECORDING", "frame_rate": 30, "bit_rate": 3145728},)"
                                  R"({"stream": 1, "rec_state": "RECORDING", "frame_rate": 30, "bit_rate": 1048576},)"
                                  R"({"stream": 2, "rec_state": "RECORDING", "frame_rate": 30, "bit_rate": 1049600}]}}})")
                       .arg(parking)
                       .toStdString());
    ASSERT_TRUE(refresh());
    const QStringList lines = recordingLines("Parking");
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[1], "Frame rate: 30, Bit rate:3.0 Mbps");
    EXPECT_EQ(lines[5], "Frame rate: 30, Bit rate:1024.0 Kbps");
    EXPECT_EQ(lines[9], "Frame rate: 30, Bit rate:1.0 Mbps");
    EXPECT_EQ(lines[8], "Stream3: Recording");
    // Motion from the server itself names the login's product; a named NIC.
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"motion": {"%1": {"detection_src": 2, "last_detection_time": "1700000000000"}},)"
                                  R"( "status": {"%1": {"nic_dev": "eth1", "nic_display_name": "LAN 2", "mac": ""}}})")
                       .arg(entrance)
                       .toStdString());
    ASSERT_TRUE(refresh());
    EXPECT_EQ(cell("motion", "Entrance"), ds()->property("appName").toString());
    EXPECT_NE(cell("lastDetection", "Entrance"), "-");
    EXPECT_TRUE(cell("lastDetection", "Entrance").endsWith(":20")) << cell("lastDetection", "Entrance").toStdString();
    EXPECT_EQ(cell("network", "Entrance"), "Camera IP:127.0.0.11\nNetwork Interface: eth1(LAN 2)");
    EXPECT_EQ(cell("mac", "Entrance"), "-");
}

TEST_F(CameraTabTest, FailedRepliesKeepTheEntries)
{
    const QString before = cell("recording", "Entrance");
    ASSERT_FALSE(before.isEmpty());
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"status": {"%1": {"brand": "Changed"}}})").arg(idOf("Entrance")).toStdString());
    for (const char* mode : {"fail", "garbage", "empty"}) {
        g_sim->control("POST", "/event-rules",
                       QStringLiteral(R"({"refuse": {"status": "%1", "motion": "%1"}})").arg(mode).toStdString());
        eval("startCgiUpdateFlow()");
        ASSERT_TRUE(orvtest::waitFor([&] { return eval("pendingRequests === 0 && !isLoading").toBool(); })) << mode;
        EXPECT_EQ(cell("recording", "Entrance"), before) << mode;
        EXPECT_EQ(cell("brand", "Entrance"), "SimCam\nSC-1") << mode;
        EXPECT_EQ(cell("motion", "Entrance"), "Camera") << mode;
    }
    g_sim->control("POST", "/event-rules", R"({"refuse": {}})");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(cell("brand", "Entrance"), "Changed\nSC-1");
}

TEST_F(CameraTabTest, ChipsFilterAndCountTheListedCameras)
{
    EXPECT_EQ(eval("counts.total").toInt(), 4);
    // Each camera counts once per row: its connection class, and the first
    // recording class it fits.
    for (const QStringList& row : {QStringList{"connected", "disconnected", "connecting", "idle"},
                                   QStringList{"currentlyRecording", "error", "currentlyNotRecording"}}) {
        int sum = 0;
        for (const QString& chip : row)
            sum += eval(QStringLiteral("counts['%1']").arg(chip)).toInt();
        EXPECT_EQ(sum, 4) << row.join(",").toStdString();
    }
    // A chip lists the cameras its rule passes, whatever the counts say.
    auto flag = [](QArdunChannel* c, const char* name) {
        QObject* s = c->property("recordingStatus").value<QObject*>();
        return s && s->property(name).toBool();
    };
    const QMap<int, QString> classes = {{0, "connected"}, {5, "connected"}, {6, "connected"}, {1, "disconnected"},
                                        {7, "disconnected"}, {2, "connecting"}, {3, "connecting"}, {4, "idle"}};
    const std::function<bool(QArdunChannel*)> rule[] = {
        [&](QArdunChannel* c) {
            return flag(c, "alarmRecInProgress") || flag(c, "scheduleRecInProgress") || flag(c, "manualRecInProgress")
                   || flag(c, "preRecInProgress") || (!c->property("isORV").toBool() && flag(c, "scheduleRecEnable"));
        },
        [&](QArdunChannel* c) { return flag(c, "hasError"); },
        [&](QArdunChannel* c) { return !flag(c, "isRecording"); },
    };
    const QStringList recordingChips = {"currentlyRecording", "error", "currentlyNotRecording"};
    const QStringList chips = QStringList{"connected", "disconnected", "connecting", "idle"} + recordingChips;
    auto passing = [&](const QString& chip) {
        QStringList want;
        for (QArdunChannel* c : ds()->channelTable()) {
            QObject* s = c->property("recordingStatus").value<QObject*>();
            const int state = s ? s->property("connectionStatus").toInt() : -1;
            const int r = recordingChips.indexOf(chip);
            if (r >= 0 ? rule[r](c) : classes.value(state) == chip)
                want << c->channelName();
        }
        want.sort();
        return want;
    };
    for (const QString& chip : chips) {
        eval(QStringLiteral("setFilter('%1')").arg(chip));
        // Cameras connect while the test runs: compare a pass during which no
        // camera changed its state.
        QStringList want, got;
        const bool settled = orvtest::waitFor([&] {
            want = passing(chip);
            eval("resortAll()");
            if (!orvtest::waitFor([&] { return eval("!passScheduled").toBool(); }))
                return false;
            got = shownNames();
            got.sort();
            return passing(chip) == want;
        }, 20000);
        ASSERT_TRUE(settled) << chip.toStdString();
        EXPECT_EQ(got, want) << chip.toStdString();
        auto* button = child("cameraTab_chip_" + chip);
        ASSERT_TRUE(button);
        const int count = eval(QStringLiteral("counts['%1']").arg(chip)).toInt();
        EXPECT_TRUE(button->property("text").toString().endsWith(QStringLiteral("(%1)").arg(count)));
        // The chip does not change the counts.
        EXPECT_EQ(eval("counts.total").toInt(), 4);
    }
    // A click on a chip selects it.
    auto* all = child("cameraTab_chip_allConnection");
    ASSERT_TRUE(all);
    clickItem(window.get(), all);
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames().size() == 4; }));
    EXPECT_EQ(eval("currentFilter").toString(), "allConnection");
}

TEST_F(CameraTabTest, SearchRechecksOnlyThePartItCanChange)
{
    auto* field = child("cameraTab_search");
    ASSERT_TRUE(field);
    field->setProperty("text", "  LOB ");
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames() == QStringList{"Lobby"}; }));
    // A longer word re-checks only the shown camera, a shorter one only the hidden.
    field->setProperty("text", "lobb");
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("!passScheduled").toBool(); }));
    EXPECT_EQ(eval("lastPassSize").toInt(), 1);
    EXPECT_EQ(shownNames(), QStringList{"Lobby"});
    field->setProperty("text", "");
    ASSERT_TRUE(orvtest::waitFor([&] { return shownNames().size() == 4; }));
    EXPECT_EQ(eval("lastPassSize").toInt(), 3);
    EXPECT_EQ(eval("counts.total").toInt(), 4);
}

TEST_F(CameraTabTest, MarksEditAndDelete)
{
    QSignalSpy edits(tab, SIGNAL(editCameraDialogRequested(QString, int)));
    const QString first = shownNames().value(0);
    QQuickItem* mark = findVisible(delegate("cameraTab_table", "cameraTab_row_", first), "cameraTab_mark");
    ASSERT_TRUE(mark);
    clickItem(window.get(), mark);
    ASSERT_TRUE(orvtest::waitFor([&] { return eval("selectedCameraCount").toInt() == 1; }));
    EXPECT_TRUE(ds()->getChannel(idOf(first))->checkedInEditMode());
    EXPECT_TRUE(child("cameraTab_edit")->isEnabled());
    eval("editMarked()");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0][0].toString(), ds()->getChannel(idOf(first))->federationID());

    // Select all marks every camera, also ones the search hides.
    eval("setSearch('lobby')");
    eval("markAll(true)");
    EXPECT_EQ(eval("selectedCameraCount").toInt(), 4);
    // The administrator may delete each: the main frame checks their rules.
    eval("deleteMarked()");
    EXPECT_TRUE(eval("isLoading").toBool());
    QStringList checked = frame->property("checked").toStringList();
    checked.sort();
    QStringList all;
    for (const char* n : {"Entrance", "Parking", "Lobby", "Warehouse"})
        all << idOf(n);
    all.sort();
    EXPECT_EQ(checked, all);
    EXPECT_EQ(evalIn(frame, "Object.keys(deleteChRulesMap).length").toInt(), 4);
    EXPECT_EQ(evalIn(frame, QStringLiteral("JSON.stringify(deleteChRulesMap['%1'])").arg(all[0])).toString(),
              R"({"rules":null,"status":"none","processed":false})");
    EXPECT_EQ(evalIn(frame, "noRightDeleteChList.length").toInt(), 0);
    eval("isLoading = false; setSearch('')");
    eval("unmarkAll()");
    EXPECT_FALSE(child("cameraTab_edit")->isEnabled());
}

TEST_F(CameraTabTest, CameraMenuRows)
{
    QObject* menu = eval("contextMenu").value<QObject*>();
    ASSERT_TRUE(menu);
    struct Row {
        const char* key;
        bool visible;
        bool enabled;
    };
    auto checkRows = [&](std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            const QVariantList s =
                evalIn(menu, QStringLiteral("row('%1') ? [row('%1').visible, row('%1').enabled] : []").arg(r.key)).toList();
            ASSERT_EQ(s.size(), 2) << r.key;
            EXPECT_EQ(s[0].toBool(), r.visible) << r.key;
            EXPECT_EQ(s[1].toBool(), r.enabled) << r.key;
        }
    };
    QQuickItem* moreButton = findVisible(delegate("cameraTab_table", "cameraTab_row_", "Parking"), "cameraTab_more");
    ASSERT_TRUE(moreButton);
    clickItem(window.get(), moreButton);
    ASSERT_TRUE(orvtest::waitFor([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("channelID").toString(), idOf("Parking"));

    const bool admin = true; // the test signs in as admin
    checkRows({
        {"timeDividedPlayback", false, true}, {"brandModel", true, false},     {"cameraSettings", true, true},
        {"debugOptions", false, true},        {"moveTo", false, true},         {"aboutCamera", false, true},
        {"watchInView", admin, true},         {"delete", admin, admin},
    });
    evalIn(menu, "close()");

    // Debug mode, cards, a full window, and folder mode with a folder.
    evalIn(tab, "globalData.enableDebug = true; listMode = false");
    evalIn(frame, "addTabLoader.viewTabCount = 2");
    auto* folders = qobject_cast<FolderSortFilterProxyModel*>(ds()->property("sortedFolderModel").value<QObject*>());
    ASSERT_TRUE(folders);
    const QString folder = folders->createFolder("cameratab test");
    auto removeFolder = qScopeGuard([&] {
        folders->deleteFolder(folder);
        evalIn(tab, "globalData.enableDebug = false; listMode = true");
        evalIn(frame, "addTabLoader.viewTabCount = 0");
    });
    QQmlComponent panel(g_program.engine());
    panel.setData("import QtQuick\nItem { property bool isFolderMode: true }", QUrl("qrc:/fakepanel.qml"));
    std::unique_ptr<QObject> fakePanel(panel.create());
    ASSERT_TRUE(fakePanel);
    tab->setProperty("cameraPanel", QVariant::fromValue(fakePanel.get()));
    QQuickItem* cardMore = delegate("cameraTab_grid", "cameraTab_card_", "Parking");
    ASSERT_TRUE(cardMore);
    cardMore = itemInTree(cardMore, "cameraTab_more");
    ASSERT_TRUE(cardMore);
    // The card shows its button on hover.
    QTest::mouseMove(window.get(), cardMore->parentItem()->mapToScene(QPointF(30, 30)).toPoint());
    ASSERT_TRUE(orvtest::waitFor([&] { return cardMore->isVisible(); }));
    clickItem(window.get(), cardMore);
    ASSERT_TRUE(menu->property("opened").toBool());
    checkRows({
        {"timeDividedPlayback", true, true}, {"debugOptions", true, true}, {"moveTo", true, true},
        {"aboutCamera", true, true},         {"watchInView", true, false},
    });
    // "About camera" goes back to the table and brings the camera to the top.
    QSignalSpy about(menu, SIGNAL(showAboutCamera(QString)));
    evalIn(menu, "row('aboutCamera').triggered()");
    ASSERT_EQ(about.size(), 1);
    EXPECT_TRUE(eval("listMode").toBool());
    evalIn(menu, "close()");
    tab->setProperty("cameraPanel", QVariant());
}

// A camera the server lists as removed is not listed; its menu shows
// "Camera settings" greyed out. The server forgetting it drops it again.
TEST_F(CameraTabTest, ARemovedCameraIsNotListedAndItsSettingsAreGreyed)
{
    const QString gone = QStringLiteral("0000000000000000000000000000ee01");
    auto pushRemoved = [](const QJsonArray& list) {
        const QJsonObject body{{"server", "nvr1"},
                               {"type", 24},
                               {"action", 0},
                               {"body", QJsonObject{{"channel_information", QJsonObject{{"Removed_Channel_List", list}}}}}};
        g_sim->control("POST", "/notices", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    };
    pushRemoved(QJsonArray{QJsonObject{{"guid", gone}, {"displayname", "Old gate"}}});
    auto forget = qScopeGuard([&] {
        pushRemoved(QJsonArray{});
        orvtest::waitFor([&] { return ds()->getChannel(gone) == nullptr; });
    });
    ASSERT_TRUE(orvtest::waitFor([&] { return ds()->getChannel(gone) && ds()->getChannel(gone)->isRemoved(); }));
    orvtest::pump(100);
    ASSERT_TRUE(orvtest::waitFor([&] { return !eval("passScheduled").toBool(); }));
    EXPECT_EQ(shownNames().size(), 4);
    EXPECT_FALSE(shownNames().contains("Old gate"));
    EXPECT_EQ(eval("counts.total").toInt(), 4);

    QObject* menu = eval("contextMenu").value<QObject*>();
    ASSERT_TRUE(menu);
    eval(QStringLiteral("openMenuFor('%1', null)").arg(gone));
    EXPECT_EQ(evalIn(menu, "[row('cameraSettings').visible, row('cameraSettings').enabled]").toList(),
              (QVariantList{true, false}));
    evalIn(menu, "close()");
    // A camera that is not removed has it enabled.
    eval(QStringLiteral("openMenuFor('%1', null)").arg(idOf("Lobby")));
    EXPECT_EQ(evalIn(menu, "[row('cameraSettings').visible, row('cameraSettings').enabled]").toList(),
              (QVariantList{true, true}));
    evalIn(menu, "close()");
}

TEST_F(CameraTabTest, CardsFollowTheWidthAndTheSizeStep)
{
    auto* table = child("cameraTab_table");
    auto* grid = child("cameraTab_grid");
    ASSERT_TRUE(table && grid);
    EXPECT_EQ(table->property("count").toInt(), 4);
    EXPECT_EQ(grid->property("count").toInt(), 0);
    clickItem(window.get(), child("cameraTab_viewToggle"));
    ASSERT_TRUE(orvtest::waitFor([&] { return grid->property("count").toInt() == 4; }));
    EXPECT_EQ(table->property("count").toInt(), 0);
    // 1300 pixels: 3 columns from 1000, plus 2 - itemSize.
    const struct {
        int itemSize;
        int columns;
    } steps[] = {{1, 4}, {0, 5}, {2, 3}};
    for (const auto& s : steps) {
        tab->setProperty("itemSize", s.itemSize);
        EXPECT_EQ(grid->property("columnCount").toInt(), s.columns);
        const int w = std::max(220, int(grid->width()) / s.columns);
        EXPECT_EQ(grid->property("cellWidth").toInt(), w);
        EXPECT_DOUBLE_EQ(grid->property("cellHeight").toDouble(), (w - 34) * 9.0 / 16 + 161 + 5 * eval("setting.fontOffset").toInt());
    }
    // The size buttons stay within 0 to 2.
    tab->setProperty("itemSize", 0);
    for (int i = 0; i < 3; ++i)
        clickItem(window.get(), child("cameraTab_sizePlus"));
    EXPECT_EQ(tab->property("itemSize").toInt(), 2);
    clickItem(window.get(), child("cameraTab_sizeMinus"));
    EXPECT_EQ(tab->property("itemSize").toInt(), 1);
    // Watch in View asks the main frame for a view tab of the camera.
    QQuickItem* watch = itemInTree(delegate("cameraTab_grid", "cameraTab_card_", "Lobby"), "cameraTab_watchInView");
    ASSERT_TRUE(watch);
    clickItem(window.get(), watch);
    EXPECT_EQ(evalIn(frame, "addTabLoader.opened").toStringList(), QStringList{"camera:" + idOf("Lobby")});
    tab->setProperty("listMode", true);
}

// The main frame opens the tab on demand with a chip chosen, and the camera
// menus' "Camera settings" marks that camera in it.
TEST(CameraTabInMainFrame, OpensWithItsChipAndTheEditRequest)
{
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/cameratab_mainframe_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    auto* loader = itemInTree(frame, "cameraTabLoader");
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    evalIn(frame, "createCameraTab('idle')");
    auto* tab = loader->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    EXPECT_TRUE(loader->isVisible());
    EXPECT_EQ(tab->property("currentFilter").toString(), "idle");
    EXPECT_EQ(evalIn(frame, "activeTab").toString(), "cameraTab");
    // Opening it again only switches the chip.
    evalIn(frame, "createCameraTab('connected')");
    EXPECT_EQ(loader->property("item").value<QQuickItem*>(), tab);
    EXPECT_EQ(tab->property("currentFilter").toString(), "connected");

    QSignalSpy edits(tab, SIGNAL(editCameraDialogRequested(QString, int)));
    QArdunChannel* ch = ds()->channelTable().first();
    evalIn(frame, QStringLiteral("activeTab = 'main'; dataService.editChannel('%1')").arg(ch->channelID()));
    EXPECT_EQ(evalIn(frame, "activeTab").toString(), "cameraTab");
    EXPECT_TRUE(ch->checkedInEditMode());
    EXPECT_EQ(tab->property("selectedCameraCount").toInt(), 1);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0][0].toString(), ch->federationID());
    // Showing the tab again clears the marks.
    evalIn(frame, "activeTab = 'main'; activeTab = 'cameraTab'");
    EXPECT_FALSE(ch->checkedInEditMode());
    evalIn(frame, "removeTab('cameraTab')");
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    window.reset();
    orvtest::pump(50);
}

QJsonObject camConfig() { return cfgtest::cameraConfig(*g_sim); }

QJsonObject camRecord(const QString& guid)
{
    for (const QJsonValue& v : camConfig().value("cameras").toArray())
        if (v.toObject().value("guid").toString() == guid)
            return v.toObject();
    return {};
}

// The last set_settings form the server received, as key -> value.
QMap<QString, QString> lastSetSettings() { return cfgtest::lastSetSettings(camConfig().value("requests").toArray()); }

// Edit sends the marked camera's changed connection data back with the
// server's own recording settings of it; export then writes the server's
// records of the chosen cameras to the file the operator chose (names quoted
// as CSV needs, models by the catalogue's text, the stream settings as
// Base64) and reports the rows.
TEST_F(CameraTabTest, EditedCamerasAreExportedToTheChosenFile)
{
    g_sim->control("DELETE", "/camera-config");
    const QString lobby = idOf("Lobby"), parkingId = idOf("Parking");
    ASSERT_FALSE(lobby.isEmpty());
    ASSERT_FALSE(parkingId.isEmpty());
    eval(QStringLiteral("setMark(dataService.getChannel('%1'), true); editMarked()").arg(lobby));
    QObject* edit = child("editCameraPopupLoader")->property("item").value<QObject*>();
    ASSERT_TRUE(edit);
    QSignalSpy finished(edit, SIGNAL(editCameraFinished()));
    ASSERT_TRUE(orvtest::waitFor([&] { return evalIn(edit, "!loading && !!settingsRecord && editable.length === 1").toBool(); }));
    EXPECT_EQ(evalIn(edit, "editable[0].address").toString(), camRecord(lobby).value("ip").toString());
    // The settings page's record: the server's schedule selected in its list.
    const QString schedule = evalIn(edit, "settingsRecord.recording_time_profile_index").toString();
    EXPECT_EQ(evalIn(edit, "settingsPage.recordingScheduleList[settingsPage.recordingScheduleIndex].value").toString(), schedule);
    evalIn(edit, QStringLiteral("setField('%1', 'camName', 'Gate, \"east\"'); setField('%1', 'password', 'n&w=1'); apply()")
                     .arg(lobby));
    ASSERT_TRUE(orvtest::waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(camRecord(lobby).value("name").toString(), "Gate, \"east\"");
    EXPECT_EQ(camRecord(lobby).value("password").toString(), "n&w=1");
    const auto form = lastSetSettings();
    EXPECT_EQ(form.value("pre_recording_time"), "5");
    EXPECT_EQ(form.value("recording_time_profile_index"), schedule);
    EXPECT_FALSE(form.contains("orv_multi_stream_mode"));
    const QJsonArray conn = QJsonDocument::fromJson(form.value("connection").toUtf8()).array();
    ASSERT_EQ(conn.size(), 1);
    EXPECT_EQ(conn.at(0).toObject().value("guid").toString(), lobby);
    EXPECT_TRUE(orvtest::waitFor([&] { return !edit->property("shown").toBool(); }));
    eval("unmarkAll()");

    // Export of the two cameras, with account, password and stream settings.
    QTemporaryDir dir;
    const QString file = dir.filePath("cams.csv");
    eval("openExportDialog()");
    QObject* exp = child("exportCameraPopupLoader")->property("item").value<QObject*>();
    ASSERT_TRUE(exp);
    evalIn(exp, QStringLiteral("for (var i = 0; i < cameras.length; ++i)"
                               " if (cameras[i].channelID === '%1' || cameras[i].channelID === '%2') toggle(i);"
                               " includePassword = true; includeStreamConfig = true").arg(lobby, parkingId));
    // The application's save dialog, answered with the file.
    GlobalData* gd = GlobalData::instance();
    const qsizetype calls = gd->saveDialogCalls().size();
    gd->scriptSaveDialogs({file});
    evalIn(exp, "startExport()");
    ASSERT_TRUE(orvtest::waitFor([&] { return gd->saveDialogCalls().size() > calls; }))
        << exp->property("errorMessage").toString().toStdString();
    EXPECT_EQ(gd->saveDialogCalls().last(), "Export Camera Connection setting|camera_settings.csv|CSV Files (*.csv)");
    EXPECT_EQ(child("cameraTabToast")->property("text").toString(), "Export successful. 2 camera channel setting(s) exported successfully.");
    EXPECT_TRUE(orvtest::waitFor([&] { return !exp->property("shown").toBool(); }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL");
    const QString lobbyLine = lines[1].startsWith("\"Gate") ? lines[1] : lines[2];
    const QString lobbyStart = QStringLiteral("\"Gate, \"\"east\"\"\",SimCam,SC Dome 4MP,%1,80,554,admin,n&w=1,,")
                                   .arg(camRecord(lobby).value("ip").toString());
    ASSERT_TRUE(lobbyLine.startsWith(lobbyStart)) << lobbyLine.toStdString();
    EXPECT_TRUE(lobbyLine.endsWith(","));
    const QString config = lobbyLine.mid(lobbyStart.size()).chopped(1);
    const QJsonObject cfg = QJsonDocument::fromJson(QByteArray::fromBase64(config.toLatin1())).object();
    EXPECT_EQ(cfg.value("pre_recording_time").toInt(), 5);
    EXPECT_EQ(cfg.value("stream_data").toArray().at(0).toObject().value("resolution").toString(), "1920x1080");
    EXPECT_TRUE(QByteArray::fromBase64(config.toLatin1()).contains("\n\t\""));

    // Without the boxes: account, password and Config stay empty.
    eval("openExportDialog()");
    evalIn(exp, QStringLiteral("for (var i = 0; i < cameras.length; ++i) if (cameras[i].channelID === '%1') toggle(i);"
                               " startExport()").arg(parkingId));
    // A cancelled save dialog leaves the popup open with the file's text.
    gd->scriptSaveDialogs({QString()});
    ASSERT_TRUE(orvtest::waitFor([&] { return gd->saveDialogCalls().size() > calls + 1; }));
    EXPECT_FALSE(exp->property("choosingFile").toBool());
    EXPECT_TRUE(exp->property("shown").toBool());
    EXPECT_TRUE(evalIn(exp, "csvText").toString().endsWith(",80,554,,,,,")) << evalIn(exp, "csvText").toString().toStdString();
    evalIn(exp, "close()");
}

// Import: the server parses the uploaded file; rows it does not recognise
// cannot be picked; the cameras are added one after the other, a refused
// one counted apart; a file that is no CSV goes nowhere.
TEST_F(CameraTabTest, ImportAddsTheFilesCamerasOneByOne)
{
    g_sim->control("DELETE", "/camera-config");
    QTemporaryDir dir;
    QFile f(dir.filePath("cams.CSV"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL\n"
            "Gate,ONVIF,ONVIF Profile S+T Cameras,10.0.0.7,8080,,u,p,,,\n"
            "Bad,SimCam,SC Dome 4MP,10.0.0.8,80,554,a,b,,,\n"
            "Odd,NoSuchBrand,X,10.0.0.9,80,554,,,,,\n"
            "Yard,SimCam,00000051000000A1,10.0.0.10,81,555,a,b,,,\n");
    f.close();
    eval("openImportDialog()");
    QObject* imp = child("importCameraPopupLoader")->property("item").value<QObject*>();
    ASSERT_TRUE(imp);
    evalIn(imp, QStringLiteral("fileChosen('%1')").arg(dir.filePath("notes.txt")));
    EXPECT_EQ(imp->property("fileError").toString(), "ORV Pro does not support this format. Please select a CSV file and try again.");
    EXPECT_TRUE(camConfig().value("requests").toArray().isEmpty());

    g_sim->control("POST", "/camera-config", R"({"refuse_names": ["Bad"]})");
    evalIn(imp, QStringLiteral("fileChosen('%1')").arg(f.fileName()));
    ASSERT_TRUE(imp->property("replyKept").toBool()) << imp->property("fileError").toString().toStdString();
    EXPECT_EQ(evalIn(imp, "rows.map(function(r) { return r.name + ':' + r.valid + ':' + r.selected }).join(',')").toString(),
              "Gate:true:true,Bad:true:true,Odd:false:false,Yard:true:true");
    evalIn(imp, "toggle(2)");
    EXPECT_EQ(imp->property("selectedCount").toInt(), 3);
    evalIn(imp, "importSelected()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !imp->property("isImporting").toBool(); }));
    EXPECT_EQ(imp->property("errorMessage").toString(), "2 camera(s) imported successfully; 1 failed.");
    QStringList added;
    for (const QJsonValue& v : camConfig().value("added").toArray())
        added << v.toObject().value("name").toString() + "@" + v.toObject().value("ip").toString() + ":"
                     + QString::number(v.toObject().value("port").toInt());
    EXPECT_EQ(added, (QStringList{"Gate@10.0.0.7:8080", "Yard@10.0.0.10:81"}));
    const auto form = lastSetSettings();
    EXPECT_EQ(form.value("import_config"), "1");
    EXPECT_TRUE(form.value("camera_import_file").endsWith("cams.CSV")) << form.value("camera_import_file").toStdString();

    // All accepted: the popup closes and the tab reports the count.
    g_sim->control("POST", "/camera-config", R"({"refuse_names": []})");
    eval("openImportDialog()");
    evalIn(imp, QStringLiteral("fileChosen('%1'); importSelected()").arg(f.fileName()));
    ASSERT_TRUE(orvtest::waitFor([&] { return !imp->property("shown").toBool(); }));
    EXPECT_EQ(child("cameraTabToast")->property("text").toString(), "Import successful. 3 camera channel setting(s) imported successfully.");
}

// Add: blank required fields and an empty list are refused before any
// request; the cameras go out in one request with the add-mode settings;
// the server's refusal and a reply that is not JSON come back as codes and
// leave the wizard open.
TEST_F(CameraTabTest, AddSendsTheCamerasAndReportsTheOutcome)
{
    g_sim->control("DELETE", "/camera-config");
    QSignalSpy errors(tab, SIGNAL(addCameraError(int, int)));
    eval("openAddDialog('')");
    QObject* add = child("addCameraPopupLoader")->property("item").value<QObject*>();
    ASSERT_TRUE(add);
    evalIn(add, "add()");
    // Blank required fields stop the wizard at step 2.
    evalIn(add, "addManually(); next(); next()");
    evalIn(add, "setField(0, 'address', '10.1.1.1'); setField(0, 'account', '  '); next()");
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0][0].toInt(), -9);
    EXPECT_EQ(errors[1][0].toInt(), -10);
    EXPECT_EQ(errors[2][0].toInt(), -10);
    for (const QJsonValue& r : camConfig().value("requests").toArray())
        EXPECT_NE(r["path"].toString(), "/apis/recording_settings.cgi") << "no Add request";

    // Through the settings page (the server's settings for the camera) to Add.
    evalIn(add, "setField(0, 'account', 'admin'); setField(0, 'camName', 'Door'); next()");
    ASSERT_TRUE(orvtest::waitFor([&] { return evalIn(add, "!checking && !!configCameraPage.cameraSettingOption").toBool(); }, 20000));
    evalIn(add, "next(); add()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !add->property("adding").toBool(); }));
    EXPECT_EQ(child("cameraTabToast")->property("text").toString(), "Successfully added 1 camera(s).");
    const QJsonArray added = camConfig().value("added").toArray();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).toObject().value("brand").toString(), "ONVIF");
    const auto form = lastSetSettings();
    // The settings page's record: its stream mode for a multi-stream model,
    // else -1 in add mode.
    EXPECT_EQ(form.value("orv_multi_stream_mode"),
              evalIn(add, "configCameraPage.cameraSettingOption.support_multi_stream ?"
                          " String(configCameraPage.cameraSettingOption.orv_multi_stream_mode) : '-1'").toString());
    EXPECT_EQ(form.value("edit_later"), "0");
    EXPECT_FALSE(QJsonDocument::fromJson(form.value("connection").toUtf8()).array().at(0).toObject().contains("guid"));

    struct Case {
        const char* control;
        int code, subCode;
    };
    for (const Case& c : {Case{R"({"refuse": {"error_code": 5}})", 1, 5}, Case{R"({"refuse": null, "garbage": true})", -8, 0},
                          Case{R"({"garbage": false, "status": 503})", -2, 503}}) {
        SCOPED_TRACE(c.control);
        g_sim->control("POST", "/camera-config", c.control);
        errors.clear();
        eval("openAddDialog('')");
        evalIn(add, "addManually(); setField(0, 'address', '10.1.1.2'); setField(0, 'account', 'a'); next(); next()");
        ASSERT_TRUE(orvtest::waitFor([&] { return evalIn(add, "!checking && !!configCameraPage.cameraSettingOption").toBool(); }, 20000));
        evalIn(add, "next(); add()");
        ASSERT_TRUE(orvtest::waitFor([&] { return errors.size() == 1; }));
        EXPECT_EQ(errors[0][0].toInt(), c.code);
        EXPECT_EQ(errors[0][1].toInt(), c.subCode);
        // A failed Add keeps the wizard with its row for another try.
        orvtest::pump(100);
        EXPECT_TRUE(add->property("shown").toBool());
        EXPECT_EQ(evalIn(add, "cameras.map(function(c) { return c.address }).join()").toString(), "10.1.1.2");
        evalIn(add, "close()");
    }
}

// The channel preview asks for the channel's live picture only while it has
// a channel that streams, and says why it shows none.
TEST_F(CameraTabTest, CameraPreviewShowsOnlyWithAChannel)
{
    QQmlComponent c(g_program.engine());
    c.setData("import QtQuick\nimport \"qrc:/\"\nCameraPreview { width: 320; height: 180 }\n",
              QUrl(QStringLiteral("qrc:/cameratab_preview_test.qml")));
    std::unique_ptr<QObject> o(c.create());
    auto* preview = qobject_cast<QQuickItem*>(o.get());
    ASSERT_TRUE(preview) << c.errorString().toStdString();
    preview->setParentItem(window->contentItem());
    auto* live = itemInTree(preview, "cameraPreviewImage");
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->property("channelId").toString().isEmpty());
    EXPECT_FALSE(itemInTree(preview, "cameraPreviewState")->isVisible()) << "nothing to say without a channel";
    preview->setProperty("channelID", idOf("Lobby"));
    ASSERT_TRUE(preview->property("streaming").toBool()) << preview->property("connectionStatus").toInt();
    EXPECT_EQ(live->property("channelId").toString(), idOf("Lobby"));
    EXPECT_TRUE(live->isVisible());
    preview->setProperty("channelID", QString());
    EXPECT_TRUE(live->property("channelId").toString().isEmpty());
    preview->setProperty("channelID", QStringLiteral("NO-SUCH-CHANNEL"));
    EXPECT_TRUE(live->property("channelId").toString().isEmpty());
    EXPECT_EQ(itemInTree(preview, "cameraPreviewStateText")->property("text").toString(), "Error");
}

// The main frame's rule check before a deletion: the cameras' rule lists from
// their server; a rule that uses a camera (or a camera without right) shows
// the notice with the rule, free cameras the delete confirmation; the check
// clears the tab's busy state. View tabs open one camera each, up to the
// window's maximum.
TEST(CameraTabInMainFrame, RuleCheckConfirmsOrBlocksAndViewTabsOpen)
{
    g_sim->control("DELETE", "/event-rules", "{}");
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/cameratab_mainframe_rules_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    QStringList ids = ds()->channelTable().keys();
    ids.sort();
    ASSERT_GE(ids.size(), 2);
    const QString used = ids.at(0), free = ids.at(1);
    g_sim->control("POST", "/event-rules",
                   QStringLiteral(R"({"rules": [{"channel": "%1", "event": 536936448, "name": "Door <b>rule</b>"}]})")
                       .arg(used).toStdString());
    evalIn(frame, "createCameraTab('')");
    auto* tab = itemInTree(frame, "cameraTabLoader")->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    QObject* notice = frame->findChild<QObject*>(QStringLiteral("ruleListDialog"));
    QObject* confirm = frame->findChild<QObject*>(QStringLiteral("deleteCameraConfirmDialog"));
    ASSERT_TRUE(notice && confirm);

    // The used camera and a free one: the notice names the rule.
    tab->setProperty("isLoading", true);
    evalIn(frame, QStringLiteral("noRightDeleteChList = []; deleteChRulesMap = {'%1': {rules: null, status: 'none',"
                                 " processed: false}, '%2': {rules: null, status: 'none', processed: false}};"
                                 " checkRuleExisting('%1', deleteChRulesMap['%1']);"
                                 " checkRuleExisting('%2', deleteChRulesMap['%2'])").arg(used, free));
    ASSERT_TRUE(orvtest::waitFor([&] { return notice->property("visible").toBool(); }, 15000))
        << evalIn(frame, "JSON.stringify(deleteChRulesMap)").toString().toStdString();
    EXPECT_FALSE(tab->property("isLoading").toBool());
    EXPECT_FALSE(confirm->property("visible").toBool());
    // Its table: channel, camera name, rule name, event and action names.
    const QStringList ruleRow = evalIn(notice, "ruleRows.length === 1 ? ruleRows[0] : []").toStringList();
    ASSERT_EQ(ruleRow.size(), 5) << evalIn(notice, "JSON.stringify(ruleRows)").toString().toStdString();
    EXPECT_EQ(ruleRow[0], QString::number(ds()->getChannel(used)->channelIndex() + 1));
    EXPECT_EQ(ruleRow[1], ds()->getChannel(used)->channelName());
    EXPECT_EQ(ruleRow[2], QStringLiteral("Door <b>rule</b>"));
    auto* nameCell = itemInTree(qobject_cast<QQuickWindow*>(notice)->contentItem(), "ruleCell_0_2");
    ASSERT_NE(nameCell, nullptr);
    EXPECT_EQ(nameCell->property("text").toString(), QStringLiteral("Door <b>rule</b>"));
    EXPECT_EQ(nameCell->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(frame->findChild<QObject*>(QStringLiteral("ruleListText"))->property("textFormat").toInt(),
              int(Qt::PlainText));
    QMetaObject::invokeMethod(notice, "acceptAndClose");
    EXPECT_EQ(evalIn(frame, "ruleListConfirmDialog.ruleList.length").toInt(), 0);

    // The free camera alone (as the context menu's Delete passes it): the
    // confirmation, whose Yes hands the camera on.
    QSignalSpy confirmed(frame, SIGNAL(deleteCamerasConfirmed(QVariant)));
    evalIn(frame, QStringLiteral("noRightDeleteChList = []; deleteChRulesMap = {'%1': null};"
                                 " checkRuleExisting('%1', null)").arg(free));
    ASSERT_TRUE(orvtest::waitFor([&] { return confirm->property("visible").toBool(); }, 15000));
    EXPECT_FALSE(notice->property("visible").toBool());
    QMetaObject::invokeMethod(confirm, "doAccept");
    ASSERT_EQ(confirmed.size(), 1);
    QVariant handed = confirmed[0][0];
    if (handed.userType() == qMetaTypeId<QJSValue>())
        handed = handed.value<QJSValue>().toVariant();
    EXPECT_EQ(handed.toStringList(), QStringList{free});
    const QJsonArray log = simRequests();
    int ruleLists = 0;
    for (const QJsonValue& r : log)
        if (r.toObject().value("path").toString().endsWith("rule_operation.cgi"))
            ++ruleLists;
    EXPECT_EQ(ruleLists, 3);

    // View tabs: one per camera, bounded by the maximum; closing frees room.
    evalIn(frame, "addTabLoader.maxViewTabCount = 1");
    EXPECT_TRUE(evalIn(frame, QStringLiteral("addTabLoader.createViewTab('camera', '%1')").arg(used)).toBool());
    EXPECT_EQ(evalIn(frame, "activeTab").toString(), "viewTab_" + used);
    EXPECT_EQ(evalIn(frame, "addTabLoader.viewTabCount").toInt(), 1);
    ASSERT_TRUE(itemInTree(frame, "viewTabPage_" + used));
    EXPECT_TRUE(itemInTree(frame, "viewTabPage_" + used)->isVisible());
    EXPECT_FALSE(evalIn(frame, QStringLiteral("addTabLoader.createViewTab('camera', '%1')").arg(free)).toBool());
    EXPECT_FALSE(evalIn(frame, "addTabLoader.createViewTab('camera', 'no-such-camera')").toBool());
    evalIn(frame, QStringLiteral("removeTab('viewTab_%1')").arg(used));
    EXPECT_EQ(evalIn(frame, "addTabLoader.viewTabCount").toInt(), 0);
    EXPECT_TRUE(evalIn(frame, QStringLiteral("addTabLoader.createViewTab('camera', '%1')").arg(free)).toBool());
    evalIn(frame, QStringLiteral("removeTab('viewTab_%1'); removeTab('cameraTab')").arg(free));
    window.reset();
    orvtest::pump(50);
}


// The live grid's tile menu "Camera home page" reaches the main frame, which
// opens that camera's page as the camera tab does; an unknown camera opens
// nothing.
TEST(CameraTabInMainFrame, LiveTileCameraHomePageOpensTheCamerasAddress)
{
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/cameratab_mainframe_rules_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    QQuickItem* grid = itemInTree(frame, "dynamicGridView");
    ASSERT_TRUE(grid);
    QStringList ids = ds()->channelTable().keys();
    ids.sort();
    ASSERT_FALSE(ids.isEmpty());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "showCameraPage", Q_ARG(QString, ids.at(0))));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.at(0).toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:80"));
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "showCameraPage", Q_ARG(QString, QStringLiteral("no-such-camera"))));
    EXPECT_EQ(catcher.urls.size(), 1);
    window.reset();
    orvtest::pump(50);
}

// "Camera home page" of the camera menu opens the camera's own page through
// the desktop's URL handler: scheme, host and port, nothing of the session.
TEST_F(CameraTabTest, CameraHomePageOpensTheCamerasAddress)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    QObject* menu = eval("contextMenu").value<QObject*>();
    ASSERT_TRUE(menu);
    QQuickItem* moreButton = findVisible(delegate("cameraTab_table", "cameraTab_row_", "Parking"), "cameraTab_more");
    ASSERT_TRUE(moreButton);
    clickItem(window.get(), moreButton);
    ASSERT_TRUE(orvtest::waitFor([&] { return menu->property("opened").toBool(); }));
    evalIn(menu, "row('cameraHomePage').triggered()");
    ASSERT_EQ(catcher.urls.size(), 1);
    // The simulator's cameras answer on 127.0.0.1, port 80.
    EXPECT_EQ(catcher.urls.at(0).toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:80"));
    evalIn(menu, "close()");
    // A camera the session does not know opens nothing.
    QMetaObject::invokeMethod(menu, "showCameraWebpage", Q_ARG(QString, QStringLiteral("no-such-camera")));
    EXPECT_EQ(catcher.urls.size(), 1);
}

// A server that offers its reverse proxy: "Camera home page" opens every
// camera through the proxy's address, which carries the session for the
// proxy, whatever the camera's own address or model; once the server stops
// offering it, the camera's own address again.
TEST_F(CameraTabTest, CameraHomePageGoesThroughTheServersReverseProxy)
{
    // The server's record as a box thread hands it over, with or without the
    // capability.
    const auto offerProxy = [](bool offered) {
        ArdunAgentData::ArdunServerInfo r = ds()->serverInfoCopy();
        r.notice_reason.type = int(ArdunAgentData::NoticeType::Server_Info);
        auto& capabilities = r.system_information.server.client_capability;
        if (offered)
            capabilities["REVERSEPROXY"]["CLIENT_ENABLED"].enabled = true;
        else
            capabilities.erase("REVERSEPROXY");
        std::thread t([&] { ds()->OnFederateBoxDataReady(&r); });
        t.join();
        return orvtest::waitFor([&] { return ds()->supportReverseProxy() == offered; });
    };
    ASSERT_TRUE(offerProxy(true));
    auto restore = qScopeGuard([&] { offerProxy(false); });
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    QStringList ids = ds()->channelTable().keys();
    ids.sort();
    ASSERT_GE(ids.size(), 2);
    ZoltCameraWebPage opener;
    for (const QString& id : ids.mid(0, 2)) {
        SCOPED_TRACE(id.toStdString());
        const QString proxied = ds()->getCameraProxyUrl(id);
        ASSERT_TRUE(proxied.contains(QStringLiteral("/proxy_web/?sid=")));
        const qsizetype before = catcher.urls.size();
        opener.openCameraWebPage(id);
        ASSERT_EQ(before + 1, catcher.urls.size());
        EXPECT_EQ(proxied, catcher.urls.last().toString(QUrl::FullyEncoded));
        EXPECT_EQ(QUrlQuery(catcher.urls.last()).queryItemValue(QStringLiteral("guid")), id);
    }
    opener.openCameraWebPage(QStringLiteral("no-such-camera"));
    EXPECT_EQ(2, catcher.urls.size()) << "an unknown camera opens nothing";
    ASSERT_TRUE(offerProxy(false));
    opener.openCameraWebPage(ids.at(0));
    ASSERT_EQ(3, catcher.urls.size());
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:80"), catcher.urls.last().toString(QUrl::FullyEncoded));
}

// The page's address from the camera's own report: the management port 2020
// answers on 80, the status-page models get their page, an IPv6 address its
// brackets; an address that carries a user, a path or a port of its own
// gives no URL at all.
TEST(CameraWebPage, AddressFromTheCamerasReport)
{
    struct Case {
        const char* lan;
        int port;
        const char* umsid;
        const char* url; // "" for no URL
    };
    const Case cases[] = {
        {"192.168.1.20", 8080, "5113SC01", "http://192.168.1.20:8080"},
        {"192.168.1.20", 2020, "5113SC01", "http://192.168.1.20:80"},
        {"192.168.1.20", 0, "5113SC01", "http://192.168.1.20"},
        {"cam.local", 81, "5113SC01", "http://cam.local:81"},
        {"fe80::1", 443, "5113SC01", "http://[fe80::1]:443"},
        {"192.168.1.20", 8080, "0000000901000040", "http://192.168.1.20/cgi-bin/cam_status.cgi"},
        {"192.168.1.20", 8080, "0000000902000040", "http://192.168.1.20/cgi-bin/cam_status.cgi"},
        {"192.168.1.20", 2020, "0000000903000040", "http://192.168.1.20/cgi-bin/cam_status.cgi"},
        {"192.168.1.20", 8080, "0000000901000041", "http://192.168.1.20:8080"},
        {"192.168.1.20", 8080, "0000000A01000040", "http://192.168.1.20:8080"},
        {"admin:secret@192.168.1.20", 80, "5113SC01", ""},
        {"192.168.1.20/evil?x=1", 80, "5113SC01", ""},
        {"192.168.1.20:81", 80, "5113SC01", ""},
        {"", 80, "5113SC01", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lan);
        QArdunChannel::ChannelObj record;
        record.network_setting.lan_addr = c.lan;
        record.network_setting.lan_port = c.port;
        record.manufacturer.umsid = c.umsid;
        QArdunChannel channel(&record, nullptr);
        const QUrl url = ZoltCameraWebPage::cameraPageUrl(&channel);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
        EXPECT_TRUE(url.userInfo().isEmpty());
    }
}

// The exception table ships beside the program and reads as a table
// (empty: every camera the channel rule allows offers its page).
TEST(CameraWebPage, ExceptionTableShipsInTheProgramsFolder)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/CamWebPageException.xml");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(CameraWebPageTable::instance().load(path));
    EXPECT_FALSE(CameraWebPageTable::instance().isForbidden(0x1A, 0x40));
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "cameratab_panel_test", "demo", g_program, g_sim,
                                          [] { return cameratabtest::liveCameras() == 4; });
}

#include "cameratab_panel_test.moc"
