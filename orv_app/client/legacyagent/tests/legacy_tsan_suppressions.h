// Included once by each legacy-agent test program that runs under
// ThreadSanitizer. Debian's spdlog is not built with the tool: its log thread
// drops the last reference to a logger through an atomic the tool cannot see,
// so the logger's deletion there is reported as a race with the test's own
// release of it. Reports with a frame in that library are set aside; our own
// code is checked as usual.
#pragma once

extern "C" __attribute__((used)) inline const char* __tsan_default_suppressions()
{
    return "race:libspdlog.so\n";
}
