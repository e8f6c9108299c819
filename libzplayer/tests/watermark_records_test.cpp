// The watermark records: layout, digests against an independent HMAC-MD5,
// tamper rows for every codec form, the JPEG checksum table and comment, the
// parsers on cut and random input (exact-size heap copies, so the sanitizer
// sees any read past the end), out of memory, and the key setting.
#include "watermark/watermarkkey.h"
#include "watermark/watermarkrecords.h"

#include "core/config/globalresourcemanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zplayer::watermark;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const WatermarkKey& IdKey()
{
    return kWatermarkIdentifier;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes StartCode()
{
    return {0, 0, 0, 1};
}

Bytes Prefix(size_t n)
{
    return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
            static_cast<uint8_t>(n)};
}

// A frame of the given units in the codec form.
Bytes Frame(const std::vector<Bytes>& units, bool lengthPrefixed)
{
    Bytes out;
    for (const Bytes& u : units) {
        const Bytes head = lengthPrefixed ? Prefix(u.size()) : StartCode();
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// An OBU with a one-byte size field.
Bytes Obu(uint8_t type, const Bytes& payload)
{
    Bytes out{static_cast<uint8_t>(type << 3 | 2), static_cast<uint8_t>(payload.size())};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

enum class Kind { H264StartCode, H264Prefixed, HevcStartCode, HevcPrefixed, Av1 };

struct Signed {
    Bytes data;
    int64_t rc = 0;
};

Bytes SampleFrame(Kind kind)
{
    switch (kind) {
    case Kind::H264StartCode: return Frame({{0x67, 0x42, 0x00, 0x1e}, {0x65, 0x88, 0x84, 0x00, 0x21, 0xFF}}, false);
    case Kind::H264Prefixed: return Frame({{0x67, 0x42, 0x00, 0x1e}, {0x65, 0x88, 0x84, 0x00, 0x21, 0xFF}}, true);
    case Kind::HevcStartCode: return Frame({{0x40, 0x01, 0x0c}, {0x26, 0x01, 0xaf, 0x09, 0x40}}, false);
    case Kind::HevcPrefixed: return Frame({{0x40, 0x01, 0x0c}, {0x26, 0x01, 0xaf, 0x09, 0x40}}, true);
    case Kind::Av1: return Cat({Obu(1, {0x0a, 0x0b, 0x0c}), Obu(6, {0x10, 0x20, 0x30, 0x40, 0x50})});
    }
    return {};
}

bool Prefixed(Kind k)
{
    return k == Kind::H264Prefixed || k == Kind::HevcPrefixed;
}
bool IsH264(Kind k)
{
    return k == Kind::H264StartCode || k == Kind::H264Prefixed;
}

int64_t Add(Kind kind, uint64_t index, Bytes& buffer, size_t length, const WatermarkKey& key = IdKey())
{
    if (kind == Kind::Av1)
        return AddAv1Watermark(index, buffer.data(), buffer.size(), length, key);
    return AddH26xWatermark(index, buffer.data(), buffer.size(), length, Prefixed(kind), IsH264(kind), key);
}

int Verify(Kind kind, uint64_t index, const Bytes& data, const WatermarkKey& key = IdKey())
{
    // An exact-size heap copy: a read past the end is a sanitizer report.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size() + (data.empty() ? 1 : 0)]);
    if (!data.empty())
        std::memcpy(copy.get(), data.data(), data.size());
    if (kind == Kind::Av1)
        return VerifyAv1Watermark(index, copy.get(), data.size(), key);
    return VerifyH26xWatermark(index, copy.get(), data.size(), Prefixed(kind), IsH264(kind), key);
}

Signed Sign(Kind kind, uint64_t index, Bytes frame, const WatermarkKey& key = IdKey())
{
    const size_t length = frame.size();
    frame.resize(length + 64);
    const int64_t rc = Add(kind, index, frame, length, key);
    frame.resize(rc > 0 ? static_cast<size_t>(rc) : length);
    return {frame, rc};
}

size_t RecordSize(Kind kind)
{
    if (kind == Kind::Av1)
        return kAv1RecordSize;
    return IsH264(kind) ? kH264RecordSize : kHevcRecordSize;
}

std::string Hex(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

TEST(WatermarkRecords, H264StartCodeRecordLayoutAndKnownDigest)
{
    // One unit in start-code form with room for 57 more bytes.
    Bytes frame = Frame({{0x65, 0x88, 0x84, 0x00, 0x21, 0xFF}}, false);
    const size_t length = frame.size();
    frame.resize(length + 57);
    ASSERT_EQ(static_cast<int64_t>(length + 57), AddH26xWatermark(7, frame.data(), frame.size(), length, false,
                                                                  true, IdKey()));
    const uint8_t* sei = frame.data() + length + 4;
    EXPECT_EQ(Bytes({0, 0, 0, 1}), Bytes(frame.begin() + length, frame.begin() + length + 4));
    EXPECT_EQ(0x06, sei[0]);
    EXPECT_EQ(0x05, sei[1]);
    EXPECT_EQ(0x31, sei[2]);
    EXPECT_EQ(0, std::memcmp(sei + 3, kWatermarkIdentifier.data(), 16));
    EXPECT_EQ(0x00, sei[51]);
    EXPECT_EQ(0x80, sei[52]);
    EXPECT_EQ(1, VerifyH26xWatermark(7, frame.data(), frame.size(), false, true, IdKey()));
    EXPECT_EQ(-1, VerifyH26xWatermark(8, frame.data(), frame.size(), false, true, IdKey()));

    // Two units, digest checked against Python's hmac/hashlib:
    // hmac.new(id, md5(u1 + u2).digest() + pack('>Q', 7), 'md5').
    const Signed two = Sign(Kind::H264StartCode, 7, SampleFrame(Kind::H264StartCode));
    ASSERT_GT(two.rc, 0);
    EXPECT_EQ("25c5991c161727daf6c5bc923954d17b", Hex(two.data.data() + two.data.size() - 34, 32));
    WatermarkKey other{};
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = static_cast<uint8_t>(i);
    const Signed keyed = Sign(Kind::H264Prefixed, 7, SampleFrame(Kind::H264Prefixed), other);
    EXPECT_EQ("20b469749ee97b2a3e2c1ea4d621f655", Hex(keyed.data.data() + keyed.data.size() - 34, 32));
    EXPECT_EQ(Prefix(53), Bytes(keyed.data.end() - 57, keyed.data.end() - 53));
}

TEST(WatermarkRecords, HevcAndAv1RecordLayout)
{
    const Signed hevc = Sign(Kind::HevcStartCode, 3, SampleFrame(Kind::HevcStartCode));
    ASSERT_EQ(static_cast<int64_t>(SampleFrame(Kind::HevcStartCode).size() + 58), hevc.rc);
    const uint8_t* sei = hevc.data.data() + hevc.data.size() - 54;
    // Suffix SEI, second header byte 0x00 (not 0x01).
    EXPECT_EQ(Bytes({0x50, 0x00, 0x05, 0x31}), Bytes(sei, sei + 4));
    EXPECT_EQ(0, std::memcmp(sei + 4, kWatermarkIdentifier.data(), 16));
    EXPECT_EQ(0x00, sei[52]);
    EXPECT_EQ(0x80, sei[53]);

    const Signed av1 = Sign(Kind::Av1, 3, SampleFrame(Kind::Av1));
    ASSERT_EQ(static_cast<int64_t>(SampleFrame(Kind::Av1).size() + 52), av1.rc);
    const uint8_t* obu = av1.data.data() + av1.data.size() - 52;
    EXPECT_EQ(Bytes({0x2A, 0x32, 0x06}), Bytes(obu, obu + 3));
    EXPECT_EQ(0, std::memcmp(obu + 3, kWatermarkIdentifier.data(), 16));
    EXPECT_EQ(0x00, obu[51]);
    EXPECT_TRUE(HasAv1Record(av1.data.data(), av1.data.size()));
    EXPECT_FALSE(HasAv1Record(SampleFrame(Kind::Av1).data(), SampleFrame(Kind::Av1).size()));
}

// Every codec form: valid, then each alteration.
TEST(WatermarkRecords, TamperRows)
{
    struct Row {
        const char* name;
        Kind kind;
    };
    const Row rows[] = {{"h264 start code", Kind::H264StartCode},
                        {"h264 length-prefixed", Kind::H264Prefixed},
                        {"hevc start code", Kind::HevcStartCode},
                        {"hevc length-prefixed", Kind::HevcPrefixed},
                        {"av1", Kind::Av1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes plain = SampleFrame(row.kind);
        const Signed s = Sign(row.kind, 41, plain);
        ASSERT_EQ(static_cast<int64_t>(plain.size() + RecordSize(row.kind) + (row.kind == Kind::Av1 ? 0 : 4)), s.rc);
        EXPECT_EQ(1, Verify(row.kind, 41, s.data));
        EXPECT_TRUE(row.kind == Kind::Av1 ? HasAv1Record(s.data.data(), s.data.size())
                                          : HasH26xRecord(s.data.data(), s.data.size(), Prefixed(row.kind),
                                                          IsH264(row.kind)));

        // Another position in the file.
        EXPECT_EQ(-1, Verify(row.kind, 40, s.data));
        EXPECT_EQ(-1, Verify(row.kind, 41 + (uint64_t{1} << 40), s.data));
        // A byte of the picture data.
        Bytes altered = s.data;
        altered[plain.size() - 2] ^= 0x01;
        EXPECT_EQ(-1, Verify(row.kind, 41, altered));
        // A character of the stored digest.
        altered = s.data;
        const size_t text = s.data.size() - (row.kind == Kind::Av1 ? 33 : 34);
        altered[text] = altered[text] == '0' ? '1' : '0';
        EXPECT_EQ(-1, Verify(row.kind, 41, altered));
        // The record stripped: no record.
        EXPECT_EQ(0, Verify(row.kind, 41, plain));
        // Another key.
        WatermarkKey other = IdKey();
        other[0] ^= 0x80;
        EXPECT_EQ(-1, Verify(row.kind, 41, s.data, other));
        // The stored text in capitals: the H.26x verifier decodes it, the AV1
        // verifier compares text.
        altered = s.data;
        for (size_t i = text; i < text + 32; ++i)
            if (altered[i] >= 'a' && altered[i] <= 'f')
                altered[i] = static_cast<uint8_t>(altered[i] - 'a' + 'A');
        EXPECT_EQ(row.kind == Kind::Av1 ? -1 : 1, Verify(row.kind, 41, altered));

        // Signing again re-signs in place: same length, new index verifies.
        Bytes again = s.data;
        const size_t len = again.size();
        again.resize(len + 64);
        EXPECT_EQ(static_cast<int64_t>(len), Add(row.kind, 9, again, len));
        again.resize(len);
        EXPECT_EQ(1, Verify(row.kind, 9, again));
        EXPECT_EQ(-1, Verify(row.kind, 41, again));

        // A frame that is only a record is not watermarked (two units needed).
        const Bytes alone(s.data.end() - static_cast<std::ptrdiff_t>(RecordSize(row.kind) +
                                                                     (row.kind == Kind::Av1 ? 0 : 4)),
                          s.data.end());
        EXPECT_EQ(0, Verify(row.kind, 41, alone));

        // No room, no unit, no data.
        Bytes tight = plain;
        EXPECT_EQ(-1, Add(row.kind, 0, tight, tight.size()));
        Bytes noUnit(80, 0x00);
        if (row.kind != Kind::Av1) {
            EXPECT_EQ(-1, Add(row.kind, 0, noUnit, 8));
        }
        EXPECT_EQ(0, Add(row.kind, 0, noUnit, 0));
        EXPECT_EQ(0, Verify(row.kind, 0, Bytes{}));
    }
}

TEST(WatermarkRecords, StartCodeBoundsAndDigestCover)
{
    // Lengths around the scan bounds, exact-size copies: no read past the end.
    for (size_t n = 0; n <= 6; ++n) {
        for (const uint8_t fill : {uint8_t{0}, uint8_t{1}}) {
            std::unique_ptr<uint8_t[]> d(new uint8_t[n ? n : 1]);
            std::memset(d.get(), 0, n);
            if (n > 0)
                d[n - 1] = fill;
            UnitList units;
            EXPECT_EQ(0, SplitStartCodeUnits(d.get(), n, units));
            EXPECT_EQ(0, SplitLengthPrefixedUnits(d.get(), n, units));
            EXPECT_EQ(0, SplitObuUnits(d.get(), n, units));
            EXPECT_EQ(0, VerifyH26xWatermark(0, d.get(), n, false, true, IdKey()));
        }
    }
    // Three- and four-byte start codes, bytes before the first one, empty units.
    const Bytes d = {0x09, 0x09, 0, 0, 1, 0xAA, 0, 0, 0, 1, 0, 0, 1, 0xBB, 0xCC};
    UnitList units;
    ASSERT_EQ(0, SplitStartCodeUnits(d.data(), d.size(), units));
    ASSERT_EQ(2u, units.size());
    EXPECT_EQ(d.data() + 5, units[0].data);
    EXPECT_EQ(1u, units[0].size);
    EXPECT_EQ(d.data() + 13, units[1].data);
    EXPECT_EQ(2u, units[1].size);

    // A frame whose last bytes would form a start code next to the record
    // still verifies: the digest covers the units as the reader splits them.
    Bytes tail = {0, 0, 0, 1, 0x65, 0x11, 0x22, 0, 0, 1};
    const Signed s = Sign(Kind::H264StartCode, 2, tail);
    ASSERT_GT(s.rc, 0);
    EXPECT_EQ(1, Verify(Kind::H264StartCode, 2, s.data));
}

TEST(WatermarkRecords, ObuSizesCannotOverflow)
{
    // A size field of 8 LEB128 bytes with the largest value, one that never
    // ends, and an extension byte running past the end.
    const Bytes huge = Cat({Obu(1, {1, 2, 3}), {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 6}});
    const Bytes endless = Cat({Obu(1, {1, 2, 3}), {0x2A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}});
    const Bytes cutExt = Cat({Obu(1, {1, 2, 3}), {0x2E}});
    for (const Bytes* b : {&huge, &endless, &cutExt}) {
        UnitList units;
        ASSERT_EQ(0, SplitObuUnits(b->data(), b->size(), units));
        EXPECT_EQ(1u, units.size()) << "parsing stops at the OBU that runs past the end";
        EXPECT_EQ(0, Verify(Kind::Av1, 0, *b));
    }
    EXPECT_FALSE(ReadLeb128(endless.data() + 6, 9));
    const auto v = ReadLeb128(huge.data() + 6, 8);
    ASSERT_TRUE(v);
    EXPECT_EQ((uint64_t{1} << 56) - 1, v->first);
    EXPECT_EQ(8u, v->second);
    // A record whose own size field claims more than the OBU holds.
    Signed s = Sign(Kind::Av1, 0, SampleFrame(Kind::Av1));
    ASSERT_GT(s.rc, 0);
    s.data[s.data.size() - 51] = 0xFF;
    EXPECT_EQ(0, Verify(Kind::Av1, 0, s.data));
}

TEST(WatermarkRecords, OutOfMemoryIsAResultNotAnExit)
{
    // The unit list may not grow past one unit: as if memory ran out.
    UnitList::SetGrowthLimitForTesting(1);
    const Bytes plain = SampleFrame(Kind::H264StartCode);
    Bytes buffer = plain;
    buffer.resize(plain.size() + 64);
    UnitList units;
    EXPECT_EQ(kOutOfMemory, SplitStartCodeUnits(plain.data(), plain.size(), units));
    EXPECT_EQ(kOutOfMemory, AddH26xWatermark(0, buffer.data(), buffer.size(), plain.size(), false, true, IdKey()));
    EXPECT_EQ(kOutOfMemory, VerifyH26xWatermark(0, plain.data(), plain.size(), false, true, IdKey()));
    const Bytes av1 = SampleFrame(Kind::Av1);
    EXPECT_EQ(kOutOfMemory, VerifyAv1Watermark(0, av1.data(), av1.size(), IdKey()));
    UnitList::SetGrowthLimitForTesting(0);
    EXPECT_GT(AddH26xWatermark(0, buffer.data(), buffer.size(), plain.size(), false, true, IdKey()), 0);
    // An empty list gives -22.
    uint8_t mac[16];
    EXPECT_EQ(kInvalid, ComputeFrameMac(0, UnitList{}, IdKey(), mac));
}

// ---- JPEG ----

namespace {

// SOI, a start of scan, `scan` bytes of scan data (no FF), end of image.
Bytes SyntheticJpeg(size_t scan, uint32_t seed = 1)
{
    Bytes j = {0xFF, 0xD8, 0xFF, 0xDA};
    std::mt19937 rng(seed);
    for (size_t i = 0; i < scan; ++i)
        j.push_back(static_cast<uint8_t>(rng() % 255)); // never FF
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("wmrec-" + std::to_string(::getpid()) + "-" + name)).string();
}

Bytes FfmpegJpeg()
{
    const std::string path = TempPath("still.jpg");
    const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240 -frames:v 1 " + path;
    if (std::system(cmd.c_str()) != 0)
        return {};
    Bytes b = FileBytes(path);
    fs::remove(path);
    return b;
}

uint16_t Cell(const uint8_t* table, size_t i)
{
    return static_cast<uint16_t>(table[2 * i] | table[2 * i + 1] << 8);
}

} // namespace

TEST(WatermarkRecords, JpegTableGeometry)
{
    // 1,000 bytes of scan data: S = 32, R = 32, W = 10. The first 19 block
    // columns are 0 wide: only the last cell of each block row is computed.
    const Bytes j = SyntheticJpeg(1000);
    const auto range = FindJpegScanData(j.data(), j.size());
    ASSERT_TRUE(range);
    EXPECT_EQ(j.data() + 4, range->data);
    EXPECT_EQ(1000u, range->size);
    uint8_t table[kJpegTableSize];
    ASSERT_TRUE(ComputeJpegTable(j.data(), j.size(), table));
    int lastCells = 0;
    for (size_t row = 0; row < 15; ++row) {
        for (size_t col = 0; col < 19; ++col)
            EXPECT_EQ(0, Cell(table, row * 20 + col)) << row << "," << col;
        lastCells += Cell(table, row * 20 + 19) != 0;
    }
    EXPECT_GE(lastCells, 14);
    // The same through the block routine, and a cell worked by hand: block
    // row 0 is 2 rows high, the last column 10 wide, starting at column 0.
    uint8_t direct[kJpegTableSize];
    ComputeBlockTable(10, 32, 32, range->data, range->size, direct);
    EXPECT_EQ(0, std::memcmp(table, direct, kJpegTableSize));
    uint16_t m = 0, o = 0;
    int idx = -1;
    auto w = [&](size_t p) { return static_cast<uint16_t>(range->data[p] | range->data[p + 1] << 8); };
    for (int jr = 0; jr < 2; ++jr)
        for (int i = 0; i < 10; ++i) {
            const size_t off = static_cast<size_t>(i) * 32 + 3 * jr;
            m = static_cast<uint16_t>(m ^ w(off) ^ w(off + 1));
            idx = (idx + 1) % 32;
            const uint16_t t = range->data[off + idx];
            o = static_cast<uint16_t>(o ^ static_cast<uint16_t>(t * t));
        }
    EXPECT_EQ(static_cast<uint16_t>(m ^ o), Cell(table, 19));
    // W = 0: nothing written.
    ComputeBlockTable(0, 32, 32, range->data, range->size, direct);
    EXPECT_EQ(Bytes(kJpegTableSize, 0), Bytes(direct, direct + kJpegTableSize));
}

TEST(WatermarkRecords, JpegScanRangeRules)
{
    // FF 00 stuffing and FF fill are passed over; a restart marker ends the range.
    const Bytes stuffed = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xFF, 0xDA, 1, 2, 0xFF, 0x00, 3, 0xFF, 0xFF, 0xD9};
    auto r = FindJpegScanData(stuffed.data(), stuffed.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(stuffed.data() + 9, r->data);
    EXPECT_EQ(5u, r->size);
    Bytes restart = SyntheticJpeg(1000);
    restart.insert(restart.begin() + 504, {0xFF, 0xD3});
    r = FindJpegScanData(restart.data(), restart.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(500u, r->size);
    // Summed only up to the first restart marker.
    Bytes upTo(restart.begin(), restart.begin() + 504);
    upTo.insert(upTo.end(), {0xFF, 0xD9});
    uint8_t a[kJpegTableSize], b[kJpegTableSize];
    ASSERT_TRUE(ComputeJpegTable(restart.data(), restart.size(), a));
    ASSERT_TRUE(ComputeJpegTable(upTo.data(), upTo.size(), b));
    EXPECT_EQ(0, std::memcmp(a, b, kJpegTableSize));
    // No start of scan, no end marker, empty scan.
    const Bytes noScan = {0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes noEnd = {0xFF, 0xD8, 0xFF, 0xDA, 1, 2, 3};
    const Bytes empty = {0xFF, 0xD8, 0xFF, 0xDA, 0xFF, 0xD9};
    EXPECT_FALSE(FindJpegScanData(noScan.data(), noScan.size()));
    EXPECT_FALSE(FindJpegScanData(noEnd.data(), noEnd.size()));
    EXPECT_FALSE(ComputeJpegTable(empty.data(), empty.size(), a));
}

TEST(WatermarkRecords, JpegCommentRecord)
{
    const Bytes jpeg = FfmpegJpeg();
    ASSERT_GT(jpeg.size(), 1000u) << "ffmpeg made no JPEG";
    ASSERT_EQ(0xD9, jpeg.back());
    Bytes buffer = jpeg;
    buffer.resize(jpeg.size() + 606);
    ASSERT_EQ(static_cast<int64_t>(jpeg.size() + 606), AddJpegWatermark(5, buffer.data(), buffer.size(), jpeg.size()));
    const size_t at = jpeg.size() - 2;
    EXPECT_EQ(Bytes({0xFF, 0xFE, 0x02, 0x5C, 0x01, 0x00}), Bytes(buffer.begin() + at, buffer.begin() + at + 6));
    EXPECT_EQ(Bytes({0xFF, 0xD9}), Bytes(buffer.end() - 2, buffer.end()));
    EXPECT_EQ(1, VerifyJpegWatermark(5, buffer.data(), buffer.size()));
    EXPECT_EQ(-1, VerifyJpegWatermark(0, buffer.data(), buffer.size()));
    const WatermarkComment c = FindWatermarkComment(buffer.data(), buffer.size());
    ASSERT_NE(nullptr, c.table);
    EXPECT_EQ(buffer.data() + at, c.marker);
    EXPECT_EQ(buffer.data() + at + 6, c.table);
    // The table is the plain table XOR-ed with the index in 75 words.
    uint8_t plain[kJpegTableSize];
    ASSERT_TRUE(ComputeJpegTable(jpeg.data(), jpeg.size(), plain));
    for (size_t i = 0; i < kJpegTableSize; ++i)
        EXPECT_EQ(static_cast<uint8_t>(plain[i] ^ (i % 8 == 0 ? 5 : 0)), c.table[i]) << i;
    // Index 0 leaves the table as it is.
    Bytes zero = jpeg;
    zero.resize(jpeg.size() + 606);
    ASSERT_GT(AddJpegWatermark(0, zero.data(), zero.size(), jpeg.size()), 0);
    EXPECT_EQ(0, std::memcmp(plain, zero.data() + at + 6, kJpegTableSize));

    // Tamper rows: a scan byte, the version, a table byte, the comment cut.
    // The table samples the scan data: column x of the grid starts at x
    // times the stride, so a byte at 3 S + 1 is one the table covers.
    const auto range = FindJpegScanData(jpeg.data(), jpeg.size());
    ASSERT_TRUE(range);
    size_t stride = static_cast<size_t>(std::sqrt(static_cast<double>(range->size)));
    stride = (stride + 3) / 4 * 4;
    Bytes t = buffer;
    const size_t scanByte = static_cast<size_t>(range->data - jpeg.data()) + 3 * stride + 1;
    t[scanByte] = t[scanByte] == 0x00 ? 0x01 : 0x00;
    EXPECT_EQ(-1, VerifyJpegWatermark(5, t.data(), t.size()));
    t = buffer;
    t[at + 4] = 2;
    EXPECT_EQ(-1, VerifyJpegWatermark(5, t.data(), t.size()));
    t = buffer;
    t[at + 100] ^= 0x01;
    EXPECT_EQ(-1, VerifyJpegWatermark(5, t.data(), t.size()));
    EXPECT_EQ(-1, VerifyJpegWatermark(5, jpeg.data(), jpeg.size()));
    t.assign(buffer.begin(), buffer.end() - 2);
    EXPECT_EQ(nullptr, FindWatermarkComment(t.data(), t.size()).table) << "607 bytes from the marker needed";

    // Capacity: one byte short gives -1, nothing found gives 0 unchanged.
    Bytes shortBuf = jpeg;
    shortBuf.resize(jpeg.size() + 605);
    EXPECT_EQ(-1, AddJpegWatermark(0, shortBuf.data(), shortBuf.size(), jpeg.size()));
    Bytes noScan = {0xFF, 0xD8, 0xFF, 0xD9};
    noScan.resize(4 + 606);
    EXPECT_EQ(0, AddJpegWatermark(0, noScan.data(), noScan.size(), 4));
    EXPECT_EQ(Bytes({0xFF, 0xD8, 0xFF, 0xD9}), Bytes(noScan.begin(), noScan.begin() + 4));
}

// A frame whose data already holds a record's marker before the new record
// would be verified by that first record: it is left unsigned and unchanged
// rather than written with a seal that cannot verify.
TEST(WatermarkRecords, JpegHoldingARecordAlreadyIsNotSignedAgain)
{
    const Bytes jpeg = FfmpegJpeg();
    ASSERT_GT(jpeg.size(), 1000u) << "ffmpeg made no JPEG";
    Bytes sealed = jpeg;
    sealed.resize(jpeg.size() + 606);
    ASSERT_GT(AddJpegWatermark(5, sealed.data(), sealed.size(), jpeg.size()), 0);
    // Bytes a fuzzer found: a scan header whose length covers a record marker.
    Bytes odd = {0xFF, 0xDA, 0x00, 0xFF, 0xFE, 0x02};
    odd.insert(odd.end(), 120, 0x5C);
    for (const Bytes& frame : {sealed, odd}) {
        Bytes again = frame;
        again.resize(frame.size() + 608);
        const Bytes before = again;
        EXPECT_EQ(0, AddJpegWatermark(6, again.data(), again.size(), frame.size()));
        EXPECT_EQ(before, again) << "buffer changed";
    }
}

TEST(WatermarkRecords, JpegWithTrailingBytesOrWithoutEndMarker)
{
    const Bytes jpeg = FfmpegJpeg();
    ASSERT_GT(jpeg.size(), 1000u) << "ffmpeg made no JPEG";
    // A camera picture with bytes after its end-of-image marker: the record
    // replaces the marker, the trailing bytes go, the picture stays whole.
    const Bytes trailer = {0x00, 0x11, 0xFF, 0xD9, 0x22, 0x33, 0x44};
    Bytes withTail = Cat({jpeg, {0xAB, 0xCD}, trailer});
    // The last FF D9 is the trailer's: what follows the last marker is dropped.
    const size_t lastEoi = jpeg.size() + 2 + 2;
    Bytes buffer = withTail;
    buffer.resize(withTail.size() + 608);
    const int64_t n = AddJpegWatermark(3, buffer.data(), buffer.size(), withTail.size());
    ASSERT_EQ(static_cast<int64_t>(lastEoi + 608), n);
    buffer.resize(static_cast<size_t>(n));
    EXPECT_EQ(Bytes({0xFF, 0xD9}), Bytes(buffer.end() - 2, buffer.end()));
    EXPECT_EQ(1, VerifyJpegWatermark(3, buffer.data(), buffer.size()));
    EXPECT_EQ(0, std::memcmp(buffer.data(), jpeg.data(), jpeg.size() - 2)) << "picture bytes kept";

    // Plain trailing bytes after the picture's own marker.
    Bytes tail2 = Cat({jpeg, {0x01, 0x02, 0x03}});
    tail2.resize(tail2.size() + 606);
    const int64_t n2 = AddJpegWatermark(4, tail2.data(), tail2.size(), jpeg.size() + 3);
    ASSERT_EQ(static_cast<int64_t>(jpeg.size() + 606), n2);
    tail2.resize(static_cast<size_t>(n2));
    EXPECT_EQ(1, VerifyJpegWatermark(4, tail2.data(), tail2.size()));
    // ffmpeg still decodes it.
    const std::string path = TempPath("tail.jpg");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tail2.data()),
                                                static_cast<std::streamsize>(tail2.size()));
    EXPECT_EQ(0, std::system(("ffmpeg -loglevel error -xerror -i " + path + " -f null - 2>/dev/null").c_str()));
    fs::remove(path);

    // No end-of-image marker at all: record and a new marker are appended.
    const Bytes cut(jpeg.begin(), jpeg.end() - 2);
    Bytes appended = cut;
    appended.resize(cut.size() + 608);
    const int64_t n3 = AddJpegWatermark(6, appended.data(), appended.size(), cut.size());
    ASSERT_EQ(static_cast<int64_t>(cut.size() + 608), n3);
    EXPECT_EQ(Bytes({0xFF, 0xD9}), Bytes(appended.end() - 2, appended.end()));
    EXPECT_EQ(1, VerifyJpegWatermark(6, appended.data(), appended.size()));
    Bytes tooSmall = cut;
    tooSmall.resize(cut.size() + 607);
    EXPECT_EQ(-1, AddJpegWatermark(6, tooSmall.data(), tooSmall.size(), cut.size()));
}

// The parsers on cut and random input, in a bounded loop. Each input is an
// exact-size heap copy so the sanitizer reports any read past it.
TEST(WatermarkRecords, CutAndRandomInput)
{
    std::mt19937 rng(20261229);
    const Bytes jpeg = Cat({SyntheticJpeg(3000, 7)});
    Bytes signedJpeg = jpeg;
    signedJpeg.resize(jpeg.size() + 606);
    ASSERT_GT(AddJpegWatermark(1, signedJpeg.data(), signedJpeg.size(), jpeg.size()), 0);
    std::vector<std::pair<Kind, Bytes>> signedFrames;
    for (Kind k : {Kind::H264StartCode, Kind::H264Prefixed, Kind::HevcStartCode, Kind::HevcPrefixed, Kind::Av1})
        signedFrames.emplace_back(k, Sign(k, 1, SampleFrame(k)).data);

    auto runAll = [](const uint8_t* d, size_t n) {
        int sum = 0;
        for (bool lp : {false, true})
            for (bool h264 : {false, true}) {
                sum += VerifyH26xWatermark(1, d, n, lp, h264, IdKey());
                sum += HasH26xRecord(d, n, lp, h264);
            }
        sum += VerifyAv1Watermark(1, d, n, IdKey()) + HasAv1Record(d, n);
        sum += VerifyJpegWatermark(1, d, n);
        uint8_t table[kJpegTableSize];
        sum += ComputeJpegTable(d, n, table);
        sum += FindWatermarkComment(d, n).version;
        return sum;
    };
    auto copyOf = [](const Bytes& b, size_t n) {
        std::unique_ptr<uint8_t[]> c(new uint8_t[n ? n : 1]);
        if (n > 0)
            std::memcpy(c.get(), b.data(), n);
        return c;
    };
    // Every cut of the signed inputs: none verifies once the record is cut.
    for (const auto& [kind, frame] : signedFrames) {
        for (size_t n = 0; n < frame.size(); ++n) {
            auto c = copyOf(frame, n);
            runAll(c.get(), n);
            EXPECT_NE(1, kind == Kind::Av1 ? VerifyAv1Watermark(1, c.get(), n, IdKey())
                                           : VerifyH26xWatermark(1, c.get(), n, Prefixed(kind), IsH264(kind),
                                                                 IdKey()))
                << n;
        }
    }
    for (size_t n = 0; n + 1 < signedJpeg.size(); n += (n < jpeg.size() - 8 ? 97 : 1)) {
        auto c = copyOf(signedJpeg, n);
        runAll(c.get(), n);
        EXPECT_NE(1, VerifyJpegWatermark(1, c.get(), n)) << n;
    }
    // Random bytes, biased towards the bytes the parsers look for, and
    // random single-byte changes of the signed inputs.
    const uint8_t special[] = {0x00, 0x01, 0xFF, 0xD9, 0xDA, 0xFE, 0x02, 0x5C, 0x2A, 0x32, 0x06, 0x80, 0x05, 0x31};
    for (int round = 0; round < 4000; ++round) {
        Bytes b(rng() % 1400);
        for (auto& x : b)
            x = rng() % 3 ? special[rng() % sizeof special] : static_cast<uint8_t>(rng());
        auto c = copyOf(b, b.size());
        runAll(c.get(), b.size());
    }
    for (int round = 0; round < 2000; ++round) {
        const auto& [kind, frame] = signedFrames[static_cast<size_t>(round) % signedFrames.size()];
        Bytes b = round % 2 ? frame : signedJpeg;
        b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        auto c = copyOf(b, b.size());
        runAll(c.get(), b.size());
    }
}

// ---- the key setting ----

class WatermarkKeySetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("wmkey-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("LIBZPLAYER_CFG_PATH", dir.string().c_str(), 1);
        ::setenv("LIBZPLAYER_CFG_FILENAME", "libzplayer.cfg", 1);
    }
    void TearDown() override
    {
        ::unsetenv("LIBZPLAYER_CFG_PATH");
        ::unsetenv("LIBZPLAYER_CFG_FILENAME");
        fs::remove_all(dir);
    }
    void Write(const std::string& text) { std::ofstream(dir / "libzplayer.cfg", std::ios::trunc) << text; }
    fs::path dir;
};

TEST_F(WatermarkKeySetting, ParsesThirtyTwoHexDigits)
{
    const auto k = ParseWatermarkKey(" 00112233445566778899AaBbCcDdEeFf\r");
    ASSERT_TRUE(k);
    EXPECT_EQ(0x00, (*k)[0]);
    EXPECT_EQ(0xAA, (*k)[10]);
    EXPECT_EQ(0xFF, (*k)[15]);
    for (const char* bad : {"", "0011", "00112233445566778899aabbccddeeff00", "00112233445566778899aabbccddeefg",
                            "0x112233445566778899aabbccddeeff"})
        EXPECT_FALSE(ParseWatermarkKey(bad)) << bad;
}

TEST_F(WatermarkKeySetting, ConfiguredKeySignsRecordsKeepTheIdentifier)
{
    // The shipped file's form: log4cplus lines, then the watermark section.
    Write("log4cplus.rootLogger=OFF\n[watermark]\nkey=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
    const auto key = LoadWatermarkKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(ParseWatermarkKey("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), key);
    for (Kind kind : {Kind::H264StartCode, Kind::HevcPrefixed, Kind::Av1}) {
        const Signed s = Sign(kind, 12, SampleFrame(kind), *key);
        ASSERT_GT(s.rc, 0);
        EXPECT_EQ(1, Verify(kind, 12, s.data, *key));
        // Whoever knows only the identifier the record shows cannot sign or
        // check it.
        EXPECT_EQ(-1, Verify(kind, 12, s.data, kWatermarkIdentifier));
        EXPECT_NE(Sign(kind, 12, SampleFrame(kind), kWatermarkIdentifier).data, s.data);
        const size_t idAt = s.data.size() - RecordSize(kind) + (kind == Kind::HevcPrefixed ? 4 : 3);
        EXPECT_EQ(0, std::memcmp(s.data.data() + idAt, kWatermarkIdentifier.data(), 16));
    }
}

TEST_F(WatermarkKeySetting, AbsentGivesTheIdentifierInvalidGivesNone)
{
    Write("log4cplus.rootLogger=OFF\n");
    EXPECT_EQ(kWatermarkIdentifier, LoadWatermarkKey());
    Write("log4cplus.rootLogger=OFF\n[watermark]\nkey=not-a-key\n");
    EXPECT_FALSE(LoadWatermarkKey());
}
