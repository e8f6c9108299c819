// What the tests that see the engine as a host does share: libzplayer.so
// loaded with dlopen from the build folder with its media service started,
// a program's standard output (ffmpeg, ffprobe) and ffprobe's comma-separated
// lines split into fields. Header only: these tests link no engine library.
#pragma once

#include "host_engine_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace hosttest {

// OpenEngine (host_engine_loader.h) as a fatal assertion of the test.
inline void LoadEngine(void** library, PFN_ZPlayerCreateInstance* create, zplayer::IQMediaService** service = nullptr)
{
    const std::string failed = OpenEngine(library, create, service);
    ASSERT_TRUE(failed.empty()) << failed;
}

// The standard output of a shell command (its errors go to the test's own).
inline std::string ProgramOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The fields of one line (or the lines of a text, with '\n').
inline std::vector<std::string> Split(const std::string& line, char by = ',')
{
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, by))
        parts.push_back(part);
    return parts;
}

} // namespace hosttest
