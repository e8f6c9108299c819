#include "serversocket.h"

#include "zcommonlogger.h"

#include <QDebug>
#include <QMetaMethod>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace Zcommon {

namespace {
bool socketDebugEnabled()
{
    return Logger::instance()->isEnabled(Logger::Debug);
}
} // namespace

bool ServerSocket::openSocket(const QHostAddress& group, quint16 port)
{
    closeSocket();
    m_socket = new QUdpSocket(this);
    qDebug() << "Open Socket on " << port;
    if (socketDebugEnabled())
        Logger::instance()->printMessage(Logger::Debug, "[ServerSocket] Open Socket on %d", int(port));
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        const QString error = m_socket->errorString();
        if (socketDebugEnabled())
            Logger::instance()->printMessage(Logger::Debug, "[ServerSocket] Failed to open Socket for %d : %s",
                                             int(port), qPrintable(error));
        qDebug().noquote() << QStringLiteral("[ServerSocket] Failed to open Socket for %1:%2 : %3")
                                  .arg(group.toString())
                                  .arg(port)
                                  .arg(error)
                           << port;
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    if (socketDebugEnabled())
        Logger::instance()->printMessage(Logger::Debug, "[ServerSocket] Open Socket on  %d successful", int(port));
    // Every server answers each copy of the request at once, so a search
    // brings hundreds of replies within milliseconds, while the GUI thread
    // reads 64 per turn between its other work. The system's default buffer
    // (about 200 KiB, a few hundred small datagrams) overflows and the kernel
    // drops whole replies: servers that never show. Set before the first
    // request leaves; the kernel caps it at its limit (net.core.rmem_max).
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBuffer);
    if (socketDebugEnabled())
        Logger::instance()->printMessage(
            Logger::Debug, "[ServerSocket] receive buffer %d bytes",
            receiveBufferSize());
    connect(m_socket, &QUdpSocket::readyRead, this, &ServerSocket::processPendingDatagrams);
    return true;
}

int ServerSocket::receiveBufferSize() const
{
    return m_socket ? m_socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : 0;
}

void ServerSocket::closeSocket()
{
    if (!m_socket)
        return;
    qDebug() << "Close Socket";
    if (socketDebugEnabled())
        Logger::instance()->printMessage(Logger::Debug, "[ServerSocket]Close UDP socket");
    disconnect(m_socket, &QUdpSocket::readyRead, this, &ServerSocket::processPendingDatagrams);
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
}

void ServerSocket::processPendingDatagrams()
{
    int handled = 0;
    while (m_socket && handled < kBatch) {
        const bool waiting = m_socket->hasPendingDatagrams();
        // A call that finds nothing still reads once. The event loop can see
        // the socket readable, run the queued call below (which takes every
        // waiting datagram) and then deliver the read notice, whose call
        // finds nothing; Qt then announces no further datagram until a read
        // is made, and the search would hear no more replies. The read finds
        // nothing (or a reply that has just come) and re-arms the notice.
        if (!waiting && handled > 0)
            break;
        const qint64 size = waiting ? m_socket->pendingDatagramSize() : kMaxDatagram;
        auto* datagram = new QByteArray(int(qMax<qint64>(size, 0)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_socket->readDatagram(datagram->data(), datagram->size(), &sender, &senderPort);
        if (!waiting && read < 0) {
            delete datagram;
            break;
        }
        datagram->resize(int(qMax<qint64>(read, 0)));
        ++handled;
        bool ok = false;
        const quint32 address = sender.toIPv4Address(&ok);
        // Ownership goes with the signal; without a receiver it ends here.
        if (isSignalConnected(QMetaMethod::fromSignal(
                qOverload<quint32, QByteArray*>(&ServerSocket::DataArrival))))
            emit DataArrival(ok ? address : 0, datagram);
        else
            delete datagram;
    }
    // Leave the rest to the next turn, so other events are not starved.
    if (m_socket && m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &ServerSocket::processPendingDatagrams, Qt::QueuedConnection);
}

int ServerSocket::sendData(const char* bytes, qint64 length, const QHostAddress& destination, quint16 port)
{
    if (m_socket && m_socket->writeDatagram(bytes, length, destination, port) < length) {
        qDebug() << "Send data error to " << destination.toString();
        if (socketDebugEnabled())
            Logger::instance()->printMessage(Logger::Debug, "[ServerSocket] Send data error to %s",
                                             qPrintable(destination.toString()));
    }
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            const QString text = address.toString();
            if (address.protocol() != QAbstractSocket::IPv4Protocol || text.isEmpty()
                || text == QLatin1String("127.0.0.1"))
                continue;
            QUdpSocket out(this);
            if (!out.bind(address, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
                qDebug().noquote() << "fail to bind " + text + ", error string:" + out.errorString();
                if (socketDebugEnabled())
                    Logger::instance()->printMessage(Logger::Debug, "[ServerSocket] fail to bind  %s, error string: %s",
                                                     qPrintable(text), qPrintable(out.errorString()));
                continue;
            }
            if (out.writeDatagram(bytes, length, destination, port) < length) {
                qDebug().noquote() << "Send data error to " + text;
                if (socketDebugEnabled())
                    Logger::instance()->printMessage(Logger::Debug,
                                                     "[ServerSocket] Send data error to  %s, error string: %s",
                                                     qPrintable(text), qPrintable(out.errorString()));
            }
        }
    }
    return 0;
}

} // namespace Zcommon
