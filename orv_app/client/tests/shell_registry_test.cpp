// The QML registry seen from documents: every registered name resolves in its
// module, creatable types are created, uncreatable ones fail with their text,
// and the Qt 5 imports load the Qt 6 modules.

#include "appstate/globaldata.h"
#include "registry/builtinconstants.h"
#include "registry/qmlregistry.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the one QGuiApplication on the first call and hands the same object back on later calls.
// Each test that needs QML or pictures calls it first, so a test also works when run alone or in
// another order. The object is not deleted, so it outlives every engine the tests create.
QGuiApplication* app()
{
    // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
    // static; as locals they would dangle once this function returned. The array ends in a null
    // pointer, as argv must.
    static int argc = 1;
    static char name[] = "shell_registry_test";
    static char* argv[] = {name, nullptr};
    // The lambda runs once, when the static is initialised. The registrations sit in it so that
    // they happen a single time and before a test can create its QQmlEngine; a document loaded
    // earlier would not find the modules.
    static QGuiApplication* a = [] {
        auto* created = new QGuiApplication(argc, argv);
        orv::registry::registerQt5CompatModules();
        orv::registry::registerMetaTypes();
        orv::registry::registerQmlTypes();
        return created;
    }();
    return a;
}

// The outcome of one create() call: the root object, or null with the engine's text on why. The
// struct owns the object, and the callers declare their engine first so that the object is
// destroyed before the engine it belongs to.
struct Created {
    std::unique_ptr<QObject> object;
    QString errors;
};

// Compiles QML source held in memory and instantiates its root. A failure is not reported here:
// the caller gets a null object and decides whether that is the expected result.
Created create(QQmlEngine& engine, const QByteArray& source)
{
    QQmlComponent component(&engine);
    // The document gets a made-up address in the resource root. Relative names in it would resolve
    // from there, and error messages carry it as their file name.
    component.setData(source, QUrl(QStringLiteral("qrc:/test.qml")));
    Created c;
    c.object.reset(component.create());
    // Read after create(), so that errors raised while the object is being made are included as
    // well as those from compiling. It is copied out because the component goes away at the
    // return, while the object lives on.
    c.errors = component.errorString();
    return c;
}

// One registration to check. The name is what a QML document writes and className is what the C++
// meta-object reports; the two may differ, as with ZoltPlayer, which is made as
// ZoltPlayerWenCodec.
struct Row {
    const char* module;
    const char* name;
    const char* className; // nullptr: uncreatable
};

// Every creatable row: QML name, module and the class the engine must make.
const Row kCreatable[] = {
    {"com.zolt.video", "ZoltVideoSurface", "ZoltVideoSurface"},
    {"com.zolt.video", "DetectOverlay", "DetectOverlay"},
    {"com.zolt.video", "LiveFaceBlurController", "LiveFaceBlurController"},
    {"com.zolt.video", "LiveAudioIntelController", "LiveAudioIntelController"},
    {"com.zolt.video", "ZoltPlayer", "ZoltPlayerWenCodec"},
    {"com.zolt.video", "ZoltSyncController", "ZoltSyncController"},
    {"com.zolt.video", "ZoltFisheyeDewarper", "ZoltFisheyeDewarper"},
    {"com.zolt.video", "ZoltDewarpPreview", "ZoltDewarpPreview"},
    {"com.zolt.video", "ZoltLivePreview", "ZoltLivePreview"},
    {"com.zolt.emap", "ZoltEmapSurface", "ZoltEmapSurface"},
    {"com.zolt.emap", "HomographyController", "HomographyController"},
    {"com.zolt.emap", "HumanMapProjector", "HumanMapProjector"},
    {"com.zolt.emap", "HumanMarkerModel", "HumanMarkerModel"},
    {"com.zolt.canvas", "ZoltROICanvas", "ZoltROICanvas"},
    {"com.zolt.canvas", "ZoltCanvasContainer", "ZoltCanvasContainer"},
    {"com.zolt.ptz", "ZoltPtzControler", "ZoltPtzControler"},
    {"com.zolt.exportControl", "QExportControl", "QExportControl"},
    {"com.zolt.exportControl", "QExportObject", "QExportObject"},
    {"com.zolt.smartSearch", "MotionSearchTask", "MotionSearchTaskObject"},
    {"com.zolt.usbmanager", "ZoltUsbManager", "ZoltUsbManager"},
    {"com.zolt.timeline", "ZoltTimelineModel", "ZoltTimelineModel"},
    {"com.zolt.timeline", "ZoltTimelineSeg", "ZoltTimelineSegment"},
    {"com.zolt.timeline", "ZoltTimelineRuler", "ZoltTimelineRuler"},
    {"com.zolt.timeline", "ZoltThumbnail", "ZoltSnapshotItem"},
    {"com.zolt.timeline", "ZoltSnapshotControl", "ZoltSnapshotControl"},
    {"com.zolt.timeline", "ObjectFinderController", "ZoltObjectFinderController"},
    {"com.zolt.timeline", "ZoltBookmarkContainer", "ZoltBookmarkContainer"},
    {"com.zolt.ardundata", "ZoltTreeModel", "TreeModel"},
    {"com.zolt.ardundata", "ZoltArdunChannel", "QArdunChannel"},
    {"com.zolt.ardundata", "ZoltAiService", "QAiService"},
    {"com.zolt.ardundata", "ZoltAiDetectArea", "QAiDetectArea"},
    {"com.zolt.ardundata", "FaceProfileOperationController", "ZoltFaceProfileOperationController"},
    {"com.zolt.ardundata", "ZoltArdunFisheyeInfo", "QArdunFisheyeInfo"},
    {"com.zolt.ardundata", "ZoltArdunPTZIngfo", "QArdunPTZInfo"},
    {"com.zolt.ardundata", "ZoltArdunAutoCruisingInfo", "QArdunAutoCruisingInfo"},
    {"com.zolt.ardundata", "ZoltArdunAutoCruisingPreset", "QArdunAutoCruisingPreset"},
    {"com.zolt.ardundata", "ZoltArdunRecordingStatus", "QArdunRecordingStatus"},
    {"com.zolt.ardundata", "ZoltStreamInfo", "QArdunStreamInfo"},
    {"com.zolt.ardundata", "ZoltArdunView", "QArdunView"},
    {"com.zolt.ardundata", "ZoltArdunLayoutCell", "QArdunLayoutCell"},
    {"com.zolt.ardundata", "ZoltArdunEMap", "QArdunEMap"},
    {"com.zolt.ardundata", "ZoltArdunEMapIcon", "QArdunEMapIcon"},
    {"com.zolt.ardundata", "ZoltArdunEventLog", "QArdunEventLog"},
    {"com.zolt.ardundata", "LiveEventFilterProxyModel", "LiveEventFilterProxyModel"},
    {"com.zolt.ardundata", "QEventLogSnapshot", "QEventLogSnapshot"},
    {"com.zolt.ardundata", "QArdunChannelRight", "QArdunChannelRight"},
    {"com.zolt.ardundata", "QArdunAutonomy", "QArdunAutonomy"},
    {"com.zolt.ardundata", "QArdunLayoutCell", "QArdunLayoutCell"},
    {"com.zolt.ardundata", "QArdunMetaDataItem", "QArdunMetaDataItem"},
    {"com.zolt.ardundata", "QArdunMetaDataType", "QArdunMetaDataType"},
    {"com.zolt.ardundata", "ZoltImageSurface", "ZoltImageSurface"},
    {"com.zolt.ardundata", "QArdunGuardServerInfo", "QArdunGuardServerInfo"},
    {"com.zolt.ardundata", "QArdunFaceSearchItem", "QArdunFaceSearchItem"},
    {"com.zolt.ardundata", "QArdunSIPObj", "QArdunSIPObj"},
    {"com.zolt.ardundata", "QArdunSIPInfo", "QArdunSIPInfo"},
    {"com.zolt.ardundata", "QArdunFaceSearchProfile", "QArdunFaceSearchProfile"},
    {"com.zolt.ardundata", "QArdunSearchManager", "QArdunSearchManager"},
    {"com.zolt.ardundata", "QArdunFaceSearchControl", "QArdunFaceSearchControl"},
    {"com.zolt.ardundata", "QArdunSearchBaseControl", "QArdunSearchBaseControl"},
    {"com.zolt.ardundata", "QArdunProVodizFailoverInfo", "QArdunProVodizFailoverInfo"},
    {"com.zolt.ardundata", "QArdunUserActionLog", "QArdunUserActionLog"},
    {"com.zolt.ardundata", "QArdunWatrermarkItem", "QArdunWatrermarkItem"},
    {"com.zolt.ardundata", "QLocalMultiServerControl", "QLocalMultiServerControl"},
    {"com.zolt.ardundata", "EventRule", "QArdunEventRule"},
    {"com.zolt.ardundata", "EventRuleEvent", "QArdunEventRuleEvent"},
    {"com.zolt.ardundata", "EventRuleAction", "QArdunEventRuleAction"},
    {"com.zolt.soundeffect", "ZoltSoundEffect", "ZoltSoundEffect"},
    {"com.zolt.dynamicgridview", "ZoltDynamicGridView", "ZoltDynamicGridView"},
    {"com.zolt.dynamicgridview", "ZoltMultiScreenLink", "MultiScreenLink"},
    {"com.zolt.websocketclient", "ZoltWebSocketClient", "ZoltWebSocketClient"},
    {"com.zolt.dragFileArea", "ZoltDropFileArea", "ZoltDropFileArea"},
    {"com.zolt.fileuploader", "ZoltFileUploader", "ZoltFileUploader"},
};

// One engine serves every row. A row that yields no object ends the test at once, as there is
// nothing to inspect; a wrong class or a missing meta-type is noted and the loop goes on.
TEST(ShellRegistry, EveryCreatableTypeIsCreatedAsItsClass)
{
    app();
    QQmlEngine engine;
    for (const Row& row : kCreatable) {
        // Each row gets a document of its own, for example "import QtQuick", "import com.zolt.emap
        // 1.0" and "HumanMarkerModel {}" on three lines. A failure therefore points at one type
        // and not at a neighbour.
        const QByteArray src = QByteArray("import QtQuick\nimport ") + row.module + " 1.0\n" + row.name + " {}\n";
        Created c = create(engine, src);
        ASSERT_TRUE(c.object) << row.name << ": " << c.errors.toStdString();
        // metaObject() is virtual, so this is the name of the object's actual class. A type
        // registered under the right QML name but with another class, even a derived one, fails
        // here.
        EXPECT_STREQ(c.object->metaObject()->className(), row.className) << row.name;
        // Looking up a type by its text works just for names the meta-type system has been told
        // about. This shows that the pointer type, such as "TreeModel*", can be found by name and
        // not merely that the QML type exists.
        EXPECT_EQ(QMetaType::fromName(QByteArray(row.className) + '*').isValid(), true) << row.className;
    }
}

// Uncreatable names have to stay known to their module: the import works and naming the type gives
// the registered reason, not an unknown-type error. Their enums must stay reachable from bindings.
TEST(ShellRegistry, UncreatableTypesFailWithTheirReasonButKeepTheirEnums)
{
    app();
    QQmlEngine engine;
    const struct {
        const char* module;
        const char* name;
        const char* reason;
    } rows[] = {
        {"com.zolt.ardundata", "FaceProfileTargetModel", "Owned by FaceProfileOperationController"},
        {"com.zolt.ardundata", "ZoltAiStayObject", "QAiStayObject is created from C++"},
        {"com.zolt.ardundata", "QSmartSearchService", "QSmartSearchService is created from C++"},
        {"com.zolt.ardundata", "QDeepSearchJobSet", "Use dataService.deepSearch"},
        {"com.zolt.ardundata", "QDeepSearchJob", "QDeepSearchJob is created from C++"},
        {"com.zolt.ardundata", "EventRuleModel", "Use dataService.eventRuleModel"},
    };
    for (const auto& row : rows) {
        Created c = create(engine, QByteArray("import QtQuick\nimport ") + row.module + " 1.0\n" + row.name + " {}\n");
        EXPECT_FALSE(c.object) << row.name;
        // A substring test, because errorString() wraps the reason in the document's address and
        // position.
        EXPECT_TRUE(c.errors.contains(QString::fromLatin1(row.reason))) << row.name << ": " << c.errors.toStdString();
    }
    // The enum value is used in a sum so that a failed lookup cannot pass unnoticed: undefined + 7
    // is NaN, which does not arrive as 9 in an int property, while Pending gives 2 + 7 = 9.
    Created e = create(engine, "import QtQuick\nimport com.zolt.ardundata 1.0\n"
                               "QtObject { property int p: FaceProfileTargetModel.Pending + 7 }\n");
    ASSERT_TRUE(e.object) << e.errors.toStdString();
    EXPECT_EQ(e.object->property("p").toInt(), 9); // Pending is 2
}

// Nothing is assigned in the document, so these are the defaults from the constructor. Both
// numbers start at -1 and not at 0, which keeps an unset preset apart from one that uses index 0.
TEST(ShellRegistry, AutoCruisingPresetStartsUnset)
{
    app();
    QQmlEngine engine;
    Created c = create(engine, "import com.zolt.ardundata 1.0\nZoltArdunAutoCruisingPreset {}\n");
    ASSERT_TRUE(c.object) << c.errors.toStdString();
    EXPECT_EQ(c.object->property("interval").toInt(), -1);
    EXPECT_EQ(c.object->property("presetIndex").toInt(), -1);
    EXPECT_FALSE(c.object->property("snapshotSupport").toBool());
}

TEST(ShellRegistry, Qt5ImportsLoadTheQt6Modules)
{
    app();
    QQmlEngine engine;
    // Every document uses an element or property from its import, because an import line that
    // loads says nothing about the types behind it. QtGraphicalEffects appears with two version
    // numbers, and VisualDataGroup has to resolve with no import beyond QtQuick.
    const char* docs[] = {
        "import QtQuick 2.0\nimport QtGraphicalEffects 1.0\nItem { DropShadow {} }\n",
        "import QtQuick 2.0\nimport QtGraphicalEffects 1.12\nItem { FastBlur {} }\n",
        "import QtQuick 2.0\nimport QtMultimedia 5.8\nItem { property var a: MediaDevices.audioOutputs }\n",
        "import QtQuick 2.0\nimport QtQuick.Dialogs 1.2\nItem { FileDialog {} }\n",
        "import QtQuick 2.0\nimport QtQuick.XmlListModel 2.0\nXmlListModel { XmlRole { name: \"a\" } }\n",
        "import QtQuick\nItem { property var g: VisualDataGroup { name: \"x\" } }\n",
    };
    for (const char* doc : docs) {
        Created c = create(engine, doc);
        // A failing document does not stop the loop, so a single run lists each import that is
        // broken, with its source and the engine's message.
        EXPECT_TRUE(c.object) << doc << c.errors.toStdString();
    }
}

TEST(ShellConstants, ModelPlacementAndColourVariants)
{
    using namespace orv::constants;
    EXPECT_FLOAT_EQ(modelPlacement(QStringLiteral("camera")).scale, 1.67f);
    // An event key and an icon key take different paths: evt_motion is scaled by 2.0 and ignores
    // the icon's direction, while people is scaled by 1.67, turned by 90 and follows it.
    const ModelPlacement event = modelPlacement(QStringLiteral("evt_motion"));
    EXPECT_FLOAT_EQ(event.scale, 2.0f);
    EXPECT_FLOAT_EQ(event.yawOffset, 0.0f);
    EXPECT_FALSE(event.followsIconDirection);
    const ModelPlacement people = modelPlacement(QStringLiteral("people"));
    EXPECT_FLOAT_EQ(people.scale, 1.67f);
    EXPECT_FLOAT_EQ(people.yawOffset, 90.0f);
    EXPECT_TRUE(people.followsIconDirection);

    // The index depends on both inputs. Space 1 gives 2 for range 1 but 3 for ranges 0 and 2;
    // space 5 gives 0 and 1 for ranges 1 and 2; space 6 gives 0 for both ranges, and so does space
    // 2 with range 2.
    const struct {
        int space, range, index;
    } cases[] = {
        {1, 1, 2}, {1, 0, 3}, {1, 2, 3}, {5, 1, 0}, {5, 2, 1}, {6, 1, 0}, {6, 2, 0}, {2, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorConversionIndex(c.space, c.range), c.index) << c.space << "/" << c.range;

    // The first subscript picks a table and the second a source in it. The loops check what every
    // source must contain; the two lookups after them pin particular positions, so reordering the
    // tables or their entries makes this test fail.
    const auto& tables = fragmentShaderTables();
    for (const auto& table : tables)
        for (const QByteArray& src : table) {
            EXPECT_TRUE(src.contains("get_color"));
            EXPECT_TRUE(src.contains("void main()"));
        }
    EXPECT_TRUE(tables[0][2].contains("1.793"));
    EXPECT_TRUE(tables[1][0].contains("uv.a, uv.b"));
}

TEST(ShellScreens, DecodeCapacityFollowsInstalledMemory)
{
    // Sizes are in KiB, so 4194304 is 4 GiB. From 2 GiB up the results fit two per whole GiB with
    // a ceiling of 16: 6 GiB gives 12, and one KiB short of 4 GiB counts as 3 and gives 6. Exactly
    // 1 GiB gives 1. Anything smaller, including 0, is expected to give 16, so the function does
    // not simply rise with its input.
    const struct {
        qint64 kib;
        int expected;
    } cases[] = {
        {16777216, 16}, {8388608, 16}, {6291456, 12}, {4194304, 8}, {4194303, 6},
        {2097152, 4},   {1048576, 1},  {1048575, 16}, {0, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlobalData::decodeCapacityForMemory(c.kib), c.expected) << c.kib;
}

// The resource trees hold the files the documents and the native code open
// by name; the pictures among them decode, every SVG icon parses.
TEST(ShellResources, TreesHoldTheirNamedFiles)
{
    // QIcon, used further down, needs a live QGuiApplication.
    app();
    QStringList names = {
        ":/shaders/mosaic.vert", ":/shaders/mosaic.frag", ":/images/ic_close_cell.svg", ":/web/osmmap.html",
        ":/web/maplibre-gl.js", ":/web/maplibre-gl.css", ":/web/osm-bright-style.json",
        ":/main.qml", ":/compat/VisualDataGroup.qml", ":/compat/XmlRole.qml", ":/compat/ZoltColorDialog.qml",
        ":/compat/ZoltFileDialog.qml", ":/compat/ZoltFolderDialog.qml",
    };
    for (const char* face : {"Light", "Italic", "Medium", "Regular", "Bold"})
        names << QStringLiteral(":/Roboto-%1.ttf").arg(QLatin1String(face));
    for (const char* sound : {"sip_ring", "alert_1", "alert_2", "alert_3", "doorbell_1"})
        names << QStringLiteral(":/%1.wav").arg(QLatin1String(sound));
    for (const char* view : {"1ch", "2ch_1", "2ch_2", "3ch_1", "3ch_2", "3ch_3", "3ch_4", "4ch", "6ch_1", "6ch_2",
                             "6ch_3", "6ch_4", "6ch_5", "6ch_6", "8ch_1", "8ch_2", "8ch_3", "8ch_4", "8ch_5", "9ch",
                             "10ch", "12ch", "4x4ch", "4x5ch", "5x5ch", "5x6ch", "6x6ch", "6x7ch", "7x7ch", "7x8ch",
                             "8x8ch", "9x9ch"})
        names << QStringLiteral(":/viewXML/%1.xml").arg(QLatin1String(view));
    // Resource paths are case-sensitive and must match exactly. Each missing name is reported on
    // its own, so one run shows the complete list.
    for (const QString& name : names)
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();

    // The window icon at every size a desktop asks for.
    const QIcon icon(QStringLiteral(":/images/ico_ORV.ico"));
    // These are the sizes stored in the icon file itself. A missing one fails here even though
    // QIcon could still produce it by scaling another.
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    // The quick-start tour's pictures fill the dialog's picture area.
    for (const char* page : {"qt_img1", "qt_img2", "qt_img3", "qt_img_archive"}) {
        // A picture that is missing or cannot be decoded loads as a null image of size 0 x 0, so
        // this one comparison covers those cases as well as wrong dimensions.
        const QImage picture(QStringLiteral(":/images/%1.png").arg(QLatin1String(page)));
        EXPECT_EQ(picture.size(), QSize(852, 450)) << page;
    }
    // Counted because the loop would pass without checking anything if the folder were empty or
    // its name had changed.
    int svgs = 0;
    QDirIterator it(QStringLiteral(":/images"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QImageReader reader(path);
        EXPECT_FALSE(reader.read().isNull()) << path.toStdString() << ": " << reader.errorString().toStdString();
        ++svgs;
    }
    EXPECT_GT(svgs, 0);
}

// The client's source folder, taken from the environment because the .cpp files scanned are read
// from disk and not from the resources. With the variable unset the result would be the absolute
// path /orv_app/client, so the scanning test asserts that it is set before calling this.
QString sourceDir()
{
    return qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/orv_app/client");
}

// Returns an empty string for a file that cannot be opened, just as for one that is empty. Callers
// to whom the difference matters check the content or count what they found. It takes disk paths
// and ":/" resource paths alike.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every picture a document, a layout template or the native code names is in
// the images tree: our own, drawn at build time, or a theme icon through the
// mapping table.
TEST(ShellResources, EveryPictureNamedByTheClientResolves)
{
    app();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ORV_SOURCE_DIR"));
    // Matches a quoted picture path with an optional qrc:/, :/ or ../ in front and captures it
    // from "images/" on, so "../images/a.svg" and "qrc:/images/a.svg" both become images/a.svg. A
    // name with a placeholder, such as images/%1.png, does not match because % is outside the
    // character class; names built at run time must be added by hand below.
    const QRegularExpression named(QStringLiteral(R"re(["'](?:qrc:/|:/|\.\./|)(images/[A-Za-z0-9_./-]+\.(?:svg|png|ico|gif))["'])re"));
    QSet<QString> pictures;
    QDirIterator it(sourceDir(), {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.xml"),
                                  QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The tests quote picture names too, and a name used in a test alone is not one the client
        // needs.
        if (path.contains(QLatin1String("/tests/")))
            continue;
        // The text read here is a temporary, yet the loop may use it: the match iterator keeps its
        // own shared copy of the string.
        for (const auto& m : named.globalMatch(readAll(path)))
            pictures.insert(m.captured(1));
    }
    // Names a document builds at run time: the busy spinner's frames.
    for (int i = 1; i <= 7; ++i)
        pictures.insert(QStringLiteral("images/loading_%1.svg").arg(i));
    // The mapping table's names.
    const QStringList rows = readAll(sourceDir() + QStringLiteral("/registry/pictures/breeze-icons.txt"))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int mapped = 0;
    for (const QString& row : rows) {
        if (row.startsWith(QLatin1Char('#')))
            continue;
        // The picture's name is the first field of the row, up to the first space. The rest of the
        // row is not looked at.
        pictures.insert(QStringLiteral("images/") + row.section(QLatin1Char(' '), 0, 0));
        ++mapped;
    }
    // A table that could not be read arrives as an empty string and yields no rows. Without this
    // check the test would go on and pass with the mapped names left out.
    EXPECT_GT(mapped, 0);
    EXPECT_GT(pictures.size(), 60) << "the scan found too few names";
    for (const QString& name : pictures) {
        const QString path = QStringLiteral(":/") + name;
        // The first missing picture ends the test, since reading it would just fail a second time.
        // One that exists but does not decode is recorded and the loop continues.
        ASSERT_TRUE(QFile::exists(path)) << name.toStdString();
        QImageReader reader(path);
        EXPECT_FALSE(reader.read().isNull()) << name.toStdString() << ": " << reader.errorString().toStdString();
    }
}

// What is wrong with a binary glTF 2.0 model of one mesh (empty when nothing
// is): the header and its two chunks, the JSON, and that every accessor the
// primitive reads fits its buffer view, every view its buffer, the buffer the
// BIN chunk, and every index a vertex.
QString glbFault(const QByteArray& file)
{
    // Reads a little-endian number at a byte offset without checking bounds, so each use has to
    // come after a test that the file is long enough.
    const auto u32 = [&file](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    // 28 bytes is the least a file with both chunks can have: the 12-byte header and two chunk
    // headers of 8 bytes. The size is tested first, so the reads at 4 and 8 do not happen on a
    // shorter file. The length stored at 8 must equal the real one.
    if (file.size() < 28 || !file.startsWith("glTF") || u32(4) != 2 || u32(8) != quint32(file.size()))
        return QStringLiteral("header");
    const quint32 jsonLength = u32(12);
    // The type number is the text JSON read as a little-endian value. Requiring 28 + jsonLength to
    // fit in the file also guarantees that the BIN chunk's header can be read next.
    if (u32(16) != 0x4E4F534Au || jsonLength % 4 || 28 + qsizetype(jsonLength) > file.size())
        return QStringLiteral("JSON chunk");
    // The JSON text starts at byte 20. With 1000 bytes of it, the BIN header is at 1020, its data
    // at 1028, and the file must end exactly at 1028 + binLength; trailing bytes or a further
    // chunk are refused.
    const qsizetype binAt = 20 + jsonLength;
    const quint32 binLength = u32(binAt);
    if (u32(binAt + 4) != 0x004E4942u || binLength % 4 || binAt + 8 + qsizetype(binLength) != file.size())
        return QStringLiteral("BIN chunk");
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(file.mid(20, jsonLength), &error).object();
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("JSON: ") + error.errorString();
    if (doc[QLatin1String("asset")][QLatin1String("version")].toString() != QLatin1String("2.0"))
        return QStringLiteral("asset version");
    const QJsonArray buffers = doc[QLatin1String("buffers")].toArray();
    // The declared length has to equal the chunk's, with no allowance for padding. The later
    // bounds checks measure against the chunk, so the two must agree.
    if (buffers.size() != 1 || buffers[0][QLatin1String("byteLength")].toInteger() != binLength)
        return QStringLiteral("buffer length differs from the BIN chunk");
    const QByteArray bin = file.mid(binAt + 8);
    const QJsonArray meshes = doc[QLatin1String("meshes")].toArray();
    // Reading element 0 before the size is checked is harmless: a const QJsonArray returns an
    // undefined value for an index it does not have, and that turns into an empty array here.
    const QJsonArray primitives = meshes[0][QLatin1String("primitives")].toArray();
    if (meshes.size() != 1 || primitives.size() != 1)
        return QStringLiteral("not one mesh of one primitive");
    const QJsonObject primitive = primitives[0].toObject();
    const QJsonArray accessors = doc[QLatin1String("accessors")].toArray();
    const QJsonArray views = doc[QLatin1String("bufferViews")].toArray();
    // The bytes an accessor reads, or empty when they do not fit.
    const auto accessed = [&](int index, const char* type, int component, qsizetype& count) {
        // A missing reference arrives as -1 and gives an empty object, whose type then matches
        // nothing, so a broken link ends as an empty result without a test of its own.
        const QJsonObject a = accessors[index].toObject();
        const QJsonObject view = views[a[QLatin1String("bufferView")].toInt(-1)].toObject();
        // The count is handed out before the checks run, so callers may rely on it only when the
        // returned bytes are not empty.
        count = a[QLatin1String("count")].toInteger();
        // glTF component types: 5126 is a 4-byte float, 5123 a 2-byte and 5125 a 4-byte unsigned
        // integer. Others get size 0 and are refused. As an example, 24 float VEC3 values take 24
        // * 4 * 3 = 288 bytes.
        const int size = component == 5126 ? 4 : component == 5123 ? 2 : component == 5125 ? 4 : 0;
        const int parts = QByteArray(type) == "VEC3" ? 3 : 1;
        const qsizetype offset = view[QLatin1String("byteOffset")].toInteger();
        // The default of -1 makes a view without a length too small for any count.
        const qsizetype length = view[QLatin1String("byteLength")].toInteger(-1);
        if (a[QLatin1String("type")].toString() != QLatin1String(type) || size == 0 || count <= 0 ||
            a[QLatin1String("componentType")].toInt() != component || count * size * parts > length ||
            offset < 0 || offset + length > bin.size())
            return QByteArray();
        return bin.mid(offset + a[QLatin1String("byteOffset")].toInteger(), count * size * parts);
    };
    const QJsonObject attributes = primitive[QLatin1String("attributes")].toObject();
    qsizetype vertices = 0;
    qsizetype normals = 0;
    qsizetype indexCount = 0;
    for (const char* name : {"POSITION", "NORMAL"}) {
        const int index = attributes[QLatin1String(name)].toInt(-1);
        const QJsonObject a = accessors[index].toObject();
        // The first letter decides which counter is filled: POSITION sets vertices and NORMAL sets
        // normals. Both must also carry a min and a max of three numbers.
        if (accessed(index, "VEC3", 5126, name[0] == 'P' ? vertices : normals).isEmpty() ||
            a[QLatin1String("min")].toArray().size() != 3 || a[QLatin1String("max")].toArray().size() != 3)
            return QStringLiteral("%1 accessor").arg(QLatin1String(name));
    }
    const int indexAccessor = primitive[QLatin1String("indices")].toInt(-1);
    // The width of an index is taken from the accessor itself, so models may use 16-bit or 32-bit
    // indices.
    const int component = accessors[indexAccessor][QLatin1String("componentType")].toInt();
    const QByteArray indices = accessed(indexAccessor, "SCALAR", component, indexCount);
    // Each vertex needs its normal, and the indices must form whole triangles: 36 make 12, while
    // 37 would leave one over. The empty test comes first because the counts mean nothing without
    // it.
    if (indices.isEmpty() || normals != vertices || indexCount % 3)
        return QStringLiteral("indices");
    for (qsizetype i = 0; i < indexCount; ++i) {
        const quint32 v = component == 5123 ? qFromLittleEndian<quint16>(indices.constData() + 2 * i)
                                            : qFromLittleEndian<quint32>(indices.constData() + 4 * i);
        // Valid indices run from 0 to vertices - 1. The first one outside is named in the result,
        // which the last check of the models' test relies on.
        if (v >= quint32(vertices))
            return QStringLiteral("index %1 past the vertices").arg(v);
    }
    // Any missing link in this chain gives an undefined value and finally an empty array, so a
    // primitive without a material fails the size test like one with a malformed colour.
    const QJsonArray colour = doc[QLatin1String("materials")][primitive[QLatin1String("material")].toInt(-1)]
                                  [QLatin1String("pbrMetallicRoughness")][QLatin1String("baseColorFactor")].toArray();
    if (colour.size() != 4)
        return QStringLiteral("material colour");
    return {};
}

// The 3-D e-map scene's models: every name it loads is a valid binary glTF
// model of its own.
TEST(ShellResources, EmapModelsAreBinaryGltf)
{
    app();
    QStringList names;
    for (const char* key : {"camera", "fisheye_camera", "emap", "emap_osm", "view", "missing", "people"})
        names << QStringLiteral(":/images/glb/%1.glb").arg(QLatin1String(key));
    for (const char* key : {"evt_motion", "evt_alarm", "evt_cross", "evt_audio", "evt_tampering", "evt_pir",
                            "evt_autotracking", "evt_intrusion", "evt_temperature", "evt_people_counting",
                            "evt_vehicle_license_plate", "evt_abandoned_object", "evt_miss_object", "evt_human",
                            "evt_vehicle", "evt_departure", "evt_wrong_way", "evt_loitering"})
        names << QStringLiteral(":/images/glb/events/%1.glb").arg(QLatin1String(key));
    // 7 icon models and 18 event models. A key added to or dropped from the lists above needs this
    // number changed too.
    ASSERT_EQ(names.size(), 25);
    QSet<QByteArray> contents;
    for (const QString& name : names) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray file = f.readAll();
        EXPECT_EQ(glbFault(file), QString()) << name.toStdString();
        // The set is keyed by the complete file content, so two names with identical bytes share
        // one entry and the size comparison after the loop falls short.
        contents.insert(file);
    }
    EXPECT_EQ(contents.size(), names.size()) << "two models are the same";
    // The check itself finds faults: a cut file, a BIN chunk longer than the
    // buffer, an index past the vertices.
    QFile f(names.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    // Cutting four bytes leaves the length stored in the header four too large, so the very first
    // check catches it.
    EXPECT_EQ(glbFault(good.left(good.size() - 4)), QStringLiteral("header"));
    // To reach the buffer check, the rest must stay consistent: four zero bytes are appended,
    // keeping the length a multiple of 4, and both the file length at byte 8 and the BIN chunk's
    // length are raised by 4. Only the JSON's byteLength is then out of step.
    QByteArray longer = good + QByteArray(4, '\0');
    qToLittleEndian<quint32>(quint32(longer.size()), longer.data() + 8);
    const qsizetype binAt = 20 + qFromLittleEndian<quint32>(good.constData() + 12);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(good.constData() + binAt) + 4, longer.data() + binAt);
    EXPECT_EQ(glbFault(longer), QStringLiteral("buffer length differs from the BIN chunk"));
    QByteArray pastEnd = good;
    const QJsonObject doc = QJsonDocument::fromJson(good.mid(20, binAt - 20)).object();
    // Relies on how these models are laid out: the third buffer view holds the indices, and they
    // are 16-bit. A model generator that changes either has to change this step too.
    const qsizetype indicesAt = doc[QLatin1String("bufferViews")][2][QLatin1String("byteOffset")].toInteger();
    // Overwrites the first index with 65535. No length changes, so every earlier check still
    // passes and the fault must come from the index loop. The data starts 8 bytes after binAt,
    // behind the chunk header.
    qToLittleEndian<quint16>(quint16(0xFFFF), pastEnd.data() + binAt + 8 + indicesAt);
    EXPECT_TRUE(glbFault(pastEnd).startsWith(QLatin1String("index 65535"))) << glbFault(pastEnd).toStdString();
}

// A layout's icon is drawn from its template: one block per cell, inside the
// picture, at the cell's place on the template's grid.
TEST(ShellResources, LayoutIconsShowTheirTemplatesCells)
{
    app();
    // Captures the columns, the rows and the picture's path without its "../". The dot does not
    // match a line break, so the three attributes must stand on one line and in this order.
    const QRegularExpression attrs(QStringLiteral(R"re(Cols="(\d+)" Rows="(\d+)".*image="\.\./(images/[^"]+)")re"));
    const QRegularExpression cell(QStringLiteral(R"re(<Cell Col="(\d+)" ColSpan="(\d+)" Row="(\d+)" RowSpan="(\d+)")re"));
    const QRegularExpression rect(QStringLiteral(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)")re"));
    QSet<QString> drawn;
    QDirIterator it(QStringLiteral(":/viewXML"), {QStringLiteral("*.xml")}, QDir::Files);
    QStringList templates;
    while (it.hasNext())
        templates << it.next();
    // Directory order is not fixed. Sorting settles which template comes first among those that
    // share a picture, and that one's cells are what the picture is compared with.
    templates.sort();
    ASSERT_EQ(templates.size(), 32);
    for (const QString& t : templates) {
        const QString xml = readAll(t);
        const auto a = attrs.match(xml);
        ASSERT_TRUE(a.hasMatch()) << t.toStdString();
        // Templates sharing a picture show the first one's cells.
        if (drawn.contains(a.captured(3)))
            continue;
        drawn.insert(a.captured(3));
        const int cols = a.captured(1).toInt(), rows = a.captured(2).toInt();
        const QString svg = readAll(QStringLiteral(":/") + a.captured(3));
        ASSERT_FALSE(svg.isEmpty()) << a.captured(3).toStdString();
        QList<QRect> cells, blocks;
        for (const auto& m : cell.globalMatch(xml)) {
            const int c = m.captured(1).toInt(), cs = m.captured(2).toInt(), r = m.captured(3).toInt(),
                      rs = m.captured(4).toInt();
            // Positions on a 3200 x 2400 canvas. Both edges are rounded down and the width is
            // their difference, so neighbours meet without gaps: with 3 columns the edges are 0,
            // 1066, 2133 and 3200, giving widths of 1066, 1067 and 1067. Using 3200 / 3 for each
            // would lose 2 units.
            cells << QRect(c * 3200 / cols, r * 2400 / rows, (c + cs) * 3200 / cols - c * 3200 / cols,
                           (r + rs) * 2400 / rows - r * 2400 / rows);
        }
        for (const auto& m : rect.globalMatch(svg))
            blocks << QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // Must hold before the loop, which uses one index for both lists. It also means the
        // drawing has to list its blocks in the template's cell order. In a 2 x 2 layout the first
        // cell is 1600 x 1200 at 0,0, and its block is 1500 x 1100 at 50,50.
        ASSERT_EQ(blocks.size(), cells.size()) << t.toStdString();
        // Each block fills its cell less half a line width on every side, so
        // that neighbours keep a gap.
        for (int i = 0; i < cells.size(); ++i)
            EXPECT_EQ(blocks[i], cells[i].adjusted(50, 50, -50, -50)) << t.toStdString() << " cell " << i;
    }
    // 32 templates but 30 pictures: two of the templates name a picture that an earlier one
    // already used.
    EXPECT_EQ(drawn.size(), 30);
}

// The web tree: the map library under the names the page loads, and the
// built-in style with its one placeholder and the layers the 3-D mode hides.
TEST(ShellResources, WebTreeHoldsTheMapPageLibraryAndStyle)
{
    app();
    EXPECT_TRUE(readAll(QStringLiteral(":/web/maplibre-gl.js")).contains(QLatin1String("maplibregl")));
    EXPECT_TRUE(readAll(QStringLiteral(":/web/maplibre-gl.css")).contains(QLatin1String(".maplibregl-map")));
    // A text search, not a run of the page: it shows that the page mentions each bridge member, so
    // renaming one on a single side is noticed here without a web engine.
    const QString page = readAll(QStringLiteral(":/web/osmmap.html"));
    for (const char* call : {"projectBatchRequested", "unprojectRequested", "setCenterRequested",
                             "setInteractiveRequested", "set3DModeRequested", "onMapReady", "onMapMoved"})
        EXPECT_TRUE(page.contains(QLatin1String(call))) << call;
    const QString styleText = readAll(QStringLiteral(":/web/osm-bright-style.json"));
    // Exactly one, so that filling in the server's address once leaves no placeholder behind.
    EXPECT_EQ(styleText.count(QLatin1String("{TILE_SERVER_URL}")), 1);
    QJsonParseError error;
    const QJsonObject style = QJsonDocument::fromJson(styleText.toUtf8(), &error).object();
    // The remaining checks read from this object, and after a parse error it would be empty and
    // each of them would fail without saying why.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(style.value(QLatin1String("version")).toInt(), 8);
    EXPECT_EQ(style.value(QLatin1String("name")).toString(), QStringLiteral("Bright"));
    const QJsonObject source = style.value(QLatin1String("sources")).toObject().value(QLatin1String("openmaptiles")).toObject();
    // {z}, {x} and {y} stay in the address because the map library fills them in for each tile;
    // the server part is the piece the client replaces.
    EXPECT_EQ(source.value(QLatin1String("tiles")).toArray().at(0).toString(),
              QStringLiteral("{TILE_SERVER_URL}/data/v1/{z}/{x}/{y}.pbf"));
    // Above zoom 12 the map library enlarges the level 12 tiles and does not ask the server for
    // finer ones.
    EXPECT_EQ(source.value(QLatin1String("maxzoom")).toInt(), 12);
    QSet<QString> layers;
    // Layers are collected by id because that is how the map library addresses them; their order
    // in the style does not matter to this check.
    for (const auto& l : style.value(QLatin1String("layers")).toArray())
        layers.insert(l.toObject().value(QLatin1String("id")).toString());
    EXPECT_TRUE(layers.contains(QStringLiteral("building")));
    EXPECT_TRUE(layers.contains(QStringLiteral("building-top")));
}

} // namespace
