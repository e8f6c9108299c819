#include "sound/soundeffectengine.h"

#include <QDebug>
#include <QMetaObject>

void SoundEffectWorker::stopAll(const QString& reason)
{
    emit stopped(reason);
}

SoundEffectEngine& SoundEffectEngine::instance()
{
    static SoundEffectEngine engine;
    return engine;
}

SoundEffectWorker* SoundEffectEngine::ensureWorker()
{
    if (m_shutDown || m_worker)
        return m_worker;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("SoundEffect"));
    m_worker = new SoundEffectWorker;
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    return m_worker;
}

bool SoundEffectEngine::shutdownAtExit(int waitMs)
{
    if (m_shutDown.exchange(true))
        return true;
    bool ended = true;
    if (m_thread) {
        m_pending = 0;
        QMetaObject::invokeMethod(m_worker, "stopAll", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("exit")));
        // Queued behind the stop: quitting the loop directly would drop the
        // stop still waiting in the worker's queue.
        QMetaObject::invokeMethod(
            m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
        if (m_thread->wait(waitMs)) {
            delete m_thread;
        } else {
            ended = false;
            qWarning() << "[ZoltSoundEffect] worker still busy at exit (an output is still opening), not waiting";
        }
    }
    m_worker = nullptr;
    m_thread = nullptr;
    return ended;
}
