// The AssistPanel window on a real X server (Xvfb, Mesa): started by the agent
// it is 590 high with the red line; the screenshot is checked by structure
// (title bar, panel, border) and kept as assistpanel_window.png in the build tree.
#include "assistpanelcontrol.h"
#include "globaldata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
           std::abs(qBlue(a) - qBlue(b)) <= 6;
}

} // namespace

TEST(AssistPanelXvfb, WindowStructure)
{
    QQmlApplicationEngine engine;
    qmlRegisterType<AssistPanelControl>("com.zolt.AssistPanelControl", 1, 0, "AssistPanelControl");
    GlobalData::instance()->initFromArguments(
        {QStringLiteral("assistpanel://Ann%20Op:plumvx@0.0.0.0:0?mail=ann%40example.com&lang=en&startUpByAgent=1")});
    engine.rootContext()->setContextProperty(QStringLiteral("global"), GlobalData::instance());
    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->height(), 590);
    EXPECT_EQ(window->width(), 900);
    auto* line = window->findChild<QQuickItem*>(QStringLiteral("endedUnexpectedly"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("ORV Client has ended unexpectedly."));
    QElapsedTimer t;
    t.start();
    while (!window->isExposed() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    t.restart();
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    shot.save(qEnvironmentVariable("ORV_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/assistpanel_window.png"));
    const qreal dpr = shot.devicePixelRatio();
    auto px = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
    EXPECT_TRUE(near(px(5, 15), qRgb(0x2E, 0x31, 0x35))) << std::hex << px(5, 15);       // title bar
    EXPECT_TRUE(near(px(0, 300), qRgb(0x74, 0x9b, 0xca))) << std::hex << px(0, 300);     // border
    EXPECT_TRUE(near(px(880, 320), qRgb(0x45, 0x4B, 0x52))) << std::hex << px(880, 320); // panel
    // The red line is drawn: some clearly red pixels in its row.
    const QPointF at = line->mapToScene(QPointF(0, 0));
    int red = 0;
    for (int x = int(at.x()); x < int(at.x() + line->width()); ++x)
        for (int y = int(at.y()); y < int(at.y() + line->height()); ++y) {
            const QRgb c = px(x, y);
            if (qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90)
                ++red;
        }
    EXPECT_GT(red, 20);
    GlobalData::instance()->cleanUp();
}

int main(int argc, char** argv)
{
    // Our own Xvfb on a free display number.
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    xvfb.start();
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ":" + xvfb.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QTemporaryDir home;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(v, (home.path() + QLatin1Char('/') + QString::fromLatin1(v)).toLocal8Bit());
    int rc = 1;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("AssistPanel"));
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}
