/*
 * Dewarps fisheye video inside a chain of stream processors, in two ways. The CPU processor loads
 * the incoming picture into a 24- or 32-bit input buffer, has the camera object dewarp it into an
 * output buffer and sends a copy of that to its children, or the original sample when dewarping is
 * not possible. The OpenGL processor only announces the picture size, triggers the dewarp and
 * forwards the sample untouched. Camera, sizes, buffers and last sample are used under
 * FisheyeLock(), which is released before the children run.
 */
#include "fisheye/zoltfisheyeprocessor.h"

#include "core/classtable.h"
#include "mediasamples.h"

#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zplayer {
namespace {

// Shared by both processor classes, so a log instance number is not repeated between them; atomic
// because objects may be constructed on different threads.
std::atomic<uint32_t> g_processorNumber{0};

// Describes the buffer by address without copying pixels, so the library must be given a new
// description whenever the buffer is resized.
zfisheye::FisheyeImage ProcessorImageOf(CPictureBuffer& b)
{
    return zfisheye::FisheyeImage{b.Width(), b.Height(), b.Stride(), b.Data()};
}

} // namespace

void FisheyeFittedOutputSize(int32_t requestWidth, int32_t requestHeight, uint32_t recommendedWidth,
                             uint32_t recommendedHeight, float ratio, uint32_t* width, uint32_t* height) noexcept
{
    const double r = std::floor(double(ratio) * 100.0) / 100.0;
    int64_t w = 0, h = 0;
    if (r > 0.0) {
        // Compares shapes to find the limiting side. Request 1000 x 500 has shape 2.0; with ratio
        // 1.5 the height limits, giving 750 x 500, and the final rounding makes it 752 x 500. With
        // ratio 2.5 the width limits, giving 1000 x 400.
        if (r >= double(requestWidth) / double(requestHeight)) {
            w = requestWidth;
            h = static_cast<int64_t>(double(requestWidth) / r);
        } else {
            h = requestHeight;
            w = static_cast<int64_t>(double(requestHeight) * r);
        }
    }
    if (r <= 0.0 || w <= 0 || h <= 0) {
        w = static_cast<int64_t>(r * 200.0);
        h = 200;
    }
    // One recommended side being too small is enough to take the recommended pair: a fitted 750 x
    // 500 against 700 x 900 yields 700 x 900, then rounded to 704 x 900.
    if (!(int64_t(recommendedWidth) >= w && int64_t(recommendedHeight) >= h)) {
        w = recommendedWidth;
        h = recommendedHeight;
    }
    *width = static_cast<uint32_t>((w + 7) & ~int64_t(7));
    *height = static_cast<uint32_t>((h + 3) & ~int64_t(3));
}

// ------------------------------------------------------------ CPU processor

CZoltFisheyeProcessor::CZoltFisheyeProcessor() : m_log("zfp", ++g_processorNumber)
{
    // The empty buffers already carry a format: a YUV sample arriving first takes its depth from
    // m_input, and the output copies the input's.
    m_input.Resize(0, 0, zfisheye::PixelFormat32);
    m_output.Resize(0, 0, zfisheye::PixelFormat32);
}

CZoltFisheyeProcessor::~CZoltFisheyeProcessor()
{
    Uninitialize();
}

ZRESULT CZoltFisheyeProcessor::Initialize(void*)
{
    std::lock_guard lock(FisheyeLock());
    if (m_initialized)
        return ZCOM_S_FALSE;
    const ZRESULT r = InitializeFisheye();
    if (ZFAILED(r)) {
        m_log.Error("Failed to initialize zolt fisheye processor: 0x%08x", static_cast<uint32_t>(r));
        // A size may have been requested before Initialize, so a failed start discards it along
        // with the last sample.
        m_requestWidth = m_requestHeight = 0;
        m_lastSample.Reset();
        return r;
    }
    m_initialized = true;
    return ZCOM_S_OK;
}

ZRESULT CZoltFisheyeProcessor::Uninitialize()
{
    // Declared outside the locked block so that the last sample's reference is dropped only after
    // the lock is released.
    zcom::ComPtr<IQMediaSample> last;
    {
        std::lock_guard lock(FisheyeLock());
        ReleaseFisheye();
        m_requestWidth = m_requestHeight = 0;
        last = std::move(m_lastSample);
        m_initialized = false;
    }
    return ZCOM_S_OK;
}

void CZoltFisheyeProcessor::AfterFisheyeSettingChanged()
{
    std::lock_guard lock(FisheyeLock());
    // The recommended size and aspect ratio come from the camera, so a changed setting can change
    // the output size. Without a camera there is nothing to ask.
    if (m_camera)
        UpdateOutputSize();
}

ZRESULT CZoltFisheyeProcessor::SetOutputVideoSize(int32_t width, int32_t height)
{
    std::lock_guard lock(FisheyeLock());
    m_requestWidth = width;
    m_requestHeight = height;
    // Without a camera the request is only stored; UpdateOutputSize picks it up once the first
    // input picture is accepted.
    return m_camera ? UpdateOutputSize() : ZCOM_S_OK;
}

ZRESULT CZoltFisheyeProcessor::Refresh()
{
    // Takes its own reference under the lock and runs the sample through again after releasing it,
    // since ProcessSample locks for itself.
    zcom::ComPtr<IQMediaSample> last;
    {
        std::lock_guard lock(FisheyeLock());
        last = m_lastSample;
    }
    return last ? ProcessSample(last.Get()) : ZCOM_S_OK;
}

// Call with FisheyeLock() held and m_camera set. Returns ZCOM_S_FALSE, a success code, when the
// output buffer already fits.
ZRESULT CZoltFisheyeProcessor::UpdateOutputSize()
{
    uint32_t recW = 0, recH = 0;
    if (ZFAILED(m_camera->GetDewarpedSize(&recW, &recH))) {
        recW = 200;
        recH = 200;
    }
    uint32_t w = recW, h = recH;
    // With either requested side at zero, the recommended size is used as it is, without rounding.
    if (m_requestWidth != 0 && m_requestHeight != 0)
        FisheyeFittedOutputSize(m_requestWidth, m_requestHeight, recW, recH, m_camera->GetAspectRatio(), &w, &h);
    m_log.Trace("Set ZOLT output video size: %d x %d", int(w), int(h));
    if (m_output.Data() && m_output.Width() == w && m_output.Height() == h && m_output.Format() == m_input.Format())
        return ZCOM_S_FALSE;
    // The library keeps the picture it last accepted: a size it would refuse
    // must not free that picture under it.
    if (!IsFisheyeOutputSizeUsable(w, h))
        return ZCOM_E_INVALIDARG;
    // Resizing replaces the picture the library writes to, so SetOutputImage has to follow at
    // once.
    ZRESULT r = m_output.Resize(w, h, m_input.Format());
    if (ZFAILED(r))
        return r;
    const zfisheye::FisheyeImage image = ProcessorImageOf(m_output);
    return m_camera->SetOutputImage(&image);
}

// Call with FisheyeLock() held and m_camera set. The library is told only when size or format
// changes; otherwise new pixels go into the picture it already knows.
ZRESULT CZoltFisheyeProcessor::UpdateInputPicture(uint32_t width, uint32_t height, uint32_t format)
{
    if (m_input.Data() && m_input.Width() == width && m_input.Height() == height && m_input.Format() == format)
        return ZCOM_S_FALSE;
    ZRESULT r = m_input.Resize(width, height, format);
    if (ZFAILED(r))
        return r;
    const zfisheye::FisheyeImage image = ProcessorImageOf(m_input);
    r = m_camera->SetInputImage(&image, static_cast<int32_t>(format));
    if (ZFAILED(r)) {
        // The library keeps the last accepted picture: forget ours so the next
        // frame tries again.
        m_input.Resize(0, 0, format);
        return r;
    }
    // Comes after the input is accepted because the output takes over its format and the camera's
    // recommended size may have changed.
    UpdateOutputSize();
    return r;
}

zcom::ComPtr<IQMediaSample> CZoltFisheyeProcessor::Dewarp(IQMediaSample* sample, bool* drop)
{
    *drop = false;
    if (!m_camera)
        return {};
    const VideoSampleInfo* info = sample->GetFrameInfo();
    const MediaSampleData* data = sample->GetSampleData();
    // Only a zero height is refused, as a negative one is valid here and loses its sign below.
    if (!info || !data || !data->planes || !data->strides || info->width <= 0 || info->height == 0)
        return {};
    const uint32_t width = static_cast<uint32_t>(info->width);
    const uint32_t height = static_cast<uint32_t>(std::abs(info->height));
    switch (info->mediaType) {
    case MEDIASUBTYPE_BGR24:
    case MEDIASUBTYPE_BGR32: {
        const bool is24 = info->mediaType == MEDIASUBTYPE_BGR24;
        const uint8_t* pixels = data->planes[0];
        if (!pixels || data->strides[0] <= 0)
            return {};
        if (ZFAILED(UpdateInputPicture(width, height, is24 ? zfisheye::PixelFormat24 : zfisheye::PixelFormat32)))
            return {};
        // Rows are top-down either way: the engine's own samples carry a
        // positive height, the client's converted ones a negative one (the
        // bitmap-header way of saying top-down).
        const ZRESULT r = is24 ? m_input.CopyFrom24(pixels, data->strides[0], true)
                               : m_input.CopyFrom32(pixels, data->strides[0], true);
        if (ZFAILED(r))
            return {};
        break;
    }
    case MEDIASUBTYPE_YUV420P: {
        if (!data->planes[0] || !data->planes[1] || !data->planes[2])
            return {};
        // YUV names no RGB depth, so the buffer keeps its current one: 32-bit at first, 24-bit
        // after a BGR24 sample.
        if (ZFAILED(UpdateInputPicture(width, height, m_input.Format())))
            return {};
        const uint8_t* const planes[3] = {data->planes[0], data->planes[1], data->planes[2]};
        const int strides[3] = {data->strides[0], data->strides[1], data->strides[2]};
        if (ZFAILED(m_input.FromYUV420P(planes, strides)))
            return {};
        break;
    }
    default: return {};
    }
    if (ZFAILED(m_camera->Dewarp(nullptr)))
        return {};

    CVideoMediaSample* created = nullptr;
    if (ZFAILED(CVideoMediaSample::CreateInstance(&created)) || !created) {
        *drop = true;
        return {};
    }
    zcom::ComPtr<IQMediaSample> out;
    // The query adds a reference held by out, then Release drops the one from creation. From here
    // created is valid only as long as out lives.
    created->QueryInterface(&IID_IQMediaSample, out.PutVoid());
    created->Release();
    if (!out) {
        *drop = true;
        return {};
    }
    const bool out24 = m_output.BitsPerPixel() == 24;
    const int w = static_cast<int>(m_output.Width());
    const int h = static_cast<int>(m_output.Height());
    // Starts from the source record so that fields not set below, the time stamp among them, carry
    // over.
    VideoSampleInfo record = *info;
    record.mediaType = out24 ? MEDIASUBTYPE_BGR24 : MEDIASUBTYPE_BGR32;
    record.width = w;
    record.height = h;
    const AVPixelFormat fmt = out24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
    // Alignment 1 counts tightly packed rows: 752 x 500 at 32 bits gives 1504000 bytes, whatever
    // padding the frame's own rows have.
    record.payloadSize = av_image_get_buffer_size(fmt, w, h, 1);
    AVFrame* frame = av_frame_alloc();
    if (frame) {
        frame->format = fmt;
        frame->width = w;
        frame->height = h;
        if (av_frame_get_buffer(frame, 4) == 0) {
            const size_t rowBytes = size_t(w) * (out24 ? 3 : 4);
            for (int y = 0; y < h; ++y) {
                // Copies row by row because the frame's line size and the buffer's stride can
                // differ.
                uint8_t* dst = frame->data[0] + size_t(y) * size_t(frame->linesize[0]);
                std::memcpy(dst, m_output.Data() + size_t(y) * m_output.Stride(), rowBytes);
                // Clears the row padding, which the frame allocation leaves uninitialised.
                std::memset(dst + rowBytes, 0, size_t(frame->linesize[0]) - rowBytes);
            }
            frame->pts = AV_NOPTS_VALUE; // the record's time stamp stays
            static_cast<CVideoMediaSample*>(created)->Attach(record, frame);
        } else {
            // No pixels: the sample goes on with an empty frame.
            out->SetFrameInfo(&record);
        }
        av_frame_free(&frame);
    } else {
        out->SetFrameInfo(&record);
    }
    out->CopyValuesFrom(sample);
    return out;
}

ZRESULT CZoltFisheyeProcessor::ProcessSample(IQMediaSample* sample)
{
    if (!sample)
        return ZCOM_S_OK;
    zcom::ComPtr<IQMediaSample> held(sample);
    zcom::ComPtr<IQMediaSample> dewarped;
    bool drop = false;
    {
        std::lock_guard lock(FisheyeLock());
        // Remembered even while dewarping is off, so a Refresh after switching it on has a picture
        // to work with. Refresh itself passes the stored sample, which needs no reassignment.
        if (m_lastSample.Get() != sample)
            m_lastSample = held;
        if (m_dewarp)
            dewarped = Dewarp(sample, &drop);
    }
    if (drop)
        return ZCOM_S_OK;
    // Runs outside the lock, so slow children do not hold up callers changing settings.
    PassOn(dewarped ? dewarped.Get() : sample);
    return ZCOM_S_OK;
}

void CZoltFisheyeProcessor::PassOn(IQMediaSample* sample)
{
    // The qualified call reaches the base class's forwarding; an unqualified one would re-enter
    // the override and recurse.
    CCompositeStreamProcessorImpl<CZoltFisheyeProcessor>::ProcessSample(sample);
}

// --------------------------------------------------------- OpenGL processor

CZoltOGLFisheyeProcessor::CZoltOGLFisheyeProcessor() : m_log("zfp.ogl", ++g_processorNumber) {}

CZoltOGLFisheyeProcessor::~CZoltOGLFisheyeProcessor()
{
    Uninitialize();
}

ZRESULT CZoltOGLFisheyeProcessor::Initialize(void*)
{
    std::lock_guard lock(FisheyeLock());
    if (m_initialized)
        return ZCOM_S_FALSE;
    const ZRESULT r = InitializeFisheye();
    if (ZFAILED(r)) {
        m_log.Error("Failed to initialize zolt ogl fisheye processor: 0x%08x", static_cast<uint32_t>(r));
        return r;
    }
    m_initialized = true;
    return ZCOM_S_OK;
}

ZRESULT CZoltOGLFisheyeProcessor::Uninitialize()
{
    std::lock_guard lock(FisheyeLock());
    ReleaseFisheye();
    // Forgetting the size makes the first sample after a new Initialize announce its picture
    // again.
    m_inputWidth = m_inputHeight = m_inputStride = 0;
    m_initialized = false;
    return ZCOM_S_OK;
}

ZRESULT CZoltOGLFisheyeProcessor::ProcessSample(IQMediaSample* sample)
{
    if (!sample)
        return ZCOM_S_OK;
    {
        std::lock_guard lock(FisheyeLock());
        const VideoSampleInfo* info = sample->GetFrameInfo();
        if (m_dewarp && m_camera && info && info->width > 0 && info->height != 0) {
            const uint32_t w = static_cast<uint32_t>(info->width);
            const uint32_t h = static_cast<uint32_t>(std::abs(info->height));
            if (w == m_inputWidth && h == m_inputHeight) {
                m_camera->Dewarp(nullptr);
            } else {
                // Gives size and stride but no pixels: a 1920-wide picture is described with a
                // 7680-byte stride, whatever format the sample has.
                const zfisheye::FisheyeImage image{w, h, w * 4, nullptr};
                if (ZSUCCEEDED(m_camera->SetInputImage(&image, zfisheye::PixelFormat32))) {
                    // Stored only once the library has accepted the size, so a refused one is
                    // tried again with the next sample.
                    m_inputWidth = w;
                    m_inputHeight = h;
                    m_inputStride = w * 4;
                    m_camera->Dewarp(nullptr);
                }
            }
        }
    }
    // The original sample goes on whether or not the dewarp ran or succeeded.
    CCompositeStreamProcessorImpl<CZoltOGLFisheyeProcessor>::ProcessSample(sample);
    return ZCOM_S_OK;
}

namespace {
// Ties each class id to a factory, so the processors can be created by id through the class table.
ZPLAYER_REGISTER_CLASS(CLSID_ZoltFisheyeProcessor, &zcom_ext::CreateComObject<CZoltFisheyeProcessor>);
ZPLAYER_REGISTER_CLASS(CLSID_ZoltOGLFisheyeProcessor, &zcom_ext::CreateComObject<CZoltOGLFisheyeProcessor>);
} // namespace

} // namespace zplayer
