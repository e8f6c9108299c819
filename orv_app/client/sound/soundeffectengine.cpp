/*
 * Plays sounds on a worker thread for voices that the engine hands out. A caller changes the
 * shared request table under its mutex and then calls wakeVoice, which posts the voice number;
 * processVoice compares the request with the open output and opens, adjusts or closes it.
 * Generations tie both sides together: an output carries the generation it was opened for, and an
 * end reported for another one is ignored by the worker and by onVoiceEnded. Outputs, parsed clips
 * and the pause after a failed open belong to the worker's thread and need no lock.
 */
#include "sound/soundeffectengine.h"

#include "sound/loopingpcmdevice.h"
#include "sound/zoltsoundeffect.h"

#include "audiosink/retiredsink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {

int bitsOf(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8: return 8;
    case QAudioFormat::Int16: return 16;
    case QAudioFormat::Int32:
    case QAudioFormat::Float: return 32;
    default: return 0;
    }
}

QString formatText(const QAudioFormat& f)
{
    return QStringLiteral("%1 Hz/%2 ch/%3 bit").arg(f.sampleRate()).arg(f.channelCount()).arg(bitsOf(f.sampleFormat()));
}

// Bounds how often one processVoice call follows a request that keeps changing while outputs open.
// Nothing is lost at the limit, because a wakeVoice made meanwhile has queued another call.
constexpr int kMaxPasses = 4;
constexpr int kTrailingSilenceMs = 300;
// How long after its plays a finite sound's output may take to report its
// own end before the end timer closes it.
std::atomic<qint64> g_endSlackMs{SoundEffectWorker::kEndSlackMs};

} // namespace

// ---- worker ----

SoundEffectWorker::SoundEffectWorker(std::shared_ptr<VoiceRequests> requests, QObject* parent)
    : QObject(parent), m_requests(std::move(requests))
{
}

SoundEffectWorker::~SoundEffectWorker()
{
    // The thread's loop has ended: no grace can run, the sinks go now.
    for (const ActiveOutput& output : std::as_const(m_outputs)) {
        // Disconnected before stop(), so that the state change does not call back into the worker
        // during the loop. The PCM devices are children of the worker and are deleted after this
        // body, so they outlive the sinks that read them.
        output.sink->disconnect(this);
        output.sink->stop();
        delete output.sink;
    }
}

// Both outcomes are remembered by path for the worker's lifetime. A file replaced on disk keeps
// playing its first content, and a path that failed is warned about once.
std::shared_ptr<WavClip> SoundEffectWorker::loadClip(const QString& path)
{
    if (auto it = m_clips.constFind(path); it != m_clips.constEnd())
        return it.value();
    if (m_unusable.contains(path))
        return {};
    QString message;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    } else {
        auto clip = std::make_shared<WavClip>();
        if (parseWav(file.readAll(), clip.get(), &message)) {
            m_clips.insert(path, clip);
            return clip;
        }
    }
    qWarning().noquote() << "[ZoltSoundEffect] cannot use" << path << "-" << message;
    m_unusable.insert(path);
    return {};
}

// Brings the voice's output in line with its latest request, whatever led to the call. It can
// therefore run at any time and more than once for the same request.
void SoundEffectWorker::processVoice(int voice)
{
    VoiceRequest request;
    bool exists = false;
    {
        QMutexLocker lock(&m_requests->mutex);
        // Cleared under the same lock that copies the request. A change made after this finds the
        // voice not pending and queues a new call; clearing it after the copy, outside the lock,
        // could lose that change.
        m_requests->pending.remove(voice);
        if (auto it = m_requests->requests.constFind(voice); it != m_requests->requests.constEnd()) {
            request = it.value();
            exists = true;
        }
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (!exists) {
            closeVoice(voice, QStringLiteral("released"));
            m_finished.remove(voice);
            return;
        }
        if (!request.active) {
            if (m_outputs.contains(voice))
                closeVoice(voice, QStringLiteral("stopped"));
            return;
        }
        if (auto it = m_outputs.find(voice); it != m_outputs.end()) {
            // For an unchanged generation just the volume is applied, so a new path or loop count
            // takes effect only together with a new generation.
            if (it->generation == request.generation) {
                it->sink->setVolume(float(request.volume));
                return;
            }
            closeVoice(voice, QStringLiteral("restarted"));
        }
        // The request can still be active here, as the engine handles voiceEnded later. Without
        // this check a volume change in that gap would play the sound again.
        if (auto it = m_finished.constFind(voice); it != m_finished.constEnd() && it.value() == request.generation)
            return; // that sound already ended
        if (m_paused) {
            // A sound asked for during the pause is reported as ended at once, so its voice is not
            // left active without an output.
            if (!m_pauseDeadline.hasExpired()) {
                ++m_skipped;
                finishVoice(voice, request.generation);
                return;
            }
            resumeOpens(QStringLiteral("pause over"));
        }
        if (!openVoice(voice, request)) {
            finishVoice(voice, request.generation);
            return;
        }
        // The mutex was free while the device opened, so the request is read again. If it was
        // removed, stopped or restarted meanwhile, the next pass closes the output just opened.
        QMutexLocker lock(&m_requests->mutex);
        auto it = m_requests->requests.constFind(voice);
        if (it != m_requests->requests.constEnd() && it->active && it->generation == request.generation) {
            const double volume = it->volume;
            lock.unlock();
            m_outputs[voice].sink->setVolume(float(volume));
            return;
        }
        // The request changed while the device was opening.
        exists = it != m_requests->requests.constEnd();
        if (exists)
            request = it.value();
    }
}

bool SoundEffectWorker::openVoice(int voice, const VoiceRequest& request)
{
    const std::shared_ptr<WavClip> clip = loadClip(request.path);
    if (!clip)
        return false;
    const QString name = QFileInfo(request.path).fileName();
    if (!m_devices) {
        m_devices = new QMediaDevices(this);
        connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &SoundEffectWorker::onAudioOutputsChanged);
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const QByteArray deviceId = device.id();
    if (device.isNull()) {
        qWarning().noquote() << "[ZoltSoundEffect] open" << name << "failed: no audio output device; no opens for"
                             << kPauseMs / 1000 << "s";
        suspend(deviceId);
        return false;
    }
    // An unsupported format concerns this clip alone, so unlike a missing device or a failed start
    // it does not suspend other opens.
    if (!device.isFormatSupported(clip->format)) {
        qWarning().noquote() << "[ZoltSoundEffect] open" << name << "failed:" << formatText(clip->format)
                             << "is not supported by" << device.description();
        return false;
    }
    const bool endless = request.loops == ZoltSoundEffect::Infinite;
    // A finite loop count below 1 still plays once; a count of 3 becomes the first play and two
    // extra loops.
    const int plays = std::max(request.loops, 1);
    const char fill = clip->format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    // bytesForDuration takes microseconds, hence the factor 1000. At 48000 Hz, two channels and 16
    // bits, 300 ms of silence is 57600 bytes.
    auto* pcm = new LoopingPcmDevice(clip->pcm, endless, endless ? 0 : plays - 1,
                                     endless ? 0 : clip->format.bytesForDuration(kTrailingSilenceMs * 1000), fill, this);
    pcm->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // No parent: a closed voice's sink outlives it for a while (see
    // retireSink), and Qt hands the parent on to the sink's backend.
    auto* sink = new QAudioSink(device, clip->format);
    sink->setVolume(float(request.volume));
    QElapsedTimer timer;
    timer.start();
    sink->start(pcm);
    const qint64 ms = timer.elapsed();
    if (sink->error() == QAudio::NoError && sink->state() != QAudio::StoppedState) {
        if (ms <= 1000)
            qDebug().noquote() << "[ZoltSoundEffect] open" << name << "on" << device.description()
                               << formatText(clip->format) << "in" << ms << "ms";
        else
            qWarning().noquote() << "[ZoltSoundEffect] open" << name << "on" << device.description()
                                 << formatText(clip->format) << "took" << ms << "ms";
        const quint64 generation = request.generation;
        connect(sink, &QAudioSink::stateChanged, this,
                [this, voice, generation](QAudio::State state) { onSinkStateChanged(voice, generation, state); });
        m_outputs.insert(voice, ActiveOutput{sink, pcm, name, generation, deviceId});
        if (!endless) {
            // Two plays of a 1500 ms clip with the default slack wait 2 * 1500 + 2300 = 5300 ms. A
            // negative slack is floored at 0, and the upper limit keeps the cast to int in range.
            // The timer is not cancelled on close; onEndTimeout ignores it when the voice has no
            // output or one of another generation.
            const qint64 wait = std::min<qint64>(std::max<qint64>(qint64(plays) * clip->durationMs + g_endSlackMs.load(), 0), INT_MAX);
            QTimer::singleShot(int(wait), this, [this, voice, generation] { onEndTimeout(voice, generation); });
        }
        return true;
    }
    qWarning().nospace().noquote() << "[ZoltSoundEffect] open " << name << " failed after " << ms
                                   << " ms: " << sink->error() << " (device \"" << device.description()
                                   << "\"); no opens for " << kPauseMs / 1000 << " s";
    sink->deleteLater();
    pcm->deleteLater();
    suspend(deviceId);
    return false;
}

// Opening a broken output can block for a long time, so further requests are skipped for a while
// instead of each trying again. The device id lets onAudioOutputsChanged lift the pause early when
// another default device appears.
void SoundEffectWorker::suspend(const QByteArray& deviceId)
{
    m_paused = true;
    m_pauseDeadline = QDeadlineTimer(kPauseMs, Qt::CoarseTimer);
    m_pausedDeviceId = deviceId;
}

void SoundEffectWorker::resumeOpens(const QString& reason)
{
    m_paused = false;
    if (m_skipped > 0)
        qInfo().nospace().noquote() << "[ZoltSoundEffect] skipped " << m_skipped
                                    << " requests while no output could be opened (" << reason << ")";
    m_skipped = 0;
}

// Closes without reporting an end; where the sound itself is over, the caller follows with
// finishVoice. The entry is copied and erased first, so a state change caused by stopping the sink
// finds no output to act on.
void SoundEffectWorker::closeVoice(int voice, const QString& reason)
{
    auto it = m_outputs.find(voice);
    if (it == m_outputs.end())
        return;
    const ActiveOutput output = it.value();
    m_outputs.erase(it);
    output.sink->disconnect(this);
    // Stopped now and no longer the worker's child; deleted once PulseAudio
    // can no longer call it (see orv::platform::retireSink). The stopped
    // sink reads nothing more from its device.
    orv::platform::retireSink(output.sink);
    delete output.device;
    qDebug().nospace().noquote() << "[ZoltSoundEffect] close " << output.name << " (" << reason << ")";
}

void SoundEffectWorker::finishVoice(int voice, quint64 generation)
{
    // Recorded before the signal, so that processVoice already knows the sound is over whenever
    // the engine reacts.
    m_finished[voice] = generation;
    emit voiceEnded(voice, generation);
}

void SoundEffectWorker::onSinkStateChanged(int voice, quint64 generation, QAudio::State state)
{
    auto it = m_outputs.constFind(voice);
    if (it == m_outputs.constEnd() || it->generation != generation)
        return;
    QString reason;
    if (state == QAudio::IdleState) {
        // A sink also goes idle when it briefly gets no data. An endless device never reports its
        // end, so an endless sound is not closed here.
        if (!it->device->atEnd())
            return; // ran dry for a moment
        reason = QStringLiteral("ended");
    } else if (state == QAudio::StoppedState && it->sink->error() != QAudio::NoError) {
        qWarning().noquote() << "[ZoltSoundEffect]" << it->name << "output error" << it->sink->error()
                             << "while playing";
        reason = QStringLiteral("output error");
    } else {
        return;
    }
    closeVoice(voice, reason);
    finishVoice(voice, generation);
}

// Affects sounds opened after the call; timers already running keep their wait.
void SoundEffectWorker::setEndSlackMs(qint64 ms)
{
    g_endSlackMs = ms;
}

void SoundEffectWorker::onEndTimeout(int voice, quint64 generation)
{
    auto it = m_outputs.constFind(voice);
    if (it == m_outputs.constEnd() || it->generation != generation)
        return;
    qDebug().noquote() << "[ZoltSoundEffect]" << it->name << "did not report its end";
    closeVoice(voice, QStringLiteral("end timeout"));
    finishVoice(voice, generation);
}

void SoundEffectWorker::onAudioOutputsChanged()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (m_paused && device.id() != m_pausedDeviceId) {
        qInfo().noquote() << "[ZoltSoundEffect] default output is now" << device.description()
                          << "- opening outputs again";
        resumeOpens(QStringLiteral("default output changed"));
    }
    // The voices are collected first because closeVoice erases from m_outputs, which would
    // invalidate the iterator. processVoice then opens them on the new device, from the start of
    // the clip.
    QList<int> moved;
    for (auto it = m_outputs.constBegin(); it != m_outputs.constEnd(); ++it)
        if (it->deviceId != device.id())
            moved.append(it.key());
    for (int voice : moved) {
        closeVoice(voice, QStringLiteral("default output changed"));
        processVoice(voice);
    }
}

void SoundEffectWorker::exitStep()
{
    const QList<int> voices = m_outputs.keys();
    for (int voice : voices)
        closeVoice(voice, QStringLiteral("exit"));
    if (m_paused)
        resumeOpens(QStringLiteral("exit"));
}

// ---- engine ----

SoundEffectEngine::SoundEffectEngine() : m_requests(std::make_shared<VoiceRequests>()) {}

SoundEffectEngine::~SoundEffectEngine()
{
    // Destroying a QThread that is still running aborts the program, so an unfinished one is left
    // alone.
    if (m_workerThread && m_workerThread->isFinished())
        delete m_workerThread;
}

SoundEffectEngine& SoundEffectEngine::instance()
{
    static SoundEffectEngine engine;
    return engine;
}

int SoundEffectEngine::registerVoice(ZoltSoundEffect* effect)
{
    // Ids are not reused, so a call or end report still queued for a released voice cannot reach a
    // newer one.
    const int id = m_nextVoiceId++;
    m_effects.insert(id, effect);
    return id;
}

void SoundEffectEngine::releaseVoice(int voice)
{
    m_effects.remove(voice);
    bool removed = false;
    {
        QMutexLocker lock(&m_requests->mutex);
        removed = m_requests->requests.remove(voice) > 0;
    }
    // Called after the lock is released, because wakeVoice takes the same non-recursive mutex. The
    // worker finds no request for the voice and closes its output.
    if (removed && m_worker)
        wakeVoice(voice);
}

void SoundEffectEngine::wakeVoice(int voice)
{
    if (m_shuttingDown)
        return;
    if (!m_worker) {
        m_workerThread = new QThread;
        m_workerThread->setObjectName(QStringLiteral("SoundEffect"));
        // Created without a parent, since moveToThread refuses an object that has one. It is
        // deleted through the thread's finished signal instead.
        m_worker = new SoundEffectWorker(m_requests);
        m_worker->moveToThread(m_workerThread);
        connect(m_workerThread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_worker, &SoundEffectWorker::voiceEnded, this, &SoundEffectEngine::onVoiceEnded,
                Qt::QueuedConnection);
        m_workerThread->start(QThread::InheritPriority);
        qDebug() << "[ZoltSoundEffect] worker thread started";
    }
    {
        QMutexLocker lock(&m_requests->mutex);
        // Ten volume changes made before the worker gets to the voice lead to a single queued
        // call.
        if (m_requests->pending.contains(voice))
            return; // the worker reads the latest request when it gets there
        m_requests->pending.insert(voice);
    }
    SoundEffectWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, voice] { worker->processVoice(voice); }, Qt::QueuedConnection);
}

void SoundEffectEngine::onVoiceEnded(int voice, quint64 generation)
{
    {
        QMutexLocker lock(&m_requests->mutex);
        auto it = m_requests->requests.find(voice);
        // A sound restarted while its end report was on the way has a newer generation and stays
        // active.
        if (it == m_requests->requests.end() || !it->active || it->generation != generation)
            return;
        it->active = false;
    }
    // Done outside the lock, since an effect that reacts by writing a new request needs the mutex.
    // The stored QPointer is null if the effect has been destroyed.
    if (ZoltSoundEffect* effect = m_effects.value(voice))
        effect->setPlayingFromEngine(false);
}

void SoundEffectEngine::shutdown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    if (!m_workerThread)
        return;
    {
        QMutexLocker lock(&m_requests->mutex);
        for (auto it = m_requests->requests.begin(); it != m_requests->requests.end(); ++it) {
            if (it->active) {
                it->active = false;
                // The new generation makes end reports still on their way count as outdated. A
                // worker in the middle of an open sees the inactive request when it reads again
                // and closes that output.
                it->generation = m_requests->nextGeneration++;
            }
        }
    }
    SoundEffectWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->exitStep(); }, Qt::QueuedConnection);
    // Queued behind the exit step: quitting the loop directly would drop the
    // step still waiting in the worker's queue.
    QMetaObject::invokeMethod(worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    // The wait ends early once the loop has quit. On a timeout the thread object is deliberately
    // not deleted, as it is still running.
    if (m_workerThread->wait(kExitWaitMs)) {
        delete m_workerThread;
    } else {
        qWarning() << "[ZoltSoundEffect] worker still busy at exit (an output is still opening), not waiting";
    }
    m_worker = nullptr;
    m_workerThread = nullptr;
}
