// The live audio features end to end: the simulator's demo server with
// Entrance as a talking camera (stereo 48 kHz AAC: espeak-ng speech, silence,
// loud noise, a siren; fixtures/livegrid/liveaudio.json) and its model server,
// the engine bundle and the speech and sound-event models installed from it
// into the client's model folder, the real DynamicGridView.qml with Entrance
// dropped on it, every audio feature on. The tile's voice badge follows the
// speech, CC shows the transcript, the keyword "help" (what the model
// server's test transducer writes for loud sound) and the loud noise ("Glass"
// to its test tagger) raise their alerts for this channel, and the master
// switch clears both at once.
#undef QT_WIDGETS_LIB

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"
#include "qmlclienttestsupport.h"

#include "livegrid/zoltdynamicgridview.h"
#include "ondeviceai/ondeviceaitypes.h"
#include "registry/builtinconstants.h"
#include "settings/zoltsetting.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace livegridtest;
using orvtest::idOf;
using orvtest::waitFor;

// The engine and both models from the simulator's model server, into the
// folder the client's own manager reads at start-up.
::testing::AssertionResult installModels()
{
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    ZoltSttManager::Options options;
    options.baseUrl = ready.value("model_server").toObject().value("base").toString();
    options.root = ZoltSttManager::defaultOptions().root;
    if (options.baseUrl.isEmpty())
        return ::testing::AssertionFailure() << "no model server";
    ZoltSttManager manager(options, nullptr);
    QStringList errors;
    QObject::connect(&manager, &ZoltSttManager::artifactError, &manager,
                     [&errors](const QString& key, const QString& message) { errors << key + ": " + message; });
    const QString speech = QString::fromLatin1(orv::constants::kDefaultSttModelId);
    manager.downloadEngine();
    manager.downloadModel(speech);
    manager.downloadSedModel();
    const bool settled = waitFor(
        [&] {
            return manager.engineState() != ZoltSttManager::Downloading &&
                   manager.modelState(speech) != ZoltSttManager::Downloading &&
                   manager.sedModelState() != ZoltSttManager::Downloading;
        },
        240000);
    if (!settled || manager.engineState() != ZoltSttManager::Ready || manager.modelState(speech) != ZoltSttManager::Ready ||
        manager.sedModelState() != ZoltSttManager::Ready)
        return ::testing::AssertionFailure() << "models not installed: " << errors.join("; ").toStdString();
    return ::testing::AssertionSuccess();
}

class AudioTileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.open(g_program.engine(), "qrc:/livegrid_audio_test.qml")); }
    void TearDown() override { scene.close(); }
    orvtest::GridScene scene;
};

TEST_F(AudioTileTest, TalkingCameraShowsBadgeSubtitlesAndBothAlerts)
{
    if (!QFile::exists(QStringLiteral(ORV_SHERPA_BUNDLE_DIR "/libsherpa-onnx-c-api.so")))
        GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it)";
    if (std::system("/usr/bin/python3 -c 'import onnx' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs python3-onnx (the model server makes its test models with it)";
    ASSERT_TRUE(installModels());
    ZoltSetting* setting = ZoltSetting::instance();
    setting->setAudioKeywords({"help"});
    setting->setAudioSedCategories({"glassBreak"});
    setting->setEnableSoundDetection(true);
    setting->setEnableAudioStt(true);
    setting->setEnableAudioSed(true);
    setting->setEnableAudioIntel(true);
    LiveAudioSttService* stt = LiveAudioSttService::instance();
    LiveAudioSedService* sed = LiveAudioSedService::instance();
    ASSERT_TRUE(waitFor([&] { return stt->loadState() == LiveAudioSttService::Ready && sed->loadState() == LiveAudioSedService::Ready; },
                        120000))
        << stt->loadError().toStdString() << " / " << sed->loadError().toStdString();

    const QString entrance = idOf("Entrance");
    int partials = 0, finals = 0, events = 0;
    QObject::connect(stt, &LiveAudioSttService::partialTranscriptChanged, stt, [&] { ++partials; });
    QObject::connect(stt, &LiveAudioSttService::finalTranscriptChanged, stt, [&] { ++finals; });
    QObject::connect(sed, &LiveAudioSedService::soundEventDetected, sed, [&] { ++events; });
    QQuickItem* tile = orvtest::dropInMiddle(scene.grid, entrance);
    ASSERT_NE(tile, nullptr);
    tile->setProperty("autoSelectStreamEnabled", false);
    tile->setProperty("videoActived", true);
    tile->setProperty("subtitlesEnabled", true);
    auto item = [tile](const char* name) { return tile->findChild<QQuickItem*>(QLatin1String(name)); };
    auto shownText = [&](const char* name) {
        QQuickItem* i = item(name);
        return i && i->isVisible() ? i->property("text").toString() : QString();
    };
    QQuickItem* frame = item("video_voiceFrame");
    ASSERT_NE(frame, nullptr);
    // The badge during the speech and not after it (the clip's silence).
    ASSERT_TRUE(waitFor([&] { return frame->isVisible(); }, 30000)) << "no voice badge";
    EXPECT_TRUE(waitFor([&] { return !frame->isVisible(); }, 15000)) << "the badge stayed on";
    EXPECT_EQ(stt->activeChannelId(), entrance);
    // CC: the transcript under the picture; the keyword's alert for this channel.
    EXPECT_TRUE(waitFor([&] { return shownText("video_subtitles").contains("help"); }, 30000))
        << "shown '" << shownText("video_subtitles").toStdString() << "', partial '"
        << stt->partialTranscript().toStdString() << "', final '" << stt->finalTranscript().toStdString() << "'";
    LiveAudioAlertService* alerts = LiveAudioAlertService::instance();
    EXPECT_TRUE(waitFor([&] { return shownText("video_keywordAlert") == "Keyword detected: help"; }, 30000));
    EXPECT_EQ(alerts->keywordAlertChannelId(), entrance);
    // The loud noise: a glass break.
    EXPECT_TRUE(waitFor([&] { return shownText("video_soundEventAlert") == "Detected: Breaking glass"; }, 30000))
        << partials << " partials, " << finals << " finals, " << events << " sound events; sed channel '"
        << sed->activeChannelId().toStdString() << "', categories " << sed->enabledCategories().join(",").toStdString();
    EXPECT_EQ(alerts->soundEventChannelId(), entrance);
    // Both alerts up, the master switch clears them together.
    ASSERT_TRUE(waitFor([&] { return alerts->keywordAlertActive() && alerts->soundEventActive(); }, 30000));
    setting->setEnableAudioIntel(false);
    EXPECT_FALSE(alerts->keywordAlertActive());
    EXPECT_FALSE(alerts->soundEventActive());
    EXPECT_EQ(shownText("video_keywordAlert"), "");
    EXPECT_EQ(shownText("video_soundEventAlert"), "");
    EXPECT_FALSE(frame->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "livegrid_audio_test";
    run.scenario = orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/livegrid/liveaudio.json";
    run.simulatorArgs = {"--model-server", "--model-server-engine", ORV_SHERPA_BUNDLE_DIR};
    run.qtTrustsCa = true;
    return livegridtest::runTests(argc, argv, run);
}
