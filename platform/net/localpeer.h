#pragma once
// Who is at the other end of a loopback TCP connection. Loopback is shared by
// every OS user of the machine, so a local service proves its peer from the
// kernel's socket table (/proc/net/tcp and tcp6: owner uid and inode of each
// socket) and, where a process id is claimed, from that process's open file
// descriptors (/proc/<pid>/fd links "socket:[inode]").

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace localpeer {

// One socket of the kernel's table.
struct SocketOwner {
    uint uid = 0;
    quint64 inode = 0;
};

// The socket whose local port is `peerPort` and whose remote port is `ourPort`
// (the peer's end of a connection to our listening port); none when the table
// lists no such connected socket.
std::optional<SocketOwner> peerSocket(quint16 peerPort, quint16 ourPort);

// The owner uid of that socket.
std::optional<uint> peerUid(quint16 peerPort, quint16 ourPort);

// The peer of a connected socket descriptor (getpeername/getsockname), as
// above; none when the descriptor is no loopback TCP connection.
std::optional<SocketOwner> peerOfDescriptor(qintptr fd);

// Whether `pid` is a live (not zombie) process of the effective user.
bool isOwnLiveProcess(qint64 pid);

// Whether the process `pid` holds an open descriptor on the socket `inode`.
bool processHoldsSocket(qint64 pid, quint64 inode);

// Whether the process `pid`, a live process of the effective user, holds the
// socket listening on 127.0.0.1:`port`.
bool processOwnsListeningPort(qint64 pid, int port);

// Whether the peer of our connection (its port `peerPort`, our port `ourPort`)
// is a socket held by the process `pid` of the effective user.
bool peerIsProcess(quint16 peerPort, quint16 ourPort, qint64 pid);

// Reads a small regular file whole, opened without blocking (a FIFO or a
// device fails at once) and refused above `maxBytes`. False with `error` set
// on failure ("not a regular file", "larger than N bytes", the system's text).
bool readSmallFile(const QString& path, qint64 maxBytes, QByteArray* out, QString* error);

} // namespace localpeer
