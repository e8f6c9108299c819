// Audio codecs over libavcodec and libswresample, and the own PCM 16-bit
// little-endian decoder. Every decoder hands out interleaved s16, remixed and
// resampled on request; every encoder takes interleaved s16.
#pragma once

#include "codecbase.h"
#include "ffcommon.h"

namespace zcodec::ffmpeg {

// Decoder side of one object: context, decoded frame, optional resampler.
class FFAudioDecoderCore {
public:
    // Must succeed before SetOutput or Decode. Returns ZCOM_E_FAIL if already open.
    ZRESULT Open(AVCodecID codecId, int channels, int rate, int bitsPerCodedSample);
    // outChannels/outRate below 1 = as decoded.
    void SetOutput(int outChannels, int outRate);
    void Close();
    bool IsOpen() const noexcept { return m_open; }
    // 0 with *out set, 1 when no frame came out, or a failure code.
    ZRESULT Decode(const AVPacket* packet, const AVFrame** out);
    // Hands each drained (converted) frame to sink.
    template <class Sink> void Drain(Sink&& sink);

private:
    // Needs a resampler made by MakeResampler; the frame returned through out is m_converted and
    // stays owned by the core.
    ZRESULT Convert(const AVFrame* in, const AVFrame** out);
    ZRESULT MakeResampler(const AVFrame* decoded);

    bool m_open = false;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    ff::ContextPtr m_context;
    ff::FramePtr m_decoded;
    // An AVSampleFormat value, or -1 when no format was asked for, in which case the decoded
    // format is accepted as it is.
    int m_outFormat = -1;
    // 0 here and in m_outRate means "as decoded" until MakeResampler puts in the actual value.
    int m_outChannels = 0;
    int m_outRate = 0;
    // Set by SetOutput and cleared when a decoded frame already matches. It stays set when a
    // resampler is created, so it has to be read together with m_resampler.
    bool m_checkPending = false;
    ff::SwrPtr m_resampler;
    ff::FramePtr m_converted;
    // Samples per channel that m_converted has room for, as opposed to its nb_samples, which is
    // the count last produced.
    int m_convertedCapacity = 0;
    ff::ErrorText m_lastError;
};

// Encoder side of one object. Variable-frame encoders get each input frame directly; for the
// others m_sampleBuffer gathers bytes until a whole frame is there, so one call may give no packet
// or the joined bytes of several.
class FFAudioEncoderCore {
public:
    ZRESULT Open(const AVCodecContext* prepared);
    void Close();
    bool IsOpen() const noexcept { return m_open; }
    // 0 when the packet holds bytes for this call, 1 when not, or a failure.
    ZRESULT Encode(AVFrame* frame);
    // Borrowed from the core and overwritten by the next Encode or Drain; null while the core is
    // closed.
    const AVPacket* Packet() const noexcept { return m_packet.get(); }
    // The body is in ffaudio.cpp, so a call from another source file with its own sink type would
    // not link.
    template <class Sink> void Drain(Sink&& sink);

private:
    ZRESULT EncodeFixed(const AVFrame* frame);
    ZRESULT EncodeBufferedFrames(std::vector<uint8_t>& collected);

    bool m_open = false;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    ff::ContextPtr m_context;
    ff::PacketPtr m_packet;
    ff::FramePtr m_work;
    // Set only for encoders with a fixed frame size, and Encode uses it as the switch between its
    // two paths. Being a raw pointer, it is freed by Close alone, so the owner has to call Close
    // before the core is destroyed.
    uint8_t* m_sampleBuffer = nullptr; // av_malloc'd, 64-byte aligned
    int m_bufferSize = 0;
    // Bytes waiting at the front of m_sampleBuffer, from 0 to m_bufferSize. After a successful
    // Encode less than one frame is left.
    int m_buffered = 0;
    // Timestamp of the next frame, in samples since Open.
    int64_t m_nextPts = 0;
    ff::ErrorText m_lastError;
};

// Joins the record-based decoder interface to FFAudioDecoderCore. The constructor and destructor
// are protected because the concrete classes made by the macro below supply only the numbers and
// the codec id.
class CFFAudioDecoderImpl : public CQAudioDecoderImpl {
public:
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Decode(const void* input, uint64_t size) override;
    const AudioOutputFrame* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback callback, void* context) override;

    CFFAudioDecoderImpl(const CFFAudioDecoderImpl&) = delete;
    CFFAudioDecoderImpl& operator=(const CFFAudioDecoderImpl&) = delete;

protected:
    CFFAudioDecoderImpl(int32_t number, int32_t type, AVCodecID id);
    ~CFFAudioDecoderImpl() override;

private:
    void Fill(const AVFrame* frame);

    AVCodecID m_avCodecId;
    AudioDecoderInfo m_info;
    FFAudioDecoderCore m_core;
    // Allocated by the first Init and kept across Uninit, since between calls it holds no input
    // data.
    ff::PacketPtr m_packet;
    AudioOutputFrame m_output{};
};

// Counterpart for encoding: checks the caller's s16 block, wraps it in m_input without copying and
// lets the core encode it. The output record is filled from the core's packet.
class CFFAudioEncoderImpl : public CQAudioEncoderImpl {
public:
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Encode(const void* input, uint64_t size) override;
    const CodecOutputData* GetOutput() override { return &m_output; }
    ZRESULT Flush(CodecOutputCallback callback, void* context) override;

    CFFAudioEncoderImpl(const CFFAudioEncoderImpl&) = delete;
    CFFAudioEncoderImpl& operator=(const CFFAudioEncoderImpl&) = delete;

protected:
    CFFAudioEncoderImpl(int32_t number, int32_t type, AVCodecID id);
    ~CFFAudioEncoderImpl() override;

private:
    AVCodecID m_avCodecId;
    AudioEncoderInfo m_info;
    FFAudioEncoderCore m_core;
    ff::FramePtr m_input;
    CodecOutputData m_output{};
};

// Makes a concrete class from one of the Impl bases. FinalRelease calls Uninit, which for encoders
// also frees the core's raw sample buffer.
#define ZCODEC_FF_AUDIO_CLASS(Name, Impl, Interface, number, type, id)                                                 \
    class Name : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public Impl {                                     \
    public:                                                                                                            \
        Name() : Impl(number, type, id) {}                                                                             \
        void FinalRelease() { Uninit(); }                                                                              \
        ZCODEC_INTERFACE_MAP(Name, Interface)                                                                          \
    };

// Where a codec has both directions, decoder and encoder share the type value and differ in
// number: AAC uses 0x80000004 for both, with 101 and 151.
ZCODEC_FF_AUDIO_CLASS(CAACAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 101, int32_t(0x80000004), AV_CODEC_ID_AAC)
ZCODEC_FF_AUDIO_CLASS(CG711MulawAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 102, int32_t(0x80000005),
                      AV_CODEC_ID_PCM_MULAW)
ZCODEC_FF_AUDIO_CLASS(CG711AlawAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 103, int32_t(0x80000006),
                      AV_CODEC_ID_PCM_ALAW)
ZCODEC_FF_AUDIO_CLASS(CG726LEAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 104, int32_t(0x80000007),
                      AV_CODEC_ID_ADPCM_G726LE)
ZCODEC_FF_AUDIO_CLASS(CG726BEAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 105, int32_t(0x80000008),
                      AV_CODEC_ID_ADPCM_G726)
ZCODEC_FF_AUDIO_CLASS(CPCMS16BEAudioDecoder, CFFAudioDecoderImpl, IQAudioDecoder, 202, int32_t(0x8000000A),
                      AV_CODEC_ID_PCM_S16BE)
ZCODEC_FF_AUDIO_CLASS(CAACAudioEncoder, CFFAudioEncoderImpl, IQAudioEncoder, 151, int32_t(0x80000004), AV_CODEC_ID_AAC)
ZCODEC_FF_AUDIO_CLASS(CG711MulawAudioEncoder, CFFAudioEncoderImpl, IQAudioEncoder, 152, int32_t(0x80000005),
                      AV_CODEC_ID_PCM_MULAW)
ZCODEC_FF_AUDIO_CLASS(CG711AlawAudioEncoder, CFFAudioEncoderImpl, IQAudioEncoder, 153, int32_t(0x80000006),
                      AV_CODEC_ID_PCM_ALAW)
ZCODEC_FF_AUDIO_CLASS(CG726BEAudioEncoder, CFFAudioEncoderImpl, IQAudioEncoder, 154, int32_t(0x80000008),
                      AV_CODEC_ID_ADPCM_G726)

} // namespace zcodec::ffmpeg

namespace zcodec {

// Copies little-endian s16 samples as they come (no conversion offered).
class CPCMS16LEAudioDecoder : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public CQAudioDecoderImpl {
public:
    CPCMS16LEAudioDecoder();
    ZRESULT Init(const void* info, uint64_t size) override;
    void Uninit() override;
    ZRESULT GetFormat(void* out, uint64_t* size) override { return CopyFormat(m_info, out, size); }
    ZRESULT Decode(const void* input, uint64_t size) override;
    const AudioOutputFrame* GetOutput() override { return &m_output; }
    // Decode holds nothing back, so there is never anything to deliver and the callback is not
    // called.
    ZRESULT Flush(CodecOutputCallback, void*) override { return ZCOM_S_OK; }
    void FinalRelease() { Uninit(); }
    ZCODEC_INTERFACE_MAP(CPCMS16LEAudioDecoder, IQAudioDecoder)

private:
    AudioDecoderInfo m_info;
    // Owns the memory that the planes in m_output point to, so both are cleared together in
    // Uninit.
    ff::FramePtr m_frame;
    AudioOutputFrame m_output{};
};

} // namespace zcodec
