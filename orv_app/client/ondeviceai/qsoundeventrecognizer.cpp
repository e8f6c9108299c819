/*
 * Tags sounds in streamed PCM on a separate low-priority thread. The recognizer hands calls to a
 * SedWorker through a shared backlog; the worker feeds a SoundEventAnalyzer, which slides an
 * overlapping window over the samples and has the engine tag each full one. Results travel back
 * through the same backlog and are emitted by the recognizer. The backlog also counts the bytes
 * waiting, so a worker that falls behind loses audio instead of letting memory grow. start must
 * come first, as blocks fed before it are ignored.
 */
#include "ondeviceai/qsoundeventrecognizer.h"

#include "speechengine/sherpaapi.h"

#include <QDebug>

#include <algorithm>

SoundEventAnalyzer::~SoundEventAnalyzer()
{
    if (!m_tagger)
        return;
    // An exception leaving a destructor would end the program, so an engine fault is only logged.
    try {
        sherpa::SherpaOnnxDestroyAudioTagging(m_tagger);
    } catch (...) {
        qWarning("SoundEventAnalyzer: engine fault while releasing the tagger");
    }
}

bool SoundEventAnalyzer::init(const SedConfig &config)
{
    if (config.model.isEmpty() || config.labels.isEmpty()) {
        qWarning("SoundEventAnalyzer::init: missing model path(s) (model='%s' labels='%s')", config.model.constData(),
                 config.labels.constData());
        return false;
    }
    // A loaded tagger is kept along with its settings; a different config passed now has no
    // effect.
    if (m_tagger)
        return true;
    SherpaOnnxAudioTaggingConfig c{};
    // The same path goes into one of two fields, which tells the engine the kind of model; the
    // other stays null from the zero initialisation.
    if (config.ced)
        c.model.ced = config.model.constData();
    else
        c.model.zipformer.model = config.model.constData();
    c.model.num_threads = config.numThreads;
    c.model.debug = 0;
    c.model.provider = "cpu";
    c.labels = config.labels.constData();
    c.top_k = config.topK;
    const SherpaOnnxAudioTagging *tagger = sherpa::SherpaOnnxCreateAudioTagging(&c);
    if (!tagger) {
        qWarning("SoundEventAnalyzer::init: SherpaOnnxCreateAudioTagging failed (model='%s' labels='%s' ced=%d)",
                 config.model.constData(), config.labels.constData(), config.ced ? 1 : 0);
        return false;
    }
    m_tagger = tagger;
    m_model = config.model;
    m_labels = config.labels;
    m_engineDir = config.engineDir;
    m_ced = config.ced;
    m_numThreads = config.numThreads;
    m_topK = config.topK;
    m_threshold = config.threshold;
    m_windowMs = config.windowMs;
    m_hopMs = config.hopMs;
    // Clears the recorded rate, so the next block sizes the window from the durations just stored.
    reset();
    return true;
}

SedTagging SoundEventAnalyzer::acceptPcm(const int16_t *samples, int count, int sampleRate)
{
    SedTagging out;
    if (!m_tagger || !samples || count <= 0 || sampleRate <= 0)
        return out;
    // Samples of different rates cannot share a window, so pending audio is dropped and the sizes
    // are computed again. At 16000 Hz with 2000 ms and 1000 ms, the window is 32000 samples and
    // the hop 16000. The products are 64-bit because 48000 times 50000 already exceeds an int.
    if (sampleRate != m_sampleRate) {
        m_buffer.clear();
        m_sampleRate = sampleRate;
        m_windowSamples = int(std::max<qint64>(1, qint64(sampleRate) * m_windowMs / 1000));
        // A hop beyond the window would skip audio.
        m_hopSamples = int(std::clamp<qint64>(qint64(sampleRate) * m_hopMs / 1000, 1, m_windowSamples));
        m_buffer.reserve(size_t(m_windowSamples) + size_t(m_hopSamples));
    }
    // Scales to the range from -1.0 up to just below 1.0.
    for (int i = 0; i < count; ++i)
        m_buffer.push_back(float(samples[i]) / 32768.0f);
    while (m_buffer.size() >= size_t(m_windowSamples)) {
        tagWindow(m_buffer.data(), m_windowSamples, out);
        if (out.fault) {
            // The window is discarded with the rest of the block.
            m_buffer.clear();
            break;
        }
        // Only the hop is removed, so the rest of the window is tagged again with the audio that
        // follows. A hop of at least one sample makes the loop end, and one no longer than the
        // window keeps the erase in range.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + m_hopSamples);
    }
    return out;
}

void SoundEventAnalyzer::tagWindow(const float *samples, int n, SedTagging &out)
{
    const SherpaOnnxOfflineStream *stream = nullptr;
    const SherpaOnnxAudioEvent *const *events = nullptr;
    try {
        stream = sherpa::SherpaOnnxAudioTaggingCreateOfflineStream(m_tagger);
        if (!stream) {
            qWarning("SoundEventAnalyzer: SherpaOnnxAudioTaggingCreateOfflineStream failed");
            return;
        }
        sherpa::SherpaOnnxAcceptWaveformOffline(stream, m_sampleRate, samples, n);
        events = sherpa::SherpaOnnxAudioTaggingCompute(m_tagger, stream, m_topK);
        // The engine's array ends with a null pointer. Labels are copied because the results are
        // freed right after the loop.
        for (int i = 0; events && events[i]; ++i) {
            const SherpaOnnxAudioEvent *e = events[i];
            if (e->prob >= m_threshold)
                out.events.push_back({e->name ? QByteArray(e->name) : QByteArray(), e->index, e->prob});
        }
        sherpa::SherpaOnnxAudioTaggingFreeResults(events);
        // Keeps the handler below from freeing the results twice if destroying the stream throws.
        events = nullptr;
        sherpa::SherpaOnnxDestroyOfflineStream(stream);
        ++out.windows;
    } catch (...) {
        out.fault = true;
        out.faultText = engineFaultText(std::current_exception());
        // Cleanup after a fault can throw as well; that second exception is swallowed so that the
        // first one is reported.
        try {
            if (events)
                sherpa::SherpaOnnxAudioTaggingFreeResults(events);
            if (stream)
                sherpa::SherpaOnnxDestroyOfflineStream(stream);
        } catch (...) {
        }
    }
}

void SoundEventAnalyzer::reset()
{
    m_buffer.clear();
    // acceptPcm rejects rates of zero or less, so the next accepted block always differs from this
    // and sizes the window anew.
    m_sampleRate = 0;
    m_windowSamples = 0;
    m_hopSamples = 0;
}

SedWorker::SedWorker(const SedConfig &config, std::shared_ptr<SedBacklog> backlog)
    : m_config(config), m_backlog(std::move(backlog))
{
}

SedWorker::~SedWorker()
{
    m_backlog->workerGone.store(true, std::memory_order_release);
}

void SedWorker::runCalls()
{
    m_backlog->runCalls(*this);
}

void SedWorker::initialize()
{
    if (m_analyzer)
        return;
    auto analyzer = std::make_unique<SoundEventAnalyzer>();
    if (initEngine(m_config.engineDir, [&] { return analyzer->init(m_config); },
                   "SoundEventAnalyzer::init: engine fault: ")) {
        // Stored only after a successful init. Otherwise m_initialized stays false, and PCM and
        // reset calls do nothing.
        m_analyzer = std::move(analyzer);
        m_initialized = true;
        qInfo("QSoundEventRecognizer: SED model loaded and ready");
    } else {
        qWarning("QSoundEventRecognizer: SED model init failed; detection disabled (see SoundEventAnalyzer::init "
                 "warnings above)");
    }
    // Copied to a local so that the reported call does not refer to the worker. It is sent on
    // failure too, so the recognizer's listeners always get an answer.
    const bool initialized = m_initialized;
    m_backlog->report([initialized](QSoundEventRecognizer &r) { emit r.ready(initialized); });
}

void SedWorker::onPcm(const QByteArray &pcm16, int sampleRate)
{
    // Comes before every early return: a block that is then discarded must still give its bytes
    // back, or feedPcm would reach its limit and refuse audio for good.
    m_backlog->pendingBytes.fetch_sub(pcm16.size(), std::memory_order_acq_rel);
    if (!m_initialized)
        return;
    // The exchange clears the flag, so a run of refused blocks is reported once. Audio is missing
    // somewhere, so the pending window and this block are discarded rather than joined across the
    // gap.
    if (m_backlog->overflow.exchange(0, std::memory_order_acq_rel)) {
        m_analyzer->reset();
        qWarning("QSoundEventRecognizer: PCM backlog exceeded high-water; dropped audio and discarded the pending "
                 "window (tagging falling behind real-time)");
        m_backlog->report([](QSoundEventRecognizer &r) { emit r.detectionLagging(); });
        return;
    }
    const SedTagging tagging = m_analyzer->acceptPcm(reinterpret_cast<const int16_t *>(pcm16.constData()),
                                                     int(pcm16.size() / 2), sampleRate);
    if (tagging.fault) {
        // One warning per run of failing windows; their blocks are dropped.
        if (!m_inFaultBurst)
            qWarning("QSoundEventRecognizer: engine fault while tagging (%s); window discarded, audio dropped",
                     tagging.faultText.constData());
        m_inFaultBurst = true;
        return;
    }
    // A run of faults ends with the next window the engine tags.
    if (tagging.windows > 0)
        m_inFaultBurst = false;
    if (tagging.events.empty())
        return;
    SoundEventList events;
    events.reserve(qsizetype(tagging.events.size()));
    for (const SedTagging::Event &e : tagging.events)
        events.append({QString::fromUtf8(e.label), e.index, e.prob});
    m_backlog->report([events](QSoundEventRecognizer &r) { emit r.eventsDetected(events); });
}

void SedWorker::onReset()
{
    if (m_initialized)
        m_analyzer->reset();
}

QSoundEventRecognizer::QSoundEventRecognizer(QObject *parent) : ISedEngine(parent)
{
    qRegisterMetaType<SedConfig>("SedConfig");
    qRegisterMetaType<SoundEvent>("SoundEvent");
    qRegisterMetaType<SoundEventList>("SoundEventList");
}

// Without a start there is no thread to stop.
QSoundEventRecognizer::~QSoundEventRecognizer()
{
    if (m_thread)
        m_backlog->stop(m_thread, kStopWaitMs, "QSoundEventRecognizer: worker still busy after 2s; detached");
}

void QSoundEventRecognizer::takeResults()
{
    m_backlog->takeResults(*this);
}

void QSoundEventRecognizer::start(const SedConfig &config)
{
    // One start per object; later calls and their configs are ignored.
    if (m_worker)
        return;
    m_thread = new QThread; // no parent: it may outlive this engine
    m_worker = new SedWorker(config, m_backlog);
    m_worker->moveToThread(m_thread);
    m_backlog->setRecipient(this);
    // By name: no connection object of ours is made here and freed there.
    connect(m_thread, SIGNAL(finished()), m_worker, SLOT(deleteLater()));
    m_thread->start(QThread::LowPriority);
    // Handed over before any PCM can be, and calls run in order, so the model is loaded before the
    // first block is looked at.
    m_backlog->toWorker(m_worker, [](SedWorker &w) { w.initialize(); });
}

void QSoundEventRecognizer::feedPcm(const QByteArray &pcm16, int sampleRate)
{
    if (!m_worker)
        return;
    // The limit is checked before the block is added, so the count can pass it by one block: with
    // 576000 bytes waiting, 3200 more are accepted, and the next block is refused until the worker
    // catches up.
    if (m_backlog->pendingBytes.load(std::memory_order_acquire) <= kMaxPendingBytes) {
        m_backlog->pendingBytes.fetch_add(pcm16.size(), std::memory_order_acq_rel);
        m_backlog->toWorker(m_worker, [pcm16, sampleRate](SedWorker &w) { w.onPcm(pcm16, sampleRate); });
    } else {
        // The worker sees this when it takes its next block.
        m_backlog->overflow.store(1, std::memory_order_release);
    }
}

void QSoundEventRecognizer::reset()
{
    // Queued like the audio, so blocks fed before the reset are still tagged first.
    if (m_worker)
        m_backlog->toWorker(m_worker, [](SedWorker &w) { w.onReset(); });
}
