#include "serverobjects/sharedmediacontrollers.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_mutex;
std::map<int, std::function<void()>> g_controllers; // guarded by g_mutex; key order = registration order
int g_nextId = 1;                                   // guarded by g_mutex
} // namespace

int registerSharedMediaController(std::function<void()> release)
{
    std::lock_guard lock(g_mutex);
    const int id = g_nextId++;
    g_controllers.emplace(id, std::move(release));
    return id;
}

void unregisterSharedMediaController(int id)
{
    std::lock_guard lock(g_mutex);
    g_controllers.erase(id);
}

void releaseSharedMediaControllers()
{
    std::map<int, std::function<void()>> taken;
    {
        std::lock_guard lock(g_mutex);
        taken.swap(g_controllers);
    }
    // Outside the lock: a release may unregister others.
    for (auto& [id, release] : taken) {
        if (release)
            release();
    }
}
