// Media sample classes: packet, audio, software video and hardware video
// samples, created only inside zcom_ext::CComObject shells.
#pragma once

#include <zcom/zcom_ext.h>
#include <zplayer/sampleinterfaces.h>

#include "core/utils/log_utils.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>

namespace zplayer {

// The state every sample carries: its type, frame record, data pointers and
// numbered values.
class CMediaSampleBase : public CLogger {
protected:
    CMediaSampleBase(const char* loggerName, int32_t sampleType);
    void ResetSampleState();

    // Values shared by every sample; false for ids that are not stored here.
    bool SetStoredValue(int32_t id, const void* data, uint32_t size, ZRESULT* result);
    bool GetStoredValue(int32_t id, void* data, uint32_t size, ZRESULT* result) const;

private:
    // The stored value of an id and its width in bytes; null for other ids.
    void* StoredField(int32_t id, uint32_t* width);

protected:
    int32_t m_sampleType;
    VideoSampleInfo m_info;
    MediaSampleData m_data{};
    int64_t m_timeRange[2];
    int64_t m_schedule[3];
    int32_t m_fisheye[2];
    uint32_t m_frameFlags;
    int32_t m_colorSpace;
    int32_t m_colorRange;
    VideoSampleInfo m_frameRecord;
};

// Slots 3 to 11 of IQMediaSample over CMediaSampleBase, for either sample
// interface.
template <class Interface>
class CMediaSampleImpl : public Interface, public zcom::CObjectRoot<zcom::CMultiThreadModel>, public CMediaSampleBase {
public:
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;
    ZRESULT CopyValuesFrom(IQMediaSample* source) override;
    void SetSampleType(int32_t type) override { m_sampleType = type; }
    int32_t GetSampleType() override { return m_sampleType; }
    void SetFrameInfo(const VideoSampleInfo* info) override;
    const VideoSampleInfo* GetFrameInfo() override { return &m_info; }
    void SetSampleData(const MediaSampleData* data) override;
    const MediaSampleData* GetSampleData() override { return &m_data; }

protected:
    CMediaSampleImpl(const char* loggerName, int32_t sampleType) : CMediaSampleBase(loggerName, sampleType) {}
    // Frame-specific values (25007 and the surface descriptions).
    virtual ZRESULT GetExtraValue(int32_t id, void* data, uint32_t size);
    virtual bool LogsRefusals() const { return true; }
    virtual bool QuietAboutNone() const { return false; }
};

class CMediaPacketSample : public CMediaSampleImpl<IQMediaSample> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaPacketSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()

    static ZRESULT CreateInstance(CMediaPacketSample** out);
    // Takes a new reference to `buffer`; data at its start, `size` bytes.
    ZRESULT AttachBuffer(const VideoSampleInfo& record, AVBufferRef* buffer, int32_t size);
    const AVPacket* Packet() const { return m_packet; }

protected:
    CMediaPacketSample();
    ~CMediaPacketSample();
    bool LogsRefusals() const override { return false; }

private:
    AVPacket* m_packet = nullptr;
    int32_t m_packetSize = 0;
};

class CAudioMediaSample : public CMediaSampleImpl<IQMediaSample> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CAudioMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()

    static ZRESULT CreateInstance(CAudioMediaSample** out);
    ZRESULT FinalConstruct();
    // The frame must be interleaved signed 16-bit samples; its references
    // move into the sample.
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CAudioMediaSample();
    ~CAudioMediaSample();
    ZRESULT GetExtraValue(int32_t id, void* data, uint32_t size) override;

private:
    AVFrame* m_frame = nullptr;
};

class CVideoMediaSample : public CMediaSampleImpl<IQMediaSample2> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CVideoMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()

    static ZRESULT CreateInstance(CVideoMediaSample** out);
    ZRESULT FinalConstruct();

    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);
    ZRESULT AttachYUV420P(const VideoSampleInfo& record, AVFrame* frame);
    ZRESULT AttachNV12(const VideoSampleInfo& record, AVFrame* frame);
    ZRESULT AttachConverted(const VideoSampleInfo& record, AVFrame* frame, SwsContext* scaler);
    ZRESULT AttachStreamFrame(const AVStream* stream, AVFrame* frame);
    ZRESULT AttachStreamFrameConverted(const AVStream* stream, AVFrame* frame, SwsContext* scaler);

    ZRESULT Scale(uint32_t width, uint32_t height, int32_t format, const ZIID* iid, void** out) override;
    ZRESULT Scale(uint32_t width, uint32_t height, const ZIID* iid, void** out) override;
    ZRESULT Scale(uint32_t width, uint32_t height, IQMediaSample** out) override;
    ZRESULT TransferTo(const ZIID* iid, void** out) override;
    ZRESULT TransferTo(IQMediaSample** out) override;

    const AVFrame* Frame() const { return m_frame; }

protected:
    CVideoMediaSample(const char* loggerName = "vms.sw", int32_t sampleType = MEDIA_SAMPLE_SOFTWARE);
    ~CVideoMediaSample();
    ZRESULT GetExtraValue(int32_t id, void* data, uint32_t size) override;
    ZRESULT AttachPacked(const VideoSampleInfo& record, AVFrame* frame, int32_t mediaType, bool setColour);
    // Hardware attach common to every hardware class.
    ZRESULT AttachHardware(const VideoSampleInfo& record, AVFrame* frame, int32_t mediaType);

    AVFrame* m_frame = nullptr;

private:
    ZRESULT ScaleSoftware(const AVFrame* source, uint32_t width, uint32_t height, enum AVPixelFormat target,
                          const ZIID* iid, void** out, bool logOom);
};

// Hardware samples: the frame stays on the decoder's surface.
class CDXVA2DX9MediaSample : public CVideoMediaSample, public IQDXVA2DX9MediaSample {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CDXVA2DX9MediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY(IQDXVA2DX9MediaSample)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    static ZRESULT CreateInstance(CDXVA2DX9MediaSample** out);
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CDXVA2DX9MediaSample();
    ~CDXVA2DX9MediaSample();
    ZRESULT GetExtraValue(int32_t id, void* data, uint32_t size) override;

private:
    // Stand-in for the Direct3D 9 surface description (32 bytes); there is no
    // Direct3D here, so it stays zero.
    uint8_t m_surfaceDesc[32] = {};
};

class CD3D11VAMediaSample : public CVideoMediaSample {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CD3D11VAMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    static ZRESULT CreateInstance(CD3D11VAMediaSample** out);
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CD3D11VAMediaSample();
    ~CD3D11VAMediaSample();
    ZRESULT GetExtraValue(int32_t id, void* data, uint32_t size) override;

private:
    // Stand-in for the Direct3D 11 texture description (44 bytes).
    uint8_t m_textureDesc[44] = {};
};

class CQSVMediaSample : public CVideoMediaSample, public IQQSVMediaSample {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CQSVMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY(IQQSVMediaSample)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    static ZRESULT CreateInstance(CQSVMediaSample** out);
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CQSVMediaSample();
    bool QuietAboutNone() const override { return true; }
};

class CCUDAMediaSample : public CVideoMediaSample {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CCUDAMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    static ZRESULT CreateInstance(CCUDAMediaSample** out);
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CCUDAMediaSample();
    bool QuietAboutNone() const override { return true; }
};

class CDRMMediaSample : public CVideoMediaSample, public IQDRMMediaSample {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CDRMMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaSample::kIid, IQMediaSample2)
    ZCOM_INTERFACE_ENTRY(IQDRMMediaSample)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()
    static ZRESULT CreateInstance(CDRMMediaSample** out);
    ZRESULT Attach(const VideoSampleInfo& record, AVFrame* frame);

protected:
    CDRMMediaSample();
    bool QuietAboutNone() const override { return true; }
};

// Chooses the hardware class by the frame's pixel format. VAAPI, VDPAU and
// VIDEOTOOLBOX surfaces have no sample class (ZCOM_E_NOTSUPPORTED); callers transfer
// them to system memory instead.
ZRESULT CreateHardwareVideoSample(const VideoSampleInfo& record, AVFrame* frame, IQMediaSample** out);
ZRESULT CreateHardwareVideoSample(const AVStream* stream, AVFrame* frame, IQMediaSample** out);
ZRESULT CreateSWMediaSample(const VideoSampleInfo& record, AVFrame* frame, IQMediaSample** out);

// The record a demultiplexer stream gives a frame.
VideoSampleInfo MakeStreamFrameRecord(const AVStream* stream, const AVFrame* frame, int32_t mediaType);

} // namespace zplayer
