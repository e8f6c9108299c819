// The grid's two-way talk, live-audio ducking, synchronised playback, seek of
// the active tile and leaving exclusive mode: the data service signed in to
// the simulator's demo server (Lobby and Parking with a G.711 loudspeaker,
// Entrance without one), the real DynamicGridView.qml in an offscreen scene
// whose talk-dialog functions record what the grid asks of them, and the
// talk sessions uploading a tone file as the microphone to the simulator's
// putaudiostream.cgi.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "appstate/globaldata.h"
#include "livegrid/livegridhost.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "settings/zoltsetting.h"
#include "sessionbox/cardunreleaser.h"
#include "videoplayer/talk/twowayaudio.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltsynccontroller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace livegridtest;
QTemporaryDir* g_dir = nullptr;
orvtest::LogCapture* g_log = nullptr;
constexpr int kWaitMs = 30000;
using orvtest::waitFor;

using orvtest::ds;
using orvtest::idOf;

QJsonObject talkState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/talk"))).object();
}

QJsonArray uploads()
{
    return talkState().value("uploads").toArray();
}

// The demo with loudspeakers (G.711 mu-law) on Lobby and Parking.
QString writeScenario()
{
    const QString demo =
        QFileInfo(QString::fromStdString(orvsim::Simulator::simulatorScript())).dir().filePath("scenarios/demo.json");
    QFile in(demo);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QJsonObject server = QJsonDocument::fromJson(in.readAll()).object().value("servers").toArray().at(0).toObject();
    QJsonArray cameras = server.value("cameras").toArray();
    for (int i = 0; i < cameras.size(); ++i) {
        QJsonObject cam = cameras[i].toObject();
        if (cam.value("name") == "Lobby" || cam.value("name") == "Parking")
            cam.insert("audio_out_format", 5);
        cameras[i] = cam;
    }
    const QJsonObject doc{{"base", "demo"},
                          {"servers", QJsonArray{QJsonObject{{"name", server.value("name")}, {"cameras", cameras}}}}};
    const QString path = g_dir->filePath("talk_demo.json");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(doc).toJson());
    return path;
}

// A 1 kHz tone at half scale for a minute, 16-bit mono at 8000 Hz.
QString writeTone()
{
    QByteArray pcm(2 * 8000 * 60, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < 8000 * 60; ++i)
        s[i] = int16_t(16000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
    const QString path = g_dir->filePath("tone.pcm");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pcm);
    return path;
}

// The settings the grid reads; channels come from the data service.
class TalkHost : public LiveGridHost {
public:
    TalkHost() { LiveGridHost::install(this); }
    ~TalkHost() override { LiveGridHost::install(nullptr); }
    QVariant setting(const char* name, const QVariant& fallback) const override
    {
        return settings.contains(name) ? settings.value(name) : fallback;
    }
    QVariantMap settings;
};

// Pictures that arrived on decoder threads reach their QML bindings through
// helper objects that delete themselves later: they go now rather than being
// left over at the end.
void flushDeletions()
{
    orvtest::pump(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sim->control("DELETE", "/talk");
        // The dialog functions are the grid document's; here they record the
        // calls, in order, unless the case watches the document's own talk
        // dialog (and the window's walkie-talkie panel) at work.
        const QByteArray recorders =
            "    function showTwoWayAudioDialog(chID) { note('show:' + chID) }\n"
            "    function setTwoWayAudioDialogState(bSuccess, iReturnCode) { note('state:' + bSuccess + ':' + "
            "iReturnCode) }\n"
            "    function setTwoWayAudioVolume(vol) { note('volume') }\n"
            "    function closeTwoWayAudioMsgDialog() { note('close') }\n";
        ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_talk_test.qml",
                               {.imports = "import \"component\"\n",
                                .windowMembers = "  property alias twoWayTalkPanel: talkPanel\n"
                                                 "  property var calls: []\n"
                                                 "  function note(s) { calls = calls.concat([s]) }\n"
                                                 "  TwoWayTalkPanel { id: talkPanel; anchors.fill: parent }\n",
                                .gridMembers = realDialog ? QByteArray() : recorders}));
        GlobalData::instance()->setAudioVolume(0.8);
    }
    void TearDown() override
    {
        if (grid)
            quietTiles();
        scene.close();
        // Every session the grid started is gone with it.
        EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));
        flushDeletions();
    }

    // Players let go of their surfaces before tiles go: a picture's change
    // notice from a decoder thread that reaches a deleted surface leaves its
    // carrier object behind.
    static void quietTile(QQuickItem* tile)
    {
        if (tile && tile->property("player").value<QObject*>())
            QMetaObject::invokeMethod(tile, "releasePlayer");
    }
    void quietTiles()
    {
        for (QQuickItem* item : grid->groupItem()->childItems())
            if (item->property("itemType").toString() == "VideoItem")
                quietTile(item);
        flushDeletions();
    }
    QStringList calls() const { return window->property("calls").toStringList(); }
    void clearCalls() { window->setProperty("calls", QVariantList{}); }
    bool called(const QString& call) const { return calls().contains(call); }
    bool waitCall(const QString& call, int ms = kWaitMs) const
    {
        return waitFor([&] { return called(call); }, ms);
    }
    QQuickItem* drop(const char* camera)
    {
        QQuickItem* tile = orvtest::dropInMiddle(grid, idOf(camera));
        EXPECT_NE(tile, nullptr) << camera;
        return tile;
    }
    // The talk button of the tile (its caption bar's "doTalkingProcess").
    static void talkClick(QQuickItem* tile)
    {
        QMetaObject::invokeMethod(tile, "doTalkingProcess", Q_ARG(QString, tile->property("channelID").toString()));
    }
    static bool uploadGrows(const QString& guid)
    {
        qint64 first = -1;
        return waitFor(
            [&] {
                for (const QJsonValue& u : uploads()) {
                    const QJsonObject o = u.toObject();
                    if (o.value("guid").toString() != guid || !o.value("active").toBool())
                        continue;
                    const qint64 bytes = o.value("bytes").toInteger();
                    if (first < 0)
                        first = bytes;
                    return bytes > first + 4000; // half a second of G.711 after the first sight
                }
                return false;
            },
            kWaitMs);
    }
    static bool noActiveUpload()
    {
        return waitFor(
            [] {
                for (const QJsonValue& u : uploads())
                    if (u.toObject().value("active").toBool())
                        return false;
                return true;
            },
            kWaitMs);
    }

    TalkHost host;
    orvtest::GridScene scene;
    std::unique_ptr<QQuickWindow>& window = scene.window;
    ZoltDynamicGridView*& grid = scene.grid;
    bool realDialog = false;
};

// The grid document's own talk status: its dialog, or the window's panel.
class TalkDialogTest : public TalkTest {
protected:
    TalkDialogTest() { realDialog = true; }

    QQuickWindow* dialog() const { return grid->findChild<QQuickWindow*>("twoWayAudioMsgDialog"); }
    QString dialogText() const { return dialog()->property("text").toString(); }
    bool closeEnabled() const { return dialog()->property("bCloseBtnEnable").toBool(); }
    QObject* panel() const { return window->property("twoWayTalkPanel").value<QObject*>(); }
    // The dialog's button, as the operator presses it.
    void pressClose() const { QMetaObject::invokeMethod(dialog(), "acceptAndClose"); }
    bool dialogGone() const
    {
        return waitFor([this] { return !dialog()->isVisible(); }, kWaitMs);
    }
    bool talkEnds() const
    {
        return waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs) && noActiveUpload();
    }
};

const char* kConnected =
    "Camera is connected. All audio input received from the microphone will be sent to the camera.";
const char* kReleasing = "Wait for release audio data...";

} // namespace

TEST_F(TalkTest, TalkButtonTalksToTheCameraAndASecondClickEndsIt)
{
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    const QString id = idOf("Lobby");
    talkClick(lobby);
    EXPECT_TRUE(grid->isTalking());
    EXPECT_EQ(grid->talkingChannelID(), id);
    ASSERT_EQ(TwoWayAudioSessionCount(), 1);
    // Dialog: shown, verification accepted, then streaming.
    ASSERT_TRUE(waitCall("state:true:1")) << calls().join(' ').toStdString();
    QStringList seen = calls();
    seen.removeAll("volume");
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.mid(0, 3), (QStringList{"show:" + id, "state:true:0", "state:true:1"}));
    EXPECT_TRUE(uploadGrows(id));
    // The microphone's level reaches the dialog's meter and is not logged.
    EXPECT_TRUE(waitCall("volume"));
    EXPECT_EQ(g_log->count("onTwoWayAudioNotify: 12"), 0);
    const QJsonObject verification = talkState().value("verifications").toArray().last().toObject();
    EXPECT_EQ(verification.value("guid").toString(), id);
    // The demo server (2.1.0.0) takes the session as a URL token.
    EXPECT_TRUE(ZoltDataService::instance()->supportsUrlTokenAuth());
    EXPECT_EQ(verification.value("credential_key").toString(), "zsauth_type=0");

    // A click within 1.5 s of the last one is ignored: the talk runs on.
    talkClick(lobby);
    EXPECT_TRUE(grid->isTalking());
    EXPECT_EQ(g_log->count("ignored, within click cooldown"), 1);

    // Later, a click on another tile ends the running talk and starts none.
    QQuickItem* parking = drop("Parking");
    ASSERT_NE(parking, nullptr);
    QTest::qWait(1600);
    clearCalls();
    talkClick(parking);
    EXPECT_FALSE(grid->isTalking());
    EXPECT_TRUE(grid->talkingChannelID().isEmpty());
    EXPECT_TRUE(called("close"));
    EXPECT_FALSE(called("show:" + idOf("Parking")));
    // Released at its end: no session, no upload left.
    EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));
    EXPECT_TRUE(noActiveUpload());
    EXPECT_EQ(uploads().size(), 1);
}

// Failures show in the dialog with their reason and end the talk at once:
// no microphone or upload is left (a camera without a loudspeaker format has
// no encoder, yet its verification succeeds).
TEST_F(TalkTest, FailuresShowTheirReasonAndReleaseTheTalk)
{
    struct Case {
        const char* camera;
        const char* mode;
        QString state;
    } cases[] = {
        {"Entrance", "ok", "state:false:-1"},
        {"Lobby", "busy", "state:false:-10001"},
        {"Lobby", "refuse", "state:false:-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.camera) + " " + c.mode);
        g_sim->control("DELETE", "/talk");
        g_sim->control("POST", "/talk", QStringLiteral("{\"mode\":\"%1\",\"code\":-3}").arg(c.mode).toStdString());
        clearCalls();
        QQuickItem* tile = drop(c.camera);
        ASSERT_NE(tile, nullptr);
        QTest::qWait(1600); // past the last case's click
        talkClick(tile);
        ASSERT_TRUE(grid->isTalking());
        ASSERT_TRUE(waitCall(c.state)) << calls().join(' ').toStdString();
        EXPECT_FALSE(grid->isTalking());
        EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));
        EXPECT_TRUE(noActiveUpload());
        EXPECT_FALSE(called("state:true:1"));
        quietTile(tile);
        flushDeletions();
        grid->onRemoveWindow(tile->property("guid").toString(), true);
    }
    g_sim->control("DELETE", "/talk");
}

// Walkie-talkie: the talk starts with the microphone gated (silence goes
// out), push-to-talk opens it and ducks live audio once, the release
// restores the first saved volume.
TEST_F(TalkTest, PushToTalkOpensTheMicrophoneAndDucksLiveAudio)
{
    host.settings["enableWalkieTalkie"] = true;
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    const QString id = idOf("Lobby");
    talkClick(lobby);
    ASSERT_TRUE(waitCall("state:true:1")) << calls().join(' ').toStdString();
    ASSERT_TRUE(uploadGrows(id));
    // Mu-law silence is 0xFF (or 0x7F); the tone at half scale is far from it.
    auto audio = [] { return QByteArray::fromBase64(uploads().at(0).toObject().value("audio").toString().toLatin1()); };
    auto loud = [](const QByteArray& bytes, qsizetype from) {
        qsizetype n = 0;
        for (qsizetype i = from; i < bytes.size(); ++i)
            n += (uchar(bytes[i]) & 0x7F) < 0x60 ? 1 : 0;
        return n;
    };
    const QByteArray gated = audio();
    ASSERT_GT(gated.size(), 4000);
    EXPECT_EQ(loud(gated, 0), 0);

    grid->onTwoWayAudioTransmit(true, true);
    EXPECT_DOUBLE_EQ(GlobalData::instance()->audioVolume(), 0.0);
    GlobalData::instance()->setAudioVolume(0.3); // changed meanwhile: not saved again
    grid->onTwoWayAudioTransmit(true, true);
    EXPECT_DOUBLE_EQ(GlobalData::instance()->audioVolume(), 0.3);
    EXPECT_EQ(g_log->count("ducked live-audio playback for push-to-talk"), 1);
    // The tone arrives once the microphone is open.
    EXPECT_TRUE(waitFor([&] { return loud(audio(), gated.size()) > 2000; }, kWaitMs));
    grid->onTwoWayAudioTransmit(false, true);
    EXPECT_DOUBLE_EQ(GlobalData::instance()->audioVolume(), 0.8);
    grid->onTwoWayAudioTransmit(false, true); // not ducked: nothing to restore
    EXPECT_EQ(g_log->count("restored live-audio playback after push-to-talk"), 1);

    // The dialog's close ends the talk (released at its end, then closed).
    grid->onTwoWayAudioTransmit(true, true);
    clearCalls();
    grid->onVideoItemCloseTalking();
    EXPECT_DOUBLE_EQ(GlobalData::instance()->audioVolume(), 0.8);
    EXPECT_FALSE(grid->isTalking());
    EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));
    EXPECT_TRUE(waitCall("close"));
    EXPECT_TRUE(noActiveUpload());
}

// The intercom asks for the audio: the grid's talk stops (its channel is
// kept); removing the talking tile with walkie-talkie on ends the talk; a
// grid destroyed while it talks releases its talk only.
TEST_F(TalkTest, IntercomTileRemovalAndGridEndStopTheTalk)
{
    auto* sip = qobject_cast<QArdunSIPInfo*>(ds()->getSIPInfo());
    ASSERT_NE(sip, nullptr);
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    const QString id = idOf("Lobby");
    talkClick(lobby);
    ASSERT_TRUE(waitCall("state:true:1"));
    clearCalls();
    emit sip->closeAnoterTwoWayAudio();
    EXPECT_FALSE(grid->isTalking());
    EXPECT_EQ(grid->talkingChannelID(), id);
    EXPECT_TRUE(called("close"));
    EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));
    EXPECT_TRUE(noActiveUpload());

    host.settings["enableWalkieTalkie"] = true;
    QTest::qWait(1600);
    talkClick(lobby);
    ASSERT_TRUE(waitCall("state:true:1"));
    clearCalls();
    quietTile(lobby);
    flushDeletions();
    grid->onRemoveWindow(lobby->property("guid").toString(), true);
    EXPECT_FALSE(grid->isTalking());
    EXPECT_TRUE(called("close"));
    EXPECT_TRUE(waitFor([] { return TwoWayAudioSessionCount() == 0; }, kWaitMs));

    // Another owner's session survives the grid.
    ITwoWayAudioInterface* other = CreateTwoWayAudio("other");
    QQuickItem* parking = drop("Parking");
    ASSERT_NE(parking, nullptr);
    QTest::qWait(1600);
    talkClick(parking);
    ASSERT_TRUE(waitCall("state:true:1"));
    ASSERT_EQ(TwoWayAudioSessionCount(), 2);
    quietTiles();
    grid->setIsRecycling(false);
    grid->emptyGrid();
    window.reset();
    grid = nullptr;
    EXPECT_EQ(TwoWayAudioSessionCount(), 1);
    EXPECT_TRUE(noActiveUpload());
    ReleaseTwoWayAudio(other);
}

TEST_F(TalkDialogTest, DialogShowsTheTalkAndItsCloseEndsIt)
{
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    talkClick(lobby);
    ASSERT_TRUE(grid->isTalking());
    ASSERT_NE(dialog(), nullptr);
    // Nothing has come from the camera yet: the talk's notices arrive later.
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->title(), "Two-Way Talk");
    EXPECT_EQ(dialogText(), "Connecting...");
    EXPECT_FALSE(closeEnabled());
    EXPECT_EQ(dialog()->modality(), Qt::NonModal);

    ASSERT_TRUE(waitFor([this] { return dialogText() == kConnected; }, kWaitMs)) << dialogText().toStdString();
    EXPECT_TRUE(closeEnabled());
    EXPECT_FALSE(dialog()->property("bEnableCloseProcess").toBool());
    // The tone reaches the level bar, within its scale.
    ASSERT_TRUE(waitFor([this] { return dialog()->property("level").toInt() > 0; }, kWaitMs));
    EXPECT_LE(dialog()->property("level").toInt(), 100);
    EXPECT_TRUE(uploadGrows(idOf("Lobby")));

    // Close: the dialog waits for the talk to let go of its audio, then goes.
    pressClose();
    EXPECT_EQ(dialogText(), kReleasing);
    EXPECT_FALSE(closeEnabled());
    EXPECT_FALSE(grid->isTalking());
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(talkEnds());
    EXPECT_TRUE(dialogGone());
    // The walkie-talkie panel was not asked.
    EXPECT_FALSE(panel()->property("visible").toBool());
}

// A refused or busy talk shows its reason; the close button then closes the
// dialog at once.
TEST_F(TalkDialogTest, RefusedTalkShowsItsReasonAndCloses)
{
    struct Case {
        const char* mode;
        const char* text;
    } cases[] = {
        {"refuse", "Failed to initialize audio input."},
        {"busy", "Camera audio input has been occupied."},
    };
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_sim->control("DELETE", "/talk");
        g_sim->control("POST", "/talk", QStringLiteral("{\"mode\":\"%1\",\"code\":-3}").arg(c.mode).toStdString());
        QTest::qWait(1600); // past the last case's click
        talkClick(lobby);
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(waitFor([&] { return dialogText() == c.text; }, kWaitMs)) << dialogText().toStdString();
        EXPECT_FALSE(grid->isTalking());
        EXPECT_TRUE(closeEnabled());
        EXPECT_TRUE(dialog()->property("bEnableCloseProcess").toBool());
        EXPECT_TRUE(talkEnds());
        pressClose();
        EXPECT_FALSE(dialog()->isVisible());
    }
    g_sim->control("DELETE", "/talk");
}

// Losing the channel's audio right ends the talk from the dialog.
TEST_F(TalkDialogTest, LosingTheAudioRightEndsTheTalk)
{
    QArdunChannelRight* right = ds()->accessright()->getArdunChannelRight(idOf("Lobby"));
    ASSERT_TRUE(right && right->audioRight());
    auto setAudio = [right](bool on) {
        right->setRights(right->videoRight(), right->playbackRight(), right->ptzRight(), on, right->bookmarkRight(),
                         right->exportRight(), right->supportExportRight(), false);
    };
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    talkClick(lobby);
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(waitFor([this] { return dialogText() == kConnected; }, kWaitMs)) << dialogText().toStdString();
    setAudio(false);
    EXPECT_EQ(dialogText(), kReleasing);
    EXPECT_FALSE(grid->isTalking());
    EXPECT_TRUE(talkEnds());
    EXPECT_TRUE(dialogGone());
    setAudio(true);
}

// With walkie-talkie on, the status goes to the window's talk panel, which
// the grid lets go when the talk ends.
TEST_F(TalkDialogTest, WalkieTalkieStatusGoesToThePanel)
{
    // The grid reads the setting through its host, the document from the
    // settings object.
    host.settings["enableWalkieTalkie"] = true;
    ZoltSetting::instance()->setEnableWalkieTalkie(true);
    struct Reset {
        ~Reset() { ZoltSetting::instance()->setEnableWalkieTalkie(false); }
    } reset;
    QQuickItem* lobby = drop("Lobby");
    ASSERT_NE(lobby, nullptr);
    talkClick(lobby);
    ASSERT_TRUE(grid->isTalking());
    QObject* p = panel();
    EXPECT_TRUE(p->property("visible").toBool());
    EXPECT_EQ(p->property("owner").value<QObject*>(), grid);
    EXPECT_EQ(p->property("channelId").toString(), idOf("Lobby"));
    EXPECT_TRUE(waitFor([p] { return p->property("statusText").toString() == "Connected"; }, kWaitMs))
        << p->property("statusText").toString().toStdString();
    EXPECT_TRUE(p->property("canTalk").toBool());
    EXPECT_TRUE(waitFor([p] { return p->property("peakLevel").toInt() > 0; }, kWaitMs));
    EXPECT_EQ(dialog(), nullptr);

    QTest::qWait(1600);
    talkClick(lobby); // the second click ends the talk
    EXPECT_FALSE(grid->isTalking());
    EXPECT_FALSE(p->property("visible").toBool());
    EXPECT_EQ(p->property("owner").value<QObject*>(), nullptr);
    EXPECT_TRUE(talkEnds());
}

TEST_F(TalkTest, SyncSwitchesEveryPlayerAndSeekMovesTheActiveTile)
{
    QQuickItem* entrance = drop("Entrance");
    QQuickItem* lobby = drop("Lobby");
    ASSERT_TRUE(entrance && lobby);
    // The players have the grid's sync group; they join it while sync is on.
    auto* controller = grid->findChild<ZoltSyncController*>(QStringLiteral("syncCtrl"));
    ASSERT_NE(controller, nullptr);
    QList<ZoltPlayer*> players;
    for (QQuickItem* tile : {entrance, lobby}) {
        auto* player = qobject_cast<ZoltPlayer*>(tile->property("player").value<QObject*>());
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->syncController(), controller);
        players << player;
    }
    grid->setAllVideoItemSync(true);
    for (ZoltPlayer* p : players)
        EXPECT_TRUE(p->isSync());
    EXPECT_EQ(controller->players().size(), 2);
    grid->setAllVideoItemSync(false);
    for (ZoltPlayer* p : players)
        EXPECT_FALSE(p->isSync());
    EXPECT_TRUE(controller->players().isEmpty());

    // The active tile's player turns to playback at the time; the other
    // tile is left alone.
    grid->onVideoItemClicked(entrance->property("guid").toString());
    ASSERT_EQ(grid->activeVideoItem(), entrance);
    const qint64 earlier = QDateTime::currentMSecsSinceEpoch() - 120000;
    grid->seekActiveVideoItem(earlier, "q1");
    EXPECT_EQ(entrance->property("seekTimestamp").toLongLong(), earlier);
    EXPECT_EQ(entrance->property("seekQueryCmdID").toString(), "q1");
    EXPECT_TRUE(waitFor([&] { return players[0]->streamMode() == ZoltPlayer::Playback; }, kWaitMs));
    EXPECT_EQ(lobby->property("seekQueryCmdID").toString(), "");
    EXPECT_EQ(players[1]->streamMode(), ZoltPlayer::Live);

    // `noRecording` near now follows the channel's recording state; earlier
    // it is left as it was. (Lobby without a player: a tile clears the flag
    // itself when its picture comes.)
    QMetaObject::invokeMethod(lobby, "releasePlayer");
    ASSERT_TRUE(lobby->property("player").value<QObject*>() == nullptr);
    grid->onVideoItemClicked(lobby->property("guid").toString());
    ASSERT_EQ(grid->activeVideoItem(), lobby);
    QArdunChannel* channel = ds()->getChannel(idOf("Lobby"));
    ASSERT_TRUE(channel && channel->recordingStatus());
    const bool recording = channel->recordingStatus()->isRecording();
    struct Case {
        qint64 agoMs;
        bool before, after;
    } cases[] = {
        {120000, recording, recording},
        {120000, !recording, !recording},
        {30000, recording, !recording},
        {30000, !recording, !recording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agoMs);
        lobby->setProperty("noRecording", c.before);
        grid->seekActiveVideoItem(QDateTime::currentMSecsSinceEpoch() - c.agoMs, "q2");
        EXPECT_EQ(lobby->property("noRecording").toBool(), c.after);
    }
}

TEST_F(TalkTest, DisableExclusiveModeReturnsTheTileToItsCells)
{
    QQuickItem* entrance = drop("Entrance");
    QQuickItem* lobby = drop("Lobby");
    ASSERT_TRUE(entrance && lobby);
    // Tiles are sized through their scaled size.
    auto w = [](QQuickItem* t) { return t->property("scaledWidth").toDouble(); };
    auto h = [](QQuickItem* t) { return t->property("scaledHeight").toDouble(); };
    QQuickItem* group = grid->groupItem();
    ASSERT_TRUE(waitFor(
        [&] {
            return !grid->property("createAnimationRunning").toBool() &&
                   !group->property("autoPosAnimationRunning").toBool();
        },
        kWaitMs));
    const QRectF cells(entrance->x(), entrance->y(), w(entrance), h(entrance));
    grid->disableExclusiveMode(); // none: nothing happens
    EXPECT_TRUE(grid->exclusiveID().isEmpty());
    EXPECT_EQ(QRectF(entrance->x(), entrance->y(), w(entrance), h(entrance)), cells);

    const QString guid = entrance->property("guid").toString();
    grid->onVideoItemDoubleClicked(guid);
    ASSERT_EQ(grid->exclusiveID(), guid);
    // Back only once the way out has ended (a running resize is not interrupted).
    QObject* resize = entrance->property("resizeAnimation").value<QObject*>();
    ASSERT_TRUE(waitFor(
        [&] { return w(entrance) > cells.width() + 1 && !(resize && resize->property("running").toBool()); },
        kWaitMs));
    grid->disableExclusiveMode();
    EXPECT_TRUE(grid->exclusiveID().isEmpty());
    EXPECT_FALSE(entrance->property("isExclusive").toBool());
    EXPECT_TRUE(waitFor(
        [&] {
            return std::abs(w(entrance) - cells.width()) < 1 && std::abs(entrance->x() - cells.x()) < 1;
        },
        kWaitMs));
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    std::unique_ptr<orvtest::LogCapture> log;
    orvtest::LiveGridProgram run;
    run.name = "livegrid_talk_test";
    // The capture goes in once the program has set its own log handler up.
    run.beforeSimulator = [&log] {
        log = std::make_unique<orvtest::LogCapture>(QtDebugMsg, false);
        g_log = log.get();
        setTalkInput(TalkInput::PcmFile, writeTone());
    };
    run.scenario = writeScenario().toStdString();
    run.ready = [] { return ds()->getChannel(idOf("Lobby")) && ds()->getChannel(idOf("Lobby"))->audioOutFormat() == 5; };
    run.notReady = "no loudspeaker on Lobby";
    run.afterTests = [] {
        StopAllTwoWayAudio();
        flushDeletions();
    };
    const int rc = livegridtest::runTests(argc, argv, run);
    g_log = nullptr;
    return rc;
}
