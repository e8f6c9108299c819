/*
 * Polls for a primary screen with a non-empty geometry and pauses between tries. Either hook left
 * empty is replaced by the real Qt one, so a caller can swap just the pause or just the probe.
 * Running out of tries is logged and reported as false, not treated as fatal.
 */
#include "startup/screenwait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

bool waitForScreen(int attempts, ScreenWaitHooks hooks)
{
    if (!hooks.primaryGeometry) {
        hooks.primaryGeometry = [](QRect& g) {
            QScreen* s = QGuiApplication::primaryScreen();
            if (!s)
                return false;
            g = s->availableVirtualGeometry();
            return true;
        };
    }
    if (!hooks.pause) {
        hooks.pause = [] {
            QThread::sleep(1);
            QCoreApplication::processEvents();
        };
    }
    QRect geometry;
    for (int failed = 0; failed < attempts;) {
        if (hooks.primaryGeometry(geometry) && !geometry.isEmpty()) {
            if (failed > 0)
                qDebug() << "Screen detected after" << failed << "s:" << geometry;
            return true;
        }
        ++failed;
        qDebug().nospace() << "Waiting for screen detection... " << failed << "/" << attempts;
        hooks.pause();
    }
    // Catches a screen that appeared during the last pause: 30 attempts mean up to 31 probes and
    // 30 pauses.
    if (hooks.primaryGeometry(geometry) && !geometry.isEmpty())
        return true;
    qWarning() << "Screen detection incomplete after" << attempts << "seconds, proceeding anyway";
    return false;
}
