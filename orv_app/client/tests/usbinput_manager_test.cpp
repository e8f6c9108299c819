// The USB manager's back end: opened with the manager, init and uninit paired.
#include "usbinput/zoltusbmanager.h"

#include <gtest/gtest.h>

TEST(ZoltUsbManager, BackendInitAndUninitPair)
{
    ZoltUsbManager manager;
    ASSERT_NE(manager.backend(), nullptr);
    EXPECT_TRUE(manager.backend()->isInitialized());
    EXPECT_FALSE(manager.backend()->init()); // already initialised
    manager.backend()->uninit();
    EXPECT_FALSE(manager.backend()->isInitialized());
}
