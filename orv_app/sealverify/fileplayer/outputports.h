#pragma once
// What the file player hands its pictures and PCM to, as the player sees it.
// The video item and the audio output are reached only through these two
// ports, so the player runs (and is tested) with any item or sink behind them.

#include <QObject>

#include <cstdint>
#include <functional>

namespace zplayer {
struct IQMediaSample;
}

// The video item side.
class VideoOutputPort {
public:
    virtual ~VideoOutputPort() = default;
    // A decoded picture (format 1, 2 or 3), on the engine's decoder thread;
    // the sample is valid for the call, and a port that keeps it takes a
    // reference of its own. Schedules a repaint.
    virtual void uploadSample(zplayer::IQMediaSample* sample) = 0;
    // Drops the held picture; any thread.
    virtual void releaseMediaSample() = 0;
    // Clears the item's source item (videoSrc) when one is set; GUI thread.
    virtual void clearVideoSource() = 0;
    // The item's hasVideo may have changed (it re-announces it); GUI thread.
    virtual void notifyHasVideoChanged() = 0;
    // The item's down-scale factor (1 = none); GUI thread.
    virtual int downScale() const = 0;
};
#define VideoOutputPort_iid "com.zolt.sealverify.VideoOutputPort"
Q_DECLARE_INTERFACE(VideoOutputPort, VideoOutputPort_iid)

// The audio output side: a QObject with the slots createAudioOutput(double
// volume, uint sampleRate, uint channels, uint sampleSize),
// releaseAudioOutput() and setEnabled(bool, double), invoked through the
// meta-object system on its own (the GUI) thread, and the signals
// audioError() and audioOutputDeviceChanged().
class AudioOutputPort {
public:
    virtual ~AudioOutputPort() = default;
    // One PCM block from the engine's audio decoder thread; false when no sink
    // is open (or the format changed, which drops it): the caller then asks
    // for a new sink and the block is not played.
    virtual bool writeAudioData(bool formatChanged, const char* data, int length) = 0;
    // GUI thread.
    virtual void setVolume(double volume) = 0;
};

// Makes the audio output a new player uses: an object that is both a QObject
// (the slots and signals above) and an AudioOutputPort. The player deletes it
// later (deleteLater) when the player goes.
using AudioOutputFactory = std::function<QObject*()>;
