#pragma once
// The streaming speech-to-text engine interface the live speech service
// creates and the live audio controller feeds, and its configuration.
#include <QByteArray>
#include <QObject>
#include <QString>

struct SttConfig {
    QByteArray encoder;   // transducer encoder model file
    QByteArray decoder;   // transducer decoder model file
    QByteArray joiner;    // transducer joiner model file
    QByteArray tokens;    // token table file
    QByteArray engineDir; // folder of the engine libraries
    int numThreads = 1;
    QByteArray decodingMethod = "greedy_search"; // or "modified_beam_search"
    int featureDim = 80;
    bool enableEndpoint = true;
    float rule1MinTrailingSilence = 2.4f; // seconds
    float rule2MinTrailingSilence = 1.2f; // seconds
    float rule3MinUtteranceLength = 20.0f; // seconds
};
Q_DECLARE_METATYPE(SttConfig)

class ISttEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // Once per engine; later calls are ignored.
    virtual void start(const SttConfig &config) = 0;
    // Mono signed 16-bit little-endian PCM at any rate.
    virtual void feedPcm(const QByteArray &pcm16, int sampleRate) = 0;
    // Flushes the sentence in progress as a final transcript.
    virtual void finalize() = 0;
    // Forgets the sentence in progress.
    virtual void reset() = 0;

signals:
    void ready(bool ok);
    void partialTranscript(const QString &text);
    void finalTranscript(const QString &text);
    void recognitionLagging();
};
