// The media service and reference clock reached the way a host reaches them:
// libzplayer.so loaded with dlopen, objects made by ZPlayerCreateInstance.
#include <zcom/iqunknown.h>
#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>
#include <zplayer/referenceclock.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <cstring>

#include <dlfcn.h>

#include <string>
#include <thread>

namespace {

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("ORV_BINARY_DIR");
        ASSERT_NE(nullptr, bin);
        const std::string path = std::string(bin) + "/bin/libzplayer.so";
        m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_module) << ::dlerror();
        m_create = reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(m_module, "ZPlayerCreateInstance"));
        ASSERT_NE(nullptr, m_create);
    }
    void TearDown() override
    {
        // The engine keeps threads of its own; the module stays loaded.
    }
    template <class I> zcom::ComPtr<I> Create(const ZCLSID& clsid, ZRESULT expected = ZCOM_S_OK)
    {
        zcom::ComPtr<I> p;
        EXPECT_EQ(expected, m_create(&clsid, &I::kIid, p.PutVoid()));
        return p;
    }
    void* m_module = nullptr;
    PFN_ZPlayerCreateInstance m_create = nullptr;
};

TEST_F(ServiceFixture, InitialiseUseAndRelease)
{
    auto svc = Create<zplayer::IQMediaService>(zplayer::CLSID_MediaService);
    ASSERT_TRUE(svc);
    EXPECT_EQ(ZCOM_S_OK, svc->Initialize());
    EXPECT_EQ(ZCOM_S_FALSE, svc->Initialize()) << "already running";

    // A second service shares the running engine.
    auto svc2 = Create<zplayer::IQMediaService>(zplayer::CLSID_MediaService);
    ASSERT_TRUE(svc2);
    EXPECT_EQ(ZCOM_S_FALSE, svc2->Initialize());

    zcom::ComPtr<zplayer::IQPropertyStore> props;
    ASSERT_EQ(ZCOM_S_OK, svc.As(props));
    uint32_t zero = 0, count = 0;
    EXPECT_EQ(ZCOM_S_OK, props->SetValue(zplayer::MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT, &zero, 4));
    EXPECT_EQ(ZCOM_S_OK, props->GetValue(zplayer::MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT, &count, 4));
    EXPECT_EQ(std::max(1u, std::thread::hardware_concurrency()), count);
    uint8_t on = 1, got = 0, hevc = 0xFF;
    EXPECT_EQ(ZCOM_E_INVALIDARG, props->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &on, 0));
    EXPECT_EQ(ZCOM_S_OK, props->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &on, 1));
    EXPECT_EQ(ZCOM_S_OK, props->GetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &got, 1));
    EXPECT_EQ(1, got);
    EXPECT_EQ(ZCOM_S_OK, props->GetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &hevc, 1));
    EXPECT_EQ(1, hevc) << "FFmpeg here carries an HEVC decoder";
    EXPECT_EQ(ZCOM_E_NOTSUPPORTED, props->GetValue(4711, &got, 1));
    EXPECT_EQ(ZCOM_E_NOTSUPPORTED, props->SetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &on, 1));
    EXPECT_EQ(ZCOM_E_INVALIDARG, props->GetValue(zplayer::MEDIA_SERVICE_PROP_STREAM_THREAD_POOL_COUNT, &count, 3));

    // The TLS pin list: whole records replace it, 0 bytes clear it.
    zplayer::TlsPinRecord pins[2] = {};
    std::strcpy(pins[0].host, "nvr.example");
    pins[0].port = 443;
    pins[0].sha256[0] = 7;
    std::strcpy(pins[1].host, "10.0.0.2");
    pins[1].port = 8443;
    EXPECT_EQ(ZCOM_S_OK, props->SetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, pins, sizeof pins));
    zplayer::TlsPinRecord back[2] = {};
    EXPECT_EQ(ZCOM_E_INVALIDARG, props->GetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, back, sizeof back[0]));
    EXPECT_EQ(ZCOM_S_OK, props->GetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, back, sizeof back));
    EXPECT_STREQ(back[0].host, "nvr.example");
    EXPECT_EQ(back[1].port, 8443);
    EXPECT_EQ(ZCOM_E_INVALIDARG, props->SetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, pins, sizeof pins - 1));
    EXPECT_EQ(ZCOM_S_OK, props->SetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, nullptr, 0));
    uint8_t none = 0;
    EXPECT_EQ(ZCOM_S_OK, props->GetValue(zplayer::MEDIA_SERVICE_PROP_TLS_PINS, &none, 0)); // nothing to copy

    // CreateInstance of the service is the export itself.
    zcom::ComPtr<zplayer::IQReferenceClock> clock;
    EXPECT_EQ(ZCOM_S_OK,
              svc->CreateInstance(&zplayer::CLSID_ReferenceClock, &zplayer::IID_IQReferenceClock, clock.PutVoid()));
    ASSERT_TRUE(clock);

    EXPECT_EQ(ZCOM_S_OK, svc->Uninitialize());
    EXPECT_EQ(ZCOM_S_OK, svc2->Uninitialize());
    props.Reset();
    svc.Reset();
    svc2.Reset(); // the last holder shuts the engine down
}

TEST_F(ServiceFixture, ReferenceClockAndNullIds)
{
    auto clock = Create<zplayer::IQReferenceClock>(zplayer::CLSID_ReferenceClock);
    ASSERT_TRUE(clock);
    uint64_t num = 0, den = 0;
    EXPECT_EQ(ZCOM_S_OK, clock->GetResolution(&num, &den));
    EXPECT_EQ(1u, num);
    EXPECT_EQ(1000000000u, den);
    EXPECT_EQ(ZCOM_E_POINTER, clock->GetResolution(nullptr, &den));
    int64_t prev = clock->GetTime();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = clock->GetTime();
        EXPECT_GE(now, prev);
        prev = now;
    }

    // The null id is answered only with a reference of its own, so a factory
    // never hands out an object at count 0.
    zcom::ComPtr<IQUnknown> viaNull;
    const ZIID nullIid{};
    ASSERT_EQ(ZCOM_S_OK, m_create(&zplayer::CLSID_ReferenceClock, &nullIid, viaNull.PutVoid()));
    viaNull->AddRef();
    EXPECT_EQ(1u, viaNull->Release());

    // Null class or interface id pointers are refused, not read.
    void* out = nullptr;
    EXPECT_EQ(ZCOM_E_POINTER, m_create(nullptr, &IID_IQUnknown, &out));
    EXPECT_EQ(ZCOM_E_POINTER, m_create(&zplayer::CLSID_ReferenceClock, nullptr, &out));
    // The media service does not answer the null id.
    EXPECT_EQ(ZCOM_E_NOINTERFACE, m_create(&zplayer::CLSID_MediaService, &nullIid, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(ZCOM_E_CLASS_NOT_AVAILABLE, m_create(&zplayer::CLSID_Unavailable21, &IID_IQUnknown, &out));
}

} // namespace
