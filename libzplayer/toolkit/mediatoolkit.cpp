/*
 * Converts planar YUV pictures to BGR and dewarps still fisheye pictures into buffers the caller
 * owns. The two dewarping entry points check their arguments, reduce pixel kinds or bitmap headers
 * to one OutputPicture description and hand it to RunDewarp, which drives a calculator that lives
 * for that call. The calculator copies the caller's rows into its own input picture and renders
 * into its own output picture, and WriteOutputPicture then copies or converts the result. The
 * input picture has to be set before the output picture, which takes its format from it. A failed
 * dewarping call clears the caller's output if the buffer and its size are known.
 */
#include "toolkit/mediatoolkit.h"

#include "core/classtable.h"
#include "core/fisheye/fisheyetoolkit.h"
#include "core/utils/picture_utils.h"

#include <zcom/result_codes.h>
#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace zplayer {
namespace {

// Bytes of one row of `width` pixels of `bytesPerPixel`, in 64 bits so that
// a wide picture cannot wrap into a small number.
int64_t RowBytes(int64_t width, int64_t bytesPerPixel)
{
    // At width 2147483647 and 4 bytes the product is 8589934588; cut to 32 bits it would read as
    // -4, and any positive stride would pass the checks made against it.
    return width * bytesPerPixel;
}

// Any kind other than BGR24 counts as 4 bytes, so callers refuse unknown kinds before they ask.
int32_t BytesPerPixelOfKind(int32_t kind)
{
    return kind == MEDIA_TOOLKIT_KIND_BGR24 ? 3 : 4;
}

// The caller's output picture of one dewarping call.
struct OutputPicture {
    uint8_t* pixels;
    // Bytes from one row to the next in memory, above 0 in both dewarping calls; the row order is
    // carried by bottomUp, not by a negative stride.
    int32_t stride;
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel; // 24 or 32
    bool bottomUp;         // first picture line in the last row
};

// The library's output picture into the caller's rows, converting between
// 24 and 32 bits (24 to 32 leaves each fourth byte as it was).
void WriteOutputPicture(const CPictureBuffer& picture, const OutputPicture& out)
{
    const int srcStride = static_cast<int>(picture.Stride());
    const uint8_t* src = picture.Data();
    // The library's picture has the depth of the input, so this compares input depth with output
    // depth. Equal depths need no work per pixel, only the choice of row order.
    if (picture.BitsPerPixel() == out.bitsPerPixel) {
        if (out.bottomUp)
            CopyImageRowsFlipped(out.height, srcStride, src, out.stride, out.pixels);
        else
            CopyImageRows(out.height, srcStride, src, out.stride, out.pixels);
    } else if (picture.BitsPerPixel() == 32) {
        ConvertBGR32ToBGR24Rows(out.width, out.height, srcStride, src, out.stride, out.pixels, out.bottomUp);
    } else {
        ConvertBGR24ToBGR32Rows(out.width, out.height, srcStride, src, out.stride, out.pixels, out.bottomUp);
    }
}

// Steps shared by DewarpImage and DewarpBitmap, from building the calculator
// to writing the caller's output; nothing is zeroed here.
ZRESULT RunDewarp(const float lens[4], int32_t mountType, int32_t viewType, float pan, float tilt, float zoom,
                  uint32_t inputWidth, uint32_t inputHeight, uint32_t inputFormat, const uint8_t* inputPixels,
                  int32_t inputStride, bool inputTopDown, const OutputPicture& out)
{
    // On the stack, so each early return below also destroys the calculator and releases its
    // camera.
    zcom_ext::CComObjectStackEx<CZoltFisheye> calculator;
    ZRESULT r = calculator.InitResult();
    if (ZFAILED(r))
        return r;
    if (ZFAILED(r = calculator.SetLensParameters(lens)))
        return r;
    if (ZFAILED(r = calculator.SetMountType(mountType)))
        return r;
    if (ZFAILED(r = calculator.SetViewType(viewType)))
        return r;
    // Must come before SetOutputPicture, which reads the format of the input picture set here.
    if (ZFAILED(r = calculator.SetInputPicture(inputWidth, inputHeight, inputFormat, inputPixels, inputStride,
                                               inputTopDown)))
        return r;
    if (ZFAILED(r = calculator.SetOutputPicture(out.width, out.height)))
        return r;
    // The last argument picks the view the position applies to; 0 is the first one.
    if (ZFAILED(r = calculator.SetViewPTZ(pan, tilt, zoom, 0)))
        return r;
    calculator.SetDewarpEnabled(1);
    if (ZFAILED(r = calculator.Render()))
        return r;
    // The caller's buffer is first written here, after every step has succeeded. On an earlier
    // return it is untouched, and clearing it is left to the fail lambda of the calling method.
    WriteOutputPicture(calculator.OutputPicture(), out);
    return ZCOM_S_OK;
}

// For -480 the cast gives 4294966816, and 0 minus that wraps to 480; INT32_MIN gives 2147483648.
uint32_t AbsoluteHeight(int32_t height)
{
    // |INT32_MIN| does not fit an int32: take the magnitude unsigned.
    return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
}

} // namespace

// ------------------------------------------------------------ calculator

CZoltFisheye::CZoltFisheye()
{
    // Until SetInputPicture runs, both pictures are empty and 32-bit, so Format() already has a
    // defined answer.
    m_input.Resize(0, 0, zfisheye::PixelFormat32);
    m_output.Resize(0, 0, zfisheye::PixelFormat32);
    // A constructor cannot return a code, so it is kept for InitResult(), which RunDewarp asks
    // before any other step.
    m_initResult = InitializeFisheye();
}

CZoltFisheye::~CZoltFisheye()
{
    // Runs while the inherited input and output pictures still exist, so the camera goes before
    // the pixel memory it was pointed at.
    ReleaseFisheye();
}

ZRESULT CZoltFisheye::SetInputPicture(uint32_t width, uint32_t height, uint32_t format, const uint8_t* pixels,
                                      int32_t stride, bool sourceTopDown)
{
    std::lock_guard lock(FisheyeLock());
    if (!m_camera)
        return kFisheyeNoState;
    // Resizing can move the pixel memory, so it has to be done before the address and stride are
    // handed to the library below.
    ZRESULT r = m_input.Resize(width, height, format);
    if (ZFAILED(r))
        return r;
    const zfisheye::FisheyeImage image{m_input.Width(), m_input.Height(), m_input.Stride(), m_input.Data()};
    // The library gets the address of the picture's memory, not yet its content. The rows are
    // copied into that same memory afterwards, so the picture has to be complete only when
    // Render() runs.
    if (ZFAILED(r = m_camera->SetInputImage(&image, static_cast<int32_t>(format))))
        return r;
    return m_input.BitsPerPixel() == 24 ? m_input.CopyFrom24(pixels, stride, sourceTopDown)
                                        : m_input.CopyFrom32(pixels, stride, sourceTopDown);
}

ZRESULT CZoltFisheye::SetOutputPicture(uint32_t width, uint32_t height)
{
    std::lock_guard lock(FisheyeLock());
    if (!m_camera)
        return kFisheyeNoState;
    // Same format as the input, so the library works in one depth; a different depth wanted by the
    // caller is settled later in WriteOutputPicture.
    const ZRESULT r = m_output.Resize(width, height, m_input.Format());
    if (ZFAILED(r))
        return r;
    const zfisheye::FisheyeImage image{m_output.Width(), m_output.Height(), m_output.Stride(), m_output.Data()};
    return m_camera->SetOutputImage(&image);
}

ZRESULT CZoltFisheye::Render()
{
    std::lock_guard lock(FisheyeLock());
    // The null argument means no separate target: the result lands in the picture given to
    // SetOutputImage.
    return m_camera ? m_camera->Dewarp(nullptr) : kFisheyeNoState;
}

// ------------------------------------------------------------ toolkit

ZRESULT CMediaToolkit::ConvertPlanarToBGR(int32_t width, int32_t height, int32_t inputFormat,
                                          const uint8_t* const* planes, const int32_t* strides, int32_t outputKind,
                                          uint8_t* output, int32_t outputStride)
{
    // The checks run in a fixed order and the first that fails decides the code, so width 0
    // together with null planes reports the invalid argument. All of them come before the first
    // write to the output.
    if (width <= 0 || height <= 0)
        return ZCOM_E_INVALIDARG;
    if (!planes || !strides || !planes[0] || !planes[1] || !planes[2] || !output)
        return ZCOM_E_POINTER;
    if (inputFormat != MEDIA_TOOLKIT_FORMAT_YUV420P)
        return ZCOM_E_NOTSUPPORTED;
    // Has to precede the stride check, because BytesPerPixelOfKind would take an unknown kind for
    // 4 bytes.
    if (outputKind != MEDIA_TOOLKIT_KIND_BGR24 && outputKind != MEDIA_TOOLKIT_KIND_BGR32)
        return ZCOM_E_NOTSUPPORTED;
    // A stride shorter than a row would write the last rows past the buffer.
    if (outputStride < RowBytes(width, BytesPerPixelOfKind(outputKind)))
        return ZCOM_E_INVALIDARG;
    const uint8_t* const yuv[3] = {planes[0], planes[1], planes[2]};
    const int yuvStrides[3] = {strides[0], strides[1], strides[2]};
    return outputKind == MEDIA_TOOLKIT_KIND_BGR24
               ? ConvertYUV420PToBGR24(width, height, yuv, yuvStrides, output, outputStride, false)
               : ConvertYUV420PToBGR32(width, height, yuv, yuvStrides, output, outputStride, false);
}

ZRESULT CMediaToolkit::CalcDewarpOutputSize(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                            int32_t viewType, int32_t inputWidth, int32_t inputHeight,
                                            int32_t* outputWidth, int32_t* outputHeight)
{
    // This and the next two checks return before the outputs are touched, so a refused call leaves
    // the caller's values as they were.
    if (!IsFisheyeMountViewSupported(mountType, viewType))
        return ZCOM_E_NOTSUPPORTED;
    if (inputWidth <= 0 || inputHeight <= 0)
        return ZCOM_E_INVALIDARG;
    if (!outputWidth || !outputHeight)
        return ZCOM_E_POINTER;
    const float lens[4] = {lens0, lens1, lens2, lens3};
    // Zeroes both outputs first; every failure after that leaves them 0.
    return GetFisheyeDewarpOutputSize(lens, mountType, viewType, inputWidth, inputHeight, outputWidth, outputHeight);
}

ZRESULT CMediaToolkit::DewarpImage(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                   int32_t viewType, float pan, float tilt, float zoom, int32_t inputKind,
                                   MediaToolkitSize inputSize, const uint8_t* inputPixels, int32_t inputStride,
                                   int32_t outputKind, MediaToolkitSize outputSize, uint8_t* outputPixels,
                                   int32_t outputStride)
{
    const bool kindsKnown = (inputKind == MEDIA_TOOLKIT_KIND_BGR24 || inputKind == MEDIA_TOOLKIT_KIND_BGR32) &&
                            (outputKind == MEDIA_TOOLKIT_KIND_BGR24 || outputKind == MEDIA_TOOLKIT_KIND_BGR32);
    // The output buffer is the caller's output height rows of its stride.
    const bool outputZeroable = outputPixels && outputSize.height > 0 && outputStride > 0;
    // Clears whole rows, padding included: 240 rows of stride 1280 are 307200 bytes. Both factors
    // are widened first, so the product is not formed in 32 bits.
    const auto fail = [&](ZRESULT r) {
        if (outputZeroable)
            std::memset(outputPixels, 0, size_t(outputSize.height) * size_t(outputStride));
        return r;
    };
    if (!kindsKnown)
        return fail(ZCOM_E_NOTSUPPORTED);
    // A 32-bit input 480 pixels wide needs a stride of at least 1920; 1440 would be refused here.
    if (inputSize.width <= 0 || inputSize.height <= 0 || !inputPixels ||
        inputStride < RowBytes(inputSize.width, BytesPerPixelOfKind(inputKind)))
        return fail(ZCOM_E_INVALIDARG);
    // A stride shorter than a row would write the last rows past the buffer.
    if (!outputZeroable || outputSize.width <= 0 ||
        outputStride < RowBytes(outputSize.width, BytesPerPixelOfKind(outputKind)))
        return fail(ZCOM_E_INVALIDARG);
    const float lens[4] = {lens0, lens1, lens2, lens3};
    const OutputPicture out{outputPixels,
                            outputStride,
                            static_cast<uint32_t>(outputSize.width),
                            static_cast<uint32_t>(outputSize.height),
                            outputKind == MEDIA_TOOLKIT_KIND_BGR24 ? 24u : 32u,
                            false};
    const uint32_t format = inputKind == MEDIA_TOOLKIT_KIND_BGR24 ? zfisheye::PixelFormat24 : zfisheye::PixelFormat32;
    const ZRESULT r = RunDewarp(lens, mountType, viewType, pan, tilt, zoom, static_cast<uint32_t>(inputSize.width),
                                static_cast<uint32_t>(inputSize.height), format, inputPixels, inputStride, true, out);
    return ZFAILED(r) ? fail(r) : r;
}

ZRESULT CMediaToolkit::DewarpBitmap(float lens0, float lens1, float lens2, float lens3, int32_t mountType,
                                    int32_t viewType, float pan, float tilt, float zoom,
                                    const BITMAPINFOHEADER* inputHeader, const uint8_t* inputPixels,
                                    const BITMAPINFOHEADER* outputHeader, uint8_t* outputPixels)
{
    // A valid output header tells the size of the caller's output buffer.
    const bool outputUsable = outputHeader && outputPixels && ZSUCCEEDED(ValidateBitmapInfoHeader(*outputHeader));
    // In a valid header biSizeImage equals the aligned row stride times the height, so it covers
    // the whole buffer and nothing past it.
    const auto fail = [&](ZRESULT r) {
        if (outputUsable)
            std::memset(outputPixels, 0, outputHeader->biSizeImage);
        return r;
    };
    if (!inputHeader || !inputPixels || !outputHeader || !outputPixels)
        return fail(ZCOM_E_INVALIDARG);
    ZRESULT r = ValidateBitmapInfoHeader(*inputHeader);
    if (ZFAILED(r))
        return fail(r);
    // A plain return: with a bad output header outputUsable is false, and nothing says how many
    // bytes could be cleared.
    if (ZFAILED(r = ValidateBitmapInfoHeader(*outputHeader)))
        return r;
    // Validation has refused height 0, so the divisions by these heights below cannot divide by
    // zero.
    const uint32_t inputHeight = AbsoluteHeight(inputHeader->biHeight);
    const uint32_t outputHeight = AbsoluteHeight(outputHeader->biHeight);
    // Row strides are handed on as int32.
    if (inputHeader->biSizeImage / inputHeight > INT32_MAX || outputHeader->biSizeImage / outputHeight > INT32_MAX)
        return fail(ZCOM_E_INVALIDARG);
    const float lens[4] = {lens0, lens1, lens2, lens3};
    // The stride comes from the header's own sizes: 320 x 240 at 24 bits has 230400 bytes, and
    // 230400 / 240 is 960. A positive biHeight means the bottom picture line is stored first.
    const OutputPicture out{outputPixels,
                            static_cast<int32_t>(outputHeader->biSizeImage / outputHeight),
                            static_cast<uint32_t>(outputHeader->biWidth),
                            outputHeight,
                            outputHeader->biBitCount,
                            outputHeader->biHeight > 0};
    const uint32_t format = inputHeader->biBitCount == 24 ? zfisheye::PixelFormat24 : zfisheye::PixelFormat32;
    r = RunDewarp(lens, mountType, viewType, pan, tilt, zoom, static_cast<uint32_t>(inputHeader->biWidth),
                  inputHeight, format, inputPixels, static_cast<int32_t>(inputHeader->biSizeImage / inputHeight),
                  inputHeader->biHeight < 0, out);
    return ZFAILED(r) ? fail(r) : r;
}

namespace {
ZPLAYER_REGISTER_CLASS(CLSID_MediaToolkit, &zcom_ext::CreateComObject<CMediaToolkit>);
} // namespace

} // namespace zplayer
