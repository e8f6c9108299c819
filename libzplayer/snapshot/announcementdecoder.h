// Announcement pictures: the decode thread of an announcement service, its
// task queue, and the decoding of one stored frame (a single picture or a
// group of pictures up to the event's frame) into the service's one picture
// buffer, a top-down 32-bit BGRA bitmap of at most 256 x 256 pixels whose
// width is a multiple of 32.
#pragma once

#include "core/media/wendix_records.h"
#include "core/utils/log_utils.h"
#include "player/codec/ffmpeg_codec.h"
#include "snapshot/swvideodecodercontext.h"

#include <zplayer/playerframeinfo.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SwsContext;

namespace zplayer {

// The thumbnail of a w x h picture: both sides scaled by one factor to fit
// 256 x 256 when either reaches 256 (the height then raised to a multiple of
// 32), the width always raised to a multiple of 32.
void AnnouncementThumbnailSize(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight);

// Hardware decoding asked for by the most recent request.
struct AnnouncementHwPreference {
    int32_t kind = 0;
    std::string deviceName;
    int64_t device = 0;
};

// One decode thread fed by a queue of tasks; a task gets 0 to run, or the
// code to give up with (0xD1000007 once stopping).
class CAnnouncementDecodeQueue {
public:
    using Task = std::function<void(long)>;

    explicit CAnnouncementDecodeQueue(const CLogger1& log);
    ~CAnnouncementDecodeQueue() { Stop(); }
    CAnnouncementDecodeQueue(const CAnnouncementDecodeQueue&) = delete;
    CAnnouncementDecodeQueue& operator=(const CAnnouncementDecodeQueue&) = delete;

    // False when the thread cannot be started.
    bool Start();
    // 0, or ZCOM_E_ABORT when stopped or without a thread.
    int32_t Enqueue(Task task);
    // Queued tasks get ZCOM_E_ABORT before the thread ends; joins it. Called
    // on the decode thread itself (its last task let the owner go), it lets
    // the thread finish on its own: the state it uses outlives this object.
    void Stop();

    // Guards the queue, the stopped flag, and what the owner keeps with it
    // (its pending requests, the picture buffer's size).
    std::mutex& Mutex() { return m_state->mutex; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopped = false;
        bool running = false;
    };
    static void Run(const std::shared_ptr<State>& state);

    CLogger1 m_log;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The decoders, the scaler and the picture buffer; used by the decode thread
// only, except that the buffer's address and size may be read under the
// queue mutex, which every enlargement holds.
class CAnnouncementDecoder {
public:
    CAnnouncementDecoder(const CLogger1& log, bool hevcAllowed, std::mutex& bufferMutex);
    ~CAnnouncementDecoder();
    CAnnouncementDecoder(const CAnnouncementDecoder&) = delete;
    CAnnouncementDecoder& operator=(const CAnnouncementDecoder&) = delete;

    // A single picture: `info` describes `size` stored bytes. 0, or a
    // failure code (the buffer keeps its previous picture).
    int32_t DecodePicture(const MediaFrameInfo& info, const uint8_t* payload, size_t size);
    // A group of `size` stored bytes; the picture kept is the latest one
    // shown at or before `instantMs`. 0; 1 when no picture comes out; else a
    // failure code.
    int32_t DecodeGroup(const wendix::GOPHeaderInfo& header, const uint8_t* payload, size_t size,
                        const AnnouncementHwPreference& hw, int64_t instantMs, const std::string& host);

    // The buffer (read under the queue mutex off the decode thread).
    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

private:
    int32_t ConvertToBitmap(const AVFrame* picture);
    int32_t GroupPictureToBitmap(AVFrame* picture);
    void CloseGroupDecoder();

    CLogger1 m_log;
    bool m_hevcAllowed;
    std::mutex& m_bufferMutex;
    std::vector<uint8_t> m_buffer;
    ffmpeg::SwVideoDecoderContext m_picture;
    AVFrame* m_destination = nullptr;
    SwsContext* m_scaler = nullptr;
    ffmpeg::VideoDecoderContext m_group;
    int32_t m_groupWidth = 0;
    int32_t m_groupHeight = 0;
};

} // namespace zplayer
