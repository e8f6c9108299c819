/*
 * Wraps one codec-library converter that is created on first use and then re-initialised for each
 * new format or size. CreateColorConverter must succeed before SetColorDetails and Convert have
 * any effect: without a converter the first does nothing and the second returns false.
 */
#include "videoplayer/fisheye/colorconverter.h"

#include <zcodec/zcodec.h>

namespace zprocsys {

bool CColorConverter::CreateColorConverter(int32_t source, int32_t target, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || source < 1 || source > 5 || target < 1 || target > 5)
        return false;
    // An existing converter is kept, so a caller may prepare it before every frame without
    // creating a new object each time.
    if (!m_converter && ZFAILED(ZCodecCreateColorConverter(reinterpret_cast<void**>(&m_converter))))
        return false;
    if (!m_converter)
        return false;
    // Source and target get the same size, so the picture is converted but not scaled.
    const zcodec::ColorConverterInfo info{300, source, width, height, target, width, height};
    if (ZFAILED(m_converter->Init(&info, sizeof info)))
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void CColorConverter::SetColorDetails(int32_t space, int32_t srcRange, int32_t dstRange, int32_t brightness,
                                      int32_t contrast, int32_t saturation)
{
    if (m_converter)
        m_converter->SetColorspace(space, srcRange, dstRange, brightness, contrast, saturation);
}

bool CColorConverter::Convert(const uint8_t* const srcPlanes[], const int32_t srcStrides[],
                              uint8_t* const dstPlanes[], const int32_t dstStrides[])
{
    return m_converter && ZSUCCEEDED(m_converter->Convert(srcPlanes, srcStrides, dstPlanes, dstStrides));
}

void CColorConverter::Release()
{
    if (m_converter)
        m_converter->Release();
    m_converter = nullptr;
    m_width = m_height = 0;
}

} // namespace zprocsys
