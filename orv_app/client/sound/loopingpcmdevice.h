#pragma once
// A read-only, sequential device over one clip's PCM bytes, for a QAudioSink
// in pull mode: the clip `1 + extraLoops` times (or for ever), then a short
// tail of silence so the last play is heard whole before the sink idles.

#include <QByteArray>
#include <QIODevice>

class LoopingPcmDevice : public QIODevice {
    Q_OBJECT
public:
    // fill: the silence byte (0x80 for unsigned 8-bit samples, else 0).
    LoopingPcmDevice(const QByteArray& pcm, bool endless, int extraLoops, qint64 trailingSilence, char fill,
                     QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 remaining() const;
    qint64 deliverSilence(char* data, qint64 n);

    QByteArray m_pcm;
    bool m_endless;
    char m_fill;
    int m_extraLoops;
    qint64 m_position = 0;
    qint64 m_trailingSilence;
};
