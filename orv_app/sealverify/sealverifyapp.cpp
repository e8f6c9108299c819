/*
 * Starts the program in a fixed order and takes it down in nearly the reverse one. run() sets the
 * graphics API before any window exists, makes the application object and gives it the names on
 * which clientLogFolder() bases its path. The log file and the translator follow, then the media
 * service, and last the QML engine in the innermost scope. A log or translation that fails costs
 * only a warning; a window that fails to load ends the run with 1.
 */
#include "sealverifyapp.h"

#include "enginelibrary.h"
#include "fileplayer/wmplayer.h"
#include "sealverify.h"

#include <QLogFile.h>
#include <qt5compat.h>

#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>
#include <QtQml>

#include <memory>

namespace sealverifyapp {

void registerTypes()
{
    qmlRegisterType<sealverify>("zolt.sealverify", 1, 0, "SealVerify");
    registerFilePlayerTypes();
}

QString clientLogFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    QString base = locations.isEmpty() ? QDir::homePath() : locations.first();
    // Cuts the last path part, this program's own name: on Linux ~/.local/share/ZOLT/SealVerify
    // becomes ~/.local/share/ZOLT, so the result is ~/.local/share/ZOLT/OrvProClient/log.
    base = base.left(base.lastIndexOf(QLatin1Char('/')));
    return QDir::cleanPath(base + QStringLiteral("/OrvProClient/log"));
}

int run(int argc, char** argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // The video item converts pictures with OpenGL shaders.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    auto app = std::make_unique<QGuiApplication>(argc, argv);
    orv::registry::registerQt5CompatModules();
    registerTypes();
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("SealVerify"));

    const QString logFolder = clientLogFolder();
    QDir().mkpath(logFolder);
    auto logFile = std::make_unique<QLogFile>();
    if (!logFile->init(QDir(logFolder).absolutePath())) {
        qWarning() << "Init log file failed" << logFolder;
        logFile.reset();
    }
    const QString engineLogFolder = QDir(logFolder).absolutePath() + QStringLiteral("/sealverify");
    QDir().mkpath(engineLogFolder);

    auto translator = std::make_unique<QTranslator>();
    // Tries the locale's names from the most specific down, such as :/opc_de_DE.qm and then
    // :/opc_de.qm.
    if (translator->load(QLocale(), QStringLiteral("opc"), QStringLiteral("_"), QStringLiteral(":/"),
                         QStringLiteral(".qm")))
        QCoreApplication::installTranslator(translator.get());
    else
        qWarning() << "Load translation file fail";

    // Read by the engine when it first starts, so before the service exists.
    qputenv("LIBZPLAYER_LOG_PATH", QDir::toNativeSeparators(engineLogFolder).toLocal8Bit());

    int rc = 1;
    {
        svengine::MediaServiceHolder service;
        {
            QQmlApplicationEngine engine;
            engine.addImportPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
            engine.addImportPath(QStringLiteral(ORV_QT_QML_DIR));
            engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
            // load() returns nothing, so an empty list of root objects is the sign of failure; rc
            // then stays 1.
            if (!engine.rootObjects().isEmpty())
                rc = app->exec();
            // The engine goes first: its windows release their players
            // before the service is uninitialised.
        }
    }
    // The application does not own an installed translator, so it is taken out before it is
    // destroyed.
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
    logFile.reset();
    app.reset();
    return rc;
}

} // namespace sealverifyapp
