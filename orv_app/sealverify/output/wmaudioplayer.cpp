#include "wmaudioplayer.h"

#include "audiosink/retiredsink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QDebug>
#include <QIODevice>
#include <QMediaDevices>

WMAudioPlayer::WMAudioPlayer() : m_devices(new QMediaDevices(this))
{
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &WMAudioPlayer::onAudioOutputsChanged);
}

WMAudioPlayer::~WMAudioPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_volume = 0;
        m_pending.clear();
        if (m_sink)
            m_sink->reset();
    }
    releaseAudioOutput();
}

QAudioFormat::SampleFormat WMAudioPlayer::sampleFormatFor(unsigned sampleSize)
{
    switch (sampleSize) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}

int WMAudioPlayer::bytesPerSample(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return 1;
    case QAudioFormat::Int16:
        return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        return 4;
    default:
        return 0;
    }
}

bool WMAudioPlayer::hasSink() const
{
    std::lock_guard lock(m_mutex);
    return m_sink != nullptr;
}

int WMAudioPlayer::pendingBytes() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

int WMAudioPlayer::bufferSize() const
{
    std::lock_guard lock(m_mutex);
    return m_bufferSize;
}

double WMAudioPlayer::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

void WMAudioPlayer::createAudioOutput(double vol, uint sampleRate, uint channel, uint sampleSize)
{
    bool refused = false;
    {
        std::lock_guard lock(m_mutex);
        m_volume = vol;
        if (m_sink)
            return;
        QAudioFormat format;
        format.setSampleRate(int(sampleRate));
        format.setChannelCount(int(channel));
        format.setSampleFormat(sampleFormatFor(sampleSize));
        qDebug() << format;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        m_deviceId = device.id();
        m_reopenPending.store(false);
        if (!device.isFormatSupported(format)) {
            qWarning() << "Raw audio format not supported by backend, can't play audio.";
            refused = true;
        } else {
            // No parent: a sink outlives its player for a while once retired
            // (see retireSink), and Qt hands the parent on to its backend.
            m_sink = new QAudioSink(device, format);
            m_sink->moveToThread(thread());
            m_sink->setVolume(m_volume);
            m_bufferSize = bytesPerSample(format.sampleFormat()) * format.sampleRate() * format.channelCount();
            m_sink->setBufferSize(m_bufferSize);
            // Queued: the sink reports from inside calls made under the lock
            // (start, write, reset), and the handler takes it.
            connect(m_sink, &QAudioSink::stateChanged, this, &WMAudioPlayer::handleAudioOutputStateChanged,
                    Qt::QueuedConnection);
            m_device = m_sink->start();
            m_dropReported = false;
        }
    }
    if (refused)
        emit audioError();
}

bool WMAudioPlayer::writeAudioData(bool formatChanged, const char* data, int length)
{
    std::lock_guard lock(m_mutex);
    if (!m_sink) {
        m_reopenPending.store(false);
        return false;
    }
    if (formatChanged || m_reopenPending.exchange(false)) {
        // Retired on the GUI thread, where it lives; its reports stop now.
        QAudioSink* sink = m_sink;
        disconnect(sink, nullptr, this, nullptr);
        QMetaObject::invokeMethod(sink, [sink] { orv::platform::retireSink(sink); }, Qt::QueuedConnection);
        m_sink = nullptr;
        m_device = nullptr;
        m_reopenPending.store(false);
        return false;
    }
    if (data && length > 0)
        m_pending.append(data, length);
    feedLocked();
    // Nothing taken while the sink is stalled: keep the newest two seconds.
    const qsizetype cap = qsizetype(m_bufferSize) * 2;
    if (cap > 0 && m_pending.size() > cap) {
        if (!m_dropReported) {
            qWarning() << "Audio: the output takes no data, dropping the oldest pending audio beyond" << cap
                       << "bytes";
            m_dropReported = true;
        }
        m_pending.remove(0, m_pending.size() - cap);
    }
    return true;
}

void WMAudioPlayer::feedLocked()
{
    if (!m_sink || !m_device || m_sink->state() == QAudio::StoppedState || !m_device->isWritable())
        return;
    // Whole frames only: PulseAudio refuses a write that splits one, and its
    // free space is not always a multiple of the frame.
    const qsizetype frame = std::max(1, m_sink->format().bytesPerFrame());
    const qsizetype free = m_sink->bytesFree() / frame * frame;
    const qsizetype n = std::min<qsizetype>(free, m_pending.size() / frame * frame);
    const qsizetype sinkBuffer = sinkBufferSize(*m_sink);
    const qsizetype threshold = sinkBuffer > 0 ? sinkBuffer / 4 : 1024;
    // Small writes wait for more data, except the one that fills the sink:
    // a PulseAudio stream starts playing only once its buffer is full, and
    // a last gap below the threshold would otherwise keep it silent.
    if (n <= 0 || (n <= threshold && n < free))
        return;
    const qint64 written = m_device->write(m_pending.constData(), n);
    if (written > 0)
        m_pending.remove(0, qsizetype(written));
}

qsizetype WMAudioPlayer::sinkBufferSize(const QAudioSink& sink) const
{
    return sink.bufferSize();
}

void WMAudioPlayer::onAudioNotify()
{
    std::lock_guard lock(m_mutex);
    feedLocked();
}

void WMAudioPlayer::setEnabled(bool enable, double vol)
{
    std::lock_guard lock(m_mutex);
    m_volume = vol;
    if (enable) {
        if (m_sink) {
            m_sink->setVolume(m_volume);
            m_sink->setBufferSize(m_bufferSize);
            m_sink->stop();
            m_device = m_sink->start();
        }
    } else {
        m_pending.clear();
        // Resetting the sink deletes the push device it handed out: nothing
        // is written until enabling starts a new one.
        m_device = nullptr;
        if (m_sink)
            m_sink->reset();
    }
}

void WMAudioPlayer::setVolume(double volume)
{
    std::lock_guard lock(m_mutex);
    m_volume = volume;
    if (m_sink)
        m_sink->setVolume(volume);
}

void WMAudioPlayer::handleAudioOutputStateChanged(QAudio::State state)
{
    auto* sink = qobject_cast<QAudioSink*>(sender());
    if (!sink)
        return;
    if (state == QAudio::ActiveState) {
        sink->setVolume(volume());
        return;
    }
    if (state == QAudio::StoppedState)
        onSinkStopped(sink->error());
}

void WMAudioPlayer::onSinkStopped(QAudio::Error error)
{
    if (error == QAudio::NoError)
        return;
    qWarning() << "Audio play error" << error;
    QByteArray id;
    {
        std::lock_guard lock(m_mutex);
        id = m_deviceId;
    }
    bool listed = false;
    if (!id.isEmpty())
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            listed = listed || device.id() == id;
    if (listed) {
        emit audioError();
        return;
    }
    qInfo() << "Audio: output device disappeared, reopening on the new default";
    m_reopenPending.store(true);
    emit audioOutputDeviceChanged();
}

void WMAudioPlayer::onAudioOutputsChanged()
{
    {
        std::lock_guard lock(m_mutex);
        const QAudioDevice current = QMediaDevices::defaultAudioOutput();
        if (m_deviceId.isEmpty() || m_deviceId == current.id())
            return;
        qInfo() << "Audio: default output device changed, reopening the sink on" << current.description();
        m_deviceId.clear();
    }
    releaseAudioOutput();
    emit audioOutputDeviceChanged();
}

void WMAudioPlayer::releaseAudioOutput()
{
    QAudioSink* sink = nullptr;
    {
        std::lock_guard lock(m_mutex);
        sink = m_sink;
        m_sink = nullptr;
        m_device = nullptr;
        m_reopenPending.store(false);
    }
    // Retired outside the lock: stopping it reports a state change, whose
    // handler reads the volume under the lock. Not deleted at once: see
    // retireSink.
    if (sink) {
        disconnect(sink, nullptr, this, nullptr);
        orv::platform::retireSink(sink);
    }
}
