// An export the client watermarks, checked and played by SealVerify's own
// classes: the client's export queue signed in to the simulator writes the
// file through libzplayer.so; `sealverify::proof` and `WMPlayer` then read it
// through the same library, as the program does on the receiver's machine.
#include "dataservice_engine_testsupport.h"

#include "fileplayer/wmplayer.h"
#include "player_test_support.h"
#include "sealverify.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/qexportcontrol.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::ZPlayerEngine* g_engine = nullptr;

QString channelNamed(const QString& name)
{
    ZoltDataService* ds = ZoltDataService::instance();
    for (const QString& id : ds->getChannelIdList())
        if (QArdunChannel* c = ds->getChannel(id); c && c->channelName() == name)
            return id;
    return {};
}

// The simulator's camera "Gate" records 320x240 H.264 with B-frames.
TEST(ClientExport, WatermarkedExportVerifiesAndPlays)
{
    if (!g_engine)
        GTEST_SKIP() << "no media engine";
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 2));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QExportControl control;
    QSignalSpy added(&control, &QExportControl::exportTaskAdded);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    control.addExportTask(channelNamed(QStringLiteral("Gate")), 1, start, start.addSecs(3), dir.filePath("sealed"),
                          true, false, true, false, false, QExportControl::MFF_MP4, QExportControl::PRT_ALL,
                          QExportControl::MFVS_AUTO, false, QString(), QStringLiteral("camera"), false, -1, -1,
                          QVariant());
    ASSERT_EQ(added.count(), 1);
    auto* task = added.at(0).at(0).value<QExportObject*>();
    ASSERT_TRUE(orvtest::waitFor(
        [task] { return task->taskState() >= BackgroundTaskObject::UserCanceled && !task->isBusy(); }, 60000));
    ASSERT_EQ(task->taskState(), BackgroundTaskObject::Finished);
    const QString sealed = task->pathList().value(0);
    ASSERT_TRUE(QFile::exists(sealed)) << sealed.toStdString();

    sealverify verifier;
    EXPECT_TRUE(verifier.proof(sealed));
    // A copy with one byte changed well inside the media data.
    QFile in(sealed);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const qsizetype mdat = bytes.indexOf("mdat");
    ASSERT_GT(mdat, 0);
    const qsizetype at = mdat + (bytes.size() - mdat) / 2;
    bytes[at] = char(bytes[at] ^ 0x5a);
    QFile altered(dir.filePath("altered.mp4"));
    ASSERT_TRUE(altered.open(QIODevice::WriteOnly));
    ASSERT_EQ(altered.write(bytes), bytes.size());
    altered.close();
    EXPECT_FALSE(verifier.proof(altered.fileName()));

    playertest::RecordingOutput output;
    WMPlayer player;
    WMPlayer::setAudioOutputFactory(nullptr);
    player.setOutput(&output);
    player.setStreamMode(WMPlayer::Playback);
    player.setFilePath(sealed);
    player.setStartTimeMs(0);
    player.create();
    player.play();
    ASSERT_TRUE(player.running());
    // Three seconds of recording, from the key frame at or before the start:
    // up to one group (25 pictures, 1 s) more.
    EXPECT_GE(player.duration(), 2800);
    EXPECT_LE(player.duration(), 4200);
    ASSERT_TRUE(playertest::waitFor([&] { return output.uploads.load() > 0; }, 15000));
    EXPECT_EQ(player.resolution(), QSize(320, 240));
    EXPECT_EQ(player.videoType(), QStringLiteral("H.264"));
    {
        QMutexLocker lock(&output.mutex);
        ASSERT_NE(output.held, nullptr);
        EXPECT_EQ(player.startTimeMs(), output.firstTime);
    }
    player.release();
    EXPECT_EQ(output.held, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTestsWithEngine(
        argc, argv, orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/timeline/export.json", g_sim,
        g_engine);
}
