// CZoltFisheyeRenderer: the export path's dewarp renderer. It dewarps one
// decoded frame at a time into its own output frame, which points at the
// library's output pixels (no copy, no buffer reference). Embedded in its
// owner as zcom_ext::CComObjectStackEx<CZoltFisheyeRenderer>; the owner sets
// the settings and the output picture, and checks InitResult() before use.
#pragma once

#include "fisheye/fisheyectrlimpl.h"

#include "core/utils/log_utils.h"

#include <zcom/zcom_object.h>

struct AVFrame;

namespace zplayer {

class CZoltFisheyeRenderer : public CZoltFisheyeCtrlImpl<CZoltFisheyeRenderer>,
                             public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZoltFisheyeRenderer)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_END_INTERFACE_MAP()

    CZoltFisheyeRenderer();
    ~CZoltFisheyeRenderer();

    ZRESULT InitResult() const noexcept { return m_initResult; }

    // Dewarps frame (software or hardware) into *out, valid until the next
    // call or the renderer's end. The output picture must have been set.
    ZRESULT Render(const AVFrame* frame, AVFrame** out);

    // Sizes and registers the output picture (width a multiple of 8).
    ZRESULT SetOutputPictureSize(uint32_t width, uint32_t height);

    // The input picture the frames are copied into (tests).
    const CPictureBuffer& InputPicture() const noexcept { return m_input; }

private:
    CLogger1 m_log;
    AVFrame* m_outFrame = nullptr;
    ZRESULT m_initResult = ZCOM_E_FAIL;
};

} // namespace zplayer
