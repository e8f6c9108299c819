// Starts Qt's web engine in a test program the way the client does at
// start-up (before the application object), on a machine without a GPU.
// The engine's sandbox cannot start as root (in a container), so it is
// switched off only there.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace orvtest {

inline void startWebEngineForTests(const QByteArray& extraFlags = QByteArray())
{
    QByteArray flags = "--disable-gpu";
    if (!extraFlags.isEmpty())
        flags += ' ' + extraFlags;
    if (::geteuid() == 0) {
        flags += " --no-sandbox";
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

} // namespace orvtest
