#pragma once
// The item that shows the snapshot picture of an event-log record and
// reports its size. It holds the event through a guarded reference: once the
// event object is gone, `event` reads null and both sizes read 0. Drawing the
// picture is not built yet; the item shows nothing.

#include "serverobjects/qarduneventlog.h"

#include <QPointer>
#include <QQuickItem>

class ZoltImageSurface : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QEventLogSnapshot* event READ event WRITE setEvent NOTIFY eventChanged)
    Q_PROPERTY(int imageWidth READ getImageWidth NOTIFY eventChanged)
    Q_PROPERTY(int imageHeight READ getImageHeight NOTIFY eventChanged)
public:
    explicit ZoltImageSurface(QQuickItem* parent = nullptr);

    QEventLogSnapshot* event() const { return m_event.data(); }
    void setEvent(QEventLogSnapshot* event);
    Q_INVOKABLE int getImageWidth() const;
    Q_INVOKABLE int getImageHeight() const;

signals:
    void eventChanged();
    void readyChanged();

protected:
    // The property's getter shares its name with the item's event handler:
    // the handler stays visible beside it, with the access it has in Qt.
    using QQuickItem::event;

private:
    QPointer<QEventLogSnapshot> m_event;
    QMetaObject::Connection m_destroyed, m_downloaded;
};
