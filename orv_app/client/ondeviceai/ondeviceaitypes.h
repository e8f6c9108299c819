#pragma once

// On-device AI objects the QML registry and its audio wiring reach: face blur
// and detection overlays, the audio-intelligence services, the speech model
// manager (zoltsttmanager.h), the translator (zolttranslator.h) and voice
// input (voiceinputhelper.h), each in its own header. The tile's audio
// controller (liveaudiointelcontroller.h) taps the player, so it lives in
// its own library above the player's (orv_liveaudiointel).

#include "detectoverlay.h"
#include "liveaudioalertservice.h"
#include "liveaudiosedservice.h"
#include "liveaudiosttservice.h"
#include "livefaceblurcontroller.h"
#include "voiceinputhelper.h"
#include "zolttranslator.h"
#include "zoltsttmanager.h"

#include <QDebug>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
