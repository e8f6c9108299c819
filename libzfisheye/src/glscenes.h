// GL scenes: the worker behind one mount and view of the OpenGL viewer. A
// scene owns (or shares) the mesh the caller draws and writes the viewer's
// per-view matrices, so that position = projection x view x model x vertex
// and the fisheye picture sampled at texture x (u, v, 0, 1) show the view.
// No OpenGL calls, no allocation per frame.
#pragma once

#include "glmatrix.h"
#include "glmeshes.h"
#include "objectstate.h"

#include <zcom/zcom_types.h>

#include <memory>

namespace zfisheye {

// What a scene needs of its viewer.
struct CGLSceneHost : CFisheyeObjectState {
    ViewMatrices matrices[4];
    virtual float ViewerAspect() = 0;

protected:
    ~CGLSceneHost() = default;
};

class CGLFisheyeScene {
public:
    explicit CGLFisheyeScene(CGLSceneHost* viewer) : m_viewer(viewer) {}
    virtual ~CGLFisheyeScene() = default;
    CGLFisheyeScene(const CGLFisheyeScene&) = delete;
    CGLFisheyeScene& operator=(const CGLFisheyeScene&) = delete;

    virtual ZRESULT SetPTZ(float pan, float tilt, float zoom, uint32_t index);
    virtual ZRESULT MovePTZ(float dPan, float dTilt, float dZoom, uint32_t index);
    virtual void OnInputChanged() = 0;
    virtual void OnSettingChanged() = 0;
    virtual ZRESULT ApplyPTZ(float pan, float tilt, float zoom, bool zoomingOut, uint32_t index) = 0;

    const CFisheyeMesh* Mesh() const { return m_mesh.get(); }

protected:
    CGLSceneHost* m_viewer;
    std::shared_ptr<const CFisheyeMesh> m_mesh;
};

// The scene of [mount][view] for the viewer, after resetting its four matrix
// blocks; null when out of memory or for a pair without a scene.
CGLFisheyeScene* CreateGLScene(int32_t mount, int32_t view, CGLSceneHost* viewer);

} // namespace zfisheye
