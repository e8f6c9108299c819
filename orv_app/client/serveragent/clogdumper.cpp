#include "clogdumper.h"

#include "LogRedaction.h"
#include "PrivateFiles.h"
#include "cresttxrx.h"

#include <QDir>
#include <QString>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/registry.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxFileSize = 5242880;
constexpr std::size_t kMaxFiles = 3;

std::mutex& openMutex()
{
    static std::mutex m;
    return m;
}

// How many dumpers share the logger of each name (under openMutex): the last
// one to go closes the file.
std::unordered_map<std::string, int>& openCounts()
{
    static std::unordered_map<std::string, int> counts;
    return counts;
}

std::shared_ptr<spdlog::details::thread_pool> sharedPool()
{
    auto pool = spdlog::thread_pool();
    if (!pool) {
        // The client's log set-up normally made one already.
        spdlog::init_thread_pool(8192, 1);
        pool = spdlog::thread_pool();
    }
    return pool;
}

void applySettings(spdlog::logger& logger)
{
    logger.set_level(spdlog::level::debug);
    logger.flush_on(spdlog::level::warn);
    logger.set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%C/%m/%d %H:%M:%S.%e] %v", spdlog::pattern_time_type::local, std::string("\r\n")));
}

void replaceAll(std::string& line, const std::string& needle)
{
    if (needle.empty())
        return;
    std::size_t pos = 0;
    while ((pos = line.find(needle, pos)) != std::string::npos) {
        line.replace(pos, needle.size(), "xxx");
        pos += 3;
    }
}

} // namespace

CLogDumper::~CLogDumper()
{
    if (!m_logger)
        return;
    bool last = true;
    {
        std::lock_guard<std::mutex> lock(openMutex());
        auto& counts = openCounts();
        const auto it = counts.find(m_name);
        if (it != counts.end() && --it->second > 0)
            last = false;
        else if (it != counts.end())
            counts.erase(it);
        if (last)
            spdlog::drop(m_name);
    }
    if (!last) {
        m_logger.reset();
        return;
    }
    // The log thread holds the logger while it writes the lines queued so far
    // and the flush queued here. Wait (bounded) until it has let go, then flush
    // the file on this thread under the file's own lock, so that the file is
    // complete and closed here rather than on the log thread.
    try {
        m_logger->flush();
    } catch (const std::exception& e) {
        // Not from a destructor: the file is still flushed below.
        std::cout << "log " << m_name << ": " << e.what() << std::endl;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_logger.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const auto& sink : m_logger->sinks())
        sink->flush();
    m_logger.reset();
}

uint32_t CLogDumper::open(const std::wstring& folder, const char* name)
{
    if (folder.empty() || !name || !*name)
        return 0xD2402101;
    m_name = name;
    m_enabled = true;
    if (m_opened)
        return 0;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char file[512];
    const int n = std::snprintf(file, sizeof file, "%s_%u%02u%02u_%02u%02u%02u.txt", name,
                                static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                                static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                                static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof file)
        return 0xD2402202;
    const QString path =
        QDir::toNativeSeparators(QStringLiteral("%1/%2").arg(QString::fromStdWString(folder), QString::fromUtf8(file)));

    std::lock_guard<std::mutex> lock(openMutex());
    try {
        std::shared_ptr<spdlog::logger> logger = spdlog::get(m_name);
        if (!logger) {
            // Whole server replies: every file of the dump is owner-only.
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                path.toStdString(), kMaxFileSize, kMaxFiles, false, orv::privatefiles::fileHandlers());
            logger = std::make_shared<spdlog::async_logger>(m_name, std::move(sink), sharedPool(),
                                                            spdlog::async_overflow_policy::block);
            spdlog::register_logger(logger);
            m_filePath = path.toStdString();
        } else {
            // Another agent opened a log of this name: both share its file.
            for (auto& s : logger->sinks()) {
                if (auto r = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(s))
                    m_filePath = r->filename();
            }
        }
        applySettings(*logger);
        m_pool = sharedPool();
        m_logger = std::move(logger);
        ++openCounts()[m_name];
    } catch (const spdlog::spdlog_ex& e) {
        std::cout << "spdlog init failed: " << e.what() << std::endl;
        m_logger.reset();
        return 0xD2402200;
    }
    m_opened = true;
    return 0;
}

bool CLogDumper::IsOpen() const
{
    return m_logger != nullptr;
}

std::string CLogDumper::filePath() const
{
    return m_filePath;
}

void CLogDumper::SetMaskText(const char* text)
{
    std::string raw = text ? text : "";
    std::string encoded;
    CRestTXRX::UrlEncode(raw, encoded);
    std::lock_guard<std::mutex> lock(m_maskMutex);
    m_maskText = std::move(raw);
    m_maskEncoded = encoded == m_maskText ? std::string() : std::move(encoded);
}

void CLogDumper::write(const char* data, uint32_t length)
{
    if (!data || !m_logger || !m_enabled)
        return;
    std::string line;
    if (!redactSensitiveText(data, length, line))
        line.assign(data, length);
    std::string mask, encoded;
    {
        std::lock_guard<std::mutex> lock(m_maskMutex);
        mask = m_maskText;
        encoded = m_maskEncoded;
    }
    // The longer form first, so that a raw credential inside its encoded form
    // cannot leave encoded fragments behind.
    if (encoded.size() > mask.size()) {
        replaceAll(line, encoded);
        replaceAll(line, mask);
    } else {
        replaceAll(line, mask);
        replaceAll(line, encoded);
    }
    m_logger->debug("{}", line);
}

void CLogDumper::flush()
{
    if (m_logger)
        m_logger->flush();
}

void WriteAgentLog(CLogDumper& dumper, const char* data, uint32_t length)
{
    dumper.write(data, length);
}

std::string MaskText(const std::string& text, const std::string& mask)
{
    if (mask.empty())
        return text;
    std::string out = text;
    replaceAll(out, mask);
    return out;
}
