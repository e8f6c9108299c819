// A window holding the real DynamicGridView.qml for tests of live tiles on a
// signed-in data service: made in SetUp, emptied and closed in TearDown.
#pragma once

#include "clienttestsupport.h"
#include "livegrid/zoltdynamicgridview.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include <gtest/gtest.h>

namespace orvtest {

// `expression` evaluated in the scope of `scope`; an error fails the test.
inline QVariant evalQml(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        ADD_FAILURE() << e.error().toString().toStdString();
    return v;
}

// An item by object name among `root` and its visual children (a Repeater's
// items have no object parent).
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* hit = findItem(c, name))
            return hit;
    return nullptr;
}

struct GridScene {
    std::unique_ptr<QQuickWindow> window;
    ZoltDynamicGridView* grid = nullptr;

    // A 1000 x 600 window filled by the grid; `url` names the scene in messages.
    ::testing::AssertionResult open(QQmlEngine* engine, const char* url)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 600; visible: true; color: 'black'\n"
                          "  property alias grid: grid\n"
                          "  DynamicGridView { id: grid; anchors.fill: parent; itemFullGridMode: true;"
                          " itemMarginRatio: 0.01 } }",
                          QUrl(QString::fromLatin1(url)));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            return ::testing::AssertionFailure() << component.errorString().toStdString();
        grid = window->property("grid").value<ZoltDynamicGridView*>();
        if (!grid)
            return ::testing::AssertionFailure() << "no grid";
        if (!waitFor([this] { return window->isExposed() && grid->groupItem()->width() > 0; }))
            return ::testing::AssertionFailure() << "the grid was not laid out";
        return ::testing::AssertionSuccess();
    }
    // Tiles are deleted, not pooled, so that none outlives the scene.
    void close()
    {
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        grid = nullptr;
        window.reset();
    }
};

} // namespace orvtest
