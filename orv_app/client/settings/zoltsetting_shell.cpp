// Window state of ZoltSetting used by the main window shell: the window
// rectangle, its maximised and full-screen flags and the panels, kept in the
// local database with a snapshot of the screens they were saved on, so that
// the next start can tell whether the old place still exists.

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

const QString kShellSettingTable = QStringLiteral("setting");
// Holds one set of rows per screen, told apart by the index at the end of the key, such as DPI0
// and width1. Each save drops the whole table, so nothing else may be kept in it.
const QString kScreenTable = QStringLiteral("screenTable");
const QString kSubWindowTable = QStringLiteral("screenSetting");

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The stored rectangle is accepted only when each of its corners lies in
// the work area of some screen (edges included).
bool containsEdgesIncluded(const QRect& area, const QPoint& p)
{
    // QRect::right() is one less than x + width, so the sum is used here. A window that fills a
    // work area 1920 wide from x 0 has its right corner at 1920, which is accepted, while
    // QRect::contains would reject it.
    return p.x() >= area.left() && p.x() <= area.x() + area.width() && p.y() >= area.top() &&
           p.y() <= area.y() + area.height();
}

// Shrinks the rectangle to the work area first and then shifts it, because the largest allowed x
// and y depend on the final size. For example, 800x600 at (1800, 900) in a 1920x1040 area at (0,
// 0) keeps its size, gets maxX 1120 and maxY 440, and ends at (1120, 440).
QRect clampInto(const QRect& rect, const QRect& avail)
{
    // A width or height below 1 takes the full extent of the work area.
    const int w = rect.width() < 1 ? avail.width() : std::min(rect.width(), avail.width());
    const int h = rect.height() < 1 ? avail.height() : std::min(rect.height(), avail.height());
    const int maxX = avail.x() + std::max(0, avail.width() - w);
    const int maxY = avail.y() + std::max(0, avail.height() - h);
    const int x = std::min(std::max(rect.x(), avail.x()), maxX);
    const int y = std::min(std::max(rect.y(), avail.y()), maxY);
    return QRect(x, y, w, h);
}

} // namespace

// Updates the members first, then writes the rows, then replaces the snapshot. The screen list is
// read once at the top, so the stored count and the snapshot describe the same set of screens.
void ZoltSetting::saveScreenUiInfo(const QRect& rect, bool maximized, bool sidePanel, bool timelinePanel,
                                   bool rightPanel, bool fullScreen)
{
    GlobalData* gd = GlobalData::instance();
    const QList<QScreen*> screens = QGuiApplication::screens();

    // A windowed rectangle is kept inside the work area of the screen that
    // holds most of it, so the next start never places the window off screen.
    QRect r = rect;
    if (!maximized && !fullScreen) {
        const QRect avail = gd->getScreenGeometry(gd->getCurrentScreenIndex(rect), false);
        // An empty work area gives nothing to clamp against, so the rectangle is then stored
        // unchanged.
        if (avail.width() > 0 && avail.height() > 0) {
            const QRect clamped = clampInto(rect, avail);
            if (clamped != rect) {
                qDebug() << "saveScreenUiInfo clamp" << rect << "->" << clamped << "avail" << avail;
                r = clamped;
            }
        }
    }

    m_clientRect = r;
    m_isWindowMaximized = maximized;
    setShowSidePanel(sidePanel);
    setShowTimelinePanel(timelinePanel);
    setShowRightPanel(rightPanel);
    m_fullscreen = fullScreen;
    m_screenCount = int(screens.size());
    // Looked up again from the clamped rectangle, so the stored index belongs to the place that is
    // stored.
    m_displayScreenIdx = gd->getCurrentScreenIndex(r);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        m_availableVirtualGeometry = primary->availableVirtualGeometry();
    else
        qDebug() << "Can't get primaryScreen";

    qDebug() << ">>>>>saveScreenUiInfo>>>>>";
    qDebug() << "clientRect" << m_clientRect << "isWindowMaximized" << m_isWindowMaximized << "showRightPanel"
             << rightPanel << "fullscreen" << m_fullscreen << "screenCount" << m_screenCount << "displayScreenIdx"
             << m_displayScreenIdx << "availableVirtualGeometry" << m_availableVirtualGeometry;
    qDebug() << "<<<<<saveScreenUiInfo<<<<<";

    const QRect& v = m_availableVirtualGeometry;
    // The side and timeline flags have no row here; loadScreenUiInfo sets both to true without a
    // read.
    const std::pair<const char*, QString> rows[] = {
        {"clientPosX", QString::number(r.x())},
        {"clientPosY", QString::number(r.y())},
        {"clientWidth", QString::number(r.width())},
        {"clientHeight", QString::number(r.height())},
        {"isWindowMaximized", bit(maximized)},
        {"showRightPanel", bit(rightPanel)},
        {"fullscreen", bit(fullScreen)},
        {"screenCount", QString::number(m_screenCount)},
        {"displayScreenIdx", QString::number(m_displayScreenIdx)},
        {"availableVirtualGeometryX", QString::number(v.x())},
        {"availableVirtualGeometryY", QString::number(v.y())},
        {"availableVirtualGeometryWidth", QString::number(v.width())},
        {"availableVirtualGeometryHeight", QString::number(v.height())},
    };
    // With the database closed, the members and the snapshot in memory are still brought up to
    // date and just the writes are left out.
    const bool stored = gd->isLocalDatabaseOpen();
    if (stored) {
        for (const auto& [key, value] : rows)
            gd->writeKeyValue(kShellSettingTable, QString::fromLatin1(key), value);
        // Without the drop, rows of screens that are gone would survive. After a save with three
        // screens and then one with two, the rows ending in 2 would remain, and the loader, which
        // reads until an index is missing, would find three screens.
        gd->dropTable(kScreenTable);
        gd->createKeyValueTable(kScreenTable);
    }

    m_screenDataMap.clear();
    for (int i = 0; i < m_screenCount; ++i) {
        const QScreen* s = screens.at(i);
        const ScreenData data{s->logicalDotsPerInch(), s->size(), s->availableGeometry()};
        m_screenDataMap.insert(i, data);
        qDebug() << "saveScreenUiInfo screen idx[" << i << "] dpi" << data.dpi << "size" << data.size
                 << "availableGeometry" << data.availableGeometry;
        if (!stored)
            continue;
        const QString n = QString::number(i);
        const QRect& g = data.availableGeometry;
        // Six significant digits are kept, so 96.123456 is stored as 96.1235. isScreenUiInfoChange
        // tolerates a difference of 0.1 and does not take this rounding for a change.
        gd->writeKeyValue(kScreenTable, "DPI" + n, QString::number(data.dpi, 'g', 6));
        gd->writeKeyValue(kScreenTable, "width" + n, QString::number(data.size.width()));
        gd->writeKeyValue(kScreenTable, "height" + n, QString::number(data.size.height()));
        gd->writeKeyValue(kScreenTable, "availableGeometryX" + n, QString::number(g.x()));
        gd->writeKeyValue(kScreenTable, "availableGeometryY" + n, QString::number(g.y()));
        gd->writeKeyValue(kScreenTable, "availableGeometryWidth" + n, QString::number(g.width()));
        gd->writeKeyValue(kScreenTable, "availableGeometryHeight" + n, QString::number(g.height()));
    }
}

// Fills the members from the stored text and rebuilds the snapshot map. The rectangle is not
// checked against the present screens here; isScreenUiInfoChange does that from these members, so
// it has to be called afterwards.
void ZoltSetting::loadScreenUiInfo()
{
    GlobalData* gd = GlobalData::instance();
    const bool stored = gd->isLocalDatabaseOpen();
    const auto read = [&](const QString& table, const QString& key, const QString& fallback) {
        return stored ? gd->readKeyValue(table, key, fallback) : fallback;
    };
    // toInt() gives 0 for text that is not a number, so the fallback does not apply to a damaged
    // value.
    const auto number = [&](const char* key, const char* fallback) {
        return read(kShellSettingTable, QString::fromLatin1(key), QString::fromLatin1(fallback)).toInt();
    };
    // Any text other than "0" counts as true, which must stay in step with what bit() writes.
    const auto flag = [&](const char* key, const char* fallback) {
        return read(kShellSettingTable, QString::fromLatin1(key), QString::fromLatin1(fallback)) != QLatin1String("0");
    };

    m_clientRect = QRect(number("clientPosX", "0"), number("clientPosY", "0"), number("clientWidth", "0"),
                         number("clientHeight", "0"));
    m_isWindowMaximized = flag("isWindowMaximized", "0");
    m_showRightPanel = flag("showRightPanel", "1");
    m_fullscreen = flag("fullscreen", "0");
    // -1 can never equal the number of screens, so isScreenUiInfoChange reports a change at once
    // when nothing was saved.
    m_screenCount = number("screenCount", "-1");
    m_displayScreenIdx = number("displayScreenIdx", "-1");
    m_availableVirtualGeometry =
        QRect(number("availableVirtualGeometryX", "0"), number("availableVirtualGeometryY", "0"),
              number("availableVirtualGeometryWidth", "0"), number("availableVirtualGeometryHeight", "0"));
    // The side and timeline panels always open shown.
    m_showSidePanel = true;
    m_showTimelinePanel = true;

    qDebug() << ">>>>>loadScreenUiInfo>>>>>";
    qDebug() << "clientRect" << m_clientRect << "isWindowMaximized" << m_isWindowMaximized << "showRightPanel"
             << m_showRightPanel << "fullscreen" << m_fullscreen << "screenCount" << m_screenCount
             << "displayScreenIdx" << m_displayScreenIdx << "availableVirtualGeometry" << m_availableVirtualGeometry;
    qDebug() << "<<<<<loadScreenUiInfo<<<<<";

    // The snapshot ends at the first index without a DPI text or size. A
    // state never saved has no snapshot table yet: an empty one reads alike.
    m_screenDataMap.clear();
    if (stored)
        gd->createKeyValueTable(kScreenTable);
    // Relies on the save numbering the screens from 0 without gaps. With the database closed, the
    // DPI text is already empty at index 0 and the map stays empty.
    for (int i = 0;; ++i) {
        const QString n = QString::number(i);
        const auto screenNumber = [&](const QString& key) { return read(kScreenTable, key + n, "0").toInt(); };
        const QString dpi = read(kScreenTable, "DPI" + n, QString());
        const QSize size(screenNumber("width"), screenNumber("height"));
        if (dpi.isEmpty() || size.width() <= 0 || size.height() <= 0)
            break;
        const QRect geometry(screenNumber("availableGeometryX"), screenNumber("availableGeometryY"),
                             screenNumber("availableGeometryWidth"), screenNumber("availableGeometryHeight"));
        m_screenDataMap.insert(i, ScreenData{dpi.toDouble(), size, geometry});
        qDebug() << "screen idx[" << i << "] dpi" << dpi << "size" << size << "availableGeometry" << geometry;
    }
}

// True means that the stored place cannot be relied on: the screens differ from the snapshot, or a
// corner of the rectangle lies on no screen. Screens are compared by index, so the same screens
// listed in another order can also count as a change.
bool ZoltSetting::isScreenUiInfoChange() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // This check also guards the loop below, which uses m_screenCount to index the live list.
    if (m_screenCount != screens.size()) {
        qDebug() << "ScreenCount changed" << m_screenCount << "->" << screens.size();
        return true;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        qDebug() << "Unable to get primary screen";
        return true;
    }
    if (m_availableVirtualGeometry != primary->availableVirtualGeometry()) {
        qDebug() << "Available virtual geometry changed " << m_availableVirtualGeometry << "->"
                 << primary->availableVirtualGeometry();
        return true;
    }

    bool topLeft = false;
    bool bottomLeft = false;
    bool topRight = false;
    bool bottomRight = false;
    const QRect& r = m_clientRect;
    // Corners as x + width and y + height, the edges the window reaches.
    const QPoint tl(r.x(), r.y());
    const QPoint bl(r.x(), r.y() + r.height());
    const QPoint tr(r.x() + r.width(), r.y());
    const QPoint br(r.x() + r.width(), r.y() + r.height());
    for (int i = 0; i < m_screenCount; ++i) {
        const QScreen* s = screens.at(i);
        const double dpi = s->logicalDotsPerInch();
        const QSize size = s->size();
        const QRect avail = s->availableGeometry();
        qDebug() << "isScreenUiInfoChange screen idx[" << i << "] dpi" << dpi << "size" << size
                 << "availableGeometry" << avail;
        const auto it = m_screenDataMap.constFind(i);
        // The count and the snapshot are stored in separate tables, so an index without an entry
        // is possible.
        if (it == m_screenDataMap.constEnd()) {
            qDebug() << "screenData not found";
            return true;
        }
        if (std::abs(it->dpi - dpi) > 0.1) {
            qDebug() << "screenSize changed dpi:" << it->dpi << "dpi:" << dpi;
            return true;
        }
        if (it->size != size) {
            qDebug() << "screenSize changed screenSize:" << it->size << "size:" << size;
            return true;
        }
        if (it->availableGeometry != avail) {
            qDebug() << "screenSize changed availableGeometry:" << it->availableGeometry
                     << "availableGeometry:" << avail;
            return true;
        }
        // The corners are collected over all screens, so a window may span two of them. With work
        // areas 1920 wide starting at x 0 and x 1920, a window at x 1800 with width 400 has its
        // left corners on the first and its right corners, at 2200, on the second.
        topLeft = topLeft || containsEdgesIncluded(avail, tl);
        bottomLeft = bottomLeft || containsEdgesIncluded(avail, bl);
        topRight = topRight || containsEdgesIncluded(avail, tr);
        bottomRight = bottomRight || containsEdgesIncluded(avail, br);
    }
    if (topLeft && bottomLeft && topRight && bottomRight)
        return false;
    qDebug() << "client out of screen, leftTopInScreen" << topLeft << "leftBottomInScreen" << bottomLeft
             << "rightTopInScreen" << topRight << "rightBottomInScreen" << bottomRight;
    return true;
}

// The text is stored as given; loadSubWindows splits it at semicolons, so an entry must not
// contain one itself.
void ZoltSetting::saveSubWindows(const QString& key, const QString& str)
{
    GlobalData* gd = GlobalData::instance();
    if (gd->isLocalDatabaseOpen())
        gd->writeKeyValue(kSubWindowTable, key, str);
}

QStringList ZoltSetting::loadSubWindows(const QString& key) const
{
    GlobalData* gd = GlobalData::instance();
    const QString value = gd->isLocalDatabaseOpen() ? gd->readKeyValue(kSubWindowTable, key, QString()) : QString();
    // split() on an empty string would give a list with one empty entry, so this case returns an
    // empty list. The text "a;b" gives two entries, and "a;b;" adds a third, empty one.
    if (value.isEmpty())
        return {};
    return value.split(QLatin1Char(';'));
}
