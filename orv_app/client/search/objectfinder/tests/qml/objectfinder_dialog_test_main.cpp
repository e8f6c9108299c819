// Runner of the Qt Quick tests of the object finder dialog. The dialog is
// loaded from the client's resource list; it drives a controller double the
// tests set states on, and the real controller type is registered as the
// client registers it, so that its names can be checked against the double's.
// The other root-context objects are the controls tests' doubles.
#include "qmltestdoubles.h"

#include "search/objectfinder/zoltobjectfindercontroller.h"

#include <QPainter>
#include <QQuickImageProvider>
#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>

namespace {

// Frames of the picture table as the client's provider serves them: here a
// made-up scene at the size asked for, so cards paint as in the program.
class SceneProvider final : public QQuickImageProvider {
public:
    SceneProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override
    {
        // A 320 x 180 frame (the "resultLo" picture 240 x 180, a 4:3
        // camera's), scaled down into the size asked as the client's
        // provider does.
        const QSize frame = id.contains(QLatin1String("/resultLo/")) ? QSize(240, 180) : QSize(320, 180);
        const QSize s = requested.isValid() && !requested.isEmpty() ? frame.scaled(requested, Qt::KeepAspectRatio)
                                                                    : frame;
        QImage image(s, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, s.width(), s.height());
        g.setColorAt(0, QColor(40, 70, 90));
        g.setColorAt(1, QColor(150, 140, 110));
        p.fillRect(image.rect(), g);
        p.fillRect(QRect(s.width() / 5, s.height() / 5, s.width() / 4, s.height() / 3), QColor(180, 60, 40));
        if (size)
            *size = s;
        return image;
    }
};

} // namespace

class ObjectFinderDialogTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        qmlRegisterType<ZoltObjectFinderController>("com.zolt.timeline", 1, 0, "ObjectFinderController");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
        engine->addImageProvider(QStringLiteral("qProvider"), new SceneProvider);
        engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"),
                                                  qEnvironmentVariable("ORV_OBJECTFINDER_SCREENSHOT_DIR"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(objectfinderdialog, ObjectFinderDialogTestSetup)

#include "objectfinder_dialog_test_main.moc"
