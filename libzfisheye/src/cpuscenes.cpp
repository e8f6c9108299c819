/*
 * Turns a fisheye picture into flat views on the CPU. CreateCpuScene looks up a mount and view
 * pair in a table and builds either a virtual-camera scene or a panorama scene. Camera scenes run
 * a dewarp kernel over the input on each Render, using the state and projection that ApplyPTZ last
 * had limited. Panorama scenes keep a table of source byte offsets, rebuilt when sizes, format or
 * lens settings change, so that a pan at Render time is just a column shift. Scenes share the
 * object state and output picture with their creator and must be told through OnImagesChanged or
 * OnSettingChanged when those change.
 */
#include "cpuscenes.h"

#include "dispatch.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zfisheye {

// ---- converters -------------------------------------------------------------

void UpdatePanoramaConverter(CPanoramaConverterRecord* c, MapBuilderFn build24, MapBuilderFn build32, int32_t sw,
                             int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp, float rx,
                             float ry, float lens)
{
    // The floats are compared as neither less nor greater, so a NaN passes as equal. With a plain
    // inequality a NaN would differ from itself and force a rebuild on every call.
    const bool same = c->srcWidth == sw && c->srcHeight == sh && c->srcStride == ss && c->outWidth == ow &&
                      c->outHeight == oh && c->outStride == os && c->bitsPerPixel == bpp &&
                      !(c->radiusX < rx || c->radiusX > rx) && !(c->radiusY < ry || c->radiusY > ry) &&
                      !(c->lensValue < lens || c->lensValue > lens);
    if (same)
        return;
    c->srcWidth = sw;
    c->srcHeight = sh;
    c->srcStride = ss;
    c->outWidth = ow;
    c->outHeight = oh;
    c->outStride = os;
    c->bitsPerPixel = bpp;
    c->radiusX = rx;
    c->radiusY = ry;
    c->lensValue = lens;
    // Multiplied in 64 bits, so a large picture cannot overflow before the range test below.
    const int64_t n = int64_t(ow) * int64_t(oh);
    // The buffer depends only on the entry count: going from 800x600 to 600x800 keeps the same
    // 480000 entries and just refills them. The old table is freed before the new one is
    // allocated, so two are never held at once. An empty output gives n = 0 and releases the
    // table.
    if (n != c->mapEntries) {
        kernels::FreeAligned(c->map);
        c->map = nullptr;
        c->mapEntries = 0;
        // The camera keeps pictures below 2^31 bytes, so n fits.
        if (n > 0 && n < INT32_MAX) {
            c->map = static_cast<int32_t*>(kernels::AllocAligned(size_t(n) * sizeof(int32_t), 32));
            // The count is set only once memory exists, so a null map goes with zero entries,
            // which HasMapFor relies on.
            if (c->map)
                c->mapEntries = int32_t(n);
        }
    }
    // Runs for a kept buffer too, because a new stride, radius or lens value changes the offsets
    // even when their number stays the same. Any depth other than 24 takes the 32-bit builder.
    if (c->map)
        (bpp == 24 ? build24 : build32)(sw, sh, ss, ow, oh, os, rx, ry, lens, c->map, c->mapEntries);
}

// Releases the table and then the record, and clears the caller's pointer so that a second call
// does nothing. The table came from AllocAligned and has to go back through FreeAligned, not
// delete.
void DeletePanoramaConverter(CPanoramaConverterRecord** owner)
{
    if (*owner) {
        kernels::FreeAligned((*owner)->map);
        (*owner)->map = nullptr;
        (*owner)->mapEntries = 0;
        delete *owner;
    }
    *owner = nullptr;
}

namespace {

// Adapts the wall builder, which takes an OffsetMap, to the pointer-and-count signature of
// MapBuilderFn. The local struct only refers to the converter's buffer, and the entries land there
// directly.
void WallMap24(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, float rx, float ry, float lat,
               int32_t* map, int32_t entries)
{
    kernels::OffsetMap m{map, entries};
    BuildWallPanoramaMap24(sw, sh, ss, ow, oh, os, rx, ry, lat, &m);
}

void WallMap32(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, float rx, float ry, float lat,
               int32_t* map, int32_t entries)
{
    kernels::OffsetMap m{map, entries};
    BuildWallPanoramaMap32(sw, sh, ss, ow, oh, os, rx, ry, lat, &m);
}

} // namespace

// Defines Update for one converter class by passing its two builders to UpdatePanoramaConverter.
// The lambdas capture nothing, so they convert to plain function pointers, and they drop whatever
// the builders return.
#define ZF_CONVERTER_UPDATE(ns, cls, b24, b32)                                                                         \
    void ns::cls::Update(int32_t sw, int32_t sh, int32_t ss, int32_t ow, int32_t oh, int32_t os, int32_t bpp,          \
                         float rx, float ry, float lens)                                                               \
    {                                                                                                                  \
        UpdatePanoramaConverter(                                                                                       \
            this,                                                                                                      \
            [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, float g, float h, float i,            \
               int32_t* j, int32_t k) { b24(a, b, c, d, e, f, g, h, i, j, k); },                                       \
            [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, float g, float h, float i,            \
               int32_t* j, int32_t k) { b32(a, b, c, d, e, f, g, h, i, j, k); },                                       \
            sw, sh, ss, ow, oh, os, bpp, rx, ry, lens);                                                                \
    }
ZF_CONVERTER_UPDATE(DownwardFisheyeAlgoNS, CPanoramaConverter, BuildCeilingPanoramaMap24, BuildCeilingPanoramaMap32)
ZF_CONVERTER_UPDATE(DownwardFisheyeAlgoNS, CDualPanoramaConverter, BuildCeilingDualPanoramaMap24,
                    BuildCeilingDualPanoramaMap32)
ZF_CONVERTER_UPDATE(UpwardFisheyeAlgoNS, CPanoramaConverter, BuildTablePanoramaMap24, BuildTablePanoramaMap32)
ZF_CONVERTER_UPDATE(UpwardFisheyeAlgoNS, CDualPanoramaConverter, BuildTableDualPanoramaMap24,
                    BuildTableDualPanoramaMap32)
ZF_CONVERTER_UPDATE(FrontwardFisheyeAlgoNS, CPanoramaConverter, WallMap24, WallMap32)
#undef ZF_CONVERTER_UPDATE

// ---- remaps -----------------------------------------------------------------

namespace {

// Output pixels [0, count) of a row from map entries [0, count); -1 is black.
// Pixels go through a local word so the copy is one load and one store.
template <int B> inline void CopyRun(uint8_t* out, const uint8_t* src, const int32_t* entries, int32_t count)
{
    // Entries are byte offsets into the source, not pixel indexes: with B = 3 an entry of 30
    // copies bytes 30 to 32. A -1 skips the load and leaves px at zero, so all B bytes are written
    // as 0, including the fourth byte of a 32-bit pixel.
    for (int32_t c = 0; c < count; ++c) {
        const int32_t e = entries[c];
        uint32_t px = 0;
        if (e != -1)
            memcpy(&px, src + e, B);
        memcpy(out + size_t(c) * B, &px, B);
    }
}

// Truncated column shift, 0 for a pan that is not a number.
int32_t ShiftOf(float columns, int32_t n)
{
    // The range is tested before the cast because converting a NaN or an out-of-range float to an
    // integer is undefined. A result equal to n becomes 0, which is the same view after a full
    // turn, so callers can rely on n - s being at least 1.
    return columns >= 0.0f && columns < float(n) ? int32_t(columns) : 0;
}

bool HasMapFor(const CPanoramaConverterRecord* c)
{
    // Guards the remaps against a missing converter, a table that could not be allocated and an
    // empty output. When it fails they return without writing, so the output keeps its earlier
    // contents. The product is taken in 64 bits to avoid overflow.
    return c && c->map && c->outWidth > 0 && c->outHeight > 0 && int64_t(c->outWidth) * c->outHeight <= c->mapEntries;
}

template <int B> void RemapFull(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    if (!HasMapFor(c))
        return;
    const int32_t n = c->outWidth, m = c->outHeight;
    int32_t s = 0;
    // A pan below kEps keeps the shift at 0 and skips the wrap.
    if (!(pan < kEps)) {
        const float a = WrapDegrees(pan);
        s = ShiftOf(float(n) * a * 0.0027777778f, n);
    }
    const int32_t* row = c->map;
    // The map has n entries per row without padding, while the output advances by its stride in
    // bytes.
    for (int32_t i = 0; i < m; ++i, row += n, out += c->outStride) {
        // The first run copies map columns s to n - 1 and the second wraps round to columns 0 to s
        // - 1. With s = 0 the second run is empty.
        CopyRun<B>(out, src, row + s, n - s);
        CopyRun<B>(out + size_t(n - s) * B, src, row, s);
    }
}

// Writes two stacked strips of 180 degrees each, which together form one ring. Columns pushed off
// the right end of one strip enter at the left of the other, so a pan moves the picture through
// both.
template <int B> void RemapDual(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    if (!HasMapFor(c))
        return;
    const int32_t n = c->outWidth, m = c->outHeight, h = m / 2;
    // Without a pan the strips lie in the output as they lie in the map, so one loop over all m
    // rows is enough and also covers an odd last row.
    if (pan < kEps) {
        const int32_t* row = c->map;
        for (int32_t i = 0; i < m; ++i, row += n, out += c->outStride)
            CopyRun<B>(out, src, row, n);
        return;
    }
    const float a = WrapDegrees(pan);
    const float b = std::fmod(a, 180.0f);
    // A strip spans 180 degrees, so n columns match half a turn. For n = 720 and a wrapped angle
    // of 225.3, b is 45.3, the product is 181.2 and the shift is 181, with the strips exchanged.
    const int32_t s = ShiftOf((b * float(n)) * 0.0055555557f, n);
    // From 180 degrees on the strips are exchanged: at exactly 180 the shift
    // is 0, so this keeps the view continuous across that pan.
    const bool exchanged = a >= 180.0f;
    for (int32_t i = 0; i < h; ++i) {
        const int32_t* u = c->map + size_t(i) * n;
        const int32_t* l = c->map + size_t(h + i) * n;
        const int32_t* first = exchanged ? u : l; // supplies the head of the upper output row
        const int32_t* second = exchanged ? l : u;
        uint8_t* up = out + size_t(i) * c->outStride;
        uint8_t* lo = out + size_t(h + i) * c->outStride;
        // With n = 720, s = 181 and the strips exchanged, the upper row takes columns 539 to 719
        // of the upper map strip, then columns 0 to 538 of the lower one. The lower row takes the
        // same columns with the strips swapped.
        CopyRun<B>(up, src, first + (n - s), s);
        CopyRun<B>(up + size_t(s) * B, src, second, n - s);
        CopyRun<B>(lo, src, second + (n - s), s);
        CopyRun<B>(lo + size_t(s) * B, src, first, n - s);
    }
    // An odd last row belongs to neither strip; its map row is all -1, so it
    // is written black rather than left with an older frame.
    if (m % 2)
        CopyRun<B>(out + size_t(m - 1) * c->outStride, src, c->map + size_t(m - 1) * n, n);
}

} // namespace

// These four entry points fix the bytes per pixel of the templates. It has to match the depth the
// map was built for, since the map holds byte offsets.
void RemapPanorama24(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    RemapFull<3>(c, pan, src, out);
}
void RemapPanorama32(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    RemapFull<4>(c, pan, src, out);
}
void RemapDualPanorama24(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    RemapDual<3>(c, pan, src, out);
}
void RemapDualPanorama32(const CPanoramaConverterRecord* c, float pan, const uint8_t* src, uint8_t* out)
{
    RemapDual<4>(c, pan, src, out);
}

// ---- scenes -----------------------------------------------------------------

namespace SceneNS {

// Takes absolute values, so there is no zoom direction to report and zoomingOut is false.
ZRESULT CFisheyeScene::SetPTZ(float pan, float tilt, float zoom, uint32_t index)
{
    return ApplyPTZ(pan, tilt, zoom, false, index);
}

// Adds the deltas to the stored state and applies the sum as an absolute position. If no delta
// moves anything it returns ZCOM_S_FALSE and leaves the state alone.
ZRESULT CFisheyeScene::MovePTZ(float dPan, float dTilt, float dZoom, uint32_t index)
{
    auto isZero = [](float d) { return !(d < 0.0f || d > 0.0f); }; // NaN counts as 0
    if (isZero(dPan) && isZero(dTilt) && isZero(dZoom))
        return ZCOM_S_FALSE;
    const VCamState& s = m_object->state[index];
    // The sign of dZoom is passed on because the limiter cannot tell the direction from the summed
    // zoom.
    return ApplyPTZ(s.pan + dPan, s.tilt + dTilt, s.zoom + dZoom, dZoom < 0.0f, index);
}

// The scenes are reached through CreateCpuScene only: every class is local to
// this source, so a derived scene never has external linkage over a base that
// has none.
namespace {

// Virtual-camera views: rendered from the fisheye picture every frame.
class CVCamSceneBase : public CFisheyeScene {
public:
    CVCamSceneBase(CFisheyeObjectState* o, const FisheyeImage* out, int32_t mount)
        : CFisheyeScene(o, out), m_mount(mount), m_limiter(LimiterOfMount(mount))
    {
        // The pictures may already be set when the scene is made, so readiness is worked out here
        // as well as on later changes.
        ChooseKernels();
    }

    void OnImagesChanged() override { ChooseKernels(); }

protected:
    // The caller pair is either set (with the input's pixel size) or empty.
    void ChooseKernels()
    {
        const FisheyeImage& in = m_object->input;
        const FisheyeImage& out = *m_output;
        // Cleared first, so that taking away either picture makes Ready false again instead of
        // leaving an old pixel size in place.
        m_bytes = 0;
        if (in.width && in.height && in.data && out.width && out.height && out.data)
            m_bytes = int32_t(BytesPerPixel(m_object->format));
    }

    bool Ready() const { return m_bytes != 0; }

    // Renders camera index into a w by h area starting at data. Stride is that of the whole output
    // picture, which lets the quad scene draw into part of it. Callers check Ready first, because
    // m_bytes picks the kernel here and anything but 3 is handled as 32-bit.
    void RenderView(uint32_t index, int32_t w, int32_t h, int32_t stride, uint8_t* data, float aspect) const
    {
        const FisheyeImage& in = m_object->input;
        const VCamState& st = m_object->state[index];
        const VCamProjection& pr = m_object->projection[index];
        // The ceiling mount turns the other way, so a stored pan of 90 is rendered as 270. Only
        // this local copy is mirrored; the state keeps the caller's value.
        const float pan = m_mount == MountCeiling ? 360.0f - st.pan : st.pan;
        float rot[16];
        // Ceiling and table mounts share one rotation; they differ here only in the mirrored pan.
        if (m_mount == MountWall)
            WallRotation(pan, st.tilt, rot);
        else
            CeilingRotation(pan, st.tilt, rot);
        const FisheyeDewarpSetting& s = m_object->setting;
        const auto* src = static_cast<const uint8_t*>(in.data);
        const int32_t sw = int32_t(in.width), sh = int32_t(in.height), ss = int32_t(in.stride);
        // Roll is ignored for the wall mount, and a roll within kEps of zero takes the kernels
        // without a roll argument.
        const bool rolled = m_mount != MountWall && !(std::fabs(st.roll) < kEps);
        if (!rolled) {
            if (m_bytes == 3)
                DewarpVCam24(sw, sh, ss, src, s.normalizedRadiusX, s.normalizedRadiusY, pr.eyeZ, pr.fovY, aspect,
                             pr.zNear, rot, w, h, stride, data);
            else
                DewarpVCam32(sw, sh, ss, src, s.normalizedRadiusX, s.normalizedRadiusY, pr.eyeZ, pr.fovY, aspect,
                             pr.zNear, rot, w, h, stride, data);
        } else {
            const float roll = -st.roll;
            if (m_bytes == 3)
                DewarpVCamRolled24(sw, sh, ss, src, s.normalizedRadiusX, s.normalizedRadiusY, pr.eyeZ, pr.fovY, aspect,
                                   pr.zNear, rot, roll, w, h, stride, data);
            else
                DewarpVCamRolled32(sw, sh, ss, src, s.normalizedRadiusX, s.normalizedRadiusY, pr.eyeZ, pr.fovY, aspect,
                                   pr.zNear, rot, roll, w, h, stride, data);
        }
    }

    // Hands the request to the limiter of this mount, with pointers into the shared projection and
    // state entries for its results. Nothing is drawn here: RenderView reads those entries at the
    // next Render.
    void Limit(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index)
    {
        VCamProjection& p = m_object->projection[index];
        VCamState& s = m_object->state[index];
        m_limiter(pan, tilt, zoom, zoomingOut, &p.eyeZ, &p.zNear, &p.zFar, &p.fovY, &s.pan, &s.tilt, &s.zoom);
    }

    int32_t m_mount;
    PTZLimiter m_limiter;
    // Bytes per pixel of the pictures, or 0 while either of them is incomplete.
    int32_t m_bytes = 0;
};

// One camera filling the whole output. It uses entry 0 of the state, so a PTZ call for any other
// index changes nothing and returns ZCOM_S_FALSE.
class CVCamScene : public CVCamSceneBase {
public:
    using CVCamSceneBase::CVCamSceneBase;

    ZRESULT Render(void*) override
    {
        // Ready reflects the last ChooseKernels call, so the data pointers are looked at again
        // before they are used.
        if (!Ready() || !m_object->input.data || !m_output->data)
            return ZCOM_E_FAIL;
        const FisheyeImage& o = *m_output;
        RenderView(0, int32_t(o.width), int32_t(o.height), int32_t(o.stride), static_cast<uint8_t*>(o.data),
                   float(o.width) / float(o.height));
        return ZCOM_S_OK;
    }

    ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) override
    {
        if (index != 0)
            return ZCOM_S_FALSE;
        Limit(pan, tilt, zoom, zoomingOut, 0);
        return ZCOM_S_OK;
    }
};

// Four independent cameras, one per quarter of the output, each with its own state and projection
// entry.
class CQuadVCamScene : public CVCamSceneBase {
public:
    using CVCamSceneBase::CVCamSceneBase;

    ZRESULT Render(void*) override
    {
        if (!Ready() || !m_object->input.data || !m_output->data)
            return ZCOM_E_FAIL;
        const FisheyeImage& o = *m_output;
        auto* data = static_cast<uint8_t*>(o.data);
        const int32_t w = int32_t(o.width) / 2, h = int32_t(o.height) / 2;
        // Byte distances to the right and lower quarters. A 640x480 32-bit picture with stride
        // 2560 has half = 1280, which is 320 pixels, and lower = 2560 * 240 = 614400.
        const size_t stride = o.stride, half = stride / 2, lower = stride * size_t(h);
        // Halving both sides keeps the ratio, so the aspect of the full picture serves for each
        // quarter.
        const float aspect = float(o.width) / float(o.height);
        // Camera order is upper left, upper right, lower left, lower right; the index given to
        // ApplyPTZ follows it.
        const size_t offsets[4] = {0, half, lower, half + lower};
        for (uint32_t i = 0; i < 4; ++i)
            RenderView(i, w, h, int32_t(stride), data + offsets[i], aspect);
        // With an odd height the quadrants end one row short: that row is black.
        if (o.height % 2)
            memset(data + stride * (o.height - 1), 0, stride);
        return ZCOM_S_OK;
    }

    ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) override
    {
        Limit(pan, tilt, zoom, zoomingOut, index);
        return ZCOM_S_OK;
    }
};

// Binds the mount into a class whose constructor takes just the object and the output, the form
// MakeVCam needs.
#define ZF_VCAM_SCENE(name, base, mount)                                                                               \
    class name : public base {                                                                                         \
    public:                                                                                                            \
        name(CFisheyeObjectState* o, const FisheyeImage* out) : base(o, out, mount) {}                                 \
    };
ZF_VCAM_SCENE(CWallVCamScene, CVCamScene, MountWall)
ZF_VCAM_SCENE(CCeilingVCamScene, CVCamScene, MountCeiling)
ZF_VCAM_SCENE(CTableVCamScene, CVCamScene, MountTable)
ZF_VCAM_SCENE(CWallQuadVCamScene, CQuadVCamScene, MountWall)
ZF_VCAM_SCENE(CCeilingQuadVCamScene, CQuadVCamScene, MountCeiling)
ZF_VCAM_SCENE(CTableQuadVCamScene, CQuadVCamScene, MountTable)
#undef ZF_VCAM_SCENE

// Common part of the panorama scenes: the owned converter and its update.
template <class Converter> class CPanoramaSceneBase : public CFisheyeScene {
public:
    CPanoramaSceneBase(CFisheyeObjectState* o, const FisheyeImage* out, bool wall) : CFisheyeScene(o, out), m_wall(wall)
    {
    }
    // DeletePanoramaConverter wants the address of a record pointer, and a Converter** does not
    // convert to that, hence the local copy. A converter that was never allocated is null and is
    // skipped there.
    ~CPanoramaSceneBase() override
    {
        CPanoramaConverterRecord* c = m_converter;
        DeletePanoramaConverter(&c);
        m_converter = nullptr;
    }

    // Kept apart from the constructor so that a failed allocation can be reported. It must succeed
    // before any other call, because UpdateConverter and Render use m_converter without a null
    // test.
    bool Init()
    {
        m_converter = new (std::nothrow) Converter();
        if (!m_converter)
            return false;
        UpdateConverter();
        return true;
    }

    void OnImagesChanged() override { UpdateConverter(); }
    void OnSettingChanged() override { UpdateConverter(); }

    // A panorama has only a pan, so tilt and zoom are dropped. The wall view does not turn, and
    // its stored pan is held at 0. No map is rebuilt, since the pan is applied while remapping.
    ZRESULT ApplyPTZ(float pan, float, float, bool, uint32_t index) override
    {
        if (index != 0)
            return ZCOM_S_FALSE;
        m_object->state[0].pan = m_wall ? 0.0f : WrapDegrees(pan);
        return ZCOM_S_OK;
    }

protected:
    // Passes the current pictures and settings to the converter. Calling it after an unrelated
    // change is cheap, as Update returns early when its inputs are the same. The last argument
    // means a latitude limit for the wall mount and an excluded radius ratio for the others.
    void UpdateConverter()
    {
        const FisheyeImage& in = m_object->input;
        const FisheyeImage& out = *m_output;
        const int32_t bpp = int32_t(BytesPerPixel(m_object->format)) * 8;
        const FisheyeDewarpSetting& s = m_object->setting;
        m_converter->Update(int32_t(in.width), int32_t(in.height), int32_t(in.stride), int32_t(out.width),
                            int32_t(out.height), int32_t(out.stride), bpp, s.normalizedRadiusX, s.normalizedRadiusY,
                            m_wall ? s.maxLatitudeAngle : s.excludedRadiusRatio);
    }

    // Tests the data pointers only; sizes are covered by the state of the map.
    bool PicturesSet() const { return m_object->input.data && m_output->data; }

    // Owned by the scene and null until Init has run.
    Converter* m_converter = nullptr;
    bool m_wall;
};

template <class Converter> class CFullPanoramaSceneT : public CPanoramaSceneBase<Converter> {
public:
    CFullPanoramaSceneT(CFisheyeObjectState* o, const FisheyeImage* out, bool wall)
        : CPanoramaSceneBase<Converter>(o, out, wall)
    {
    }
    ZRESULT Render(void*) override
    {
        // Members of the base need this-> because the base depends on the template parameter and
        // plain names would not be looked up in it.
        if (!this->PicturesSet())
            return ZCOM_E_FAIL;
        const auto* src = static_cast<const uint8_t*>(this->m_object->input.data);
        auto* out = static_cast<uint8_t*>(this->m_output->data);
        const Converter* c = this->m_converter;
        // The wall view has no pan, so its 32-bit case can go straight to the table kernel. That
        // path bypasses HasMapFor, which is why the map is tested here.
        if (this->m_wall) {
            if (c->bitsPerPixel == 24) {
                RemapPanorama24(c, 0.0f, src, out);
            } else if (c->map) {
                // A view of the converter's table for the length of the call; it owns nothing.
                const kernels::OffsetMap m{c->map, c->mapEntries};
                RemapByOffsetTable32(src, c->outWidth, c->outHeight, c->outStride, out, &m);
            }
        } else {
            const float pan = this->m_object->state[0].pan;
            (c->bitsPerPixel == 24 ? RemapPanorama24 : RemapPanorama32)(c, pan, src, out);
        }
        return ZCOM_S_OK;
    }
};

template <class Converter> class CDualPanoramaSceneT : public CPanoramaSceneBase<Converter> {
public:
    // Passes false for wall, so the lens value is the excluded radius ratio and the pan is kept.
    CDualPanoramaSceneT(CFisheyeObjectState* o, const FisheyeImage* out) : CPanoramaSceneBase<Converter>(o, out, false)
    {
    }
    ZRESULT Render(void*) override
    {
        if (!this->PicturesSet())
            return ZCOM_E_FAIL;
        const auto* src = static_cast<const uint8_t*>(this->m_object->input.data);
        auto* out = static_cast<uint8_t*>(this->m_output->data);
        const Converter* c = this->m_converter;
        // The dual view runs against the stored pan: 90 becomes 270, which exchanges the strips
        // and shifts them by half a row. A stored pan of 0 becomes 360 and goes through the wrap
        // in RemapDual.
        const float angle = 360.0f - this->m_object->state[0].pan;
        (c->bitsPerPixel == 24 ? RemapDualPanorama24 : RemapDualPanorama32)(c, angle, src, out);
        return ZCOM_S_OK;
    }
};

class CWallFullPanoramaScene : public CFullPanoramaSceneT<FrontwardFisheyeAlgoNS::CPanoramaConverter> {
public:
    CWallFullPanoramaScene(CFisheyeObjectState* o, const FisheyeImage* out) : CFullPanoramaSceneT(o, out, true) {}
};
class CCeilingFullPanoramaScene : public CFullPanoramaSceneT<DownwardFisheyeAlgoNS::CPanoramaConverter> {
public:
    CCeilingFullPanoramaScene(CFisheyeObjectState* o, const FisheyeImage* out) : CFullPanoramaSceneT(o, out, false) {}
};
class CTableFullPanoramaScene : public CFullPanoramaSceneT<UpwardFisheyeAlgoNS::CPanoramaConverter> {
public:
    CTableFullPanoramaScene(CFisheyeObjectState* o, const FisheyeImage* out) : CFullPanoramaSceneT(o, out, false) {}
};
class CCeilingDualPanoramaScene : public CDualPanoramaSceneT<DownwardFisheyeAlgoNS::CDualPanoramaConverter> {
public:
    using CDualPanoramaSceneT::CDualPanoramaSceneT;
};
class CTableDualPanoramaScene : public CDualPanoramaSceneT<UpwardFisheyeAlgoNS::CDualPanoramaConverter> {
public:
    using CDualPanoramaSceneT::CDualPanoramaSceneT;
};

template <class S> CFisheyeScene* MakeVCam(CFisheyeObjectState* o, const FisheyeImage* out)
{
    return new (std::nothrow) S(o, out);
}

// Unlike camera scenes, panoramas need Init after construction. If that fails the scene is
// deleted, so the caller gets either a usable scene or null.
template <class S> CFisheyeScene* MakePanorama(CFisheyeObjectState* o, const FisheyeImage* out)
{
    S* s = new (std::nothrow) S(o, out);
    if (s && !s->Init()) {
        delete s;
        return nullptr;
    }
    return s;
}

using Creator = CFisheyeScene* (*)(CFisheyeObjectState*, const FisheyeImage*);

// Rows are the mounts wall, ceiling and table; columns are the views single camera, dual panorama,
// full panorama and quad camera. The order has to match the numbers given to CreateCpuScene. A
// wall mount has no dual panorama, so that cell is null.
constexpr Creator kSceneTable[3][4] = {
    {MakeVCam<CWallVCamScene>, nullptr, MakePanorama<CWallFullPanoramaScene>, MakeVCam<CWallQuadVCamScene>},
    {MakeVCam<CCeilingVCamScene>, MakePanorama<CCeilingDualPanoramaScene>, MakePanorama<CCeilingFullPanoramaScene>,
     MakeVCam<CCeilingQuadVCamScene>},
    {MakeVCam<CTableVCamScene>, MakePanorama<CTableDualPanoramaScene>, MakePanorama<CTableFullPanoramaScene>,
     MakeVCam<CTableQuadVCamScene>},
};

} // namespace

CFisheyeScene* CreateCpuScene(int32_t mount, int32_t view, CFisheyeObjectState* object, const FisheyeImage* output)
{
    // The range tests come first so that the table is indexed only with valid numbers. A null
    // result can mean an unsupported pair or a failed allocation.
    if (mount < 0 || mount > 2 || view < 0 || view > 3 || !kSceneTable[mount][view])
        return nullptr;
    return kSceneTable[mount][view](object, output);
}

} // namespace SceneNS
} // namespace zfisheye
