// The GOP entries and queues on arbitrary groups: the first byte picks the
// generation (and the still-being-written rule for v1), then the header, then
// the payload, whose size the header is made to announce, as the stream
// connections guarantee.
#include "playback/gopframequeue.h"
#include "player/mediaframe.h"

#include <log4cplus/logger.h>

#include <cstdint>
#include <cstring>
#include <memory>

using namespace zplayer;

namespace {

// Cuts one input into a fixed header and a heap payload, then drives the same group first through
// a single entry and next through the queues. An entry is read by index only after its CopySample
// succeeds, while the queues get the group either way. A v1 group also goes through the v2 queue
// by InsertGOPv1.
template <class H> bool Split(const uint8_t* data, size_t size, H* h, std::unique_ptr<uint8_t[]>* payload, size_t* n)
{
    if (size < sizeof(H))
        return false;
    std::memcpy(h, data, sizeof(H));
    *n = size - sizeof(H);
    // Sized to the payload exactly, so a read past its end leaves the allocation; an empty payload
    // still gets one byte.
    payload->reset(new uint8_t[*n ? *n : 1]);
    std::memcpy(payload->get(), data + sizeof(H), *n);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 picks the generation, bit 1 the v1 "now", bit 2 the CopySample flag: 5 means v1, a far
    // "now" and true.
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::unique_ptr<uint8_t[]> payload;
    size_t n = 0;
    MediaFrame frame;
    bool needMore = false, full = false;
    if (mode & 1) {
        wendix::GOPHeaderInfo h;
        if (!Split(data, size, &h, &payload, &n))
            return 0;
        // Must precede CopySample and the inserts, which receive no separate length.
        h.bufferSize = static_cast<uint32_t>(n);
        CGOPMediaFrame e(log4cplus::Logger::getRoot(), 0);
        // Either rule: "now" next to the group's times or long after them.
        int64_t last = 0;
        // The 64-bit sum cannot wrap. With codecDataSize 20 and videoCount 3, 56 bytes are needed
        // and the time is read at 44; otherwise last stays 0.
        if (h.videoCount > 0 && uint64_t(h.codecDataSize) + uint64_t(h.videoCount) * 12 <= n)
            std::memcpy(&last, payload.get() + h.codecDataSize + uint64_t(h.videoCount - 1) * 12, 8);
        const int64_t now = (mode & 2) ? last : INT64_MAX / 2;
        if (e.CopySample(h, payload.get(), (mode & 4) != 0, now) >= 0) {
            for (size_t i = 0; i < e.IndexTable().size(); ++i) {
                e.ReadFrame(i, frame, GOP_READ_DECODER);
                e.ReadFrame(i, frame, GOP_READ_MAKER_FRAME);
            }
            e.ReadVideoFramesBefore(last);
        }
        CGOPv1FrameQueue q1(log4cplus::Logger::getRoot(), 0, 202, 1 << 20);
        q1.Insert(h, payload.get(), &full);
        while (q1.ReadNextFrame(frame, needMore)) {
        }
        CGOPv2FrameQueue q2(CLogger1(log4cplus::Logger::getRoot(), 0), 202, 1 << 20);
        q2.InsertGOPv1(h, payload.get(), &full);
        while (q2.ReadNextFrame(frame, needMore)) {
        }
    } else {
        wendix::GOPHeaderInfoV2 h;
        if (!Split(data, size, &h, &payload, &n))
            return 0;
        h.payloadSize = static_cast<uint32_t>(n);
        CGOPMediaFrameV2 e;
        if (e.CopySample(h, payload.get(), (mode & 4) != 0) == 0) {
            for (size_t i = 0; i < e.IndexTable().size(); ++i)
                e.ReadFrame(i, frame);
            e.ReadVideoFramesBefore(e.LastTime());
        }
        CGOPv2FrameQueue q(CLogger1(log4cplus::Logger::getRoot(), 0), 302, 1 << 20);
        q.Insert(h, payload.get(), &full);
        // The same group again, so the queue also meets a duplicate.
        q.Insert(h, payload.get(), &full);
        while (q.ReadNextFrame(frame, needMore)) {
        }
        // Starts from wherever the forward loop left the queue.
        while (q.ReadPreviousKeyFrame(frame, needMore)) {
        }
    }
    return 0;
}
