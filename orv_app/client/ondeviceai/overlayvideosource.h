#pragma once

// What the detection overlay reads of the video surface under it, without
// linking the player: the surface (videoplayer/zoltvideosurface.h)
// implements it. The overlay finds it on the item it is given with a
// dynamic_cast, and hears new frames through the item's `timestampChanged`.

#include <QSize>
#include <QtGlobal>

class OverlayVideoSource {
public:
    // GUI thread. The time (milliseconds, the clock of the servers' AI
    // detections) of the frame on screen, read from the last surface of the
    // chain of surfaces this one mirrors.
    virtual qint64 overlayFrameTimestamp() const = 0;
    // GUI thread. How many overlays draw a mosaic over the surface; while
    // above zero it keeps drawing through its RGBA texture.
    virtual int mosaicUsers() const = 0;
    virtual void setMosaicUsers(int users) = 0;
    // Render thread, while the GUI thread waits for the scene-graph sync:
    // the OpenGL name of the texture the surface shows (the shared source's
    // when it mirrors one; 0 without one) and its size in texels (invalid
    // without a texture).
    virtual quint32 overlayTextureId() const = 0;
    virtual QSize overlayTextureSize() const = 0;

protected:
    ~OverlayVideoSource() = default;
};
