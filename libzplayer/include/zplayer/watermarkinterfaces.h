// IQWatermarkToolkit: checks the watermarks of exported files and JPEG
// pictures (class-table row 12, CLSID_WatermarkToolkit). Stateless: calls may
// come from any thread. Every operation returns 0 when the watermark is
// present (Check*) or valid (Verify*), else a library result code.
#pragma once

#include <zcom/iqunknown.h>

#include <cstdint>

namespace zplayer {

struct IQWatermarkToolkit : IQUnknown {
    ZCOM_INTERFACE_ID("7E2FE318-5749-4EEE-9F82-C6314F10DB0B");

    // The JPEG bytes carry a watermark comment. ZCOM_E_POINTER for null
    // data, ZCOM_E_INVALIDARG for length 0, ZCOM_E_FAILED without a comment.
    virtual ZRESULT CheckJpegBuffer(const uint8_t* data, uint32_t length) = 0;
    // Presence check of the file (UTF-8 path; .jpg, .jpeg, .avi, .mp4 in any
    // case): every video frame carries a record. ZCOM_E_POINTER for a null
    // path, ZCOM_E_INVALIDARG for a missing file or a path without an
    // extension, ZCOM_E_NOTSUPPORTED for another extension,
    // ZPLAYER_E_OPEN_FILE_FAILED when it cannot be opened, ZCOM_E_FAIL for a
    // file of no watermarked kind, ZCOM_E_FAILED at the first frame without
    // a record.
    virtual ZRESULT CheckFile(const char* utf8Path) = 0;
    // Adds the comment record (frame index 0) to the JPEG in buffer[0,
    // *length); *length grows by the record. ZCOM_E_POINTER for null,
    // ZCOM_E_INVALIDARG for capacity 0 or *length >= capacity,
    // ZCOM_E_BUFFER_TOO_SMALL when the record does not fit, ZCOM_E_FAILED
    // without scan data.
    virtual ZRESULT WatermarkJpegBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length) = 0;
    // Full verification of every record of the file (codes as CheckFile;
    // ZCOM_E_FAILED for the first altered, moved or foreign frame, ZCOM_E_FAIL
    // for a frame without a record or a file without any).
    virtual ZRESULT VerifyFile(const char* utf8Path) = 0;
    // Full verification of a JPEG as a stand-alone picture (frame index 0).
    virtual ZRESULT VerifyJpegBuffer(const uint8_t* data, uint32_t length) = 0;

protected:
    ~IQWatermarkToolkit() = default;
};

inline constexpr ZIID IID_IQWatermarkToolkit = IQWatermarkToolkit::kIid;

} // namespace zplayer
