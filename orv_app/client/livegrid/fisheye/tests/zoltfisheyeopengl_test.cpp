// Own dewarping on OpenGL (Xvfb, Mesa): the simulator's fisheye camera
// through the player, the OpenGL fisheye processor and the surface's
// FisheyeRender, drawn in a window; the picture must match the CPU
// processor's dewarp of the same frame with the same lens, mount, view and
// PTZ, better than the picture turned upside down does, and better than
// the undewarped frame does.
#include "livegrid/fisheye/zoltfisheyedewarper.h"

#include "fisheyepictures.h"
#include "fisheyeplayerfixture.h"
#include "videoplayer_testframes.h"

#include "appstate/globaldata.h"

#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/streamprocessor.h>
#include <zplayer/zplayer_ids.h>

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

constexpr int kOut = 320;

using fisheyetest::blockDifference;

// The dewarper's view type: 1 one virtual camera, 2 four in quadrants.
class FisheyeOpenGL : public fisheyetest::FisheyePlayerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(FisheyeOpenGL, DewarpedViewMatchesTheCpuDewarpOfTheSameFrame)
{
    const int viewType = GetParam();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
    ZoltPlayerWenCodec* player = newPlayer();
    player->setOutput(nullptr);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->dewarpMethod() == ZoltPlayer::Zolt_FT; }, 30000));
    auto dewarper = std::make_unique<ZoltFisheyeDewarper>();
    // Whatever fails below, the dewarper and the player go.
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        dewarper.reset();
        closePlayer(player);
    });
    dewarper->setInput(player);
    dewarper->setOutputSize(QSize(kOut, kOut));
    dewarper->setOutput(m_surface);
    dewarper->setFishEyeBrandType(3);
    ASSERT_TRUE(dewarper->isInitialized());
    dewarper->setFisheyeMountType(2);
    dewarper->setFisheyeViewType(viewType);
    dewarper->setDewarped(true);
    if (viewType == 2)
        dewarper->setQuadVCamPTZ();
    else
        dewarper->setFishEyePTZ(0, QVector3D(30, 50, 1.5f));
    const FisheyeDewarpState state = dewarper->fisheyeDewarpState();
    ASSERT_TRUE(state.viewer) << "the OpenGL processor offers its viewer";
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 20000));
    // Frames uploaded after the last change were drawn with the final view.
    QSignalSpy uploads(m_surface, &ZoltVideoSurface::textureUploaded);
    ASSERT_TRUE(orvtest::waitFor([&] { return uploads.count() >= 3; }, 20000));
    // The live picture moves: the frame held now and the one the window
    // shows may be a frame or two apart, which the coarse comparison allows.

    // The frame the surface holds, and the window's picture of it.
    QImage bgra;
    ASSERT_TRUE(m_surface->withHeldSample([&](zplayer::IQMediaSample* s) { bgra = fisheyetest::decodedPlanesAsBgra(s); }));
    ASSERT_FALSE(bgra.isNull()) << "OpenGL dewarping takes the decoded planes";
    const int width = bgra.width(), height = bgra.height();
    ASSERT_GT(width, 0);
    const QImage shown = m_window->grabWindow().copy(m_surface->dstRect().toRect());
    ASSERT_FALSE(shown.isNull());

    // The CPU processor with the OpenGL one's lens, mount, view and PTZ.
    zcom::ComPtr<zplayer::IQCompositeStreamProcessor> cpu;
    ASSERT_EQ(GlobalData::instance()->mediaService()->CreateInstance(
                  &zplayer::CLSID_ZoltFisheyeProcessor, &zplayer::IID_IQCompositeStreamProcessor, cpu.PutVoid()),
              0);
    ASSERT_EQ(cpu->Initialize(nullptr), 0);
    zcom::ComPtr<zplayer::IZFisheyeCtrl> ctrl;
    zcom::ComPtr<zplayer::IQZoltFisheyeCtrl> lens;
    zcom::ComPtr<zplayer::IZFisheyeStreamProcessor> stream;
    ASSERT_EQ(cpu->QueryInterface(&zplayer::IID_IZFisheyeCtrl, ctrl.PutVoid()), 0);
    ASSERT_EQ(cpu->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, lens.PutVoid()), 0);
    ASSERT_EQ(cpu->QueryInterface(&zplayer::IID_IZFisheyeStreamProcessor, stream.PutVoid()), 0);
    float params[4] = {};
    const int views = viewType == 2 ? 4 : 1;
    float ptz[4][3] = {};
    {
        std::lock_guard lock(player->fisheyeLock());
        CZoltFishEyeCtrl* gl = dewarper->control();
        ASSERT_EQ(gl->makerControl()->GetLensParameters(params), 0);
        for (int i = 0; i < views; ++i)
            ASSERT_EQ(gl->fisheyeControl()->GetViewPTZ(&ptz[i][0], &ptz[i][1], &ptz[i][2], i), 0);
        ASSERT_EQ(ctrl->SetMountType(gl->fisheyeControl()->GetMountType()), 0);
        ASSERT_GE(ctrl->SetViewType(gl->fisheyeControl()->GetViewType()), 0);
    }
    ASSERT_EQ(lens->SetLensParameters(params), 0);
    ASSERT_EQ(ctrl->SetDewarpEnabled(1), 0);
    for (int i = 0; i < views; ++i)
        ASSERT_GE(ctrl->SetViewPTZ(ptz[i][0], ptz[i][1], ptz[i][2], i), 0);
    ASSERT_GE(stream->SetOutputVideoSize(kOut, kOut), 0);
    QImage expected;
    CFishEyeCtrlStreamSink sink([&](zplayer::IQMediaSample* s) {
        const zplayer::VideoSampleInfo* info = s->GetFrameInfo();
        const zplayer::MediaSampleData* data = s->GetSampleData();
        if (info->mediaType != 2)
            return;
        expected = QImage(data->planes[0], info->width, std::abs(info->height), data->strides[0],
                          QImage::Format_RGB32)
                       .copy();
    });
    ASSERT_EQ(cpu->AddProcessor(&sink), 0);
    videotest::TestSample frame(2, width, height);
    frame.planes[0].assign(bgra.constBits(), bgra.constBits() + bgra.sizeInBytes());
    frame.strides[0] = int(bgra.bytesPerLine());
    frame.attach();
    frame.fisheye[0] = 1;
    ASSERT_EQ(cpu->ProcessSample(&frame), 0);
    ASSERT_FALSE(expected.isNull()) << "the CPU processor dewarped the frame";
    cpu->RemoveAllProcessors();
    // The processor keeps its last input for a refresh: it goes while the
    // frame (on this stack) still lives.
    stream.Reset();
    lens.Reset();
    ctrl.Reset();
    cpu.Reset();

    const double same = blockDifference(shown, expected);
    const double flipped = blockDifference(shown.mirrored(false, true), expected);
    const double raw = blockDifference(shown, bgra);
    qInfo() << "view type" << viewType << "mean difference to the CPU dewarp" << same << "upside down" << flipped << "undewarped frame" << raw
            << "frame" << width << "x" << height;
    EXPECT_LT(same, 20.0) << "flipped " << flipped;
    EXPECT_LT(same, flipped) << "upside down matches better: the mesh is drawn turned over";
    EXPECT_LT(same, raw) << "the window shows the fisheye picture itself";
}

INSTANTIATE_TEST_SUITE_P(Views, FisheyeOpenGL, ::testing::Values(1, 2));

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
