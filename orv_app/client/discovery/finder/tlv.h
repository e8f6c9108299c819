#pragma once

// The finder wire below the record: the request bytes, the TLV lookup of a
// reply and the MAC text. Plain C++ so it can be checked byte for byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Zcommon::finder {

constexpr uint16_t kFinderPort = 8097;
constexpr size_t kHeaderSize = 16;   // FINDER_CMD_HEADER
constexpr uint8_t kExtendedTag = 202;

// The request every search broadcasts: MAC field zero, "Cl", command 1.
constexpr std::array<uint8_t, 16> kRequest = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x6C,
                                              0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x25, 0x04};

// Copies min(value length, capacity) bytes of the first item carrying `tag`
// (scanning from the end of the header) into `destination` and returns that
// count; 0 when the tag is absent, empty, or an item before it or the item
// itself runs past the end of the datagram.
size_t findTlv(const uint8_t* datagram, size_t length, uint32_t tag, void* destination, size_t capacity);

// Six upper-case two-digit hexadecimal numbers joined by "-".
std::string macToText(const uint8_t mac[6]);

// Little-endian 16-bit word at `offset` of a datagram at least offset+2 long.
inline uint16_t wordAt(const uint8_t* datagram, size_t offset)
{
    return uint16_t(datagram[offset] | (datagram[offset + 1] << 8));
}

} // namespace Zcommon::finder
