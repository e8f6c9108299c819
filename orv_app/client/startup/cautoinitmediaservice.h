#pragma once
// Holder of the process's one media service of the media engine. Created once
// by start-up; every engine client must be released before the service, so
// the release takes the same mutex as the HEVC check that uses it.

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class CAutoInitMediaService {
public:
    struct Hooks {
        // The engine's factory; null: load it from libzplayer beside the program.
        PFN_ZPlayerCreateInstance create = nullptr;
        // Publishes the initialised service (non-owning) to the application state.
        std::function<void(zplayer::IQMediaService*)> publish;
        // Runs on a thread-pool thread with the holder's mutex held.
        std::function<void()> hevcCheck;
        // Releases the engine clients that may still hold engine objects; runs
        // with the mutex held, before the service is uninitialised.
        std::function<void()> releaseClients;
    };

    explicit CAutoInitMediaService(Hooks hooks);
    ~CAutoInitMediaService();
    CAutoInitMediaService(const CAutoInitMediaService&) = delete;
    CAutoInitMediaService& operator=(const CAutoInitMediaService&) = delete;

    // Uninitialises and releases the service (also done by the destructor;
    // a second call does nothing but release the clients again).
    void release();

    // The held service (null when creation failed or after release).
    zplayer::IQMediaService* service() const;
    bool initialized() const { return m_initialized; }
    // Result of the last engine call that failed; 0 when none did.
    ZRESULT lastError() const { return m_lastError; }

    // Finds ZPlayerCreateInstance in libzplayer.so beside the program; null
    // (logged) when the library or the symbol is missing.
    static PFN_ZPlayerCreateInstance loadFactory(const QString& folder);

private:
    // Shared with the HEVC check task, which may still be queued when the
    // holder goes away.
    struct State {
        std::mutex mutex;
        zplayer::IQMediaService* service = nullptr; // guarded by mutex
    };
    Hooks m_hooks;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_initialized = false;
    ZRESULT m_lastError = 0;
};
