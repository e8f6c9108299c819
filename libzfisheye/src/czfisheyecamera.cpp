/*
 * Holds the CPU object's input and output pictures and renders through one current scene, built
 * for the stored mount and view. The setters check a picture, copy its record under the lock and
 * tell the scene; ReplaceScene swaps the scene and tries a render at once. Dewarp draws into the
 * stored output, while CreateDewarpedBitmap draws through a temporary scene into a buffer of its
 * own and leaves the stored output alone.
 */
#include "czfisheyecamera.h"

#include <cstdlib>
#include <cstring>

namespace zfisheye {

CZFisheyeCamera::~CZFisheyeCamera()
{
    SceneNS::CFisheyeScene* s = m_scene;
    m_scene = nullptr;
    delete s;
}

bool CZFisheyeCamera::HasOutlineInput() const
{
    return BytesPerPixel(format) != 0 && IsUsablePicture(input, BytesPerPixel(format));
}

float CZFisheyeCamera::OutlineAspect() const
{
    // A virtual camera takes the shape of its output picture. Without a usable output, and for the
    // other views, the box around the fisheye circle decides: radii of 0.5 on a 1920x1080 input
    // give 1920 / 1080, about 1.78.
    if (view == ViewVCam && IsUsablePicture(m_output, BytesPerPixel(format)))
        return float(m_output.width) / float(m_output.height);
    const float d = 2.0f * setting.normalizedRadiusY * float(input.height);
    return d > kEps ? (2.0f * setting.normalizedRadiusX * float(input.width)) / d : 1.0f;
}

ZRESULT CZFisheyeCamera::SetInputImage(const FisheyeImage* image, int32_t fmt)
{
    if (IsPixelFormatSupported(fmt) != 0)
        return ZCOM_E_INVALIDARG;
    if (!image)
        return ZCOM_E_POINTER;
    if (!IsUsablePicture(*image, BytesPerPixel(fmt)))
        return ZCOM_E_INVALIDARG;
    auto g = Lock();
    // Only the record is copied, so the caller's pixels must stay valid for as long as renders may
    // read them.
    input = *image;
    format = fmt;
    if (m_scene)
        m_scene->OnImagesChanged();
    return ZCOM_S_OK;
}

ZRESULT CZFisheyeCamera::SetOutputImage(const FisheyeImage* image)
{
    if (!image)
        return ZCOM_E_POINTER;
    auto g = Lock();
    // The pixel size comes from the current format, so this check has to run under the lock.
    if (!IsUsablePicture(*image, BytesPerPixel(format)) || image->width % 8 != 0)
        return ZCOM_E_INVALIDARG;
    m_output = *image;
    if (m_scene)
        m_scene->OnImagesChanged();
    return ZCOM_S_OK;
}

ZRESULT CZFisheyeCamera::ReplaceScene()
{
    // The new scene is made before the old one goes. If that fails, m_scene is null and Dewarp
    // answers ZCOM_E_FAIL once both pictures are set.
    SceneNS::CFisheyeScene* next = SceneNS::CreateCpuScene(mount, view, this, &m_output);
    SceneNS::CFisheyeScene* previous = m_scene;
    m_scene = next;
    delete previous;
    if (!m_scene)
        return ZCOM_E_OUTOFMEMORY;
    // With both pictures set the output shows the new view when the setter
    // returns; without them the render answers "not ready", which is fine.
    (void)Dewarp(nullptr);
    return ZCOM_S_OK;
}

ZRESULT CZFisheyeCamera::Dewarp(void* unused)
{
    auto g = Lock();
    if (!input.data || !m_output.data)
        return ZCOM_E_POINTER;
    if (!m_scene)
        return ZCOM_E_FAIL;
    // The output was checked against the pixel size of the input format of
    // its time; a later input of the other pixel size would overrun its rows.
    if (m_output.stride != RowBytes(m_output.width, BytesPerPixel(format)))
        return ZCOM_E_INVALIDARG;
    return m_scene->Render(unused);
}

ZRESULT CZFisheyeCamera::CreateDewarpedBitmap(FisheyeBitmap** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    auto g = Lock();
    if (input.width == 0 || input.height == 0)
        return ZCOM_E_FAIL;
    uint32_t w = 0, h = 0;
    ZRESULT r = GetDewarpedSize(&w, &h);
    if (ZFAILED(r))
        return r;
    const uint32_t bytes = BytesPerPixel(format);
    const uint64_t row = RowBytes(w, bytes);
    const uint64_t size = row * h;
    if (w == 0 || h == 0 || size >= (uint64_t(1) << 31))
        return ZCOM_E_FAIL;
    auto* block = static_cast<FisheyeBitmap*>(std::malloc(sizeof(FisheyeBitmapInfoHeader) + size));
    if (!block)
        return ZCOM_E_OUTOFMEMORY;
    FisheyeBitmapInfoHeader& hd = block->header;
    std::memset(&hd, 0, sizeof hd);
    hd.biSize = sizeof hd;
    hd.biWidth = int32_t(w);
    // In a bitmap header a negative height means that the rows run from the top down.
    hd.biHeight = (format == PixelFormat24 || format == PixelFormat32) ? -int32_t(h) : int32_t(h);
    hd.biPlanes = 1;
    hd.biBitCount = uint16_t(bytes * 8);
    hd.biSizeImage = uint32_t(size);
    // The scene renders into a 16-byte aligned buffer, because the bytes right after the header
    // need not be aligned so; a successful render is then copied behind the header.
    void* pixels = kernels::AllocAligned(size_t(size), 16);
    if (!pixels) {
        std::free(block);
        return ZCOM_E_OUTOFMEMORY;
    }
    const FisheyeImage temp{w, h, uint32_t(row), pixels};
    SceneNS::CFisheyeScene* scene = SceneNS::CreateCpuScene(mount, view, this, &temp);
    if (!scene) {
        kernels::FreeAligned(pixels);
        std::free(block);
        return ZCOM_E_OUTOFMEMORY;
    }
    r = scene->Render(nullptr);
    if (ZSUCCEEDED(r))
        std::memcpy(reinterpret_cast<uint8_t*>(block) + sizeof(FisheyeBitmapInfoHeader), pixels, size_t(size));
    // The scene holds the address of temp, so it goes before the pixels that temp points to.
    delete scene;
    kernels::FreeAligned(pixels);
    if (ZSUCCEEDED(r))
        *out = block;
    else
        std::free(block);
    return r;
}

} // namespace zfisheye
