// Fisheye control interfaces of the engine's fisheye processors and
// exporters, and the geometry factory.
#pragma once

#include <zcom/iqunknown.h>

namespace zplayer {

struct IZFisheyeStreamProcessor : IQUnknown {
    ZCOM_INTERFACE_ID("4760F50F-5272-4A4F-95BE-C33214343749");

    // Size of the dewarped picture.
    virtual ZRESULT SetOutputSize(int32_t width, int32_t height) = 0;
    // Runs the last input sample through the processor again (nothing without one).
    virtual ZRESULT ReprocessLastSample() = 0;

protected:
    ~IZFisheyeStreamProcessor() = default;
};

// Mount and view types are the engine's codes (mount 1 wall, 2 ceiling,
// 4 table; view 1 virtual camera, 2 four virtual cameras, 8 dual panorama,
// 16 full panorama), masks are ORs of them. View indexes run from 0 to 3.
struct IZFisheyeCtrl : IQUnknown {
    ZCOM_INTERFACE_ID("94D68064-61DE-4BBC-86E7-189927E7FAEE");

    virtual ZRESULT SetDewarpEnabled(int32_t enabled) = 0;
    virtual int32_t GetDewarpEnabled() = 0;
    virtual ZRESULT GetSupportedMountTypes(int32_t viewType, int32_t* mask) = 0;
    virtual ZRESULT GetSupportedViewTypes(int32_t mountType, int32_t* mask) = 0;
    virtual ZRESULT IsMountViewSupported(int32_t mountType, int32_t viewType) = 0;
    virtual ZRESULT SetMountType(int32_t mountType) = 0;
    virtual int32_t GetMountType() = 0;
    virtual ZRESULT SetViewType(int32_t viewType) = 0;
    virtual int32_t GetViewType() = 0;
    virtual ZRESULT GetMountAndViewType(int32_t* mountType, int32_t* viewType) = 0;
    virtual ZRESULT StoreViewPTZ(float pan, float tilt, float zoom, int32_t view) = 0;
    virtual ZRESULT GetStoredViewPTZ(float* pan, float* tilt, float* zoom, int32_t view) = 0;
    virtual ZRESULT ApplyStoredViewPTZ(int32_t view) = 0;
    virtual ZRESULT GetViewPTZ(float* pan, float* tilt, float* zoom, int32_t view) = 0;
    virtual ZRESULT SetViewPTZ(float pan, float tilt, float zoom, int32_t view) = 0;
    virtual ZRESULT MoveViewPTZ(float dPan, float dTilt, float dZoom, int32_t view) = 0;
    virtual ZRESULT SetMoveStep(float x, float y) = 0;
    virtual ZRESULT GetMoveStep(float* x, float* y) = 0;
    // direction 0..7: up, down, left, right and the four diagonals.
    virtual ZRESULT MoveView(int32_t direction, int32_t view) = 0;

protected:
    ~IZFisheyeCtrl() = default;
};

struct IQGeometryFactory : IQUnknown {
    ZCOM_INTERFACE_ID("20BBDC7E-BAF1-434F-A795-F03C3286A63A");

    // out must be empty (ZCOM_E_INVALIDARG otherwise; ZCOM_E_POINTER when null).
    virtual ZRESULT CreateGeometry(int32_t kind, const void* params, uint32_t size, IQUnknown** out) = 0;

protected:
    ~IQGeometryFactory() = default;
};

inline constexpr ZIID IID_IZFisheyeStreamProcessor = IZFisheyeStreamProcessor::kIid;
inline constexpr ZIID IID_IZFisheyeCtrl = IZFisheyeCtrl::kIid;
inline constexpr ZIID IID_IQGeometryFactory = IQGeometryFactory::kIid;

} // namespace zplayer
