#pragma once

// Player-side QML types: video and image surfaces, the player object, synchronised playback and sound effects.
// Each lives in its own header; ZoltSoundEffect is the sound engine's item (sound/).

#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltimagesurface.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"
#include "sound/zoltsoundeffect.h"

#include <QObject>
#include <QQuickItem>

