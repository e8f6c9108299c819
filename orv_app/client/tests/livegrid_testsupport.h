// A window holding the real DynamicGridView.qml for tests of live tiles on a
// signed-in data service: made in SetUp, emptied and closed in TearDown; the
// live-grid program around the tests and its globals.
#pragma once

#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "qmlclienttestsupport.h"
#include "serverobjects/qardunchannel.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvsim {
class Simulator;
}

namespace orvtest {

class ZPlayerEngine;

// One live-grid test program: the client program, the players' engine
// (libzplayer.so), the simulator with its CA trusted, optionally a signed-in
// data service (4 cameras), the tests, and the teardown in reverse. The steps
// a program adds run at the named points.
struct LiveGridProgram {
    const char* name = nullptr;             // the program's name
    std::string scenario = "demo";          // the simulator's scenario
    std::vector<std::string> simulatorArgs{};
    bool qtTrustsCa = false;                // Qt's default TLS configuration trusts the simulator's CA too
    bool signIn = true;                     // sign the data service in
    int cameras = 4;                        // ... and wait for this many cameras
    std::function<void()> beforeStart{};    // before the program starts
    std::function<void()> beforeSimulator{}; // the program and the engine run
    std::function<bool()> beforeSignIn{};   // the simulator runs; false ends the program
    std::function<bool()> ready{};          // waited for after sign-in, 30 s
    const char* notReady = "the session's data did not arrive";
    std::function<void()> afterTests{};     // before the data service shuts down
};

// Runs the tests of `run`; `program`, `sim` and `media` are the program's
// globals, set while the tests run. 2: the program did not start; 3: no
// sign-in or `ready` never held.
int runLiveGridTests(int argc, char** argv, const LiveGridProgram& run, ClientQmlProgram& program,
                     std::unique_ptr<orvsim::Simulator>& sim, ZPlayerEngine*& media);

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

// Removed tiles are deleted later. Outside an event loop that would be
// whenever some nested loop runs, in the middle of another step; tests delete
// them at once instead, as the client's event loop does when the step that
// removed them returns.
inline void deleteRemovedTiles()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `channelId` dragged onto the middle of the grid: the tile it makes, or null.
inline QQuickItem* dropInMiddle(ZoltDynamicGridView* grid, const QString& channelId)
{
    auto* dragged = new QObject(grid);
    dragged->setProperty("channelID", channelId);
    return grid->createMultiChannelsByDrop(int(grid->width() / 2), int(grid->height() / 2),
                                           QVariantList{QVariant::fromValue<QObject*>(dragged)});
}

// The tile's menu of that name once it is made and shown (a menu is made
// when it is first opened); null when it is not shown within 2 s.
inline QObject* shownTileMenu(QQuickItem* tile, const char* menu)
{
    QObject* shown = nullptr;
    waitFor([&] {
        shown = tile->findChild<QObject*>(QLatin1String(menu));
        return shown && shown->property("opened").toBool();
    }, 2000);
    return shown && shown->property("opened").toBool() ? shown : nullptr;
}

// Opens one of a tile's menus through its caption-bar button and answers it
// once shown; null when it did not open.
inline QObject* openTileMenu(QQuickItem* tile, const char* button, const char* menu)
{
    QObject* glyph = tile->findChild<QObject*>(QLatin1String(button));
    if (!glyph || !QMetaObject::invokeMethod(glyph, "clicked"))
        return nullptr;
    return shownTileMenu(tile, menu);
}

// The entry of the AI service `subject` in a tile's AI service menu, as the
// menu holds it now; null when it has none.
inline QQuickItem* aiServiceMenuItem(QObject* menu, const QString& subject)
{
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->objectName() == QStringLiteral("aiServiceItem_") + subject)
            return item;
    }
    return nullptr;
}

// How a test's grid window differs from the plain one.
struct GridSceneShape {
    int width = 1000;
    int height = 600;
    bool black = true;          // a black window, as the client's
    bool margins = true;        // itemMarginRatio 0.01 between tiles
    bool waitExposed = true;    // wait for the window to be exposed too
    QByteArray imports{};       // further import lines
    QByteArray windowMembers{}; // further members of the Window
    QByteArray gridMembers{};   // further members of the DynamicGridView
};

struct GridScene {
    std::unique_ptr<QQuickWindow> window;
    ZoltDynamicGridView* grid = nullptr;

    // A window filled by the grid, once the grid has a width; `url` names the
    // scene in messages.
    ::testing::AssertionResult open(QQmlEngine* engine, const char* url, const GridSceneShape& shape = {})
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport QtQuick.Window\n" + shape.imports + "Window { width: " +
                              QByteArray::number(shape.width) + "; height: " + QByteArray::number(shape.height) +
                              "; visible: true" + (shape.black ? "; color: 'black'" : "") +
                              "\n  property alias grid: grid\n" + shape.windowMembers +
                              "  DynamicGridView { id: grid; anchors.fill: parent; itemFullGridMode: true" +
                              (shape.margins ? "; itemMarginRatio: 0.01" : "") +
                              (shape.gridMembers.isEmpty() ? QByteArray(" } }") : "\n" + shape.gridMembers + "  } }"),
                          QUrl(QString::fromLatin1(url)));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            return ::testing::AssertionFailure() << component.errorString().toStdString();
        grid = window->property("grid").value<ZoltDynamicGridView*>();
        if (!grid || !grid->groupItem())
            return ::testing::AssertionFailure() << "no grid";
        const bool exposed = shape.waitExposed;
        if (!waitFor([this, exposed] { return (!exposed || window->isExposed()) && grid->groupItem()->width() > 0; }))
            return ::testing::AssertionFailure() << "the grid was not laid out";
        return ::testing::AssertionSuccess();
    }
    // Tiles are deleted, not pooled, so that none outlives the scene.
    void close()
    {
        if (grid) {
            grid->setIsRecycling(false);
            grid->emptyGrid();
            grid->release();
            deleteRemovedTiles();
        }
        grid = nullptr;
        window.reset();
    }
};

} // namespace orvtest

namespace livegridtest {

// The program, the simulator and the players' engine of a live-grid program
// (defined with `runLiveGridTests`), set while `runTests` runs the tests.
extern orvtest::ClientQmlProgram g_program;
extern std::unique_ptr<orvsim::Simulator> g_sim;
extern orvtest::ZPlayerEngine* g_media;

int runTests(int argc, char** argv, const orvtest::LiveGridProgram& run);

} // namespace livegridtest
