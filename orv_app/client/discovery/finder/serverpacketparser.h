#pragma once

// Decodes finder replies into ServerProfile records.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Zcommon {

class ServerProfile;

class ServerPacketParser {
public:
    // A new record for a server-information reply from `sender` (IPv4, host
    // order), or nullptr when the datagram is too short, a finder request, a
    // command other than 1, carries the zero MAC, or is rejected while
    // decoding. The caller owns the record.
    static ServerProfile* ParseDatagram(uint32_t sender, const QByteArray& datagram);

    // Fills `profile` from a reply; false rejects it (the caller deletes the
    // record).
    static bool ParseAcquireServerData(const QString& macText, uint32_t sender, const uint8_t* datagram, size_t length,
                                       ServerProfile* profile);
};

} // namespace Zcommon
