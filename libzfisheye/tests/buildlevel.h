// The kernel build a test process was started for: CTest runs the build
// tests once per level with ZFISHEYE_MAX_CPU_LEVEL; a processor below that
// level skips them.
#pragma once

#include <zfisheye/zfisheye.h>

#include <cstdlib>

inline int RequestedLevel()
{
    const char* t = std::getenv("ZFISHEYE_MAX_CPU_LEVEL");
    return t ? std::atoi(t) : 8;
}

#define SKIP_WITHOUT_REQUESTED_BUILD()                                                                                 \
    if (GetCPUInstructionSet() < RequestedLevel())                                                                     \
    GTEST_SKIP() << "this processor lacks level " << RequestedLevel()
