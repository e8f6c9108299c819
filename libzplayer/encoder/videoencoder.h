// The engine's video encoder for exports that re-encode pictures: picks an
// encoder for the codec from a preference list, applies the engine's fixed
// settings and the caller's option text ("key=value;..."), converts input
// frames (hardware frames included) to the encoder's format and size, and
// marks key frames itself every gop_size accepted frames.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ffmpeg {

using PacketCallback = std::function<void(const AVPacket*)>;

class IVideoEncoder {
public:
    virtual ~IVideoEncoder() = default;
    virtual int32_t Reserved1() { return 0; }
    virtual bool IsInited() const = 0;
    virtual int32_t Init(const AVCodecParameters* parameters, const std::string& options) = 0;
    virtual int32_t Init(int32_t codecId, int32_t width, int32_t height, const std::string& options) = 0;
    virtual int32_t Init(const AVCodec* encoder, int32_t width, int32_t height, const std::string& options) = 0;
    virtual void Uninit() = 0;
    virtual int32_t Reserved2() { return 0; }
    virtual AVCodecContext* GetCodecContext() const = 0;
    virtual int32_t Encode(const AVFrame* frame) = 0;
    // The next packet (owned here, overwritten by the next call) or null.
    virtual const AVPacket* ReceivePacket() = 0;
    virtual void ReceivePackets(const PacketCallback& callback) = 0;
    // End of stream, then every remaining packet.
    virtual void Flush(const PacketCallback& callback) = 0;
};

class CVideoEncoder : public IVideoEncoder {
public:
    CVideoEncoder();
    ~CVideoEncoder() override;
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    bool IsInited() const override { return initialized_; }
    int32_t Init(const AVCodecParameters* parameters, const std::string& options) override;
    int32_t Init(int32_t codecId, int32_t width, int32_t height, const std::string& options) override;
    int32_t Init(const AVCodec* encoder, int32_t width, int32_t height, const std::string& options) override;
    void Uninit() override;
    AVCodecContext* GetCodecContext() const override { return context_.get(); }
    int32_t Encode(const AVFrame* frame) override;
    const AVPacket* ReceivePacket() override;
    void ReceivePackets(const PacketCallback& callback) override;
    void Flush(const PacketCallback& callback) override;

    uint32_t instanceNumber() const { return instance_; }
    // Frames the encoder accepted since Init.
    int64_t acceptedFrames() const { return accepted_; }

private:
    int32_t InitCandidates(int32_t codecId, int32_t width, int32_t height, const AVCodecParameters* parameters,
                           const std::string& options);
    int32_t OpenEncoder(const AVCodec* encoder, int32_t width, int32_t height, const AVCodecParameters* parameters,
                        const std::string& options);
    int32_t Configure(const AVCodec* encoder, int32_t width, int32_t height, const AVCodecParameters* parameters,
                      const std::string& options);
    int32_t Finish();
    bool Prepare(const AVFrame* frame);
    bool ScaleInto(const AVFrame* source);
    void Reset();

    const AVClass* class_;
    uint32_t instance_;
    bool initialized_ = false;
    std::shared_ptr<AVCodecContext> context_;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* scaled_ = nullptr;
    AVFrame* transfer_ = nullptr;
    AVFrame* send_ = nullptr;
    // Counted here, once per accepted frame: libavcodec's frame_num also
    // moves inside avcodec_send_frame, so adding to it would count twice.
    int64_t accepted_ = 0;
};

} // namespace ffmpeg
