#include "zolttranslator.h"

#include "translateworker.h"
#include "translationengine.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <climits>

const char* const ZoltTranslator::kFamily = "qwen3.5-0.8b-q4km";

namespace {

const char kLoadFailedText[] = "translation model failed to load";
const char kNoAvx2Text[] = "this CPU has no AVX2 support, which the translation engine requires";

} // namespace

ZoltTranslator::ZoltTranslator(QObject* parent) : ZoltTranslator(defaultFamilyFolder(), Timings{}, parent) {}

ZoltTranslator::ZoltTranslator(const QString& familyFolder, Timings timings, QObject* parent)
    : QObject(parent), m_familyFolder(familyFolder), m_timings(timings), m_network(new QNetworkAccessManager(this)),
      m_workerThread(new QThread(this)) {
    refreshInstalledModel();
}

ZoltTranslator::~ZoltTranslator() {
    ++m_generation; // a reply aborted now finds nothing to do
    if (m_currentReply)
        m_currentReply->abort();
    stopWorker();
}

QString ZoltTranslator::defaultFamilyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/models/") +
           QLatin1String(kFamily);
}

int ZoltTranslator::nextToken() {
    m_tokenCounter = m_tokenCounter == INT_MAX ? 1 : m_tokenCounter + 1;
    return m_tokenCounter;
}

void ZoltTranslator::ensureWorker() {
    if (m_worker)
        return;
    auto* worker = new TranslateWorker(m_modelDir, m_timings.idleReleaseMs);
    worker->setAfterGeneratedTokenForTest(m_workerHook);
    worker->setLoadHookForTest(m_loadHook);
    m_worker = worker;
    const int generation = ++m_workerGeneration;
    auto link = std::make_shared<WorkerLink>();
    m_workerLink = link;
    worker->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::finished, worker, &QObject::deleteLater);
    // The worker's reports are carried to the GUI thread by our own hand-off
    // (direct connections run on the worker thread, which owns them), so what
    // the worker wrote is ordered before the handler also for a thread checker.
    // Answers of a worker stopped in time still count (they were queued before
    // it ended); those of a detached one do not, nor the load and inference
    // reports of any worker but the current one. A detached worker may report
    // after the translator is gone: the link's owner, cleared under its lock
    // when the worker is detached, is the only way to the translator.
    link->owner = this;
    const auto post = [link](auto call) {
        std::lock_guard lock(link->lock);
        if (link->owner)
            videoplayer::postTo(link->owner, std::move(call));
    };
    connect(
        worker, &TranslateWorker::done, worker,
        [this, link, post](int token, QString original, QString english, QString srcLang, bool translated) {
            post([this, link, token, original, english, srcLang, translated] {
                if (!link->detached)
                    onDone(token, original, english, srcLang, translated);
            });
        },
        Qt::DirectConnection);
    connect(
        worker, &TranslateWorker::inferenceStarting, worker,
        [this, generation, post](int token) {
            post([this, generation, token] {
                if (generation == m_workerGeneration)
                    onInferenceStarting(token);
            });
        },
        Qt::DirectConnection);
    const QString workerDir = m_modelDir;
    connect(
        worker, &TranslateWorker::loadFailed, worker,
        [this, generation, workerDir, post] {
            post([this, generation, workerDir] {
                if (generation == m_workerGeneration)
                    onLoadFailed(workerDir);
            });
        },
        Qt::DirectConnection);
    m_workerThread->start(QThread::InheritPriority);
}

void ZoltTranslator::stopWorker() {
    ++m_workerGeneration; // the old worker's load and inference reports are no longer ours
    if (m_worker)
        m_worker->requestAbort();
    if (m_workerThread->isRunning()) {
        m_workerThread->quit();
        if (!m_workerThread->wait(m_timings.stopWaitMs)) {
            // A load under way cannot be aborted: leave the thread and its
            // worker to end by themselves and take a fresh thread.
            QThread* old = m_workerThread;
            old->setParent(nullptr);
            m_detachedThreads.insert(old);
            if (m_workerLink) {
                m_workerLink->detached = true;
                std::lock_guard lock(m_workerLink->lock);
                m_workerLink->owner = nullptr;
            }
            QPointer<ZoltTranslator> self(this);
            connect(old, &QThread::finished, old, [old, self] {
                old->wait();
                old->deleteLater();
                if (self)
                    self->m_detachedThreads.remove(old);
            });
            qWarning().noquote() << "[QTranslator] worker still busy after" << m_timings.stopWaitMs
                                 << "ms; left to finish on its own";
            m_workerThread = new QThread(this);
        }
    }
    m_worker.clear();
    m_workerLink.reset();
}

void ZoltTranslator::translateToEnglish(int reqId, const QString& text) {
    if (m_modelState != Ready) {
        emit translationReady(reqId, text, text, QString(), false);
        return;
    }
    ensureWorker();
    const QString cut = text.size() > kMaxInputChars ? text.left(kMaxInputChars) : text;
    const int token = nextToken();
    m_pending.insert(token, PendingTranslation{reqId, cut});
    QTimer::singleShot(m_timings.loadDeadlineMs, this, [this, token] { onDeadline(token, "load-timeout"); });
    QMetaObject::invokeMethod(m_worker.data(), "translate", Qt::QueuedConnection, Q_ARG(int, token),
                              Q_ARG(QString, cut));
}

void ZoltTranslator::onInferenceStarting(int token) {
    if (!m_pending.contains(token))
        return;
    QTimer::singleShot(m_timings.inferenceDeadlineMs, this, [this, token] { onDeadline(token, "inference"); });
}

void ZoltTranslator::onDeadline(int token, const QString& name) {
    const auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    const PendingTranslation entry = it.value();
    m_pending.erase(it);
    qInfo().noquote() << QStringLiteral("[QTranslator] deadline (%1): submitting the original").arg(name);
    emit translationReady(entry.reqId, entry.text, entry.text, QString(), false);
    if (m_worker)
        m_worker->requestAbort();
}

void ZoltTranslator::onDone(int token, const QString& original, const QString& english, const QString& srcLang,
                            bool translated) {
    const auto it = m_pending.find(token);
    if (it == m_pending.end())
        return;
    const int reqId = it->reqId;
    m_pending.erase(it);
    emit translationReady(reqId, original, translated ? english : original, srcLang, translated);
}

void ZoltTranslator::onLoadFailed(const QString& workerDir) {
    // Without AVX2 no download can help: the model stays installed and the
    // requests go on untranslated, instead of a download again and again.
    if (!translation::cpuHasAvx2()) {
        emit errorOccurred(QLatin1String(kNoAvx2Text));
        stopWorker();
        return;
    }
    // The folder the worker failed on: while an update downloads, modelDir
    // already names the new version, whose download decides the state.
    if (!workerDir.isEmpty())
        QFile::remove(workerDir + QStringLiteral("/.ready"));
    if (m_modelState == Downloading) {
        stopWorker();
        return;
    }
    m_modelState = Error;
    emit modelStateChanged();
    emit errorOccurred(QLatin1String(kLoadFailedText));
    stopWorker();
}

void ZoltTranslator::preloadEngine() {
    if (m_modelState != Ready)
        return;
    ensureWorker();
    QMetaObject::invokeMethod(m_worker.data(), "preload", Qt::QueuedConnection);
}

void ZoltTranslator::unloadEngine() {
    if (!m_worker)
        return;
    if (!QMetaObject::invokeMethod(m_worker.data(), "unload", Qt::QueuedConnection))
        qWarning().noquote() << "[QTranslator] unload slot not invocable; weights stay resident";
}
