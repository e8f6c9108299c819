// Media samples: records, planes, values, interfaces, Scale and TransferTo.
#include "mediasamples.h"
#include "mediastreamplayerbase.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

using namespace zplayer;

namespace {

// The caller owns the returned frame and frees it with av_frame_free.
AVFrame* MakePicture(AVPixelFormat format, int width, int height, int64_t pts)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->pts = pts;
    // The alignment of 64 can make a row longer than the picture is wide, so rows must be stepped
    // by linesize and not by width.
    av_frame_get_buffer(frame, 64);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Planes 1 and 2 use the chroma height, rounded up for odd sizes. Each row gets one value from
    // its plane and its row number modulo 8: row 9 of plane 1 gives 16 + 7 + 1 = 24. Misplaced
    // rows therefore become visible in a comparison.
    for (int p = 0; p < 4 && frame->data[p]; ++p)
        for (int y = 0; y < ((p == 1 || p == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height); ++y)
            std::memset(frame->data[p] + y * frame->linesize[p], 16 + 7 * p + (y & 7), frame->linesize[p]);
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    return frame;
}

// Clearing the whole record by bytes sets the padding to zero as well. The fisheye type then needs
// its own line, because -1 and not 0 means unset.
VideoSampleInfo Record(int64_t time)
{
    VideoSampleInfo record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.kind = MEDIA_KIND_VIDEO;
    record.inputMediaType = MEDIASUBTYPE_H264;
    record.timestamp = time;
    record.fisheyeType = -1;
    return record;
}

zcom::ComPtr<IQMediaSample> SoftwareSample(AVPixelFormat format, int width, int height, int64_t pts, int64_t time)
{
    AVFrame* frame = MakePicture(format, width, height, pts);
    zcom::ComPtr<IQMediaSample> sample;
    EXPECT_EQ(CreateSWMediaSample(Record(time), frame, sample.Put()), 0);
    // The sample must keep the picture alive by itself, since the local frame is released before
    // the sample is returned.
    av_frame_free(&frame);
    return sample;
}

// A sample whose values are all missing.
struct EmptyValues final : IQMediaSample {
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    // The counts are fixed and nothing is deleted, so the object can live on the stack of a test.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    ZRESULT SetValue(int32_t, const void*, uint32_t) override { return ZCOM_E_NOTSUPPORTED; }
    // Each read fails, which drives CopyValuesFrom into its default for every value.
    ZRESULT GetValue(int32_t, void*, uint32_t) override { return ZCOM_E_NOTSUPPORTED; }
    ZRESULT CopyValuesFrom(IQMediaSample*) override { return ZCOM_E_NOTIMPL; }
    void SetSampleType(int32_t) override {}
    int32_t GetSampleType() override { return 0; }
    void SetFrameInfo(const VideoSampleInfo*) override {}
    const VideoSampleInfo* GetFrameInfo() override { return nullptr; }
    void SetSampleData(const MediaSampleData*) override {}
    const MediaSampleData* GetSampleData() override { return nullptr; }
};

} // namespace

TEST(PlayerSamples, SoftwareFrameRecordPlanesAndValues)
{
    auto sample = SoftwareSample(AV_PIX_FMT_YUV420P, 64, 48, 0, 123456);
    ASSERT_TRUE(sample);
    const VideoSampleInfo* info = sample->GetFrameInfo();
    EXPECT_EQ(info->mediaType, MEDIASUBTYPE_YUV420P);
    EXPECT_EQ(info->inputMediaType, MEDIASUBTYPE_H264);
    EXPECT_EQ(info->timestamp, 123456); // pts 0 keeps the record's time
    EXPECT_EQ(info->width, 64);
    EXPECT_EQ(info->height, 48);
    // The payload size is that of a tightly packed picture, 4608 bytes here, and does not depend
    // on the strides checked below.
    EXPECT_EQ(info->payloadSize, 64 * 48 * 3 / 2);
    EXPECT_EQ(sample->GetSampleType(), MEDIA_SAMPLE_SOFTWARE);
    const MediaSampleData* data = sample->GetSampleData();
    ASSERT_NE(data->planes[0], nullptr);
    ASSERT_NE(data->planes[2], nullptr);
    EXPECT_GE(data->strides[0], 64);
    EXPECT_GE(data->strides[1], 32);

    int32_t colour = 0;
    EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_COLOR_SPACE, &colour, 4), 0);
    EXPECT_EQ(colour, AVCOL_SPC_BT709);
    int64_t range[2] = {};
    EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, 16), 0);
    // No time range has been set yet, which reads as -1.
    EXPECT_EQ(range[0], -1);
    AVFrame* held = nullptr;
    // The value is the pointer itself, hence 8 bytes. It refers to the frame held by the sample,
    // so the test must not free it.
    EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_AVFRAME, &held, 8), 0);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->data[0], data->planes[0]);
    uint8_t small[8];
    // One byte less than a pointer is refused as a bad argument, while a value that a software
    // sample does not have is reported as not supported.
    EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_AVFRAME, small, 7), ZCOM_E_INVALIDARG);
    EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_D3D11_TEXTURE_DESC, small, 8), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(sample->SetValue(SAMPLE_VALUE_D3D11_TEXTURE_DESC, small, 8), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(sample->SetValue(SAMPLE_VALUE_NONE, small, 8), ZCOM_E_NOTSUPPORTED);
    // The value is known but needs 16 bytes for its two times, so the size is at fault and not the
    // identifier.
    EXPECT_EQ(sample->SetValue(SAMPLE_VALUE_TIME_RANGE, small, 8), ZCOM_E_INVALIDARG);

    // A frame with a pts other than 0 gives the sample its time.
    auto timed = SoftwareSample(AV_PIX_FMT_YUV420P, 16, 16, 999, 5);
    EXPECT_EQ(timed->GetFrameInfo()->timestamp, 999);
}

TEST(PlayerSamples, FormatsByPixelLayout)
{
    // YUV422P and YUVJ444P have no media type of their own in this table and are converted to
    // YUV420P. YUVJ420P is reported as the same media type but keeps its pixel format.
    const struct {
        AVPixelFormat format;
        int32_t mediaType;
    } rows[] = {
        {AV_PIX_FMT_YUV420P, MEDIASUBTYPE_YUV420P},  {AV_PIX_FMT_YUVJ420P, MEDIASUBTYPE_YUV420P},
        {AV_PIX_FMT_NV12, MEDIASUBTYPE_NV12},        {AV_PIX_FMT_BGR24, MEDIASUBTYPE_BGR24},
        {AV_PIX_FMT_BGRA, MEDIASUBTYPE_BGR32},       {AV_PIX_FMT_YUV422P, MEDIASUBTYPE_YUV420P},
        {AV_PIX_FMT_YUVJ444P, MEDIASUBTYPE_YUV420P},
    };
    for (const auto& row : rows) {
        auto sample = SoftwareSample(row.format, 32, 24, 0, 1);
        ASSERT_TRUE(sample) << av_get_pix_fmt_name(row.format);
        EXPECT_EQ(sample->GetFrameInfo()->mediaType, row.mediaType) << av_get_pix_fmt_name(row.format);
        EXPECT_EQ(sample->GetFrameInfo()->width, 32);
        AVFrame* held = nullptr;
        sample->GetValue(SAMPLE_VALUE_AVFRAME, &held, 8);
        const AVPixelFormat expected =
            row.format == AV_PIX_FMT_YUV422P || row.format == AV_PIX_FMT_YUVJ444P ? AV_PIX_FMT_YUV420P : row.format;
        EXPECT_EQ(held->format, expected);
        // Alignment 1 gives the packed size: 32 x 24 is 1152 bytes in YUV420P and 2304 in BGR24.
        EXPECT_EQ(sample->GetFrameInfo()->payloadSize, av_image_get_buffer_size(expected, 32, 24, 1));
    }
}

TEST(PlayerSamples, InterfacesAndReferenceCounts)
{
    CMediaPacketSample* packet = nullptr;
    ASSERT_EQ(CMediaPacketSample::CreateInstance(&packet), 0);
    // A non-null start value lets the next check prove that a failed query clears the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(packet->QueryInterface(&IID_IQMediaSample2, &out), ZCOM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The all-zero id answers the primary interface and, like any query,
    // hands out a reference of its own.
    EXPECT_EQ(packet->QueryInterface(&zcom::kNullGuid, &out), 0);
    EXPECT_EQ(out, static_cast<IQMediaSample*>(packet));
    // Two references exist at this point, one from CreateInstance and one from the query that
    // succeeded. The second Release ends the object, so neither packet nor out may be used
    // afterwards.
    EXPECT_EQ(packet->Release(), 1u);
    EXPECT_EQ(packet->Release(), 0u);

    auto video = SoftwareSample(AV_PIX_FMT_YUV420P, 16, 16, 0, 1);
    zcom::ComPtr<IQMediaSample2> video2;
    ASSERT_EQ(video.As(video2), 0);
    // The wider interface answers at the same address as the narrow one.
    EXPECT_EQ(static_cast<void*>(video2.Get()), static_cast<void*>(video.Get()));

    CAudioMediaSample* audio = nullptr;
    ASSERT_EQ(CAudioMediaSample::CreateInstance(&audio), 0);
    AVFrame* floats = av_frame_alloc();
    // Float samples must be refused by Attach. The same object then accepts the 16-bit frame, so a
    // failed Attach leaves it usable.
    floats->format = AV_SAMPLE_FMT_FLT;
    floats->nb_samples = 10;
    av_channel_layout_default(&floats->ch_layout, 1);
    floats->sample_rate = 8000;
    av_frame_get_buffer(floats, 0);
    EXPECT_EQ(audio->Attach(Record(1), floats), ZCOM_E_INVALIDARG);
    AVFrame* pcm = av_frame_alloc();
    pcm->format = AV_SAMPLE_FMT_S16;
    pcm->nb_samples = 160;
    av_channel_layout_default(&pcm->ch_layout, 2);
    pcm->sample_rate = 8000;
    av_frame_get_buffer(pcm, 0);
    EXPECT_EQ(audio->Attach(Record(1), pcm), 0);
    EXPECT_EQ(audio->GetFrameInfo()->mediaType, MEDIASUBTYPE_PCM);
    // 160 samples in 2 channels of 2 bytes each make 640 bytes.
    EXPECT_EQ(audio->GetFrameInfo()->payloadSize, 160 * 2 * 2);
    EXPECT_EQ(audio->GetFrameInfo()->channels, 2);
    EXPECT_EQ(audio->GetFrameInfo()->bitsPerSample, 16);
    EXPECT_EQ(audio->GetFrameInfo()->sampleRate, 8000);
    EXPECT_EQ(audio->QueryInterface(&IID_IQMediaSample2, &out), ZCOM_E_NOINTERFACE);
    audio->Release();
    av_frame_free(&floats);
    av_frame_free(&pcm);
}

TEST(PlayerSamples, CopyValuesFromFillsDefaults)
{
    auto target = SoftwareSample(AV_PIX_FMT_YUV420P, 16, 16, 0, 1);
    // The target first gets values other than the defaults, so that the copy from the empty sample
    // has something to reset.
    const int64_t range[2] = {10, 20};
    target->SetValue(SAMPLE_VALUE_TIME_RANGE, range, 16);
    const uint32_t flags = 0x30000;
    target->SetValue(SAMPLE_VALUE_FRAME_FLAGS, &flags, 4);
    EmptyValues empty;
    // Missing values do not make the copy fail. Each is replaced by its default instead.
    EXPECT_EQ(target->CopyValuesFrom(&empty), 0);
    int64_t gotRange[2];
    target->GetValue(SAMPLE_VALUE_TIME_RANGE, gotRange, 16);
    EXPECT_EQ(gotRange[0], -1);
    EXPECT_EQ(gotRange[1], -1);
    int32_t fisheye[2];
    target->GetValue(SAMPLE_VALUE_FISHEYE, fisheye, 8);
    EXPECT_EQ(fisheye[0], -1);
    EXPECT_EQ(fisheye[1], 0);
    int32_t space = 0;
    target->GetValue(SAMPLE_VALUE_COLOR_SPACE, &space, 4);
    // FFmpeg uses 2 for an unspecified colour space, so the BT709 taken from the picture is gone.
    EXPECT_EQ(space, 2);
    // Starting from 1 makes sure that the 0 below was really written by GetValue.
    uint32_t gotFlags = 1;
    target->GetValue(SAMPLE_VALUE_FRAME_FLAGS, &gotFlags, 4);
    EXPECT_EQ(gotFlags, 0u);
    EXPECT_EQ(target->CopyValuesFrom(nullptr), ZCOM_E_POINTER);

    // From a real sample all seven values arrive.
    auto source = SoftwareSample(AV_PIX_FMT_YUV420P, 16, 16, 0, 1);
    source->SetValue(SAMPLE_VALUE_TIME_RANGE, range, 16);
    // The target was made with time 1, so a 42 read from it later can only have come through the
    // copied record.
    VideoSampleInfo record = Record(42);
    source->SetValue(SAMPLE_VALUE_FRAME_RECORD, &record, 68);
    target->CopyValuesFrom(source.Get());
    target->GetValue(SAMPLE_VALUE_TIME_RANGE, gotRange, 16);
    EXPECT_EQ(gotRange[1], 20);
    VideoSampleInfo gotRecord;
    target->GetValue(SAMPLE_VALUE_FRAME_RECORD, &gotRecord, 68);
    EXPECT_EQ(gotRecord.timestamp, 42);
}

TEST(PlayerSamples, ScaleAndTransferTo)
{
    auto sample = SoftwareSample(AV_PIX_FMT_YUV420P, 64, 48, 0, 7);
    // The range is set so that the scaled sample can be checked for values carried over from its
    // source.
    const int64_t range[2] = {7, 7};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, 16);
    zcom::ComPtr<IQMediaSample2> s2;
    ASSERT_EQ(sample.As(s2), 0);

    IQMediaSample* same = nullptr;
    // A size of 0 by 0 asks for no change and returns the sample itself, with an added reference
    // that the test has to release.
    ASSERT_EQ(s2->Scale(0, 0, &same), 0);
    EXPECT_EQ(static_cast<void*>(same), static_cast<void*>(sample.Get()));
    same->Release();

    void* out = nullptr;
    // A target format that Scale cannot produce is an error even though the size is valid, and the
    // output stays null.
    EXPECT_EQ(s2->Scale(32, 24, MEDIASUBTYPE_YV12, &IID_IQMediaSample, &out), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(out, nullptr);

    zcom::ComPtr<IQMediaSample> scaled;
    ASSERT_EQ(s2->Scale(32, 24, MEDIASUBTYPE_BGR24, &IID_IQMediaSample, scaled.PutVoid()), 0);
    EXPECT_NE(scaled.Get(), sample.Get());
    EXPECT_EQ(scaled->GetFrameInfo()->mediaType, MEDIASUBTYPE_BGR24);
    EXPECT_EQ(scaled->GetFrameInfo()->width, 32);
    // 32 x 24 pixels of three bytes make 2304, so the payload size follows the new format and
    // size.
    EXPECT_EQ(scaled->GetFrameInfo()->payloadSize, 32 * 24 * 3);
    int64_t gotRange[2] = {};
    scaled->GetValue(SAMPLE_VALUE_TIME_RANGE, gotRange, 16);
    EXPECT_EQ(gotRange[0], 7);

    // The output must be null on entry. TransferTo refuses an occupied pointer and leaves it
    // alone, so the reference behind it is not lost.
    IQMediaSample* occupied = scaled.Get();
    EXPECT_EQ(s2->TransferTo(&occupied), ZCOM_E_INVALIDARG);
    EXPECT_EQ(occupied, scaled.Get());

    zcom::ComPtr<IQMediaSample> copy;
    ASSERT_EQ(s2->TransferTo(copy.Put()), 0);
    const MediaSampleData* a = sample->GetSampleData();
    const MediaSampleData* b = copy->GetSampleData();
    // The copy has its own picture memory. Rows are compared with the stride of each side and over
    // 64 bytes only, since the strides may differ and the bytes after the width are not picture
    // data.
    EXPECT_NE(a->planes[0], b->planes[0]);
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(a->planes[0] + y * a->strides[0], b->planes[0] + y * b->strides[0], 64), 0);

    // A sample made by CreateInstance holds no frame until one is attached, so both calls must
    // fail instead of reading a missing picture.
    CVideoMediaSample* fresh = nullptr;
    ASSERT_EQ(CVideoMediaSample::CreateInstance(&fresh), 0);
    EXPECT_EQ(fresh->Scale(0, 0, 0, &IID_IQMediaSample, &out), ZCOM_E_FAIL);
    EXPECT_EQ(fresh->TransferTo(&IID_IQMediaSample, &out), ZCOM_E_FAIL);
    fresh->Release();
}

TEST(PlayerSamples, HardwareClassChoice)
{
    AVFrame* frame = av_frame_alloc();
    // Only format and size are set, with no buffers behind them, because the class is chosen by
    // pixel format. This lets the test run without a graphics device.
    frame->format = AV_PIX_FMT_VAAPI;
    frame->width = 16;
    frame->height = 16;
    IQMediaSample* out = nullptr;
    EXPECT_EQ(CreateHardwareVideoSample(Record(1), frame, &out), ZCOM_E_NOTSUPPORTED);
    frame->format = AV_PIX_FMT_YUV420P;
    // A software format is answered with a different code from a hardware format that has no
    // sample class, so callers can tell the two cases apart.
    EXPECT_EQ(CreateHardwareVideoSample(Record(1), frame, &out), ZCOM_E_NOTIMPL);
    frame->format = AV_PIX_FMT_DRM_PRIME;
    ASSERT_EQ(CreateHardwareVideoSample(Record(1), frame, &out), 0);
    EXPECT_EQ(out->GetSampleType(), MEDIA_SAMPLE_DRM);
    EXPECT_EQ(out->GetFrameInfo()->mediaType, MEDIASUBTYPE_DRM_PRIME);
    // The pixels are not in system memory, so there is no payload size to report.
    EXPECT_EQ(out->GetFrameInfo()->payloadSize, 0);
    void* marker = nullptr;
    EXPECT_EQ(out->QueryInterface(&IQDRMMediaSample::kIid, &marker), 0);
    // The query returned a reference through a void pointer, which has to be released through the
    // base interface.
    static_cast<IQUnknown*>(marker)->Release();
    EXPECT_EQ(out->QueryInterface(&IQQSVMediaSample::kIid, &marker), ZCOM_E_NOINTERFACE);
    // Not a real surface: scaling it reports the missing frames context.
    zcom::ComPtr<IQMediaSample2> hw;
    // Attach takes over the reference that out already holds without adding one, so out needs no
    // Release of its own.
    zcom::ComPtr<IQMediaSample> raw = zcom::ComPtr<IQMediaSample>::Attach(out);
    ASSERT_EQ(raw.As(hw), 0);
    void* scaled = nullptr;
    EXPECT_EQ(hw->Scale(8, 8, 0, &IID_IQMediaSample, &scaled), ZCOM_E_FAIL);
    av_frame_free(&frame);
}
