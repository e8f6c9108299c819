/*
 * Sorts a table of views by a chosen key, with orderViews inserting each view by the predicate
 * that viewOrdering builds, and derives names that no view in a table bears.
 */
#include "serverobjects/viewordering.h"

#include <algorithm>

#include "serverobjects/qardunview.h"

namespace {
const QArdunView* viewOf(const QVariant& v)
{
    return qobject_cast<const QArdunView*>(v.value<QObject*>());
}
} // namespace

std::function<bool(const QVariant&, const QVariant&)> viewOrdering(int sortMode)
{
    return [sortMode](const QVariant& va, const QVariant& vb) {
        const QArdunView* a = viewOf(va);
        const QArdunView* b = viewOf(vb);
        if (!a || !b)
            return false;
        switch (sortMode) {
        case 0: return a->lastModifiedTime() < b->lastModifiedTime();
        case 1: return a->lastModifiedTime() > b->lastModifiedTime();
        case 2: return a->viewName().compare(b->viewName(), Qt::CaseInsensitive) > 0;
        case 3: return a->viewName().compare(b->viewName(), Qt::CaseInsensitive) < 0;
        default: return a->viewID() < b->viewID();
        }
    };
}

QList<QArdunView*> orderViews(const QMap<QString, QArdunView*>& table, int sortMode)
{
    const auto before = viewOrdering(sortMode);
    QList<QVariant> ordered;
    for (QArdunView* view : table) {
        const QVariant item = QVariant::fromValue<QObject*>(view);
        // upper_bound places an equal item after those already in the list, so views with equal
        // keys keep the order in which the map yields them.
        ordered.insert(std::upper_bound(ordered.begin(), ordered.end(), item, before), item);
    }
    QList<QArdunView*> out;
    for (const QVariant& v : std::as_const(ordered))
        out << qobject_cast<QArdunView*>(v.value<QObject*>());
    return out;
}

QString makeUniqueViewName(const QString& wanted, const QMap<QString, QArdunView*>& table)
{
    QString candidate = wanted;
    int n = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const QArdunView* view : table) {
            if (view && view->viewName() == candidate) {
                // The scan starts over after each clash, because a view already passed may bear
                // the new candidate. With Door and Door (1) taken, Door becomes Door (1) and then
                // Door (2).
                candidate = wanted + QStringLiteral(" (%1)").arg(n++);
                clash = true;
                break;
            }
        }
    }
    return candidate;
}
