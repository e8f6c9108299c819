#pragma once

// Sends the finder request through its ServerSocket and turns each reply
// into a ServerProfile handed out by serverProfileReceived. The record is
// the searcher's: listeners read it during the signal and copy what they
// keep; it is deleted on the next event-loop turn.

#include "serverprofile.h"
#include "serversocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace Zcommon {

class ServerSearcher : public QObject {
    Q_OBJECT
public:
    explicit ServerSearcher(quint16 localPort = 8097, quint16 remotePort = 8097, QObject* parent = nullptr);
    ~ServerSearcher() override;

    // Opens the finder socket on the local port (releasing any previous
    // one); false leaves the searcher without a socket: nothing is sent or
    // received.
    bool setUpSocket();
    ServerSocket* socket() const { return m_socket; }
    quint16 localPort() const { return m_localPort; }

    // The request to 255.255.255.255 at the remote port; nothing without a
    // socket.
    void sendFinderRequest();
    void releaseSocket();

    virtual int searchMode() { return -1; }
    virtual void deliverProfile(ServerProfile* profile);

signals:
    void serverProfileReceived(Zcommon::ServerType nType, Zcommon::ServerProfile* pProfile);

public slots:
    // Deletes `datagram` in every case.
    void slotParseDatagram(quint32 IPv4Address, QByteArray* datagram, QString HostMacAddr);
    void slotParseDatagram(quint32 IPv4Address, QByteArray* datagram);

private:
    ServerSocket* m_socket = nullptr;
    ServerProfile* m_current = nullptr;
    quint16 m_localPort;
    quint16 m_remotePort;
};

} // namespace Zcommon
