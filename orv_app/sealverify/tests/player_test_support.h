// The file player's test doubles: a video port and an audio output that
// record what the player hands them, on which thread, and a wait helper.
#pragma once

#include "fileplayer/outputports.h"

#include <zplayer/sampleinterfaces.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <set>

namespace playertest {

// Spins the event loop until `done` or `ms` elapse.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The video item as a port: keeps the latest picture (with a reference of
// its own, as the item does) and counts what arrived.
class RecordingOutput : public QObject, public VideoOutputPort {
    Q_OBJECT
    Q_INTERFACES(VideoOutputPort)
public:
    ~RecordingOutput() override { releaseMediaSample(); }
    void uploadSample(zplayer::IQMediaSample* sample) override
    {
        const zplayer::VideoSampleInfo* info = sample->GetFrameInfo();
        QMutexLocker lock(&mutex);
        sample->AddRef();
        if (held)
            held->Release();
        held = sample;
        formats.insert(info->mediaType);
        if (uploads == 0)
            firstTime = info->timestamp;
        onGuiThread |= QThread::currentThread() == thread();
        ++uploads;
    }
    void releaseMediaSample() override
    {
        QMutexLocker lock(&mutex);
        if (held)
            held->Release();
        held = nullptr;
        ++releases;
    }
    void clearVideoSource() override { ++sourceClears; }
    void notifyHasVideoChanged() override { ++hasVideoNotices; }
    int downScale() const override { return scale; }

    QMutex mutex;
    zplayer::IQMediaSample* held = nullptr; // guarded by mutex
    std::set<int32_t> formats;              // guarded by mutex
    bool onGuiThread = false;               // guarded by mutex
    int64_t firstTime = -1;                 // guarded by mutex; of the first picture
    std::atomic<int> uploads{0};
    std::atomic<int> releases{0};
    int sourceClears = 0;
    int hasVideoNotices = 0;
    int scale = 1;
};

// An audio output that opens on request: a block before the first
// createAudioOutput, and the first block of a new format, are refused.
class RecordingAudio : public QObject, public AudioOutputPort {
    Q_OBJECT
public:
    bool writeAudioData(bool formatChanged, const char*, int length) override
    {
        QMutexLocker lock(&mutex);
        if (!open || formatChanged) {
            open = false;
            ++refused;
            return false;
        }
        bytes += length;
        ++written;
        return true;
    }
    void setVolume(double v) override { volume = v; }

    QMutex mutex;
    bool open = false; // guarded by mutex
    int refused = 0;   // guarded by mutex
    int written = 0;   // guarded by mutex
    qint64 bytes = 0;  // guarded by mutex
    double volume = -1;
    int creates = 0;
    uint lastRate = 0, lastChannels = 0, lastBits = 0;
    int releases = 0;
    QList<bool> enables;

public slots:
    // As the sound sink: a sink already open stays (a burst of refused blocks
    // asks several times before the first request is served).
    void createAudioOutput(double vol, uint rate, uint channels, uint bits)
    {
        QMutexLocker lock(&mutex);
        volume = vol;
        if (open)
            return;
        lastRate = rate;
        lastChannels = channels;
        lastBits = bits;
        open = true;
        ++creates;
    }
    void releaseAudioOutput()
    {
        QMutexLocker lock(&mutex);
        open = false;
        ++releases;
    }
    void setEnabled(bool enable, double vol)
    {
        enables << enable;
        volume = vol;
    }

signals:
    void audioError();
    void audioOutputDeviceChanged();
};

} // namespace playertest
