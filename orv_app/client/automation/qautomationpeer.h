#pragma once
// Who is at the other end of a loopback TCP connection. Loopback is shared by
// every OS user of the machine, so the endpoint serves only its own user.

#include <QtGlobal>
#include <optional>

// The owner uid of the peer's socket (the one whose local port is `peerPort`
// and whose remote port is `ourPort`), from /proc/net/tcp and tcp6; none when
// no such socket is listed.
std::optional<uint> loopbackPeerUid(quint16 peerPort, quint16 ourPort);
