// The player's fisheye hook-up on the real media engine: lens classes and
// methods, the panomorph profiles, the clamped parameters and the set-up of a
// processing system for each method.
#include "videoplayer/fisheye/fisheyehookup.h"

#include "support/enginetestsupport.h"

#include <zcom/result_codes.h>
#include <zplayer/fisheyeinterfaces.h>

#include <gtest/gtest.h>

#include <cstring>

namespace fisheyehookuptest {

using namespace zprocsys;

// Checks the hook-up in two layers. Lens codes and raw parameters first go through free functions
// that need no engine: vendor, method, profile and clamping. The last test then feeds such values
// to initFisheye and updateFisheyeConfig on one hook-up and reads them back from the slots'
// processors. Its steps depend on their order, since each starts from the system the step before
// left.
TEST(FisheyeHookup, LensClassesMethodsAndProfiles)
{
    struct Lens {
        int code;
        int vendor;
        int32_t vendorMethod;
        int32_t method, methodWithVendor;
        bool supported;
    };
    // Vendors 1 and 2 alone bring a method of their own, so preferring the vendor changes the
    // choice just for them. 0x0203 belongs to vendor 3 and gets Zolt_FT either way, while -1 is no
    // fisheye lens and gets None_FT both times.
    const Lens lenses[] = {
        {-1, 0, None_FT, None_FT, None_FT, false},
        {0, 2, Vivotek_FT, Zolt_FT, Vivotek_FT, true},
        {1, 1, Immervision_FT, Zolt_FT, Immervision_FT, true},
        {0x0103, 1, Immervision_FT, Zolt_FT, Immervision_FT, true},
        {0x0203, 3, None_FT, Zolt_FT, Zolt_FT, true},
        {0x010203, 4, None_FT, Zolt_FT, Zolt_FT, true},
        {0x01020304, 5, None_FT, Zolt_FT, Zolt_FT, true},
        {0x02020304, 3, None_FT, Zolt_FT, Zolt_FT, true},
        {0x01000100, 1, Immervision_FT, Zolt_FT, Immervision_FT, true},
    };
    for (const Lens& l : lenses) {
        EXPECT_EQ(fisheyeVendorOf(l.code), l.vendor) << std::hex << l.code;
        EXPECT_EQ(supportedVendorDewarpMethod(l.code), l.vendorMethod) << std::hex << l.code;
        const DewarpMethodChoice own = chooseDewarpMethod(l.code, false);
        const DewarpMethodChoice vendor = chooseDewarpMethod(l.code, true);
        EXPECT_EQ(own.method, l.method) << std::hex << l.code;
        EXPECT_EQ(vendor.method, l.methodWithVendor) << std::hex << l.code;
        EXPECT_EQ(own.supported, l.supported) << std::hex << l.code;
    }
    struct Profile {
        int code;
        const char* name;
    };
    // A null name expects no profile: 0x0103 has one, but 0x0100 and 0x0111 have none.
    for (Profile p : {Profile{0x0103, "A1UST"}, Profile{0x0101, "A0**V"}, Profile{0x0110, "C9VVT"},
                      Profile{0x0100, nullptr}, Profile{0x0111, nullptr}, Profile{0x0203, nullptr}}) {
        const char* got = panomorphLensProfile(p.code);
        if (p.name)
            EXPECT_STREQ(got, p.name) << std::hex << p.code;
        else
            EXPECT_EQ(got, nullptr) << std::hex << p.code;
    }
}

TEST(FisheyeHookup, ParametersAreClamped)
{
    struct Case {
        double latitude, ratio;
        float pushedLatitude, pushedRatio;
    };
    // Latitude is held to 10 to 90 and the ratio to 0 to 0.8: 5 becomes 10, 120 becomes 90, 0.9
    // becomes 0.8 and -0.1 becomes 0. The third case lies inside both ranges and passes unchanged.
    for (Case c : {Case{5, 0.9, 10, 0.8f}, Case{120, -0.1, 90, 0}, Case{45, 0.3, 45, 0.3f}}) {
        const DewarpParams p = clampedDewarpParams(0.4, 0.45, c.latitude, c.ratio);
        EXPECT_EQ(p.normRadiusX, 0.4f);
        EXPECT_EQ(p.normRadiusY, 0.45f);
        EXPECT_EQ(p.maxLatitudeAngle, c.pushedLatitude) << c.latitude;
        EXPECT_EQ(p.excludedRadiusRatio, c.pushedRatio) << c.ratio;
    }
}

// The lens parameters the slot's engine processor holds.
void SlotLens(CPlayerFisheyeHookup& hookup, uint32_t slot, float* out)
{
    std::lock_guard lock(hookup.mutex());
    void* fsp = nullptr;
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with its
    // array unchanged.
    ASSERT_EQ(hookup.system()->system->QueryProcessorInterface(slot, &zplayer::IID_IZFisheyeStreamProcessor, &fsp), 0);
    zplayer::IQZoltFisheyeCtrl* ctrl = nullptr;
    ASSERT_EQ(static_cast<IQUnknown*>(fsp)->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl,
                                                          reinterpret_cast<void**>(&ctrl)),
              0);
    EXPECT_EQ(ctrl->GetLensParameters(out), 0);
    // Both queries handed out a reference, so both are given back.
    ctrl->Release();
    static_cast<IQUnknown*>(fsp)->Release();
}

TEST(FisheyeHookup, SetUpPerMethod)
{
    // Declared before the hook-up and so destroyed after it: the engine is still there while the
    // hook-up goes.
    orvtest::ZPlayerEngine engine;
    CPlayerFisheyeHookup hookup;
    EXPECT_FALSE(hookup.processSample(nullptr)) << "no system: frames go to the surface";

    // The maker's own method: the channel's parameters reach all 32 slots, clamped.
    ASSERT_EQ(hookup.initFisheye(Zolt_FT, 0x0203, "ch1", clampedDewarpParams(0.4, 0.5, 120, 0.9)), 0);
    ASSERT_TRUE(hookup.hasSystem());
    EXPECT_EQ(hookup.system()->sink->GetSinkCount(), 32u);
    float lens[4] = {};
    // Slots count from 0, so 31 is the last of the 32. The values come in the order of
    // DewarpParams, with latitude 120 clamped to 90 and ratio 0.9 to 0.8.
    SlotLens(hookup, 31, lens);
    EXPECT_EQ(lens[0], 0.4f);
    EXPECT_EQ(lens[2], 90.0f);
    EXPECT_EQ(lens[3], 0.8f);
    // A channel without parameters gets the defaults.
    ASSERT_EQ(hookup.updateFisheyeConfig("ch1", 0x0203, std::nullopt), 0);
    SlotLens(hookup, 0, lens);
    const float defaults[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    EXPECT_EQ(std::memcmp(lens, defaults, sizeof lens), 0);
    EXPECT_TRUE(hookup.processSample(nullptr)) << "a system takes the frames";

    // The vendor's panomorph method has no processor in this engine: the
    // set-up fails and leaves no system, whatever the profile.
    for (int code : {0x0103, 0x0100, 0x0111}) {
        // On the first pass the Zolt_FT system from above still exists, so a failed set-up must
        // also drop the earlier system.
        EXPECT_EQ(hookup.initFisheye(Immervision_FT, code, "ch2", std::nullopt), static_cast<ZRESULT>(0xD100000C))
            << std::hex << code;
        EXPECT_FALSE(hookup.hasSystem());
    }
    // No dewarping: pass-through processors.
    ASSERT_EQ(hookup.initFisheye(None_FT, -1, "ch3", std::nullopt), 0);
    EXPECT_TRUE(hookup.hasSystem());
    // A system exists here, so the refusal comes from its method and not from a missing system.
    EXPECT_EQ(hookup.updateFisheyeConfig("ch3", -1, std::nullopt), static_cast<ZRESULT>(0xD100FFFF))
        << "parameters belong to the maker's method";
    hookup.release();
    EXPECT_FALSE(hookup.hasSystem());
}

} // namespace fisheyehookuptest
