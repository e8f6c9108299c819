/*
 * Turns PCM into partial and final transcripts without making the caller wait for the engine.
 * Calls on QSpeechRecognizer become lambdas that the shared SttBacklog carries to an SttWorker on
 * a low-priority thread; the worker drives a SpeechToTextAnalyzer, and its results go back the
 * same way to be emitted as signals. The backlog also holds the count of PCM bytes still waiting
 * and an overflow flag, by which the feeding side tells the worker that audio was dropped. Calls
 * made before start() do nothing, and after a failed model load the worker discards audio.
 */
#include "ondeviceai/qspeechrecognizer.h"

#include "speechengine/sherpaapi.h"

#include <QDebug>

SpeechToTextAnalyzer::~SpeechToTextAnalyzer()
{
    // The stream was made from the recognizer, so it goes first. Destructors are noexcept: an
    // exception leaving this one would end the process.
    try {
        if (m_stream)
            sherpa::SherpaOnnxDestroyOnlineStream(m_stream);
        if (m_recognizer)
            sherpa::SherpaOnnxDestroyOnlineRecognizer(m_recognizer);
    } catch (...) {
        qWarning("SpeechToTextAnalyzer: engine fault while releasing the recognizer");
    }
}

bool SpeechToTextAnalyzer::init(const SttConfig &config)
{
    if (config.encoder.isEmpty() || config.decoder.isEmpty() || config.joiner.isEmpty() || config.tokens.isEmpty()) {
        qWarning("SpeechToTextAnalyzer::init: missing model path(s) (encoder='%s' decoder='%s' joiner='%s' "
                 "tokens='%s')",
                 config.encoder.constData(), config.decoder.constData(), config.joiner.constData(),
                 config.tokens.constData());
        return false;
    }
    // A second init() on a loaded recognizer succeeds without reading the new configuration.
    if (m_recognizer)
        return true;
    // Zeroed, so a field not set below reaches the engine as 0 or null. The string fields point
    // into the byte arrays of config, which must stay unchanged until the create call returns.
    SherpaOnnxOnlineRecognizerConfig c{};
    c.feat_config.sample_rate = 16000;
    c.feat_config.feature_dim = config.featureDim;
    c.model_config.transducer.encoder = config.encoder.constData();
    c.model_config.transducer.decoder = config.decoder.constData();
    c.model_config.transducer.joiner = config.joiner.constData();
    c.model_config.tokens = config.tokens.constData();
    c.model_config.num_threads = config.numThreads;
    c.model_config.provider = "cpu";
    c.decoding_method = config.decodingMethod.constData();
    c.max_active_paths = 4;
    c.enable_endpoint = config.enableEndpoint ? 1 : 0;
    c.rule1_min_trailing_silence = config.rule1MinTrailingSilence;
    c.rule2_min_trailing_silence = config.rule2MinTrailingSilence;
    c.rule3_min_utterance_length = config.rule3MinUtteranceLength;
    const SherpaOnnxOnlineRecognizer *recognizer = sherpa::SherpaOnnxCreateOnlineRecognizer(&c);
    if (!recognizer) {
        qWarning("SpeechToTextAnalyzer::init: SherpaOnnxCreateOnlineRecognizer failed (encoder='%s' tokens='%s')",
                 config.encoder.constData(), config.tokens.constData());
        return false;
    }
    const SherpaOnnxOnlineStream *stream = sherpa::SherpaOnnxCreateOnlineStream(recognizer);
    if (!stream) {
        qWarning("SpeechToTextAnalyzer::init: SherpaOnnxCreateOnlineStream failed");
        // The members are not set yet, so the destructor would not free this recognizer.
        sherpa::SherpaOnnxDestroyOnlineRecognizer(recognizer);
        return false;
    }
    // Both members are set only once both objects exist; a failed init() leaves them null and can
    // be tried again.
    m_recognizer = recognizer;
    m_stream = stream;
    return true;
}

// Decodes what the stream has ready and returns the whole text of the sentence so far, not just
// the new words. With flush the sentence ends even if the engine found no endpoint.
SttResult SpeechToTextAnalyzer::readResult(bool flush)
{
    SttResult result;
    // A short block may not complete a frame for the model; the loop then runs zero times and the
    // text stays as it was.
    while (sherpa::SherpaOnnxIsOnlineStreamReady(m_recognizer, m_stream))
        sherpa::SherpaOnnxDecodeOnlineStream(m_recognizer, m_stream);
    const SherpaOnnxOnlineRecognizerResult *r = sherpa::SherpaOnnxGetOnlineStreamResult(m_recognizer, m_stream);
    if (r) {
        if (r->text)
            result.text = QByteArray(r->text);
        // The text has been copied into a QByteArray by now; r->text must not be read after this.
        sherpa::SherpaOnnxDestroyOnlineRecognizerResult(r);
    }
    if (flush || sherpa::SherpaOnnxOnlineStreamIsEndpoint(m_recognizer, m_stream)) {
        result.end = true;
        // Comes after the text was read, because the reset forgets the sentence.
        sherpa::SherpaOnnxOnlineStreamReset(m_recognizer, m_stream);
    }
    return result;
}

SttResult SpeechToTextAnalyzer::acceptPcm(const int16_t *samples, int count, int sampleRate)
{
    // Also the way out when renewStream() could not make a stream: the result is empty, with
    // neither end nor fault set.
    if (!m_recognizer || !m_stream || !samples || count <= 0 || sampleRate <= 0)
        return {};
    m_samples.resize(size_t(count));
    // Scales to -1 up to just under 1: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (int i = 0; i < count; ++i)
        m_samples[size_t(i)] = float(samples[i]) / 32768.0f;
    try {
        sherpa::SherpaOnnxOnlineStreamAcceptWaveform(m_stream, sampleRate, m_samples.data(), count);
        return readResult(false);
    } catch (...) {
        SttResult fault;
        fault.fault = true;
        fault.text = engineFaultText(std::current_exception());
        // The new stream knows nothing of earlier blocks, so the whole sentence in progress is
        // lost, not only this block.
        renewStream();
        return fault;
    }
}

SttResult SpeechToTextAnalyzer::finalize()
{
    if (!m_recognizer || !m_stream)
        return {};
    try {
        // Tells the engine that no more audio follows, so readResult() can decode the last frames
        // instead of leaving them waiting for later samples.
        sherpa::SherpaOnnxOnlineStreamInputFinished(m_stream);
        SttResult result = readResult(true);
        // A stream whose input was marked finished takes no more audio, even
        // after a reset: the next sentence gets a new stream.
        renewStream();
        return result;
    } catch (...) {
        SttResult fault;
        fault.fault = true;
        fault.text = engineFaultText(std::current_exception());
        renewStream();
        return fault;
    }
}

void SpeechToTextAnalyzer::renewStream()
{
    // A throwing decode leaves the stream's model state moved out: a reset
    // does not restore it (the next decode would crash), a new stream does.
    try {
        // If either call throws, the handler drops the pointer, so a destroyed stream is not used
        // or freed again. acceptPcm(), finalize() and reset() then return early.
        sherpa::SherpaOnnxDestroyOnlineStream(m_stream);
        m_stream = sherpa::SherpaOnnxCreateOnlineStream(m_recognizer);
    } catch (...) {
        m_stream = nullptr;
    }
    if (!m_stream)
        qWarning("SpeechToTextAnalyzer: SherpaOnnxCreateOnlineStream failed; recognition stopped");
}

void SpeechToTextAnalyzer::reset()
{
    if (!m_recognizer || !m_stream)
        return;
    try {
        sherpa::SherpaOnnxOnlineStreamReset(m_recognizer, m_stream);
    } catch (...) {
        qWarning("SpeechToTextAnalyzer: engine fault while resetting the stream: %s",
                 engineFaultText(std::current_exception()).constData());
    }
}

SttWorker::SttWorker(const SttConfig &config, std::shared_ptr<SttBacklog> backlog)
    : m_config(config), m_backlog(std::move(backlog))
{
}

SttWorker::~SttWorker()
{
    m_backlog->workerGone.store(true, std::memory_order_release);
}

void SttWorker::report(Result kind, const QString &text, bool ok)
{
    // Captured by value, since the lambda runs later on another thread, when the worker may be
    // gone. Only Initialized uses ok; only Partial and Final use text.
    m_backlog->report([kind, text, ok](QSpeechRecognizer &r) {
        switch (kind) {
        case Result::Initialized: emit r.ready(ok); break;
        case Result::Partial: emit r.partialTranscript(text); break;
        case Result::Final: emit r.finalTranscript(text); break;
        case Result::Lagging: emit r.recognitionLagging(); break;
        }
    });
}

void SttWorker::runCalls()
{
    m_backlog->runCalls(*this);
}

void SttWorker::initialize()
{
    if (m_analyzer)
        return;
    // Kept local until the model has loaded: a failed analyzer is destroyed here, and
    // m_initialized implies that m_analyzer is set.
    auto analyzer = std::make_unique<SpeechToTextAnalyzer>();
    if (initEngine(m_config.engineDir, [&] { return analyzer->init(m_config); },
                   "SpeechToTextAnalyzer::init: engine fault: ")) {
        m_analyzer = std::move(analyzer);
        m_initialized = true;
        qInfo("QSpeechRecognizer: STT model loaded and ready");
    } else {
        qWarning("QSpeechRecognizer: STT model init failed; recognition disabled (see SpeechToTextAnalyzer::init "
                 "warnings above)");
    }
    // Sent after a failure too, as ready(false).
    report(Result::Initialized, {}, m_initialized);
}

void SttWorker::onPcm(const QByteArray &pcm16, int sampleRate)
{
    // Comes before every early return, so each byte feedPcm() added is taken off again. Otherwise
    // the count would creep up until feeding stopped for good.
    m_backlog->pendingBytes.fetch_sub(pcm16.size(), std::memory_order_acq_rel);
    if (!m_initialized)
        return;
    // Reads and clears the flag in one step, so a drop noted meanwhile is not lost. However many
    // blocks were refused since the last check, one Lagging is reported, and the present block is
    // discarded too.
    if (m_backlog->overflow.exchange(0, std::memory_order_acq_rel)) {
        m_analyzer->reset();
        m_lastPartial.clear();
        qWarning("QSpeechRecognizer: PCM backlog exceeded high-water; dropped audio and reset the STT stream "
                 "(decode falling behind real-time)");
        report(Result::Lagging);
        return;
    }
    // The length is halved to count 16-bit samples, and an odd last byte is ignored: 641 bytes
    // give 320 samples.
    const SttResult result = m_analyzer->acceptPcm(reinterpret_cast<const int16_t *>(pcm16.constData()),
                                                   int(pcm16.size() / 2), sampleRate);
    if (result.fault) {
        // One warning per run of failing blocks; each is dropped.
        if (!m_inFaultBurst)
            qWarning("QSpeechRecognizer: engine fault while decoding (%s); STT stream reset, audio dropped",
                     result.text.constData());
        m_inFaultBurst = true;
        // The stream starts over from empty text, so the same words heard again must count as a
        // new partial.
        m_lastPartial.clear();
        return;
    }
    // A burst of faults ends when the engine produces something again.
    const QString text = QString::fromUtf8(result.text);
    if (result.end) {
        m_inFaultBurst = false;
        m_lastPartial.clear();
        // Sent even when the text is empty, unlike in onFinalize().
        report(Result::Final, text);
        return;
    }
    // The engine repeats the whole sentence after each block, so only a changed text is worth a
    // signal. After a clear, an empty text counts as unchanged and silence stays quiet.
    if (text != m_lastPartial) {
        m_inFaultBurst = false;
        m_lastPartial = text;
        report(Result::Partial, text);
    }
}

void SttWorker::onFinalize()
{
    // Stays empty without a model or after a fault, and then no final transcript is sent.
    QString text;
    if (m_initialized) {
        const SttResult result = m_analyzer->finalize();
        if (result.fault)
            qWarning("QSpeechRecognizer: engine fault while finishing the sentence (%s); STT stream reset",
                     result.text.constData());
        else
            text = QString::fromUtf8(result.text);
    }
    m_lastPartial.clear();
    if (!text.isEmpty())
        report(Result::Final, text);
}

void SttWorker::onReset()
{
    if (m_initialized)
        m_analyzer->reset();
    m_lastPartial.clear();
}

QSpeechRecognizer::QSpeechRecognizer(QObject *parent) : ISttEngine(parent)
{
    // Lets a SttConfig travel through queued connections between threads.
    qRegisterMetaType<SttConfig>();
}

QSpeechRecognizer::~QSpeechRecognizer()
{
    if (m_thread)
        m_backlog->stop(m_thread, kStopWaitMs, "QSpeechRecognizer: worker still busy after 2s; detached");
}

void QSpeechRecognizer::toWorker(std::function<void(SttWorker &)> call)
{
    m_backlog->toWorker(m_worker, std::move(call));
}

void QSpeechRecognizer::takeResults()
{
    m_backlog->takeResults(*this);
}

void QSpeechRecognizer::start(const SttConfig &config)
{
    if (m_worker)
        return;
    m_thread = new QThread; // no parent: it may outlive this engine
    m_worker = new SttWorker(config, m_backlog);
    m_worker->moveToThread(m_thread);
    // Set before the first call is handed over, so the ready() result has somewhere to go.
    m_backlog->setRecipient(this);
    // By name: no connection object of ours is made here and freed there.
    connect(m_thread, SIGNAL(finished()), m_worker, SLOT(deleteLater()));
    m_thread->start(QThread::LowPriority);
    // The first call in the queue, so the model is loaded before any PCM fed after start() is
    // looked at.
    toWorker([](SttWorker &w) { w.initialize(); });
}

void QSpeechRecognizer::feedPcm(const QByteArray &pcm16, int sampleRate)
{
    if (!m_worker)
        return;
    // Checked before adding, so one block may go past the limit: with 288000 bytes waiting, a
    // block of 3200 is still taken and makes 291200.
    if (m_backlog->pendingBytes.load(std::memory_order_acquire) <= kMaxPendingBytes) {
        m_backlog->pendingBytes.fetch_add(pcm16.size(), std::memory_order_acq_rel);
        toWorker([pcm16, sampleRate](SttWorker &w) { w.onPcm(pcm16, sampleRate); });
    } else {
        // The refused block is not counted; the worker learns of the gap at its next onPcm().
        m_backlog->overflow.store(1, std::memory_order_release);
    }
}

void QSpeechRecognizer::finalize()
{
    if (m_worker)
        toWorker([](SttWorker &w) { w.onFinalize(); });
}

void QSpeechRecognizer::reset()
{
    if (m_worker)
        toWorker([](SttWorker &w) { w.onReset(); });
}
