// One wait of orv_ctrl on a socket: a local event loop that an answer, the
// socket's error or disconnection, or a single-shot timer ends.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

class QWebSocket;

class SocketWait
{
public:
    // Error and disconnection of socket end the wait unless it was answered.
    // The connections last as long as this object.
    explicit SocketWait(QWebSocket* socket);

    // Marks the wait answered and ends it.
    void answer();
    bool answered() const { return m_answered; }
    // (Re)starts the timer; its firing ends an unanswered wait.
    void startTimer(int ms) { m_timer.start(ms); }
    // Runs the loop until the wait ends, then stops the timer.
    void run();
    // The owner of connections made for this wait (handlers of frames, of
    // the connected signal): they are removed with the wait.
    QObject* context() { return &m_context; }

private:
    void endUnlessAnswered();

    QEventLoop m_loop;
    QTimer m_timer;
    bool m_answered = false;
    QObject m_context; // declared last: its connections go first
};
