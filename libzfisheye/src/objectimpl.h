// Operations that the CPU dewarp object and the OpenGL viewer share, as
// templates over the object class T. T derives from CFisheyeObjectState and
// provides:
//   Lock()               a guard held for the operation (the viewer's does nothing);
//   Scene()              the current scene or null; ReplaceScene() makes the
//                        scene of the stored mount and view current;
//   HasOutlineInput()    whether the input suffices for outlines and point maps;
//   OutlineAspect()      the aspect of a virtual-camera outline;
//   kNullOutlineResult   what GetViewOutline answers for a null buffer.
#pragma once

#include "dispatch.h"
#include "geometry.h"
#include "objectstate.h"

#include <zfisheye/zfisheye.h>

#include <cstdlib>
#include <cstring>

namespace zfisheye {

// Outline and point buffers: non-null is checked apart; 16-byte aligned and a
// non-zero multiple of the count unit.
inline bool IsPointBuffer(const void* p, uint64_t count, uint64_t unit) noexcept
{
    // The mask keeps the low four address bits: an address ending in 0x8 leaves 8 and is refused.
    // Zero needs its own test because 0 % unit is 0. With unit 16, counts of 16 and 32 pass and 24
    // fails. A null pointer would pass the alignment test, which is why callers check for null
    // first.
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0 && count != 0 && count % unit == 0;
}

// Ellipses of the unwrapped ring (not dispatched: two ellipse outlines).
inline void GetCeilingPanoramaBoundary(float rx, float ry, float e, bool, float* inner, uint64_t innerCount,
                                       float* outer, uint64_t outerCount)
{
    // The inner ellipse is the outer one scaled by e about the same centre: rx = 0.5 and e = 0.4
    // give an inner radius of 0.2. With e = 0 it shrinks to the centre point. The unnamed flag has
    // no effect.
    BuildEllipseOutline(0.5f, 0.5f, rx * e, ry * e, inner, innerCount);
    BuildEllipseOutline(0.5f, 0.5f, rx, ry, outer, outerCount);
}

// Camera half of the shared operations. T inherits from this template and passes itself as the
// argument, so Self() reaches its state and hooks without further virtual calls. The methods check
// their arguments first, then take the lock, and read or change the state while the guard lives.
// Mount, view and settings are stored before the scene is told, since scenes work from the stored
// values.
template <class T> class IZFisheyeCameraImpl : public IZFisheyeCamera {
public:
    int32_t IsPixelFormatSupported(int32_t format) override
    {
        // The answer is a status, not a truth value: 0 for the two accepted formats and 1 for
        // anything else.
        return (format == PixelFormat24 || format == PixelFormat32) ? 0 : 1;
    }
    int32_t GetMountType() override
    {
        // The guard lives to the end of the method, so the return value is copied out before the
        // lock is released.
        auto g = Self()->Lock();
        return Self()->mount;
    }
    int32_t GetViewType() override
    {
        auto g = Self()->Lock();
        return Self()->view;
    }
    ZRESULT GetMountAndViewType(int32_t* mount, int32_t* view) override
    {
        if (!mount || !view)
            return ZCOM_E_INVALIDARG;
        // One lock covers both reads, so the pair belongs together. Separate calls to GetMountType
        // and GetViewType could have a change fall between them.
        auto g = Self()->Lock();
        *mount = Self()->mount;
        *view = Self()->view;
        return ZCOM_S_OK;
    }
    ZRESULT SetMountType(int32_t m) override
    {
        auto g = Self()->Lock();
        // An unchanged mount leaves the current scene in place and is reported as ZCOM_S_FALSE,
        // which is a success code.
        if (m == Self()->mount)
            return ZCOM_S_FALSE;
        // The new mount is judged against the stored view. From a ceiling mount with the dual
        // panorama, a switch to MountWall is refused; the view has to change first, or both
        // together through SetMountAndViewType.
        if (!IsValidMountView(m, Self()->view))
            return ZCOM_E_INVALIDARG;
        Self()->mount = m;
        return Self()->ReplaceScene();
    }
    ZRESULT SetViewType(int32_t v) override
    {
        auto g = Self()->Lock();
        if (v == Self()->view)
            return ZCOM_S_FALSE;
        if (!IsValidMountView(Self()->mount, v))
            return ZCOM_E_INVALIDARG;
        // Stored before the call because ReplaceScene builds from the stored mount and view.
        Self()->view = v;
        return Self()->ReplaceScene();
    }
    // Replaces the scene even when nothing changed.
    ZRESULT SetMountAndViewType(int32_t m, int32_t v) override
    {
        // Depends on the arguments alone, so it can run before the lock. Checking the pair as a
        // whole allows moves that would pass through an invalid combination if made one setter at
        // a time.
        if (!IsValidMountView(m, v))
            return ZCOM_E_INVALIDARG;
        auto g = Self()->Lock();
        Self()->mount = m;
        Self()->view = v;
        return Self()->ReplaceScene();
    }
    ZRESULT GetDewarpedSize(uint32_t* width, uint32_t* height) override
    {
        if (!width || !height)
            return ZCOM_E_POINTER;
        T* t = Self();
        auto g = t->Lock();
        // Without usable input there is no size to derive from; both outputs are then left
        // untouched.
        if (!t->HasOutlineInput())
            return ZCOM_E_FAIL;
        NaturalSize(t->input.width, t->input.height, t->mount, t->view, t->setting, width, height);
        return ZCOM_S_OK;
    }
    ZRESULT SetViewPTZ(float pan, float tilt, float zoom, float roll, uint32_t index) override
    {
        if (index > 3)
            return ZCOM_E_INVALIDARG;
        auto g = Self()->Lock();
        if (!Self()->Scene())
            return ZCOM_E_FAIL;
        // Written as a negation so that NaN is caught too. A zoom below 1 or NaN means keep the
        // current one: with a stored zoom of 2, passing 0 moves the view and leaves the zoom at 2.
        if (!(zoom >= 1.0f))
            zoom = Self()->state[index].zoom;
        // The scene's SetPTZ has no roll parameter, so roll travels through the shared state and
        // must be stored before the call.
        Self()->state[index].roll = roll;
        return Self()->Scene()->SetPTZ(pan, tilt, zoom, index);
    }
    ZRESULT MovePTZ(float deltaPan, float deltaTilt, float deltaZoom, uint32_t index) override
    {
        if (index > 3)
            return ZCOM_E_INVALIDARG;
        auto g = Self()->Lock();
        if (!Self()->Scene())
            return ZCOM_E_FAIL;
        // A relative move drops any roll set earlier through SetViewPTZ.
        Self()->state[index].roll = 0.0f;
        return Self()->Scene()->MovePTZ(deltaPan, deltaTilt, deltaZoom, index);
    }
    // A setting equal bit for bit to the stored one changes nothing.
    ZRESULT SetDewarpSetting(const FisheyeDewarpSetting* s) override
    {
        if (!s)
            return ZCOM_E_POINTER;
        if (!IsValidSetting(*s))
            return ZCOM_E_INVALIDARG;
        auto g = Self()->Lock();
        // The comparison spares the scene needless work. Being bytewise, it counts 0.0f and -0.0f
        // as different, which costs one extra update. Without a scene the setting is just stored,
        // and the result is ZCOM_S_OK in either case.
        if (std::memcmp(s, &Self()->setting, sizeof *s) != 0) {
            Self()->setting = *s;
            if (Self()->Scene())
                Self()->Scene()->OnSettingChanged();
        }
        return ZCOM_S_OK;
    }
    // Works from its arguments alone and takes no lock, which lets GetAspectRatio call it while
    // holding one. Keep it free of object state.
    ZRESULT CalcAspectRatio(uint32_t width, uint32_t height, int32_t mount, int32_t view,
                            const FisheyeDewarpSetting* setting, float* out) override
    {
        if (!setting)
            return ZCOM_E_POINTER;
        if (!out || (mount == MountWall && view == ViewDualPanorama) || !IsValidSetting(*setting))
            return ZCOM_E_INVALIDARG;
        *out = NaturalAspect(width, height, mount, view, *setting);
        return ZCOM_S_OK;
    }
    float GetAspectRatio() override
    {
        auto g = Self()->Lock();
        float a = 1.0f;
        // Any failure, such as an invalid stored setting, is answered with the neutral ratio 1, as
        // this method has no way to return an error.
        if (ZFAILED(CalcAspectRatio(Self()->input.width, Self()->input.height, Self()->mount, Self()->view,
                                    &Self()->setting, &a)))
            return 1.0f;
        return a;
    }
    ZRESULT SetPTZ(float pan, float tilt, float zoom, float roll) override
    {
        // No lock here: SetViewPTZ takes it. Index 0 is the main view.
        return Self()->SetViewPTZ(pan, tilt, zoom, roll, 0);
    }
    ZRESULT SetPTZOfView(float pan, float tilt, float zoom, uint32_t index) override
    {
        // Passing 0 as roll resets the roll of that view as well.
        return Self()->SetViewPTZ(pan, tilt, zoom, 0.0f, index);
    }
    ZRESULT GetPTZ(float* pan, float* tilt, float* zoom, uint32_t index) override
    {
        if (!pan || !tilt || !zoom)
            return ZCOM_E_POINTER;
        if (index > 3)
            return ZCOM_E_INVALIDARG;
        auto g = Self()->Lock();
        // Reads the stored pose, so it answers even when there is no scene. Roll is not reported.
        const VCamState& s = Self()->state[index];
        *pan = s.pan;
        *tilt = s.tilt;
        *zoom = s.zoom;
        return ZCOM_S_OK;
    }
    FisheyeDewarpSetting GetDewarpSetting() override
    {
        auto g = Self()->Lock();
        return Self()->setting;
    }
    ZRESULT FreeBitmap(void* bitmap) override
    {
        // The bitmap must come from malloc or its relatives. Null is allowed, since free ignores
        // it.
        std::free(bitmap);
        return ZCOM_S_OK;
    }
    ZRESULT FisheyePointToPanTilt(float x, float y, float* pan, float* tilt) override
    {
        if (!pan || !tilt)
            return ZCOM_E_POINTER;
        auto g = Self()->Lock();
        const FisheyeDewarpSetting& s = Self()->setting;
        // Needs the stored mount and radii only, so it works before any picture has been set.
        PointToPanTilt(Self()->mount, s.normalizedRadiusX, s.normalizedRadiusY, x, y, pan, tilt);
        return ZCOM_S_OK;
    }
    ZRESULT FisheyeRegionToPTZ(float x, float y, float angle, float* pan, float* tilt, float* zoom) override
    {
        if (!pan || !tilt || !zoom)
            return ZCOM_E_POINTER;
        auto g = Self()->Lock();
        const FisheyeDewarpSetting& s = Self()->setting;
        RegionToPTZ(Self()->mount, s.normalizedRadiusX, s.normalizedRadiusY, x, y, angle, pan, tilt, zoom);
        return ZCOM_S_OK;
    }

protected:
    // Protected, so outside code cannot delete an object through a pointer to this helper.
    ~IZFisheyeCameraImpl() = default;

private:
    // Valid only because T derives from this very instantiation; a class that names another class
    // as T would get a wrong pointer without a compile error at the declaration.
    T* Self() { return static_cast<T*>(this); }
};

// Outline and point-map half of the shared operations. GetViewOutline and the point mapping hold
// the lock while they compute, as they use the live object; the panorama outlines work from a
// Snapshot. Buffers are checked before the lock, and the stored setting is validated before use,
// because a bad setting is a state failure (ZCOM_E_FAIL) and not an argument error.
template <class T> class IZFisheyeROIImpl : public IZFisheyeROI {
public:
    ZRESULT GetViewOutline(float* points, uint64_t count, uint32_t index) override
    {
        if (!points)
            return T::kNullOutlineResult;
        if (!IsPointBuffer(points, count, 16) || index > 3)
            return ZCOM_E_INVALIDARG;
        T* t = Self();
        auto g = t->Lock();
        if (!t->HasOutlineInput() || !IsValidSetting(t->setting))
            return ZCOM_E_FAIL;
        const FisheyeDewarpSetting& s = t->setting;
        const VCamState& st = t->state[index];
        const VCamProjection& pr = t->projection[index];
        float rot[16];
        // Ceiling pan runs the opposite way to table pan, so it is mirrored: a ceiling pan of 30
        // becomes 330, while a table pan of 30 stays 30. The wall has its own rotation.
        if (t->mount == MountWall)
            WallRotation(st.pan, st.tilt, rot);
        else
            CeilingRotation(t->mount == MountCeiling ? 360.0f - st.pan : st.pan, st.tilt, rot);
        // Pose and projection come from the same index. The outline is centred on (0.5, 0.5), the
        // middle of the normalized picture.
        GetVCamOutline(0.5f, 0.5f, s.normalizedRadiusX, s.normalizedRadiusY, pr.eyeZ, pr.fovY, t->OutlineAspect(),
                       pr.zNear, rot, points, count);
        return ZCOM_S_OK;
    }
    ZRESULT GetMainViewOutline(float* points, uint64_t count) override { return GetViewOutline(points, count, 0); }
    ZRESULT GetDualPanoramaOutline(float* p1, uint64_t c1, float* p2, uint64_t c2) override
    {
        if (!p1 || !p2)
            return ZCOM_E_POINTER;
        // Both buffers are checked before anything is computed, so a bad second buffer leaves the
        // first unwritten.
        if (!IsPointBuffer(p1, c1, 8) || !IsPointBuffer(p2, c2, 8))
            return ZCOM_E_INVALIDARG;
        const Snapshot st = Copy();
        if (st.mount == MountWall || !IsValidSetting(st.setting))
            return ZCOM_E_FAIL;
        const FisheyeDewarpSetting& s = st.setting;
        // Table mounts use the ceiling routine too; the pan alone tells them apart, mirrored for
        // the ceiling as in GetViewOutline. The pan is that of view 0.
        GetCeilingDualPanoramaBoundary(s.normalizedRadiusX, s.normalizedRadiusY, s.excludedRadiusRatio, false,
                                       st.mount == MountCeiling ? 360.0f - st.pan : st.pan, p1, c1, p2, c2, 0);
        return ZCOM_S_OK;
    }
    ZRESULT GetWallPanoramaOutline(float* points, uint64_t count) override
    {
        if (!points)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(points, count, 16))
            return ZCOM_E_INVALIDARG;
        const Snapshot st = Copy();
        const FisheyeDewarpSetting& s = st.setting;
        // Needs a wall mount but no picture, unlike GetViewOutline.
        if (st.mount != MountWall || !IsValidSetting(s))
            return ZCOM_E_FAIL;
        GetWallPanoramaBoundary(0.5f, 0.5f, s.normalizedRadiusX, s.normalizedRadiusY, s.maxLatitudeAngle, points,
                                count);
        return ZCOM_S_OK;
    }
    ZRESULT GetPanoramaOutline(float* p1, uint64_t c1, float* p2, uint64_t c2) override
    {
        if (!p1 || !p2)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(p1, c1, 4) || !IsPointBuffer(p2, c2, 4))
            return ZCOM_E_INVALIDARG;
        const Snapshot st = Copy();
        const FisheyeDewarpSetting& s = st.setting;
        // The ring exists for ceiling and table mounts; pan plays no part, as a full ellipse has
        // no start direction to turn.
        if (st.mount == MountWall || !IsValidSetting(s))
            return ZCOM_E_FAIL;
        GetCeilingPanoramaBoundary(s.normalizedRadiusX, s.normalizedRadiusY, s.excludedRadiusRatio, false, p1, c1, p2,
                                   c2);
        return ZCOM_S_OK;
    }
    ZRESULT MapFisheyePoints(const float* source, float* target, uint64_t count) override
    {
        if (!source || !target)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(source, count, 16) || !IsPointBuffer(target, count, 16))
            return ZCOM_E_INVALIDARG;
        // memmove permits overlapping buffers, including source equal to target. Each point is two
        // floats, so 16 points copy 128 bytes. The copy precedes the state checks of the in-place
        // step, so if that step fails, target holds the unconverted points.
        std::memmove(target, source, size_t(count) * 2 * sizeof(float));
        return MapFisheyePointsInPlace(target, count);
    }
    ZRESULT MapFisheyePointsInPlace(float* points, uint64_t count) override
    {
        if (!points)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(points, count, 16))
            return ZCOM_E_INVALIDARG;
        T* t = Self();
        auto g = t->Lock();
        if (!t->HasOutlineInput() || !IsValidSetting(t->setting))
            return ZCOM_E_FAIL;
        const FisheyeDewarpSetting& s = t->setting;
        // The mount alone picks the conversion; the view type is not consulted. Ceiling and table
        // use the pan of view 0 as stored, without the mirroring done for outlines.
        switch (t->mount) {
        case MountWall:
            FisheyePointToWallPanorama(s.normalizedRadiusX, s.normalizedRadiusY, s.maxLatitudeAngle, points, count);
            break;
        case MountCeiling:
            FisheyePointToCeilingPanorama(s.normalizedRadiusX, s.normalizedRadiusY, s.excludedRadiusRatio,
                                          t->state[0].pan, points, count);
            break;
        case MountTable:
            FisheyePointToTablePanorama(s.normalizedRadiusX, s.normalizedRadiusY, s.excludedRadiusRatio,
                                        t->state[0].pan, points, count);
            break;
        default: return ZCOM_E_FAIL;
        }
        return ZCOM_S_OK;
    }

protected:
    ~IZFisheyeROIImpl() = default;

private:
    T* Self() { return static_cast<T*>(this); }

    // The panorama outlines compute after the lock, from a copy.
    struct Snapshot {
        int32_t mount;
        FisheyeDewarpSetting setting;
        float pan;
    };
    Snapshot Copy()
    {
        auto g = Self()->Lock();
        // The values follow the member order of Snapshot; reordering its members means reordering
        // this list.
        return {Self()->mount, Self()->setting, Self()->state[0].pan};
    }
};

// Boundary curves for a setting that need not be the stored one, so a caller can preview a change
// before applying it. The mount is not consulted, unlike in the ROI outlines.
template <class T> class IZFisheyeDewarpBoundaryImpl : public IZFisheyeDewarpBoundary {
public:
    ZRESULT GetLatitudeBoundary(const FisheyeDewarpSetting* setting, float* points, uint64_t count) override
    {
        if (!points)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(points, count, 16))
            return ZCOM_E_INVALIDARG;
        // A caller's setting and the stored one go through the same check, so an invalid one gives
        // ZCOM_E_FAIL whichever it was.
        const FisheyeDewarpSetting s = SettingOr(setting);
        if (!IsValidSetting(s))
            return ZCOM_E_FAIL;
        GetWallPanoramaBoundary(0.5f, 0.5f, s.normalizedRadiusX, s.normalizedRadiusY, s.maxLatitudeAngle, points,
                                count);
        return ZCOM_S_OK;
    }
    ZRESULT GetRadiusBoundary(const FisheyeDewarpSetting* setting, float* p1, uint64_t c1, float* p2,
                              uint64_t c2) override
    {
        if (!p1 || !p2)
            return ZCOM_E_POINTER;
        if (!IsPointBuffer(p1, c1, 4) || !IsPointBuffer(p2, c2, 4))
            return ZCOM_E_INVALIDARG;
        const FisheyeDewarpSetting s = SettingOr(setting);
        if (!IsValidSetting(s))
            return ZCOM_E_FAIL;
        // p1 receives the inner ellipse and p2 the outer.
        GetCeilingPanoramaBoundary(s.normalizedRadiusX, s.normalizedRadiusY, s.excludedRadiusRatio, false, p1, c1, p2,
                                   c2);
        return ZCOM_S_OK;
    }

protected:
    ~IZFisheyeDewarpBoundaryImpl() = default;

private:
    // Returns a copy, so the curve is computed after the lock is released. The lock is skipped
    // when the caller supplies a setting.
    FisheyeDewarpSetting SettingOr(const FisheyeDewarpSetting* given)
    {
        if (given)
            return *given;
        auto g = static_cast<T*>(this)->Lock();
        return static_cast<T*>(this)->setting;
    }
};

} // namespace zfisheye
