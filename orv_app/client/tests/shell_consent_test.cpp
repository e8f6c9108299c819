// The usage-analytics consent prompt in an offscreen window with the
// client's registry and real settings: which answers consent (only "Join";
// never a key), that the first answer is the one kept, that the prompt stays
// inside the window, and the appliance's self-dismissal without an answer.
#undef QT_WIDGETS_LIB // a QGuiApplication: QtTest's mouse helpers must not cast to QApplication
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"
#include "settings/zoltsetting.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QVariantMap>

#include <functional>
#include <memory>

namespace {

orvtest::ClientQmlProgram g_program;

struct Prompt {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> item;

    explicit Prompt(const QVariantMap& initial = {})
    {
        window->resize(1280, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QQmlComponent component(g_program.engine(), QUrl(QStringLiteral("qrc:/HelpUsImproveDialog.qml")));
        QObject* o = component.createWithInitialProperties(initial, g_program.engine()->rootContext());
        EXPECT_TRUE(o) << component.errorString().toStdString();
        item.reset(qobject_cast<QQuickItem*>(o));
        if (!item)
            return;
        item->setParentItem(window->contentItem());
        window->requestActivate();
        orvtest::pump(50);
    }
    QQuickItem* child(const char* name) const { return item->findChild<QQuickItem*>(QLatin1String(name)); }
    void click(const char* name)
    {
        QQuickItem* c = child(name);
        ASSERT_TRUE(c) << name;
        const QPointF at = c->mapToScene(QPointF(c->width() / 2, c->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
        orvtest::pump(20);
    }
};

} // namespace

TEST(ConsentPrompt, OnlyJoinConsentsAndTheFirstAnswerCounts)
{
    ZoltSetting* s = ZoltSetting::instance();
    const struct {
        const char* what;
        std::function<void(Prompt&)> answer;
        bool consents;
    } rows[] = {
        {"Join", [](Prompt& p) { p.click("helpUsImproveJoin"); }, true},
        {"Not Now", [](Prompt& p) { p.click("helpUsImproveNotNow"); }, false},
        {"close button", [](Prompt& p) { p.click("helpUsImproveClose"); }, false},
        {"Return", [](Prompt& p) { QTest::keyClick(p.window.get(), Qt::Key_Return); }, false},
        {"Enter", [](Prompt& p) { QTest::keyClick(p.window.get(), Qt::Key_Enter); }, false},
        {"Esc", [](Prompt& p) { QTest::keyClick(p.window.get(), Qt::Key_Escape); }, false},
    };
    for (const auto& row : rows) {
        // Start from the opposite of the answer expected.
        s->setAnalyticsOptIn(!row.consents);
        s->setAnalyticsPromptShown(false);
        Prompt p;
        ASSERT_TRUE(p.item);
        QSignalSpy closed(p.item.get(), SIGNAL(closed()));
        row.answer(p);
        EXPECT_EQ(s->analyticsOptIn(), row.consents) << row.what;
        EXPECT_TRUE(s->analyticsPromptShown()) << row.what;
        EXPECT_EQ(closed.count(), 1) << row.what;
        EXPECT_FALSE(p.item->isVisible()) << row.what;
        // A later answer changes nothing.
        QMetaObject::invokeMethod(p.item.get(), "answer", Q_ARG(QVariant, !row.consents));
        EXPECT_EQ(s->analyticsOptIn(), row.consents) << row.what;
        EXPECT_EQ(closed.count(), 1) << row.what;
    }
}

TEST(ConsentPrompt, StaysInsideTheWindow)
{
    Prompt p;
    ASSERT_TRUE(p.item);
    EXPECT_EQ(p.item->width(), 520);
    EXPECT_EQ(p.item->height(), 340);
    EXPECT_EQ(p.item->x(), (1280 - 520) / 2);
    // Dragged by its title far to the right and down: it stops at the edges.
    const QPoint from = p.item->mapToScene(QPointF(100, 20)).toPoint();
    QTest::mousePress(p.window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 20; ++i)
        QTest::mouseMove(p.window.get(), from + QPoint(60 * i, 40 * i));
    QTest::mouseRelease(p.window.get(), Qt::LeftButton, {}, from + QPoint(1200, 800));
    EXPECT_EQ(p.item->x(), 1280 - 520);
    EXPECT_EQ(p.item->y(), 800 - 340);
    // A smaller window pulls it in.
    p.window->resize(900, 600);
    ASSERT_TRUE(orvtest::waitFor([&] { return p.item->x() == 900 - 520 && p.item->y() == 600 - 340; }, 2000))
        << p.item->x() << "," << p.item->y();
}

TEST(ConsentPrompt, TheApplianceDismissesAnUnansweredPrompt)
{
    ZoltSetting* s = ZoltSetting::instance();
    s->setAnalyticsOptIn(false);
    s->setAnalyticsPromptShown(false);
    Prompt p({{QStringLiteral("autoDismiss"), true},
              {QStringLiteral("tickMs"), 50},
              {QStringLiteral("dismissAfterMs"), 400}});
    ASSERT_TRUE(p.item);
    QSignalSpy closed(p.item.get(), SIGNAL(closed()));
    ASSERT_TRUE(orvtest::waitFor([&] { return closed.count() == 1; }, 5000));
    EXPECT_GE(p.item->property("countedMs").toInt(), 400);
    // Unanswered: asked again at the next start.
    EXPECT_FALSE(s->analyticsPromptShown());
    EXPECT_FALSE(s->analyticsOptIn());
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!g_program.start("shell_consent_test"))
        return 2;
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
