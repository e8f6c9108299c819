/*
 * Appends watermark records to encoded frames and checks them again. For H.264, HEVC and AV1 a
 * frame is split into units that point into the caller's buffer; the units before the record are
 * digested together with the frame index, and the result is stored as hex text in the last unit.
 * For JPEG, checksums over the scan data are XORed with the frame index and stored in a comment
 * segment. A new record or its marker is written before the digest or table is computed, so that
 * signing works on the same bytes that verification will read.
 */
#include "watermark/watermarkrecords.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace zplayer::watermark {

// Fixed for the whole system: writers and verifiers must share it.
const WatermarkIdentifier kWatermarkIdentifier = {0x5A, 0x0C, 0x3E, 0x91, 0x7B, 0x42, 0x4D, 0x8E,
                                                  0xA6, 0x1F, 0xC2, 0x93, 0x58, 0xE4, 0x07, 0xBD};

namespace {

// Copied by each list when it is constructed, possibly on several threads at once, hence atomic.
std::atomic<size_t> g_growthLimit{0};

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr size_t kMacTextSize = 32;

// Writes exactly 32 lowercase characters and no terminator: 0xA7 becomes 'a', '7'.
// VerifyAv1Watermark compares this text directly, so a change of letter case here would invalidate
// existing AV1 records.
void FormatHex(const uint8_t mac[16], uint8_t* text)
{
    for (size_t i = 0; i < 16; ++i) {
        text[2 * i] = static_cast<uint8_t>(kHexDigits[mac[i] >> 4]);
        text[2 * i + 1] = static_cast<uint8_t>(kHexDigits[mac[i] & 15]);
    }
}

// Digits and both letter cases as usual, anything else as 15.
uint8_t HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 15;
}

// The fixed head of the SEI records: NAL header, payload type 5, payload
// size 49, identifier.
size_t SeiHead(bool h264, uint8_t* head)
{
    size_t n = 0;
    if (h264) {
        head[n++] = 0x06;
    } else {
        // Suffix SEI (type 40). The second header byte stays 0x00: readers of
        // existing files look for exactly this form.
        head[n++] = 0x50;
        head[n++] = 0x00;
    }
    // The 49 payload bytes are the identifier (16), the MAC text (32) and one zero byte. The head
    // is therefore 19 bytes for H.264 and 20 for HEVC, and the MAC text starts right after it.
    head[n++] = 0x05;
    head[n++] = 0x31;
    std::memcpy(head + n, kWatermarkIdentifier.data(), kIdentifierSize);
    return n + kIdentifierSize;
}

size_t SeiRecordSize(bool h264)
{
    return h264 ? kH264RecordSize : kHevcRecordSize;
}

// Offset of the 32 MAC characters inside an AV1 record unit, or 0 when the
// unit is not a record.
size_t Av1TextOffset(const MediaUnit& unit)
{
    // The minimum size also keeps the reads below inside the unit. A longer unit is accepted,
    // unlike in IsH26xRecord, which wants the exact size.
    if (unit.obuType != 5 || unit.size < kAv1RecordSize)
        return 0;
    const auto size = ReadLeb128(unit.data + 1, unit.size - 1);
    if (!size)
        return 0;
    // For the record AddAv1Watermark writes (2A 32 06, then the identifier), the size takes one
    // byte, so body is 2, id is 3 and the text starts at 19. A real offset is thus never 0, which
    // leaves 0 free to mean "not a record".
    const size_t body = 1 + size->second;
    const size_t bodySize = static_cast<size_t>(std::min<uint64_t>(size->first, unit.size - body));
    const auto type = ReadLeb128(unit.data + body, bodySize);
    if (!type || type->first != 6)
        return 0;
    const size_t id = body + type->second;
    if (unit.size - id < kIdentifierSize + kMacTextSize)
        return 0;
    if (std::memcmp(unit.data + id, kWatermarkIdentifier.data(), kIdentifierSize) != 0)
        return 0;
    return id + kIdentifierSize;
}

// These deleters let unique_ptr release the OpenSSL contexts on each early return of
// ComputeFrameMac.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// Fetched once; the default provider's implementations live for the process.
const EVP_MD* Md5()
{
    // Initialisation of a function-local static is thread-safe. A failed fetch stays null for the
    // life of the process, and ComputeFrameMac then returns kInvalid.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

EVP_MAC* Hmac()
{
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

} // namespace

// Stores only the pointer, so the buffer must outlive the list, and bytes changed in the buffer
// show through the units. On failure the units already added stay in place.
bool UnitList::Add(const uint8_t* data, size_t size, uint8_t obuType) noexcept
{
    if (m_limit != 0 && m_units.size() >= m_limit)
        return false;
    try {
        m_units.push_back(MediaUnit{data, size, obuType});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void UnitList::SetGrowthLimitForTesting(size_t units) noexcept
{
    // Relaxed order is enough: the number stands alone and no other data is published with it.
    g_growthLimit.store(units, std::memory_order_relaxed);
}

size_t UnitList::GrowthLimit() noexcept
{
    return g_growthLimit.load(std::memory_order_relaxed);
}

int SplitStartCodeUnits(const uint8_t* d, size_t n, UnitList& units)
{
    units.Clear();
    bool inUnit = false;
    size_t start = 0;
    size_t p = 0;
    // At each position the three-byte start code is tried before the
    // four-byte one; neither is taken when no byte would follow it.
    while (p < n) {
        if (p + 3 < n && d[p + 2] > 1) {
            p += 3; // no start code can begin at p, p + 1 or p + 2
            continue;
        }
        size_t code = 0;
        // In 00 00 00 01 the first test fails at the third byte and the second one matches all
        // four. With one more zero in front, neither matches at the first position, so that extra
        // zero stays at the end of the preceding unit and is digested with it.
        if (p + 3 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1)
            code = 3;
        else if (p + 4 < n && d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 0 && d[p + 3] == 1)
            code = 4;
        if (code == 0) {
            ++p;
            continue;
        }
        // A unit is closed only when the next start code is found. The test p > start drops the
        // empty unit between two adjacent codes.
        if (inUnit && p > start && !units.Add(d + start, p - start))
            return kOutOfMemory;
        inUnit = true;
        p += code;
        start = p;
    }
    // The last unit has no code after it and runs to the end of the data, trailing zeros included.
    if (inUnit && n > start && !units.Add(d + start, n - start))
        return kOutOfMemory;
    return 0;
}

int SplitLengthPrefixedUnits(const uint8_t* d, size_t n, UnitList& units)
{
    units.Clear();
    size_t p = 0;
    // p never passes n, so the subtraction cannot wrap. One to three leftover bytes are ignored.
    while (n - p >= 4) {
        // Widened to size_t before shifting, since a top byte of 0x80 or more would overflow an
        // int. 00 00 01 02 gives 258.
        const size_t len = (size_t{d[p]} << 24) | (size_t{d[p + 1]} << 16) | (size_t{d[p + 2]} << 8) | d[p + 3];
        p += 4;
        if (len > n - p)
            break;
        // A zero length is stepped over without adding a unit, which matches how the start-code
        // form treats empty units.
        if (len > 0 && !units.Add(d + p, len))
            return kOutOfMemory;
        p += len;
    }
    return 0;
}

int SplitH26xUnits(const uint8_t* data, size_t length, bool lengthPrefixed, UnitList& units)
{
    return lengthPrefixed ? SplitLengthPrefixedUnits(data, length, units) : SplitStartCodeUnits(data, length, units);
}

std::optional<std::pair<uint64_t, size_t>> ReadLeb128(const uint8_t* data, size_t available)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8 && i < available; ++i) {
        // Seven bits per byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300, with 2 bytes
        // used. Eight bytes carry at most 56 bits, so the shift stays within 64.
        value |= uint64_t{data[i] & 0x7Fu} << (7 * i);
        if (!(data[i] & 0x80))
            return std::make_pair(value, i + 1);
    }
    return std::nullopt;
}

int SplitObuUnits(const uint8_t* d, size_t n, UnitList& units)
{
    units.Clear();
    size_t p = 0;
    while (p < n) {
        const uint8_t b = d[p];
        // Bit 2 announces an extension byte, bit 1 a size field, and bits 3 to 6 hold the type.
        // For 0x2A that means a one-byte header, a size field and type 5.
        const size_t header = 1 + ((b >> 2) & 1);
        const bool hasSize = (b >> 1) & 1;
        const uint8_t type = (b >> 3) & 15;
        const size_t left = n - p;
        if (header > left)
            break;
        // Without a size field the OBU takes everything that is left. The total is at least 1 in
        // either case, so the loop moves forward.
        size_t total = left;
        if (hasSize) {
            const auto size = ReadLeb128(d + p + header, left - header);
            if (!size)
                break;
            const size_t used = header + size->second;
            // Compared against what is left, so a huge size cannot wrap.
            if (size->first > left - used)
                break;
            total = used + static_cast<size_t>(size->first);
        }
        if (!units.Add(d + p, total, type))
            return kOutOfMemory;
        p += total;
    }
    return 0;
}

// Digests the first `count` units. Callers with a record at the end pass size() - 1, because the
// record holds the result and cannot be part of its own input. Start codes and length prefixes lie
// outside the units, so the same units give the same MAC in either framing.
int ComputeFrameMac(uint64_t frameIndex, const UnitList& units, size_t count, const WatermarkKey& key,
                    uint8_t out[16])
{
    count = std::min(count, units.size());
    if (count == 0)
        return kInvalid;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    if (!md)
        return kOutOfMemory;
    if (!Md5() || EVP_DigestInit_ex2(md.get(), Md5(), nullptr) != 1)
        return kInvalid;
    for (size_t i = 0; i < count; ++i)
        if (EVP_DigestUpdate(md.get(), units[i].data, units[i].size) != 1)
            return kInvalid;
    // Bytes 0 to 15 receive the MD5 digest and bytes 16 to 23 the frame index, most significant
    // byte first: index 258 puts 1 in byte 22 and 2 in byte 23. Writers and verifiers must agree
    // on this layout.
    uint8_t message[24] = {};
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(md.get(), message, &digestSize) != 1 || digestSize != 16)
        return kInvalid;
    for (int i = 0; i < 8; ++i)
        message[16 + i] = static_cast<uint8_t>(frameIndex >> (56 - 8 * i));

    if (!Hmac())
        return kInvalid;
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> mac(EVP_MAC_CTX_new(Hmac()));
    if (!mac)
        return kOutOfMemory;
    // A writable array because the OpenSSL parameter takes a non-const pointer. The size of 0
    // passed below makes OpenSSL measure the string itself.
    char digestName[] = "MD5";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    size_t macSize = 0;
    if (EVP_MAC_init(mac.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(mac.get(), message, sizeof message) != 1 || EVP_MAC_final(mac.get(), out, &macSize, 16) != 1 ||
        macSize != 16)
        return kInvalid;
    return 0;
}

int ComputeFrameMac(uint64_t frameIndex, const UnitList& units, const WatermarkKey& key, uint8_t out[16])
{
    return ComputeFrameMac(frameIndex, units, units.size(), key, out);
}

bool IsH26xRecord(const MediaUnit& unit, bool h264)
{
    // Sized for the longer HEVC head: two header bytes, type, size and identifier.
    uint8_t head[2 + 2 + kIdentifierSize];
    const size_t headSize = SeiHead(h264, head);
    const size_t size = SeiRecordSize(h264);
    // The size is compared first, so neither memcmp nor the last-byte test reads outside the unit.
    // The MAC text is not examined, which lets a record with placeholder digits pass before it is
    // signed.
    return unit.size == size && std::memcmp(unit.data, head, headSize) == 0 && unit.data[size - 1] == 0x80;
}

bool IsAv1Record(const MediaUnit& unit)
{
    return Av1TextOffset(unit) != 0;
}

bool HasH26xRecord(const uint8_t* data, size_t length, bool lengthPrefixed, bool h264)
{
    if (!data || length == 0)
        return false;
    UnitList units;
    if (SplitH26xUnits(data, length, lengthPrefixed, units) != 0)
        return false;
    // The count comes first because back() needs a non-empty list. It also rejects a frame that
    // consists of a record alone, as there would be nothing to digest.
    return units.size() >= 2 && IsH26xRecord(units.back(), h264);
}

bool HasAv1Record(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return false;
    UnitList units;
    if (SplitObuUnits(data, length, units) != 0)
        return false;
    return units.size() >= 2 && IsAv1Record(units.back());
}

int64_t AddH26xWatermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length, bool lengthPrefixed,
                         bool h264, const WatermarkKey& key)
{
    if (!buffer || length == 0)
        return 0;
    UnitList units;
    if (SplitH26xUnits(buffer, length, lengthPrefixed, units) != 0)
        return kOutOfMemory;
    uint8_t mac[16];
    const size_t textAt = h264 ? 3 + kIdentifierSize : 4 + kIdentifierSize;
    // The frame already ends with a record, so only its 32 digits are rewritten in place. Writing
    // through const_cast is valid here because the units point into the caller's writable buffer.
    if (units.size() >= 2 && IsH26xRecord(units.back(), h264)) {
        const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
        if (rc != 0)
            return rc == kOutOfMemory ? kOutOfMemory : 0;
        FormatHex(mac, const_cast<uint8_t*>(units.back().data) + textAt);
        return static_cast<int64_t>(length);
    }
    const size_t record = SeiRecordSize(h264);
    // The test capacity < length must come before the subtraction, which would otherwise wrap. The
    // 4 covers the start code or length prefix.
    if (units.empty() || capacity < length || capacity - length < 4 + record)
        return -1;
    uint8_t* p = buffer + length;
    // The record is 53 or 54 bytes long, so its big-endian length fits in the last byte: 00 00 00
    // 35 for H.264, 00 00 00 36 for HEVC.
    if (lengthPrefixed) {
        p[0] = p[1] = p[2] = 0;
        p[3] = static_cast<uint8_t>(record);
    } else {
        p[0] = p[1] = p[2] = 0;
        p[3] = 1;
    }
    p += 4;
    const size_t head = SeiHead(h264, p);
    // Placeholder digits give the record its full size, so the frame can be split in its final
    // shape before the MAC is known.
    std::memset(p + head, '0', kMacTextSize);
    // The zero is the last of the 49 payload bytes. The 0x80 holds the stop bit that ends the NAL
    // unit and is what IsH26xRecord looks for.
    p[record - 2] = 0x00;
    p[record - 1] = 0x80;
    const size_t total = length + 4 + record;
    // The digest covers the units as a reader splits the signed frame, so a
    // frame whose last bytes only form a start code next to the record still
    // verifies.
    if (SplitH26xUnits(buffer, total, lengthPrefixed, units) != 0)
        return kOutOfMemory;
    // Fails, for instance, when an overlong length at the end of the frame now reaches into the
    // record. Everything written so far lies past `length`, so the frame itself is unchanged when
    // 0 is returned.
    if (units.size() < 2 || !IsH26xRecord(units.back(), h264))
        return 0;
    const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
    if (rc != 0)
        return rc == kOutOfMemory ? kOutOfMemory : 0;
    FormatHex(mac, p + textAt);
    return static_cast<int64_t>(total);
}

int VerifyH26xWatermark(uint64_t frameIndex, const uint8_t* data, size_t length, bool lengthPrefixed, bool h264,
                        const WatermarkKey& key)
{
    if (!data || length == 0)
        return 0;
    UnitList units;
    if (SplitH26xUnits(data, length, lengthPrefixed, units) != 0)
        return kOutOfMemory;
    if (units.size() < 2 || !IsH26xRecord(units.back(), h264))
        return 0;
    uint8_t mac[16];
    const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
    if (rc != 0)
        return rc == kOutOfMemory ? kOutOfMemory : 0;
    const uint8_t* text = units.back().data + (h264 ? 3 : 4) + kIdentifierSize;
    uint8_t stored[16];
    // Decoding to bytes before comparing makes upper and lower case text equal.
    for (size_t i = 0; i < 16; ++i)
        stored[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    return std::memcmp(stored, mac, 16) == 0 ? 1 : -1;
}

int64_t AddAv1Watermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length,
                        const WatermarkKey& key)
{
    if (!buffer || length == 0)
        return 0;
    UnitList units;
    if (SplitObuUnits(buffer, length, units) != 0)
        return kOutOfMemory;
    uint8_t mac[16];
    // Signs an existing record again in place. The text offset is looked up because the size and
    // type fields may take more bytes than in a record written below.
    if (units.size() >= 2 && IsAv1Record(units.back())) {
        const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
        if (rc != 0)
            return rc == kOutOfMemory ? kOutOfMemory : 0;
        FormatHex(mac, const_cast<uint8_t*>(units.back().data) + Av1TextOffset(units.back()));
        return static_cast<int64_t>(length);
    }
    if (units.empty() || capacity < length || capacity - length < kAv1RecordSize)
        return -1;
    uint8_t* p = buffer + length;
    p[0] = 0x2A; // metadata OBU, size field present
    // Counts the type byte, the identifier, the 32 digits and the closing zero: 1 + 16 + 32 + 1.
    p[1] = 0x32; // 50
    p[2] = 0x06; // metadata type: user private
    std::memcpy(p + 3, kWatermarkIdentifier.data(), kIdentifierSize);
    std::memset(p + 3 + kIdentifierSize, '0', kMacTextSize);
    p[kAv1RecordSize - 1] = 0x00;
    const size_t total = length + kAv1RecordSize;
    // An OBU without a size field runs to the end and would swallow the
    // record: such a frame cannot be signed.
    if (SplitObuUnits(buffer, total, units) != 0)
        return kOutOfMemory;
    // The position is checked as well, because IsAv1Record accepts units longer than 52 bytes and
    // a match alone does not show that the unit begins at p.
    if (units.size() < 2 || !IsAv1Record(units.back()) || units.back().data != p)
        return 0;
    const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
    if (rc != 0)
        return rc == kOutOfMemory ? kOutOfMemory : 0;
    FormatHex(mac, p + 3 + kIdentifierSize);
    return static_cast<int64_t>(total);
}

int VerifyAv1Watermark(uint64_t frameIndex, const uint8_t* data, size_t length, const WatermarkKey& key)
{
    if (!data || length == 0)
        return 0;
    UnitList units;
    if (SplitObuUnits(data, length, units) != 0)
        return kOutOfMemory;
    if (units.size() < 2)
        return 0;
    const size_t textAt = Av1TextOffset(units.back());
    if (textAt == 0)
        return 0;
    uint8_t mac[16];
    const int rc = ComputeFrameMac(frameIndex, units, units.size() - 1, key, mac);
    if (rc != 0)
        return rc == kOutOfMemory ? kOutOfMemory : -1;
    uint8_t expected[kMacTextSize];
    // The text is compared as written by FormatHex, so uppercase digits do not match here.
    FormatHex(mac, expected);
    return std::memcmp(units.back().data + textAt, expected, kMacTextSize) == 0 ? 1 : -1;
}

// ---- JPEG ----

namespace {

// From i (an FF), past the run of FF bytes: the index of the code, or n.
size_t SkipFill(const uint8_t* d, size_t n, size_t i)
{
    while (i < n && d[i] == 0xFF)
        ++i;
    return i;
}

size_t NextFF(const uint8_t* d, size_t n, size_t i)
{
    // Callers pass the index after a code, which can equal n. Returning n makes SkipFill return n
    // too, and the callers' loops end there.
    if (i >= n)
        return n;
    const void* f = std::memchr(d + i, 0xFF, n - i);
    return f ? static_cast<size_t>(static_cast<const uint8_t*>(f) - d) : n;
}

// Little-endian: bytes 34 12 give 0x1234. Bytes past the end count as 0, which spares the block
// loops a separate edge case.
uint16_t Word(const uint8_t* d, size_t size, size_t p)
{
    const uint16_t lo = p < size ? d[p] : 0;
    const uint16_t hi = p + 1 < size ? d[p + 1] : 0;
    return static_cast<uint16_t>(lo | hi << 8);
}

// Repeats the index, least significant byte first, over the 75 groups of 8 bytes. Index 1 flips
// the lowest bit of bytes 0, 8, 16 and so on; index 0 leaves the table as it is.
void XorIndex(uint8_t table[kJpegTableSize], uint64_t frameIndex)
{
    for (size_t w = 0; w < kJpegTableSize / 8; ++w)
        for (size_t b = 0; b < 8; ++b)
            table[8 * w + b] ^= static_cast<uint8_t>(frameIndex >> (8 * b));
}

// Position of the FF of the last FF D9 in data[0, n), or n.
size_t LastEndOfImage(const uint8_t* d, size_t n)
{
    // Counting i as the end of the pair keeps the unsigned index from going below zero. With fewer
    // than two bytes the loop does not run.
    for (size_t i = n; i >= 2; --i)
        if (d[i - 2] == 0xFF && d[i - 1] == 0xD9)
            return i - 2;
    return n;
}

} // namespace

// Goes from one FF to the next without reading segment lengths, so the first FF DA pair found
// starts the range. In FF DA 01 02 FF 00 03 FF D9 the result is the five bytes 01 02 FF 00 03: the
// stuffed FF 00 belongs to the data and the range stops before FF D9. Data that ends without a
// closing marker gives none.
std::optional<ByteRange> FindJpegScanData(const uint8_t* d, size_t n)
{
    if (!d)
        return std::nullopt;
    size_t i = NextFF(d, n, 0);
    for (;;) {
        i = SkipFill(d, n, i);
        if (i >= n)
            return std::nullopt;
        if (d[i] == 0xDA)
            break;
        i = NextFF(d, n, i + 1);
    }
    const size_t start = i + 1;
    size_t j = start;
    for (;;) {
        j = NextFF(d, n, j);
        const size_t code = SkipFill(d, n, j);
        if (code >= n)
            return std::nullopt;
        if (d[code] != 0x00)
            return ByteRange{d + start, j - start};
        j = code + 1;
    }
}

void ComputeBlockTable(uint32_t columns, uint32_t rows, uint32_t stride, const uint8_t* data, size_t dataSize,
                       uint8_t out[kJpegTableSize])
{
    // The early return below leaves an all-zero table and keeps a zero stride out of the modulo.
    std::memset(out, 0, kJpegTableSize);
    if (columns == 0 || stride == 0)
        return;
    // The last column and row of blocks take the remainder. 105 columns give 19 blocks of 5 and
    // one of 10; 317 rows give 14 blocks of 21 and one of 23. Below 20 columns or 15 rows, the
    // other blocks are empty and their cells stay 0.
    const uint32_t bw = columns / 20, bwLast = bw + columns % 20;
    const uint32_t bh = rows / 15, bhLast = bh + rows % 15;
    for (uint32_t by = 0; by < 15; ++by) {
        const uint32_t y0 = by * bh;
        const uint32_t h = by == 14 ? bhLast : bh;
        for (uint32_t bx = 0; bx < 20; ++bx) {
            const uint32_t x0 = bx * bw;
            const uint32_t w = bx == 19 ? bwLast : bw;
            uint16_t m = 0, o = 0;
            // Advances once per cell of the block and is not reset between rows, so the byte
            // picked for squaring shifts along with the position.
            uint64_t idx = stride - 1; // -1: the first step makes it 0
            for (uint32_t j = 0; j < h; ++j) {
                for (uint32_t i = 0; i < w; ++i) {
                    // Column times the stride, row times 3: the layout the
                    // stored tables were made with.
                    const uint64_t off = uint64_t{x0 + i} * stride + 3ull * (y0 + j);
                    m = static_cast<uint16_t>(m ^ Word(data, dataSize, off) ^ Word(data, dataSize, off + 1));
                    idx = (idx + 1) % stride;
                    const uint64_t at = off + idx;
                    const uint16_t t = at < dataSize ? data[at] : 0;
                    // At most 255 * 255 = 65025, which fits in 16 bits.
                    o = static_cast<uint16_t>(o ^ static_cast<uint16_t>(t * t));
                }
            }
            // Example: a block of one cell at offset 0 over bytes 01 02 03 gives 0x0201 ^ 0x0302 =
            // 0x0103 for m and 1 for o. The cell is 0x0102, stored as 02 01.
            const uint16_t cell = static_cast<uint16_t>(m ^ o);
            const size_t k = 2 * (size_t{by} * 20 + bx);
            out[k] = static_cast<uint8_t>(cell);
            out[k + 1] = static_cast<uint8_t>(cell >> 8);
        }
    }
}

bool ComputeJpegTable(const uint8_t* data, size_t length, uint8_t out[kJpegTableSize])
{
    const auto range = FindJpegScanData(data, length);
    if (!range || range->size == 0)
        return false;
    const uint64_t L = range->size;
    // The square root goes through a double, which is inexact for large sizes. The two loops
    // correct it to the exact integer root, so that writer and verifier derive the same grid.
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(L)));
    while (root * root > L)
        --root;
    while ((root + 1) * (root + 1) <= L)
        ++root;
    // Treats the scan data as a roughly square picture: the stride is the root rounded up to a
    // multiple of 4, the rows are rounded up to cover all bytes. For 100000 bytes the root is 316,
    // S is 316, R is 317 and W is 105. L is at least 1 here, so S is at least 4 and the division
    // is valid.
    const uint64_t S = (root + 3) / 4 * 4;
    const uint64_t R = (L + S - 1) / S;
    const uint64_t W = S / 3;
    ComputeBlockTable(static_cast<uint32_t>(W), static_cast<uint32_t>(R), static_cast<uint32_t>(S), range->data,
                      range->size, out);
    return true;
}

WatermarkComment FindWatermarkComment(const uint8_t* d, size_t n)
{
    WatermarkComment c;
    if (!d)
        return c;
    size_t i = NextFF(d, n, 0);
    for (;;) {
        const size_t code = SkipFill(d, n, i);
        if (code >= n)
            return c;
        // 02 5C is the segment length 604: its own two bytes, version, flag and the 600-byte
        // table. Comments of another length are passed over.
        if (d[code] == 0xFE && n - code > 2 && d[code + 1] == 0x02 && d[code + 2] == 0x5C) {
            const size_t ff = code - 1;
            // Asks for one byte beyond the record, where the next marker begins. A truncated
            // record ends the search with an empty result.
            if (n - ff >= kJpegCommentSize + 1) {
                c.marker = d + ff;
                c.table = d + ff + 6;
                c.version = d[ff + 4];
                c.flag = d[ff + 5];
            }
            return c;
        }
        i = NextFF(d, n, code + 1);
    }
}

size_t JpegWatermarkedSize(const uint8_t* data, size_t length)
{
    const size_t eoi = data ? LastEndOfImage(data, length) : length;
    // Must stay in step with the size AddJpegWatermark computes. For 1000 bytes ending in FF D9
    // the marker is at 998 and the result is 998 + 606 + 2 = 1606.
    return eoi < length ? eoi + kJpegCommentSize + 2 : length + kJpegCommentSize + 2;
}

int64_t AddJpegWatermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length)
{
    if (!buffer)
        return 0;
    // A camera JPEG may carry bytes after its end-of-image marker: the record
    // replaces the last marker and what follows it goes. Without a marker the
    // record and a new marker follow the data.
    const size_t at = LastEndOfImage(buffer, length);
    const size_t needed = (at < length ? at : length) + kJpegCommentSize + 2;
    if (capacity < needed)
        return -1;
    // The marker goes in first, so the scan data ends at it just as the
    // verifier will see it; undone when there is no scan data or when the
    // record would not be the one a verifier reads (below). The bytes it
    // covers lie within the capacity checked above.
    uint8_t saved[kJpegCommentSize + 2];
    // Saves all 608 bytes the record and the new end marker can overwrite, including those beyond
    // `length`, so undo restores the buffer exactly.
    std::memcpy(saved, buffer + at, sizeof saved);
    const auto undo = [&] {
        std::memcpy(buffer + at, saved, sizeof saved);
        return int64_t{0};
    };
    buffer[at] = 0xFF;
    buffer[at + 1] = 0xFE;
    uint8_t table[kJpegTableSize];
    // Passing at + 2 bytes includes the FF FE just written, which closes the scan data if no
    // earlier marker does.
    if (!ComputeJpegTable(buffer, at + 2, table))
        return undo();
    XorIndex(table, frameIndex);
    uint8_t* p = buffer + at + 2;
    *p++ = 0x02;
    *p++ = 0x5C;
    *p++ = 0x01; // version
    *p++ = 0x00; // flag
    std::memcpy(p, table, kJpegTableSize);
    p += kJpegTableSize;
    *p++ = 0xFF;
    *p++ = 0xD9;
    // A verifier reads the first record it meets: data that already holds
    // one before this (a sealed picture signed again, or bytes that happen to
    // form its marker) would never verify, so such a frame is not signed.
    if (FindWatermarkComment(buffer, needed).marker != buffer + at)
        return undo();
    return static_cast<int64_t>(needed);
}

int VerifyJpegWatermark(uint64_t frameIndex, const uint8_t* data, size_t length)
{
    const WatermarkComment c = FindWatermarkComment(data, length);
    // A null table covers null data, a missing record and a truncated one. Version 1 and flag 0
    // are the values AddJpegWatermark writes.
    if (!c.table || c.version != 1 || c.flag != 0)
        return -1;
    uint8_t table[kJpegTableSize];
    if (!ComputeJpegTable(data, length, table))
        return -1;
    // The index goes into the recomputed table, not out of the stored one, so a picture moved to
    // another place in the file gives a mismatch.
    XorIndex(table, frameIndex);
    return std::memcmp(table, c.table, kJpegTableSize) == 0 ? 1 : -1;
}

} // namespace zplayer::watermark
