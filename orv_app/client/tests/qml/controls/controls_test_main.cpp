// Runner of the Qt Quick tests of the common controls and dialogs. The
// controls read the root-context objects globalData, setting, dataService,
// voiceInputHelper and searchLanManager; the tests publish QML doubles of
// them here, because the real objects need the local database, the user
// settings store, a server connection and the network. Each test file gets
// its own engine, hence its own doubles.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QWindow>

// Key clicks of the test library go to the test's own window; dialogs are
// windows of their own, so the tests send their keys through this object.
class WindowKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void click(QObject* window, int key, int modifiers = 0)
    {
        auto* w = qobject_cast<QWindow*>(window);
        if (!w) {
            qWarning("windowKeys.click: not a window");
            return;
        }
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
};

class ControlsTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        static const char* const doubles[][2] = {
            {"globalData", "GlobalDataDouble.qml"},
            {"setting", "SettingDouble.qml"},
            {"dataService", "DataServiceDouble.qml"},
            {"voiceInputHelper", "VoiceInputHelperDouble.qml"},
            {"searchLanManager", "SearchLanManagerDouble.qml"},
        };
        for (const auto& d : doubles) {
            const QUrl url =
                QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/doubles/") + QLatin1String(d[1]));
            QQmlComponent component(engine, url);
            QObject* object = component.create();
            if (!object) {
                qFatal("cannot create %s: %s", d[1], qPrintable(component.errorString()));
            }
            object->setParent(engine);
            engine->rootContext()->setContextProperty(QLatin1String(d[0]), object);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("windowKeys"), new WindowKeys(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(controls, ControlsTestSetup)

#include "controls_test_main.moc"
