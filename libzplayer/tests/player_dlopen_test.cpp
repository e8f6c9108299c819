// The player seen from a host: libzplayer.so loaded with dlopen and the
// player created through its one export.
#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/serverinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zplayer;

namespace {

// The two interface bases sit at different addresses inside one Sink, so a raw void pointer to it
// must be made from the base that was asked for.
class Sink final : public IQMediaEvent, public IQMediaPlayerStreamSink2 {
public:
    // Success hands out a counted reference the caller must release. Failure writes null and
    // leaves the count alone.
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == IQMediaEvent::kIid)
            *out = static_cast<IQMediaEvent*>(this);
        else if (*iid == IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<IQMediaPlayerStreamSink2*>(this);
        else {
            *out = nullptr;
            // This is the same code the tests below expect from the library when an object lacks
            // an interface.
            return static_cast<ZRESULT>(0xD1000004);
        }
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++refs; }
    // Counting down does not delete: the sink lives on the test's stack, so it must outlive the
    // player and its count can still be read afterwards.
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t, const void*, uint64_t) override { return 0; }
    ZRESULT OnVideoSample(IQMediaSample*) override { return 0; }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t*, uint32_t*) override { return 0; }
    // Starts at zero because the test itself holds no counted reference, so the value is exactly
    // what others hold.
    std::atomic<uint32_t> refs{0};
};

} // namespace

TEST(PlayerDlopen, CreatesPlayersThroughTheExport)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    // The variable must name the directory that has bin/libzplayer.so under it; without it the
    // test fails, it does not skip.
    ASSERT_NE(bin, nullptr);
    const std::string path = std::string(bin) + "/bin/libzplayer.so";
    // RTLD_NOW resolves undefined functions during loading, so a missing dependency fails here
    // with a dlerror text instead of at a later call. RTLD_LOCAL keeps the library's symbols out
    // of the global scope, which is why the export is fetched with dlsym.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The compiler cannot check this cast: the function type in the public header has to match the
    // export exactly.
    auto create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library, "ZPlayerCreateInstance"));
    ASSERT_NE(create, nullptr);

    // Declared outside the block so that it is still alive when the player lets go of it and the
    // count is read.
    Sink sink;
    {
        IQMediaPlayer2* player = nullptr;
        ASSERT_EQ(create(&CLSID_MediaPlayer2, &IQMediaPlayer2::kIid, reinterpret_cast<void**>(&player)), 0);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->SetEvent(static_cast<IQMediaEvent*>(&sink)), 0);
        // The event pointer serves here too: the player finds the interface it wants through
        // QueryInterface. One reference for events and one for samples make the 2 checked next.
        EXPECT_EQ(player->SetStreamSink(static_cast<IQMediaEvent*>(&sink)), 0);
        EXPECT_EQ(sink.refs, 2u);
        EXPECT_TRUE(player->IsMediaSourceTypeSupported(201));

        // A live record gets the library's live stream player and is kept.
        LiveMediaSourceInfo live{};
        live.type = 201;
        live.authType = 2;
        std::strcpy(live.authToken, "sid");
        std::strcpy(live.host, "[127.0.0.1]");
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&live), sizeof live), 0);
        uint64_t size = 0;
        // A null buffer asks for the size alone, which comes back through the second argument.
        EXPECT_EQ(player->GetMediaSourceInfo(nullptr, &size), 0);
        EXPECT_EQ(size, sizeof live);
        // A first-generation playback record needs "user:password"
        // credentials, not a token: refused, and the player is left without
        // a source.
        PlaybackMediaSourceInfo playback{};
        playback.type = 102;
        playback.authType = 2;
        std::strcpy(playback.authToken, "sid");
        std::strcpy(playback.host, "127.0.0.1");
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&playback), sizeof playback),
                  static_cast<ZRESULT>(0xD1000003));
        EXPECT_EQ(player->GetMediaSourceInfo(nullptr, &size), 0);
        // 516 is the size reported when no source is set. The live record taken above had been
        // reported at its own size, so the refusal also dropped that earlier source.
        EXPECT_EQ(size, 516u);
        // Center-proxy live records are refused as unsupported.
        CenterLiveMediaSourceInfo center{};
        center.type = 330;
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&center), sizeof center),
                  static_cast<ZRESULT>(0xD100000A));

        IQPropertyStore* store = nullptr;
        // This takes a second reference on the player. It must go back before the player's own
        // Release, or that call could not return 0.
        ASSERT_EQ(player->QueryInterface(&IQPropertyStore::kIid, reinterpret_cast<void**>(&store)), 0);
        uint32_t instance = 0;
        EXPECT_EQ(store->GetValue(MP_PROP_INSTANCE_NUMBER, &instance, 4), 0);
        // A lower bound keeps the check independent of how many players the process has already
        // made.
        EXPECT_GE(instance, 1u);
        store->Release();
        EXPECT_EQ(player->Release(), 0u);
    }
    EXPECT_EQ(sink.refs, 0u); // the player gave its references back

    IQMediaPlayer* first = nullptr;
    ASSERT_EQ(create(&CLSID_MediaPlayer, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&first)), 0);
    // A non-null start value shows that the failing query really writes null.
    void* v2 = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->QueryInterface(&IQMediaPlayer2::kIid, &v2), static_cast<ZRESULT>(0xD1000004));
    EXPECT_EQ(v2, nullptr);
    first->Release();
    void* none = nullptr;
    // The class exists but lacks the interface, so creation fails as a whole and no object is
    // handed out.
    EXPECT_EQ(create(&CLSID_MediaPlayer3, &IQMediaEvent::kIid, &none), static_cast<ZRESULT>(0xD1000004));
    EXPECT_EQ(none, nullptr);
    // Unloading comes after the objects have been released; calling through create or any object
    // of the library would be invalid from here on.
    dlclose(library);
}

// The session objects through the export, with nothing but the public
// headers: the recording-server session takes a record and gives it back;
// only the Center session answers IQCenterServer.
TEST(PlayerDlopen, SessionObjectsThroughTheExport)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    void* library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library, "ZPlayerCreateInstance"));
    ASSERT_NE(create, nullptr);
    // Session objects need the started media service, as a host starts it.
    IQMediaService* service = nullptr;
    // A non-negative result counts as success, so a positive code is accepted as well as 0.
    ASSERT_GE(create(&CLSID_MediaService, &IQMediaService::kIid, reinterpret_cast<void**>(&service)), 0);
    ASSERT_GE(service->Initialize(), 0);

    IQMediaServer* server = nullptr;
    ASSERT_EQ(create(&CLSID_MediaServer, &IQMediaServer::kIid, reinterpret_cast<void**>(&server)), 0);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->IsServerTypeSupported(MEDIA_SERVER_TYPE_RECORDING));
    EXPECT_FALSE(server->IsServerTypeSupported(MEDIA_SERVER_TYPE_CENTER));
    MediaServerInfoBase info{};
    info.type = MEDIA_SERVER_TYPE_RECORDING;
    // The bracketed IPv6 form goes in and the bare address "::1" comes out below, so the session
    // removes the brackets when it takes the record.
    std::strcpy(info.host, "[::1]");
    info.port = 8080;
    std::strcpy(info.user, "admin");
    EXPECT_EQ(server->SetMediaServerInfo(&info, sizeof info), 0);
    uint64_t size = 0;
    EXPECT_EQ(server->GetMediaServerInfo(nullptr, &size), 0);
    EXPECT_EQ(size, sizeof(MediaServerInfoBase));
    MediaServerInfoBase back{};
    // The size still holds the value from the query above and now tells the call how large the
    // buffer is.
    EXPECT_EQ(server->GetMediaServerInfo(&back, &size), 0);
    EXPECT_STREQ(back.host, "::1");
    EXPECT_EQ(back.port, 8080);
    void* marker = reinterpret_cast<void*>(1);
    EXPECT_NE(server->QueryInterface(&IQCenterServer::kIid, &marker), 0);
    EXPECT_EQ(marker, nullptr);
    // Reaching 0 also shows that the refused query took no reference.
    EXPECT_EQ(server->Release(), 0u);

    IQMediaServer* center = nullptr;
    ASSERT_EQ(create(&CLSID_CenterServer, &IQMediaServer::kIid, reinterpret_cast<void**>(&center)), 0);
    EXPECT_TRUE(center->IsServerTypeSupported(MEDIA_SERVER_TYPE_CENTER));
    IQCenterServer* asCenter = nullptr;
    // Both interfaces belong to one object, so this reference must be returned before the final
    // Release below can give 0.
    EXPECT_EQ(center->QueryInterface(&IQCenterServer::kIid, reinterpret_cast<void**>(&asCenter)), 0);
    if (asCenter)
        asCenter->Release();
    EXPECT_EQ(center->Release(), 0u);
    // Goes last, after both sessions are gone, because they need the started service.
    service->Release();
    // The library stays loaded: the service's threads may still be winding down.
}
