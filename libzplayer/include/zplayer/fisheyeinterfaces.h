// Fisheye control interfaces of the engine's fisheye processors and
// exporters, and the geometry factory.
#pragma once

#include <zcom/iqunknown.h>

#include <cstdint>

namespace zfisheye {
struct FisheyeImage;
}

namespace zplayer {

struct IZFisheyeStreamProcessor : IQUnknown {
    ZCOM_INTERFACE_ID("4760F50F-5272-4A4F-95BE-C33214343749");

    // Size the dewarped picture should fit (0 x 0: the library's natural size).
    virtual ZRESULT SetOutputVideoSize(int32_t width, int32_t height) = 0;
    // Runs the last input sample through the processor again (nothing without one).
    virtual ZRESULT Refresh() = 0;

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

// The dewarp library behind a fisheye control, reached through the control's
// own settings. Lens parameters: centre x, centre y (fractions of the
// picture, (0, 1]), field of view [10, 90] degrees, distortion [0, 0.8].
// Mount and view arguments named "library" are the library's indexes (mount 0
// wall, 1 ceiling, 2 table; view 0 virtual camera, 1 dual panorama, 2 full
// panorama, 3 four virtual cameras); the others are the engine's codes.
struct IQZoltFisheyeCtrl : IQUnknown {
    ZCOM_INTERFACE_ID("EC55044A-A679-4CBA-8BBB-68366A8F8FFF");

    virtual ZRESULT SetLensParameters(const float* params) = 0; // four floats
    virtual ZRESULT GetLensParameters(float* params) = 0;       // four floats
    virtual ZRESULT SetInputImage(const zfisheye::FisheyeImage* image, int32_t format) = 0;
    virtual ZRESULT SetOutputImage(const zfisheye::FisheyeImage* image) = 0;
    virtual ZRESULT SetLibraryMountType(int32_t libraryMount) = 0;
    virtual int32_t GetLibraryMountType() = 0;
    // Outline of virtual camera index (count points, a multiple of 16).
    virtual ZRESULT GetViewOutline(float* points, uint64_t count, uint32_t index) = 0;
    // Outlines of the current panorama: dual panorama, the two strips
    // (counts multiples of 8); wall full panorama, its outline in points1
    // (multiple of 16; points2 unused); ceiling or table full panorama, the
    // inner and outer ring (multiples of 4). A virtual-camera view:
    // 0xD100FFFF.
    virtual ZRESULT GetViewOutlineEx(float* points1, uint64_t count1, float* points2, uint64_t count2) = 0;
    // Width / height of the dewarped output of the current scene.
    virtual float GetOutputAspectRatio() = 0;
    virtual ZRESULT ComputeOutputAspectRatio(uint32_t width, uint32_t height, int32_t mountType, int32_t viewType,
                                             const float* lens, float* ratio) = 0;
    // A point of the fisheye picture (0 to 1, y down) to the pan and tilt aimed at it.
    virtual ZRESULT MapPoint(float x, float y, float* pan, float* tilt) = 0;
    // As MapPoint, plus the zoom that shows a region of size radians.
    virtual ZRESULT MapRegionToPTZ(float x, float y, float size, float* pan, float* tilt, float* zoom) = 0;
    // A rectangle of the fisheye picture to the view that shows it.
    virtual ZRESULT MapRectToPTZ(float x0, float y0, float x1, float y1, float* pan, float* tilt, float* zoom) = 0;
    virtual ZRESULT SetViewPTZEx(float pan, float tilt, float zoom, float roll, uint32_t view) = 0;

protected:
    ~IQZoltFisheyeCtrl() = default;
};

// The library's OpenGL viewer: a mesh and per-view column-major 4x4 matrices
// the caller draws itself. Null when the object has no viewer.
struct IQZoltFisheyeOGLViewer : IQUnknown {
    ZCOM_INTERFACE_ID("DE85885A-5F7C-4DD9-985E-FBE52EA270DF");

    virtual const float* GetVertices(uint64_t* count) = 0;     // 3 floats per vertex
    virtual const float* GetTexCoords(uint64_t* count) = 0;    // 2 floats per vertex
    virtual const uint32_t* GetTriangles(uint64_t* count) = 0; // 3 indices per triangle
    virtual const float* GetProjectionMatrix(uint32_t view) = 0;
    virtual const float* GetViewMatrix(uint32_t view) = 0;
    virtual const float* GetModelMatrix(uint32_t view) = 0;
    virtual const float* GetTextureMatrix(uint32_t view) = 0;

protected:
    ~IQZoltFisheyeOGLViewer() = default;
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
inline constexpr ZIID IID_IQZoltFisheyeCtrl = IQZoltFisheyeCtrl::kIid;
inline constexpr ZIID IID_IQZoltFisheyeOGLViewer = IQZoltFisheyeOGLViewer::kIid;
inline constexpr ZIID IID_IQGeometryFactory = IQGeometryFactory::kIid;

} // namespace zplayer
