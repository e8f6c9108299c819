// Qt Quick Test runner for the verification window: the real verification
// object on libzplayer.so, the program's documents and translations; `fixture`
// gives the tests a watermarked and a plain picture and switches the language.
#include "enginelibrary.h"
#include "sealverifyapp.h"

#include <qt5compat.h>
#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>
#include <QtQuickTest>

#include <cstdlib>
#include <memory>

// Runs the QML tests of the verification window against the real engine and gives them a helper
// object for making media and switching language. Qt Quick Test calls the slots of Setup by name:
// types and the media service come first, then the helper is published to each engine it is given
// as the context property fixture. QML calls the invokable methods, which report failure through
// their return value instead of ending the test. Files go to a temporary folder that lives as long
// as the helper.
class Fixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder CONSTANT)
public:
    explicit Fixture(QQmlEngine* engine) : m_engine(engine) {}
    QString folder() const { return m_dir.path(); }

    // Writes still.jpg and, watermarked by the engine, marked.jpg; true on success.
    Q_INVOKABLE bool makePictures()
    {
        const QString still = m_dir.filePath(QStringLiteral("still.jpg"));
        const QString cmd = QStringLiteral("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120 -frames:v 1 ") + still;
        if (std::system(cmd.toLocal8Bit().constData()) != 0)
            return false;
        QFile in(still);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray jpeg = in.readAll();
        uint32_t length = uint32_t(jpeg.size());
        jpeg.resize(jpeg.size() + 606);
        void* out = nullptr;
        if (svengine::createEngineObject(zplayer::CLSID_WatermarkToolkit, zplayer::IID_IQWatermarkToolkit, &out) != 0)
            return false;
        auto* toolkit = static_cast<zplayer::IQWatermarkToolkit*>(out);
        const ZRESULT r =
            toolkit->WatermarkJpegBuffer(reinterpret_cast<uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), &length);
        // Released before the result is looked at, so a failed call gives the toolkit back too.
        toolkit->Release();
        QFile marked(m_dir.filePath(QStringLiteral("marked.jpg")));
        // The checks run from left to right, so marked.jpg is not created when watermarking
        // failed, and a short write also gives false.
        return r == 0 && marked.open(QIODevice::WriteOnly) && marked.write(jpeg.constData(), length) == length;
    }

    // A 3 s H.264 clip with B-frames and AAC; its path, or "" when ffmpeg fails.
    Q_INVOKABLE QString makeClip()
    {
        const QString clip = m_dir.filePath(QStringLiteral("clip.mp4"));
        const QString cmd = QStringLiteral("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                                           "-i sine=frequency=440:sample_rate=16000 -t 3 -c:v libx264 -bf 2 -g 25 "
                                           "-c:a aac -ac 1 ") + clip;
        return std::system(cmd.toLocal8Bit().constData()) == 0 ? clip : QString();
    }

    // Installs the program's translation for `language` ("" = none) and
    // re-evaluates every translated text; false when there is no such file.
    Q_INVOKABLE bool useLanguage(const QString& language)
    {
        // Takes the former translation out first, so that at most one from this object is
        // installed and an empty language falls back to the source texts.
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator.get());
            m_translator.reset();
        }
        bool ok = true;
        if (!language.isEmpty()) {
            m_translator = std::make_unique<QTranslator>();
            // For example, "de" loads ":/opc_de.qm" from the program's resources.
            ok = m_translator->load(QStringLiteral(":/opc_") + language + QStringLiteral(".qm"));
            if (ok)
                QCoreApplication::installTranslator(m_translator.get());
        }
        // Runs even when loading failed, because the former translation is already gone and the
        // texts on screen must follow.
        m_engine->retranslate();
        return ok;
    }

private:
    QQmlEngine* m_engine;
    QTemporaryDir m_dir;
    std::unique_ptr<QTranslator> m_translator;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    // The log folder is set before the media service is created, so the service starts with it in
    // place.
    void applicationAvailable()
    {
        qputenv("LIBZPLAYER_LOG_PATH", m_logs.path().toLocal8Bit());
        orv::registry::registerQt5CompatModules();
        sealverifyapp::registerTypes();
        m_service = std::make_unique<svengine::MediaServiceHolder>();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_fixture = std::make_unique<Fixture>(engine);
        // The context does not take ownership of the object, so m_fixture has to keep it alive
        // while QML uses it.
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), m_fixture.get());
    }
    // Lets go of the helper and then the service while the application object still exists, rather
    // than leaving it to the destructor.
    void cleanupTestCase()
    {
        m_fixture.reset();
        m_service.reset();
    }

private:
    // Declared first and so destroyed last: the log folder outlasts the service.
    QTemporaryDir m_logs;
    std::unique_ptr<svengine::MediaServiceHolder> m_service;
    std::unique_ptr<Fixture> m_fixture;
};

// Expands to main(), which creates Setup and runs the QML test files.
QUICK_TEST_MAIN_WITH_SETUP(sealverify_window_test, Setup)

#include "sealverify_window_test.moc"
