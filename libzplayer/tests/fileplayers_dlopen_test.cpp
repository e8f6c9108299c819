// The file players seen from a host: libzplayer.so loaded with dlopen, a
// media player made through its export, and a standard file (type 1002) and
// a recording file (type 104) played through it to the host's sample sink.
#include "stdfile_test_support.h"

#include <zplayer/mediaservice.h>

#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace zplayer;

namespace {

class Sink final : public IQMediaEvent, public IQMediaPlayerStreamSink2 {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == IQMediaEvent::kIid)
            *out = static_cast<IQMediaEvent*>(this);
        else if (*iid == IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<IQMediaPlayerStreamSink2*>(this);
        else {
            *out = nullptr;
            return ZCOM_E_NOINTERFACE;
        }
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t, const void*, uint64_t) override { return 0; }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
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
    std::atomic<uint32_t> refs{0};
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
};

std::string RecordingFile()
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const char* src = std::getenv("ORV_SOURCE_DIR");
    if (!bin || !src)
        return {};
    const std::filesystem::path dir = std::filesystem::path(bin) / "test-media" / "ovx";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "host_faac.ovx";
    const std::string command = "cd '" + std::string(src) + "/simulator' && python3 -m orvsim.ovxfile '" +
                                file.string() + "' --audio faac --cache '" + (dir / "clips").string() + "'";
    if (!std::filesystem::exists(file) && std::system(command.c_str()) != 0)
        return {};
    return file.string();
}

} // namespace

TEST(FilePlayersDlopen, HostPlaysBothFileKinds)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    void* library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library, "ZPlayerCreateInstance"));
    ASSERT_NE(create, nullptr);

    // The media service runs the engine (thread manager, I/O services).
    IQMediaService* service = nullptr;
    ASSERT_GE(create(&CLSID_MediaService, &IQMediaService::kIid, reinterpret_cast<void**>(&service)), 0);
    ASSERT_GE(service->Initialize(), 0);

    const struct {
        std::string path;
        int32_t type;
        bool sound;
    } rows[] = {
        {filetest::PlainMp4(), MEDIA_SOURCE_STD_FILE, false},
        {filetest::MjpegAvi(), MEDIA_SOURCE_STD_FILE, true},
        {RecordingFile(), MEDIA_SOURCE_ZOLT_FILE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_FALSE(row.path.empty());
        Sink sink;
        IQMediaPlayer2* player = nullptr;
        ASSERT_EQ(create(&CLSID_MediaPlayer2, &IQMediaPlayer2::kIid, reinterpret_cast<void**>(&player)), 0);
        ASSERT_EQ(player->SetEvent(static_cast<IQMediaEvent*>(&sink)), 0);
        ASSERT_EQ(player->SetStreamSink(static_cast<IQMediaEvent*>(&sink)), 0);
        ASSERT_TRUE(player->IsMediaSourceTypeSupported(row.type));
        const FileMediaSourceInfo record = filetest::FileSource(row.path, row.type);
        ASSERT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record), 0);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), 0);
        EXPECT_TRUE(enginetest::WaitFor([&] { return sink.pictures >= 50 && (!row.sound || sink.sounds > 20); }, 30000))
            << sink.pictures << " pictures, " << sink.sounds << " sounds";
        EXPECT_EQ(player->Stop(), 0);
        EXPECT_EQ(player->Release(), 0u);
        // The player let go of the host's sinks.
        EXPECT_TRUE(enginetest::WaitFor([&] { return sink.refs == 0u; }, 5000));
    }
    service->Release();
    dlclose(library);
}
