/*
 * Finds the index entries inside a group of pictures and turns group and frame headers into text,
 * for callers or for the log. First-generation groups have one table behind the codec data;
 * second-generation ones start with a record per stream, from which GopV2EntryOffset adds up where
 * a stream's entries begin. The Format functions return the text, while the DumpGOPMediaFrame
 * functions send it through EmitInfo, which masks secrets. Offsets are summed in 64 bits and
 * checked against a limit before an entry is read.
 */
#include "core/media/media_stream_connection_interfaces.h"

#include "core/logging/redaction.h"

#include <log4cplus/loggingmacros.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace {

struct IndexEntry {
    int64_t time;
    uint32_t size;
};

// Copies field by field because the entry is packed in the stream, 8 bytes of time and then 4 of
// size, while the struct may have padding at its end. memcpy also allows for an unaligned p.
IndexEntry ReadEntry(const uint8_t* p)
{
    IndexEntry e;
    std::memcpy(&e.time, p, 8);
    std::memcpy(&e.size, p + 8, 4);
    return e;
}

// R must be a plain, trivially copyable record. The copy is needed because records in a payload
// need not be aligned for R, so a cast pointer could not be read portably.
template <class R> R ReadRecord(const uint8_t* p)
{
    R r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// Declared apart from its definition to carry the format attribute, with which the compiler checks
// the arguments against the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // n excludes the terminator, so up to 511 characters fit in the buffer. Longer text is
    // formatted again into a string with one extra character for the terminator, which is then cut
    // off.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

std::string FourccText(const char fourcc[4])
{
    // The field has no terminator, hence the explicit length. A zero fourth byte stays in the
    // string but ends it when printed through c_str().
    return std::string(fourcc, 4);
}

// The four fourcc characters in stream order.
struct FourccChars {
    char c[4];
};
FourccChars CharsOf(uint32_t fourcc)
{
    FourccChars f;
    std::memcpy(f.c, &fourcc, 4);
    return f;
}

// The first and last video entries of a first-generation group, when its index
// table lies inside the group's buffer.
bool GopV1Range(const wendix::GOPHeaderInfo& h, const uint8_t* payload, IndexEntry& first, IndexEntry& last)
{
    // Zero entries must be turned away here, since videoCount - 1 below would wrap round.
    if (h.videoCount == 0 || !payload)
        return false;
    // The table follows the codec data. Both sizes are widened first, so the sum cannot wrap and
    // slip under bufferSize; payload must really hold bufferSize bytes.
    const uint64_t tableEnd = uint64_t(h.codecDataSize) + uint64_t(h.videoCount) * wendix::kGOPIndexEntrySize;
    if (tableEnd > h.bufferSize)
        return false;
    const uint8_t* table = payload + h.codecDataSize;
    first = ReadEntry(table);
    last = ReadEntry(table + size_t(h.videoCount - 1) * wendix::kGOPIndexEntrySize);
    return true;
}

// Offsets of stream n's first index entry in a second-generation payload,
// never past limit (the bytes the caller holds). Video streams carry their
// codec configuration in front of their entries; audio streams do not.
bool GopV2EntryOffset(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload, uint64_t limit, bool video, uint32_t n,
                      uint64_t& offset, uint32_t& count)
{
    const uint32_t streams = video ? h.videoStreams : h.audioStreams;
    if (!payload || n >= streams)
        return false;
    // All video records come first, then all audio records, and only then the data of the streams
    // in the same order.
    const uint64_t recordsEnd = uint64_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord) +
                                uint64_t(h.audioStreams) * sizeof(wendix::GOPv2AudioRecord);
    if (recordsEnd > limit)
        return false;
    uint64_t pos = recordsEnd;
    // Everything in front of the wanted stream is skipped: for video stream 2 that is streams 0
    // and 1, for an audio stream every video stream and then the audio streams before it.
    const uint32_t videoBefore = video ? n : h.videoStreams;
    for (uint32_t i = 0; i < videoBefore; ++i) {
        const auto r = ReadRecord<wendix::GOPv2VideoRecord>(payload + i * sizeof(wendix::GOPv2VideoRecord));
        pos += uint64_t(r.codecConfigSize) + uint64_t(r.entryCount) * wendix::kGOPIndexEntrySize;
        // Testing after each step, not just at the end, keeps the sum from growing until it wraps.
        if (pos > limit)
            return false;
    }
    const uint8_t* audioRecords = payload + size_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord);
    if (video) {
        const auto r = ReadRecord<wendix::GOPv2VideoRecord>(payload + n * sizeof(wendix::GOPv2VideoRecord));
        // The stream's own codec configuration is skipped as well, so offset points at its first
        // entry.
        pos += r.codecConfigSize;
        count = r.entryCount;
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const auto r = ReadRecord<wendix::GOPv2AudioRecord>(audioRecords + i * sizeof(wendix::GOPv2AudioRecord));
            pos += uint64_t(r.entryCount) * wendix::kGOPIndexEntrySize;
            if (pos > limit)
                return false;
        }
        count = ReadRecord<wendix::GOPv2AudioRecord>(audioRecords + n * sizeof(wendix::GOPv2AudioRecord)).entryCount;
    }
    // offset is set only on success. A stream without entries succeeds too, with count 0, so
    // callers must test count before they read an entry.
    if (pos + uint64_t(count) * wendix::kGOPIndexEntrySize > limit)
        return false;
    offset = pos;
    return true;
}

// The per-stream lines of a second-generation group, without indentation or
// line end; empty when the stream's entries do not lie inside the payload.
std::string GopV2VideoLine(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload, uint32_t i,
                           zplay::TimeToTextFn text)
{
    // Reads the record without a check of its own: callers must have a payload and a true
    // V2RecordsInside, and i must be below videoStreams.
    const auto r = ReadRecord<wendix::GOPv2VideoRecord>(payload + i * sizeof(wendix::GOPv2VideoRecord));
    // Handled before the entries are looked up, because count - 1 would wrap round for an empty
    // stream.
    if (r.entryCount == 0)
        return Printf("%u-th video stream is empty.", i);
    uint64_t off = 0;
    uint32_t count = 0;
    if (!GopV2EntryOffset(h, payload, h.payloadSize, true, i, off, count))
        return {};
    const IndexEntry f = ReadEntry(payload + off);
    const IndexEntry l = ReadEntry(payload + off + uint64_t(count - 1) * wendix::kGOPIndexEntrySize);
    return Printf("%u-th video stream: %4u, %s, %d x %d %u: (%7u, %7u) => (%s, %s)", i, count,
                  FourccText(r.fourcc).c_str(), static_cast<int>(r.width), static_cast<int>(r.height),
                  r.codecConfigSize, f.size, l.size, text(f.time).c_str(), text(l.time).c_str());
}

std::string GopV2AudioLine(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload, uint32_t i,
                           zplay::TimeToTextFn text)
{
    const uint8_t* records = payload + size_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord);
    const auto r = ReadRecord<wendix::GOPv2AudioRecord>(records + i * sizeof(wendix::GOPv2AudioRecord));
    if (r.entryCount == 0)
        return Printf("%u-th audio stream is empty.", i);
    uint64_t off = 0;
    uint32_t count = 0;
    if (!GopV2EntryOffset(h, payload, h.payloadSize, false, i, off, count))
        return {};
    const IndexEntry f = ReadEntry(payload + off);
    const IndexEntry l = ReadEntry(payload + off + uint64_t(count - 1) * wendix::kGOPIndexEntrySize);
    return Printf("%u-th audio stream: %4u, %s, %u %u %u: (%7u, %7u) => (%s, %s)", i, count,
                  FourccText(r.fourcc).c_str(), r.channels, r.sampleRate, r.bitsPerSample, f.size, l.size,
                  text(f.time).c_str(), text(l.time).c_str());
}

// Guards the loops over the streams: once the records fit into payloadSize, each record may be
// read. A damaged header with a huge stream count fails here, before any loop starts.
bool V2RecordsInside(const wendix::GOPHeaderInfoV2& h)
{
    const uint64_t recordsEnd = uint64_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord) +
                                uint64_t(h.audioStreams) * sizeof(wendix::GOPv2AudioRecord);
    return recordsEnd <= h.payloadSize;
}

// One info event from this file, through the engine's redaction like every
// other engine log line.
void EmitInfo(const log4cplus::Logger& logger, const std::string& text, int line)
{
    // macro_forced_log does not test the level, so callers must do it first. The line comes in as
    // an argument so that the event names the caller's line and not this one.
    std::string masked;
    if (zolt::RedactMessage(text.c_str(), text.size(), masked))
        log4cplus::detail::macro_forced_log(logger, log4cplus::INFO_LOG_LEVEL, masked, __FILE__, line,
                                            LOG4CPLUS_MACRO_FUNCTION());
    else
        log4cplus::detail::macro_forced_log(logger, log4cplus::INFO_LOG_LEVEL, text, __FILE__, line,
                                            LOG4CPLUS_MACRO_FUNCTION());
}

zplay::TimeToTextFn OrLocal(zplay::TimeToTextFn f)
{
    return f ? f : &zplay::FormatLocalTime;
}

} // namespace

namespace zplayer {

IMediaStreamEvent* GetNullMediaStreamConnectionEvent()
{
    // Built on first use (thread-safe static initialisation), alive until the
    // process ends; users never delete it.
    static CNullMediaStreamEvent s_event;
    return &s_event;
}

const uint8_t* GetGOPv2VideoFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n)
{
    uint64_t off = 0;
    uint32_t count = 0;
    // The caller gives no length, so the limit is only a bound that keeps the sums from wrapping;
    // payload must hold all that its records describe. The result points into payload, at the
    // stream's first index entry, and is valid only as long as that buffer.
    if (!GopV2EntryOffset(header, payload, std::numeric_limits<uint64_t>::max() / 2, true, n, off, count))
        return nullptr;
    return payload + off;
}

const uint8_t* GetGOPv2AudioFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n)
{
    uint64_t off = 0;
    uint32_t count = 0;
    if (!GopV2EntryOffset(header, payload, std::numeric_limits<uint64_t>::max() / 2, false, n, off, count))
        return nullptr;
    return payload + off;
}

std::string FormatMediaFrameHeader(int32_t timeFormat, const wendix::FrameHeader& h)
{
    const zplay::TimeToTextFn text = zplay::GetTimeFormatter(timeFormat);
    const FourccChars f = CharsOf(h.fourcc);
    // The timestamp is printed twice, raw and as text in the chosen time format. The cast to long
    // long is needed because int64_t is plain long on some platforms, which %lld does not match.
    return Printf("%c%c%c%c %c %4ux%4u %6u %3u %lld (%s)", f.c[0], f.c[1], f.c[2], f.c[3], h.keyFrame ? 'I' : ' ',
                  h.width, h.height, h.payloadSize, h.extensionSize, static_cast<long long>(h.timestamp),
                  text(h.timestamp).c_str());
}

std::string FormatMediaFrameHeaderV2(int32_t timeFormat, const wendix::FrameHeader& h,
                                     const wendix::AudioDescription* audio)
{
    const zplay::TimeToTextFn text = zplay::GetTimeFormatter(timeFormat);
    const FourccChars f = CharsOf(h.fourcc);
    if (audio)
        return Printf("%c%c%c%c   %u:%4u:%2u %6u %3u %lld (%s)", f.c[0], f.c[1], f.c[2], f.c[3],
                      unsigned(audio->channels), audio->sampleRate, unsigned(audio->bitsPerSample), h.payloadSize,
                      h.extensionSize, static_cast<long long>(h.timestamp), text(h.timestamp).c_str());
    // The blanks fill the place of the audio columns when there is no audio description.
    return Printf("%c%c%c%c             %6u %3u %lld (%s)", f.c[0], f.c[1], f.c[2], f.c[3], h.payloadSize,
                  h.extensionSize, static_cast<long long>(h.timestamp), text(h.timestamp).c_str());
}

std::string FormatGOPHeader(int32_t timeFormat, const wendix::GOPHeaderInfo& h, const uint8_t* payload)
{
    const zplay::TimeToTextFn text = zplay::GetTimeFormatter(timeFormat);
    IndexEntry f{}, l{};
    if (!GopV1Range(h, payload, f, l))
        return Printf("(%4u, %4u, %7u, 0x%08x)", h.videoCount, h.audioCount, h.bufferSize, h.status);
    // A single entry, or several with the same time, is shown with one size and one time instead
    // of a range.
    if (f.time == l.time)
        return Printf("(%4u, %4u, %7u, 0x%08x): (%7u) => (%s)", h.videoCount, h.audioCount, h.bufferSize, h.status,
                      f.size, text(f.time).c_str());
    return Printf("(%4u, %4u, %7u, 0x%08x): (%7u, %7u) => (%s => %s)", h.videoCount, h.audioCount, h.bufferSize,
                  h.status, f.size, l.size, text(f.time).c_str(), text(l.time).c_str());
}

std::string FormatGOPHeaderV2(int32_t timeFormat, const wendix::GOPHeaderInfoV2& h, const uint8_t* payload)
{
    const zplay::TimeToTextFn text = zplay::GetTimeFormatter(timeFormat);
    std::string out = Printf("%u, %u, %7u, 0x%08x\n", h.videoStreams, h.audioStreams, h.payloadSize, h.status);
    // With a non-zero status, no payload or records that do not fit, the header line is the whole
    // result.
    if (h.status != 0 || !payload || !V2RecordsInside(h))
        return out;
    for (uint32_t i = 0; i < h.videoStreams; ++i) {
        const std::string line = GopV2VideoLine(h, payload, i, text);
        // A stream whose entries run past the payload gives no line. Later streams that have
        // entries then give none either, as their offsets lie behind the overrun.
        if (!line.empty())
            out.append("  ").append(line).append("\n");
    }
    for (uint32_t i = 0; i < h.audioStreams; ++i) {
        const std::string line = GopV2AudioLine(h, payload, i, text);
        if (!line.empty())
            out.append("  ").append(line).append("\n");
    }
    return out;
}

void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t frameId, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfo& h, const uint8_t* payload)
{
    try {
        // Tested before any formatting, so a disabled logger costs almost nothing, and because
        // EmitInfo writes without asking.
        if (!logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
            return;
        const zplay::TimeToTextFn text = OrLocal(timeToText);
        IndexEntry f{}, l{};
        std::string line;
        if (!GopV1Range(h, payload, f, l)) {
            line = Printf("(%u) (%4u, %4u, %7u, 0x%08x)", frameId, h.videoCount, h.audioCount, h.bufferSize, h.status);
        } else if (f.time == l.time) {
            line = Printf("(%u) (%4u, %4u, %7u, 0x%08x): (%7u) => (%s)", frameId, h.videoCount, h.audioCount,
                          h.bufferSize, h.status, f.size, text(f.time).c_str());
        } else {
            // d cannot be zero here, because equal times took the branch above, so the divisions
            // hold. Times are in milliseconds: 50 video frames over 2000 give 50 * 1000 / 2000 =
            // 25.0 per second. The audio rate uses the same span, taken from the video entries.
            const int64_t d = l.time - f.time;
            const float videoRate = float(h.videoCount) * 1000.0f / float(d);
            const float audioRate = float(h.audioCount) * 1000.0f / float(d);
            line = Printf("(%u) (%4u, %4u, %7u, 0x%08x): (%7u, %7u) => (%s => %s) ; (%4.1f, %4.1f, %s)", frameId,
                          h.videoCount, h.audioCount, h.bufferSize, h.status, f.size, l.size, text(f.time).c_str(),
                          text(l.time).c_str(), double(videoRate), double(audioRate), zplay::FormatDuration(d).c_str());
        }
        EmitInfo(logger, line, __LINE__);
    } catch (const std::exception&) {
        // A lost dump line; the decoder carries on.
    }
}

void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t /*frameId*/, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfoV2& h, const uint8_t* payload)
{
    try {
        if (!logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
            return;
        const zplay::TimeToTextFn text = OrLocal(timeToText);
        // The header and each stream go out as separate log events, where FormatGOPHeaderV2 joins
        // them into one text.
        EmitInfo(logger, Printf("%u, %u, %7u, 0x%08x", h.videoStreams, h.audioStreams, h.payloadSize, h.status),
                 __LINE__);
        if (h.status != 0 || !payload || !V2RecordsInside(h))
            return;
        // The level is asked again on each turn, so that turning it off stops a long dump midway.
        for (uint32_t i = 0; i < h.videoStreams && logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL); ++i) {
            const std::string line = GopV2VideoLine(h, payload, i, text);
            if (!line.empty())
                EmitInfo(logger, line, __LINE__);
        }
        for (uint32_t i = 0; i < h.audioStreams && logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL); ++i) {
            const std::string line = GopV2AudioLine(h, payload, i, text);
            if (!line.empty())
                EmitInfo(logger, line + "\n", __LINE__);
        }
    } catch (const std::exception&) {
    }
}

} // namespace zplayer
