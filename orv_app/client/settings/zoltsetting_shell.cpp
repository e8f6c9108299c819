// Window-state and dialog members of ZoltSetting used by the main window
// shell. The settings store does not hold them yet, so they live for this run.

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
    m_showSidePanel = sidePanel;
    m_showTimelinePanel = timelinePanel;
    m_showRightPanel = rightPanel;
    m_fullscreen = fullScreen;
    m_savedScreensRect = all;
    emit uiSettingsChanged();
}

QString ZoltSetting::loadEventSettingJSON(const QString& profileGUID)
{
    qDebug() << "event settings not built; profile" << profileGUID;
    return QString();
}

void ZoltSetting::setEventEnabledRule(const QString& value)
{
    m_eventEnabledRule = value;
}

QStringList ZoltSetting::getHistoryTextRecord(const QString& id) const
{
    return m_historyTextRecords.value(id);
}

void ZoltSetting::appendHistoryTextRecord(const QString& id, const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList& list = m_historyTextRecords[id];
    list.removeAll(text);
    list.prepend(text);
    while (list.size() > 10)
        list.removeLast();
    emit historyTextRecordChanged(id);
}

void ZoltSetting::saveSnoozedHddWarnings(const QString& value)
{
    m_snoozedHddWarnings = value;
    emit uiSettingsChanged();
}
