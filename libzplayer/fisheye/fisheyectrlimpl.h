// CZoltFisheyeCtrlImpl<T>: the engine's fisheye control over a dewarp camera
// of libzfisheye. It keeps the dewarp settings (lens, mount, view, four view
// positions, move steps, the dewarp switch) and the two pictures, and pushes
// settings into the library object. CZoltOGLFisheyeImpl<T> is the same control
// over the library's OpenGL viewer, with an input size and no pixels.
//
// T is the owning object (CRTP). It may hide AfterFisheyeSettingChanged(),
// called after every mount, view and dewarp-switch setting (whether it
// succeeded or not) and after every accepted lens setting.
//
// Settings are changed from the caller's thread while pictures flow on the
// decoding thread; FisheyeLock() guards the settings and both pictures (the
// library serialises only its own state, not the buffers it is handed).
#pragma once

#include "core/fisheye/fisheyebinding.h"
#include "core/fisheye/picturebuffer.h"

#include <zcom/result_codes.h>
#include <zcom/zcom_types.h>
#include <zfisheye/zfisheye.h>
#include <zplayer/fisheyeinterfaces.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace zplayer {

inline constexpr ZRESULT kFisheyeUnsupported = ZCOM_CODE(0xD1000008); // mount and view do not go together
inline constexpr ZRESULT kFisheyeNoState = ZCOM_CODE(0xD100FFFF);     // the library object is missing

// Engine codes to library indexes (mount 1 wall, 2 ceiling, 4 table; view 1
// virtual camera, 2 four, 8 dual panorama, 16 full panorama).
int32_t FisheyeMountIndex(int32_t mountType) noexcept;
// Both index functions accept any code: an unknown mount becomes the ceiling and an unknown view
// the virtual camera. Callers that must refuse a bad pair ask IsFisheyeMountViewSupported first.
int32_t FisheyeViewIndex(int32_t viewType) noexcept;
int32_t FisheyeSupportedMountMask(int32_t viewType) noexcept;
// The masks are sums of engine codes, not library indexes: mount 1 gives 19, that is views 1, 2
// and 16.
int32_t FisheyeSupportedViewMask(int32_t mountType) noexcept;
bool IsFisheyeMountViewSupported(int32_t mountType, int32_t viewType) noexcept;
// Direction 0..7 of MoveView as (x factor, y factor); false for another.
bool FisheyeMoveFactors(int32_t direction, float* x, float* y) noexcept;

// An output the library accepts: non-empty, width a multiple of 8.
inline bool IsFisheyeOutputSizeUsable(uint32_t width, uint32_t height) noexcept
{
    // A width of 1920 passes (240 times 8), 1924 does not (remainder 4). Zero is tested separately
    // because 0 % 8 is 0 too.
    return width != 0 && height != 0 && width % 8 == 0;
}

// A wanted position of one view. The defaults are a valid position, with the smallest zoom
// StoreViewPTZ lets through.
struct FisheyeViewPosition {
    float pan = 0.0f;
    float tilt = 0.0f;
    float zoom = 1.0f;
};

// Two kinds of position exist side by side: the stored ones in m_views and the live ones inside
// the library camera. The Store and Apply methods work with the first, SetViewPTZ and the move
// methods change only the second, and a change of mount or view pushes the stored ones over the
// live ones.
template <class T> class CZoltFisheyeCtrlImpl : public IZFisheyeCtrl, public IQZoltFisheyeCtrl {
public:
    CZoltFisheyeCtrlImpl() = default;
    CZoltFisheyeCtrlImpl(const CZoltFisheyeCtrlImpl&) = delete;
    CZoltFisheyeCtrlImpl& operator=(const CZoltFisheyeCtrlImpl&) = delete;
    // The part of the object that belongs to T is already destroyed here, so the release must not
    // go through Owner(), and it does not.
    ~CZoltFisheyeCtrlImpl() { ReleaseFisheye(); }

    // ---------------------------------------------------------- IZFisheyeCtrl
    ZRESULT SetDewarpEnabled(int32_t enabled) override
    {
        {
            // The inner block ends the lock before the hook runs, so this method does not hold the
            // settings while the owner's code works. The switch is only stored; the library is not
            // told about it.
            std::lock_guard lock(m_fisheyeMutex);
            m_dewarp = enabled;
        }
        Owner()->AfterFisheyeSettingChanged();
        return ZCOM_S_OK;
    }
    int32_t GetDewarpEnabled() override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_dewarp;
    }
    ZRESULT GetSupportedMountTypes(int32_t viewType, int32_t* mask) override
    {
        if (!mask)
            return ZCOM_E_POINTER;
        *mask = FisheyeSupportedMountMask(viewType);
        return ZCOM_S_OK;
    }
    ZRESULT GetSupportedViewTypes(int32_t mountType, int32_t* mask) override
    {
        if (!mask)
            return ZCOM_E_POINTER;
        *mask = FisheyeSupportedViewMask(mountType);
        return ZCOM_S_OK;
    }
    ZRESULT IsMountViewSupported(int32_t mountType, int32_t viewType) override
    {
        return IsFisheyeMountViewSupported(mountType, viewType) ? ZCOM_S_OK : kFisheyeUnsupported;
    }
    ZRESULT SetMountType(int32_t mountType) override
    {
        // -1 keeps the stored view. The result is held back until the hook has run, because the
        // hook follows a refused setting too.
        const ZRESULT r = SetMountAndViewLocked(mountType, -1);
        Owner()->AfterFisheyeSettingChanged();
        return r;
    }
    int32_t GetMountType() override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_mountType;
    }
    ZRESULT SetViewType(int32_t viewType) override
    {
        const ZRESULT r = SetMountAndViewLocked(-1, viewType);
        Owner()->AfterFisheyeSettingChanged();
        return r;
    }
    int32_t GetViewType() override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_viewType;
    }
    ZRESULT GetMountAndViewType(int32_t* mountType, int32_t* viewType) override
    {
        if (!mountType || !viewType)
            return ZCOM_E_POINTER;
        // One lock for both values, so the caller gets a pair that was in force together; two
        // separate getters could straddle a change.
        std::lock_guard lock(m_fisheyeMutex);
        *mountType = m_mountType;
        *viewType = m_viewType;
        return ZCOM_S_OK;
    }
    // Changes only the stored position. The camera sees it at the next ApplyStoredViewPTZ, a
    // successful change of mount or view, or InitializeFisheye, so it can be called before the
    // library object exists.
    ZRESULT StoreViewPTZ(float pan, float tilt, float zoom, int32_t view) override
    {
        if (!ValidView(view))
            return ZCOM_E_INVALIDARG;
        // The zoom is held between 1 and 10: 12 becomes 10 and 0.5 becomes 1. Pan and tilt are
        // kept as given.
        std::lock_guard lock(m_fisheyeMutex);
        FisheyeViewPosition& p = m_views[view];
        p.pan = pan;
        p.tilt = tilt;
        // NaN is no zoom: it becomes the smallest.
        p.zoom = zoom > 10.0f ? 10.0f : (zoom >= 1.0f ? zoom : 1.0f);
        return ZCOM_S_OK;
    }
    ZRESULT GetStoredViewPTZ(float* pan, float* tilt, float* zoom, int32_t view) override
    {
        if (!pan || !tilt || !zoom)
            return ZCOM_E_POINTER;
        if (!ValidView(view))
            return ZCOM_E_INVALIDARG;
        std::lock_guard lock(m_fisheyeMutex);
        *pan = m_views[view].pan;
        *tilt = m_views[view].tilt;
        *zoom = m_views[view].zoom;
        return ZCOM_S_OK;
    }
    ZRESULT ApplyStoredViewPTZ(int32_t view) override
    {
        if (!ValidView(view))
            return ZCOM_E_INVALIDARG;
        std::lock_guard lock(m_fisheyeMutex);
        // Works on a copy and calls SetViewPTZ with the lock still held, which the recursive mutex
        // allows. Without a camera the stored position stays and the result is kFisheyeNoState.
        const FisheyeViewPosition p = m_views[view];
        return SetViewPTZ(p.pan, p.tilt, p.zoom, view);
    }
    // Asks the camera for the live position, which differs from GetStoredViewPTZ after a move or a
    // direct SetViewPTZ.
    ZRESULT GetViewPTZ(float* pan, float* tilt, float* zoom, int32_t view) override
    {
        if (!pan || !tilt || !zoom)
            return ZCOM_E_POINTER;
        if (!ValidView(view))
            return ZCOM_E_INVALIDARG;
        std::lock_guard lock(m_fisheyeMutex);
        if (!m_camera)
            return kFisheyeNoState;
        return m_camera->GetPTZ(pan, tilt, zoom, static_cast<uint32_t>(view));
    }
    // Moves the camera without touching m_views, so the next real change of mount or view replaces
    // this position with the stored one. Callers that want it to last store it as well.
    ZRESULT SetViewPTZ(float pan, float tilt, float zoom, int32_t view) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        if (!m_camera)
            return kFisheyeNoState;
        return m_camera->SetPTZOfView(pan, tilt, zoom, static_cast<uint32_t>(view));
    }
    // Relative to the camera's live position, not to the stored one, and likewise not written back
    // to m_views.
    ZRESULT MoveViewPTZ(float dPan, float dTilt, float dZoom, int32_t view) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        if (!m_camera)
            return kFisheyeNoState;
        return m_camera->MovePTZ(dPan, dTilt, dZoom, static_cast<uint32_t>(view));
    }
    ZRESULT SetMoveStep(float x, float y) override
    {
        // Both steps change under one lock, so a MoveView on another thread cannot combine an old
        // x with a new y. The steps are in the units of pan and tilt, since MoveView passes them
        // on as such.
        std::lock_guard lock(m_fisheyeMutex);
        m_moveStepX = x;
        m_moveStepY = y;
        return ZCOM_S_OK;
    }
    ZRESULT GetMoveStep(float* x, float* y) override
    {
        if (!x || !y)
            return ZCOM_E_POINTER;
        std::lock_guard lock(m_fisheyeMutex);
        *x = m_moveStepX;
        *y = m_moveStepY;
        return ZCOM_S_OK;
    }
    ZRESULT MoveView(int32_t direction, int32_t view) override
    {
        // With the default steps of 5, direction 4 has the factors -1 and 1 and so moves pan by -5
        // and tilt by 5. The zoom change is 0. A direction outside 0 to 7 is refused before the
        // camera is looked at.
        float fx = 0, fy = 0;
        if (!FisheyeMoveFactors(direction, &fx, &fy))
            return ZCOM_E_INVALIDARG;
        // Held over reading the steps and the nested call, so both belong to the same state.
        std::lock_guard lock(m_fisheyeMutex);
        return MoveViewPTZ(m_moveStepX * fx, m_moveStepY * fy, 0.0f, view);
    }

    // ------------------------------------------------------ IQZoltFisheyeCtrl
    ZRESULT SetLensParameters(const float* params) override
    {
        if (!params)
            return ZCOM_E_POINTER;
        ZRESULT r;
        {
            std::lock_guard lock(m_fisheyeMutex);
            if (!m_camera)
                return kFisheyeNoState;
            zfisheye::FisheyeDewarpSetting s{params[0], params[1], params[2], params[3]};
            // The library is asked first and m_lens is written only when it accepts, so a refused
            // lens leaves the stored one as it was. The early returns in this block also skip the
            // hook.
            r = m_camera->SetDewarpSetting(&s);
            if (ZFAILED(r))
                return r;
            std::memcpy(m_lens, params, sizeof m_lens);
        }
        Owner()->AfterFisheyeSettingChanged();
        return r;
    }
    ZRESULT GetLensParameters(float* params) override
    {
        if (!params)
            return ZCOM_E_POINTER;
        std::lock_guard lock(m_fisheyeMutex);
        // Copies 16 bytes, so the caller's array needs room for four floats. The values are the
        // stored ones, available without a camera too.
        std::memcpy(params, m_lens, sizeof m_lens);
        return ZCOM_S_OK;
    }
    ZRESULT SetInputImage(const zfisheye::FisheyeImage* image, int32_t format) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->SetInputImage(image, format) : kFisheyeNoState;
    }
    ZRESULT SetOutputImage(const zfisheye::FisheyeImage* image) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->SetOutputImage(image) : kFisheyeNoState;
    }
    // Takes the library's own index, not an engine code, and leaves m_mountType alone.
    // GetMountType therefore goes on reporting the engine's stored code, and the next SetMountType
    // or SetViewType sends the stored or newly given mount again.
    ZRESULT SetLibraryMountType(int32_t libraryMount) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->SetMountType(libraryMount) : kFisheyeNoState;
    }
    int32_t GetLibraryMountType() override
    {
        std::lock_guard lock(m_fisheyeMutex);
        // -1 means there is no camera.
        return m_camera ? m_camera->GetMountType() : -1;
    }
    // Outline of one view, chosen by index; the outlines of the panoramas come from
    // GetViewOutlineEx.
    ZRESULT GetViewOutline(float* points, uint64_t count, uint32_t index) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_roi ? m_roi->GetViewOutline(points, count, index) : kFisheyeNoState;
    }
    ZRESULT GetViewOutlineEx(float* points1, uint64_t count1, float* points2, uint64_t count2) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        if (!m_roi)
            return kFisheyeNoState;
        // The outline call depends on the stored view and, for the full panorama, on the mount.
        // The virtual camera and the four-view mode end in the default branch with kFisheyeNoState
        // even when the library object exists.
        switch (m_viewType) {
        case 8: return m_roi->GetDualPanoramaOutline(points1, count1, points2, count2);
        case 16:
            // On a wall the full panorama has a single outline: points2 and count2 are not used
            // and the caller's second array stays as it was.
            if (m_mountType == 1)
                return m_roi->GetWallPanoramaOutline(points1, count1);
            return m_roi->GetPanoramaOutline(points1, count1, points2, count2);
        default: return kFisheyeNoState;
        }
    }
    float GetOutputAspectRatio() override
    {
        std::lock_guard lock(m_fisheyeMutex);
        // Without a camera the ratio is a neutral 1, so a caller can divide by it.
        return m_camera ? m_camera->GetAspectRatio() : 1.0f;
    }
    ZRESULT ComputeOutputAspectRatio(uint32_t width, uint32_t height, int32_t mountType, int32_t viewType,
                                     const float* lens, float* ratio) override
    {
        if (!lens)
            return ZCOM_E_POINTER;
        std::lock_guard lock(m_fisheyeMutex);
        if (!m_camera)
            return kFisheyeNoState;
        // Uses the lens, mount and view handed in, not the stored ones, so a layout can be
        // measured before it is chosen. The pair is not checked here: unknown codes turn into the
        // ceiling mount and the virtual camera. The lens array must hold four floats.
        const zfisheye::FisheyeDewarpSetting s{lens[0], lens[1], lens[2], lens[3]};
        return m_camera->CalcAspectRatio(width, height, FisheyeMountIndex(mountType), FisheyeViewIndex(viewType), &s,
                                         ratio);
    }
    ZRESULT MapPoint(float x, float y, float* pan, float* tilt) override
    {
        if (!pan || !tilt)
            return ZCOM_E_POINTER;
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->FisheyePointToPanTilt(x, y, pan, tilt) : kFisheyeNoState;
    }
    ZRESULT MapRegionToPTZ(float x, float y, float size, float* pan, float* tilt, float* zoom) override
    {
        if (!pan || !tilt || !zoom)
            return ZCOM_E_POINTER;
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->FisheyeRegionToPTZ(x, y, size, pan, tilt, zoom) : kFisheyeNoState;
    }
    // Turns a rectangle into the centre and size that MapRegionToPTZ expects; that method also
    // checks the output pointers and the camera.
    ZRESULT MapRectToPTZ(float x0, float y0, float x1, float y1, float* pan, float* tilt, float* zoom) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        // The extent is measured against twice the lens value of its axis, and the absolute value
        // lets the corners come in either order. With the default 0.5 the divisor is 1: a
        // rectangle from (0.2, 0.3) to (0.4, 0.6) gives sx 0.2 and sy 0.3.
        const float sx = std::fabs(x1 - x0) / (2.0f * m_lens[0]);
        const float sy = std::fabs(y1 - y0) / (2.0f * m_lens[1]);
        // The larger share wins, so the region covers the longer side. In the example the centre
        // is (0.3, 0.45) and the size 0.3 times pi, about 0.94.
        return MapRegionToPTZ((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, (sy > sx ? sy : sx) * 3.1415927f, pan, tilt, zoom);
    }
    // The only setter here that passes a roll; like SetViewPTZ it leaves the stored position
    // unchanged.
    ZRESULT SetViewPTZEx(float pan, float tilt, float zoom, float roll, uint32_t view) override
    {
        std::lock_guard lock(m_fisheyeMutex);
        return m_camera ? m_camera->SetViewPTZ(pan, tilt, zoom, roll, view) : kFisheyeNoState;
    }

    // Default hooks of the owner.
    void AfterFisheyeSettingChanged() {}

    // Creates the library object and pushes the stored settings into it; on
    // failure everything is released and the code returned.
    ZRESULT InitializeFisheye()
    {
        // Held from creation to the last setting, so another thread sees either no camera or a
        // fully set up one. The calls to methods that lock again rely on the recursive mutex.
        std::lock_guard lock(m_fisheyeMutex);
        // Called through the owner so that a version hidden in T or in the OpenGL class is taken
        // instead of the CPU one below.
        ZRESULT r = Owner()->CreateFisheyeObjects();
        if (ZSUCCEEDED(r)) {
            // A stored pair that does not go together would make the whole start fail, so it is
            // replaced by ceiling mount and virtual camera, the same pair as the member defaults.
            if (!IsFisheyeMountViewSupported(m_mountType, m_viewType)) {
                m_mountType = 2;
                m_viewType = 1;
            }
            // The order is mount and view, then lens, then positions. A failure in the first two
            // skips the rest and leads to the release below.
            r = m_camera->SetMountAndViewType(FisheyeMountIndex(m_mountType), FisheyeViewIndex(m_viewType));
            if (ZSUCCEEDED(r)) {
                const zfisheye::FisheyeDewarpSetting s{m_lens[0], m_lens[1], m_lens[2], m_lens[3]};
                r = m_camera->SetDewarpSetting(&s);
            }
            if (ZSUCCEEDED(r)) {
                // The results of the four positions are not looked at: a view that refuses its
                // position does not undo an otherwise good start, and r is set to plain success
                // afterwards.
                for (int32_t v = 0; v < 4; ++v)
                    ApplyStoredViewPTZ(v);
                r = ZCOM_S_OK;
            }
        }
        if (ZFAILED(r))
            ReleaseFisheye();
        return r;
    }

    // Frees the library objects and both pictures but keeps lens, mount, view, positions, steps
    // and the dewarp switch, so a later InitializeFisheye brings back the same settings. Calling
    // it with nothing created does no harm, which the failure path and the destructor rely on.
    void ReleaseFisheye() noexcept
    {
        std::lock_guard lock(m_fisheyeMutex);
        // The interfaces obtained from the camera are let go before the camera, and the camera
        // before the viewer it may have come from.
        m_boundary.Reset();
        m_roi.Reset();
        m_camera.Reset();
        m_viewer.Reset();
        m_input.Resize(0, 0, zfisheye::PixelFormat32);
        m_output.Resize(0, 0, zfisheye::PixelFormat32);
        // The next CreateFisheyeObjects fetches the entry point anew before using it.
        m_create = nullptr;
    }

    bool FisheyeReady()
    {
        std::lock_guard lock(m_fisheyeMutex);
        // Describes only the moment of the call: the lock is gone on return. A caller that acts on
        // the answer takes FisheyeLock() around both steps.
        return static_cast<bool>(m_camera);
    }

    // The library's CPU camera and its two further interfaces.
    ZRESULT CreateFisheyeObjects()
    {
        // The entry point must be loaded first, since m_create is null until then. A failure
        // halfway leaves the pieces already made in place; InitializeFisheye releases them.
        ZRESULT r = LoadLibraryEntry();
        if (ZFAILED(r))
            return r;
        r = m_create(&zfisheye::CLSID_ZFisheyeCamera, &zfisheye::IID_IZFisheyeCamera, m_camera.PutVoid());
        if (ZFAILED(r))
            return r;
        return QueryCameraParts();
    }

protected:
    std::recursive_mutex& FisheyeLock() const noexcept { return m_fisheyeMutex; }

    // Clears the old pointer before asking, so the lookup starts from null.
    ZRESULT LoadLibraryEntry()
    {
        m_create = nullptr;
        return GetZFisheyeCreateInstance(&m_create);
    }
    // Needs m_camera to be set already. Both interfaces are required: if either is missing the
    // error goes back to InitializeFisheye, which gives up the camera as well.
    ZRESULT QueryCameraParts()
    {
        if (!m_camera)
            return ZCOM_E_FAIL;
        ZRESULT r = m_camera->QueryInterface(&zfisheye::IID_IZFisheyeROI, m_roi.PutVoid());
        if (ZSUCCEEDED(r))
            r = m_camera->QueryInterface(&zfisheye::IID_IZFisheyeDewarpBoundary, m_boundary.PutVoid());
        return r;
    }

    // Guards the index into m_views, which has four entries.
    static bool ValidView(int32_t view) noexcept { return view >= 0 && view <= 3; }

    // Recursive because locked methods call each other, for example MoveView calls MoveViewPTZ and
    // MapRectToPTZ calls MapRegionToPTZ; a plain mutex would deadlock there. Mutable so that the
    // const FisheyeLock() can hand it out.
    mutable std::recursive_mutex m_fisheyeMutex; // guards everything below
    PFN_ZFisheyeCreateInstance m_create = nullptr;
    zcom::ComPtr<zfisheye::IZFisheyeCamera> m_camera;
    zcom::ComPtr<zfisheye::IZFisheyeROI> m_roi;
    zcom::ComPtr<zfisheye::IZFisheyeDewarpBoundary> m_boundary;
    zcom::ComPtr<zfisheye::IZFisheyeGLViewer> m_viewer; // OpenGL form only
    // In the order of the library's dewarp setting. MapRectToPTZ divides by the first two, so they
    // have to be non-zero for it to give a usable size.
    float m_lens[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    int32_t m_dewarp = 0;
    CPictureBuffer m_input;  // library formats: CPictureBuffer's numbering is the library's
    CPictureBuffer m_output;
    // Engine codes, converted to library indexes only at the call. SetMountAndViewLocked writes
    // both together once the library has accepted them.
    int32_t m_mountType = 2;
    int32_t m_viewType = 1;
    // One position for each of the views 0 to 3, kept even while no library object exists.
    FisheyeViewPosition m_views[4];
    float m_moveStepX = 5.0f;
    float m_moveStepY = 5.0f;

private:
    // Valid only when T really derives from this class and is still alive. Hidden methods are
    // found through it at compile time, without virtual calls.
    T* Owner() noexcept { return static_cast<T*>(this); }

    // mountType or viewType -1: keep the stored one.
    ZRESULT SetMountAndViewLocked(int32_t mountType, int32_t viewType)
    {
        std::lock_guard lock(m_fisheyeMutex);
        // The side that was not given is filled from the stored value under the same lock as the
        // check and the write, so two threads changing one side each cannot end in an unchecked
        // pair.
        const int32_t mount = mountType < 0 ? m_mountType : mountType;
        const int32_t view = viewType < 0 ? m_viewType : viewType;
        ZRESULT r = IsMountViewSupported(mount, view);
        if (ZFAILED(r))
            return r;
        if (!m_camera)
            return kFisheyeNoState;
        r = m_camera->SetMountAndViewType(FisheyeMountIndex(mount), FisheyeViewIndex(view));
        if (ZFAILED(r)) {
            // Puts the library back to the stored pair in case it had taken part of the new one.
            // Its result is dropped, and the caller gets the code of the first failure.
            m_camera->SetMountAndViewType(FisheyeMountIndex(m_mountType), FisheyeViewIndex(m_viewType));
            return r;
        }
        // Only the side that was given can differ, so only that one is compared.
        const bool changed = mountType >= 0 ? mount != m_mountType : view != m_viewType;
        m_mountType = mount;
        m_viewType = view;
        // A real change sends the stored positions again and so discards live moves; setting the
        // same value once more leaves the camera where it was moved to. Refused positions do not
        // change the result.
        if (changed) {
            for (int32_t v = 0; v < 4; ++v)
                ApplyStoredViewPTZ(v);
        }
        return r;
    }
};

// The control over the library's OpenGL viewer: the caller draws the view
// from the viewer's mesh and matrices; the control only tells the viewer the
// input size.
template <class T> class CZoltOGLFisheyeImpl : public CZoltFisheyeCtrlImpl<T>, public IQZoltFisheyeOGLViewer {
public:
    // Hides the CPU version. The viewer is created first and the camera is queried from it, so the
    // settings methods of the base class act on the viewer that is drawn. The base is a template,
    // which is why its members need this-> here.
    ZRESULT CreateFisheyeObjects()
    {
        ZRESULT r = this->LoadLibraryEntry();
        if (ZFAILED(r))
            return r;
        r = this->m_create(&zfisheye::CLSID_ZFisheyeGLViewer, &zfisheye::IID_IZFisheyeGLViewer,
                           this->m_viewer.PutVoid());
        if (ZFAILED(r))
            return r;
        r = this->m_viewer->QueryInterface(&zfisheye::IID_IZFisheyeCamera, this->m_camera.PutVoid());
        if (ZFAILED(r))
            return r;
        return this->QueryCameraParts();
    }

    // Without a viewer the result is null and count is not written, so the pointer has to be
    // tested before count is read. The same holds for the next two methods.
    const float* GetVertices(uint64_t* count) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetVertices(count) : nullptr;
    }
    const float* GetTexCoords(uint64_t* count) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetTexCoords(count) : nullptr;
    }
    const uint32_t* GetTriangles(uint64_t* count) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetTriangles(count) : nullptr;
    }
    // The four matrix getters take the view index as it is and return null while there is no
    // viewer.
    const float* GetProjectionMatrix(uint32_t view) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetProjectionMatrix(view) : nullptr;
    }
    const float* GetViewMatrix(uint32_t view) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetViewMatrix(view) : nullptr;
    }
    const float* GetModelMatrix(uint32_t view) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetModelMatrix(view) : nullptr;
    }
    const float* GetTextureMatrix(uint32_t view) override
    {
        std::lock_guard lock(this->m_fisheyeMutex);
        return this->m_viewer ? this->m_viewer->GetTextureMatrix(view) : nullptr;
    }

protected:
    uint32_t m_inputWidth = 0;
    uint32_t m_inputHeight = 0;
    uint32_t m_inputStride = 0;
};

} // namespace zplayer
