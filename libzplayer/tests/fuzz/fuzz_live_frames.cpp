// The frame description parsers and the status-line parser on arbitrary
// bytes: a 56-byte frame header, then its payload, whose size the header is
// made to announce, as the stream readers guarantee.
#include "core/media/media_stream_connection_interfaces.h"
#include "core/media/request_utils.h"
#include "player/framedescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string version, reason;
    uint32_t status = 0;
    ParseHttpStatusLine(reinterpret_cast<const char*>(data), size, &version, &status, &reason);

    constexpr size_t kHeader = sizeof(wendix::FrameHeader);
    if (size < kHeader)
        return 0;
    wendix::FrameHeader header = ReadFrameHeader(data);
    header.payloadSize = static_cast<uint32_t>(size - kHeader);
    // A payload of exactly its size on the heap: a read past it is caught.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[header.payloadSize]);
    std::copy(data + kHeader, data + size, payload.get());
    MediaFrameInfo info{};
    {
        // The readers of shared payloads copy before a fix-up writes.
        std::vector<uint8_t> fixed;
        const uint8_t* shared = payload.get();
        ParseCodedFrameInfo(header, shared, fixed, &info);
        shared = payload.get();
        ParseAudioFrameInfo(header, shared, fixed, &info);
    }
    ParseFrameInfo(header, payload.get(), &info);
    ParseCodedFrameInfo(header, payload.get(), &info);
    ParseAudioFrameInfo(header, payload.get(), &info);
    MediaTypeFromFourcc(header.fourcc);
    FormatMediaFrameHeader(201, header);
    if (header.payloadSize >= sizeof(wendix::AudioDescription)) {
        wendix::AudioDescription audio{};
        std::memcpy(&audio, payload.get(), sizeof audio);
        FormatMediaFrameHeaderV2(201, header, &audio);
    }
    return 0;
}
