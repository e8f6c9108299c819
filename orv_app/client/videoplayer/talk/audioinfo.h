// The talk dialog's input meter: a write-only QIODevice that keeps the peak of
// the last chunk written to it, as a fraction of the sample format's full
// scale.
#pragma once

#include <QAudioFormat>
#include <QIODevice>

#include <cstdint>

class AudioInfo : public QIODevice {
    Q_OBJECT
public:
    AudioInfo(const QAudioFormat& format, QObject* parent);

    // 0.0 to 1.0: the last chunk's largest magnitude over maxAmplitude().
    double level() const { return m_level; }
    // 255 (unsigned 8-bit), 32767 (16-bit), 2147483647 (32-bit and float);
    // 0 for a format it cannot read.
    uint32_t maxAmplitude() const { return m_maxAmplitude; }

signals:
    void update();

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    QAudioFormat m_format;
    uint32_t m_maxAmplitude = 0;
    double m_level = 0.0;
};
