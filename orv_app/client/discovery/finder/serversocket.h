#pragma once

// The finder's UDP side: one listening socket on the finder port, read in
// batches of at most 64 datagrams per event-loop turn, and a send that
// leaves once from the listening socket and once from every usable IPv4
// interface address.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace Zcommon {

class ServerSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatch = 64;
    // The largest UDP payload: the buffer of a read made without a datagram
    // announced.
    static constexpr int kMaxDatagram = 65507;
    // The listening socket's receive buffer asked for: room for a burst of
    // some thousands of replies.
    static constexpr int kReceiveBuffer = 4 * 1024 * 1024;

    explicit ServerSocket(QObject* parent = nullptr) : QObject(parent) {}
    ~ServerSocket() override { closeSocket(); }

    // Binds 0.0.0.0:port, sharing the port; false (and no socket) when the
    // bind fails. `group` only names the attempt in the failure message.
    bool openSocket(const QHostAddress& group, quint16 port);
    void closeSocket();
    bool isOpen() const { return m_socket != nullptr; }
    // The listening socket's receive buffer as the system granted it; 0
    // without a socket.
    int receiveBufferSize() const;
    // Sends `length` bytes from the listening socket and then from each up
    // and running interface's IPv4 addresses but 127.0.0.1; always 0.
    int sendData(const char* bytes, qint64 length, const QHostAddress& destination, quint16 port);

signals:
    // The receiver owns `datagram` and deletes it.
    void DataArrival(quint32 IPv4Address, QByteArray* datagram);
    void DataArrival(quint32 IPv4Address, QByteArray* datagram, QString hostMacAddr);

public slots:
    void processPendingDatagrams();

private:
    QUdpSocket* m_socket = nullptr;
};

} // namespace Zcommon
