// Test support of the player side: media files made with the ffmpeg program
// (cached in the build tree), an elementary-stream reader that turns them into
// MediaFrames, and a file stream player built on CMediaStreamPlayerBase.
#pragma once

#include "engine_test_support.h"
#include "mediaformats.h"
#include "mediaframe.h"
#include "mediastreamplayerbase.h"

#include <zcom/result_codes.h>
#include <zplayer/mediasourceinfo.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace playertest {

// Path of a media file made once with `ffmpeg <args> <file>`.
inline std::string MediaFile(const std::string& name, const std::string& args)
{
    // Without the variable the cache falls back to /tmp, where the files outlast the build tree.
    const char* bin = std::getenv("ORV_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "test-media";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    // A cached file is reused by name alone. Whoever changes the arguments of a caller must also
    // change the name, or old files stay in use.
    if (!std::filesystem::exists(file)) {
        // The process id keeps test programs that run at the same time apart. Each writes its own
        // partial file and renames it within the same directory, so no one opens a half-written
        // file under the final name.
        const std::filesystem::path partial = dir / (name + ".part." + std::to_string(::getpid()));
        // The format has to be given explicitly, as ffmpeg cannot derive it from a name that ends
        // in a process id. Any extension other than .h265 selects h264.
        const std::string command = "ffmpeg -v error -y " + args + " -f " +
                                    (file.extension() == ".h265" ? std::string("hevc") : std::string("h264")) + " '" +
                                    partial.string() + "'";
        // A failed run gives an empty path and leaves nothing under the final name, so the next
        // call tries again.
        if (std::system(command.c_str()) != 0)
            return {};
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

inline std::string H264File(int width = 640, int height = 360, int gop = 10, double seconds = 2.0)
{
    // Each parameter goes into the name because the cache knows nothing else. The length is
    // written in tenths of a second, so the defaults give h264_640x360_g10_20.h264.
    const std::string name = "h264_" + std::to_string(width) + "x" + std::to_string(height) + "_g" +
                             std::to_string(gop) + "_" + std::to_string(static_cast<int>(seconds * 10)) + ".h264";
    return MediaFile(name, "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":rate=25 -t " + std::to_string(seconds) + " -c:v libx264 -preset veryfast -g " +
                               std::to_string(gop) + " -bsf:v h264_mp4toannexb");
}

inline std::string H265File()
{
    return MediaFile("h265_640x360.h265",
                     "-f lavfi -i testsrc2=size=640x360:rate=25 -t 1 -c:v libx265 -x265-params log-level=error -g 10");
}

// Reads an elementary stream into frames as a connection would produce them.
inline std::vector<zplayer::MediaFrame> LoadFrames(const std::string& path, int64_t firstTime = 1700000000000LL)
{
    std::vector<zplayer::MediaFrame> frames;
    AVFormatContext* input = nullptr;
    // An input that cannot be opened gives an empty list, not an error, so a test should check
    // that it received frames.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(input, nullptr);
    // Only the first stream is looked at, which is enough for an elementary stream with a single
    // video track.
    const AVCodecParameters* par = input->streams[0]->codecpar;
    AVPacket* packet = av_packet_alloc();
    int index = 0;
    while (av_read_frame(input, packet) >= 0) {
        zplayer::MediaFrameInfo info;
        info.kind = zplayer::MEDIA_KIND_VIDEO;
        info.mediaType = info.inputMediaType = zplayer::MediaTypeFromAVCodecId(par->codec_id);
        info.codecId = par->codec_id;
        info.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        // The step of 40 ms matches the 25 pictures per second of the generated files: the fourth
        // frame is at firstTime + 120. Times come from the reading order, as a raw stream carries
        // no reliable ones.
        info.timestamp = firstTime + 40LL * index++;
        info.payloadSize = packet->size;
        info.width = par->width;
        info.height = par->height;
        zplayer::MediaFrame frame;
        // The frame must hold its own copy of the bytes, because the packet is emptied right
        // afterwards and used again for the next read.
        if (frame.Assign(info, packet->data) == 0)
            frames.push_back(std::move(frame));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return frames;
}

inline zplayer::VideoSampleInfo RecordOf(const zplayer::MediaFrame& frame)
{
    // This copies the leading bytes of the frame info, so it relies on that type beginning with
    // the same layout as VideoSampleInfo. A field inserted in only one of them would shift the
    // values without a compile error.
    zplayer::VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &frame.info, sizeof record);
    return record;
}

// A standard-file stream player that decodes an elementary stream as fast as
// it can on its own thread.
class TestFileStreamPlayer : public zplayer::CMediaStreamPlayerBase,
                             public std::enable_shared_from_this<TestFileStreamPlayer> {
public:
    // The counter is raised before use, so the first player gets number 1.
    explicit TestFileStreamPlayer(uint32_t owner) : CMediaStreamPlayerBase("msp.test", owner, ++Counter())
    {
        Live().push_back(this);
    }
    // The thread works on members of this object and must have ended before they are destroyed.
    // Destroying a joinable std::thread would also terminate the program.
    ~TestFileStreamPlayer() override { StopThread(); }
    static std::atomic<uint32_t>& Counter()
    {
        // A static local of an inline function is one object for the whole program, even when
        // several test sources include this header.
        static std::atomic<uint32_t> c{0};
        return c;
    }
    static std::vector<TestFileStreamPlayer*>& Live()
    {
        static std::vector<TestFileStreamPlayer*> v;
        return v;
    }

    const char* GetName() override { return "test file"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == zplayer::MEDIA_SOURCE_STD_FILE; }
    ZRESULT SetMediaSource(const void* info, uint64_t size) override
    {
        // A larger block is accepted, but only the size of the file record is read from it.
        if (!info || size < sizeof m_source)
            return ZCOM_E_INVALIDARG;
        // This comes before the state check, so setting the same source again is harmless during
        // playback. The record starts zeroed, so an all-zero one also counts as unchanged.
        if (std::memcmp(info, &m_source, sizeof m_source) == 0)
            return ZCOM_S_FALSE;
        // A different source needs a full Stop first, since a paused player is refused too.
        if (m_streamPlayState != zplayer::STREAM_STOPPED)
            return ZCOM_E_FAIL;
        std::memcpy(&m_source, info, sizeof m_source);
        return ZCOM_S_OK;
    }
    const void* GetMediaSource() override { return &m_source; }
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override
    {
        if (!size)
            return ZCOM_E_POINTER;
        // Callers first pass a null buffer to learn the size, then call again with enough room. If
        // the room is too small, the size is left as the caller set it.
        if (!buffer) {
            *size = sizeof m_source;
            return ZCOM_S_OK;
        }
        if (*size < sizeof m_source)
            return ZCOM_E_BUFFER_TOO_SMALL;
        std::memcpy(buffer, &m_source, sizeof m_source);
        *size = sizeof m_source;
        return ZCOM_S_OK;
    }
    uint32_t GetMediaSourceSize() override { return sizeof m_source; }
    int32_t GetMediaSourceType() override { return m_source.type; }
    ZRESULT Play(int64_t) override
    {
        // The state stays at playing after the last frame, so replaying a finished file needs Stop
        // or Pause first.
        if (m_streamPlayState == zplayer::STREAM_PLAYING)
            return ZCOM_S_FALSE;
        StopThread();
        m_streamPlayState = zplayer::STREAM_PLAYING;
        // The flag must be cleared after StopThread, which sets it, and before the new thread
        // starts, or Run would leave its loop at the first frame.
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
        return ZCOM_S_OK;
    }
    ZRESULT Pause() override
    {
        // The thread ends instead of waiting, so a later Play decodes the file from its first
        // frame again.
        StopThread();
        m_streamPlayState = zplayer::STREAM_PAUSED;
        return ZCOM_S_OK;
    }
    ZRESULT Stop() override
    {
        StopThread();
        m_streamPlayState = zplayer::STREAM_STOPPED;
        // Each call counts, including one on a player that is already stopped.
        ++stopCalls;
        return ZCOM_S_OK;
    }
    ZRESULT Flush() override { return ZCOM_S_FALSE; }
    ZRESULT EnableTimeControl(bool enable, int64_t) override
    {
        // This and the setters below only record the value and answer S_FALSE when nothing
        // changes. Run does not consult them, so decoding goes on at full speed.
        if (m_timeControlEnabled == enable)
            return ZCOM_S_FALSE;
        m_timeControlEnabled = enable;
        return ZCOM_S_OK;
    }
    ZRESULT SetRate(float rate, int64_t) override
    {
        if (m_rate == rate)
            return ZCOM_S_FALSE;
        m_rate = rate;
        return ZCOM_S_OK;
    }
    ZRESULT Seek(int64_t position, int64_t) override
    {
        if (position < 0)
            return ZCOM_E_INVALIDARG;
        // The position is stored only, and Run still starts at the first frame.
        m_seekPosition = position;
        return ZCOM_S_OK;
    }
    ZRESULT SetDirection(int32_t direction, int64_t) override
    {
        if (m_direction == direction)
            return ZCOM_S_FALSE;
        m_direction = direction;
        return ZCOM_S_OK;
    }
    ZRESULT Step(uint32_t) override { return ZCOM_E_NOTSUPPORTED; }
    int32_t GetStatus() override { return 0; }
    ZRESULT CopyStatusBlock(void* block) override
    {
        // The caller must provide at least 260 bytes. The first four receive the status 200 and
        // the rest is zero.
        std::memset(block, 0, 260);
        const uint32_t ok = 200;
        std::memcpy(block, &ok, 4);
        return ZCOM_S_OK;
    }
    int32_t GetReturnCode() override { return 0; }
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t) override
    {
        if (m_framePlaybackMode == mode)
            return ZCOM_S_FALSE;
        m_framePlaybackMode = mode;
        return ZCOM_S_OK;
    }

    bool EventIsDetached()
    {
        std::lock_guard lock(m_eventLock);
        // A detached player points to a shared null event object instead of a null pointer, which
        // is why ReportStatus can call through m_event without a check.
        return m_event == zplayer::GetNullMediaStreamPlayerEvent();
    }
    // Reports a status change the way a connection would.
    void ReportStatus(int32_t status)
    {
        // The lock is held for the whole callback, so code that replaces the event under the same
        // lock waits until the handler has returned.
        std::lock_guard lock(m_eventLock);
        m_event->OnStatusChanged(this, status, 0);
    }

    // These are atomic because the decoding thread writes the first two while a test polls them
    // from its own thread.
    std::atomic<int> decodedFrames{0};
    // Play does not reset this, so after a second Play it no longer tells whether the current run
    // has ended.
    std::atomic<bool> finished{false};
    std::atomic<int> stopCalls{0};

private:
    void Run()
    {
        ReportStatus(zplayer::MEDIA_STREAM_CONNECTED);
        // The path field may be filled to its last byte without a terminator, so its length is
        // bounded by the field size.
        const std::string path(m_source.path, strnlen(m_source.path, sizeof m_source.path));
        // The whole file is read before the first frame is decoded, so a stop request during
        // loading takes effect only afterwards.
        std::vector<zplayer::MediaFrame> frames = LoadFrames(path);
        ffmpeg::VideoDecoderContext context;
        for (const zplayer::MediaFrame& frame : frames) {
            if (m_stop)
                break;
            zplayer::IQMediaSample* sample = nullptr;
            const zplayer::VideoSampleInfo record = RecordOf(frame);
            // Decoding can succeed without giving a picture yet, so both the result and the
            // pointer are checked.
            if (ZSUCCEEDED(DecodeVideo(&context, &frame, &record, &sample)) && sample) {
                ++decodedFrames;
                DeliverVideoSample(sample);
                // DecodeVideo hands over a reference, which is given back once the sample has been
                // delivered.
                sample->Release();
            }
        }
        FireReachEndOfFile();
        // This is set after the end-of-file event, so a test that sees it true knows that the
        // event call has returned. It is also reached when a stop request ends the loop early.
        finished = true;
    }
    void StopThread()
    {
        // The flag must be set before the join, otherwise the caller would wait for the whole
        // file. Handlers called from Run must not lead here, since a thread cannot join itself.
        m_stop = true;
        // Without a running thread there is nothing to join, which makes repeated calls and the
        // one from the destructor harmless.
        if (m_thread.joinable())
            m_thread.join();
    }

    // SetMediaSource compares this byte by byte, so it starts from a defined zero state.
    zplayer::FileMediaSourceInfo m_source{};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace playertest
