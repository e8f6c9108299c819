// Frame description records shared by the players, the stream players and
// the samples. Layouts cross the library boundary byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zplayer {

// Engine media-type codes. Only the values the player side names directly are
// listed; coded video runs from 0x1001, hardware surfaces from 0x2001 and audio
// from 0x80000001. The coded ones are the engine's own code of each codec
// (what MediaTypeFromAVCodecId gives); the servers' codes have sub types of
// their own (4111 "Q264", 4104 "QIVG", ...), so a codec is told by its codec
// id, never by comparing with one of these.
enum MediaSubType : int32_t {
    MEDIASUBTYPE_UNKNOWN = 0,
    MEDIASUBTYPE_BGR24 = 1,
    MEDIASUBTYPE_BGR32 = 2,
    MEDIASUBTYPE_YUV420P = 3,
    MEDIASUBTYPE_YV12 = 4,
    MEDIASUBTYPE_NV12 = 5,
    MEDIASUBTYPE_JPEG = 4100, // MJPEG
    MEDIASUBTYPE_MPEG4 = 4101,
    MEDIASUBTYPE_H264 = 4112,
    MEDIASUBTYPE_HEVC = 4131,
    MEDIASUBTYPE_DXVA2 = 0x2001,
    MEDIASUBTYPE_VAAPI = 0x2002,
    MEDIASUBTYPE_VDPAU = 0x2003,
    MEDIASUBTYPE_VIDEOTOOLBOX = 0x2005,
    MEDIASUBTYPE_QSV = 0x2006,
    MEDIASUBTYPE_D3D11 = 0x2007,
    MEDIASUBTYPE_CUDA = 0x2008,
    MEDIASUBTYPE_DRM_PRIME = 0x2009,
    MEDIASUBTYPE_G711U = static_cast<int32_t>(0x80000001u),
    MEDIASUBTYPE_G711A = static_cast<int32_t>(0x80000002u),
    MEDIASUBTYPE_PCM = static_cast<int32_t>(0x80000006u),
    MEDIASUBTYPE_AAC = static_cast<int32_t>(0x80000007u),
};

enum FisheyeMountType : int32_t {
    FISHEYE_MOUNT_NONE = 0,
    FISHEYE_MOUNT_WALL = 1,
    FISHEYE_MOUNT_CEILING = 2,
    FISHEYE_MOUNT_TABLE = 4,
};

enum MediaKind : int32_t { MEDIA_KIND_VIDEO = 1, MEDIA_KIND_AUDIO = 2 };

#pragma pack(push, 1)

// The engine's description of one frame (84 bytes).
struct MediaFrameInfo {
    int32_t kind = 0;
    int32_t mediaType = 0;
    int32_t inputMediaType = 0;
    uint32_t keyFrame = 0;
    int64_t timestamp = 0;
    uint8_t headerField24[16] = {};
    uint8_t headerField40[8] = {};
    int32_t payloadSize = 0;
    union {
        int32_t width;
        int32_t sampleRate;
    };
    union {
        int32_t height;
        struct {
            uint16_t bitsPerSample;
            uint16_t channels;
        };
    };
    int32_t fisheyeValue = -1;
    uint8_t trackIndex = 0;
    uint8_t reserved65[3] = {};
    int32_t codecId = 0;
    int32_t extensionSize = 0;
    int32_t fisheyeMountType = 0;
    int32_t panoramaValue = 0;

    MediaFrameInfo() : width(0), height(0) {}
    bool IsKey() const { return (keyFrame & 1u) != 0; }
};

// The frame record of every media sample: the first 68 bytes of
// MediaFrameInfo.
struct VideoSampleInfo {
    int32_t kind = 0;
    int32_t mediaType = 0;
    int32_t inputMediaType = 0;
    uint32_t flags = 0;
    int64_t timestamp = 0;
    uint8_t headerField24[16] = {};
    uint8_t headerField40[8] = {};
    int32_t payloadSize = 0;
    union {
        int32_t width;
        int32_t sampleRate;
    };
    union {
        int32_t height;
        struct {
            uint16_t bitsPerSample;
            uint16_t channels;
        };
    };
    int32_t fisheyeType = -1;
    uint8_t trackIndex = 0;
    uint8_t reserved65[3] = {};

    VideoSampleInfo() : width(0), height(0) {}
};

#pragma pack(pop)

static_assert(sizeof(MediaFrameInfo) == 84, "MediaFrameInfo is 84 bytes");
static_assert(sizeof(VideoSampleInfo) == 68, "VideoSampleInfo is 68 bytes");
static_assert(offsetof(MediaFrameInfo, timestamp) == 16);
static_assert(offsetof(MediaFrameInfo, payloadSize) == 48);
static_assert(offsetof(MediaFrameInfo, fisheyeValue) == 60);
static_assert(offsetof(MediaFrameInfo, trackIndex) == 64);
static_assert(offsetof(MediaFrameInfo, codecId) == 68);
static_assert(offsetof(MediaFrameInfo, panoramaValue) == 80);
static_assert(offsetof(VideoSampleInfo, fisheyeType) == 60);

} // namespace zplayer
