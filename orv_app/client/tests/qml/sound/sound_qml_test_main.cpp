// Runner of the Qt Quick tests of ZoltSoundEffect's QML face. Sounds play on
// a private PulseAudio null sink; the test documents get the clip's URL and
// whether the server came up as context properties.
#include "pulsenullsink.h"
#include "sound/soundeffectengine.h"
#include "sound/zoltsoundeffect.h"

#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <memory>

class SoundTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_pulse = std::make_unique<orvtest::PulseNullSink>();
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=0.3:sample_rate=16000", "-c:a", "pcm_s16le", m_tone});
        qmlRegisterType<ZoltSoundEffect>("com.zolt.soundeffect", 1, 0, "ZoltSoundEffect");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("toneUrl"), QUrl::fromLocalFile(m_tone));
        engine->rootContext()->setContextProperty(QStringLiteral("pulseReady"), m_pulse && m_pulse->ready());
    }
    void cleanupTestCase() { SoundEffectEngine::instance().shutdown(); }

private:
    QTemporaryDir m_dir;
    QString m_tone;
    std::unique_ptr<orvtest::PulseNullSink> m_pulse;
};

QUICK_TEST_MAIN_WITH_SETUP(sound, SoundTestSetup)

#include "sound_qml_test_main.moc"
