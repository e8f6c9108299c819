/*
 * Settles how Qt Quick will draw before Qt starts. chooseRenderBackend runs the steps in order: it
 * scans the raw arguments, reads app.ini only when no "-render=" was given, narrows the result to
 * software or OpenGL, and writes it to the environment and to QQuickWindow. The configured name
 * travels alongside the decided one so that a requested "angle" can be logged as a fallback.
 */
#include "startup/renderbackendchoice.h"

#include "startup/renderbackend.h"

#include <QDebug>
#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QStandardPaths>
#include <cstring>

RenderArguments scanRenderArguments(int argc, const char* const* argv)
{
    RenderArguments out;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a)
            continue;
        if (std::strcmp(a, "-swrender") == 0) {
            out.softwareFlag = true;
        } else if (std::strncmp(a, "-render=", 8) == 0) {
            // Kept apart from the text, because a bare "-render=" still overrides app.ini and then
            // resolves to the detected backend.
            out.hasRender = true;
            out.render = QString::fromLocal8Bit(a + 8);
        }
    }
    return out;
}

QString userAppIniPath()
{
    // GenericDataLocation does not depend on the application name, which is not set yet, so the
    // organisation and client folders are appended by hand.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::fromNativeSeparators(base) + QStringLiteral("/ZOLT/OrvProClient/app.ini");
}

QString readRenderBackendSetting()
{
    const QString path = userAppIniPath();
    if (!QFileInfo::exists(path))
        return autoDetectedRenderBackend();
    QSettings ini(path, QSettings::IniFormat);
    return resolveRenderBackend(ini.value(QStringLiteral("Render/backend")).toString());
}

QString decideRenderBackend(bool softwareFlag, const QString& configured)
{
    // The flag beats any configured name: "-swrender -render=gl" still gives software.
    if (softwareFlag || configured == QLatin1String(kRenderSoftware))
        return QString::fromLatin1(kRenderSoftware);
    return QString::fromLatin1(kRenderDesktopOpenGL);
}

void applyRenderBackend(const QString& backend, const QString& configured)
{
    qputenv("QML_XHR_ALLOW_FILE_READ", "1");
    if (backend == QLatin1String(kRenderSoftware)) {
        qputenv("QMLSCENE_DEVICE", "softwarecontext");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing --disable-gpu-rasterization");
        qputenv("ORVPRO_RENDER_BACKEND", kRenderSoftware);
        // Has to run before the first QQuickWindow is constructed.
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
        qInfo() << "[render] using software backend";
        return;
    }
    if (configured == QLatin1String(kRenderAngle))
        qInfo() << "[render] Direct3D 11 is not available on this platform, angle falls back to OpenGL";
    qputenv("ORVPRO_RENDER_BACKEND", kRenderDesktopOpenGL);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    qInfo() << "[render] using OpenGL backend";
}

QString chooseRenderBackend(int argc, const char* const* argv)
{
    const RenderArguments args = scanRenderArguments(argc, argv);
    const QString configured = args.hasRender ? resolveRenderBackend(args.render) : readRenderBackendSetting();
    const QString backend = decideRenderBackend(args.softwareFlag, configured);
    applyRenderBackend(backend, configured);
    return backend;
}
