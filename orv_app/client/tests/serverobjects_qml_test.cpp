// The server objects as the QML documents see them: each registered type is
// created in an offscreen engine, every property is read (the misspelled
// names by their spelling), the invokables are called and the enums read by
// type name.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QMetaEnum>
#include <QQmlContext>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include "registry/qmlregistry.h"
#include "serverobjects/serverobjecttypes.h"

namespace {

// Puts the two imports in front of the body, creates the document and returns its result property
// as a map. The work is done in Component.onCompleted, which has run by the time create returns.
// Line numbers in the error text count the two import lines too. Engine and objects are gone after
// the return, so result should hold plain values, not objects.
QVariantMap run(const QByteArray& body, QString* errors)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport com.zolt.ardundata 1.0\n" + body, QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> object(component.create());
    *errors = component.errorString();
    // On failure the caller gets an empty map, in which each lookup reads as 0, false or an empty
    // text. Callers therefore check the error text before any value.
    if (!object)
        return {};
    return object->property("result").toMap();
}

// Reads every property of an object from JavaScript; the count proves the
// loop ran over the meta-object.
const char* kReadAll = R"(
    function readAll(o) { var n = 0; for (var k in o) { var v = o[k]; n++; } return n; }
)";

} // namespace

// Creates the channel and its information types with nothing loaded, so most values below are the
// defaults a QML document meets before data arrives.
TEST(ServerObjectsQml, ChannelAndInformationTypes)
{
    QString errors;
    // The QByteArray is needed for the joining: two plain character pointers cannot be added with
    // +.
    const QVariantMap r = run(QByteArray(R"(
QtObject {
    property var result: ({})
    property ZoltArdunChannel ch: ZoltArdunChannel {}
    property ZoltArdunFisheyeInfo fisheye: ZoltArdunFisheyeInfo {}
    property ZoltArdunPTZIngfo ptz: ZoltArdunPTZIngfo {}
    property ZoltArdunRecordingStatus status: ZoltArdunRecordingStatus {}
    property ZoltStreamInfo stream: ZoltStreamInfo {}
    property ZoltArdunAutoCruisingInfo cruise: ZoltArdunAutoCruisingInfo {}
    property ZoltArdunAutoCruisingPreset preset: ZoltArdunAutoCruisingPreset {}
)") + kReadAll + R"(
    Component.onCompleted: {
        var r = {};
        r.chProps = readAll(ch);
        r.streams = ch.streamInfos.length;
        r.display = ch.displayName;
        r.cameraType = ch.cameraType;
        r.fisheyeType = ch.fisheyeInfo.fisheyeType;
        r.statusDefault = ch.recordingStatus.connectionStatus;
        r.calendar = ch.calendarInfo.getRecordingType(new Date(2026, 0, 1));
        r.auto = ch.getAutoSelectStreamId(500);
        r.largest = ch.getLargestStreamId();
        r.h265 = ch.isStreamH265(0);
        r.exists = ch.isRecordingExist(1000);
        r.formats = ch.getVideoFormatList().length;
        r.subject = ch.getSubjectByProviderID("x");
        ch.incTimelineUserCount(fisheye);
        r.visible = ch.timelineVisible;
        ch.decTimelineUserCount(fisheye);
        ch.isInEmap = true;
        r.inEmap = ch.isInEmap;
        r.homePage = ch.isSupportCameraHomePage;
        r.noAlarm = ZoltArdunChannel.NoAlarm;
        r.legacyMotion = ZoltArdunChannel.LegacyMotion;
        r.areaIntrusion = ZoltArdunChannel.AreaIntrusion;
        r.fisheyeCamera = ZoltArdunChannel.FisheyeCamera;
        r.quadVcam = ZoltArdunFisheyeInfo.QuadVCAM;
        r.dynacolor = ZoltArdunFisheyeInfo.Dynacolor;
        r.connected = ZoltArdunRecordingStatus.Connected;
        r.autofocus = ZoltArdunPTZIngfo.PTZ_CAPABILITY_AUTOFOCUS;
        r.maxPreset = ptz.ptzMaxPresetCoun;
        r.ptzProps = readAll(ptz);
        r.available = status.isStreamAvailable(0);
        r.streamStatus = status.getStreamConnectionStatus(3);
        r.recording = status.isRecording;
        r.statusProps = readAll(status);
        r.streamId = stream.streamId;
        r.streamProps = readAll(stream);
        r.presetInterval = preset.interval;
        r.presets = cruise.autoCruisingPreset.length;
        cruise.enable = true;
        r.enable = cruise.enable;
        r.loginUser = ch.loginAuthInfo.userName;
        r.loginPassword = ch.loginAuthInfo.password === undefined;
        r.brandModel = ch.manufacturerInfo.getBrandModelText();
        r.lanPort = ch.networkSettingInfo.lanPort;
        result = r;
    }
}
)",
                              &errors);
    // Covers errors in compiling and creating the document. An exception in the onCompleted script
    // is not among them, but result is assigned last, so it would stay empty and the minimum
    // counts below would fail.
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    // A lower bound, because for-in on a QObject also lists signals and methods. New members do
    // not break the test, but lost ones can.
    EXPECT_GE(r["chProps"].toInt(), 36);
    EXPECT_EQ(r["streams"].toInt(), 0);
    EXPECT_EQ(r["fisheyeType"].toInt(), -1);
    EXPECT_EQ(r["statusDefault"].toInt(), 4);
    // JavaScript months start at 0, so the script asked about 1 January 2026. With no calendar
    // loaded the answer is 0.
    EXPECT_EQ(r["calendar"].toInt(), 0);
    // Without streams the two lookups answer differently: automatic selection falls back to stream
    // 0, while the largest stream is reported as -1.
    EXPECT_EQ(r["auto"].toInt(), 0);
    EXPECT_EQ(r["largest"].toInt(), -1);
    EXPECT_FALSE(r["h265"].toBool());
    EXPECT_FALSE(r["exists"].toBool());
    // Read between incTimelineUserCount and decTimelineUserCount, while one user is counted. The
    // fisheye object only serves as that user.
    EXPECT_TRUE(r["visible"].toBool());
    EXPECT_TRUE(r["inEmap"].toBool());
    EXPECT_EQ(r["noAlarm"].toInt(), 0);
    EXPECT_EQ(r["legacyMotion"].toInt(), 0x201);
    EXPECT_EQ(r["areaIntrusion"].toInt(), 0x27010002);
    EXPECT_EQ(r["fisheyeCamera"].toInt(), 2);
    EXPECT_EQ(r["quadVcam"].toInt(), 2);
    EXPECT_EQ(r["dynacolor"].toInt(), 5);
    EXPECT_EQ(r["connected"].toInt(), 6);
    // 1024 is the single bit 10, so the value can be combined with other bits.
    EXPECT_EQ(r["autofocus"].toInt(), 1024);
    // The script reads this under the spelling ptzMaxPresetCoun. Such spellings are part of what
    // QML documents use, so renaming one on the native side breaks them without a compile error.
    EXPECT_EQ(r["maxPreset"].toDouble(), 0.0);
    EXPECT_EQ(r["ptzProps"].toInt() >= 7, true);
    // A new status object calls stream 0 available although nothing is recording, and answers 9
    // for the connection of stream 3, which it has no data for.
    EXPECT_TRUE(r["available"].toBool());
    EXPECT_EQ(r["streamStatus"].toInt(), 9);
    EXPECT_FALSE(r["recording"].toBool());
    EXPECT_EQ(r["streamId"].toInt(), -1);
    EXPECT_EQ(r["presetInterval"].toInt(), -1);
    EXPECT_EQ(r["presets"].toInt(), 0);
    EXPECT_TRUE(r["enable"].toBool());
    EXPECT_EQ(r["loginUser"].toString(), "");
    EXPECT_TRUE(r["loginPassword"].toBool()); // not reachable from QML
    // With neither brand nor model set, the space between them is all that remains.
    EXPECT_EQ(r["brandModel"].toString(), " ");
}

// Creates the cell type under both registered names, ZoltArdunLayoutCell and QArdunLayoutCell,
// since documents may use either.
TEST(ServerObjectsQml, CellsViewsAndRights)
{
    QString errors;
    const QVariantMap r = run(QByteArray(R"(
QtObject {
    property var result: ({})
    property ZoltArdunView view: ZoltArdunView {}
    property ZoltArdunLayoutCell cell: ZoltArdunLayoutCell {}
    property QArdunLayoutCell cell2: QArdunLayoutCell {}
    property QArdunChannelRight right: QArdunChannelRight {}
    property QArdunGuardServerInfo guard: QArdunGuardServerInfo {}
    property QArdunFaceSearchItem face: QArdunFaceSearchItem {}
)") + kReadAll + R"(
    Component.onCompleted: {
        var r = {};
        r.viewProps = readAll(view);
        r.viewId = view.viewID.length;
        r.dropTemplate = view.isDropTepmlate;
        view.isDropTepmlate = true;
        r.dropTemplate2 = view.isDropTepmlate;
        r.backup = view.parentGUIDBackup;
        r.cells = view.cells.length;
        view.backupLayoutData();
        view.backupLayoutData(true);
        view.recoverLayoutData();
        r.ids = view.getChannelIDList().length;
        r.createUser = view.createUser;
        r.cellProps = readAll(cell);
        r.cellType = cell.type;
        cell.col = 2;
        r.col = cell.col;
        r.emap = ZoltArdunLayoutCell.EMap;
        r.dropTemp = QArdunLayoutCell.DropTemp;
        // QML reads only enum keys that begin with a capital; typeCount is for native code.
        r.typeCount = QArdunLayoutCell.typeCount === undefined;
        r.cell2Type = cell2.type;
        r.rightProps = readAll(right);
        r.video = right.videoRight;
        r.exportSupport = right.supportExportRight;
        r.guardProps = readAll(guard);
        r.noSet = QArdunGuardServerInfo.GUARD_NO_SET;
        r.faceProps = readAll(face);
        r.faceDefaults = face.sex === QArdunFaceSearchItem.UnknownSex && face.confidence === 0
                         && face.timestamp === 0 && face.userName === "" && !face.itemPhotoDownloaded;
        guard.isProtected = true;
        r.guardProtected = guard.isProtected && guard.orvGuardStatus === QArdunGuardServerInfo.GUARD_UNKNOWN;
        result = r;
    }
}
)",
                              &errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_GE(r["viewProps"].toInt(), 20);
    EXPECT_EQ(r["viewId"].toInt(), 32);
    // Read before and after the script sets it, which shows that the property is writable under
    // its spelling isDropTepmlate.
    EXPECT_FALSE(r["dropTemplate"].toBool());
    EXPECT_TRUE(r["dropTemplate2"].toBool());
    // Read before the script makes a backup, so NONE is the value of a view that has none.
    EXPECT_EQ(r["backup"].toString(), "NONE");
    EXPECT_EQ(r["cells"].toInt(), 0);
    // Read after two backups and a recovery on a view without cells: the round trip must work on
    // an empty list and leave it empty.
    EXPECT_EQ(r["ids"].toInt(), 0);
    EXPECT_EQ(r["createUser"].toString(), "admin");
    EXPECT_GE(r["cellProps"].toInt(), 9);
    EXPECT_EQ(r["cellType"].toInt(), 0);
    EXPECT_EQ(r["col"].toInt(), 2);
    EXPECT_EQ(r["emap"].toInt(), 3);
    EXPECT_EQ(r["dropTemp"].toInt(), 21);
    EXPECT_TRUE(r["typeCount"].toBool());
    // The native side still finds the key by name. Its value is one past DropTemp, so a kind added
    // after DropTemp has to come before typeCount, and this number then has to move with it.
    EXPECT_EQ(QMetaEnum::fromType<QArdunLayoutCell::CellType>().keyToValue("typeCount"), 22);
    EXPECT_GE(r["rightProps"].toInt(), 9);
    // A new rights object grants no video until rights are filled in.
    EXPECT_FALSE(r["video"].toBool());
    EXPECT_GE(r["guardProps"].toInt(), 7);
    EXPECT_EQ(r["noSet"].toInt(), 3);
    EXPECT_GE(r["faceProps"].toInt(), 21);
    // Five defaults are joined in the script with strict comparisons, so a value of another type,
    // such as undefined, fails too. The result does not tell which of them was wrong.
    EXPECT_TRUE(r["faceDefaults"].toBool());
    // Setting isProtected must not touch the guard status, which stays at GUARD_UNKNOWN.
    EXPECT_TRUE(r["guardProtected"].toBool());
}

// Adds one camera icon and one view icon to a map, reads them back and removes the view icon. The
// event log and snapshot are read as newly created objects.
TEST(ServerObjectsQml, EMapsAndEventLogs)
{
    QString errors;
    const QVariantMap r = run(QByteArray(R"(
QtObject {
    property var result: ({})
    property ZoltArdunEMap map: ZoltArdunEMap {}
    property ZoltArdunEMapIcon icon: ZoltArdunEMapIcon {}
    property ZoltArdunEventLog log: ZoltArdunEventLog {}
    property QEventLogSnapshot snapshot: QEventLogSnapshot {}
)") + kReadAll + R"(
    Component.onCompleted: {
        var r = {};
        r.mapProps = readAll(map);
        map.addCameraIcon("I1", 0.5, 0.5, "CH1", 0, false, Qt.rect(0, 0, 1, 1));
        map.addViewIcon("I2", 0.1, 0.1, "V1");
        r.icons = map.icons.length;
        r.viewIconType = map.icons[1].type;
        r.channels = map.getChannelIDList().join(",");
        map.removeIcon("I2");
        r.zoom = map.zoomLevel;
        r.tiles = map.tileServerUrl.length > 0;
        r.iconType = icon.type;
        r.emapTree = ZoltArdunEMapIcon.EmapTree;
        r.logProps = readAll(log);
        r.logName = log.name;
        r.logMessage = log.message;
        r.hasSnapshot = log.hasSnapshot;
        r.warning = ZoltArdunEventLog.Warning;
        r.legacy = ZoltArdunEventLog.SS;
        r.noShot = log.getSnapshotByChannelId("x") === null;
        r.subject = log.getRelatedSubjectType();
        r.snapProps = readAll(snapshot);
        r.snapGuid = snapshot.guid;
        snapshot.dbImagePath = "file:///tmp/x.png";
        r.snapPath = snapshot.dbImagePath;
        result = r;
    }
}
)",
                              &errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_GE(r["mapProps"].toInt(), 22);
    // Taken before removeIcon runs, so both icons are counted.
    EXPECT_EQ(r["icons"].toInt(), 2);
    // Index 1 is the icon added second, so this also relies on the list keeping the order of
    // adding.
    EXPECT_EQ(r["viewIconType"].toInt(), 3);
    // Only the camera icon contributes a channel; the V1 of the view icon must not appear, and it
    // is still in the map when the list is read.
    EXPECT_EQ(r["channels"].toString(), "CH1");
    EXPECT_EQ(r["zoom"].toInt(), 15);
    EXPECT_TRUE(r["tiles"].toBool());
    // An icon created directly in QML has type 5, unlike the 3 that addViewIcon gives.
    EXPECT_EQ(r["iconType"].toInt(), 5);
    EXPECT_EQ(r["emapTree"].toInt(), 2);
    EXPECT_GE(r["logProps"].toInt(), 24);
    EXPECT_EQ(r["logName"].toString(), "System");
    // An event code with no known text is put into the message in hexadecimal; a new log has code
    // 0.
    EXPECT_EQ(r["logMessage"].toString(), "Unknown event 0x0.");
    EXPECT_FALSE(r["hasSnapshot"].toBool());
    EXPECT_EQ(r["warning"].toInt(), 1);
    EXPECT_EQ(r["legacy"].toInt(), 10);
    // The script compares with === null, so an unknown channel must give null and not undefined.
    EXPECT_TRUE(r["noShot"].toBool());
    EXPECT_EQ(r["snapGuid"].toString(), "");
    EXPECT_EQ(r["snapPath"].toString(), "file:///tmp/x.png");
}

// Reads a rule, an event and an action as newly created, then writes an enum value into an action
// and reads it back.
TEST(ServerObjectsQml, EventRules)
{
    QString errors;
    const QVariantMap r = run(QByteArray(R"(
QtObject {
    property var result: ({})
    property EventRule rule: EventRule {}
    property EventRuleEvent ev: EventRuleEvent {}
    property EventRuleAction act: EventRuleAction {}
)") + kReadAll + R"(
    Component.onCompleted: {
        var r = {};
        r.ruleProps = readAll(rule);
        r.trigger = rule.triggerCondition;
        r.masked = rule.maskedTime;
        r.json = rule.toJson().ruleId === "";
        r.counts = rule.eventTypeCounts().length;
        r.guids = rule.cameraGuids().length;
        r.evProps = readAll(ev);
        r.profile = ev.profileIndex;
        r.actProps = readAll(act);
        r.email = EventRuleAction.Email;
        act.actionTypeCode = EventRuleAction.DigitalOutput;
        r.code = act.actionTypeCode;
        result = r;
    }
}
)",
                              &errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_GE(r["ruleProps"].toInt(), 19);
    EXPECT_EQ(r["trigger"].toString(), "any");
    EXPECT_EQ(r["masked"].toInt(), 60);
    // The strict comparison needs the ruleId key to be present with an empty text; a missing key
    // would be undefined and fail.
    EXPECT_TRUE(r["json"].toBool());
    EXPECT_EQ(r["counts"].toInt(), 0);
    EXPECT_EQ(r["guids"].toInt(), 0);
    EXPECT_GE(r["evProps"].toInt(), 7);
    // Index 0 could be a real profile, so an event without one reports -1.
    EXPECT_EQ(r["profile"].toInt(), -1);
    EXPECT_GE(r["actProps"].toInt(), 7);
    EXPECT_EQ(r["email"].toInt(), 6);
    // The script assigned EventRuleAction.DigitalOutput, so this checks the number behind the name
    // as well as the writable property.
    EXPECT_EQ(r["code"].toInt(), 10);

    // Built by hand instead of through run, because here the failure is the expected result. The
    // type is known to the import but may not be created by a document, and the error has to point
    // to the shared model instead.
    QQmlEngine engine;
    QQmlComponent model(&engine);
    model.setData("import com.zolt.ardundata 1.0\nEventRuleModel {}", QUrl("qrc:/model.qml"));
    EXPECT_EQ(model.create(), nullptr);
    EXPECT_TRUE(model.errorString().contains("Use dataService.eventRuleModel")) << model.errorString().toStdString();
}

TEST(ServerObjectsQml, CellSubclassesThroughTheViewList)
{
    // QML meets the subclasses only as elements of a view's cells.
    QArdunView view;
    auto* camera = new QArdunCameraCell;
    camera->setChannelID("CH1");
    view.addCell(0, 1, 0, 1, camera);
    view.addCell(1, 1, 0, 1, new QArdunWebBrowserCell);
    QQmlEngine engine;
    // Must come before create, because onCompleted reads theView at once. The document imports
    // only QtQml, so the cells are reached through their meta-objects without their types being
    // named.
    engine.rootContext()->setContextProperty("theView", &view);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml 2.15
QtObject {
    property var result
    Component.onCompleted: {
        var c = theView.cells[0], w = theView.cells[1];
        result = [c.type, c.cameraSoruce, c.fov, c.channelID, w.type, w.zoomFactor, w.mute,
                  theView.getChannelIDList().join(",")];
    }
})",
                      QUrl("qrc:/cells.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    const QVariantList r = object->property("result").toList();
    // Stops here on a wrong size, since the lines below index the list directly.
    ASSERT_EQ(r.size(), 8);
    EXPECT_EQ(r[0].toInt(), 1);
    EXPECT_EQ(r[1].toInt(), 0);
    // Nobody set the fov, so 90 is the default of a new camera cell.
    EXPECT_EQ(r[2].toDouble(), 90.0);
    EXPECT_EQ(r[3].toString(), "CH1");
    EXPECT_EQ(r[4].toInt(), 8);
    // These are the defaults of a web cell made in native code: zoom 1 and muted.
    EXPECT_FLOAT_EQ(r[5].toFloat(), 1.0f);
    EXPECT_TRUE(r[6].toBool());
    // The web cell has no channel and adds no empty entry to the joined text.
    EXPECT_EQ(r[7].toString(), "CH1");
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Has to run before the first test, or the import of com.zolt.ardundata fails in each document
    // that uses it.
    orv::registry::registerQmlTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
