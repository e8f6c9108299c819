/*
 * Turns pan, tilt, zoom and the lens setting into the matrices and meshes the viewer draws with.
 * CreateGLScene resets the matrices and picks a creator by mount and view; the new scene at once
 * reads state, projection and setting from the host, so those must be filled beforehand. SetPTZ
 * and MovePTZ both end in ApplyPTZ: virtual cameras send the request through the mount's limiter
 * and rewrite the view, while panoramas only turn the texture matrix. The pan-tilt-zoom state
 * lives in the host, which must outlive the scene.
 */
#include "glscenes.h"

#include "dispatch.h"
#include "geometry.h"

#include <cstring>
#include <new>

namespace zfisheye {

ZRESULT CGLFisheyeScene::SetPTZ(float pan, float tilt, float zoom, uint32_t index)
{
    return ApplyPTZ(pan, tilt, zoom, false, index);
}

ZRESULT CGLFisheyeScene::MovePTZ(float dPan, float dTilt, float dZoom, uint32_t index)
{
    if (dPan == 0.0f && dTilt == 0.0f && dZoom == 0.0f)
        return ZCOM_S_FALSE;
    const VCamState& s = m_viewer->state[index];
    // The negated comparison makes a NaN dZoom count as zooming out, while a zero dZoom does not.
    return ApplyPTZ(s.pan + dPan, s.tilt + dTilt, s.zoom + dZoom, !(dZoom >= 0.0f), index);
}

namespace {

// Texture matrix: texture space (lens radius 0.5 about (0.5, 0.5)) onto the
// lens ellipse of the setting, turned by rotation degrees for panoramas.
Mat4 TextureMatrix(const FisheyeDewarpSetting& s, bool rotate, float degrees)
{
    // Read right to left: centre to the origin, turn, stretch, move back. The turn comes before
    // the stretch so that it acts on the round lens circle, not on the ellipse. With
    // normalizedRadiusX = 0.4 and no turn, u = 1 becomes 0.5 * 0.8 + 0.5 = 0.9, the ellipse's
    // right edge.
    Mat4 m = Multiply(Translation(0.5f, 0.5f, 0.0f), Scale(2.0f * s.normalizedRadiusX, 2.0f * s.normalizedRadiusY, 1));
    if (rotate)
        m = Multiply(m, Rotation(degrees, 0, 0, 1));
    return Multiply(m, Translation(-0.5f, -0.5f, 0.0f));
}

class CVCamSceneBase : public CGLFisheyeScene {
public:
    CVCamSceneBase(CGLSceneHost* v, int32_t mount)
        : CGLFisheyeScene(v), m_mount(mount), m_limiter(LimiterOfMount(mount))
    {
        // Null when the hemisphere cannot be allocated; MakeVCam checks for that before it calls
        // Init.
        m_mesh = GetSharedHemisphere();
    }

protected:
    void WriteProjection(uint32_t i)
    {
        const VCamProjection& p = m_viewer->projection[i];
        m_viewer->matrices[i].projection = Perspective(p.fovY, m_viewer->ViewerAspect(), p.zNear, p.zFar);
    }
    void WriteTexture(uint32_t i) { m_viewer->matrices[i].texture = TextureMatrix(m_viewer->setting, false, 0); }
    void WriteView(uint32_t i)
    {
        const VCamState& s = m_viewer->state[i];
        const VCamProjection& p = m_viewer->projection[i];
        // The last factor acts first, so vertices are panned, tilted, rolled and finally shifted
        // by the eye position.
        Mat4 m = Translation(-p.eyeX, -p.eyeY, -p.eyeZ);
        // Below zoom 2 the tilt is left out of the matrix, and for the wall mount the pan too,
        // whatever values the state holds.
        const bool tilted = s.zoom >= 2.0f;
        switch (m_mount) {
        case MountWall:
            if (tilted) {
                m = Multiply(m, Rotation(s.tilt, -1, 0, 0));
                m = Multiply(m, Rotation(s.pan, 0, 1, 0));
            }
            break;
        case MountCeiling:
            // Without tilt, roll and pan turn about the same axis and simply add: 30 and 60 make
            // 90 degrees.
            m = Multiply(m, Rotation(s.roll, 0, 0, 1));
            if (tilted)
                m = Multiply(m, Rotation(s.tilt, -1, 0, 0));
            m = Multiply(m, Rotation(s.pan, 0, 0, 1));
            break;
        default:
            // The same chain as for the ceiling but about -z, so pan and roll turn the opposite
            // way.
            m = Multiply(m, Rotation(s.roll, 0, 0, -1));
            if (tilted)
                m = Multiply(m, Rotation(s.tilt, -1, 0, 0));
            m = Multiply(m, Rotation(s.pan, 0, 0, -1));
            break;
        }
        m_viewer->matrices[i].view = m;
    }
    ZRESULT Limit(float pan, float tilt, float zoom, bool zoomingOut, uint32_t i)
    {
        VCamProjection& p = m_viewer->projection[i];
        VCamState& s = m_viewer->state[i];
        // The limiter writes straight into the host's projection and state; this copy shows
        // whether the projection matrix needs rewriting. The view is rewritten regardless, because
        // pan, tilt and zoom are not part of the comparison.
        const VCamProjection before = p;
        m_limiter(pan, tilt, zoom, zoomingOut, &p.eyeZ, &p.zNear, &p.zFar, &p.fovY, &s.pan, &s.tilt, &s.zoom);
        if (std::memcmp(&before, &p, sizeof p) != 0)
            WriteProjection(i);
        WriteView(i);
        return ZCOM_S_OK;
    }

    int32_t m_mount;
    PTZLimiter m_limiter;
};

class CVCamScene : public CVCamSceneBase {
public:
    using CVCamSceneBase::CVCamSceneBase;
    void Init()
    {
        WriteProjection(0);
        WriteView(0);
        WriteTexture(0);
    }
    // View and texture matrices do not use the viewer's aspect, so only the projection is
    // refreshed.
    void OnInputChanged() override { WriteProjection(0); }
    void OnSettingChanged() override
    {
        WriteProjection(0);
        WriteTexture(0);
    }
    ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) override
    {
        if (index != 0)
            return ZCOM_S_FALSE;
        return Limit(pan, tilt, zoom, zoomingOut, 0);
    }
};

class CQuadVCamScene : public CVCamSceneBase {
public:
    using CVCamSceneBase::CVCamSceneBase;
    void Init()
    {
        for (uint32_t i = 0; i < 4; ++i) {
            WriteProjection(i);
            WriteView(i);
            WriteTexture(i);
        }
    }
    void OnInputChanged() override
    {
        for (uint32_t i = 0; i < 4; ++i)
            WriteProjection(i);
    }
    void OnSettingChanged() override
    {
        for (uint32_t i = 0; i < 4; ++i) {
            WriteProjection(i);
            WriteTexture(i);
        }
    }
    ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) override
    {
        // The index goes unchanged into the four-view arrays, so callers must keep it within 0 to
        // 3.
        return Limit(pan, tilt, zoom, zoomingOut, index);
    }
};

// Panoramas: a flat grid whose texture coordinates unwrap the picture.
class CPanoramaSceneBase : public CGLFisheyeScene {
public:
    CPanoramaSceneBase(CGLSceneHost* v, int32_t mount) : CGLFisheyeScene(v), m_mount(mount) {}

    void OnInputChanged() override { UpdateMatrices(); }
    void OnSettingChanged() override
    {
        // The grid's coordinates follow the excluded radius or latitude limit, the matrix follows
        // the lens radii, so a new setting renews both.
        if (m_ownMesh)
            m_ownMesh->UpdateTexCoords();
        UpdateMatrices();
    }
    ZRESULT ApplyPTZ(float pan, float, float, bool, uint32_t index) override
    {
        if (index != 0)
            return ZCOM_S_FALSE;
        // The wall panorama does not turn: its pan is held at 0 and the matrix stays as it is.
        if (m_mount == MountWall) {
            m_viewer->state[0].pan = 0.0f;
            return ZCOM_S_OK;
        }
        // Tilt and zoom are ignored. Moving by 20 from 350 asks for 370, which is stored as 10;
        // the mesh is not touched.
        m_viewer->state[0].pan = WrapDegrees(pan);
        UpdateMatrices();
        return ZCOM_S_OK;
    }

    void UpdateMatrices()
    {
        const float pan = m_viewer->state[0].pan;
        // Ceiling and table turn opposite ways: pan 90 gives 90 degrees for the ceiling and 270
        // for the table. The wall passes rotate as false, so its angle has no effect.
        m_viewer->matrices[0].texture =
            TextureMatrix(m_viewer->setting, m_mount != MountWall, m_mount == MountCeiling ? pan : 360.0f - pan);
    }

    bool Take(std::shared_ptr<CFisheyeMesh> mesh)
    {
        if (!mesh || !mesh->IsAllocated())
            return false;
        mesh->Build();
        // Both pointers share one grid: m_ownMesh keeps write access for later texture updates,
        // m_mesh is the read-only side behind Mesh().
        m_ownMesh = mesh;
        m_mesh = std::move(mesh);
        UpdateMatrices();
        return true;
    }

protected:
    int32_t m_mount;
    std::shared_ptr<CFisheyeMesh> m_ownMesh; // the scene's own grid, whose texture coordinates follow the lens
};

class CFullPanoramaScene : public CPanoramaSceneBase {
public:
    using CPanoramaSceneBase::CPanoramaSceneBase;
    bool Init()
    {
        // The callbacks capture the viewer pointer rather than setting values, so each
        // UpdateTexCoords reads the lens setting of that moment.
        CGLSceneHost* v = m_viewer;
        CFisheyePanoramaMesh::TexCoordFn fn;
        switch (m_mount) {
        case MountWall:
            fn = [v](int32_t c, int32_t r, float* t) {
                MakeWallPanoramaTexCoords(c, r, v->setting.maxLatitudeAngle, false, t);
            };
            break;
        case MountCeiling:
            fn = [v](int32_t c, int32_t r, float* t) {
                MakeCeilingPanoramaTexCoords(c, r, v->setting.excludedRadiusRatio, false, t);
            };
            break;
        default:
            fn = [v](int32_t c, int32_t r, float* t) {
                MakeTablePanoramaTexCoords(c, r, v->setting.excludedRadiusRatio, false, t);
            };
            break;
        }
        try {
            return Take(std::make_shared<CFisheyePanoramaMesh>(100, 100, std::move(fn)));
        } catch (...) {
            return false;
        }
    }
};

class CDualPanoramaScene : public CPanoramaSceneBase {
public:
    using CPanoramaSceneBase::CPanoramaSceneBase;
    bool Init()
    {
        CGLSceneHost* v = m_viewer;
        CFisheyeDualPanoramaMesh::TexCoordFn fn;
        if (m_mount == MountCeiling)
            fn = [v](int32_t c, int32_t r1, int32_t r2, float* t) {
                MakeCeilingDualPanoramaTexCoords(c, r1, r2, v->setting.excludedRadiusRatio, false, t);
            };
        else
            fn = [v](int32_t c, int32_t r1, int32_t r2, float* t) {
                MakeTableDualPanoramaTexCoords(c, r1, r2, v->setting.excludedRadiusRatio, false, t);
            };
        try {
            // Running out of memory ends as false, whether by exception or by a null buffer seen
            // in Take, and MakePanorama then deletes the scene.
            return Take(std::make_shared<CFisheyeDualPanoramaMesh>(100, 50, 50, std::move(fn)));
        } catch (...) {
            return false;
        }
    }
};

// Fixes the mount in the type, so that MakeVCam and MakePanorama can construct any scene from the
// viewer alone.
#define ZF_GL_SCENE(name, base, mount)                                                                                 \
    class name : public base {                                                                                         \
    public:                                                                                                            \
        explicit name(CGLSceneHost* v) : base(v, mount) {}                                                             \
    };
ZF_GL_SCENE(CWallVCamScene, CVCamScene, MountWall)
ZF_GL_SCENE(CCeilingVCamScene, CVCamScene, MountCeiling)
ZF_GL_SCENE(CTableVCamScene, CVCamScene, MountTable)
ZF_GL_SCENE(CWallQuadVCamScene, CQuadVCamScene, MountWall)
ZF_GL_SCENE(CCeilingQuadVCamScene, CQuadVCamScene, MountCeiling)
ZF_GL_SCENE(CTableQuadVCamScene, CQuadVCamScene, MountTable)
ZF_GL_SCENE(CWallFullPanoramaScene, CFullPanoramaScene, MountWall)
ZF_GL_SCENE(CCeilingFullPanoramaScene, CFullPanoramaScene, MountCeiling)
ZF_GL_SCENE(CTableFullPanoramaScene, CFullPanoramaScene, MountTable)
ZF_GL_SCENE(CCeilingDualPanoramaScene, CDualPanoramaScene, MountCeiling)
ZF_GL_SCENE(CTableDualPanoramaScene, CDualPanoramaScene, MountTable)
#undef ZF_GL_SCENE

template <class S> CGLFisheyeScene* MakeVCam(CGLSceneHost* v)
{
    S* s = new (std::nothrow) S(v);
    if (s && !s->Mesh()) {
        delete s;
        return nullptr;
    }
    if (s)
        s->Init();
    return s;
}

template <class S> CGLFisheyeScene* MakePanorama(CGLSceneHost* v)
{
    S* s = new (std::nothrow) S(v);
    if (s && !s->Init()) {
        delete s;
        return nullptr;
    }
    return s;
}

using Creator = CGLFisheyeScene* (*)(CGLSceneHost*);
// Rows are wall, ceiling and table; columns are single camera, dual panorama, full panorama and
// four cameras. The wall has no dual panorama, hence the null entry.
constexpr Creator kGLSceneTable[3][4] = {
    {MakeVCam<CWallVCamScene>, nullptr, MakePanorama<CWallFullPanoramaScene>, MakeVCam<CWallQuadVCamScene>},
    {MakeVCam<CCeilingVCamScene>, MakePanorama<CCeilingDualPanoramaScene>, MakePanorama<CCeilingFullPanoramaScene>,
     MakeVCam<CCeilingQuadVCamScene>},
    {MakeVCam<CTableVCamScene>, MakePanorama<CTableDualPanoramaScene>, MakePanorama<CTableFullPanoramaScene>,
     MakeVCam<CTableQuadVCamScene>},
};

} // namespace

CGLFisheyeScene* CreateGLScene(int32_t mount, int32_t view, CGLSceneHost* viewer)
{
    // The range tests must come before the table lookup. A rejected pair leaves the viewer's
    // matrices untouched.
    if (mount < 0 || mount > 2 || view < 0 || view > 3 || !kGLSceneTable[mount][view])
        return nullptr;
    // Has to precede the creator, which writes its own matrices over these. Panoramas write only
    // the first texture matrix, so they are drawn with the other initial values.
    for (ViewMatrices& m : viewer->matrices)
        m = InitialViewMatrices();
    // The scene comes from new, so the caller owns it and must delete it.
    return kGLSceneTable[mount][view](viewer);
}

} // namespace zfisheye
