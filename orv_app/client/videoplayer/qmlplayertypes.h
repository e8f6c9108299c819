#pragma once

// Player-side QML types: video and image surfaces, the player object, synchronised playback and sound effects.
// ZoltPlayer, ZoltPlayerWenCodec, ZoltVideoSurface and ZoltSyncController are built (their own headers);
// the others are stand-ins with only what the QML registry needs.

#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltimagesurface.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include <QObject>
#include <QQuickItem>


class ZoltSoundEffect : public QObject {
    Q_OBJECT
public:
    explicit ZoltSoundEffect(QObject* parent = nullptr) : QObject(parent) {}
};
