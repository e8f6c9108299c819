#pragma once

// The owner of the translation engine, living on the translator's worker
// thread: loads the engine on first use, keeps it for ten minutes after the
// last use, releases it on request. Its slots are invoked by name with queued
// calls from the GUI thread; its signals are received there.

#include "translationengine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;

class TranslateWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleReleaseMs = 600000;

    explicit TranslateWorker(const QString& modelDirectory, int idleReleaseMs = kIdleReleaseMs);
    ~TranslateWorker() override;

    QString modelDirectory() const { return m_modelDirectory; }

    // Asks a running inference to stop at its next check; any thread. Returns
    // at once, also while a model load holds engineLock.
    void requestAbort();
    // Whether weights are loaded (tests).
    bool engineLoaded();
    // Test seam handed to each engine this worker loads.
    void setAfterGeneratedTokenForTest(std::function<void(int)> hook) { m_afterToken = std::move(hook); }
    // Test seam run inside each model load, under engineLock.
    void setLoadHookForTest(std::function<void()> hook) { m_loadHook = std::move(hook); }

    // Guards the engine pointer: the worker holds it to create, replace and
    // destroy the engine, the GUI thread to request an abort (only when free).
    std::mutex engineLock;

signals:
    void done(int token, QString original, QString english, QString srcLang, bool translated);
    void inferenceStarting(int token);
    void loadFailed();

public slots:
    void preload();
    void unload();
    void translate(int token, QString text);

private:
    bool ensureEngine();

    const QString m_modelDirectory;
    const int m_idleReleaseMs;
    QTimer* m_idleTimer = nullptr;
    std::unique_ptr<translation::TranslationEngine> m_engine;
    std::function<void(int)> m_afterToken;
    std::function<void()> m_loadHook;
};
