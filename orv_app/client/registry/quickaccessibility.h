#pragma once

#include <QAccessible>
#include <QList>

class QObject;
class QQuickItem;
class QString;

// Accessibility of the client's Qt Quick windows, on top of Qt Quick's own:
// every accessible element reports its objectName as its identifier when it
// has none of its own, and hit testing in a window skips missing, vanished and
// invisible elements instead of following them.
//
// Qt 6.4 has no identifier text kind; until it has one the identifier is a
// text kind of ours, `kAccessibleIdentifier`. Platform bridges that only know
// Qt's kinds (AT-SPI here) show names, roles and the hit test, not the
// identifier.
inline constexpr QAccessible::Text kAccessibleIdentifier = QAccessible::Text(QAccessible::UserText + 1);

// The factory installed by installQuickAccessibility(): a wrapping interface
// for a Qt Quick window, text edit, text input or accessible item, else none.
QAccessibleInterface* quickAccessibleFactory(const QString& className, QObject* object);

// The accessible element at the screen point inside the Qt Quick item subtree
// of `object`, or none.
QAccessibleInterface* safeItemChildAt(QObject* object, int x, int y);

// Appends the accessible descendants of `item` in paint order; a child that is
// not accessible is looked through, so its accessible children are found.
void collectAccessibleItems(QQuickItem* item, QList<QQuickItem*>& list);

// Installs the factory once; called after the main window's document loaded,
// so it is asked before Qt Quick's own factory.
void installQuickAccessibility();
