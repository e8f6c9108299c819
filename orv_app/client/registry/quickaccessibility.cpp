#include "quickaccessibility.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// Answers the identifier with the object's name when the wrapped interface
// gives none; every other text comes from the wrapped interface.
template <class Base>
class MarkerIdentifier : public Base {
public:
    using Base::Base;

    QString text(QAccessible::Text kind) const override
    {
        const QString own = Base::text(kind);
        if (kind != kAccessibleIdentifier || !own.isEmpty())
            return own;
        const QObject* o = this->object();
        return o ? o->objectName() : QString();
    }
};

class SafeAccessibleQuickWindow : public QAccessibleQuickWindow {
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* c = child(i);
            if (!c || !c->isValid() || c->state().invisible)
                continue;
            if (qobject_cast<QQuickItem*>(c->object())) {
                if (QAccessibleInterface* found = safeItemChildAt(c->object(), x, y))
                    return found;
            }
            if (c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
};

bool isAccessibleItem(QQuickItem* item)
{
    return item && QQuickItemPrivate::get(item)->isAccessible;
}

bool shows(QAccessibleInterface* iface, int x, int y)
{
    return iface && iface->isValid() && !iface->state().invisible && iface->rect().contains(x, y);
}

} // namespace

QAccessibleInterface* quickAccessibleFactory(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    // Qt asks every factory with the most derived class name first, and Qt
    // Quick's own factory answers on that name for any item; so the rows are
    // decided on the object's own class name, by what the object is.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return new MarkerIdentifier<SafeAccessibleQuickWindow>(window);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!isAccessibleItem(item))
        return nullptr;
    // Qt 6.4 has no text edit or text input interfaces of their own: its item
    // interface serves them (with the text interface) as it does buttons.
    return new MarkerIdentifier<QAccessibleQuickItem>(item);
}

QAccessibleInterface* safeItemChildAt(QObject* object, int x, int y)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return nullptr;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    if (!iface || !iface->isValid())
        return nullptr;
    if (item->clip() && !iface->rect().contains(x, y))
        return nullptr;
    if (item->inherits("QQuickText")) {
        // A text element's links come first among its children; they have no
        // item of their own.
        for (int i = 0, n = iface->childCount(); i < n; ++i) {
            QAccessibleInterface* link = iface->child(i);
            if (!link || (link->object() && link->object() != item))
                continue;
            if (shows(link, x, y))
                return link;
        }
    }
    QList<QQuickItem*> items;
    collectAccessibleItems(item, items);
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (QAccessibleInterface* found = safeItemChildAt(items.at(i), x, y))
            return found;
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(items.at(i));
        if (shows(own, x, y))
            return own;
    }
    return nullptr;
}

void collectAccessibleItems(QQuickItem* item, QList<QQuickItem*>& list)
{
    if (!item)
        return;
    const QList<QQuickItem*> children = QQuickItemPrivate::get(item)->paintOrderChildItems();
    for (QQuickItem* child : children) {
        if (!child)
            continue;
        if (isAccessibleItem(child))
            list.append(child);
        else
            collectAccessibleItems(child, list);
    }
}

void installQuickAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&quickAccessibleFactory);
}
