// The one-line texts the stream code logs per frame and group of pictures.
// The connection event sink (IMediaStreamEvent) and its do-nothing base are
// declared in live/media_stream_connection_interfaces.h; the shared
// do-nothing instance, GetNullMediaStreamConnectionEvent, is defined with
// these formatters.
#pragma once

#include "core/dump/timetext.h"
#include "core/dump/wendix_records.h"
#include "live/livestreamformat.h"
#include "live/media_stream_connection_interfaces.h"

#include <log4cplus/logger.h>

#include <cstdint>
#include <string>

namespace zplayer {

// timeFormat: the media-source type whose time texts to use (zplay::GetTimeFormatter).
std::string FormatMediaFrameHeader(int32_t timeFormat, const wendix::FrameHeader& header);
// Audio frames; audio may be null.
std::string FormatMediaFrameHeaderV2(int32_t timeFormat, const wendix::FrameHeader& header,
                                     const wendix::AudioDescription* audio);
// payload holds the group's bufferSize bytes, or is null for the short form.
std::string FormatGOPHeader(int32_t timeFormat, const wendix::GOPHeaderInfo& header, const uint8_t* payload);
// payload holds the group's payloadSize bytes, or is null. One or more lines.
std::string FormatGOPHeaderV2(int32_t timeFormat, const wendix::GOPHeaderInfoV2& header, const uint8_t* payload);

// Info-level dump lines of one group; nothing is built while the logger is
// not enabled for info.
void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t frameId, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfo& header, const uint8_t* payload);
void DumpGOPMediaFrame(const log4cplus::Logger& logger, uint32_t frameId, zplay::TimeToTextFn timeToText,
                       const wendix::GOPHeaderInfoV2& header, const uint8_t* payload);

// First index entry of video (audio) stream n of a second-generation group,
// or null when n is not below the stream count. Checks nothing else: the
// caller's payload must hold what the header describes.
const uint8_t* GetGOPv2VideoFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n);
const uint8_t* GetGOPv2AudioFrame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t n);

} // namespace zplayer
