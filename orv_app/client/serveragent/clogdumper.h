// One per-agent traffic log: a named text file written by an asynchronous
// rotating spdlog logger (5 MiB x 3 files). Every line passes the client's log
// redaction, and the agent's current session credential is masked in its raw
// and its percent-encoded form, whatever its length.
//
// Always held through std::shared_ptr: the agent keeps one per log, and the
// REST connection template and the notification source share it. Lines may be
// written from any thread; writing only queues the line.
#pragma once

#include <spdlog/logger.h>

namespace spdlog::details {
class thread_pool;
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CLogDumper {
public:
    CLogDumper() = default;
    ~CLogDumper();
    CLogDumper(const CLogDumper&) = delete;
    CLogDumper& operator=(const CLogDumper&) = delete;

    // Opens "<folder>/<name>_YYYYMMDD_hhmmss.txt" (local time). 0 on success or
    // when already open; 0xD2402101 for an empty folder or a null/empty name;
    // 0xD2402202 when the file name cannot be formed; 0xD2402200 when spdlog
    // cannot create the logger (the log then stays silent).
    uint32_t open(const std::wstring& folder, const char* name);

    bool IsEnabled() const { return m_enabled; }
    bool IsOpen() const;
    const std::string& name() const { return m_name; }
    // Path of the file the logger writes, empty before a successful open.
    std::string filePath() const;

    // The text to hide in every line (null means none).
    void SetMaskText(const char* text);

    // Writes one line: redaction, then masking, then queued to the logger.
    void write(const char* data, uint32_t length);
    // Flushes queued lines to the file (tests and shutdown).
    void flush();

private:
    std::string m_name;
    std::string m_maskText;
    std::string m_maskEncoded;
    mutable std::mutex m_maskMutex;
    bool m_enabled = false;
    bool m_opened = false;
    std::string m_filePath;
    // The log thread's pool, held as long as the logger: the client's log
    // shutdown at exit ends spdlog's own hold while agents released on
    // another thread may still be closing their logs (a flush without the
    // pool throws).
    std::shared_ptr<spdlog::details::thread_pool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
};

// Writes one line to the dumper (nothing for null data or a closed log).
void WriteAgentLog(CLogDumper& dumper, const char* data, uint32_t length);

// text with every occurrence of mask (left to right, no overlap) replaced by
// "xxx"; an empty mask leaves text unchanged.
std::string MaskText(const std::string& text, const std::string& mask);
