// Object framework: reference counts, QueryInterface, creation failures,
// destruction order, the class table and result codes.
#include "core/classtable.h"

#include <zcom/zcom_ext.h>
#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct IQAlpha : IQUnknown {
    ZCOM_INTERFACE_ID("11111111-2222-3333-4444-555555555555");
    virtual int Alpha() = 0;
};
struct IQBeta : IQUnknown {
    ZCOM_INTERFACE_ID("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    virtual int Beta() = 0;
};

// Records what happened to the objects so tests can check the order.
std::vector<std::string> g_events;

class CTwoFaces : public IQAlpha, public IQBeta, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CTwoFaces)
    ZCOM_INTERFACE_ENTRY(IQAlpha)
    ZCOM_INTERFACE_ENTRY(IQBeta)
    ZCOM_END_INTERFACE_MAP()

    ~CTwoFaces() { g_events.push_back("dtor"); }
    int Alpha() override { return 1; }
    int Beta() override { return 2; }
    void FinalRelease()
    {
        g_events.push_back("final_release");
        // References taken and dropped while dying never destroy twice.
        static_cast<IQAlpha*>(this)->AddRef();
        static_cast<IQAlpha*>(this)->Release();
    }
};

class CNullIdClass : public IQAlpha, public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CNullIdClass)
    ZCOM_INTERFACE_ENTRY(IQAlpha)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    int Alpha() override { return 7; }
};

class CFailingConstruct : public IQAlpha, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CFailingConstruct)
    ZCOM_INTERFACE_ENTRY(IQAlpha)
    ZCOM_END_INTERFACE_MAP()
    ZRESULT FinalConstruct()
    {
        // An AddRef/Release pair inside FinalConstruct must not destroy.
        static_cast<IQAlpha*>(this)->AddRef();
        static_cast<IQAlpha*>(this)->Release();
        return ZCOM_E_FAILED;
    }
    int Alpha() override { return 0; }
};

uint32_t RefCount(IQUnknown* p)
{
    p->AddRef();
    return p->Release();
}

TEST(ZcomGuid, TextFormMatchesMemoryLayout)
{
    constexpr ZGUID g = zcom::MakeGuid("0BF76D50-FA3E-4FA0-B468-B68027FE87E2");
    const uint8_t expected[16] = {0x50, 0x6D, 0xF7, 0x0B, 0x3E, 0xFA, 0xA0, 0x4F,
                                  0xB4, 0x68, 0xB6, 0x80, 0x27, 0xFE, 0x87, 0xE2};
    EXPECT_EQ(0, std::memcmp(&g, expected, 16));
    EXPECT_TRUE(g == IID_IQUnknown);
    ZGUID other = g;
    other.Data4[7] ^= 1; // the last byte alone makes them differ
    EXPECT_FALSE(other == g);
    EXPECT_TRUE(zcom::IsNullGuid(ZGUID{}));
}

TEST(ZcomObject, CountsQueryAndDestroy)
{
    g_events.clear();
    const int64_t live = zcom_ext::CComBaseObject::LiveObjectCount();
    void* out = nullptr;
    ASSERT_EQ(ZCOM_S_OK, (zcom_ext::CreateComObject<CTwoFaces>(&IQBeta::kIid, &out)));
    auto* beta = static_cast<IQBeta*>(out);
    EXPECT_EQ(2, beta->Beta());
    EXPECT_EQ(1u, RefCount(beta));
    EXPECT_EQ(live + 1, zcom_ext::CComBaseObject::LiveObjectCount());

    // IQUnknown answers with the first interface and takes a reference.
    void* unk = nullptr;
    ASSERT_EQ(ZCOM_S_OK, beta->QueryInterface(&IID_IQUnknown, &unk));
    void* alpha = nullptr;
    ASSERT_EQ(ZCOM_S_OK, beta->QueryInterface(&IQAlpha::kIid, &alpha));
    EXPECT_EQ(unk, alpha);
    EXPECT_EQ(3u, RefCount(beta));
    EXPECT_EQ(1, static_cast<IQAlpha*>(alpha)->Alpha());

    // Unknown id and the null id (not listed): refused, out cleared, count kept.
    const ZIID unknownIid = zcom::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
    const ZIID nullIid{};
    for (const ZIID* iid : {&unknownIid, &nullIid}) {
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(ZCOM_E_NOINTERFACE, beta->QueryInterface(iid, &p));
        EXPECT_EQ(nullptr, p);
    }
    EXPECT_EQ(ZCOM_E_POINTER, beta->QueryInterface(&IQAlpha::kIid, nullptr));
    void* p = nullptr;
    EXPECT_EQ(ZCOM_E_POINTER, beta->QueryInterface(nullptr, &p));
    EXPECT_EQ(3u, RefCount(beta));

    EXPECT_EQ(2u, static_cast<IQAlpha*>(alpha)->Release());
    EXPECT_EQ(1u, static_cast<IQUnknown*>(static_cast<IQAlpha*>(unk))->Release());
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(0u, beta->Release());
    EXPECT_EQ((std::vector<std::string>{"final_release", "dtor"}), g_events);
    EXPECT_EQ(live, zcom_ext::CComBaseObject::LiveObjectCount());
}

TEST(ZcomObject, TwoAddRefsThreeReleases)
{
    g_events.clear();
    zcom::ComPtr<IQAlpha> a;
    ASSERT_EQ(ZCOM_S_OK, (zcom_ext::CreateComObject<CTwoFaces>(&IQAlpha::kIid, a.PutVoid())));
    IQAlpha* raw = a.Detach();
    EXPECT_EQ(2u, raw->AddRef());
    EXPECT_EQ(3u, raw->AddRef());
    EXPECT_EQ(2u, raw->Release());
    EXPECT_EQ(1u, raw->Release());
    EXPECT_EQ(0u, raw->Release());
    EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), "dtor"));
}

TEST(ZcomObject, NullIdIsAnsweredWithAReference)
{
    // A factory must never hand out an object at count 0, so the null id
    // counts like any other id on the classes that list it.
    void* out = nullptr;
    ASSERT_EQ(ZCOM_S_OK, (zcom::CreateComObject<CNullIdClass>(&zcom::kNullGuid, &out)));
    auto* a = static_cast<IQAlpha*>(out);
    EXPECT_EQ(7, a->Alpha());
    EXPECT_EQ(1u, RefCount(a));
    void* again = nullptr;
    ASSERT_EQ(ZCOM_S_OK, a->QueryInterface(&zcom::kNullGuid, &again));
    EXPECT_EQ(out, again);
    EXPECT_EQ(1u, a->Release());
    EXPECT_EQ(0u, a->Release());
}

TEST(ZcomObject, FailedCreationLeavesNothingBehind)
{
    const int64_t live = zcom_ext::CComBaseObject::LiveObjectCount();
    struct Case {
        const char* name;
        ZRESULT (*create)(const ZIID*, void**);
        const ZIID* iid;
        bool nullOut;
        ZRESULT expected;
    };
    const ZIID wrong = zcom::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
    const Case cases[] = {
        {"interface the class lacks", &zcom_ext::CreateComObject<CTwoFaces>, &wrong, false, ZCOM_E_NOINTERFACE},
        {"null out", &zcom_ext::CreateComObject<CTwoFaces>, &IQAlpha::kIid, true, ZCOM_E_POINTER},
        {"null iid", &zcom_ext::CreateComObject<CTwoFaces>, nullptr, false, ZCOM_E_POINTER},
        {"FinalConstruct fails", &zcom_ext::CreateComObject<CFailingConstruct>, &IQAlpha::kIid, false, ZCOM_E_FAILED},
    };
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(c.expected, c.create(c.iid, c.nullOut ? nullptr : &out)) << c.name;
        if (!c.nullOut) {
            EXPECT_EQ(nullptr, out) << c.name;
        }
        EXPECT_EQ(live, zcom_ext::CComBaseObject::LiveObjectCount()) << c.name;
    }
}

TEST(ZcomObject, EmbeddedShellNeverDestroys)
{
    g_events.clear();
    {
        zcom_ext::CComObjectStackEx<CTwoFaces> embedded;
        IQAlpha* a = &embedded;
        EXPECT_EQ(0u, a->AddRef());
        EXPECT_EQ(0u, a->Release());
        EXPECT_EQ(0u, a->Release());
        EXPECT_TRUE(g_events.empty());
        void* b = nullptr;
        EXPECT_EQ(ZCOM_S_OK, a->QueryInterface(&IQBeta::kIid, &b));
        EXPECT_EQ(2, static_cast<IQBeta*>(b)->Beta());
    }
    EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), "dtor"));
}

TEST(ClassTable, EveryRowAnswersOrRefusesCleanly)
{
    struct Row {
        ZCLSID clsid;
        bool available; // in the engine base alone (no player side linked)
    };
    using namespace zplayer;
    const Row rows[] = {
        {CLSID_MediaServer, false},
        {CLSID_CenterServer, false},
        {CLSID_NameList, false},
        {CLSID_FisheyeProcessorBrand1, false},
        {CLSID_FisheyeProcessorBrand2, false},
        {CLSID_Unavailable21, false},
        {CLSID_Unavailable22, false},
        {CLSID_PlaybackSnapshooterService, false},
        {CLSID_MediaExporter, false},
        {zcom::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), false},
    };
    EXPECT_EQ(23, FixedClassRowCount());
    for (const Row& r : rows) {
        void* out = reinterpret_cast<void*>(0x1);
        ZRESULT res = ZPlayerCreateInstance(&r.clsid, &IID_IQUnknown, &out);
        EXPECT_EQ(ZCOM_E_CLASS_NOT_AVAILABLE, res);
        EXPECT_EQ(reinterpret_cast<void*>(0x1), out) << "out stays untouched";
    }
}

TEST(ClassTable, NullArgumentsAreRefused)
{
    void* out = nullptr;
    const ZCLSID c = zplayer::CLSID_MediaService;
    EXPECT_EQ(ZCOM_E_POINTER, ZPlayerCreateInstance(nullptr, &IID_IQUnknown, &out));
    EXPECT_EQ(ZCOM_E_POINTER, ZPlayerCreateInstance(&c, nullptr, &out));
    EXPECT_EQ(ZCOM_E_POINTER, ZPlayerCreateInstance(&c, &IID_IQUnknown, nullptr));
}

TEST(ClassTable, RegisteredRowAndAppendedClass)
{
    // A registration replaces the factory of a fixed row; an id without a row
    // is appended.
    static const ZCLSID extra = zcom::MakeGuid("FEDCBA98-7654-3210-FEDC-BA9876543210");
    static zplayer::ClassRegistrar reg(extra, &zcom_ext::CreateComObject<CTwoFaces>);
    void* out = nullptr;
    ASSERT_EQ(ZCOM_S_OK, ZPlayerCreateInstance(&extra, &IQBeta::kIid, &out));
    EXPECT_EQ(0u, static_cast<IQBeta*>(out)->Release());
}

TEST(ResultCodes, ValuesAndNames)
{
    struct Case {
        ZRESULT code;
        uint32_t value;
        const char* name;
    };
    const Case cases[] = {
        {ZCOM_S_OK, 0, "S_OK"},
        {ZCOM_S_FALSE, 1, "S_FALSE"},
        {ZCOM_E_NOTIMPL, 0xD1000001u, "E_NOTIMPL"},
        {ZCOM_E_OUTOFMEMORY, 0xD1000002u, "E_OUTOFMEMORY"},
        {ZCOM_E_INVALIDARG, 0xD1000003u, "E_INVALIDARG"},
        {ZCOM_E_NOINTERFACE, 0xD1000004u, "E_NOINTERFACE"},
        {ZCOM_E_POINTER, 0xD1000005u, "E_POINTER"},
        {ZCOM_E_CLASS_NOT_AVAILABLE, 0xD100000Cu, "E_CLASS_NOT_AVAILABLE"},
        {ZCOM_E_FAIL, 0xD100FFFFu, "E_FAIL"},
        {ZPLAYER_E_EMPTY_MEDIA_FRAME, 0xD1040200u, nullptr},
        {ZPLAYER_E_GOP_SIZE, 0xD104F005u, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, static_cast<uint32_t>(c.code));
        EXPECT_EQ(c.value <= 1, ZSUCCEEDED(c.code));
        const char* n = zcom::ResultName(c.code);
        if (c.name)
            EXPECT_STREQ(c.name, n);
        else
            EXPECT_EQ(nullptr, n);
    }
}

} // namespace
