// Library entry: the exported factory and the load/unload hooks that stand in
// for a Windows DLL entry point.
#include "core/classtable.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer.h>

#include <log4cplus/logger.h>

namespace {

void ReleaseLoggingThreadState() noexcept
{
    try {
        log4cplus::threadCleanup();
    } catch (...) {
    }
}

// Runs when the library is loaded: every heap object releases the calling
// thread's logging state as it dies.
__attribute__((constructor)) void OnLibraryLoad()
{
    zcom_ext::g_threadCleanup.store(&ReleaseLoggingThreadState);
}

} // namespace

extern "C" ZPLAYER_API ZRESULT ZPlayerCreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out)
{
    return zplayer::CreateClassInstance(clsid, iid, out);
}
