// Release of the process-wide media-engine clients before the engine goes.
#include "serverobjects/sharedmediacontrollers.h"

#include <gtest/gtest.h>
#include <string>

TEST(SharedMediaControllers, ReleasedOnceInOrder)
{
    std::string log;
    registerSharedMediaController([&] { log += "announce;"; });
    const int gone = registerSharedMediaController([&] { log += "destroyed;"; });
    registerSharedMediaController([&] { log += "snapshot;"; });
    // The id handed back at registration withdraws the middle of three entries, so the release
    // runs the other two in registration order and "destroyed;" stays out of the log.
    unregisterSharedMediaController(gone);
    releaseSharedMediaControllers();
    EXPECT_EQ(log, "announce;snapshot;");
    // Releasing again adds nothing to the log, because each callback runs at most once.
    releaseSharedMediaControllers();
    EXPECT_EQ(log, "announce;snapshot;");
}
