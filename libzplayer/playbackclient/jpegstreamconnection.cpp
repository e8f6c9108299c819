/*
 * Reads the three-line text head in front of each JPEG picture and fills the frame header that
 * goes to the sink with it. FrameLength is asked again as bytes arrive; once the head is complete
 * it remembers the picture's size and payload offset. These stay in force until Next clears them,
 * so Next has to run after each picture and before the following one is measured.
 */
#include "playbackclient/jpegstreamconnection.h"

#include "core/media/request_utils.h"
#include "playbackclient/playbackrequests.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace zplay {

zplayer::CInstanceCounter& PlaybackStreamConnectionInstances()
{
    // A function-local static is built on first use, so connections created during static
    // initialisation can draw numbers too.
    static zplayer::CInstanceCounter counter;
    return counter;
}

bool ParseFirstGenerationTime(std::string_view line, int64_t& ms)
{
    // The copy gives sscanf the terminating zero that a string_view lacks, and the cap bounds the
    // work on an overlong line.
    const std::string text(line.substr(0, 64));
    struct tm parts {};
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                    &parts.tm_min, &parts.tm_sec) != 6)
        return false;
    // struct tm counts years from 1900 and months from 0: 2024-03 becomes year 124, month 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = 0; // standard time, not "find out"
    const time_t t = std::mktime(&parts);
    // On failure ms keeps its old value, which FrameLength relies on to leave the timestamp alone.
    if (t == static_cast<time_t>(-1))
        return false;
    ms = static_cast<int64_t>(t) * 1000;
    return true;
}

CJpegPictureReader::CJpegPictureReader(bool firstGeneration) : m_firstGeneration(firstGeneration)
{
    m_header.fourcc = kFourcc;
    m_header.keyFrame = 1;
}

int64_t CJpegPictureReader::FrameLength(const uint8_t* data, size_t have, CLogger1& log)
{
    if (m_frameSize != 0)
        return static_cast<int64_t>(m_frameSize);
    const std::string_view text(reinterpret_cast<const char*>(data), have);
    size_t ends[3];
    size_t from = 0;
    for (size_t& end : ends) {
        end = text.find('\n', from);
        if (end == std::string_view::npos)
            return static_cast<int64_t>(have) + 128;
        from = end + 1;
    }
    const std::string_view first = text.substr(0, ends[0]);
    // Cleared first so that a shorter text leaves no rest of the previous picture's; the loop
    // stops one byte early to keep a terminating zero.
    std::memset(m_header.extra, 0, sizeof m_header.extra);
    for (size_t i = 0; i < first.size() && i < sizeof m_header.extra - 1 && first[i] != '\0'; ++i)
        m_header.extra[i] = static_cast<uint8_t>(first[i]);
    const std::string second(text.substr(ends[0] + 1, ends[1] - ends[0] - 1).substr(0, 64));
    if (m_firstGeneration) {
        int64_t ms = 0;
        if (ParseFirstGenerationTime(second, ms))
            m_header.timestamp = ms;
    } else {
        long long ms = 0;
        if (std::sscanf(second.c_str(), "%lld", &ms) == 1)
            m_header.timestamp = ms;
    }
    const std::string third(text.substr(ends[1] + 1, ends[2] - ends[1] - 1).substr(0, 64));
    unsigned size = 0;
    // A size that does not read, or one past the frame cap, is refused before
    // anything is read for it.
    if (std::sscanf(third.c_str(), "%u", &size) != 1 || size > zplayer::kMaxLiveFramePayload) {
        log.Error("read frame (%zu): data error: bad picture size (%s).", have, third);
        return kConnFrameData;
    }
    m_header.payloadSize = size;
    // For the head "a\n5\n10\n" the line ends are 1, 3 and 6, so the JPEG starts at 7 and the
    // whole picture takes 17 bytes.
    m_payloadOffset = ends[2] + 1;
    m_frameSize = m_payloadOffset + size;
    return static_cast<int64_t>(m_frameSize);
}

namespace orv_pro {
int32_t CGetJpegMediaStreamConnection::Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                                            const std::string& request)
{
    if (!host.empty() && zplayer::IsLocalDaemonAddress(host))
        return CGetMediaStreamConnectionImpl::Open("127.0.0.1", kLocalDaemonPort, false, reserved, request);
    return CGetMediaStreamConnectionImpl::Open(host, port, tls, reserved, request);
}
} // namespace orv_pro

} // namespace zplay
