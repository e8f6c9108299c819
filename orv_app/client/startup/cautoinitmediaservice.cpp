/*
 * Loads the media engine's factory, creates and initialises the service, and takes it down again.
 * The constructor stops at the first step that fails and records the error; only an initialised
 * service is published and given the HEVC check. The service pointer lives in a shared state whose
 * mutex makes the release and the queued check take turns.
 */
#include "startup/cautoinitmediaservice.h"

#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>
#include <dlfcn.h>

PFN_ZPlayerCreateInstance CAutoInitMediaService::loadFactory(const QString& folder)
{
    // RTLD_NOW resolves the library's symbols at load, so a missing function dependency fails here
    // with a logged reason and not at a later call.
    const QByteArray path = (folder + QStringLiteral("/libzplayer.so")).toLocal8Bit();
    // Kept loaded for the life of the process: engine objects outlive main's
    // scope until the holder releases them.
    void* lib = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        qWarning() << "media engine not loaded:" << ::dlerror();
        return nullptr;
    }
    auto fn = reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(lib, "ZPlayerCreateInstance"));
    if (!fn)
        qWarning() << "media engine has no ZPlayerCreateInstance";
    return fn;
}

CAutoInitMediaService::CAutoInitMediaService(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.create)
        m_hooks.create = loadFactory(QCoreApplication::applicationDirPath());
    if (!m_hooks.create) {
        m_lastError = static_cast<ZRESULT>(0xD100000C);
        return;
    }
    void* out = nullptr;
    const ZRESULT created = m_hooks.create(&zplayer::CLSID_MediaService, &zplayer::IID_IQMediaService, &out);
    if (ZFAILED(created)) {
        m_lastError = created;
        qWarning("media service creation failed: 0x%08X", unsigned(created));
        return;
    }
    auto* service = static_cast<zplayer::IQMediaService*>(out);
    {
        // The lock covers only the store and is dropped before Initialize() runs.
        std::lock_guard lock(m_state->mutex);
        m_state->service = service;
    }
    const ZRESULT init = service->Initialize();
    if (ZFAILED(init)) {
        // Kept: it is still uninitialised and released at shutdown.
        m_lastError = init;
        qWarning("media service initialisation failed: 0x%08X", unsigned(init));
        return;
    }
    m_initialized = true;
    if (m_hooks.publish)
        m_hooks.publish(service);
    if (m_hooks.hevcCheck) {
        // The task captures the shared state and a copy of the hook, not the holder, so it can
        // still run after the holder is gone. It holds the mutex during the check, which makes
        // release() wait for it.
        QThreadPool::globalInstance()->start([state = m_state, check = m_hooks.hevcCheck] {
            std::lock_guard lock(state->mutex);
            // A check that starts after the release has no service to ask.
            if (state->service)
                check();
        });
    }
}

CAutoInitMediaService::~CAutoInitMediaService()
{
    release();
}

void CAutoInitMediaService::release()
{
    // std::mutex is not recursive: neither releaseClients nor hevcCheck may call service() or
    // release() on this holder, or the thread would block on itself.
    std::lock_guard lock(m_state->mutex);
    if (m_hooks.releaseClients)
        m_hooks.releaseClients();
    if (m_state->service) {
        m_state->service->Uninitialize();
        m_state->service->Release();
        m_state->service = nullptr;
    }
}

zplayer::IQMediaService* CAutoInitMediaService::service() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->service;
}
