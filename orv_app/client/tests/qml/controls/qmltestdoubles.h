#pragma once

// The QML doubles of the root-context objects the controls read (globalData,
// setting, dataService, voiceInputHelper, searchLanManager) and the key
// sender for dialog windows, published on a Qt Quick Test engine. The real
// objects need the local database, the user settings store, a server
// connection and the network.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QQmlEngine>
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

// Publishes the doubles of `doublesDir` and windowKeys on the engine.
inline void publishQmlDoubles(QQmlEngine* engine, const QString& doublesDir)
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
            QUrl::fromLocalFile(doublesDir + QLatin1Char('/') + QLatin1String(d[1]));
        QQmlComponent component(engine, url);
        QObject* object = component.create();
        if (!object) {
            qFatal("cannot create %s: %s", d[1], qPrintable(component.errorString()));
        }
        object->setParent(engine);
        engine->rootContext()->setContextProperty(QLatin1String(d[0]), object);
    }
    engine->rootContext()->setContextProperty(QStringLiteral("windowKeys"), new WindowKeys(engine));
    // A folder of this program's own for tests that write files (removed
    // when the program ends), so no test writes to a shared fixed path.
    static QTemporaryDir files;
    engine->rootContext()->setContextProperty(QStringLiteral("testFilesDir"), files.path());
}
