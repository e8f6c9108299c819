/*
 * Turns blocks of PCM into voice decisions without blocking the caller. feed checks and copies a
 * block, marks the analyzer busy and posts a job to one worker thread shared by the whole process;
 * the job mixes to mono, analyses 20 ms frames and posts the last decision back, which clears the
 * busy mark and emits voiceResult. Jobs hold their own references to the analyzer and the alive
 * flag, so an object can be destroyed while its job still runs.
 */
#include "qaudioanalyzer.h"

#include "vadbackend.h"
#include "videoplayer/threadhandoff.h"

#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

class VadThread final : public QThread {
public:
    // Set after the event loop ended: the waiter's acquire orders everything
    // the thread did before its objects are deleted (Qt's own ordering of
    // wait() is invisible to a thread checker).
    std::atomic<bool> done{false};

protected:
    void run() override
    {
        exec();
        done.store(true, std::memory_order_release);
    }
};

// One thread for all cells, kept until process exit.
struct VadWorker {
    VadThread* thread = new VadThread;
    QObject* context = new QObject;
    VadWorker()
    {
        thread->setObjectName(QStringLiteral("qaudio-vad-worker"));
        context->moveToThread(thread);
        thread->start(); // the creating thread's priority
    }
    ~VadWorker()
    {
        // The context lives on this thread, so the event loop must have ended and the thread been
        // joined before either object is deleted.
        thread->quit();
        thread->wait();
        (void)thread->done.load(std::memory_order_acquire);
        delete context;
        delete thread;
    }
};

VadWorker& worker()
{
    static VadWorker instance;
    return instance;
}

QAudioAnalyzer::BackendFactory& backendFactory()
{
    static QAudioAnalyzer::BackendFactory factory;
    return factory;
}

bool acceptedRate(int rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

} // namespace

QAudioAnalyzer::QAudioAnalyzer(QObject* parent) : QObject(parent), m_alive(std::make_shared<AliveFlag>()) {}

QAudioAnalyzer::~QAudioAnalyzer()
{
    {
        // Waits for a job that is just posting its result; a job that takes the mutex later finds
        // the flag false and drops its result.
        std::lock_guard lock(m_alive->mutex);
        m_alive->alive = false;
    }
    // A job still running holds its own references to the analyzer.
    m_analyzer.reset();
    m_alive.reset();
}

void QAudioAnalyzer::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

QThread* QAudioAnalyzer::workerThread()
{
    return worker().thread;
}

void QAudioAnalyzer::feed(const int16_t* data, size_t frames, int sampleRate, int channels)
{
    // Creation is tried once, on the first call whatever its arguments. If init fails, m_analyzer
    // stays null and every later block is ignored.
    if (!m_creationAttempted) {
        m_creationAttempted = true;
        std::unique_ptr<IVadBackend> backend =
            backendFactory() ? backendFactory()() : std::make_unique<WebRtcVadBackend>();
        auto analyzer = std::make_shared<VoiceActivityAnalyzer>(std::move(backend));
        if (analyzer->init())
            m_analyzer = std::move(analyzer);
    }
    if (!m_analyzer || m_busy || !data)
        return;
    if (!acceptedRate(sampleRate) || (channels != 1 && channels != 2) || frames < 1
        || frames > size_t(sampleRate)) {
        if (!m_warned) {
            m_warned = true;
            qWarning("QAudioAnalyzer::feed: rejecting out-of-bounds audio params (sampleRate=%d channels=%d frames=%zu)",
                     sampleRate, channels, frames);
        }
        return;
    }

    // The job runs after feed has returned, so it takes a copy and the caller may reuse its buffer
    // at once.
    auto samples = std::make_shared<std::vector<int16_t>>(data, data + frames * size_t(channels));
    m_busy = true;
    videoplayer::postTo(worker().context, [samples, analyzer = m_analyzer, alive = m_alive, sampleRate, channels,
                                           self = this] {
        std::vector<int16_t> mono;
        const std::vector<int16_t>* input = samples.get();
        if (channels == 2) {
            mono.resize(samples->size() / 2);
            for (size_t i = 0; i < mono.size(); ++i)
                mono[i] = int16_t((int((*samples)[2 * i]) + int((*samples)[2 * i + 1])) / 2);
            input = &mono;
        }
        // 20 ms frames; a tail shorter than a frame is dropped, not carried on.
        const size_t frameLength = size_t(sampleRate / 50);
        // The last whole frame decides for the block. At 16000 Hz a frame is 320 samples, so 1000
        // samples give three frames and the final 40 are dropped. A block shorter than one frame
        // still posts a default result, because that post is what clears m_busy.
        VadResult result;
        for (size_t at = 0; at + frameLength <= input->size(); at += frameLength)
            result = analyzer->analyze(AudioFrame{input->data() + at, frameLength, sampleRate, 1});

        // The lock is held across the post, so the destructor cannot run between the check and the
        // hand-off.
        std::lock_guard lock(alive->mutex);
        if (alive->alive) {
            videoplayer::postTo(self, [self, result] {
                self->m_busy = false;
                emit self->voiceResult(result.voice, result.tsMs);
            });
        }
    });
}
