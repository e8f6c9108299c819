// The on-screen keyboard window (qml/InputTool.qml) on Xvfb (the offscreen
// platform hands the focus to a window that refuses it) over the virtual
// keyboard's input method: placement on the parent window, reopening
// for a new focus item, and a keyboard the input method opens by itself is
// hidden at once.
#include <QGuiApplication>
#include <QInputMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition, int boundMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QVariant eval(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        ADD_FAILURE() << e.error().toString().toStdString();
    return v;
}

} // namespace

TEST(InputTool, PopupPlacesItOnTheParentAndSelfOpenedKeyboardsAreHidden)
{
    QQmlEngine engine;
    QQmlComponent parentComponent(&engine);
    parentComponent.setData("import QtQuick\nimport QtQuick.Window\n"
                            "Window { x: 100; y: 50; width: 1000; height: 700; visible: true\n"
                            "  property alias first: first\n  property alias second: second\n"
                            "  TextInput { id: first; width: 100; height: 20 }\n"
                            "  TextInput { id: second; y: 40; width: 100; height: 20 } }",
                            QUrl(QStringLiteral("file:///input_tool_parent.qml")));
    std::unique_ptr<QQuickWindow> parentWindow(qobject_cast<QQuickWindow*>(parentComponent.create()));
    ASSERT_TRUE(parentWindow) << parentComponent.errorString().toStdString();
    ASSERT_TRUE(waitFor([&] { return parentWindow->isExposed(); }));
    // An operator in a text field of the active parent window.
    parentWindow->requestActivate();
    ASSERT_TRUE(waitFor([&] { return parentWindow->isActive(); }));
    qobject_cast<QQuickItem*>(parentWindow->property("first").value<QObject*>())->forceActiveFocus();
    ASSERT_TRUE(waitFor([&] { return parentWindow->activeFocusItem() != nullptr; }));

    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(ORV_QML_DIR "/InputTool.qml")));
    std::unique_ptr<QQuickWindow> tool(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(tool) << component.errorString().toStdString();
    EXPECT_EQ(tool->width(), 800);
    EXPECT_EQ(tool->height(), 307);
    EXPECT_TRUE(tool->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(tool->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(tool->flags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(tool->isVisible());
    tool->setProperty("parentWindow", QVariant::fromValue<QObject*>(parentWindow.get()));

    eval(tool.get(), "popup()");
    ASSERT_TRUE(waitFor([&] { return tool->isVisible(); }));
    EXPECT_EQ(tool->x(), 100 + (1000 - 800) / 2);
    EXPECT_EQ(tool->y(), 50 + 700 - 307);
    EXPECT_TRUE(waitFor([&] { return tool->property("aboutToShow").toBool(); }));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::inputMethod()->isVisible(); }));

    // A new focus item in the parent window: closed, then back 10 ms later.
    int hides = 0;
    QObject::connect(tool.get(), &QWindow::visibleChanged, [&](bool v) { hides += v ? 0 : 1; });
    QObject* second = parentWindow->property("second").value<QObject*>();
    qobject_cast<QQuickItem*>(second)->forceActiveFocus();
    ASSERT_TRUE(waitFor([&] { return hides >= 1 && tool->isVisible(); }));

    // Closed: the input method hides too, and one opened by itself is hidden at once.
    tool->close();
    ASSERT_TRUE(waitFor([&] { return !tool->isVisible(); }));
    // The window's visibility reaches QML after the window changed.
    EXPECT_TRUE(waitFor([&] { return !tool->property("aboutToShow").toBool(); }));
    EXPECT_TRUE(waitFor([] { return !QGuiApplication::inputMethod()->isVisible(); }));
    QGuiApplication::inputMethod()->show();
    EXPECT_TRUE(waitFor([] { return !QGuiApplication::inputMethod()->isVisible(); }));
    EXPECT_FALSE(tool->isVisible());
}

int main(int argc, char** argv)
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    // The keyboard's panel is the one in InputTool.qml, not a desktop window
    // of the input method's own.
    qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // The keyboard's objects deleted later go while the application exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return rc;
}
