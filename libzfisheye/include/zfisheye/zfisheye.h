// Public interface of libzfisheye: the fisheye dewarping library.
//
// Two objects, created by ZFisheyeCreateInstance (zcom rules of
// <zcom/iqunknown.h>):
// - CLSID_ZFisheyeCamera dewarps on the processor into a caller buffer; one
//   object may be shared between threads (each operation holds its lock).
// - CLSID_ZFisheyeGLViewer makes no OpenGL calls: it hands out a mesh and
//   matrices that the caller draws with its own OpenGL code. One thread.
// Pictures stay owned by the caller while the object uses them; meshes and
// matrices handed out by the viewer stay owned by the viewer.
//
// Unlike the rest of zcom, IsPixelFormatSupported answers 0 for a supported
// format: callers test "== 0".
#pragma once

#include <zcom/iqunknown.h>

#include <cstddef>
#include <cstdint>

namespace zfisheye {

inline constexpr ZCLSID CLSID_ZFisheyeCamera = zcom::MakeGuid("E8A68A73-7685-4D9F-9186-D5261F4B9F85");
inline constexpr ZCLSID CLSID_ZFisheyeGLViewer = zcom::MakeGuid("94930DB9-952B-4A87-AF88-7F3BFB2040FD");

// Pixel layouts. Only the top-down formats are accepted as input; pixels are
// copied whole, channels never reordered.
enum FisheyePixelFormat : int32_t {
    PixelFormat24BottomUp = 0,
    PixelFormat24 = 1, // 3 bytes per pixel, rows top-down
    PixelFormat32BottomUp = 2,
    PixelFormat32 = 3, // 4 bytes per pixel, rows top-down
};

enum FisheyeMountType : int32_t {
    MountWall = 0,    // lens looks sideways
    MountCeiling = 1, // lens looks down
    MountTable = 2,   // lens looks up
};

// The wall mount has no dual panorama: (MountWall, ViewDualPanorama) is refused.
enum FisheyeViewType : int32_t {
    ViewVCam = 0,         // one virtual camera
    ViewDualPanorama = 1, // two 180-degree strips stacked
    ViewFullPanorama = 2, // one 360-degree strip (wall mount: 180 degrees)
    ViewQuadVCam = 3,     // four virtual cameras in a 2x2 grid
};

// Processor level reported by GetCPUInstructionSet: 0 no SSE, 1 SSE, 2 SSE2,
// 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 with POPCNT, 7 AVX with operating-system
// support, 8 AVX2.
enum FisheyeCpuLevel : int32_t {
    CpuLevelNone = 0,
    CpuLevelSSE = 1,
    CpuLevelSSE2 = 2,
    CpuLevelSSE3 = 3,
    CpuLevelSSSE3 = 4,
    CpuLevelSSE41 = 5,
    CpuLevelSSE42 = 6,
    CpuLevelAVX = 7,
    CpuLevelAVX2 = 8,
};

#pragma pack(push, 4)
// A picture: 20 bytes, data at offset 12. stride must equal width * bytes per
// pixel rounded up to a multiple of 4. The caller owns the pixels.
struct FisheyeImage {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    void* data;
};
#pragma pack(pop)
static_assert(sizeof(FisheyeImage) == 20, "FisheyeImage is 20 bytes");
static_assert(offsetof(FisheyeImage, data) == 12, "FisheyeImage data sits at offset 12");

// Lens description; the lens circle is centred in the picture. Valid when all
// four fields are in range (NaN never is).
struct FisheyeDewarpSetting {
    float normalizedRadiusX;   // (0, 1]: horizontal radius, in units of (width - 1); default 0.5
    float normalizedRadiusY;   // (0, 1]: vertical radius, in units of (height - 1); default 0.5
    float maxLatitudeAngle;    // [10, 90] degrees: latitude reach of the wall panorama; default 45
    float excludedRadiusRatio; // [0, 0.8]: inner part of the circle left out of ceiling and table panoramas; default 0
};
static_assert(sizeof(FisheyeDewarpSetting) == 16, "lens block is 16 bytes");

// Placement of one virtual camera (written by the pan-tilt-zoom limits).
struct VCamProjection {
    float eyeX, eyeY, eyeZ; // eye offset behind the lens-sphere centre, in sphere radii
    float zNear, zFar;
    float fovY; // vertical field of view, degrees
};

// Pose of one virtual camera; for panoramas pan of camera 0 turns the panorama.
struct VCamState {
    float pan, tilt; // degrees
    float zoom;      // 1 to 10
    float roll;      // degrees
};

// Header of a bitmap made by CreateDewarpedBitmap (the 40-byte device-
// independent bitmap header); the pixel rows follow it in the same block.
struct FisheyeBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // negative: rows top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(FisheyeBitmapInfoHeader) == 40, "bitmap header is 40 bytes");

struct FisheyeBitmap {
    FisheyeBitmapInfoHeader header;
    // header.biSizeImage bytes of pixel rows follow.
};

// Result codes: 0 success; 1 nothing changed; 0xD1000002 out of memory;
// 0xD1000003 invalid argument; 0xD1000004 no such interface; 0xD1000005 null
// pointer; 0xD100000C unknown class; 0xD100FFFF the object lacks the input,
// setting or scene the operation needs.
struct IZFisheyeCamera : IQUnknown {
    ZCOM_INTERFACE_ID("45D361DD-C2DA-4FE7-B95D-4E51F98BAE9F");

    // 0 for formats 1 and 3, 1 for every other value.
    virtual int32_t IsPixelFormatSupported(int32_t format) = 0;                   // 3
    virtual ZRESULT SetInputImage(const FisheyeImage* image, int32_t format) = 0; // 4
    // Output width must be a multiple of 8. The viewer answers 1.
    virtual ZRESULT SetOutputImage(const FisheyeImage* image) = 0;          // 5
    virtual ZRESULT SetMountType(int32_t mount) = 0;                        // 6
    virtual int32_t GetMountType() = 0;                                     // 7
    virtual ZRESULT SetViewType(int32_t view) = 0;                          // 8
    virtual int32_t GetViewType() = 0;                                      // 9
    virtual ZRESULT SetMountAndViewType(int32_t mount, int32_t view) = 0;   // 10
    virtual ZRESULT GetMountAndViewType(int32_t* mount, int32_t* view) = 0; // 11
    // Natural output size of the current mount and view.
    virtual ZRESULT GetDewarpedSize(uint32_t* width, uint32_t* height) = 0; // 12
    virtual ZRESULT CalcAspectRatio(uint32_t width, uint32_t height, int32_t mount, int32_t view,
                                    const FisheyeDewarpSetting* setting, float* out) = 0; // 13
    virtual float GetAspectRatio() = 0;                                                   // 14
    // index 0 to 3; a zoom below 1 (or NaN) keeps the view's zoom.
    virtual ZRESULT SetViewPTZ(float pan, float tilt, float zoom, float roll, uint32_t index) = 0; // 15
    virtual ZRESULT SetPTZ(float pan, float tilt, float zoom, float roll) = 0;                     // 16
    virtual ZRESULT SetPTZOfView(float pan, float tilt, float zoom, uint32_t index) = 0;           // 17
    virtual ZRESULT MovePTZ(float deltaPan, float deltaTilt, float deltaZoom, uint32_t index) = 0; // 18
    virtual ZRESULT GetPTZ(float* pan, float* tilt, float* zoom, uint32_t index) = 0;              // 19
    virtual ZRESULT SetDewarpSetting(const FisheyeDewarpSetting* setting) = 0;                     // 20
    virtual FisheyeDewarpSetting GetDewarpSetting() = 0;                                           // 21
    // Renders the current view from the input into the output (viewer: 0, nothing done).
    virtual ZRESULT Dewarp(void* unused) = 0; // 22
    // *out receives a block to free with FreeBitmap.
    virtual ZRESULT CreateDewarpedBitmap(FisheyeBitmap** out) = 0; // 23
    virtual ZRESULT FreeBitmap(void* bitmap) = 0;                  // 24
    // Normalised fisheye point (0 to 1, y down) to the pan and tilt that centre a view on it.
    virtual ZRESULT FisheyePointToPanTilt(float x, float y, float* pan, float* tilt) = 0; // 25
    // As 25, plus the zoom that shows a region of angle radians.
    virtual ZRESULT FisheyeRegionToPTZ(float x, float y, float angle, float* pan, float* tilt, float* zoom) = 0; // 26

protected:
    ~IZFisheyeCamera() = default;
};

// Outlines and point mappings. Buffers hold (x, y) float pairs in normalised
// fisheye-picture coordinates, are 16-byte aligned, and counts are numbers of
// points (multiples of 16, 8 or 4 as stated).
struct IZFisheyeROI : IQUnknown {
    ZCOM_INTERFACE_ID("5EB799CC-69E9-4D2B-A29B-FDA174E8ACDC");

    virtual ZRESULT GetViewOutline(float* points, uint64_t count, uint32_t index) = 0;                            // 3
    virtual ZRESULT GetMainViewOutline(float* points, uint64_t count) = 0;                                        // 4
    virtual ZRESULT GetDualPanoramaOutline(float* points1, uint64_t count1, float* points2, uint64_t count2) = 0; // 5
    virtual ZRESULT GetWallPanoramaOutline(float* points, uint64_t count) = 0;                                    // 6
    virtual ZRESULT GetPanoramaOutline(float* points1, uint64_t count1, float* points2, uint64_t count2) = 0;     // 7
    virtual ZRESULT MapFisheyePoints(const float* source, float* target, uint64_t count) = 0;                     // 8
    virtual ZRESULT MapFisheyePointsInPlace(float* points, uint64_t count) = 0;                                   // 9

protected:
    ~IZFisheyeROI() = default;
};

// Boundaries for a given lens (null: the object's own setting).
struct IZFisheyeDewarpBoundary : IQUnknown {
    ZCOM_INTERFACE_ID("BB80CBD6-A925-4B62-A053-826126725674");

    virtual ZRESULT GetLatitudeBoundary(const FisheyeDewarpSetting* setting, float* points, uint64_t count) = 0; // 3
    virtual ZRESULT GetRadiusBoundary(const FisheyeDewarpSetting* setting, float* points1, uint64_t count1,
                                      float* points2, uint64_t count2) = 0; // 4

protected:
    ~IZFisheyeDewarpBoundary() = default;
};

// The viewer's mesh and per-view matrices (column-major 4x4). Pointers stay
// valid until the mount or view changes or the viewer is destroyed; index 0
// to 3 (others give null).
struct IZFisheyeGLViewer : IQUnknown {
    ZCOM_INTERFACE_ID("E92AF3B9-DFA8-49A4-8805-89430876E812");

    virtual const float* GetVertices(uint64_t* count) = 0;        // 3: 3 floats per vertex
    virtual const float* GetTexCoords(uint64_t* count) = 0;       // 4: 2 floats per vertex
    virtual const uint32_t* GetTriangles(uint64_t* count) = 0;    // 5: 3 indices per triangle
    virtual const float* GetProjectionMatrix(uint32_t index) = 0; // 6
    virtual const float* GetViewMatrix(uint32_t index) = 0;       // 7
    virtual const float* GetModelMatrix(uint32_t index) = 0;      // 8
    virtual const float* GetTextureMatrix(uint32_t index) = 0;    // 9

protected:
    ~IZFisheyeGLViewer() = default;
};

inline constexpr ZIID IID_IZFisheyeCamera = IZFisheyeCamera::kIid;
inline constexpr ZIID IID_IZFisheyeROI = IZFisheyeROI::kIid;
inline constexpr ZIID IID_IZFisheyeDewarpBoundary = IZFisheyeDewarpBoundary::kIid;
inline constexpr ZIID IID_IZFisheyeGLViewer = IZFisheyeGLViewer::kIid;

} // namespace zfisheye

extern "C" {
// Creates CLSID_ZFisheyeCamera or CLSID_ZFisheyeGLViewer and queries iid.
ZRESULT ZFisheyeCreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out);
// The processor level (FisheyeCpuLevel), computed once per process.
int GetCPUInstructionSet();
}
