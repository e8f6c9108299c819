/*
 * Finds the uid that owns the other end of a local TCP connection by scanning the kernel's socket
 * tables for the entry with the matching pair of ports.
 */
#include "automation/qautomationpeer.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {
// "0100007F:1F90" -> 0x1F90
std::optional<uint> portOf(const QByteArray& address)
{
    const int colon = address.lastIndexOf(':');
    // The header line's "local_address" has no colon, so it yields none and cannot equal a wanted
    // port.
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    const uint port = address.mid(colon + 1).toUInt(&ok, 16);
    return ok ? std::optional<uint>(port) : std::nullopt;
}
} // namespace

std::optional<uint> loopbackPeerUid(quint16 peerPort, quint16 ourPort)
{
    // Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Files under /proc report size 0: read them whole.
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 8)
                continue;
            // Our own end of the connection is listed with the two ports swapped, so this order
            // picks the peer's entry.
            if (portOf(cols.at(1)) != std::optional<uint>(peerPort) ||
                portOf(cols.at(2)) != std::optional<uint>(ourPort))
                continue;
            bool ok = false;
            const uint uid = cols.at(7).toUInt(&ok);
            if (ok)
                return uid;
        }
    }
    return std::nullopt;
}
