// Export benchmark: a recording of the simulator (1080p25 H.264 with two
// B-frames and AAC, ten minutes by default) exported through libzplayer.so,
// loaded with dlopen as a host does (class-table row 11, source type 205),
// by copy to MP4 beside "ffmpeg -i CLIP -c copy", re-encoded (30009 at
// 1920 x 1080, 30002 = 1 and 0) beside "ffmpeg -i CLIP -c:v libx264" with the
// same thread count, and watermarked. CLIP is the simulator's own clip of
// that camera (its cached H.264 and AAC streams) put into an MP4 file, so
// both sides read the same pictures. Built, not run by CI.
//
//   export_bench [seconds]      (default 600)
//
// Needs ORV_BINARY_DIR (the build folder) for bin/libzplayer.so.
// Per row: wall time, times real time, CPU seconds (the engine: this
// process; ffmpeg: the program), peak RSS (the engine: VmHWM, reset before
// each row, beside VmRSS at its start; ffmpeg: the program's, read by
// /usr/bin/time), output bytes and video frames (ffprobe).
#include "SimulatorFixture.h"
#include "host_engine_loader.h"

#include <zplayer/exporterinterfaces.h>
#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

using namespace zplayer;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string Shell(const std::string& command)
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

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// Sets the peak resident size back to the current one, so each row shows its
// own peak.
void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Video frames of a file, by ffprobe's packet count.
long Frames(const std::string& path)
{
    const std::string out = Shell("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                  "stream=nb_read_packets -of csv=p=0 '" + path + "' 2>/dev/null");
    return out.empty() ? -1 : std::atol(out.c_str());
}

struct Row {
    std::string name;
    double wall = 0;
    double cpu = 0;
    long peakKb = 0;
    long startKb = -1; // the engine rows: resident size when the export started
    uint64_t bytes = 0;
    long frames = 0;
    std::string note;
};

// Events of one export: the end and its code.
class Sink final : public IQMediaEvent {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == IQMediaEvent::kIid || *iid == IID_IQUnknown) {
            *out = static_cast<IQMediaEvent*>(this);
            AddRef();
            return 0;
        }
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        std::lock_guard lock(m);
        if (id == MEDIA_EVENT_EXPORT_ERROR && data)
            error = static_cast<uint32_t>(static_cast<const ExportErrorEventData*>(data)->result);
        if (id == MEDIA_EVENT_EXPORT_COMPLETE)
            complete = true;
        if (id == MEDIA_EVENT_EXPORT_ERROR || id == MEDIA_EVENT_EXPORT_COMPLETE) {
            ended = true;
            cv.notify_all();
        }
        return 0;
    }
    bool WaitEnd(int seconds)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended; });
    }

    std::atomic<uint32_t> refs{0};
    std::mutex m;
    std::condition_variable cv;
    uint32_t error = 0;
    bool complete = false;
    bool ended = false;
};

struct Setup {
    PFN_ZPlayerCreateInstance create = nullptr;
    std::string sid;
    int port = 0;
    int64_t begin = 0;
    int64_t end = 0;
    int seconds = 0;
};

void SetText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// One export of the range into folder/baseName.mp4. forceThreads < 0: no
// re-encoding asked for. waitMs > 0: how long the export waits for the
// server's stream (settings 30005 and 20201's read time), else the defaults.
Row Export(const Setup& s, const std::string& name, const std::string& folder, const std::string& baseName,
           int forceThreads, bool watermark, uint32_t waitMs = 0)
{
    Row row;
    row.name = name;
    PlaybackMediaSourceInfo r{};
    r.type = 205;
    r.authType = 2;
    SetText(r.authToken, sizeof r.authToken, s.sid);
    SetText(r.credentials, sizeof r.credentials, "admin:admin");
    SetText(r.host, sizeof r.host, "127.0.0.1");
    r.port = static_cast<uint16_t>(s.port);
    SetText(r.channelId, sizeof r.channelId, "1");
    r.dataType = 1;
    r.beginTime = s.begin;
    r.endTime = s.end;

    IQMediaExporter* exporter = nullptr;
    IQPropertyStore* store = nullptr;
    Sink sink;
    char code[48];
    if (const ZRESULT made = s.create(&CLSID_MediaExporter, &IID_IQMediaExporter, reinterpret_cast<void**>(&exporter));
        made != 0) {
        std::snprintf(code, sizeof code, "no exporter 0x%08X", unsigned(made));
        row.note = code;
        return row;
    }
    if (exporter->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&store)) != 0) {
        exporter->Release();
        row.note = "no property store";
        return row;
    }
    MediaFileInfo file{};
    file.fileFormat = MFF_MP4;
    file.videoFormat = MFVF_H264;
    file.audioFormat = MFAF_AAC;
    file.watermark = watermark ? 1 : 0;
    SetText(file.folder, sizeof file.folder, folder);
    SetText(file.baseName, sizeof file.baseName, baseName);
    const uint64_t reserve = 1 << 20;
    ZRESULT hr = exporter->SetMediaSource(&r, sizeof r);
    if (hr == 0)
        hr = exporter->SetMediaFileInfo(&file);
    if (hr == 0)
        hr = exporter->SetEvent(&sink);
    if (hr == 0)
        hr = store->SetValue(MP_PROP_EXPORT_MINIMUM_DISK_SPACE, &reserve, 8);
    if (hr == 0 && waitMs > 0) {
        const uint32_t timeouts[2] = {60000, waitMs};
        hr = store->SetValue(MP_PROP_EXPORT_GET_STREAM_TIMEOUT, &waitMs, 4);
        if (hr == 0)
            hr = store->SetValue(MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT, timeouts, 8);
    }
    if (hr == 0 && forceThreads >= 0) {
        const uint8_t on = 1;
        const uint32_t width = 1920, height = 1080, threads = uint32_t(forceThreads);
        hr = store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE, &on, 1);
        if (hr == 0)
            hr = store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH, &width, 4);
        if (hr == 0)
            hr = store->SetValue(MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT, &height, 4);
        if (hr == 0)
            hr = store->SetValue(MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT, &threads, 4);
    }
    if (hr != 0) {
        std::snprintf(code, sizeof code, "set-up 0x%08X", unsigned(hr));
        row.note = code;
    } else {
        ResetPeakRss();
        row.startKb = StatusKb("VmRSS");
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        hr = exporter->Start();
        // Far above any real speed: a stalled export is reported, not waited for.
        const bool ended = hr == 0 && sink.WaitEnd(std::max(120, s.seconds * 30));
        row.wall = std::chrono::duration<double>(Clock::now() - t0).count();
        row.cpu = CpuSeconds() - cpu0;
        row.peakKb = StatusKb("VmHWM");
        if (hr != 0) {
            std::snprintf(code, sizeof code, "Start 0x%08X", unsigned(hr));
            row.note = code;
        } else if (!ended) {
            row.note = "no end event in time";
        } else if (!sink.complete) {
            std::snprintf(code, sizeof code, "error 0x%08X", unsigned(sink.error));
            row.note = code;
        }
    }
    exporter->Stop();
    store->Release();
    exporter->Release();
    const std::string path = folder + "/" + baseName + ".mp4";
    std::error_code ec;
    row.bytes = fs::file_size(path, ec);
    if (ec)
        row.bytes = 0;
    row.frames = ec ? 0 : Frames(path);
    return row;
}

// Runs a program, waits for it and reads its resource use.
Row Program(const std::string& name, const std::vector<std::string>& args, const std::string& output)
{
    Row row;
    row.name = name;
    // GNU time reads the peak of a child it forks itself: a child of this
    // process would report this process's peak (kept across exec).
    const std::string peakFile = output + ".peak";
    std::vector<std::string> all{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        row.note = "cannot start /usr/bin/time";
        return row;
    }
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    row.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    row.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    row.peakKb = -1;
    {
        std::ifstream in(peakFile);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty())
                last = line;
        if (!last.empty())
            row.peakKb = std::atol(last.c_str());
    }
    fs::remove(peakFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        row.note = "failed";
    std::error_code ec;
    row.bytes = fs::file_size(output, ec);
    if (ec)
        row.bytes = 0;
    row.frames = ec ? 0 : Frames(output);
    return row;
}

void Print(const Row& r, int seconds)
{
    char start[32] = "-";
    if (r.startKb >= 0)
        std::snprintf(start, sizeof start, "%.1f", r.startKb / 1024.0);
    std::printf("%-34s %8.2f %8.2f %8.2f %9.1f %9s %12llu %7ld  %s\n", r.name.c_str(), r.wall,
                r.wall > 0 ? seconds / r.wall : 0.0, r.cpu, r.peakKb / 1024.0, start,
                static_cast<unsigned long long>(r.bytes), r.frames, r.note.c_str());
    std::fflush(stdout);
}

std::string WriteScenario(const std::string& folder, int64_t t0, int seconds)
{
    const std::string text = R"({"name": "export-bench", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [{"channel": 1, "name": "Gate", "live_type": 101, "audio": "aac",
        "recordings": [[)" + std::to_string(t0) + R"(, 0]],
        "streams": [{"index": 0, "codec": "h264", "width": 1920, "height": 1080, "fps": 25, "gop": 50,
                     "seconds": )" + std::to_string(seconds) + R"(, "bframes": 2}]}]}]})";
    const std::string path = folder + "/scenario.json";
    std::ofstream(path) << text;
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    if (seconds < 2 || seconds > 3600) {
        std::fprintf(stderr, "usage: %s [seconds 2..3600]\n", argv[0]);
        return 2;
    }
    const char* bin = std::getenv("ORV_BINARY_DIR");
    if (!bin) {
        std::fprintf(stderr, "export_bench: set ORV_BINARY_DIR to the build folder\n");
        return 2;
    }
    const std::string work = (fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()))).string();
    const std::string cache = work + "/media-cache";
    const std::string out = work + "/out";
    fs::create_directories(cache);
    fs::create_directories(out);
    // The simulator keeps its clips here, where the ffmpeg rows find them.
    ::setenv("ORVSIM_CACHE", cache.c_str(), 1);

    // The recording began a minute before the range, which ends a minute ago.
    const int64_t t0 = NowMs() / 1000 * 1000 - (int64_t(seconds) + 120) * 1000;
    Setup s;
    s.seconds = seconds;
    s.begin = t0 + 60000;
    s.end = s.begin + int64_t(seconds) * 1000;

    int rc = 0;
    {
        std::unique_ptr<orvsim::Simulator> sim;
        try {
            sim = orvsim::Simulator::start(WriteScenario(work, t0, seconds));
            s.sid = orvsim::adminSessionId(sim->httpPort());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export_bench: simulator: %s\n", e.what());
            fs::remove_all(work);
            return 1;
        }
        s.port = sim->httpPort();
        void* library = nullptr;
        IQMediaService* service = nullptr;
        const std::string failed = hosttest::OpenEngine(&library, &s.create, &service);
        if (!failed.empty()) {
            std::fprintf(stderr, "export_bench: %s\n", failed.c_str());
            fs::remove_all(work);
            return 1;
        }

        // A short export first: the simulator makes its clip on first use,
        // which is not the engine's time (minutes for ten of 1080p: the
        // export waits up to half an hour for the stream).
        std::printf("export_bench: %d s of 1080p25 H.264 (2 B-frames, GOP 50) + AAC; making the clip...\n", seconds);
        std::fflush(stdout);
        {
            Setup warm = s;
            warm.end = warm.begin + 2000;
            const Row w = Export(warm, "warm-up", out, "warmup", -1, false, 30u * 60u * 1000u);
            if (!w.note.empty()) {
                std::fprintf(stderr, "export_bench: warm-up export failed: %s\n", w.note.c_str());
                rc = 1;
            }
        }

        // The ffmpeg side's input: the simulator's streams in an MP4 file.
        std::string h264, aac;
        for (const auto& e : fs::directory_iterator(cache)) {
            const std::string n = e.path().filename().string();
            if (n[0] == '.')
                continue;
            if (n.starts_with("h264_1920x1080") && e.path().extension() == ".h264")
                h264 = e.path().string();
            if (n.starts_with("aac_") && e.path().extension() == ".aac")
                aac = e.path().string();
        }
        const std::string clip = work + "/clip.mp4";
        if (rc == 0 && (h264.empty() || aac.empty())) {
            std::fprintf(stderr, "export_bench: the simulator's clip is not in %s\n", cache.c_str());
            rc = 1;
        }
        if (rc == 0) {
            const Row made = Program("clip", {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                              "-fflags", "+genpts", "-r", "25", "-i", h264, "-i", aac,
                                              "-map", "0:v", "-map", "1:a", "-c", "copy", "-t",
                                              std::to_string(seconds), clip},
                                     clip);
            if (!made.note.empty()) {
                std::fprintf(stderr, "export_bench: making %s failed\n", clip.c_str());
                rc = 1;
            } else {
                std::printf("clip: %s, %llu bytes, %ld frames\n", clip.c_str(),
                            static_cast<unsigned long long>(made.bytes), made.frames);
            }
        }

        if (rc == 0) {
            std::printf("\n%-34s %8s %8s %8s %9s %9s %12s %7s\n", "row", "wall s", "x real", "CPU s", "peak MiB",
                        "start MiB", "bytes", "frames");
            const auto ff = [&](const std::string& name, std::vector<std::string> tail, const std::string& o) {
                std::vector<std::string> a{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i",
                                           clip};
                a.insert(a.end(), tail.begin(), tail.end());
                a.push_back(o);
                Print(Program(name, a, o), seconds);
            };
            Print(Export(s, "engine copy -> MP4", out, "copy", -1, false), seconds);
            ff("ffmpeg -c copy", {"-c", "copy"}, out + "/ffcopy.mp4");
            for (int threads : {1, 0}) {
                const std::string t = std::to_string(threads);
                Print(Export(s, "engine re-encode 1080p threads " + t, out, "enc" + t, threads, false), seconds);
                ff("ffmpeg -c:v libx264 -threads " + t,
                   {"-c:v", "libx264", "-threads", t, "-s", "1920x1080", "-c:a", "copy"},
                   out + "/ffenc" + t + ".mp4");
            }
            Print(Export(s, "engine copy + watermark -> MP4", out, "wm", -1, true), seconds);
            std::printf("\nx real = %d s / wall; engine: CPU and peak of this process (VmHWM, reset per row; "
                        "start = VmRSS when the export began); ffmpeg: of the ffmpeg program (GNU time)\n",
                        seconds);
        }
        service->Release();
        // The engine's threads are gone with the service; the library stays
        // loaded to the end, as a host's does.
    }
    fs::remove_all(work);
    return rc;
}
