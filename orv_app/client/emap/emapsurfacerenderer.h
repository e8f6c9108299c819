#pragma once

// The framebuffer renderer of ZoltEmapSurface: made by the item on the scene
// graph's render thread and deleted there. It copies the item's scene at each
// synchronisation (GUI thread blocked) into its own camera and scene, and
// draws the scene into its framebuffer object.

#include "emaporbitcamera.h"
#include "emapscenerenderer.h"

#include <QQuickFramebufferObject>

class QQuickWindow;

class EmapSurfaceRenderer : public QQuickFramebufferObject::Renderer {
public:
    EmapSurfaceRenderer() = default;
    ~EmapSurfaceRenderer() override;

    void render() override;
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override;
    void synchronize(QQuickFramebufferObject* item) override;

private:
    QQuickWindow* m_window = nullptr;
    EmapOrbitCamera m_camera;
    EmapSceneRenderer m_scene;
    bool m_animating = false;
};
