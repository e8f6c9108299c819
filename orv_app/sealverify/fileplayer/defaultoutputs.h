#pragma once
// The program's own outputs, as the file player's ports (defaultoutputs.cpp).

#include "fileplayer/outputports.h"

#include <zplayer/zplayer.h>

#include <QObject>

#include <memory>

// The audio output a player makes: the sound sink, or a silent one in a build
// without it. The caller owns it.
QObject* createDefaultAudioOutput();

// The port of a video item of the program's own type; null for any other
// object (which may implement VideoOutputPort itself).
std::unique_ptr<VideoOutputPort> videoPortForItem(QObject* item);

// Registers the video item in zolt.fileplayer 1.0 (and hands it the engine's
// factory for its picture conversion); nothing without the output library.
void registerVideoOutputType(PFN_ZPlayerCreateInstance factory);
