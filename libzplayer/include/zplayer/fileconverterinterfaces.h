// The recording-file converter (class CLSID_ZoltMediaFileConverter): turns
// one of the system's own recording files (".ovx", or ".avi" written the same
// way) into a standard ".avi", ".mkv" or ".mp4" file that any player opens.
// Video is copied (the frame headers stripped, the times rewritten); audio
// is decoded and encoded again (G.711 mu-law into ".avi", AAC otherwise).
//
// Paths are 8-bit strings read as UTF-8. Convert works on the caller's
// thread and returns when the output is complete or the conversion failed;
// one converter must not be used from two threads at once.
#pragma once

#include <zcom/iqunknown.h>

#include <cstdint>

namespace zplayer {

struct IQZoltMediaFileConverter : IQUnknown {
    ZCOM_INTERFACE_ID("E626DABD-6752-4A86-AA04-3451D5A785FB");

    // The recording to convert; its extension must be ".avi" or ".ovx" (any
    // case). 0; 0xD1000005 null; 0xD1000003 empty; 0xD100FFFF another
    // extension (the previous path is kept).
    virtual ZRESULT SetInputFilePath(const char* path) = 0;
    // Folder and file name without extension of the output; Convert adds
    // the extension. 0; 0xD1000005 either null; 0xD1000003 either empty.
    virtual ZRESULT SetOutputFilePath(const char* folder, const char* name) = 0;
    // 0, or: 0xD100FFFF missing input or output folder, or a recording of
    // foreign codes; 0xD1040002 less free space than twice the input's size;
    // 0xD1000008 a file libavformat cannot read or write, or no video
    // picture could be written; 0xD100000A a codec the output cannot hold;
    // 0xD1000002 out of memory. A failure leaves no new file behind and an
    // existing file of the output's name as it was.
    virtual ZRESULT Convert() = 0;
    // The path the last successful Convert wrote, with its terminating zero.
    // 0; 0xD1000005 null buffer; 0xD1000003 size 0 or less; 0xD100FFFF no
    // output path; 0xD100000B the buffer does not hold the path and its zero.
    virtual ZRESULT GetOutputFilePath(char* buffer, int32_t size) = 0;

protected:
    ~IQZoltMediaFileConverter() = default;
};

inline constexpr ZIID IID_IQZoltMediaFileConverter = IQZoltMediaFileConverter::kIid;

} // namespace zplayer
