#pragma once

// What a video surface needs of the client-side fisheye dewarper that feeds
// it. The dewarper lives on the GUI thread while the surface's texture draws
// on the render thread, so the surface copies this state in updatePaintNode
// (the GUI thread waits meanwhile) and the texture and its FisheyeRender read
// only the copy. The OpenGL viewer is held by a reference of its own: a
// dewarper released meanwhile leaves a viewer that draws nothing.

#include <zcom/iqunknown.h>
#include <zplayer/fisheyeinterfaces.h>

#include <QtPlugin>

struct FisheyeDewarpState {
    bool dewarped = false;
    int brandType = 0; // the dewarper's fishEyeBrandType; 3 = the system's own dewarping
    int viewType = 0;  // the dewarper's fisheyeViewType; 2 = four virtual cameras
    int mountType = 0;
    float outputAspectRatio = 1.0f; // width / height of the dewarped picture (1 without a control)
    zcom::ComPtr<zplayer::IQZoltFisheyeOGLViewer> viewer;

    // A change that the renderer cannot follow without being made again.
    bool needsNewRenderer(const FisheyeDewarpState& o) const
    {
        return dewarped != o.dewarped || brandType != o.brandType || viewType != o.viewType ||
               mountType != o.mountType || viewer.Get() != o.viewer.Get();
    }
};

// Implemented by ZoltFisheyeDewarper; called on the GUI thread only.
class FisheyeDewarpSource {
public:
    virtual ~FisheyeDewarpSource() = default;
    virtual FisheyeDewarpState fisheyeDewarpState() const = 0;
};

#define FisheyeDewarpSource_iid "com.zolt.video.FisheyeDewarpSource"
Q_DECLARE_INTERFACE(FisheyeDewarpSource, FisheyeDewarpSource_iid)
