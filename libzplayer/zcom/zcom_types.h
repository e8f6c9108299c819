// Basic types of the zcom object model shared by libzplayer, libzcodec and
// libzfisheye: 16-byte ids and 32-bit result codes.
#pragma once

#include <cstdint>
#include <cstring>

// Result of every zcom operation. Success is "result >= 0": 0 is plain success,
// 1 is success without effect. Every failure is negative (0xD1xxxxxx).
using ZRESULT = int32_t;

#define ZSUCCEEDED(r) (static_cast<ZRESULT>(r) >= 0)
#define ZFAILED(r) (static_cast<ZRESULT>(r) < 0)

// Interface or class id: the usual GUID memory layout (32-bit, 16-bit, 16-bit
// little-endian fields, then eight bytes).
struct ZGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(ZGUID) == 16, "ids are 16 bytes");

using ZIID = ZGUID;
using ZCLSID = ZGUID;

namespace zcom {

namespace detail {
consteval uint32_t HexDigit(char c)
{
    return (c >= '0' && c <= '9')   ? uint32_t(c - '0')
           : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
           : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                    : throw "not a hex digit";
}
consteval uint32_t Hex(const char* s, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 4) | HexDigit(s[i]);
    return v;
}
} // namespace detail

// Builds an id at compile time from its text form
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; a malformed text does not compile.
consteval ZGUID MakeGuid(const char (&s)[37])
{
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "malformed id";
    ZGUID g{};
    g.Data1 = detail::Hex(s, 8);
    g.Data2 = uint16_t(detail::Hex(s + 9, 4));
    g.Data3 = uint16_t(detail::Hex(s + 14, 4));
    g.Data4[0] = uint8_t(detail::Hex(s + 19, 2));
    g.Data4[1] = uint8_t(detail::Hex(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = uint8_t(detail::Hex(s + 24 + 2 * i, 2));
    return g;
}

// Ids are equal when all 16 bytes are; compared as two 64-bit words.
inline bool IsEqualGuid(const ZGUID& a, const ZGUID& b) noexcept
{
    uint64_t wa[2], wb[2];
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    return wa[0] == wb[0] && wa[1] == wb[1];
}

inline constexpr ZGUID kNullGuid{};

inline bool IsNullGuid(const ZGUID& g) noexcept
{
    return IsEqualGuid(g, kNullGuid);
}

} // namespace zcom

inline bool operator==(const ZGUID& a, const ZGUID& b) noexcept
{
    return zcom::IsEqualGuid(a, b);
}

// Declares the interface id of an interface inside its struct; zcom::IidOf<I>()
// reads it back. Every interface declares its own, derived ones included.
#define ZCOM_INTERFACE_ID(text) static constexpr ZGUID kIid = ::zcom::MakeGuid(text)

namespace zcom {
template <class I> constexpr const ZGUID& IidOf() noexcept
{
    return I::kIid;
}
} // namespace zcom
