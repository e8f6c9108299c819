/*
 * Copies each decoded frame into a 32-bit input picture, has the library camera dewarp it into the
 * output picture, and hands back one reused frame that points at those output pixels. The camera
 * and both pictures come from the base class; Render and SetOutputPictureSize hold FisheyeLock
 * while they use them. SetOutputPictureSize has to succeed before Render, because the constructor
 * leaves the output picture at 0 x 0.
 */
#include "fisheye/fisheyerenderer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <atomic>

namespace zplayer {
namespace {

std::atomic<uint32_t> g_rendererNumber{0};

bool IsHardwareFrame(const AVFrame* f)
{
    if (f->hw_frames_ctx)
        return true;
    // A device format can arrive without a frames context, so the format's flag is tested too; a
    // format FFmpeg does not know has no descriptor and counts as software.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    return d && (d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

zfisheye::FisheyeImage ImageOf(CPictureBuffer& b)
{
    return zfisheye::FisheyeImage{b.Width(), b.Height(), b.Stride(), b.Data()};
}

} // namespace

CZoltFisheyeRenderer::CZoltFisheyeRenderer() : m_log("zfr", ++g_rendererNumber)
{
    m_log.Trace("Construct(0x%p)", static_cast<void*>(this));
    m_input.Resize(0, 0, zfisheye::PixelFormat32);
    m_output.Resize(0, 0, zfisheye::PixelFormat32);
    m_initResult = InitializeFisheye();
    if (ZFAILED(m_initResult)) {
        m_log.Error("initialize zolt fisheye: 0x%08x", static_cast<uint32_t>(m_initResult));
        return;
    }
    m_outFrame = av_frame_alloc();
    if (!m_outFrame) {
        m_log.Error("allocate fisheye frame error: oom");
        m_initResult = ZCOM_E_OUTOFMEMORY;
    }
}

CZoltFisheyeRenderer::~CZoltFisheyeRenderer()
{
    m_log.Trace("Destruct(0x%p)", static_cast<void*>(this));
    ReleaseFisheye();
    av_frame_free(&m_outFrame);
}

ZRESULT CZoltFisheyeRenderer::SetOutputPictureSize(uint32_t width, uint32_t height)
{
    std::lock_guard lock(FisheyeLock());
    if (!m_camera)
        return kFisheyeNoState;
    if (!IsFisheyeOutputSizeUsable(width, height))
        return ZCOM_E_INVALIDARG;
    ZRESULT r = m_output.Resize(width, height, zfisheye::PixelFormat32);
    if (ZFAILED(r))
        return r;
    const zfisheye::FisheyeImage image = ImageOf(m_output);
    return m_camera->SetOutputImage(&image);
}

ZRESULT CZoltFisheyeRenderer::Render(const AVFrame* frame, AVFrame** out)
{
    if (!frame || !out)
        return ZCOM_E_POINTER;
    std::lock_guard lock(FisheyeLock());
    if (!m_camera || !m_outFrame)
        return kFisheyeNoState;
    // The camera works from the picture it was last given, so a frame of the same size reuses the
    // registered pixels; a resize may move them, so the picture is registered again.
    if (uint32_t(frame->width) != m_input.Width() || uint32_t(frame->height) != m_input.Height() ||
        m_input.Format() != zfisheye::PixelFormat32) {
        ZRESULT r = m_input.Resize(uint32_t(frame->width), uint32_t(frame->height), zfisheye::PixelFormat32);
        if (ZSUCCEEDED(r)) {
            const zfisheye::FisheyeImage image = ImageOf(m_input);
            r = m_camera->SetInputImage(&image, zfisheye::PixelFormat32);
        }
        if (ZFAILED(r))
            return r;
    }
    ZRESULT r;
    if (IsHardwareFrame(frame)) {
        // FFmpeg downloads the surface into this empty frame and picks a software format for it;
        // the temporary is freed whatever the result.
        AVFrame* sw = av_frame_alloc();
        if (!sw)
            return ZCOM_E_OUTOFMEMORY;
        r = av_hwframe_transfer_data(sw, frame, 0) < 0 ? ZCOM_E_FAIL : m_input.FromFrame(sw);
        av_frame_free(&sw);
    } else {
        r = m_input.FromFrame(frame);
    }
    if (ZFAILED(r)) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        m_log.Error("copy %s frame(%d x %d) to fisheye buffer error: 0x%08x", name ? name : "unknown", frame->width,
                    frame->height, static_cast<uint32_t>(r));
        return r;
    }
    r = m_camera->Dewarp(nullptr);
    if (ZFAILED(r))
        return r;
    // Unref clears the last call's metadata before this frame's is copied in. The copied
    // properties include the timestamp but not the size or format, which are set below; with no
    // buffer reference attached, unref leaves the output pixels alone.
    av_frame_unref(m_outFrame);
    av_frame_copy_props(m_outFrame, frame);
    m_outFrame->width = static_cast<int>(m_output.Width());
    m_outFrame->height = static_cast<int>(m_output.Height());
    m_outFrame->format = AV_PIX_FMT_BGR0;
    m_outFrame->data[0] = m_output.Data();
    m_outFrame->linesize[0] = static_cast<int>(m_output.Stride());
    *out = m_outFrame;
    return r;
}

} // namespace zplayer
