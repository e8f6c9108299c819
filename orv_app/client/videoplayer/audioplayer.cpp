#include "videoplayer/audioplayer.h"

#include "videoplayer/threadhandoff.h"

#include "audiosink/retiredsink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QDebug>
#include <QMediaDevices>
#include <QTimer>

#include <utility>

namespace {

QAudioFormat::SampleFormat sampleFormatFor(unsigned bits)
{
    switch (bits) {
    case 8: return QAudioFormat::UInt8;
    case 16: return QAudioFormat::Int16;
    case 32: return QAudioFormat::Int32;
    default: return QAudioFormat::Unknown;
    }
}

int bytesPerSample(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return 1;
    case QAudioFormat::Int16: return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float: return 4;
    default: return 0;
    }
}

} // namespace

AudioPlayer::AudioPlayer()
{
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &AudioPlayer::onAudioOutputsChanged);
}

// A QAudioSink's destructor runs the thread's event loop (processEvents) while
// its stream drains. Deleted from inside one of our slots, that nested loop
// can deliver this player's own pending deletion (a deleteLater posted from
// another thread is allowed in any nested loop), whose child deletion then
// destroys the sink a second time. So sinks are not our children and are
// never deleted while our code is on the stack: a sink is stopped and left
// to the event loop. The mutex is never held across sink calls that report
// state either. Nor is a sink deleted on the spot: PulseAudio may still
// call it (see orv::platform::retireSink).
void AudioPlayer::retireSink(QAudioSink* sink)
{
    if (!sink)
        return;
    disconnect(sink, nullptr, this, nullptr);
    orv::platform::retireSink(sink);
}

AudioPlayer::~AudioPlayer()
{
    {
        QMutexLocker lock(&m_mutex);
        m_volume = 0;
        m_pending.clear();
    }
    releaseAudioOutput();
}

void AudioPlayer::retireReplacedSinks()
{
    QList<QAudioSink*> replaced;
    {
        QMutexLocker lock(&m_mutex);
        replaced.swap(m_replaced);
    }
    for (QAudioSink* sink : replaced)
        retireSink(sink);
}

void AudioPlayer::push(const char* data, int size, unsigned sampleRate, unsigned channels, unsigned sampleBits)
{
    if (!data || size <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    if (m_sink && sampleRate == m_sinkRate && channels == m_sinkChannels && sampleBits == m_sinkBits &&
        !m_deviceLost.load()) {
        m_pending.append(data, size);
        // Two seconds at most: a sink that stopped draining (silenced, or
        // its device stalled) must not make the queue grow without end.
        const qsizetype cap = qsizetype(m_bufferBytes > 0 ? m_bufferBytes : 1 << 20) * 2;
        if (m_pending.size() > cap)
            m_pending.remove(0, m_pending.size() - cap);
        lock.unlock();
        videoplayer::postTo(this, [this] { onAudioNotify(); });
        return;
    }
    // The sink lives on the audio thread: it is retired there.
    if (m_sink)
        m_replaced.append(m_sink);
    m_sink = nullptr;
    m_outputDevice = nullptr;
    m_deviceLost = false;
    const double vol = m_volume;
    lock.unlock();
    videoplayer::postTo(this, [this, vol, sampleRate, channels, sampleBits] {
        createAudioOutput(vol, sampleRate, channels, sampleBits);
    });
}

void AudioPlayer::createAudioOutput(double vol, unsigned sampleRate, unsigned channel, unsigned sampleSize)
{
    retireReplacedSinks();
    QMutexLocker lock(&m_mutex);
    m_volume = vol;
    if (m_sink)
        return;
    QAudioFormat format;
    format.setSampleRate(int(sampleRate));
    format.setChannelCount(int(channel));
    format.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    format.setSampleFormat(sampleFormatFor(sampleSize));
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    m_deviceId = device.id();
    m_deviceLost = false;
    qDebug() << "audio output format" << format;
    if (!device.isFormatSupported(format)) {
        qWarning() << "Raw audio format not supported by backend, can't play audio.";
        lock.unlock();
        emit audioError();
        return;
    }
    // No parent (see retireSink): Qt gives the sink's backend object the same
    // parent, so a parented sink could not outlive this object safely.
    m_sink = new QAudioSink(device, format);
    m_sink->setVolume(m_volume);
    m_bufferBytes = bytesPerSample(format.sampleFormat()) * int(sampleRate) * int(channel);
    m_sink->setBufferSize(m_bufferBytes);
    m_sinkRate = sampleRate;
    m_sinkChannels = channel;
    m_sinkBits = sampleSize;
    // Queued: the sink reports state changes from inside start() and reset(),
    // which run with the mutex held.
    connect(m_sink, &QAudioSink::stateChanged, this, &AudioPlayer::handleAudioOutputStateChanged, Qt::QueuedConnection);
    if (!m_feedTimer) {
        m_feedTimer = new QTimer(this);
        m_feedTimer->setInterval(20);
        connect(m_feedTimer, &QTimer::timeout, this, &AudioPlayer::onAudioNotify);
    }
    m_pending.clear();
    m_lastBytesFree = -1;
    m_outputDevice = m_sink->start();
    m_feedTimer->start();
}

void AudioPlayer::onAudioNotify()
{
    QMutexLocker lock(&m_mutex);
    if (!m_sink || !m_outputDevice || m_sink->state() == QAudio::StoppedState || !m_outputDevice->isWritable())
        return;
    const qsizetype free = m_sink->bytesFree();
    const qsizetype n = std::min<qsizetype>(free, m_pending.size());
    const qsizetype threshold = m_sink->bufferSize() > 0 ? m_sink->bufferSize() / 4 : 1024;
    // A sink that waits for its pre-buffer (at start, after an underrun)
    // plays nothing, so its free space stops growing; if that space is
    // below the threshold the quarter rule alone would never fill it and
    // the output would stay silent. A free space unchanged since the last
    // tick, which pending can fill, is topped up.
    const bool stalled = free > 0 && free == m_lastBytesFree && m_pending.size() >= free;
    m_lastBytesFree = free;
    if (n <= threshold && !stalled)
        return;
    const qint64 written = m_outputDevice->write(m_pending.constData(), n);
    if (written > 0) {
        m_pending.remove(0, written);
        m_lastBytesFree = free - written;
    }
}

void AudioPlayer::setEnabled(bool enable, double vol)
{
    QMutexLocker lock(&m_mutex);
    m_volume = vol;
    if (enable) {
        if (m_sink) {
            m_sink->setVolume(vol);
            m_sink->setBufferSize(m_bufferBytes);
            m_lastBytesFree = -1;
            m_outputDevice = m_sink->start();
        }
        return;
    }
    m_pending.clear();
    // Resetting the sink deletes the push device it handed out, and its
    // state is no guard for it: a drain the sink's PulseAudio thread began
    // before the reset can finish after it and report the sink idle again.
    // The device is forgotten here; enabling starts a new one.
    m_outputDevice = nullptr;
    QAudioSink* sink = m_sink;
    lock.unlock();
    if (sink)
        sink->reset();
}

void AudioPlayer::releaseAudioOutput()
{
    QMutexLocker lock(&m_mutex);
    if (m_feedTimer)
        m_feedTimer->stop();
    m_outputDevice = nullptr;
    QAudioSink* sink = std::exchange(m_sink, nullptr);
    m_deviceLost = false;
    lock.unlock();
    retireSink(sink);
    retireReplacedSinks();
}

void AudioPlayer::handleAudioOutputStateChanged(QAudio::State state)
{
    QMutexLocker lock(&m_mutex);
    // A report from a sink already replaced says nothing about the current one.
    if (!m_sink || sender() != m_sink)
        return;
    if (state == QAudio::ActiveState) {
        m_sink->setVolume(m_volume);
        return;
    }
    if (state != QAudio::StoppedState || m_sink->error() == QAudio::NoError)
        return;
    qWarning() << "Audio play error" << m_sink->error();
    bool present = false;
    if (!m_deviceId.isEmpty())
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            present = present || device.id() == m_deviceId;
    if (present) {
        lock.unlock();
        emit audioError();
        return;
    }
    qInfo() << "Audio: output device disappeared, reopening on the new default";
    m_deviceLost = true;
    lock.unlock();
    emit audioOutputDeviceChanged();
}

void AudioPlayer::onAudioOutputsChanged()
{
    QMutexLocker lock(&m_mutex);
    if (m_deviceId.isEmpty())
        return;
    const QAudioDevice current = QMediaDevices::defaultAudioOutput();
    if (current.id() == m_deviceId)
        return;
    qInfo() << "Audio: default output device changed, reopening the sink on" << current.description();
    m_deviceId.clear();
    lock.unlock();
    releaseAudioOutput();
    emit audioOutputDeviceChanged();
}

bool AudioPlayer::hasSink() const
{
    QMutexLocker lock(&m_mutex);
    return m_sink != nullptr;
}

int AudioPlayer::pendingBytes() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

int AudioPlayer::bufferBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bufferBytes;
}

double AudioPlayer::volume() const
{
    QMutexLocker lock(&m_mutex);
    return m_volume;
}
