#pragma once

// AudioPlayer: plays the decoded PCM of one video player on the default sound
// output. The player makes one, moves it to GlobalData's "Audio" thread and
// hands it PCM from the engine's decoder thread (push); the AudioPlayer feeds
// a QAudioSink in push mode with one second of buffering, follows the
// system's default output and reports back by signal when audio cannot play
// or the output device changed.
//
// Threads: the object, its sink, timer and QMediaDevices live on the audio
// thread and its slots run there (the player invokes them queued). The
// producer side (push) runs on a decoder thread. Every member is guarded by
// the non-recursive mutex.

#include <QAudio>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <mutex>

class QAudioSink;
class QIODevice;
class QMediaDevices;
class QTimer;

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    AudioPlayer();
    ~AudioPlayer() override;

    // Producer (decoder thread): appends interleaved PCM in the given format,
    // or, when no sink is open for it (none yet, another format, or its
    // device went), drops the sink and asks for one on the audio thread.
    void push(const char* data, int size, unsigned sampleRate, unsigned channels, unsigned sampleBits);

    // For tests and diagnostics (any thread).
    bool hasSink() const;
    int pendingBytes() const;
    int bufferBytes() const;
    double volume() const;

signals:
    void audioError();
    void audioOutputDeviceChanged();

public slots:
    void createAudioOutput(double vol, unsigned sampleRate, unsigned channel, unsigned sampleSize);
    void releaseAudioOutput();
    void setEnabled(bool enable, double vol);
    void onAudioNotify();
    void handleAudioOutputStateChanged(QAudio::State state);
    void onAudioOutputsChanged();

private:
    void retireSink(QAudioSink* sink);
    void retireReplacedSinks();

    mutable std::mutex m_mutex;
    double m_volume = 1.0;
    int m_bufferBytes = 0;
    QAudioSink* m_sink = nullptr;
    QList<QAudioSink*> m_replaced;       // replaced by a producer, retired on the audio thread
    QIODevice* m_outputDevice = nullptr; // owned by the sink
    QByteArray m_pending;
    QTimer* m_feedTimer = nullptr;
    QMediaDevices* m_devices = nullptr;
    QByteArray m_deviceId;
    std::atomic<bool> m_deviceLost{false};
    // Format the sink was made for.
    unsigned m_sinkRate = 0;
    unsigned m_sinkChannels = 0;
    unsigned m_sinkBits = 0;
    qsizetype m_lastBytesFree = -1; // the sink's free space at the last feed tick
};
