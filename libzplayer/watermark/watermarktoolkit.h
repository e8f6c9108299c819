// CWatermarkToolkit: the watermark verifier behind IQWatermarkToolkit
// (class-table row 12). No state; a multi-thread object.
//
// Files are told by extension (.jpg, .jpeg, .avi, .mp4, any case). AVI:
// the last video stream, MJPEG with tag "MJPG"; every packet with data is
// a frame, numbered from 0, and must carry the comment record of its number.
// MP4: the last video stream, H.264, HEVC or AV1; every packet with data,
// key frame or not, must end with the record of its number.
#pragma once

#include <zcom/zcom_object.h>
#include <zplayer/watermarkinterfaces.h>

namespace zplayer {

class CWatermarkToolkit : public IQWatermarkToolkit, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CWatermarkToolkit)
    ZCOM_INTERFACE_ENTRY(IQWatermarkToolkit)
    ZCOM_END_INTERFACE_MAP()

    ZRESULT CheckJpegBuffer(const uint8_t* data, uint32_t length) override;
    ZRESULT CheckFile(const char* utf8Path) override;
    ZRESULT WatermarkJpegBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length) override;
    ZRESULT VerifyFile(const char* utf8Path) override;
    ZRESULT VerifyJpegBuffer(const uint8_t* data, uint32_t length) override;
};

} // namespace zplayer
