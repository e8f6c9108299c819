#pragma once
// The sound-event engine interface the live sound-event service creates and
// the live audio controller feeds, its configuration and its results.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

struct SedConfig {
    QByteArray model;     // tagging model file
    QByteArray labels;    // class label file
    QByteArray engineDir; // folder of the engine libraries
    bool ced = false;     // a CED tagging model (else a Zipformer one)
    int numThreads = 1;
    int topK = 5;           // best classes asked for per window
    float threshold = 0.5f; // least probability of a reported class
    int windowMs = 2000;    // analysis window
    int hopMs = 1000;       // step between windows
};
Q_DECLARE_METATYPE(SedConfig)

// Whether a model is configured as a CED tagger by the manifest path of its
// model file: one holding "ced" in any letter case.
inline bool isCedModelPath(const QString &modelPath)
{
    return modelPath.contains(QLatin1String("ced"), Qt::CaseInsensitive);
}

// One tagging result: the class name from the labels file, its index and
// probability (0 to 1).
struct SoundEvent {
    QString label;
    int index = 0;
    float prob = 0.0f;
};
using SoundEventList = QList<SoundEvent>;
Q_DECLARE_METATYPE(SoundEvent)

class ISedEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // Once per engine; later calls are ignored.
    virtual void start(const SedConfig &config) = 0;
    // Mono signed 16-bit little-endian PCM at any rate.
    virtual void feedPcm(const QByteArray &pcm16, int sampleRate) = 0;
    // Discards the audio gathered for the current window.
    virtual void reset() = 0;

signals:
    void ready(bool ok);
    void eventsDetected(const SoundEventList &events);
    void detectionLagging();
};
