// The screenshot methods through the real endpoint on 127.0.0.1: the window,
// its frame's panels, the active tile and the tiles of given cameras, saved as
// PNG files or answered inline, on the demo server's cameras in the real grid.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationbridge.h"
#include "automation/qautomationcatalogue.h"
#include "settings/zoltsetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <unistd.h>

namespace {

using orvtest::idOf;

// A frame that is an item of its own, with four panels of plain colours over
// the grid.
const QByteArray kPanelFrame =
    "  property alias frame: frameObject\n"
    "  Item { id: frameObject; objectName: 'frame'; anchors.fill: parent; z: 1\n"
    "    property string activeTab: 'main'; property Item dynamicGridView: grid\n"
    "    property Item topPanel: top; property Item sidePanel: side; property Item rightPanel: right\n"
    "    property Item timelinePanel: timeline\n"
    "    Rectangle { id: top; x: 0; y: 0; width: 1000; height: 41; color: 'red' }\n"
    "    Rectangle { id: side; x: 0; y: 41; width: 161; height: 459; color: 'green' }\n"
    "    Rectangle { id: right; x: 801; y: 41; width: 199; height: 459; color: 'blue' }\n"
    "    Rectangle { id: timeline; x: 0; y: 500; width: 1000; height: 100; color: 'yellow' }\n"
    "  }\n";

// Requests that have to succeed go through result(), requests that have to fail through the
// inherited call(), whose raw reply still holds the error. Pictures are checked by comparing
// decode() or the saved file with pixelSize() of the item they should show.
class CaptureTest : public displaytest::DisplayTest {
protected:
    // The panels differ in colour and also in size, 161 against 199 wide for the side ones, so a
    // crop of the wrong panel shows up both in its pixels and in its dimensions.
    QByteArray frameMembers() const override { return kPanelFrame; }
    void SetUp() override
    {
        // The base set-up comes first. A fatal failure in SetUp keeps the test body from running,
        // so no test saves pictures into a folder that could not be made.
        DisplayTest::SetUp();
        ASSERT_TRUE(out.isValid());
    }
    // An error reply is recorded as a non-fatal failure with the whole reply printed, and an empty
    // object comes back. The caller then goes on and fails on missing fields instead of stopping
    // here.
    QJsonObject result(const QString& method, const QJsonObject& params)
    {
        const QJsonObject reply = call(method, params);
        EXPECT_TRUE(reply.contains("result")) << QJsonDocument(reply).toJson().constData();
        return reply.value("result").toObject();
    }
    // Undoes the answer's encoding: JSON text, Base64, PNG bytes, image. Without the field the
    // bytes are empty and the image is null, so a caller sees a missing picture as isNull() or as
    // a wrong size.
    static QImage decode(const QJsonObject& capture)
    {
        return QImage::fromData(QByteArray::fromBase64(capture.value("imageBase64").toString().toLatin1()), "PNG");
    }
    // The size of `item` on the window (tiles are scaled), in pixels.
    QSize pixelSize(QQuickItem* item) const
    {
        // Items are measured in device-independent units but grabs in device pixels. At a ratio of
        // 1.25 the side panel's 161 x 459 gives 201.25 x 573.75, rounded to 201 x 574.
        const double ratio = scene.window->devicePixelRatio();
        // Mapping the rectangle to the scene takes in the scale of the item and its parents; the
        // item's own width and height would leave that out.
        const QRectF region = item->mapRectToScene(item->boundingRect());
        return {int(std::lround(region.width() * ratio)), int(std::lround(region.height() * ratio))};
    }
    // Reads the frame's property anew at each call, so a panel that a test has set to null comes
    // back as nullptr.
    QQuickItem* panel(const char* name) const { return frame->property(name).value<QQuickItem*>(); }
    // Loads the view through the endpoint and returns only after settle(), so callers may compare
    // tile sizes at once. The check is EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    QString loadAllCameras()
    {
        const QString all = orvtest::viewIdByName("All cameras");
        EXPECT_TRUE(call("load.view", {{"viewId", all}}).contains("result"));
        settle();
        return all;
    }
    // A loaded view flips the grid in and new tiles move to their places:
    // sizes are compared once that has ended and every tile lies inside the
    // window.
    void settle()
    {
        // The grid has to expose its flip animation as a property. If it doesn't, this assertion
        // leaves settle() only; the calling test is marked failed but goes on.
        QObject* flip = grid->property("flipAnimation").value<QObject*>();
        ASSERT_NE(flip, nullptr);
        const QRectF window(0, 0, scene.window->width(), scene.window->height());
        // Polls until three things hold together: no flip, no creation animation, and each tile
        // that has an item within the window. The end of the animations alone doesn't prove that
        // the tiles have reached their places.
        EXPECT_TRUE(orvtest::waitFor([&] {
            if (flip->property("running").toBool() || grid->createAnimationRunning())
                return false;
            for (const auto& tile : grid->describeItems()) {
                QQuickItem* item = grid->getVideoItem(tile.guid);
                // The rectangle is shrunk by one unit on each side before the test, so a tile that
                // overhangs the window by up to one unit still counts as inside. One reaching from
                // -0.5 to 500 is tested as 0.5 to 499.
                if (item && !window.contains(item->mapRectToScene(item->boundingRect()).adjusted(1, 1, -1, -1)))
                    return false;
            }
            return true;
        }, 10000));
    }

    // Each test has a fixture object of its own and so a folder of its own; QTemporaryDir removes
    // it with its contents when the fixture is destroyed.
    QTemporaryDir out;
};

// An image of noise: PNG cannot compress it.
QImage noise(int width, int height)
{
    // This format holds a pixel in 32 bits, so one random quint32 fills exactly one pixel, its
    // alpha included.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Each row is fetched through scanLine(), which gives the start of that row in the image's
        // own buffer; the loop then writes width values and stays within the row.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = QRandomGenerator::global()->generate();
    }
    return image;
}

} // namespace

// format, then the output directory, checked before anything is grabbed.
TEST_F(CaptureTest, FormatAndDirectoryChecks)
{
    struct Case {
        QJsonObject params;
        const char* code;
        const char* message;
        int status;
    };
    // Cases with two faults show the order of the checks: a format of true with a relative folder
    // is answered with the format error. " File " passes the format check trimmed and in any
    // letter case, and so reaches the folder check. /dev/null is a device, not a folder, so
    // nothing can be made below it, even by root.
    const Case cases[] = {
        {{{"format", "png"}}, "INVALID_ARGUMENT", "format must be file or base64", 400},
        {{{"format", 7}}, "INVALID_ARGUMENT", "format must be file or base64", 400},
        {{{"format", true}, {"outputDir", "relative"}}, "INVALID_ARGUMENT", "format must be file or base64", 400},
        {{{"outputDir", "../up"}}, "INVALID_PATH", "Output directory must be an absolute path", 400},
        {{{"outputDir", "shots"}}, "INVALID_PATH", "Output directory must be an absolute path", 400},
        {{{"outputDir", "/../x"}}, "INVALID_PATH", "Output directory contains invalid traversal", 400},
        {{{"format", " File "}, {"outputDir", "/../../tmp"}}, "INVALID_PATH",
         "Output directory contains invalid traversal", 400},
        {{{"outputDir", "/dev/null/x"}}, "DIR_CREATE_FAILED", "Failed to create output directory", 500},
    };
    // No view is loaded here, so the active and channel methods have no tile to grab. That they
    // still answer with the parameter errors shows that the parameters are checked before the
    // target is looked up.
    for (const char* method : {"screenshot.window", "screenshot.layout", "screenshot.active", "screenshot.channel"}) {
        for (const Case& c : cases) {
            // Eight cases for four methods make 32 requests through the same three checks; the
            // trace tells which one failed.
            SCOPED_TRACE(std::string(method) + " " +
                         QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
            const QJsonObject reply = call(method, c.params);
            EXPECT_EQ(codeOf(reply), c.code);
            EXPECT_EQ(messageOf(reply), c.message);
            EXPECT_EQ(statusOf(reply), c.status);
        }
    }
    // Missing ancestors are made; the folder stays.
    const QString nested = out.filePath("a/b/c");
    // The folder is sent with spaces around it and a trailing "/./". The saved path has to start
    // with the plain nested path, so both are cleaned away before the file name is added.
    QJsonObject saved = result("screenshot.window", {{"outputDir", " " + nested + "/./ "}, {"format", "FILE"}});
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(saved.value("savedPath").toString().startsWith(nested + "/window_"));
    EXPECT_FALSE(saved.contains("imageBase64"));
    // Base64 touches no folder: even a refused one is not read.
    saved = result("screenshot.window", {{"outputDir", "relative"}, {"format", " BASE64 "}, {"scope", "window"}});
    EXPECT_FALSE(saved.contains("savedPath"));
    // The format was sent as " BASE64 " and is answered in its normal form, trimmed and in lower
    // case.
    EXPECT_EQ(saved.value("format").toString(), "base64");
    EXPECT_EQ(saved.value("mimeType").toString(), "image/png");
    // null means file mode; the default folder is the snapshot setting.
    ZoltSetting::instance()->setSnapshotClientPath(" " + out.filePath("fromSetting") + " ");
    saved = result("screenshot.window", {{"format", QJsonValue()}});
    EXPECT_EQ(QFileInfo(saved.value("savedPath").toString()).absolutePath(), out.filePath("fromSetting"));
    // The setting belongs to a shared instance that outlives this test, while the folder it names
    // goes away with `out`. Later tests must not be left with that path.
    ZoltSetting::instance()->setSnapshotClientPath("");

    // A directory that cannot be written: a read-only folder, or for root
    // (who may write any folder of a disk) one of the kernel's.
    QString unwritable = "/proc";
    if (geteuid() != 0) {
        unwritable = out.filePath("locked");
        ASSERT_TRUE(QDir().mkpath(unwritable));
        // Read and execute rights let the owner list and enter the folder but not create a file in
        // it, so the folder exists and only writing fails.
        ASSERT_TRUE(QFile::setPermissions(unwritable, QFile::ReadOwner | QFile::ExeOwner));
    }
    QAutomationServer::ErrorPayload error;
    QAutomationParams params;
    params.insert("outputDir", unwritable);
    // The real test of the precondition: if a file can be created after all, the folder is no use
    // here and the rest is skipped. The probe file is removed again when the temporary object is
    // destroyed.
    if (QTemporaryFile(unwritable + "/probe_XXXXXX").open())
        GTEST_SKIP() << "needs a folder this user cannot write";
    // Called directly and not through the endpoint. The function reports failure by an empty path
    // and puts the reason into the error payload.
    EXPECT_EQ(QAutomationBridge::prepareOutputDirectory(params, &error), "");
    EXPECT_EQ(error.code, "PERMISSION_DENIED");
    EXPECT_EQ(error.httpStatus, 403);
}

// The whole window and each panel: sizes in pixels, a panel's crop equal to
// its region of the whole grab, the scope words and their order of checks.
TEST_F(CaptureTest, WindowAndPanels)
{
    const QJsonObject whole = result("screenshot.window", {{"format", "base64"}});
    // This grab is the reference that every panel crop below is compared with, so the test stops
    // if it cannot be decoded.
    const QImage full = decode(whole);
    ASSERT_FALSE(full.isNull());
    const double ratio = scene.window->devicePixelRatio();
    // The Xvfb registrations set the scale factor: the window's ratio must be
    // that one, or a ratio of 1 would pass for any.
    if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty()) {
        EXPECT_DOUBLE_EQ(ratio, scale.toDouble());
    }
    // The window measures 1000 x 600 units; at a ratio of 1.25 the picture must be 1250 x 750
    // pixels.
    EXPECT_EQ(full.size(), QSize(int(std::lround(1000 * ratio)), int(std::lround(600 * ratio))));
    EXPECT_EQ(whole.value("imageSize").toObject(), (QJsonObject{{"width", full.width()}, {"height", full.height()}}));
    // The objects are compared whole, so an additional metadata field fails as well as a missing
    // one. A request without a scope is reported as appWindowWithPane.
    EXPECT_EQ(whole.value("targetMetadata").toObject(),
              (QJsonObject{{"type", "window"}, {"scope", "appWindowWithPane"},
                           {"screenName", QAutomationBridge::screenNameOfWindow(scene.window.get())}}));

    // The word sent, the frame property it stands for, and the scope the answer names. The answer
    // keeps the caller's own word, only trimmed: "left" crops sidePanel but is still reported as
    // "left".
    struct Scope {
        const char* word;
        const char* panel; // frame property, or null for the frame
        const char* reported;
    };
    for (const Scope& s : {Scope{" rightPanel ", "rightPanel", "rightPanel"}, Scope{"right", "rightPanel", "right"},
                           Scope{"left", "sidePanel", "left"}, Scope{"sidePanel", "sidePanel", "sidePanel"},
                           Scope{"leftPanel", "sidePanel", "leftPanel"}, Scope{"timeline", "timelinePanel", "timeline"},
                           Scope{"timelinePanel", "timelinePanel", "timelinePanel"}, Scope{"top", "topPanel", "top"},
                           Scope{"topPanel", "topPanel", "topPanel"}, Scope{"mainFrame", nullptr, "mainFrame"}}) {
        SCOPED_TRACE(s.word);
        for (const char* method : {"screenshot.window", "screenshot.layout"}) {
            const QJsonObject capture = result(method, {{"format", "base64"}, {"scope", s.word}});
            EXPECT_EQ(capture.value("targetMetadata").toObject().value("scope").toString(), s.reported);
            EXPECT_EQ(capture.value("targetMetadata").toObject().value("type").toString(), "window");
            // A null panel name stands for the frame itself. The cast succeeds because this
            // fixture's frame is an Item, which kPanelFrame makes it.
            QQuickItem* item = s.panel ? panel(s.panel) : qobject_cast<QQuickItem*>(frame);
            ASSERT_NE(item, nullptr);
            const QImage picture = decode(capture);
            EXPECT_EQ(picture.size(), pixelSize(item));
            const QRectF region = item->mapRectToScene(item->boundingRect());
            // Position and size are rounded separately. At a ratio of 1.25 the right panel starts
            // at 801 x 1.25 = 1001.25, so 1001, and is 248.75, so 249, wide; together they end
            // exactly at the picture's edge, 1250.
            const QRect pixels(int(std::lround(region.x() * ratio)), int(std::lround(region.y() * ratio)),
                               picture.width(), picture.height());
            // Images of different pixel formats don't compare equal even when they look the same,
            // so both sides are brought to one format first.
            EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
                      full.copy(pixels).convertToFormat(QImage::Format_ARGB32));
        }
    }
    // A file-mode panel capture is the same picture on disk.
    const QJsonObject file = result("screenshot.window", {{"scope", "right"}, {"outputDir", out.path()}});
    EXPECT_EQ(QImage(file.value("savedPath").toString()).size(), pixelSize(panel("rightPanel")));

    struct Refusal {
        const char* scope;
        const char* code;
        const char* message;
        int status;
    };
    // From here on the panels are damaged, which is why the successful captures come first. The
    // top panel is now absent, while the side panel is present with no area; the two are told
    // apart as 404 and 500.
    frame->setProperty("topPanel", QVariant::fromValue<QQuickItem*>(nullptr));
    panel("sidePanel")->setWidth(0);
    // "RightPanel" is refused because scope words are matched with their letter case, unlike the
    // format words.
    for (const Refusal& r :
         {Refusal{"RightPanel", "INVALID_ARGUMENT",
                  "scope must be one of: window, mainFrame, leftPanel, rightPanel, timelinePanel, topPanel", 400},
          Refusal{"top", "TARGET_NOT_FOUND", "Requested scope item is not available", 404},
          Refusal{"left", "CAPTURE_FAILED", "Requested scope area is empty", 500}}) {
        SCOPED_TRACE(r.scope);
        const QJsonObject reply = call("screenshot.window", {{"format", "base64"}, {"scope", r.scope}});
        EXPECT_EQ(codeOf(reply), r.code);
        EXPECT_EQ(messageOf(reply), r.message);
        EXPECT_EQ(statusOf(reply), r.status);
    }
    // A panel moved off the window: nothing left to crop.
    panel("rightPanel")->setX(5000);
    EXPECT_EQ(messageOf(call("screenshot.window", {{"format", "base64"}, {"scope", "right"}})),
              "Requested scope crop area is empty");

    // Without a frame the frame's absence is reported before the word is read.
    QQuickWindow bare;
    // A window without a frame, asked for a scope word that doesn't exist: the answer is the
    // missing frame, not INVALID_ARGUMENT.
    GlobalData::instance()->setMainWindow(&bare);
    QJsonObject reply = call("screenshot.window", {{"format", "base64"}, {"scope", "nowhere"}});
    EXPECT_EQ(codeOf(reply), "UI_NOT_READY");
    EXPECT_EQ(statusOf(reply), 503);
    // The registration is taken back before `bare` goes out of scope, so no pointer to a destroyed
    // window stays behind. It also sets up the last case, no window at all.
    GlobalData::instance()->setMainWindow(nullptr);
    reply = call("screenshot.window", {{"format", "base64"}});
    EXPECT_EQ(codeOf(reply), "WINDOW_NOT_READY");
}

// The active tile and the tiles of given cameras: lookups, the choice among
// duplicates, the batch form, file names.
TEST_F(CaptureTest, ActiveAndChannelTiles)
{
    // With nothing active the two methods answer with different codes for the same state of the
    // grid, so a client can tell which lookup failed.
    QJsonObject reply = call("screenshot.active", {{"format", "base64"}});
    EXPECT_EQ(codeOf(reply), "ACTIVE_TARGET_NOT_FOUND");
    EXPECT_EQ(messageOf(reply), "No active tile or item is available");
    reply = call("screenshot.channel", {{"format", "base64"}});
    EXPECT_EQ(codeOf(reply), "ACTIVE_CHANNEL_NOT_FOUND");
    EXPECT_EQ(messageOf(reply), "No active channel frame is available");
    EXPECT_EQ(statusOf(reply), 404);

    loadAllCameras();
    const QList<QAutomationBridge::GridTile> tiles = QAutomationBridge::collectGridTiles(grid);
    ASSERT_EQ(tiles.size(), 4);
    // Lobby's id is 32 hexadecimal digits, the form the method takes (the
    // demo's other cameras have hyphenated ids).
    const QString lobby = idOf("Lobby");
    const auto lobbyAt = std::find_if(tiles.cbegin(), tiles.cend(), [&](const auto& t) { return t.channelId == lobby; });
    ASSERT_NE(lobbyAt, tiles.cend());
    const QAutomationBridge::GridTile lobbyTile = *lobbyAt;
    // windowIndex counts from 1 and follows the order of this list. If Lobby is the first tile the
    // second is taken, otherwise the first, so `other` is never Lobby.
    const QAutomationBridge::GridTile other = tiles.at(lobbyTile.windowIndex == 1 ? 1 : 0);

    // The active tile; the fallback takes its camera whatever its id's form.
    ASSERT_TRUE(call("windows.activate.byName", {{"name", other.guid}}).contains("result"));
    QQuickItem* activeItem = grid->getVideoItem(other.guid);
    // No format is sent, so this is file mode; the picture is read back from disk to compare its
    // size with the tile's.
    QJsonObject capture = result("screenshot.active", {{"outputDir", out.path()}});
    const QString activePath = capture.value("savedPath").toString();
    EXPECT_TRUE(QFileInfo(activePath).fileName().startsWith("active_"));
    EXPECT_EQ(QImage(activePath).size(), pixelSize(activeItem));
    EXPECT_EQ(capture.value("imageSize").toObject().value("width").toInt(), pixelSize(activeItem).width());
    EXPECT_EQ(capture.value("targetMetadata").toObject(),
              (QJsonObject{{"type", "active"}, {"scope", "activeTileOrItem"},
                           {"screenName", QAutomationBridge::screenNameOfWindow(scene.window.get())},
                           {"guid", activeItem->property("guid").toString()},
                           {"itemType", activeItem->property("itemType").toString()},
                           {"channelId", other.channelId}}));
    // A missing channelId and an empty array mean the same: the active tile's camera is taken, and
    // the metadata says so by the selector activeFallback.
    for (const QJsonObject& params : {QJsonObject{{"format", "base64"}},
                                      QJsonObject{{"format", "base64"}, {"channelId", QJsonArray{}}}}) {
        capture = result("screenshot.channel", params);
        const QJsonObject meta = capture.value("targetMetadata").toObject();
        EXPECT_EQ(meta.value("selector").toString(), "activeFallback");
        EXPECT_EQ(meta.value("channelId").toString(), other.channelId);
        EXPECT_EQ(meta.value("itemType").toString(), activeItem->property("itemType").toString());
        EXPECT_EQ(meta.value("duplicateMatchCount").toInt(), 1);
        EXPECT_EQ(decode(capture).size(), pixelSize(activeItem));
    }

    // By id in lower case: the tile's id upper-cased in the file name.
    const QString lower = lobby.toLower();
    capture = result("screenshot.channel", {{"channelId", QJsonArray{lower}}, {"outputDir", out.path()}});
    // An array with a single value is answered in the plain form. The items list belongs to
    // requests with several values.
    EXPECT_FALSE(capture.contains("items"));
    EXPECT_TRUE(QFileInfo(capture.value("savedPath").toString()).fileName().startsWith(lobby.toUpper() + "_"));
    QJsonObject meta = capture.value("targetMetadata").toObject();
    EXPECT_EQ(meta.value("selector").toString(), "channelId");
    // The metadata gives the id as the tile holds it, not in the lower case that was sent.
    EXPECT_EQ(meta.value("channelId").toString(), lobby);
    EXPECT_EQ(meta.value("guid").toString(), lobbyTile.guid);
    EXPECT_EQ(meta.value("itemType").toString(), lobbyTile.itemType);
    EXPECT_EQ(meta.value("duplicateMatchCount").toInt(), 1);
    EXPECT_EQ(QImage(capture.value("savedPath").toString()).size(), pixelSize(grid->getVideoItem(lobbyTile.guid)))
;

    struct Refusal {
        QJsonValue channelId;
        const char* code;
        int status;
    };
    // Each value but the last fails on its form: empty, too short, 32 characters with a "g" among
    // them, hyphenated. The last is well formed but belongs to no tile, so it gets 404 and not
    // 400.
    for (const Refusal& r : {Refusal{"", "INVALID_CHANNEL_ID", 400}, Refusal{"xyz", "INVALID_CHANNEL_ID", 400},
                             Refusal{QJsonArray{QString(31, 'a') + "g"}, "INVALID_CHANNEL_ID", 400},
                             Refusal{other.channelId, "INVALID_CHANNEL_ID", 400},
                             Refusal{QString(32, 'a'), "TARGET_NOT_FOUND", 404}}) {
        reply = call("screenshot.channel", {{"format", "base64"}, {"channelId", r.channelId}});
        EXPECT_EQ(codeOf(reply), r.code);
        EXPECT_EQ(statusOf(reply), r.status);
    }

    // The same camera in three tiles: the active one among them, else the
    // tile with the smallest id in lower case.
    ASSERT_NE(orvtest::dropInMiddle(grid, lobby), nullptr);
    settle();
    ASSERT_NE(orvtest::dropInMiddle(grid, lobby), nullptr);
    settle();
    // Dropping a camera can leave its new tile active. Another camera's tile is activated so that
    // none of Lobby's three is, and the choice falls to the smallest id.
    ASSERT_TRUE(call("windows.activate.byName", {{"name", other.guid}}).contains("result"));
    QStringList guids;
    for (const auto& tile : grid->describeItems())
        if (tile.channelID == lobby)
            guids.append(tile.guid);
    ASSERT_EQ(guids.size(), 3);
    // Sorted by the same rule as the method's. Without lowering the case, "B" would come before
    // "a", and the first entry could be a different tile.
    std::sort(guids.begin(), guids.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    meta = result("screenshot.channel", {{"format", "base64"}, {"channelId", lobby}}).value("targetMetadata").toObject();
    EXPECT_EQ(meta.value("duplicateMatchCount").toInt(), 3);
    EXPECT_EQ(meta.value("guid").toString(), guids.first());
    // The last guid is the one that the smallest-id rule would not choose, so its tile in the
    // answer can only come from being active.
    ASSERT_TRUE(call("windows.activate.byName", {{"name", guids.last()}}).contains("result"));
    meta = result("screenshot.channel", {{"format", "base64"}, {"channelId", lobby}}).value("targetMetadata").toObject();
    EXPECT_EQ(meta.value("guid").toString(), guids.last());

    // A batch: one grab, one item per value in order, failures inside.
    const QJsonObject batch =
        result("screenshot.channel", {{"format", "base64"}, {"channelId", QJsonArray{lobby, " bad ", lower}}});
    EXPECT_EQ(batch.value("status").toString(), "ok");
    // partial is true only for a mixture of successes and failures. The batch further down, where
    // both values fail, has partial false and is still answered as a result, not as an error.
    EXPECT_EQ(batch.value("summary").toObject(),
              (QJsonObject{{"total", 3}, {"succeeded", 2}, {"failed", 1}, {"partial", true}}));
    const QJsonArray items = batch.value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).toObject().value("index").toInt(), 0);
    EXPECT_TRUE(items.at(0).toObject().value("success").toBool());
    EXPECT_FALSE(decode(items.at(0).toObject()).isNull());
    EXPECT_FALSE(items.at(0).toObject().contains("savedPath"));
    // The whole item is compared: the id is returned trimmed, the error sits inside the item, and
    // there is no image field.
    EXPECT_EQ(items.at(1).toObject(),
              (QJsonObject{{"index", 1}, {"channelId", "bad"}, {"success", false},
                           {"error", QJsonObject{{"code", "INVALID_CHANNEL_ID"},
                                                 {"message", "Invalid channelId format. Expected 32 hex characters"}}}}));
    // Within a batch channelId repeats the value sent, in its lower case, so a client can match
    // the item to its request; the tile is named in the metadata.
    EXPECT_EQ(items.at(2).toObject().value("channelId").toString(), lower);
    EXPECT_EQ(items.at(2).toObject().value("targetMetadata").toObject().value("guid").toString(), guids.last());
    // Both cropped from one grab: the same tile gives the same picture.
    EXPECT_EQ(items.at(0).toObject().value("imageBase64"), items.at(2).toObject().value("imageBase64"));
    const QJsonObject failed = result("screenshot.channel", {{"channelId", QJsonArray{"x", QString(32, 'b')}}});
    EXPECT_EQ(failed.value("summary").toObject(),
              (QJsonObject{{"total", 2}, {"succeeded", 0}, {"failed", 2}, {"partial", false}}));
    EXPECT_EQ(failed.value("items").toArray().at(1).toObject().value("error").toObject().value("code").toString(),
              "TARGET_NOT_FOUND");

    // Every documented answer field of a capture is there.
    const QHash<QString, MethodContract> contracts = buildContractMap();
    for (const char* method : {"screenshot.window", "screenshot.active", "screenshot.channel", "screenshot.layout"}) {
        // Methods without an entry in the map are checked against the shared contract. Lobby's
        // last tile is still active here, so the active and channel methods have something to
        // capture without a parameter.
        const MethodContract contract = contracts.contains(method) ? contracts.value(method) : buildSharedContract(method);
        const QJsonObject answer = result(method, {{"format", "base64"}});
        for (const DocField& field : contract.response)
            if (field.name != "items") {
                // Left out is "items", which only the batch form has. The check asks for presence
                // only, so undocumented fields wouldn't fail it.
                EXPECT_TRUE(answer.contains(field.name)) << method << " " << field.name.toStdString();
            }
    }
}

// The PNG bound: exactly the limit passes, one byte more is refused; a noise
// picture of the window's size answers 413 through the default limit.
TEST(CaptureEncoding, PayloadBound)
{
    const QImage picture = noise(64, 64);
    // A path is put in beforehand so that its removal can be seen: a payload with an inline
    // picture must not name a file as well.
    QJsonObject result{{"savedPath", "/x.png"}};
    QAutomationServer::ErrorPayload error;
    ASSERT_TRUE(QAutomationBridge::encodeScreenshotPayload(&result, picture, &error));
    // Decoded back to raw PNG bytes, because the limit counts the bytes before Base64 makes them
    // about a third longer.
    const QByteArray png = QByteArray::fromBase64(result.value("imageBase64").toString().toLatin1());
    EXPECT_FALSE(result.contains("savedPath"));
    EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32), picture);
    result = {};
    // The same picture encodes to the same number of bytes, so the size measured above is the
    // exact boundary: allowed as the limit, refused when the limit is one less.
    EXPECT_TRUE(QAutomationBridge::encodeScreenshotPayload(&result, picture, &error, png.size()));
    result = {};
    EXPECT_FALSE(QAutomationBridge::encodeScreenshotPayload(&result, picture, &error, png.size() - 1));
    EXPECT_EQ(error.code, "PAYLOAD_TOO_LARGE");
    EXPECT_EQ(error.message, "Screenshot binary payload exceeds 10MB limit before base64 encoding");
    EXPECT_EQ(error.httpStatus, 413);
    // The result was emptied before the refused call, so an image found here could only have come
    // from that call.
    EXPECT_FALSE(result.contains("imageBase64"));

    error = {};
    // 1920 x 1440 pixels of 4 bytes are 11,059,200 bytes. Noise doesn't shrink, so the PNG lies
    // above 10 x 1024 x 1024 = 10,485,760.
    EXPECT_FALSE(QAutomationBridge::encodeScreenshotPayload(&result, noise(1920, 1440), &error));
    EXPECT_EQ(error.httpStatus, 413);
}

// The handler's Base64 form: files read in, errors and batches.
TEST(CaptureEncoding, HandlerBase64Form)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(noise(8, 8).save(path, "PNG"));
    // Opening for writing and closing at once leaves a file of zero bytes, needed below to tell an
    // empty file from a missing one.
    QFile empty(dir.filePath("empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The expected text is made from the file's bytes as they are, so the conversion has to pass
    // them on without encoding the picture again.
    const QString encoded = QString::fromLatin1(bytes.readAll().toBase64());

    const QJsonObject converted = QAutomationServer::convertScreenshotResultToBase64({{"savedPath", " " + path + " "}});
    EXPECT_EQ(converted, (QJsonObject{{"format", "base64"}, {"mimeType", "image/png"}, {"imageBase64", encoded}}));
    EXPECT_TRUE(QFile::exists(path)); // the file stays

    struct Case {
        QJsonObject capture;
        const char* message;
    };
    // No source at all, a file that isn't there and a file without bytes share one code and
    // status; only the message tells them apart.
    for (const Case& c : {Case{{}, "Screenshot payload missing both imageBase64 and savedPath"},
                          Case{{{"savedPath", dir.filePath("none.png")}}, "Failed to read screenshot file for base64 conversion"},
                          Case{{{"savedPath", empty.fileName()}}, "Screenshot file is empty"}}) {
        const QJsonObject answer = QAutomationServer::convertScreenshotResultToBase64(c.capture);
        EXPECT_EQ(answer.value("code").toString(), "CAPTURE_FAILED");
        EXPECT_EQ(answer.value("message").toString(), c.message);
        EXPECT_EQ(answer.value("httpStatus").toInt(), 500);
    }
    const QJsonObject tooLarge{{"code", "PAYLOAD_TOO_LARGE"}, {"message", "m"}, {"httpStatus", 413}};
    // An object that already carries an error code passes through unchanged. Otherwise its missing
    // picture would turn the 413 into a CAPTURE_FAILED with 500.
    EXPECT_EQ(QAutomationServer::convertScreenshotResultToBase64(tooLarge), tooLarge);
    // Inline data stays; a missing type is filled in.
    EXPECT_EQ(QAutomationServer::convertScreenshotResultToBase64({{"imageBase64", "QQ=="}, {"savedPath", path}}),
              (QJsonObject{{"imageBase64", "QQ=="}, {"format", "base64"}, {"mimeType", "image/png"}}));

    // A batch: failed items copied, a succeeded one without data fails the call.
    const QJsonObject failedItem{{"index", 1}, {"success", false}};
    // One item of each kind. The succeeded one has only a path and must gain the picture; the
    // failed one has no picture and must not be treated as an error of the conversion.
    QJsonObject batch{{"items", QJsonArray{QJsonObject{{"index", 0}, {"success", true}, {"savedPath", path}}, failedItem}},
                      {"summary", QJsonObject{{"total", 2}}}};
    const QJsonObject answered = QAutomationServer::convertScreenshotResultToBase64(batch);
    EXPECT_EQ(answered.value("items").toArray().at(0).toObject().value("imageBase64").toString(), encoded);
    EXPECT_EQ(answered.value("items").toArray().at(1).toObject(), failedItem);
    EXPECT_EQ(answered.value("summary"), batch.value("summary"));
    batch.insert("items", QJsonArray{QJsonObject{{"success", true}}});
    EXPECT_EQ(QAutomationServer::convertScreenshotResultToBase64(batch).value("code").toString(), "CAPTURE_FAILED");
}

// Only the program's name is set; the scenario stays at the default of LiveGridProgram.
int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_capture_test";
    return livegridtest::runTests(argc, argv, run);
}
