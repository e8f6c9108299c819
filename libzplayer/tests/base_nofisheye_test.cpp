// Built into a folder without libzfisheye.so: the binding reports the
// library as missing, every time it is asked.
#include "core/config/libraryfolder.h"
#include "core/fisheye/fisheyebinding.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <filesystem>

TEST(FisheyeBinding, MissingLibraryFailsEveryTime)
{
    using namespace zplayer;
    ASSERT_FALSE(std::filesystem::exists(GetLibraryFolder() + "/" + ZFisheyeLibraryFileName()));
    for (int i = 0; i < 2; ++i) {
        PFN_ZFisheyeCreateInstance fn = nullptr;
        EXPECT_EQ(ZCOM_E_FAIL, GetZFisheyeCreateInstance(&fn));
        EXPECT_EQ(nullptr, fn);
    }
}
