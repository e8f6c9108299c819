// What the tests that see the engine as a host does share: libzplayer.so
// loaded with dlopen from the build folder with its media service started,
// a program's standard output (ffmpeg, ffprobe) and ffprobe's comma-separated
// lines split into fields. Header only: these tests link no engine library.
#pragma once

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace hosttest {

// Loads $ORV_BINARY_DIR/bin/libzplayer.so and finds its creation function;
// with `service` also creates and initialises the media service (the caller
// releases it). The library stays loaded for the program's life: engine
// threads may still be winding down when a suite ends. Fails the test (fatal)
// when any step does not work.
inline void LoadEngine(void** library, PFN_ZPlayerCreateInstance* create, zplayer::IQMediaService** service = nullptr)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "ORV_BINARY_DIR names the build folder";
    *library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(*library, nullptr) << dlerror();
    *create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(*library, "ZPlayerCreateInstance"));
    ASSERT_NE(*create, nullptr);
    if (!service)
        return;
    ASSERT_GE((*create)(&zplayer::CLSID_MediaService, &zplayer::IQMediaService::kIid, reinterpret_cast<void**>(service)),
              0);
    ASSERT_GE((*service)->Initialize(), 0);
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
