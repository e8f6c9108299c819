// CPU scenes: the worker behind one mount and view of the CPU dewarp object.
// A scene picks the kernels, keeps the panorama offset maps between frames,
// applies pan-tilt-zoom requests through its mount's limits and renders one
// frame from the object's input into its output picture. Scenes are used
// only under the object's lock.
#pragma once

#include "kernels.h"
#include "objectstate.h"
#include "geometry.h"

#include <cstdint>

namespace zfisheye {

// Offset-map converter of a panorama: the key it was built for and the map
// (one signed byte offset per output pixel, -1 for black).
struct CPanoramaConverterRecord {
    int32_t srcWidth = 0, srcHeight = 0, srcStride = 0;
    int32_t outWidth = 0, outHeight = 0, outStride = 0;
    int32_t bitsPerPixel = 0;
    float radiusX = 0, radiusY = 0, lensValue = 0; // lensValue: excluded radius ratio, or the wall's latitude
    int32_t* map = nullptr;
    int32_t mapEntries = 0;
};

using MapBuilderFn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, int32_t*,
                              int32_t);

// Brings a converter's map up to date (rebuilt only when the key changes,
// reallocated only when the pixel count does; a failed allocation leaves no map).
void UpdatePanoramaConverter(CPanoramaConverterRecord* c, MapBuilderFn build24, MapBuilderFn build32, int32_t sw,
                             int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx,
                             float ry, float lens);
void DeletePanoramaConverter(CPanoramaConverterRecord** owner);

namespace DownwardFisheyeAlgoNS {
struct CPanoramaConverter : CPanoramaConverterRecord {
    void Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx, float ry,
                float e);
};
struct CDualPanoramaConverter : CPanoramaConverterRecord {
    void Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx, float ry,
                float e);
};
} // namespace DownwardFisheyeAlgoNS
namespace UpwardFisheyeAlgoNS {
struct CPanoramaConverter : CPanoramaConverterRecord {
    void Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx, float ry,
                float e);
};
struct CDualPanoramaConverter : CPanoramaConverterRecord {
    void Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx, float ry,
                float e);
};
} // namespace UpwardFisheyeAlgoNS
namespace FrontwardFisheyeAlgoNS {
struct CPanoramaConverter : CPanoramaConverterRecord {
    void Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx, float ry,
                float latitude);
};
} // namespace FrontwardFisheyeAlgoNS

// Per-frame copies through a map; pan in degrees turns the panorama as a
// column shift. A converter without a map leaves the output untouched.
void RemapPanorama24(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out);
void RemapPanorama32(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out);
void RemapDualPanorama24(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out);
void RemapDualPanorama32(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out);

namespace SceneNS {

class CFisheyeScene {
public:
    CFisheyeScene(CFisheyeObjectState* object, const FisheyeImage* output) : m_object(object), m_output(output) {}
    virtual ~CFisheyeScene() = default;
    CFisheyeScene(const CFisheyeScene&) = delete;
    CFisheyeScene& operator=(const CFisheyeScene&) = delete;

    virtual void OnImagesChanged() {}
    virtual void OnSettingChanged() {}
    virtual ZRESULT Render(void*) { return ZCOM_S_OK; }
    virtual ZRESULT SetPTZ(float pan, float tilt, float zoom, uint32_t index);
    virtual ZRESULT MovePTZ(float dPan, float dTilt, float dZoom, uint32_t index);
    virtual ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) = 0;

protected:
    CFisheyeObjectState* m_object;
    const FisheyeImage* m_output;
};

// Creates the scene of [mount][view] bound to object and output (the
// object's own output record, or a temporary one); null when out of memory
// or for a pair that has no scene.
CFisheyeScene* CreateCpuScene(int32_t mount, int32_t view, CFisheyeObjectState* object, const FisheyeImage* output);

} // namespace SceneNS
} // namespace zfisheye
