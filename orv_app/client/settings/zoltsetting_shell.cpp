// Window state of ZoltSetting used by the main window shell: the window
// rectangle and panels, kept with the screen arrangement they were saved on.

#include "settings/zoltsetting.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace {
// The virtual desktop as one rectangle: a saved state is reused only on the
// same screen arrangement.
QRect screensRect()
{
    QRect all;
    for (QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    return all;
}
} // namespace

bool ZoltSetting::isScreenUiInfoChange() const
{
    return m_savedScreensRect.isNull() || m_savedScreensRect != screensRect();
}

void ZoltSetting::saveScreenUiInfo(const QRect& rect, bool maximized, bool sidePanel, bool timelinePanel,
                                   bool rightPanel, bool fullScreen)
{
    // Keep the window reachable: clamp it into the screens it is saved on.
    QRect r = rect;
    const QRect all = screensRect();
    if (!all.isNull() && !all.intersects(r))
        r.moveTopLeft(all.topLeft());
    m_clientRect = r;
    m_isWindowMaximized = maximized;
    m_fullscreen = fullScreen;
    m_savedScreensRect = all;
    setShowSidePanel(sidePanel);
    setShowTimelinePanel(timelinePanel);
    setShowRightPanel(rightPanel);
}
