// Screen geometry queries for window placement and the default decoder
// capacity. All rectangles are logical pixels of the virtual desktop.

#include "globaldata.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Gives the shared area in square pixels, or 0 when the two don't meet. A 400x300 rect at (1800,0)
// on a 1920x1080 screen at the origin shares 120x300, so 36000.
int overlapArea(const QScreen* screen, const QRect& rect)
{
    const QRect common = screen->geometry().intersected(rect);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

// An index out of range falls back to the first screen, so null means that there is no screen at
// all. With two screens, index 5 gives screen 0.
QScreen* screenAt(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return nullptr;
    if (index < 0 || index >= screens.size())
        index = 0;
    return screens.at(index);
}

} // namespace

int GlobalData::getCurrentScreenIndex(const QRect& rect) const
{
    int bestArea = 0;
    int bestIndex = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const int area = overlapArea(screens.at(i), rect);
        // The strict comparison keeps the earlier screen on a tie, and a rect that touches no
        // screen leaves index 0.
        if (area > bestArea) {
            bestArea = area;
            bestIndex = i;
        }
    }
    return bestIndex;
}

QRect GlobalData::getScreenGeometry(int index, bool full) const
{
    const QScreen* screen = screenAt(index);
    if (!screen)
        return QRect();
    return full ? screen->geometry() : screen->availableGeometry();
}

// Unlike getCurrentScreenIndex, a rect that overlaps nothing falls back to the primary screen, not
// to entry 0.
QRect GlobalData::getPrimaryScreenGeometry(const QRect& rect, bool full) const
{
    QScreen* chosen = QGuiApplication::primaryScreen();
    if (!chosen)
        return QRect();
    int bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const int area = overlapArea(screen, rect);
        if (area > bestArea) {
            bestArea = area;
            chosen = screen;
        }
    }
    qDebug() << "primary screenGeometry" << rect << chosen->name() << chosen->geometry();
    return full ? chosen->geometry() : chosen->availableGeometry();
}

QRect GlobalData::getTotalScreenRect(int index) const
{
    const QScreen* screen = screenAt(index);
    return screen ? screen->virtualGeometry() : QRect();
}

int GlobalData::decodeCapacityForMemory(qint64 installedKiB)
{
    // KiB to whole GiB, rounded down: 8000000 KiB gives 7 and so a capacity of 12.
    const qint64 gib = installedKiB >> 20;
    if (gib >= 8 || gib == 0)
        return 16;
    if (gib >= 6)
        return 12;
    if (gib >= 4)
        return 8;
    if (gib == 3)
        return 6;
    if (gib == 2)
        return 4;
    return 1;
}
