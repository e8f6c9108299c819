/*
 * Routes the exporter's events to the handlers and paints the overlays into video frames. OnEvent
 * casts the payload to the struct that belongs to the event id and calls the matching handler if
 * one is set. A video frame goes to processFrame instead, which converts it to a 32-bit picture,
 * lets the overlay draw on it and converts it back into the same planes. The converters and the
 * picture are members so that they carry over from frame to frame.
 */
#include "timeline/csimplemediaexporterevent.h"

#include <cstdlib>

namespace {
// The codec library's picture codes.
constexpr int32_t kI420 = 3;
// Must fit QImage::Format_RGB32, whose pixels lie in memory as blue, green, red and a fourth byte
// on little-endian machines.
constexpr int32_t kBgra = 2;
} // namespace

CSimpleMediaExporterEvent::CSimpleMediaExporterEvent(Handlers handlers, ExportOverlaySettings overlay)
    : m_handlers(std::move(handlers)), m_overlay(std::move(overlay))
{
}

ZRESULT CSimpleMediaExporterEvent::OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t)
{
    // Most cases read the payload, so none runs without one; this holds for the completion event
    // too.
    if (!data)
        return ZCOM_S_OK;
    switch (id) {
    case zplayer::MEDIA_EVENT_EXPORT_UNSUPPORTED_FORMAT:
        if (m_handlers.unsupportedFormat)
            m_handlers.unsupportedFormat(*static_cast<const zplayer::UnsupportedMediaFormatEventData*>(data));
        break;
    case zplayer::MEDIA_EVENT_EXPORT_ERROR: {
        // Zero and positive results are not errors and are dropped here, so the handler sees
        // negative codes only.
        const int32_t code = static_cast<const zplayer::ExportErrorEventData*>(data)->result;
        if (code < 0 && m_handlers.error)
            m_handlers.error(code);
        break;
    }
    case zplayer::MEDIA_EVENT_EXPORT_CREATE_FILE:
        if (m_handlers.fileCreated)
            m_handlers.fileCreated(*static_cast<const zplayer::ExportCreateFileEventData*>(data));
        break;
    case zplayer::MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME:
        // The const is cast away because the frame's planes are overwritten in place. The result
        // is not used, so a frame that could not be painted does not stop the export.
        processFrame(*static_cast<zplayer::ExportProcessVideoFrameEventData*>(const_cast<void*>(data)));
        break;
    case zplayer::MEDIA_EVENT_EXPORT_PROGRESS:
        if (m_handlers.progress)
            m_handlers.progress(static_cast<const zplayer::ExportProgressEventData*>(data)->percent);
        break;
    case zplayer::MEDIA_EVENT_EXPORT_COMPLETE:
        if (m_handlers.complete)
            m_handlers.complete();
        break;
    case zplayer::MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG:
        if (m_handlers.fisheyeQuery)
            m_handlers.fisheyeQuery(
                *static_cast<zplayer::ExportQueryFisheyeConfigEventData*>(const_cast<void*>(data)));
        break;
    default: break;
    }
    return ZCOM_S_OK;
}

bool CSimpleMediaExporterEvent::processFrame(zplayer::ExportProcessVideoFrameEventData& frame)
{
    const int w = frame.width;
    // A negative height counts by its size: -1080 gives 1080 rows.
    const int h = std::abs(frame.height);
    // With nothing to draw, the frame is spared two conversions, which cost time and some picture
    // quality.
    if (w <= 0 || h <= 0 || !frame.planes[0] || !m_overlay.active())
        return false;
    if (!m_toRgb.CreateColorConverter(kI420, kBgra, w, h) || !m_toYuv.CreateColorConverter(kBgra, kI420, w, h))
        return false;
    if (m_picture.size() != QSize(w, h))
        m_picture = QImage(w, h, QImage::Format_RGB32);
    // Both directions get the frame's own color space and range, so that parts without an overlay
    // come back with nearly the same colors.
    m_toRgb.SetColorDetails(frame.colorSpace, frame.colorRange, frame.colorRange, 0, 65536, 65536);
    m_toYuv.SetColorDetails(frame.colorSpace, frame.colorRange, frame.colorRange, 0, 65536, 65536);
    uint8_t* const rgbPlanes[4] = {m_picture.bits(), nullptr, nullptr, nullptr};
    const int32_t rgbStrides[4] = {int32_t(m_picture.bytesPerLine()), 0, 0, 0};
    const uint8_t* const yuvIn[4] = {frame.planes[0], frame.planes[1], frame.planes[2], frame.planes[3]};
    if (!m_toRgb.Convert(yuvIn, frame.lineSizes, rgbPlanes, rgbStrides))
        return false;
    // The converter leaves the fourth byte as it likes; the painter expects
    // opaque pixels in this format.
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] |= 0xFF000000u;
    }
    m_overlay.draw(m_picture, frame.presentationTimeMs);
    const uint8_t* const rgbIn[4] = {m_picture.constBits(), nullptr, nullptr, nullptr};
    // The same planes that were the source above: the result replaces the decoded picture.
    uint8_t* const yuvOut[4] = {frame.planes[0], frame.planes[1], frame.planes[2], frame.planes[3]};
    return m_toYuv.Convert(rgbIn, rgbStrides, yuvOut, frame.lineSizes);
}
