/*
 * Follows one snapshot event for the item and turns its picture's arrival into signals; the size
 * getters ask the event on each call, so nothing is cached here.
 */
#include "videoplayer/zoltimagesurface.h"

#include "serverobjects/qarduneventlog.h"

ZoltImageSurface::ZoltImageSurface(QQuickItem* parent) : QQuickItem(parent) {}

void ZoltImageSurface::setEvent(QEventLogSnapshot* event)
{
    if (event == m_event.data())
        return;
    disconnect(m_destroyed);
    disconnect(m_downloaded);
    m_event = event;
    if (event) {
        // Bindings on the sizes follow the event's going and its picture's arrival.
        m_destroyed = connect(event, &QObject::destroyed, this, &ZoltImageSurface::eventChanged);
        m_downloaded = connect(event, &QEventLogSnapshot::snapshotDownloadedChanged, this, [this] {
            emit eventChanged();
            // A handler of eventChanged may have replaced or cleared the event, so it is tested
            // again.
            if (m_event && m_event->snapshotDownloaded())
                emit readyChanged();
        });
    }
    emit eventChanged();
    // The picture may already be there, with no later change to announce it.
    if (event && event->hasPicture())
        emit readyChanged();
}

int ZoltImageSurface::getImageWidth() const
{
    return m_event ? m_event->copyImage().width() : 0;
}

int ZoltImageSurface::getImageHeight() const
{
    return m_event ? m_event->copyImage().height() : 0;
}
