/*
 * Drives the e-map scene through Qt Quick's framebuffer callbacks. synchronize() takes over the
 * camera and whichever parts of the item's state are marked dirty, and render() then draws from
 * those copies. The scene's OpenGL set-up waits for the first render(); if it fails, render()
 * draws nothing and the next synchronize() tells the item.
 */
#include "emapsurfacerenderer.h"

#include "zoltemapsurface.h"

#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>

#include <cmath>

namespace {

// Equal when |a - b| x 100000 <= min(|a|, |b|), as qFuzzyCompare for floats.
bool sameSize(float a, float b)
{
    // The tolerance is relative: 10 and 10.00005 count as equal (5 <= 10), 10 and 10.001 do not
    // (100 > 10).
    return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

} // namespace

EmapSurfaceRenderer::~EmapSurfaceRenderer()
{
    m_scene.cleanup();
}

QOpenGLFramebufferObject* EmapSurfaceRenderer::createFramebufferObject(const QSize& size)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(0);
    // An empty item still gets one pixel, because a framebuffer with a zero-sized attachment is
    // incomplete. The caller owns the result.
    return new QOpenGLFramebufferObject(size.isEmpty() ? QSize(1, 1) : size, format);
}

void EmapSurfaceRenderer::synchronize(QQuickFramebufferObject* item)
{
    auto* surface = static_cast<ZoltEmapSurface*>(item);
    m_window = surface->window();
    if (m_scene.initFailed()) {
        surface->reportRenderInitFailed();
        return;
    }
    m_camera = surface->camera().clamped();
    // The scene keeps this pointer, so it must aim at the member copy and not at the item's
    // camera.
    m_scene.setCamera(&m_camera);

    const float w = float(surface->m_mapWidth);
    const float h = float(surface->m_mapHeight);
    if (!sameSize(m_scene.mapWidth(), w) || !sameSize(m_scene.mapHeight(), h))
        m_scene.setMapSize(w, h);
    if (surface->m_imageDirty) {
        m_scene.setMapImage(surface->m_mapImage);
        surface->m_imageDirty = false;
    }
    if (surface->m_iconsDirty) {
        const QList<EmapIconState> icons = surface->m_icons.values();
        m_scene.setIcons(icons);
        surface->m_iconsDirty = false;
        m_animating = std::any_of(icons.cbegin(), icons.cend(), [](const EmapIconState& i) { return i.alarm; });
    }
    if (surface->m_zonesDirty) {
        m_scene.setZones(surface->m_zones);
        surface->m_zonesDirty = false;
    }
    if (surface->m_markersDirty) {
        m_scene.setMarkers(surface->m_markers);
        surface->m_markersDirty = false;
    }
}

void EmapSurfaceRenderer::render()
{
    if (m_scene.initFailed())
        return;
    if (!m_scene.initialized()) {
        m_scene.initialize();
        if (!m_scene.initialized())
            return;
        m_scene.setCamera(&m_camera);
    }
    QOpenGLFramebufferObject* fbo = framebufferObject();
    if (!fbo)
        return;
    m_scene.draw(fbo->width(), fbo->height());
    // Leave the scene graph the state it expects after our own passes.
    if (m_window)
        QQuickOpenGLUtils::resetOpenGLState();
    // An alarm keeps frames coming; without one, drawing waits for the item's next update.
    if (m_animating)
        update();
}
