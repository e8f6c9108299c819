#include "playback/gopexportbuffer.h"

#include "core/media/groupfourcc.h"
#include "player/mediaformats.h"

#include <log4cplus/logger.h>

#include <chrono>
#include <cstring>

namespace zplayer {
namespace {

// A whole JPEG picture without the encrypted-region segment (APP10 "SDE0").
bool IsPlainJpeg(const uint8_t* p, size_t n)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    for (size_t i = 0; i + 8 <= n; ++i)
        if (p[i] == 0xFF && p[i + 1] == 0xEA && std::memcmp(p + i + 4, "SDE0", 4) == 0)
            return false;
    return true;
}

// Frame `i` of `e` in `form`. Cameras that do not encrypt still file their
// pictures under "zJPG", whose payload parser refuses a picture it cannot
// decrypt: a video frame of a JPEG group that fails so but is a plain JPEG
// picture is handed out as such. One that carries the encrypted-region
// segment stays refused, since its picture data would be noise.
int32_t ReadStoredGroupFrame(const CGOPMediaFrame& e, size_t i, MediaFrame& frame, int32_t form)
{
    const int32_t rc = e.ReadFrame(i, frame, form);
    if (rc == 0 || form != GOP_READ_DECODER || i >= e.IndexTable().size() || e.IndexTable()[i].kind != 0 ||
        !IsGroupJpegFourcc(e.Header().videoFourcc))
        return rc;
    // The maker form runs no parser: past its frame header and the codec
    // data lie the picture's bytes as stored.
    MediaFrame stored;
    if (e.ReadFrame(i, stored, GOP_READ_MAKER_FRAME) != 0)
        return rc;
    const size_t skip = sizeof(wendix::FrameHeader) + e.Header().codecDataSize;
    const uint32_t size = e.IndexTable()[i].size;
    if (!stored.packet.data || stored.packet.size < 0 || uint64_t(skip) + size > uint64_t(stored.packet.size) ||
        !IsPlainJpeg(stored.packet.data + skip, size))
        return rc;
    MediaFrameInfo info = e.VideoInfo();
    info.keyFrame = i == 0 ? 1u : 0u;
    info.timestamp = e.IndexTable()[i].presentationTime;
    info.payloadSize = static_cast<int32_t>(size);
    info.extensionSize = 0;
    info.mediaType = info.inputMediaType = 4104; // "QIVG", plain JPEG
    info.codecId = AVCodecIdFromMediaType(info.mediaType);
    return frame.Assign(info, stored.packet.data + skip) < 0 ? rc : 0;
}

// The evened times a frame carries rise in stored (decoding) order; a copy
// of a stream with B-frames needs each picture's own presentation time,
// the server's, which goes with the packet (ms).
int32_t ReadGroupFrame(const CGOPMediaFrame& e, size_t i, MediaFrame& frame, int32_t form)
{
    const int32_t rc = ReadStoredGroupFrame(e, i, frame, form);
    if (rc == 0 && form == GOP_READ_DECODER && i < e.IndexTable().size() && e.IndexTable()[i].kind == 0)
        frame.packet.pts = e.IndexTable()[i].recordedTime;
    return rc;
}

} // namespace

CGOPExportBuffer::CGOPExportBuffer() : logger_(log4cplus::Logger::getRoot(), 0)
{
    active_ = gops_.end();
}

CGOPExportBuffer::CGOPExportBuffer(const log4cplus::Logger& logger, uint32_t loggerId) : logger_(logger, loggerId)
{
    active_ = gops_.end();
}

void CGOPExportBuffer::Clear()
{
    std::lock_guard lock(mutex_);
    gops_.clear();
    active_ = gops_.end();
    buffered_ = 0;
    cv_.notify_all();
}

void CGOPExportBuffer::WakeReaders()
{
    // Under the lock: a reader between its stop test and its wait cannot miss it.
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

int64_t CGOPExportBuffer::NewestEndTime()
{
    std::lock_guard lock(mutex_);
    return gops_.empty() ? 0 : gops_.rbegin()->second->LastTime();
}

bool CGOPExportBuffer::FirstAudioInfo(int32_t* sampleRate, uint16_t* bitsPerSample, uint16_t* channels)
{
    std::lock_guard lock(mutex_);
    if (gops_.empty())
        return false;
    const wendix::GOPHeaderInfo& h = gops_.begin()->second->Header();
    if (h.noAudio != 0)
        return false;
    const uint16_t bits = static_cast<uint16_t>(h.bitsPerSample & 0xFFFFu);
    *sampleRate = static_cast<int32_t>(h.sampleRate);
    *bitsPerSample = bits ? bits : 16;
    *channels = static_cast<uint16_t>(h.channels & 0xFFFFu);
    return true;
}

void CGOPExportBuffer::SetByteLimit(uint64_t limit)
{
    std::lock_guard lock(mutex_);
    byteLimit_ = limit;
}

size_t CGOPExportBuffer::Count()
{
    std::lock_guard lock(mutex_);
    return gops_.size();
}

uint64_t CGOPExportBuffer::BufferedBytes()
{
    std::lock_guard lock(mutex_);
    return buffered_;
}

bool CGOPExportBuffer::Store(int64_t key, const std::shared_ptr<CGOPMediaFrame>& entry)
{
    const bool activeWasEnd = active_ == gops_.end();
    const auto [it, inserted] = gops_.emplace(key, entry);
    if (!inserted)
        return false;
    buffered_ += entry->Capacity();
    // Reading resumes at the new group when everything before was read.
    if (activeWasEnd)
        active_ = it;
    cv_.notify_one();
    return true;
}

bool CGOPExportBuffer::Insert(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full)
{
    std::lock_guard lock(mutex_);
    int64_t key = 0;
    if (!GOPv1Key(header, payload, &key))
        return false;
    if (buffered_ < byteLimit_ || gops_.size() < 10) {
        if (gops_.count(key))
            return true;
        auto entry = CGOPMediaFrame::Create(log4cplus::Logger::getRoot(), 0);
        if (!entry)
            return false;
        const int32_t rc = entry->CopySample(header, payload, true);
        if (rc < 0) {
            logger_.Error("failed to copy GOP frame data: 0x%08x", (unsigned)rc);
            return false;
        }
        return Store(key, entry);
    }
    const size_t read = static_cast<size_t>(std::distance(gops_.begin(), active_));
    if (read <= gops_.size() / 5) {
        logger_.Info("Buffer full, distance number %zd, queue size %zu", (ssize_t)read, gops_.size());
        if (full)
            *full = true;
        return true;
    }
    auto victim = gops_.begin();
    std::shared_ptr<CGOPMediaFrame> entry = victim->second;
    buffered_ -= std::min<uint64_t>(buffered_, entry->Capacity());
    gops_.erase(victim);
    if (gops_.count(key))
        return true;
    const int32_t rc = entry->CopySample(header, payload, true);
    if (rc < 0) {
        logger_.Error("failed to copy GOP frame data: 0x%08x", (unsigned)rc);
        return false;
    }
    return Store(key, entry);
}

bool CGOPExportBuffer::ReadNextFrame(MediaFrame& frame, int32_t form, bool& needMore, const std::atomic<bool>& stop)
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    auto hasData = [&] { return !gops_.empty() && active_ != gops_.end(); };
    while (!stop.load() && !hasData()) {
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    if (stop.load())
        return false;
    if (!hasData()) {
        needMore = true;
        return false;
    }
    CGOPMediaFrame& e = *active_->second;
    if (e.NextIndex() < e.IndexTable().size()) {
        const size_t i = e.NextIndex();
        e.SetNextIndex(i + 1);
        if (ReadGroupFrame(e, i, frame, form) == 0)
            return true;
    } else {
        logger_.Info("gop index: %lld, reach last video frame(%d %lld) in queue", (long long)e.FirstTime(),
                     (int)e.IndexTable().size(), (long long)e.LastTime());
    }
    ++active_;
    if (active_ != gops_.end() && !active_->second->IndexTable().empty()) {
        CGOPMediaFrame& next = *active_->second;
        logger_.Info("gop index: %lld, read index video frame", (long long)next.FirstTime());
        next.SetNextIndex(1);
        if (ReadGroupFrame(next, 0, frame, form) == 0) {
            if (buffered_ >= byteLimit_)
                needMore = static_cast<size_t>(std::distance(active_, gops_.end())) < gops_.size() / 2;
            return true;
        }
    }
    needMore = true;
    return false;
}

std::vector<int64_t> CGOPExportBuffer::ReadingGopVideoTimes()
{
    std::lock_guard lock(mutex_);
    std::vector<int64_t> times;
    if (active_ == gops_.end())
        return times;
    for (const CGOPMediaFrame::IndexItem& item : active_->second->IndexTable())
        if (item.kind == 0)
            times.push_back(item.recordedTime);
    return times;
}

} // namespace zplayer
