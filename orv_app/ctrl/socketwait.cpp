#include "socketwait.h"

#include <QWebSocket>

SocketWait::SocketWait(QWebSocket* socket)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { endUnlessAnswered(); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_context,
                     [this] { endUnlessAnswered(); });
    QObject::connect(socket, &QWebSocket::disconnected, &m_context, [this] { endUnlessAnswered(); });
}

void SocketWait::answer()
{
    m_answered = true;
    m_loop.quit();
}

void SocketWait::endUnlessAnswered()
{
    if (!m_answered)
        m_loop.quit();
}

void SocketWait::run()
{
    m_loop.exec();
    m_timer.stop();
}
