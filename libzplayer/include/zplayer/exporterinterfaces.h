// The exporter contract: IQMediaExporter (the object a host creates with
// CLSID_MediaExporter and the interface the playback exporters implement),
// the output-file record it is given, its property ids, the export events
// delivered to the host's IQMediaEvent sink and the export status record.
// Every record is little-endian, packed, of fixed size (static_assert below).
//
// Export failures after Start arrive only as event 2100 with one of the
// library's codes (zcom/result_codes.h). Those a host shows to the operator:
//   ZPLAYER_E_OPEN_FILE_FAILED   0xD1040001 the output file cannot be written
//   ZPLAYER_E_UNSUPPORTED_VIDEO  0xD1040004 unsupported video format (also HEVC
//                                           while the media service forbids it)
//   ZPLAYER_E_WRITER             0xD1040300 the output file cannot be created
//   ZPLAYER_E_ENCODER            0xD1040301 the recording cannot be decoded or
//                                           re-encoded
//   ZPLAYER_E_DISK_RESERVE       0xD1040302 not enough free space on the target
//   ZPLAYER_E_NO_FRAMES          0xD1040303 no recordings in the range
//   ZPLAYER_E_PB_SESSION         0xD1040400 no permission for the recording
//   ZPLAYER_E_PB_GET_STREAM_TIMEOUT 0xD1040402 timed out getting the recording
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>

#include <cstddef>
#include <cstdint>

namespace zplayer {

// ------------------------------------------------------------ output file

// File format (MediaFileInfo::fileFormat).
enum MediaFileFormat : int32_t {
    MFF_NONE = 0, // invalid
    MFF_AUTO = 1, // container chosen from the source codec
    MFF_AVI = 2,  // ".avi"
    MFF_MP4 = 3,  // ".mp4"
    MFF_OVX = 4,  // the recording file ".ovx"
};

// Video format (MediaFileInfo::videoFormat).
enum MediaFileVideoFormat : int32_t {
    MFVF_NONE = 0,  // invalid
    MFVF_AUTO = 1,  // same as the source
    MFVF_MJPEG = 2,
    MFVF_MPEG4 = 3, // MPEG-4 Part 2
    MFVF_H264 = 4,
    MFVF_H265 = 5,
    MFVF_AV1 = 6,
};

// Audio format (MediaFileInfo::audioFormat).
enum MediaFileAudioFormat : int32_t {
    MFAF_NONE = 0, // no audio track
    MFAF_AUTO = 1,
    MFAF_PCM_MULAW = 2,
    MFAF_PCM_ALAW = 3,
    MFAF_AAC = 4,
};

// Video size (MediaFileInfo::videoSize): the writers' presets.
enum MediaFileVideoSize : int32_t {
    MFVS_AUTO = 0, // the source size
    MFVS_144P = 1,
    MFVS_240P = 2,
    MFVS_360P = 3,
    MFVS_480P = 4,
    MFVS_720P = 5,
    MFVS_1080P = 6,
};

#pragma pack(push, 1)
// The output-file record a host hands to SetMediaFileInfo (532 bytes).
// Valid when:
//   MFF_AUTO, MFF_OVX: video MFVF_AUTO, audio MFAF_NONE or MFAF_AUTO, size
//     MFVS_AUTO, watermark 0;
//   MFF_AVI: video neither 0, MFVF_AUTO, MFVF_H265 nor MFVF_AV1; with a
//     watermark only MFVF_MJPEG;
//   MFF_MP4: video MFVF_MPEG4 or higher; with a watermark only MFVF_H264,
//     MFVF_H265 or MFVF_AV1;
//   and folder and baseName both non-empty. The audio format is not checked
//   for MFF_AVI and MFF_MP4.
struct MediaFileInfo {
    int32_t fileFormat;  // MediaFileFormat
    int32_t videoFormat; // MediaFileVideoFormat
    int32_t audioFormat; // MediaFileAudioFormat
    char folder[256];    // local 8-bit code page; may end with "/" or "\"
    char baseName[256];  // file name without extension
    int32_t videoSize;   // MediaFileVideoSize
    uint8_t keepAspectRatio;
    uint8_t watermark; // 1: write watermark records
    uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(MediaFileInfo) == 532);
static_assert(offsetof(MediaFileInfo, fileFormat) == 0);
static_assert(offsetof(MediaFileInfo, videoFormat) == 4);
static_assert(offsetof(MediaFileInfo, audioFormat) == 8);
static_assert(offsetof(MediaFileInfo, folder) == 12);
static_assert(offsetof(MediaFileInfo, baseName) == 268);
static_assert(offsetof(MediaFileInfo, videoSize) == 524);
static_assert(offsetof(MediaFileInfo, keepAspectRatio) == 528);
static_assert(offsetof(MediaFileInfo, watermark) == 529);
static_assert(offsetof(MediaFileInfo, reserved) == 530);

// ------------------------------------------------------------ export settings

// Property ids of an exporter's IQPropertyStore, with the value's type and
// minimum size. Settings are read once at Start; only the token reaches a
// running export.
enum MediaExportPropertyId : int32_t {
    MP_PROP_EXPORT_AUTH_TOKEN = 5,                     // char[512] (512), zero-terminated; read and write
    MP_PROP_EXPORT_PLAYBACK_CONNECTION_TIMEOUT = 20201, // uint32 connect ms, uint32 read ms (8); 60000, 30000
    MP_PROP_EXPORT_INSTANCE_NUMBER = 30001,            // int32 (4), read only: the logger's instance number
    MP_PROP_EXPORT_TRANSCODE_THREAD_COUNT = 30002,     // uint32 (4); 1
    MP_PROP_EXPORT_PROCESS_VIDEO_FRAME_NOTIFY = 30003, // uint8 (1); 0. 1: event 2102 per frame, forces re-encoding
    MP_PROP_EXPORT_MAXIMUM_FILE_SIZE = 30004,          // uint64 (8); 4000000000, above INT64_MAX stored as INT64_MAX
    MP_PROP_EXPORT_GET_STREAM_TIMEOUT = 30005,         // uint32 ms (4); 60000
    MP_PROP_EXPORT_MINIMUM_DISK_SPACE = 30006,         // uint64 bytes (8); 104857600
    MP_PROP_EXPORT_RESERVED_30007 = 30007,             // not accepted
    MP_PROP_EXPORT_RESERVED_30008 = 30008,             // not accepted
    MP_PROP_EXPORT_FORCE_TRANSCODE = 30009,            // uint8 (1); 0. 1: re-encode at 30010 x 30011
    MP_PROP_EXPORT_FORCE_TRANSCODE_WIDTH = 30010,      // uint32 (4); 0
    MP_PROP_EXPORT_FORCE_TRANSCODE_HEIGHT = 30011,     // uint32 (4); 0
    MP_PROP_EXPORT_KEEP_ORIGINAL_AUDIO = 30012,        // uint8 (1); 0
    MP_PROP_EXPORT_ORIGINAL_AUDIO_INFO = 30013,        // ExportOriginalAudioInfo (12); write only
    MP_PROP_EXPORT_KEY_FRAME_ONLY = 30014,             // uint8 (1); 0. Stored and reported only
    MP_PROP_EXPORT_KEY_FRAME_SKIP_NUMBER = 30015,      // uint32 (4); 0. Stored and reported only
    MP_PROP_EXPORT_AUDIO_ONLY = 30016,                 // uint8 (1); 0. Stored and reported only
};

inline constexpr uint32_t kExportAuthTokenSize = 512;

#pragma pack(push, 1)
struct ExportConnectionTimeouts { // property 20201
    uint32_t connectMs;
    uint32_t readMs;
};
struct ExportOriginalAudioInfo { // property 30013
    uint32_t mediaSubType;       // MediaSubType, for example 0x80000007 AAC
    uint32_t sampleRate;         // Hz
    uint16_t bitsPerSample;
    uint16_t channels;
};
#pragma pack(pop)
static_assert(sizeof(ExportConnectionTimeouts) == 8);
static_assert(sizeof(ExportOriginalAudioInfo) == 12);
static_assert(offsetof(ExportOriginalAudioInfo, bitsPerSample) == 8);

// ------------------------------------------------------------ export events

// Ids of IQMediaEvent::OnEvent from an exporter (size is always 0; the layout
// follows the id). Delivered on the export thread: a sink must not call the
// exporter's Stop from inside OnEvent.
inline constexpr uint32_t MEDIA_EVENT_EXPORT_ERROR = 2100;         // ExportErrorEventData
inline constexpr uint32_t MEDIA_EVENT_EXPORT_CREATE_FILE = 2101;   // ExportCreateFileEventData
inline constexpr uint32_t MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME = 2102; // ExportProcessVideoFrameEventData
inline constexpr uint32_t MEDIA_EVENT_EXPORT_PROGRESS = 2103;      // ExportProgressEventData
inline constexpr uint32_t MEDIA_EVENT_EXPORT_COMPLETE = 2104;      // ExportCompleteEventData
inline constexpr uint32_t MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG = 2105; // ExportQueryFisheyeConfigEventData
// 19 (MEDIA_EVENT_UNSUPPORTED_FORMAT): UnsupportedMediaFormatEventData.
inline constexpr uint32_t MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT = MEDIA_EVENT_UNSUPPORTED_FORMAT;

// Pixel format of the event 2102 picture: planar YUV 4:2:0.
inline constexpr uint32_t kExportProcessFramePixelFormat = 3;

#pragma pack(push, 1)
struct ExportErrorEventData { // 2100
    int32_t result;           // a library result code
};
struct ExportCreateFileEventData { // 2101
    char path[512];                // full path, zero-terminated, local 8-bit
    uint32_t videoWidth;
    uint32_t videoHeight;
    uint8_t videoTranscoded;
    uint8_t audioTranscoded;
    uint8_t reserved[2];
};
// 2102: the decoded video frame before it is encoded. The sink may change the
// picture in place; it is encoded after OnEvent returns. The first 68 bytes
// are the exported frame's MediaFrameInfo with the fields at 4, 16, 48, 52 and
// 56 overwritten.
struct ExportProcessVideoFrameEventData {
    int32_t kind;
    uint32_t pixelFormat; // always kExportProcessFramePixelFormat
    int32_t inputMediaType;
    uint32_t keyFrame;
    int64_t presentationTimeMs; // of the decoded picture
    uint8_t headerField24[16];
    uint8_t headerField40[8];
    uint32_t pictureSize; // width x height x 3 / 2
    int32_t width;
    int32_t height;
    int32_t fisheyeValue;
    uint8_t trackIndex;
    uint8_t reserved65[3];
    uint8_t* planes[4];
    int32_t lineSizes[4];
    int32_t colorSpace; // libavutil AVColorSpace
    int32_t colorRange; // libavutil AVColorRange
};
struct ExportProgressEventData { // 2103
    int32_t percent;             // 0 to 99; the end is event 2104
};
struct ExportCompleteEventData { // 2104
    int32_t result;              // 0
};
// 2105: the sink answers by setting answered to 1 and filling lens.
struct ExportQueryFisheyeConfigEventData {
    uint32_t frameWidth;
    uint32_t frameHeight;
    uint32_t lensType;
    uint32_t answered; // 0 on entry
    float lens[4];     // 0 on entry
};
struct UnsupportedMediaFormatEventData { // 19
    uint32_t mediaKind;                  // 1 video, 2 audio
    uint32_t inputMediaType;             // the frame's MediaFrameInfo word at offset 8
    uint32_t mediaSubType;               // MediaFrameInfo offset 4
};
#pragma pack(pop)
static_assert(sizeof(ExportErrorEventData) == 4);
static_assert(sizeof(ExportCreateFileEventData) == 524);
static_assert(offsetof(ExportCreateFileEventData, videoWidth) == 512);
static_assert(offsetof(ExportCreateFileEventData, videoHeight) == 516);
static_assert(offsetof(ExportCreateFileEventData, videoTranscoded) == 520);
static_assert(offsetof(ExportCreateFileEventData, audioTranscoded) == 521);
static_assert(sizeof(ExportProcessVideoFrameEventData) == 124);
static_assert(offsetof(ExportProcessVideoFrameEventData, pixelFormat) == 4);
static_assert(offsetof(ExportProcessVideoFrameEventData, presentationTimeMs) == 16);
static_assert(offsetof(ExportProcessVideoFrameEventData, pictureSize) == 48);
static_assert(offsetof(ExportProcessVideoFrameEventData, width) == 52);
static_assert(offsetof(ExportProcessVideoFrameEventData, height) == 56);
static_assert(offsetof(ExportProcessVideoFrameEventData, planes) == 68);
static_assert(offsetof(ExportProcessVideoFrameEventData, lineSizes) == 100);
static_assert(offsetof(ExportProcessVideoFrameEventData, colorSpace) == 116);
static_assert(offsetof(ExportProcessVideoFrameEventData, colorRange) == 120);
static_assert(sizeof(ExportProgressEventData) == 4);
static_assert(sizeof(ExportCompleteEventData) == 4);
static_assert(sizeof(ExportQueryFisheyeConfigEventData) == 32);
static_assert(offsetof(ExportQueryFisheyeConfigEventData, answered) == 12);
static_assert(offsetof(ExportQueryFisheyeConfigEventData, lens) == 16);
static_assert(sizeof(UnsupportedMediaFormatEventData) == 12);

// ------------------------------------------------------------ export status

#pragma pack(push, 1)
struct ExportStatusInfo {
    char path[512];        // the output file being written, zero-terminated
    int64_t bytesWritten;  // to that file so far (0 when no file is open)
    int32_t videoWidth;
    int32_t videoHeight;
    uint8_t lastFrameInfo[68]; // first 68 bytes of the last exported frame's MediaFrameInfo
    uint8_t videoTranscoded;
    uint8_t audioTranscoded;
    uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(ExportStatusInfo) == 600);
static_assert(offsetof(ExportStatusInfo, bytesWritten) == 512);
static_assert(offsetof(ExportStatusInfo, videoWidth) == 520);
static_assert(offsetof(ExportStatusInfo, videoHeight) == 524);
static_assert(offsetof(ExportStatusInfo, lastFrameInfo) == 528);
static_assert(offsetof(ExportStatusInfo, videoTranscoded) == 596);
static_assert(offsetof(ExportStatusInfo, audioTranscoded) == 597);

// ------------------------------------------------------------ the exporter

// Source records: the export forms of mediasourceinfo.h, 2408 bytes
// (PlaybackMediaSourceInfo: types 105, 205, 305, 405) or 2736 bytes
// (CenterPlaybackMediaSourceInfo: types 232, 332).
struct IQMediaExporter : IQUnknown {
    ZCOM_INTERFACE_ID("29487AF7-F08F-45E4-8E96-642567DCC74D");

    // sink: queried for IQMediaEvent (a failed query returns its code and keeps
    // the old sink); null removes the sink. Returns 0.
    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    virtual bool IsMediaSourceTypeSupported(int32_t type) = 0;
    // record: size bytes, copied. ZCOM_E_INVALIDARG for a null record, a size
    // below the type's form or an unsupported type; else the source check's
    // code.
    virtual ZRESULT SetMediaSource(const void* record, size_t size) = 0;
    // buffer null: *size receives the stored size. ZCOM_E_FAIL with no stored
    // source, ZCOM_E_POINTER for a null size, ZCOM_E_BUFFER_TOO_SMALL.
    virtual ZRESULT GetMediaSource(void* buffer, size_t* size) = 0;
    // Copies a valid record (rules at MediaFileInfo); ZCOM_E_INVALIDARG and
    // the stored record kept otherwise.
    virtual ZRESULT SetMediaFileInfo(const MediaFileInfo* info) = 0;
    // The stored record; valid while the object lives.
    virtual const MediaFileInfo* GetMediaFileInfo() = 0;
    // 0 when the export runs, 1 when it already ran, else a failure.
    virtual ZRESULT Start() = 0;
    // Waits for the export thread; never call it from OnEvent.
    virtual void Stop() = 0;
    // status: 600 bytes. ZCOM_E_FAIL while no export has been started.
    virtual ZRESULT GetExportStatus(ExportStatusInfo* status) = 0;

protected:
    ~IQMediaExporter() = default;
};

inline constexpr ZIID IID_IQMediaExporter = IQMediaExporter::kIid;

} // namespace zplayer
