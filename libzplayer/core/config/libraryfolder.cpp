#include "core/config/libraryfolder.h"

#include <dlfcn.h>

#include <filesystem>

namespace zplayer {

const std::string& GetLibraryFolder()
{
    static const std::string folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&GetLibraryFolder), &info) == 0 || !info.dli_fname)
            return std::string(".");
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
        if (ec)
            p = info.dli_fname;
        std::string dir = p.parent_path().string();
        return dir.empty() ? std::string(".") : dir;
    }();
    return folder;
}

} // namespace zplayer
