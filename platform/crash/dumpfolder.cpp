/*
 * Builds the dump folder path from the environment on each call and creates it on demand, so
 * processes with the same environment agree on it.
 */
#include "dumpfolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace orv::platform::detail {

namespace {
std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}
} // namespace

std::string dumpFolder()
{
    return dataHome() + "/ZOLT/OrvProClient/Dmp";
}

bool makeDumpFolder()
{
    // Every missing parent too: a fresh account may have no ~/.local/share yet.
    const std::string path = dumpFolder();
    // Searching from 1 skips the root slash: "/home", then "/home/u", and so on. At npos, substr
    // yields the full path, the last folder made.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST also covers a plain file of that name, hence the directory check.
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace orv::platform::detail
