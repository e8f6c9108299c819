// Result codes shared by the three engine libraries (0xD100xxxx) and those of
// libzplayer (0xD104xxxx). libzcodec adds its own 0xD101xxxx codes in its tree.
// Success rule: a result is a success when it is not negative.
#pragma once

#include "zcom_types.h"

#define ZCOM_CODE(v) static_cast<ZRESULT>(static_cast<uint32_t>(v))

// Generic codes.
inline constexpr ZRESULT ZCOM_S_OK = 0;    // success (logged as S_OK)
inline constexpr ZRESULT ZCOM_S_FALSE = 1; // success without effect: already as asked (S_FALSE)
inline constexpr ZRESULT ZCOM_E_NOTIMPL =
    ZCOM_CODE(0xD1000001); // not implemented / not applicable to this object or state
inline constexpr ZRESULT ZCOM_E_OUTOFMEMORY = ZCOM_CODE(0xD1000002); // an allocation or object creation failed
inline constexpr ZRESULT ZCOM_E_INVALIDARG =
    ZCOM_CODE(0xD1000003); // null/too small buffer, non-empty out pointer, unknown enum value
inline constexpr ZRESULT ZCOM_E_NOINTERFACE = ZCOM_CODE(0xD1000004); // QueryInterface: no such interface
inline constexpr ZRESULT ZCOM_E_POINTER = ZCOM_CODE(0xD1000005);     // null pointer argument
inline constexpr ZRESULT ZCOM_E_ABORT = ZCOM_CODE(0xD1000007); // a pending request was cancelled by its owner stopping
inline constexpr ZRESULT ZCOM_E_FAILED =
    ZCOM_CODE(0xD1000008); // a called library or lower step failed; a module is missing
inline constexpr ZRESULT ZCOM_E_NOTSUPPORTED =
    ZCOM_CODE(0xD100000A); // unsupported source type, codec, format or property id
inline constexpr ZRESULT ZCOM_E_BUFFER_TOO_SMALL = ZCOM_CODE(0xD100000B);    // the given buffer is smaller than needed
inline constexpr ZRESULT ZCOM_E_CLASS_NOT_AVAILABLE = ZCOM_CODE(0xD100000C); // no such class in the factory's table
inline constexpr ZRESULT ZCOM_E_FAIL =
    ZCOM_CODE(0xD100FFFF); // not possible in the current state, or an exception was caught

// libzplayer: media, files, network, sessions.
inline constexpr ZRESULT ZPLAYER_E_OPEN_FILE_FAILED = ZCOM_CODE(0xD1040001); // a file could not be opened or created
inline constexpr ZRESULT ZPLAYER_E_DISK_SPACE = ZCOM_CODE(0xD1040002); // not enough free disk space for a conversion
inline constexpr ZRESULT ZPLAYER_E_DECODE_FAILED =
    ZCOM_CODE(0xD1040003); // decoding failed (also: 30 frames without a picture)
inline constexpr ZRESULT ZPLAYER_E_UNSUPPORTED_VIDEO = ZCOM_CODE(0xD1040004); // unsupported video format
inline constexpr ZRESULT ZPLAYER_E_NO_VIDEO_CODEC = ZCOM_CODE(0xD1040005);    // no codec for the video format
inline constexpr ZRESULT ZPLAYER_E_UNSUPPORTED_AUDIO = ZCOM_CODE(0xD1040006); // unsupported audio format
inline constexpr ZRESULT ZPLAYER_E_NO_AUDIO_CODEC = ZCOM_CODE(0xD1040007);    // no codec for the audio format
inline constexpr ZRESULT ZPLAYER_E_RESOLVE = ZCOM_CODE(0xD1040100);           // host name resolution failed
inline constexpr ZRESULT ZPLAYER_E_CONNECT = ZCOM_CODE(0xD1040101);           // connecting failed
inline constexpr ZRESULT ZPLAYER_E_HANDSHAKE = ZCOM_CODE(0xD1040102);         // TLS handshake failed
inline constexpr ZRESULT ZPLAYER_E_SEND_REQUEST = ZCOM_CODE(0xD1040103);      // sending the request failed
inline constexpr ZRESULT ZPLAYER_E_READ_RESPONSE = ZCOM_CODE(0xD1040104);     // reading status line or body failed
inline constexpr ZRESULT ZPLAYER_E_HTTP_STATUS = ZCOM_CODE(0xD1040105);       // status other than 200
inline constexpr ZRESULT ZPLAYER_E_READ_HEADER =
    ZCOM_CODE(0xD1040106); // reading header lines or the error-code line failed
inline constexpr ZRESULT ZPLAYER_E_BAD_ERROR_CODE_LINE = ZCOM_CODE(0xD1040107); // error-code line malformed
inline constexpr ZRESULT ZPLAYER_E_STREAM_REFUSED = ZCOM_CODE(0xD1040108);      // the live error-code line is negative
inline constexpr ZRESULT ZPLAYER_E_HEADER_END = ZCOM_CODE(0xD1040109);          // end of header lines not found
inline constexpr ZRESULT ZPLAYER_E_SESSION_ERROR = ZCOM_CODE(0xD104010A);   // server reported an error for the session
inline constexpr ZRESULT ZPLAYER_E_EMPTY_SESSION = ZCOM_CODE(0xD104010C);   // session line of the reply is empty
inline constexpr ZRESULT ZPLAYER_E_READ_STREAM = ZCOM_CODE(0xD104010D);     // reading stream data failed
inline constexpr ZRESULT ZPLAYER_E_CONNECT_TIMEOUT = ZCOM_CODE(0xD104010E); // connecting (or login) timed out
inline constexpr ZRESULT ZPLAYER_E_STREAM_TIMEOUT = ZCOM_CODE(0xD104010F);  // no data within the streaming time-out
inline constexpr ZRESULT ZPLAYER_E_IDLE_CLOSED = ZCOM_CODE(0xD1040110);     // session closed after its idle time-out
inline constexpr ZRESULT ZPLAYER_E_PROTOCOL = ZCOM_CODE(0xD1040111);        // stream protocol not supported
inline constexpr ZRESULT ZPLAYER_E_EMPTY_MEDIA_FRAME = ZCOM_CODE(0xD1040200); // a frame without data
inline constexpr ZRESULT ZPLAYER_E_UNEXPECTED_MEDIA_FRAME =
    ZCOM_CODE(0xD1040201); // not a key frame where needed, or bad picture data
inline constexpr ZRESULT ZPLAYER_E_UNKNOWN_MEDIA_FRAME =
    ZCOM_CODE(0xD1040202); // unknown fourcc or untransformable frame
inline constexpr ZRESULT ZPLAYER_E_INVALID_FRAME_DATA = ZCOM_CODE(0xD1040203); // incomplete frame header or payload
inline constexpr ZRESULT ZPLAYER_E_WRITER = ZCOM_CODE(0xD1040300);       // output file writer could not be created
inline constexpr ZRESULT ZPLAYER_E_ENCODER = ZCOM_CODE(0xD1040301);      // export video encoder could not be created
inline constexpr ZRESULT ZPLAYER_E_DISK_RESERVE = ZCOM_CODE(0xD1040302); // export stopped: free space below reserve
inline constexpr ZRESULT ZPLAYER_E_NO_FRAMES = ZCOM_CODE(0xD1040303);    // export found no frame in the range
inline constexpr ZRESULT ZPLAYER_E_PB_SESSION = ZCOM_CODE(0xD1040400);   // playback session error event
inline constexpr ZRESULT ZPLAYER_E_PB_END = ZCOM_CODE(0xD1040401);       // playback session reached the end
inline constexpr ZRESULT ZPLAYER_E_PB_GET_STREAM_TIMEOUT =
    ZCOM_CODE(0xD1040402); // playback session timed out getting the stream
inline constexpr ZRESULT ZPLAYER_E_MTS_NOT_READY = ZCOM_CODE(0xD1040500);   // transcoding session not ready in time
inline constexpr ZRESULT ZPLAYER_E_PB_SESSION_FULL = ZCOM_CODE(0xD104F001); // playback session full (server 0x93010007)
inline constexpr ZRESULT ZPLAYER_E_PB_USER_ABORT = ZCOM_CODE(0xD104F002);   // playback session aborted by the user
inline constexpr ZRESULT ZPLAYER_E_PB_LOCKED = ZCOM_CODE(0xD104F003);       // playback session locked
inline constexpr ZRESULT ZPLAYER_E_PB_OPEN_LATER = ZCOM_CODE(0xD104F004);   // server asks to open the session later
inline constexpr ZRESULT ZPLAYER_E_GOP_SIZE = ZCOM_CODE(0xD104F005); // GOP sample header size differs from payload

namespace zcom {
// Short name of a generic code for logs ("S_OK", "E_NOINTERFACE" ...), or
// nullptr when the code has none; callers then log it as "0x%08x".
inline const char* ResultName(ZRESULT r) noexcept
{
    switch (static_cast<uint32_t>(r)) {
    case 0: return "S_OK";
    case 1: return "S_FALSE";
    case 0xD1000001u: return "E_NOTIMPL";
    case 0xD1000002u: return "E_OUTOFMEMORY";
    case 0xD1000003u: return "E_INVALIDARG";
    case 0xD1000004u: return "E_NOINTERFACE";
    case 0xD1000005u: return "E_POINTER";
    case 0xD1000007u: return "E_ABORT";
    case 0xD1000008u: return "E_FAILED";
    case 0xD100000Au: return "E_NOTSUPPORTED";
    case 0xD100000Bu: return "E_BUFFER_TOO_SMALL";
    case 0xD100000Cu: return "E_CLASS_NOT_AVAILABLE";
    case 0xD100FFFFu: return "E_FAIL";
    default: return nullptr;
    }
}
} // namespace zcom
