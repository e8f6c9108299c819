// Process-wide owner of the engine's run state: the first Initialize of any
// media service starts the engine (banner, FFmpeg set-up, thread manager,
// I/O services); releasing the last reference shuts it down.
#pragma once

#include "core/utils/log_utils.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

namespace zplayer {

class CMediaServiceManager {
public:
    static std::shared_ptr<CMediaServiceManager> GetInstance();
    // The manager while someone holds it, else null (makes none).
    static std::shared_ptr<CMediaServiceManager> Current();

    // Under the manager's mutex: 0 started now, 1 already running, else the
    // thread manager's failure code.
    int32_t Initialize();

    void SetStreamThreadCount(uint32_t count); // 0 = hardware threads, min 1
    uint32_t GetStreamThreadCount() const;
    void SetHevcEnabled(bool on);
    bool IsHevcEnabled() const;
    bool IsStarted() const;

private:
    CMediaServiceManager();
    static void Shutdown(CMediaServiceManager* m);
    void StartUp();

    CLogger m_log{"media_srv_mgr"};
    mutable std::recursive_mutex m_mutex; // guards the fields below
    uint32_t m_streamThreadCount = 2;
    bool m_hevcEnabled = false;
    int64_t m_startTimeMs = 0;
    bool m_started = false;
};

} // namespace zplayer
