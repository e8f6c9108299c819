// CMediaToolkit (class-table row 13, zplayer::IQMediaToolkit): the picture
// conversion and the still-picture fisheye calculations. Stateless; every
// dewarping call builds its own calculator CZoltFisheye (a fisheye control
// over the library's camera, on the stack) and throws it away.
#pragma once

#include "fisheye/fisheyectrlimpl.h"

#include <zcom/zcom_object.h>
#include <zplayer/mediatoolkit.h>

namespace zplayer {

// The short-lived calculator of one dewarping call. Construction creates the
// library camera with the control's default settings (InitResult() keeps the
// outcome); destruction releases it.
class CZoltFisheye : public CZoltFisheyeCtrlImpl<CZoltFisheye>, public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZoltFisheye)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_END_INTERFACE_MAP()

    CZoltFisheye();
    ~CZoltFisheye();

    ZRESULT InitResult() const noexcept { return m_initResult; }

    // (Re)allocates the input picture at width x height in library format 1
    // (24-bit) or 3 (32-bit), hands it to the library and copies the
    // caller's rows into it (sourceTopDown: the caller's row order).
    ZRESULT SetInputPicture(uint32_t width, uint32_t height, uint32_t format, const uint8_t* pixels,
                            int32_t stride, bool sourceTopDown);
    // (Re)allocates the output picture in the input picture's format and
    // hands it to the library.
    ZRESULT SetOutputPicture(uint32_t width, uint32_t height);
    // The library's dewarp of the current view into the output picture.
    ZRESULT Render();

    const CPictureBuffer& OutputPicture() const noexcept { return m_output; }

private:
    ZRESULT m_initResult = ZCOM_E_FAIL;
};

class CMediaToolkit : public IQMediaToolkit, public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaToolkit)
    ZCOM_INTERFACE_ENTRY(IQMediaToolkit)
    ZCOM_END_INTERFACE_MAP()

    ZRESULT ConvertPlanarToBGR(int32_t width, int32_t height, int32_t inputFormat, const uint8_t* const* planes,
                               const int32_t* strides, int32_t outputKind, uint8_t* output,
                               int32_t outputStride) override;
    ZRESULT CalcDewarpOutputSize(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                 int32_t viewType, int32_t inputWidth, int32_t inputHeight, int32_t* outputWidth,
                                 int32_t* outputHeight) override;
    ZRESULT DewarpImage(float lens0, float lens1, float lens2, float lens3, int32_t mountType, int32_t viewType,
                        float pan, float tilt, float zoom, int32_t inputKind, MediaToolkitSize inputSize,
                        const uint8_t* inputPixels, int32_t inputStride, int32_t outputKind,
                        MediaToolkitSize outputSize, uint8_t* outputPixels, int32_t outputStride) override;
    ZRESULT DewarpBitmap(float lens0, float lens1, float lens2, float lens3, int32_t mountType, int32_t viewType,
                         float pan, float tilt, float zoom, const BITMAPINFOHEADER* inputHeader,
                         const uint8_t* inputPixels, const BITMAPINFOHEADER* outputHeader,
                         uint8_t* outputPixels) override;
};

} // namespace zplayer
