/*
 * Broadcasts the finder request and turns the datagrams that come back into delivered records.
 * setUpSocket must have succeeded before sendFinderRequest sends anything. A reply then travels in
 * one call chain: the socket's DataArrival runs the two-argument slot, which adds an empty host
 * MAC and calls the three-argument slot, where the reply is parsed, delivered and scheduled for
 * deletion.
 */
#include "serversearcher.h"

#include "serverpacketparser.h"
#include "tlv.h"

#include <QHostAddress>
#include <QMetaType>

#include <memory>

namespace Zcommon {

ServerSearcher::ServerSearcher(quint16 localPort, quint16 remotePort, QObject* parent)
    : QObject(parent), m_localPort(localPort), m_remotePort(remotePort)
{
    // Queued connections need the signal's argument types registered under the names the signal
    // spells.
    qRegisterMetaType<Zcommon::ServerType>("Zcommon::ServerType");
    qRegisterMetaType<Zcommon::ServerProfile*>("Zcommon::ServerProfile*");
}

ServerSearcher::~ServerSearcher()
{
    releaseSocket();
}

bool ServerSearcher::setUpSocket()
{
    releaseSocket();
    auto* socket = new ServerSocket(this);
    if (!socket->openSocket(QHostAddress(QHostAddress::AnyIPv4), m_localPort)) {
        // m_socket is still null here, because releaseSocket cleared it and the new socket is
        // stored after a successful open.
        delete socket;
        return false;
    }
    m_socket = socket;
    connect(m_socket, qOverload<quint32, QByteArray*>(&ServerSocket::DataArrival), this,
            qOverload<quint32, QByteArray*>(&ServerSearcher::slotParseDatagram), Qt::DirectConnection);
    return true;
}

void ServerSearcher::sendFinderRequest()
{
    if (!m_socket)
        return;
    m_socket->sendData(reinterpret_cast<const char*>(finder::kRequest.data()), qint64(finder::kRequest.size()),
                       QHostAddress(QHostAddress::Broadcast), m_remotePort);
}

void ServerSearcher::releaseSocket()
{
    if (!m_socket)
        return;
    disconnect(m_socket, qOverload<quint32, QByteArray*>(&ServerSocket::DataArrival), this,
               qOverload<quint32, QByteArray*>(&ServerSearcher::slotParseDatagram));
    m_socket->closeSocket();
    delete m_socket;
    m_socket = nullptr;
}

void ServerSearcher::deliverProfile(ServerProfile* profile)
{
    profile->serverType = 0;
    emit serverProfileReceived(0, profile);
}

void ServerSearcher::slotParseDatagram(quint32 IPv4Address, QByteArray* datagram)
{
    slotParseDatagram(IPv4Address, datagram, QString());
}

void ServerSearcher::slotParseDatagram(quint32 IPv4Address, QByteArray* datagram, QString HostMacAddr)
{
    // Takes ownership before the first check, so the early returns free the datagram too.
    const std::unique_ptr<QByteArray> owned(datagram);
    if (!datagram)
        return;
    // The header checks, the decoding and their messages are the parser's.
    m_current = ServerPacketParser::ParseDatagram(IPv4Address, *datagram);
    if (!m_current)
        return;
    m_current->hostMacAddress = HostMacAddr;
    ServerProfile* delivered = m_current;
    deliverProfile(delivered);
    delivered->deleteLater();
    m_current = nullptr;
}

} // namespace Zcommon
