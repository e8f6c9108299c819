/*
 * Runs translations on one thread and keeps the engine loaded between them. Both preload and
 * translate go through ensureEngine, which loads a missing engine and restarts the idle timer
 * whose timeout calls unload. The lock covers changes to the engine pointer but not inference, so
 * requestAbort can reach a translation that is under way.
 */
#include "translateworker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <exception>

TranslateWorker::TranslateWorker(const QString& modelDirectory, int idleReleaseMs)
    : m_modelDirectory(modelDirectory), m_idleReleaseMs(idleReleaseMs) {}

TranslateWorker::~TranslateWorker() {
    std::lock_guard lock(engineLock);
    m_engine.reset();
}

void TranslateWorker::requestAbort() {
    // Never waits: the worker holds the lock for a whole model load, which
    // cannot be aborted and runs no inference, so a held lock means there is
    // nothing to stop, and the caller (the GUI thread) must not block on it.
    std::unique_lock lock(engineLock, std::try_to_lock);
    if (lock.owns_lock() && m_engine)
        translation::abortInference(*m_engine);
}

// Waits for a model load in progress, unlike requestAbort.
bool TranslateWorker::engineLoaded() {
    std::lock_guard lock(engineLock);
    return m_engine != nullptr;
}

bool TranslateWorker::ensureEngine() {
    // Created on first use rather than in the constructor, so the timer starts on the thread that
    // runs the slots.
    if (!m_idleTimer) {
        m_idleTimer = new QTimer(this);
        m_idleTimer->setSingleShot(true);
        connect(m_idleTimer, &QTimer::timeout, this, &TranslateWorker::unload);
    }
    // Restarted before the load and the inference. The timeout needs this thread's event loop, so
    // it cannot unload the engine in the middle of translate.
    m_idleTimer->start(m_idleReleaseMs);
    if (m_engine)
        return true;
    try {
        std::lock_guard lock(engineLock);
        if (m_loadHook)
            m_loadHook();
        // If this throws, the pointer stays null and the next request tries the load again.
        m_engine = translation::loadEngine(m_modelDirectory.toStdString());
        m_engine->afterGeneratedToken = m_afterToken;
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[QTranslator] engine load failed:" << e.what();
        emit loadFailed();
        return false;
    }
}

void TranslateWorker::preload() {
    QElapsedTimer timer;
    timer.start();
    if (ensureEngine())
        qInfo().noquote() << QStringLiteral("[QTranslator] engine preloaded dir=%1 elapsed=%2ms")
                                 .arg(m_modelDirectory)
                                 .arg(timer.elapsed());
}

void TranslateWorker::unload() {
    std::lock_guard lock(engineLock);
    m_engine.reset();
}

void TranslateWorker::translate(int token, QString text) {
    if (!ensureEngine()) {
        emit done(token, text, QString(), QString(), false);
        return;
    }
    emit inferenceStarting(token);
    QElapsedTimer timer;
    timer.start();
    // Runs without engineLock, since holding it here would make requestAbort's try_to_lock fail
    // and the abort would be lost.
    const translation::TranslationResult r = translation::translateText(*m_engine, text.toStdString());
    const QString english = QString::fromStdString(r.english);
    const QString srcLang = QString::fromStdString(r.sourceLanguage);
    // The last arg call fills three places in one pass, so a "%6" inside the user's text is not
    // taken for a placeholder.
    qInfo().noquote() << QStringLiteral(
                             "[QTranslator] deep-search lang=%1 translated=%2 elapsed=%3ms reason=%4 original=\"%5\" "
                             "english=\"%6\"")
                             .arg(srcLang)
                             .arg(r.translated ? 1 : 0)
                             .arg(timer.elapsed())
                             .arg(QString::fromStdString(r.reason), text, english);
    emit done(token, text, english, srcLang, r.translated);
}
