/*
 * Looks up tagged values in a finder reply and writes a MAC address as text. Neither function
 * keeps state, and the lookup checks an item's bounds before it touches the value.
 */
#include "tlv.h"

#include <cstdio>
#include <cstring>

namespace Zcommon::finder {

size_t findTlv(const uint8_t* datagram, size_t length, uint32_t tag, void* destination, size_t capacity)
{
    if (!datagram)
        return 0;
    size_t pos = kHeaderSize;
    while (pos + 2 <= length) {
        const uint8_t first = datagram[pos];
        // In the extended form this outer length covers four tag bytes, an inner length byte and
        // the value: 4 value bytes give 4 + 1 + 4 = 9, and the walk steps 2 + 9 = 11 bytes.
        const size_t itemLength = datagram[pos + 1];
        const uint8_t* value = nullptr;
        size_t valueLength = 0;
        uint32_t itemTag = first;
        if (first == kExtendedTag) {
            if (pos + 7 > length)
                return 0;
            itemTag = uint32_t(datagram[pos + 2]) | uint32_t(datagram[pos + 3]) << 8 | uint32_t(datagram[pos + 4]) << 16
                      | uint32_t(datagram[pos + 5]) << 24;
            valueLength = datagram[pos + 6];
            value = datagram + pos + 7;
            if (pos + 7 + valueLength > length)
                return 0;
        } else {
            valueLength = itemLength;
            value = datagram + pos + 2;
            if (pos + 2 + valueLength > length)
                return 0;
        }
        // Tag byte 202 only ever introduces the extended form.
        if (itemTag == tag && (first == kExtendedTag || tag < 256)) {
            const size_t n = valueLength < capacity ? valueLength : capacity;
            if (n > 0)
                std::memcpy(destination, value, n);
            return n;
        }
        // Both forms step by their length byte.
        pos += 2 + itemLength;
    }
    return 0;
}

std::string macToText(const uint8_t mac[6])
{
    // Six pairs of digits, five dashes and the terminator make 12 + 5 + 1 = 18 bytes.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

} // namespace Zcommon::finder
