/*
 * Finds the media engine's factory function at run time and builds engine objects with it, among
 * them the media service that MediaServiceHolder keeps. createEngineObject gets the factory from
 * engineFactory, so whichever caller comes first triggers the load, and the holder's constructor
 * takes the same path. The folder comes from QCoreApplication, so the application object has to
 * exist before the first call.
 */
#include "enginelibrary.h"

#include <zplayer/propertystore.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <mutex>

namespace svengine {

PFN_ZPlayerCreateInstance engineFactory()
{
    static PFN_ZPlayerCreateInstance factory = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libzplayer.so"));
        void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qWarning() << "media engine not loaded:" << ::dlerror();
            return;
        }
        factory = reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(library, "ZPlayerCreateInstance"));
        // call_once does not run the lambda again after a failed load, so a null factory stays
        // null until the program ends.
        if (!factory)
            qWarning() << "media engine has no ZPlayerCreateInstance";
    });
    return factory;
}

ZRESULT createEngineObject(const ZCLSID& clsid, const ZIID& iid, void** out)
{
    if (!out)
        return static_cast<ZRESULT>(0xD1000005u);
    *out = nullptr;
    const PFN_ZPlayerCreateInstance create = engineFactory();
    if (!create)
        return static_cast<ZRESULT>(0xD100000Cu);
    return create(&clsid, &iid, out);
}

MediaServiceHolder::MediaServiceHolder()
{
    void* out = nullptr;
    const ZRESULT r = createEngineObject(zplayer::CLSID_MediaService, zplayer::IID_IQMediaService, &out);
    // Success needs both a non-negative result and an object; otherwise m_service stays null and
    // the destructor has nothing to undo.
    if (r < 0 || !out) {
        qWarning("media service creation failed: 0x%08x", unsigned(r));
        return;
    }
    m_service = static_cast<zplayer::IQMediaService*>(out);
    m_service->Initialize();
    // HEVC decoding is off in the engine until its host switches it on; an
    // HEVC export plays here when this system has a decoder for it.
    void* store = nullptr;
    if (m_service->QueryInterface(&zplayer::IID_IQPropertyStore, &store) >= 0 && store) {
        auto* props = static_cast<zplayer::IQPropertyStore*>(store);
        uint8_t available = 0;
        if (props->GetValue(zplayer::MEDIA_SERVICE_PROP_HEVC_DECODER_AVAILABLE, &available, 1) < 0)
            available = 0;
        // A failed read counts as 0, so HEVC is switched on only after the engine has reported a
        // decoder.
        const uint8_t enable = available ? 1 : 0;
        props->SetValue(zplayer::MEDIA_SERVICE_PROP_ENABLE_HEVC, &enable, 1);
        props->Release();
    }
}

MediaServiceHolder::~MediaServiceHolder()
{
    if (!m_service)
        return;
    m_service->Uninitialize();
    m_service->Release();
}

} // namespace svengine
