// Encrypted H.264 and JPEG frames made with OpenSSL, decrypted back in place.
#include "core/crypto/framedecrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

// Counter-mode key stream applied by OpenSSL, continuing across calls.
class Ctr {
public:
    Ctr(const uint8_t* key, const uint8_t iv[16]) : m_ctx(EVP_CIPHER_CTX_new())
    {
        EVP_EncryptInit_ex(m_ctx, EVP_aes_256_ctr(), nullptr, key, iv);
    }
    ~Ctr() { EVP_CIPHER_CTX_free(m_ctx); }
    Bytes Apply(const Bytes& in)
    {
        Bytes out(in.size());
        int n = 0;
        EVP_EncryptUpdate(m_ctx, out.data(), &n, in.data(), int(in.size()));
        return out;
    }

private:
    EVP_CIPHER_CTX* m_ctx;
};

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

struct Unit {
    uint8_t header;
    std::vector<Bytes> chunks;
};

// The server's form of a frame and the plain Annex B form it must become.
void BuildH264(const std::vector<Unit>& units, Bytes& encrypted, Bytes& plain)
{
    const uint8_t iv[16] = {};
    Ctr ctr(kKey, iv);
    encrypted.clear();
    plain.clear();
    for (const Unit& u : units) {
        for (Bytes* b : {&encrypted, &plain})
            b->insert(b->end(), {0, 0, 0, 1, u.header});
        const bool clear = (u.header & 0x1F) == 7 || (u.header & 0x1F) == 8;
        for (const Bytes& c : u.chunks) {
            const uint32_t n = uint32_t(c.size());
            encrypted.insert(encrypted.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            const Bytes body = clear ? c : ctr.Apply(c);
            encrypted.insert(encrypted.end(), body.begin(), body.end());
            plain.insert(plain.end(), c.begin(), c.end());
        }
    }
}

TEST(FrameDecrypt, H264RestoresPlainFrames)
{
    const Bytes sps = Text("sps-bytes"), pps = Text("pps"), slice1 = Text("slice data part one, longer than a block");
    const Bytes slice2 = Text("and its second chunk"), sei = Text("sei");
    const std::vector<std::vector<Unit>> frames = {
        {{0x67, {sps}}},                                  // parameter set only: copied as is
        {{0x67, {sps}}, {0x68, {pps}}, {0x65, {slice1}}}, // counter starts at zero for the slice
        {{0x65, {slice1, slice2}}},                       // one key stream over both chunks
        {{0x06, {sei}}, {0x41, {slice1}}, {0x68, {pps}}, {0x41, {slice2, sei}}},
        {{0x41, {Bytes{}}}}, // an empty chunk
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        Bytes enc, plain;
        BuildH264(frames[i], enc, plain);
        const size_t n = zplayer::DecryptH264Frame(enc.data(), enc.size(), kKey);
        ASSERT_EQ(n, plain.size()) << "frame " << i;
        EXPECT_EQ(Bytes(enc.begin(), enc.begin() + long(n)), plain) << "frame " << i;
    }
    // One parameter-set unit with one chunk: 5 + L.
    Bytes enc, plain;
    BuildH264({{0x67, {sps}}}, enc, plain);
    EXPECT_EQ(zplayer::DecryptH264Frame(enc.data(), enc.size(), kKey), 5 + sps.size());
}

TEST(FrameDecrypt, H264MalformedFramesGiveZero)
{
    Bytes good, plain;
    BuildH264({{0x65, {Text("0123456789")}}}, good, plain);
    struct Case {
        const char* what;
        Bytes frame;
        size_t want;
    };
    Bytes tooLong = good;
    tooLong[8] += 1; // chunk length one byte more than is left
    Bytes huge = good;
    huge[5] = huge[6] = huge[7] = huge[8] = 0xFF;
    Bytes stray = good;
    stray.insert(stray.end(), {1, 2}); // 1 to 3 bytes after a chunk
    Bytes stray4 = good;
    stray4.insert(stray4.end(), {1, 2, 3, 4, 5}); // a length with nothing behind it
    Bytes noStart = good;
    noStart[3] = 2;
    Bytes justStart = {0, 0, 0, 1};
    Bytes headerOnly = {0, 0, 0, 1, 0x65, 0, 0};
    const std::vector<Case> cases = {
        {"length past end", tooLong, 0},    {"length 0xFFFFFFFF", huge, 0},   {"stray bytes", stray, 0},
        {"dangling length", stray4, 0},     {"no start code", noStart, 0},    {"three bytes", Bytes{0, 0, 1}, 0},
        {"start code alone", justStart, 4}, {"header, short", headerOnly, 0},
    };
    for (const Case& c : cases) {
        Bytes f = c.frame;
        EXPECT_EQ(zplayer::DecryptH264Frame(f.data(), f.size(), kKey), c.want) << c.what;
    }
    EXPECT_EQ(zplayer::DecryptH264Frame(nullptr, 100, kKey), 0u);
}

// A small JPEG-like frame with an APP10 "SDE0" segment naming a region.
struct JpegFrame {
    Bytes bytes;
    size_t segment = 0;
};

constexpr uint32_t kFactor = 0x9E3779B9u, kOffset = 0x12345678u;

void JpegKey(uint8_t key[32])
{
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t w = kFactor * i + kOffset;
        for (int b = 0; b < 4; ++b)
            key[4 * i + b] = uint8_t(w >> (8 * b));
    }
}

JpegFrame MakeJpeg(const Bytes& body)
{
    JpegFrame f;
    f.bytes = {0xFF, 0xD8};
    f.segment = f.bytes.size();
    Bytes seg = {0xFF, 0xEA, 0x00, 0x1C, 'S', 'D', 'E', '0', 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        seg.push_back(uint8_t(0xA0 + i));
    seg.insert(seg.end(), 6, 0); // offset and length, set by the caller
    f.bytes.insert(f.bytes.end(), seg.begin(), seg.end());
    f.bytes.insert(f.bytes.end(), body.begin(), body.end());
    f.bytes.insert(f.bytes.end(), {0xFF, 0xD9});
    return f;
}

void SetRegion(JpegFrame& f, uint32_t offset, uint32_t length)
{
    uint8_t* p = f.bytes.data() + f.segment + 24;
    p[0] = uint8_t(offset >> 8);
    p[1] = uint8_t(offset);
    p[2] = uint8_t(length >> 24);
    p[3] = uint8_t(length >> 16);
    p[4] = uint8_t(length >> 8);
    p[5] = uint8_t(length);
}

void EncryptRegion(JpegFrame& f, size_t offset, size_t length)
{
    uint8_t iv[16] = {};
    std::memcpy(iv, f.bytes.data() + f.segment + 12, 12);
    uint8_t key[32];
    JpegKey(key);
    Ctr ctr(key, iv);
    const Bytes region(f.bytes.begin() + long(offset), f.bytes.begin() + long(offset + length));
    const Bytes enc = ctr.Apply(region);
    std::copy(enc.begin(), enc.end(), f.bytes.begin() + long(offset));
}

TEST(FrameDecrypt, JpegRegionBounds)
{
    const Bytes body = Text("entropy-coded picture data of the frame");
    const size_t bodyAt = 2 + 30;
    const size_t size = MakeJpeg(body).bytes.size();
    struct Case {
        const char* what;
        uint32_t offset, length;
        bool encrypt, want;
    };
    const Case cases[] = {
        {"inside", uint32_t(bodyAt), uint32_t(body.size()), true, true},
        {"exact fit to the end", uint32_t(bodyAt), uint32_t(size - bodyAt), true, true},
        {"zero length", uint32_t(bodyAt), 0, false, true},
        {"one byte past the end", uint32_t(bodyAt), uint32_t(size - bodyAt + 1), false, false},
        {"offset past the end", uint32_t(size + 1), 0, false, false},
        {"offset + length overflows 32 bits", 0xFFFF, 0xFFFFFFFFu, false, false},
        {"length overflows with offset", 16, 0xFFFFFFF8u, false, false},
    };
    for (const Case& c : cases) {
        JpegFrame f = MakeJpeg(body);
        SetRegion(f, c.offset, c.length);
        const Bytes original = f.bytes;
        if (c.encrypt)
            EncryptRegion(f, c.offset, c.length);
        const Bytes sent = f.bytes;
        EXPECT_EQ(zplayer::DecryptJpegFrame(f.bytes.data(), f.bytes.size(), kFactor, kOffset), c.want) << c.what;
        if (c.want)
            EXPECT_EQ(f.bytes, original) << c.what; // the plain frame is back
        else
            EXPECT_EQ(f.bytes, sent) << c.what; // refused frames are left alone
    }
}

TEST(FrameDecrypt, JpegWithoutUsableSegment)
{
    const Bytes body = Text("picture");
    JpegFrame noTag = MakeJpeg(body);
    noTag.bytes[noTag.segment + 7] = '1'; // "SDE1"
    JpegFrame cut = MakeJpeg(body);
    cut.bytes.resize(cut.segment + 20); // tag found, fields cut short
    Bytes tiny = {0xFF, 0xEA, 0, 0, 'S', 'D', 'E'};
    for (Bytes* f : {&noTag.bytes, &cut.bytes, &tiny}) {
        const Bytes before = *f;
        EXPECT_FALSE(zplayer::DecryptJpegFrame(f->data(), f->size(), kFactor, kOffset));
        EXPECT_EQ(*f, before);
    }
}

TEST(FrameDecrypt, KeysComeFromTheConfiguration)
{
    const auto dir = std::filesystem::temp_directory_path() / ("eb2_crypto_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string hex;
    for (uint8_t b : kKey) {
        char t[3];
        std::snprintf(t, sizeof t, "%02X", b);
        hex += t;
    }
    {
        std::ofstream cfg(dir / "libzplayer.cfg");
        cfg << "[crypto]\nh264_key=" << hex << "\njpeg_key_factor=0x9E3779B9\njpeg_key_offset=305419896\n";
    }
    ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
    ::setenv("LIBZPLAYER_LOG_PATH", (dir / "log").c_str(), 1);

    const zplayer::FrameCipherKeys keys = zplayer::LoadFrameCipherKeys();
    ASSERT_TRUE(keys.hasH264Key);
    EXPECT_EQ(0, std::memcmp(keys.h264Key, kKey, 32));
    ASSERT_TRUE(keys.hasJpegConstants);
    EXPECT_EQ(keys.jpegKeyFactor, kFactor);
    EXPECT_EQ(keys.jpegKeyOffset, kOffset);

    Bytes enc, plain;
    BuildH264({{0x65, {Text("configured key")}}}, enc, plain);
    ASSERT_EQ(zplayer::DecryptH264Frame(enc.data(), enc.size()), plain.size());
    EXPECT_EQ(Bytes(enc.begin(), enc.begin() + long(plain.size())), plain);

    JpegFrame f = MakeJpeg(Text("configured constants"));
    SetRegion(f, 32, 20);
    const Bytes original = f.bytes;
    EncryptRegion(f, 32, 20);
    ASSERT_TRUE(zplayer::DecryptJpegFrame(f.bytes.data(), f.bytes.size()));
    EXPECT_EQ(f.bytes, original);

    // A malformed key is no key at all.
    {
        std::ofstream cfg(dir / "libzplayer.cfg");
        cfg << "[crypto]\nh264_key=" << hex.substr(2) << "zz\njpeg_key_factor=-1\njpeg_key_offset=1\n";
    }
    const zplayer::FrameCipherKeys bad = zplayer::LoadFrameCipherKeys();
    EXPECT_FALSE(bad.hasH264Key);
    EXPECT_FALSE(bad.hasJpegConstants);
    std::filesystem::remove_all(dir);
}

} // namespace
