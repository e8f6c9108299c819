// CZoltMediaFileConverter (class-table row 14, logger "zf_conv"): converts a
// recording file (".ovx" / ".avi" with the 56-byte frame header in front of
// every picture) into a standard file by its video codec: MJPEG and H.264
// into ".avi" with G.711 mu-law audio, HEVC into ".mkv" and anything else
// (or audio alone) into ".mp4", both with AAC audio. Video packets are
// copied without the frame header; audio is decoded and encoded again.
//
// The output is written under a temporary name in the output folder and
// renamed onto the output path only when the conversion succeeded, so a
// failure never leaves a partial file nor touches a file that was there.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/zcom_object.h>
#include <zplayer/fileconverterinterfaces.h>

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace zplayer {

// What the converter learned of its input (query_file_info).
struct ConvertFileInfo {
    int32_t videoStream = -1; // index of the video stream, -1 none
    uint32_t videoCode = 0;   // the video stream's codec tag (the system's fourcc)
    uint32_t videoCodec = 0;  // libavcodec codec id, 0 none found
    int32_t audioStream = -1;
    uint32_t audioCode = 0;   // the system's audio fourcc of the WAVE tag, or the raw tag
    uint32_t audioCodec = 0;
};

class CZoltMediaFileConverter : public IQZoltMediaFileConverter,
                                public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZoltMediaFileConverter)
    ZCOM_INTERFACE_ENTRY(IQZoltMediaFileConverter)
    ZCOM_END_INTERFACE_MAP()

    CZoltMediaFileConverter();
    ~CZoltMediaFileConverter();

    ZRESULT FinalConstruct();
    void FinalRelease();

    ZRESULT SetInputFilePath(const char* path) override;
    ZRESULT SetOutputFilePath(const char* folder, const char* name) override;
    ZRESULT Convert() override;
    ZRESULT GetOutputFilePath(char* buffer, int32_t size) override;

private:
    // Opens the input into *input (left open for Convert on success) and
    // fills *info.
    ZRESULT query_file_info(AVFormatContext** input, ConvertFileInfo* info);
    // Writes the converted file to `writePath` (a temporary name beside the
    // output path); the input is closed by the caller.
    ZRESULT WriteOutput(AVFormatContext* input, const ConvertFileInfo& info, uint32_t outputAudioCodec,
                        const std::string& writePath);

    CLogger1 m_log;
    std::string m_inputPath;
    std::string m_outputFolder;
    std::string m_outputName;
    std::string m_outputPath;
};

} // namespace zplayer
