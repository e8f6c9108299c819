// Accessibility of a Qt Quick scene through the client's factory, in an
// offscreen window: identifiers from objectName, names left to Qt Quick, and
// window hit tests that skip invisible elements, honour clipping, look through
// containers that are not accessible, survive a vanished element and answer
// none in an empty window.
#include "registry/quickaccessibility.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
        static int argc = 1;
        static char a0[] = "shell_accessibility_test";
        static char* argv[] = {a0, nullptr};
        // Kept to the end: destroying it in the exit handlers, after Qt's
        // thread data, crashes.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        Q_UNUSED(app);
        // As the client does, before its first document: interfaces Qt makes
        // while a document loads are kept for the life of their elements.
        installQuickAccessibility();
        // As a screen reader would: controls mark themselves accessible.
        QAccessible::setActive(true);
    }

    // Loads a Window document and shows it.
    std::unique_ptr<QQuickWindow> load(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/accessibility/scene.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return window;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    static QQuickItem* item(QQuickWindow* window, const char* name)
    {
        return window->findChild<QQuickItem*>(QLatin1String(name));
    }

    // objectName of the element the window's hit test finds at a point of
    // the scene ("" for none).
    static QString hitAt(QQuickWindow* window, int x, int y)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
        if (!iface)
            return QStringLiteral("<no window interface>");
        const QPoint global = window->mapToGlobal(QPoint(x, y));
        QAccessibleInterface* hit = iface->childAt(global.x(), global.y());
        if (!hit)
            return QString();
        return hit->object() ? hit->object()->objectName() : QStringLiteral("<object-less>");
    }

    QQmlEngine m_engine;
};

const QByteArray kScene = R"(
import QtQuick
import QtQuick.Controls
Window {
    objectName: "sceneWindow"
    width: 400; height: 300
    Button { objectName: "video_moreBtn"; text: "More"; x: 0; y: 0; width: 100; height: 40
             Accessible.description: "more actions" }
    Rectangle { objectName: "below"; x: 0; y: 100; width: 100; height: 50
                Accessible.role: Accessible.Button; Accessible.name: "below" }
    Rectangle { objectName: "hiddenAbove"; x: 0; y: 100; width: 100; height: 50; visible: false
                Accessible.role: Accessible.Button; Accessible.name: "hidden" }
    Rectangle { objectName: "clipper"; x: 200; y: 0; width: 50; height: 50; clip: true
                Accessible.role: Accessible.Pane; Accessible.name: "clipper"
        Rectangle { objectName: "overflow"; width: 150; height: 150
                    Accessible.role: Accessible.Button; Accessible.name: "overflow" } }
    Item { x: 0; y: 200; width: 100; height: 50
        Rectangle { objectName: "grandchild"; anchors.fill: parent
                    Accessible.role: Accessible.Button; Accessible.name: "grandchild" } }
    Rectangle { objectName: "doomed"; x: 300; y: 200; width: 60; height: 60
                Accessible.role: Accessible.Button; Accessible.name: "doomed" }
}
)";

TEST_F(AccessibilityTest, IdentifierIsTheObjectNameAndTheNameStaysQtQuicks)
{
    auto window = load(kScene);
    ASSERT_TRUE(window);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(item(window.get(), "video_moreBtn"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(kAccessibleIdentifier), QStringLiteral("video_moreBtn"));
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("more actions"));
    EXPECT_EQ(button->role(), QAccessible::Button);

    QAccessibleInterface* rect = QAccessible::queryAccessibleInterface(item(window.get(), "below"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->text(kAccessibleIdentifier), QStringLiteral("below"));
    EXPECT_EQ(rect->text(QAccessible::Name), QStringLiteral("below"));

    QAccessibleInterface* win = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_TRUE(win);
    EXPECT_EQ(win->text(kAccessibleIdentifier), QStringLiteral("sceneWindow"));

    // An item nobody marked accessible gets no interface from the factory.
    QQuickItem plain;
    EXPECT_EQ(quickAccessibleFactory(QStringLiteral("QQuickItem"), &plain), nullptr);
    EXPECT_EQ(quickAccessibleFactory(QStringLiteral("QQuickItem"), nullptr), nullptr);
}

TEST_F(AccessibilityTest, WindowHitTestSkipsWhatCannotBeSeen)
{
    auto window = load(kScene);
    ASSERT_TRUE(window);
    struct Case {
        const char* what;
        int x, y;
        QString expected;
    };
    const Case cases[] = {
        {"button", 50, 20, QStringLiteral("video_moreBtn")},
        {"invisible element above: the one below", 50, 120, QStringLiteral("below")},
        {"clipped child inside the clip", 210, 10, QStringLiteral("overflow")},
        {"clipped child beyond the clip", 300, 100, QString()},
        {"behind a container that is not accessible", 50, 220, QStringLiteral("grandchild")},
        {"empty space", 390, 150, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitAt(window.get(), c.x, c.y), c.expected) << c.what;

    // An element that vanished is no longer found, and nothing breaks.
    EXPECT_EQ(hitAt(window.get(), 330, 230), QStringLiteral("doomed"));
    delete item(window.get(), "doomed");
    EXPECT_EQ(hitAt(window.get(), 330, 230), QString());
    EXPECT_EQ(hitAt(window.get(), 50, 20), QStringLiteral("video_moreBtn"));
}

TEST_F(AccessibilityTest, LinkOfATextAndAnEmptyWindow)
{
    auto window = load(R"(
import QtQuick
Window {
    width: 300; height: 100
    Text { objectName: "linkText"; x: 0; y: 0; width: 300; height: 40; font.pixelSize: 20
           Accessible.role: Accessible.StaticText
           textFormat: Text.RichText; text: "<a href='https://example.invalid/'>link</a> and more text" }
}
)");
    ASSERT_TRUE(window);
    QQuickItem* text = item(window.get(), "linkText");
    ASSERT_TRUE(text);
    QAccessibleInterface* textIface = QAccessible::queryAccessibleInterface(text);
    ASSERT_TRUE(textIface);
    EXPECT_EQ(textIface->text(kAccessibleIdentifier), QStringLiteral("linkText"));
    // Over the link: the link's element where Qt Quick shows links as the
    // text's children; Qt 6.4 shows none, so the text itself answers.
    QAccessibleInterface* win = QAccessible::queryAccessibleInterface(window.get());
    const QPoint overLink = window->mapToGlobal(QPoint(10, 15));
    QAccessibleInterface* hit = win->childAt(overLink.x(), overLink.y());
    ASSERT_TRUE(hit);
    if (textIface->childCount() > 0)
        EXPECT_EQ(hit->role(), QAccessible::Link);
    else
        EXPECT_EQ(hit->object(), text);
    EXPECT_EQ(hitAt(window.get(), 290, 20), QStringLiteral("linkText"));

    auto empty = load("import QtQuick\nWindow { width: 100; height: 100 }\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(hitAt(empty.get(), 50, 50), QString());
}

} // namespace
