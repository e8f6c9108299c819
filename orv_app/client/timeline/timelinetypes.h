#pragma once

// Playback QML types: live preview, export tasks, motion search, timeline, snapshots, bookmarks, the camera web page and the image provider.
// The timeline model, ruler, bookmark container, thumbnails and previews come
// from their own headers; this one gathers them for the QML registry.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickImageProvider>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QMutex>

#include <functional>

#include "timeline/backgroundtaskobject.h"
#include "timeline/bookmarkcontainer.h"
#include "timeline/livepreview.h"
#include "timeline/snapshotitem.h"
#include "timeline/thumbnailcontrol.h"
#include "timeline/timelinemodel.h"
#include "timeline/timelineruler.h"

// The client's one image provider, "image://qProvider/<id>" in QML:
// "qrcode/<percent-encoded text>" a QR code of the text (the last one kept),
// "objectFinder/<a>/<b>/..." the object finder's picture under "a/b" (scaled
// into a smaller requested size), "userAvatar", "faceSearchPhoto", a face
// profile or result id, "watermarkImage"; a null picture for anything else.
//
// requestImage runs on the QML engine's image threads too. The QR-code cache
// is kept under its mutex; the object finder's table is read under that
// table's own lock; the other owners are GUI-thread objects, read on the GUI
// thread (a queued call the image thread waits for, at most kGuiWaitMs).
class QImageProvider : public QQuickImageProvider {
public:
    struct Sources {
        // Any thread: a copy of the picture under the key, null when none.
        std::function<QImage(const QString& key)> objectFinderPicture;
        // GUI thread.
        std::function<QImage()> userAvatar;
        std::function<QImage()> faceSearchPhoto;
        // A face profile's picture or a result's registered photo; null when the id is neither.
        std::function<QImage(const QString& id)> facePicture;
        std::function<QImage()> watermarkImage;
    };
    // Longest wait of an image thread for a GUI-thread owner's copy: at
    // shutdown the GUI thread may be joining the image thread.
    static constexpr int kGuiWaitMs = 2000;

    // Created on the GUI thread.
    explicit QImageProvider(Sources sources = {});
    ~QImageProvider() override;
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The QR code of `text` (UTF-8) at error-correction level Medium for a
    // requested size (0 or less: 256): modules of larger side / (n + 8)
    // pixels (at least 1), a white border of four modules; null for an
    // empty or too long text.
    static QImage renderQrCode(const QByteArray& text, const QSize& requestedSize);

private:
    QImage qrCode(const QString& id, const QSize& requestedSize);
    QImage onGuiThread(const std::function<QImage()>& read) const;

    Sources m_sources;
    QObject* m_gui; // lives on the GUI thread; queued reads run in its context
    QMutex m_qrMutex;
    QString m_qrId;   // guarded by m_qrMutex
    QSize m_qrSize;   // guarded by m_qrMutex
    QImage m_qrImage; // guarded by m_qrMutex
};
