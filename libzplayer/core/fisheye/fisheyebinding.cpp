#include "core/fisheye/fisheyebinding.h"

#include "core/config/libraryfolder.h"

#include <zcom/result_codes.h>

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace zplayer {
namespace {

std::mutex g_bindingMutex; // guards g_module and g_create
void* g_module = nullptr;
PFN_ZFisheyeCreateInstance g_create = nullptr;

} // namespace

const char* ZFisheyeLibraryFileName() noexcept
{
    return "libzfisheye.so";
}

ZRESULT GetZFisheyeCreateInstance(PFN_ZFisheyeCreateInstance* slot)
{
    if (!slot || *slot)
        return ZCOM_E_FAIL;
    std::lock_guard lock(g_bindingMutex);
    if (!g_create) {
        // Only the engine's own folder: never a name looked up on the search path.
        const std::string path = GetLibraryFolder() + "/" + ZFisheyeLibraryFileName();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return ZCOM_E_FAIL;
        auto fn = reinterpret_cast<PFN_ZFisheyeCreateInstance>(::dlsym(module, "ZFisheyeCreateInstance"));
        if (!fn) {
            ::dlclose(module);
            return ZCOM_E_FAIL;
        }
        g_module = module;
        g_create = fn;
    }
    *slot = g_create;
    return ZCOM_S_OK;
}

} // namespace zplayer
