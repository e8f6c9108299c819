#pragma once

// WMAudioPlayer: plays the file player's decoded PCM on the system's default
// output through a QAudioSink in push mode. The sink is opened with the
// stream's format (createAudioOutput), fed from the engine's decoder thread
// (writeAudioData) and reopened when the default output changes or goes.
//
// Threads: the object lives on the GUI thread and its slots run there;
// writeAudioData runs on the decoder thread. Every member is guarded by the
// one non-recursive mutex, except reopenPending (atomic), which the sink's
// state handler sets without it.
//
// Pending PCM (received and not yet taken by the sink) is kept to at most
// two seconds of the open format: while the sink takes nothing the oldest
// bytes are dropped, with one warning per sink.

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <mutex>

class QAudioSink;
class QIODevice;
class QMediaDevices;

class WMAudioPlayer : public QObject {
    Q_OBJECT
public:
    WMAudioPlayer();
    ~WMAudioPlayer() override;

    // Decoder thread: a block of interleaved PCM. False when there is no sink
    // for it (none open, the format changed, or the device went); the caller
    // then asks for one with createAudioOutput, and this block is not played.
    bool writeAudioData(bool formatChanged, const char* data, int length);
    void setVolume(double volume);

    // The sample format of a sample size in bits (8 unsigned, 16 and 32
    // signed, anything else unknown) and the bytes per sample the buffer size
    // counts.
    static QAudioFormat::SampleFormat sampleFormatFor(unsigned sampleSize);
    static int bytesPerSample(QAudioFormat::SampleFormat format);

    // For tests and diagnostics (any thread).
    bool hasSink() const;
    int pendingBytes() const;
    int bufferSize() const;
    double volume() const;

signals:
    void audioError();
    void audioOutputDeviceChanged();

public slots:
    void createAudioOutput(double vol, uint sampleRate, uint channel, uint sampleSize);
    void releaseAudioOutput();
    void setEnabled(bool enable, double vol);
    void onAudioNotify();
    void handleAudioOutputStateChanged(QAudio::State state);
    void onAudioOutputsChanged();
    // The open sink stopped with `error` (its state handler passes the
    // sink's own): nothing for NoError; an audio error while the device it
    // was opened on is still listed; otherwise the device went, and the
    // next block drops the sink so that one opens on the new default.
    void onSinkStopped(QAudio::Error error);

protected:
    // The buffer size the sink reports (under the lock); the feeding rule
    // takes a fixed threshold when it is 0 or less, as some backends report.
    virtual qsizetype sinkBufferSize(const QAudioSink& sink) const;

private:
    void feedLocked();

    mutable std::mutex m_mutex;
    double m_volume = 1.0;
    int m_bufferSize = 0;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    QMediaDevices* m_devices = nullptr;
    QByteArray m_deviceId;
    std::atomic<bool> m_reopenPending{false};
    bool m_dropReported = false;
};
