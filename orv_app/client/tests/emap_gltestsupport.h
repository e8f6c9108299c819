// The e-map GL programs' display: a private Xvfb with Mesa, on the xcb
// platform, with desktop OpenGL or (ORV_EMAP_GL=es) OpenGL ES through EGL.
// Call before the application object is made; an empty result means ready,
// else it is the reason every GL case skips.
#pragma once

#include "xvfbdisplay.h"

#include <QSurfaceFormat>

namespace emaptest {

inline bool wantES() { return qgetenv("ORV_EMAP_GL") == "es"; }

inline QSurfaceFormat glFormat()
{
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    if (wantES()) {
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(3, 2);
    }
    return format;
}

inline QString startGlDisplay(orvtest::XvfbDisplay& xvfb)
{
    if (!orvtest::XvfbDisplay::available())
        return QStringLiteral("needs an X server with OpenGL: Xvfb is not installed");
    const QString display = xvfb.start();
    if (display.isEmpty())
        return QStringLiteral("needs an X server with OpenGL: Xvfb did not start");
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (wantES())
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    QSurfaceFormat::setDefaultFormat(glFormat());
    return {};
}

} // namespace emaptest
