// libzplayer.so loaded as a host loads it: dlopen from the build folder
// ($ORV_BINARY_DIR/bin), its creation function found, and on request the
// media service created and initialised. Free of GoogleTest so that the
// benchmarks, which are plain programs, load the engine the same way as the
// tests (host_engine_support.h wraps it in assertions).
#pragma once

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace hosttest {

// Returns an empty text on success, else what failed. The library stays
// loaded for the program's life: engine threads may still be winding down
// when a suite or a benchmark ends.
inline std::string OpenEngine(void** library, PFN_ZPlayerCreateInstance* create,
                              zplayer::IQMediaService** service = nullptr)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    if (!bin)
        return "ORV_BINARY_DIR does not name the build folder";
    *library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!*library)
        return dlerror();
    *create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(*library, "ZPlayerCreateInstance"));
    if (!*create)
        return "libzplayer.so has no ZPlayerCreateInstance";
    if (!service)
        return {};
    if ((*create)(&zplayer::CLSID_MediaService, &zplayer::IQMediaService::kIid, reinterpret_cast<void**>(service)) < 0)
        return "the media service cannot be created";
    if ((*service)->Initialize() < 0)
        return "the media service does not initialise";
    return {};
}

} // namespace hosttest
