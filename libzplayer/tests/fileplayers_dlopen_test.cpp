// The file and RTSP players seen from a host: libzplayer.so loaded with
// dlopen, a media player made through its export, and a standard file (type
// 1002), a recording file (type 104) and an RTSP camera (type 1001) played
// through it to the host's sample sink.
#include "stdfile_test_support.h"
#ifdef ORV_TEST_SYSTEM_PYTHON3
#include "rtsp_test_support.h"
#endif

#include "host_sink_support.h"

#include <zplayer/mediaservice.h>

#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace zplayer;

namespace {

// Counts the samples the player hands over, so a test can poll for progress. The counters are
// atomic because callbacks may arrive on another thread while the test reads them.
class Sink final : public hosttest::HostSinkBase {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t, const void*, uint64_t) override { return 0; }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        // A picture without frame info or of another width is not counted, so output of the wrong
        // size ends in a timeout of the waiting test.
        if (const VideoSampleInfo* info = sample->GetFrameInfo(); info && info->width == 320)
            ++pictures;
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override
    {
        ++sounds;
        return 0;
    }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t*, uint32_t*) override { return 0; }
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
};

// Yields the path of a generated recording, or an empty string when a directory variable is unset
// or the generator fails; the test rejects an empty path before playing.
std::string RecordingFile()
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const char* src = std::getenv("ORV_SOURCE_DIR");
    if (!bin || !src)
        return {};
    const std::filesystem::path dir = std::filesystem::path(bin) / "test-media" / "ovx";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "host_faac.ovx";
    // The cd lets python3 -m find the orvsim package. Since it changes the working directory,
    // ORV_BINARY_DIR has to be an absolute path. The quotes keep paths with spaces whole.
    const std::string command = "cd '" + std::string(src) + "/simulator' && python3 -m orvsim.ovxfile '" +
                                file.string() + "' --audio faac --cache '" + (dir / "clips").string() + "'";
    // A file left by an earlier run is reused as it is; delete it to see changes made in the
    // generator.
    if (!std::filesystem::exists(file) && std::system(command.c_str()) != 0)
        return {};
    return file.string();
}

// The library loaded as a host loads it, with the media service running the
// engine (thread manager, I/O services).
class Host {
public:
    // A failed step leaves ready false, which the tests check before asking for a player.
    Host()
    {
        const char* bin = std::getenv("ORV_BINARY_DIR");
        if (!bin)
            return;
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of playback.
        library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library, "ZPlayerCreateInstance"));
        // If Initialize fails, service still holds its reference and the destructor gives it back.
        if (create && create(&CLSID_MediaService, &IQMediaService::kIid, reinterpret_cast<void**>(&service)) >= 0 &&
            service->Initialize() >= 0)
            ready = true;
    }
    ~Host()
    {
        // The service's code lives in the library, so it must be released before dlclose unmaps
        // it. Players have to be released earlier still.
        if (service)
            service->Release();
        if (library)
            dlclose(library);
    }
    // A media player wired to the sink.
    IQMediaPlayer2* Player(Sink& sink)
    {
        // Needs ready to be true, as create is called unchecked. The caller owns the returned
        // player and must release it, and the sink has to outlive the player's use of it.
        IQMediaPlayer2* player = nullptr;
        if (create(&CLSID_MediaPlayer2, &IQMediaPlayer2::kIid, reinterpret_cast<void**>(&player)) != 0)
            return nullptr;
        player->SetEvent(static_cast<IQMediaEvent*>(&sink));
        player->SetStreamSink(static_cast<IQMediaEvent*>(&sink));
        return player;
    }

    void* library = nullptr;
    PFN_ZPlayerCreateInstance create = nullptr;
    IQMediaService* service = nullptr;
    bool ready = false;
};

} // namespace

TEST(FilePlayersDlopen, HostPlaysBothFileKinds)
{
    Host host;
    ASSERT_TRUE(host.ready) << dlerror();

    const struct {
        std::string path;
        int32_t type;
        // Whether to wait for audio as well as pictures.
        bool sound;
    } rows[] = {
        {filetest::PlainMp4(), MEDIA_SOURCE_STD_FILE, false},
        {filetest::MjpegAvi(), MEDIA_SOURCE_STD_FILE, true},
        {RecordingFile(), MEDIA_SOURCE_ZOLT_FILE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_FALSE(row.path.empty());
        // A fresh sink per row starts both counts at 0 and ties the reference check below to this
        // player.
        Sink sink;
        IQMediaPlayer2* player = host.Player(sink);
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->IsMediaSourceTypeSupported(row.type));
        const FileMediaSourceInfo record = filetest::FileSource(row.path, row.type);
        ASSERT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record), 0);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), 0);
        // With sound, 50 pictures and 20 sounds are not enough; the 21st sound ends the wait.
        EXPECT_TRUE(enginetest::WaitFor([&] { return sink.pictures >= 50 && (!row.sound || sink.sounds > 20); }, 30000))
            << sink.pictures << " pictures, " << sink.sounds << " sounds";
        EXPECT_EQ(player->Stop(), 0);
        EXPECT_EQ(player->Release(), 0u);
        // The player let go of the host's sinks.
        EXPECT_TRUE(enginetest::WaitFor([&] { return sink.refs == 0u; }, 5000));
    }
}

#ifdef ORV_TEST_SYSTEM_PYTHON3
TEST(FilePlayersDlopen, HostPlaysAnRtspCamera)
{
    // The 320 width matches the filter in Sink::OnVideoSample; another size would leave pictures
    // at 0.
    rtsptest::Camera camera({"--audio", "--bframes", "2", "--size", "320x240", "--seconds", "20"});
    ASSERT_GT(camera.port(), 0);
    Host host;
    ASSERT_TRUE(host.ready) << dlerror();
    Sink sink;
    IQMediaPlayer2* player = host.Player(sink);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsMediaSourceTypeSupported(MEDIA_SOURCE_RTSP));
    const RtspMediaSourceInfo record = rtsptest::RtspSource(camera.Url(), RTSP_TCP);
    ASSERT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record), 0);
    ASSERT_EQ(player->Play(0), 0);
    EXPECT_TRUE(enginetest::WaitFor([&] { return sink.pictures >= 25 && sink.sounds > 10; }, 30000))
        << sink.pictures << " pictures, " << sink.sounds << " sounds";
    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(player->Release(), 0u);
    // The sink is a local, so its references must be gone before the test returns.
    EXPECT_TRUE(enginetest::WaitFor([&] { return sink.refs == 0u; }, 5000));
}
#endif
