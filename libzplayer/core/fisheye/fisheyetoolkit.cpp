#include "core/fisheye/fisheyetoolkit.h"

#include "core/fisheye/fisheyebinding.h"
#include <zcom/result_codes.h>
#include <zfisheye/zfisheye.h>

#include <cstdlib>
#include <cstring>

namespace zplayer {

int32_t FisheyeLibraryMountIndex(int32_t mountCode) noexcept
{
    switch (mountCode) {
    case 1: return 0; // wall
    case 2: return 1; // ceiling
    case 4: return 2; // table
    default: return 1;
    }
}

int32_t FisheyeLibraryViewIndex(int32_t viewCode) noexcept
{
    switch (viewCode) {
    case 2: return 3;  // four virtual cameras
    case 8: return 1;  // dual panorama
    case 16: return 2; // full panorama
    default: return 0; // one virtual camera
    }
}

ZRESULT GetFisheyeDewarpOutputSize(const void* params, int32_t mountCode, int32_t viewCode, int32_t width,
                                   int32_t height, int32_t* outWidth, int32_t* outHeight)
{
    const int32_t mount = FisheyeLibraryMountIndex(mountCode);
    const int32_t view = FisheyeLibraryViewIndex(viewCode);
    if (width == 0 || height == 0)
        return ZCOM_E_INVALIDARG;
    if (!params || !outWidth || !outHeight)
        return ZCOM_E_POINTER;
    *outWidth = 0;
    *outHeight = 0;

    PFN_ZFisheyeCreateInstance create = nullptr;
    ZRESULT r = GetZFisheyeCreateInstance(&create);
    if (ZFAILED(r))
        return r;
    zcom::ComPtr<zfisheye::IZFisheyeCamera> camera;
    r = create(&zfisheye::CLSID_ZFisheyeGLViewer, &zfisheye::IID_IZFisheyeCamera, camera.PutVoid());
    if (ZFAILED(r))
        return r;
    if (!camera)
        return ZCOM_E_FAIL;

    zfisheye::FisheyeDewarpSetting setting;
    std::memcpy(&setting, params, sizeof setting);
    if (ZFAILED(r = camera->SetDewarpSetting(&setting)))
        return r;
    if (ZFAILED(r = camera->SetMountAndViewType(mount, view)))
        return r;
    // The viewer needs only the input's size; no pixels are handed over.
    zfisheye::FisheyeImage input{};
    input.width = static_cast<uint32_t>(width);
    input.height = static_cast<uint32_t>(height);
    input.stride = 4u * static_cast<uint32_t>(width);
    input.data = nullptr;
    if (ZFAILED(r = camera->SetInputImage(&input, 3)))
        return r;
    uint32_t w = 0, h = 0;
    if (ZFAILED(r = camera->GetDewarpedSize(&w, &h)))
        return r;
    *outWidth = static_cast<int32_t>(w);
    *outHeight = static_cast<int32_t>(h);
    return r;
}

ZRESULT ValidateBitmapInfoHeader(const BITMAPINFOHEADER& header)
{
    if (header.biCompression != 0)
        return ZCOM_E_NOTSUPPORTED;
    if (header.biBitCount != 24 && header.biBitCount != 32)
        return ZCOM_E_NOTSUPPORTED;
    if (header.biWidth <= 0)
        return ZCOM_E_INVALIDARG;
    // |INT32_MIN| does not fit an int32: take the magnitude unsigned.
    const uint32_t h =
        header.biHeight < 0 ? 0u - static_cast<uint32_t>(header.biHeight) : static_cast<uint32_t>(header.biHeight);
    if (h == 0 || header.biSizeImage == 0)
        return ZCOM_E_INVALIDARG;
    // Row bytes in 64 bits: a wide picture must not wrap into a small stride.
    const int64_t rowStride = ((int64_t(header.biBitCount) * header.biWidth) / 8 + 3) & ~int64_t(3);
    return int64_t(header.biSizeImage / h) == rowStride ? ZCOM_S_OK : ZCOM_E_INVALIDARG;
}

} // namespace zplayer
