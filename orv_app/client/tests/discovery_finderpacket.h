// Builds finder replies item by item, as a server writes them, for the
// parser's table and the mutation run.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace findertest {

// The constructor writes the header and each call appends one item, so the order of calls is the
// order on the wire. Sizes are not checked: a length is one byte, which limits a value to 255
// bytes in short form and 250 in extended form.
class Reply {
public:
    // The header is 16 bytes only if the MAC has six. A word14 of 1 makes the decoder put "w"
    // before the version.
    explicit Reply(std::initializer_list<uint8_t> mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, uint16_t command = 1,
                   uint16_t word14 = 0)
    {
        for (uint8_t b : mac)
            m_bytes.append(char(b));
        // The explicit count is needed, since appending a plain literal would stop at its first
        // zero.
        m_bytes.append("\x00\x00", 2); // preamble: not a request
        m_bytes.append("\x00\x00", 2);
        m_bytes.append(char(command & 0xFF)).append(char(command >> 8));
        m_bytes.append("\x00\x00", 2);
        m_bytes.append(char(word14 & 0xFF)).append(char(word14 >> 8));
    }
    // Short form for tags below 256 (202 excepted), extended form otherwise
    // or when asked.
    Reply& item(uint32_t tag, const QByteArray& value, bool extended = false)
    {
        if (tag < 256 && tag != 202 && !extended) {
            m_bytes.append(char(tag)).append(char(value.size())).append(value);
        } else {
            // The outer length also covers the four tag bytes and the inner length byte, hence +
            // 5.
            m_bytes.append(char(202)).append(char(value.size() + 5));
            for (int i = 0; i < 4; ++i)
                m_bytes.append(char((tag >> (8 * i)) & 0xFF));
            m_bytes.append(char(value.size())).append(value);
        }
        return *this;
    }
    Reply& text(uint32_t tag, const char* text) { return item(tag, QByteArray(text)); }
    Reply& int32(uint32_t tag, int32_t v)
    {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return item(tag, b);
    }
    Reply& u16(uint32_t tag, uint16_t v) { return item(tag, QByteArray() .append(char(v & 0xFF)).append(char(v >> 8))); }
    Reply& byte(uint32_t tag, uint8_t v) { return item(tag, QByteArray(1, char(v))); }
    // Adds bytes without tag or length, for malformed items.
    Reply& raw(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }
    // Lets a Reply stand directly in a table row that expects a QByteArray.
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A 124-byte interface record: name, IPv4 (a.b.c.d), flags, type text.
inline QByteArray interfaceRecord(const char* name, std::initializer_list<uint8_t> address, uint32_t flags = 0,
                                  const char* type = "", uint8_t byte102 = 0)
{
    QByteArray r(124, '\0');
    // Overwrites as many bytes as it inserts, so the record stays 124 bytes long; the name must
    // end before the address at offset 35.
    r.replace(0, int(qstrlen(name)), name);
    int i = 35;
    for (uint8_t b : address)
        r[i++] = char(b);
    for (int k = 0; k < 4; ++k)
        r[48 + k] = char((flags >> (8 * k)) & 0xFF);
    r.replace(70, int(qstrlen(type)), type);
    r[102] = char(byte102);
    return r;
}

inline uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

} // namespace findertest
