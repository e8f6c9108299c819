#pragma once
// The audio output of a build without a sound sink: takes every block and
// plays nothing, so the file player runs the same way with or without one.

#include "fileplayer/outputports.h"

#include <QObject>

class NullAudioOutput : public QObject, public AudioOutputPort {
    Q_OBJECT
public:
    explicit NullAudioOutput(QObject* parent = nullptr) : QObject(parent) {}

    bool writeAudioData(bool, const char*, int) override { return true; }
    void setVolume(double) override {}

public slots:
    void createAudioOutput(double, uint, uint, uint) {}
    void releaseAudioOutput() {}
    void setEnabled(bool, double) {}

signals:
    void audioError();
    void audioOutputDeviceChanged();
};
