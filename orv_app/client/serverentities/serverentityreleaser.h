// Deletes one server entity that its box took out of its table, after every
// task of the global thread pool has finished (a box call still running there
// may use the entity), without making the box or the GUI thread wait. The
// entity stops reporting to the data service from the moment the releaser is
// made. Fire and forget: the creator keeps no pointer; the releaser and its
// thread delete themselves.
#pragma once

#include <QObject>
#include <QPointer>

class IRuledServerEntity;
class QThread;

class CServerEntityReleaser : public QObject {
    Q_OBJECT
public:
    explicit CServerEntityReleaser(IRuledServerEntity* entity, QObject* parent = nullptr);

signals:
    void finished();

public slots:
    void doTask();

private:
    QThread* m_thread = nullptr;
    // Guarded: an entity deleted elsewhere meanwhile is not deleted twice.
    QPointer<QObject> m_entity;
    bool m_held = false;
};
