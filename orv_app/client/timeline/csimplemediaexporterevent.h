#pragma once

// The event sink an export hands to the engine's exporter for one pass: it
// dispatches the exporter's events to the task's handlers and, for event
// 2102, draws the pass's overlays into the decoded picture in place (the
// engine encodes it after OnEvent returns). Lives on the stack of the
// task's process() inside zcom::CComObjectStackEx; every callback runs on
// the engine's export thread, one at a time.

#include "timeline/exportframeoverlay.h"
#include "videoplayer/fisheye/colorconverter.h"

#include <zcom/zcom_object.h>
#include <zplayer/exporterinterfaces.h>
#include <zplayer/playerinterfaces.h>

#include <QImage>

#include <functional>
#include <memory>

class CSimpleMediaExporterEvent : public zplayer::IQMediaEvent, public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CSimpleMediaExporterEvent)
    ZCOM_INTERFACE_ENTRY(zplayer::IQMediaEvent)
    ZCOM_END_INTERFACE_MAP()

    struct Handlers {
        std::function<void(const zplayer::ExportCreateFileEventData&)> fileCreated;
        std::function<void(int percent)> progress;
        std::function<void(int32_t code)> error; // negative codes only
        std::function<void()> complete;
        std::function<void(zplayer::ExportQueryFisheyeConfigEventData&)> fisheyeQuery;
        std::function<void(const zplayer::UnsupportedMediaFormatEventData&)> unsupportedFormat;
    };

    CSimpleMediaExporterEvent(Handlers handlers, ExportOverlaySettings overlay);

    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override;

    // Draws into a 2102 frame; false when the frame stayed unchanged (a
    // converter could not be prepared).
    bool processFrame(zplayer::ExportProcessVideoFrameEventData& frame);
    const ExportFrameOverlay& overlay() const { return m_overlay; }

private:
    Handlers m_handlers;
    ExportFrameOverlay m_overlay;
    zprocsys::CColorConverter m_toRgb;
    zprocsys::CColorConverter m_toYuv;
    QImage m_picture;
};
