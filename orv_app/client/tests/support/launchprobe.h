#pragma once
// For test programs that start themselves again as the client would start a
// new instance: the started copy writes what it was given, one line each:
// "ARG <argument>", and after a "-launchurl-file=" argument the file's text
// ("FILE <text>") and mode ("MODE <octal>"); the file is then removed, as the
// client's reader does.

#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest {

inline void recordLaunchArguments(std::ostream& o)
{
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    const std::string fileArg = "-launchurl-file=";
    for (size_t start = all.find('\0') + 1; start > 0 && start < all.size();) {
        const size_t end = all.find('\0', start);
        const std::string arg = all.substr(start, end - start);
        o << "ARG " << arg << "\n";
        if (arg.rfind(fileArg, 0) == 0) {
            const std::string path = arg.substr(fileArg.size());
            struct stat st {};
            ::stat(path.c_str(), &st);
            std::ifstream f(path);
            const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            o << "FILE " << text << "\nMODE " << std::oct << (st.st_mode & 0777) << std::dec << "\n";
            ::unlink(path.c_str());
        }
        start = end + 1;
    }
}

} // namespace orvtest
