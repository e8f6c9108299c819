// Destroys one server agent on a thread of its own once every task of the
// global thread pool has finished, so no box call still running there can use
// it, and neither the GUI thread nor the box waits for the network teardown.
// Fire and forget: the creator keeps no pointer; the releaser and its thread
// delete themselves.
#pragma once

#include <QObject>

class IArdunAgent;
class QThread;

class CArdunReleaser : public QObject {
    Q_OBJECT
public:
    explicit CArdunReleaser(IArdunAgent* agent, QObject* parent = nullptr);
    ~CArdunReleaser() override;
    // Releasers not yet done (for an owner that must outlive them, such as
    // a test program at its end).
    static int Pending();

signals:
    void finished();

public slots:
    void doTask();

private:
    QThread* m_thread = nullptr;
    IArdunAgent* m_agent = nullptr;
};
