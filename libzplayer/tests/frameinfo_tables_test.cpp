// The code tables between four-character codes, media sub types, codec ids
// and pixel formats; the payload fix-ups of the servers' codes run the same
// way by every reader (frame headers in place and on a shared payload, a
// filled description, a playback group's frame); the readers' refusals and
// the Part-defined edge cases of the frame descriptions.
#include "core/media/fourcc.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "playback/gopframeinfo.h"
#include "player/framedescription.h"
#include "player/mediaformats.h"
#include "player/mediaframe.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zplayer;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Code(const char* text)
{
    return FourccFromText(text);
}
constexpr int32_t Sub(uint32_t v)
{
    return static_cast<int32_t>(v);
}

// The decryption keys of "z264" and "zJPG" frames are deployment settings:
// this program's configuration names some, before anything reads it.
class CipherKeysEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("frameinfo_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::ofstream cfg(m_dir / "libzplayer.cfg");
        cfg << "[crypto]\nh264_key=" << std::string(64, '7') << "\njpeg_key_factor=3\njpeg_key_offset=5\n";
        cfg.close();
        ::setenv("LIBZPLAYER_CFG_PATH", m_dir.c_str(), 1);
        ::setenv("LIBZPLAYER_LOG_PATH", (m_dir / "log").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

private:
    std::filesystem::path m_dir;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new CipherKeysEnvironment);

// ------------------------------------------------------------------ tables

TEST(FrameCodeTables, EveryRow)
{
    constexpr int32_t H264 = AV_CODEC_ID_H264, HEVC = AV_CODEC_ID_HEVC, MJPEG = AV_CODEC_ID_MJPEG,
                      MPEG4 = AV_CODEC_ID_MPEG4, MXPEG = AV_CODEC_ID_MXPEG, AV1 = AV_CODEC_ID_AV1,
                      AAC = AV_CODEC_ID_AAC;
    // code, MediaTypeFromFourcc, AVCodecIdFromFourcc, AVCodecIdFromMediaType of that sub type
    const struct {
        const char* code;
        int32_t type, codecOfCode, codecOfType;
    } codes[] = {
        {"AAC", Sub(0x80000101), 0, 0},
        {"FAAC", Sub(0x80000101), 0, 0},
        {"PCM", Sub(0x80000006), AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16LE},
        {"264+", 4133, H264, H264},
        {"w64+", 4134, H264, H264},
        {"265+", 4135, HEVC, HEVC},
        {"w65+", 4136, HEVC, HEVC},
        {"A711", Sub(0x80000002), AV_CODEC_ID_PCM_ALAW, AV_CODEC_ID_PCM_ALAW},
        {"G711", Sub(0x80000001), AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_MULAW},
        {"qAV1", 4137, AV1, AV1},
        {"G726", Sub(0x80000003), AV_CODEC_ID_ADPCM_G726LE, AV_CODEC_ID_ADPCM_G726LE},
        {"0AAC", Sub(0x80000005), AAC, AAC},
        {"QAAC", Sub(0x80000005), AAC, AAC},
        {"QXPG", 4114, MXPEG, MXPEG},
        {"QIVG", 4104, MJPEG, MJPEG},
        {"qIVG", 4104, MJPEG, MJPEG},
        {"QV3K", 4108, 0, 0},
        {"Q264", 4111, H264, H264},
        {"q264", 4111, H264, H264},
        {"w264", 4119, H264, H264},
        {"z264", 4124, H264, 0}, // the codec once decrypted
        {"AVM4", 4113, 0, 0},
        {"QMP4", 4106, MPEG4, MPEG4},
        {"qMP4", 4106, MPEG4, MPEG4},
        {"wMP4", 4118, MPEG4, MPEG4},
        {"Q265", 4128, HEVC, HEVC},
        {"q265", 4128, HEVC, HEVC},
        {"w265", 4129, HEVC, HEVC},
        {"F726", Sub(0x80000004), AV_CODEC_ID_ADPCM_G726, AV_CODEC_ID_ADPCM_G726},
        {"Q726", Sub(0x80000004), AV_CODEC_ID_ADPCM_G726, AV_CODEC_ID_ADPCM_G726},
        {"F729", Sub(0x80000102), 0, 0},
        {"zJPG", 4123, MJPEG, 0}, // the codec once decrypted
        {"wXPG", 4130, MXPEG, MXPEG},
        {"wIVG", 4117, MJPEG, MJPEG},
        {"QV6K", 4109, 0, 0},
        {"qV6K", 4109, 0, 0},
        // Not the servers' codes.
        {"AAC ", 0, 0, 0},
        {"H264", 0, 0, 0},
        {"I420", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(MediaTypeFromFourcc(Code(c.code)), c.type) << c.code;
        EXPECT_EQ(AVCodecIdFromFourcc(Code(c.code)), c.codecOfCode) << c.code;
        EXPECT_EQ(AVCodecIdFromMediaType(c.type), c.codecOfType) << c.code;
    }

    const struct {
        int32_t type, codec;
    } types[] = {
        {1, AV_CODEC_ID_RAWVIDEO},
        {3, AV_CODEC_ID_RAWVIDEO},
        {5, AV_CODEC_ID_RAWVIDEO},
        {6, 0},
        {4097, 0},
        {4100, MJPEG},
        {4120, MJPEG},
        {4101, MPEG4},
        {4112, H264},
        {4132, MXPEG},
        {4131, HEVC},
        {4102, 0},
        {Sub(0x80000007), AAC},
        {Sub(0x80000103), 0},
        {0, 0},
    };
    for (const auto& t : types)
        EXPECT_EQ(AVCodecIdFromMediaType(t.type), t.codec) << t.type;

    const struct {
        int32_t codec, type;
    } codecs[] = {
        {MJPEG, 4100},
        {MPEG4, 4101},
        {H264, 4112},
        {MXPEG, 4132},
        {HEVC, 4131},
        {AV1, 4137},
        {AV_CODEC_ID_PCM_S16LE, Sub(0x80000006)},
        {AV_CODEC_ID_PCM_MULAW, Sub(0x80000001)},
        {AV_CODEC_ID_PCM_ALAW, Sub(0x80000002)},
        {AV_CODEC_ID_ADPCM_G726, Sub(0x80000004)},
        {AV_CODEC_ID_ADPCM_G726LE, Sub(0x80000003)},
        {AAC, Sub(0x80000007)},
        {AV_CODEC_ID_MP3, 0},
        {AV_CODEC_ID_VP9, 0},
    };
    for (const auto& c : codecs) {
        EXPECT_EQ(MediaTypeFromAVCodecId(c.codec), c.type) << c.codec;
        // Every engine code of a codec leads back to it.
        if (c.type != 0) {
            EXPECT_EQ(AVCodecIdFromMediaType(c.type), c.codec) << c.codec;
        }
    }

    const struct {
        AVPixelFormat format;
        int32_t type;
    } pixels[] = {
        {AV_PIX_FMT_YUV420P, 3},     {AV_PIX_FMT_YUVJ420P, 3}, {AV_PIX_FMT_BGR24, 1},  {AV_PIX_FMT_NV12, 5},
        {AV_PIX_FMT_BGRA, 2},        {AV_PIX_FMT_BGR0, 2},     {AV_PIX_FMT_VAAPI, 8194}, {AV_PIX_FMT_DXVA2_VLD, 8193},
        {AV_PIX_FMT_VDPAU, 8195},    {AV_PIX_FMT_QSV, 8198},   {AV_PIX_FMT_D3D11, 8199}, {AV_PIX_FMT_D3D11VA_VLD, 8199},
        {AV_PIX_FMT_CUDA, 8200},     {AV_PIX_FMT_VIDEOTOOLBOX, 8197}, {AV_PIX_FMT_RGB24, 0}, {AV_PIX_FMT_YUV422P, 0},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(PixelFormatFromAVPixelFormat(p.format), p.type) << p.format;
}

// ADTS headers: the fixed and variable header bit for bit, and the sampling
// index of every rate (any other rate, 96000 among them, gives 0).
TEST(FrameCodeTables, AdtsHeaders)
{
    uint8_t h[7];
    WriteAdtsHeader(h, 84, 1, 16000);
    // sync FFF, MPEG-4, layer 0, no CRC, AAC LC, index 8, channels 1, length 91, fullness 7FF
    const uint8_t want[7] = {0xFF, 0xF1, 0x60, 0x40, 0x0B, 0x7F, 0xFC};
    EXPECT_EQ(std::memcmp(h, want, 7), 0);
    const struct {
        uint32_t rate, index;
    } rates[] = {{8000, 11},  {11025, 10}, {12000, 9}, {16000, 8}, {22050, 7}, {24000, 6}, {32000, 5},
                 {44100, 4},  {48000, 3},  {64000, 2}, {88200, 1}, {96000, 0}, {7350, 0},  {0, 0}};
    for (const auto& r : rates) {
        WriteAdtsHeader(h, 10, 2, r.rate);
        EXPECT_EQ((h[2] >> 2) & 0xF, r.index) << r.rate;
    }
    WriteAdtsHeader(h, 10, 8, 48000); // channels 1 to 7 only
    EXPECT_EQ(((h[2] & 1) << 2) | (h[3] >> 6), 0);
}

// ------------------------------------------------------------------ frames

wendix::FrameHeader FrameHeader(const char* code, uint32_t extension, uint32_t payload, uint32_t flags = 1)
{
    wendix::FrameHeader h{};
    h.fourcc = Code(code);
    h.keyFrame = flags;
    h.width = 640;
    h.height = 360;
    h.timestamp = 1700000000123LL;
    for (int i = 0; i < 24; ++i)
        h.extra[i] = uint8_t(i + 1);
    h.extensionSize = extension;
    h.payloadSize = payload;
    return h;
}

void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

// A camera box: big-endian size, type, table of `entries` 4-byte entries
// counted by byte 19, then the coded data.
Bytes CameraBox(const char* type, uint8_t entries, const Bytes& data)
{
    Bytes b(20 + 4u * entries, 0);
    PutBE32(b, 0, uint32_t(b.size() + data.size() - 4));
    std::memcpy(b.data() + 4, type, 4);
    b[19] = entries;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An audio box of `boxSize` with a zero-entry table: raw data from 24; the
// rate is the low 24 bits of the big-endian word at 21 + 2 x byte 21 (here
// at 21: bytes 22, 23 and the first raw byte).
Bytes AudioBox(const char* type, uint32_t boxSize, uint32_t rate, size_t total)
{
    Bytes b(total, 0);
    PutBE32(b, 0, boxSize);
    std::memcpy(b.data() + 4, type, 4);
    b[22] = uint8_t(rate >> 16);
    b[23] = uint8_t(rate >> 8);
    b[24] = uint8_t(rate);
    for (size_t i = 25; i < total; ++i)
        b[i] = uint8_t(i);
    return b;
}

Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

const Bytes kAudioExtension = {0x80, 0x3E, 0, 0, 0, 0, 1, 0}; // 16000 Hz, bits 0 (= 16), one channel

struct FixupCase {
    const char* what;
    const char* code;
    bool audio;
    Bytes payload; // extension included
    uint32_t extension;
    bool ok;
    int32_t type, codec, headerSize, totalSize;
    Bytes coded; // the coded data after the fix-up (from header size, total - header size bytes)
};

std::vector<FixupCase> FixupCases()
{
    std::vector<FixupCase> cases;
    // "z264": the parameter-set unit is not encrypted; the frame's form
    // (start code, header byte, chunk length, bytes) becomes Annex B.
    const Bytes sps = {'s', 'p', 's', '-', '1'};
    Bytes enc264 = {0, 0, 0, 1, 0x67, 0, 0, 0, uint8_t(sps.size())};
    enc264.insert(enc264.end(), sps.begin(), sps.end());
    Bytes plain264 = {0, 0, 0, 1, 0x67};
    plain264.insert(plain264.end(), sps.begin(), sps.end());
    cases.push_back({"z264 decrypted", "z264", false, enc264, 0, true, 4111, AV_CODEC_ID_H264, 0,
                     int32_t(plain264.size()), plain264});
    cases.push_back({"z264 malformed", "z264", false, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 0, false, 0, 0, 0, 0, {}});
    // "zJPG": an APP10 "SDE0" segment naming an empty region.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xEA, 0x00, 0x1C, 'S', 'D', 'E', '0'};
    jpeg.resize(32, 0);
    jpeg.insert(jpeg.end(), {0x11, 0x22, 0xFF, 0xD9});
    cases.push_back({"zJPG decrypted", "zJPG", false, jpeg, 0, true, 4104, AV_CODEC_ID_MJPEG, 0,
                     int32_t(jpeg.size()), jpeg});
    cases.push_back({"zJPG without its segment", "zJPG", false, Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9}, 0, false, 0, 0,
                     0, 0, {}});
    // Camera boxes behind a 4-byte video extension.
    const Bytes ext4 = {0, 0, 0, 0};
    const Bytes data = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    cases.push_back({"QV3K jpeg", "QV3K", false, Concat(ext4, CameraBox("jpeg", 2, data)), 4, true, 4104,
                     AV_CODEC_ID_MJPEG, 4 + 28, int32_t(4 + 28 + data.size()), data});
    cases.push_back({"QV6K mp4v", "QV6K", false, Concat(ext4, CameraBox("mp4v", 0, data)), 4, true, 4106,
                     AV_CODEC_ID_MPEG4, 4 + 20, int32_t(4 + 20 + data.size()), data});
    // A box shorter than the frame: the total size follows the box.
    Bytes trailing = Concat(CameraBox("avc1", 1, data), Bytes(6, 0xEE));
    cases.push_back({"qV6K other type, bytes after the box", "qV6K", false, trailing, 0, true, 4111,
                     AV_CODEC_ID_H264, 24, int32_t(24 + data.size()), data});
    cases.push_back({"QV3K too short", "QV3K", false, Bytes(12, 0), 0, false, 0, 0, 0, 0, {}});
    // "aac " box of 100 bytes, zero-entry table: L = 84, ADTS frame length 91,
    // the raw data moves from 24 to 7.
    const Bytes box = AudioBox("aac ", 100, 16000, 108);
    Bytes adts(7);
    WriteAdtsHeader(adts.data(), 84, 1, 16000);
    adts.insert(adts.end(), box.begin() + 24, box.begin() + 24 + 84);
    cases.push_back({"AAC aac box", "AAC", true, Concat(kAudioExtension, box), 8, true, Sub(0x80000005),
                     AV_CODEC_ID_AAC, 8, 8 + 91, adts});
    const Bytes v7221 = AudioBox("7221", 60, 0, 60);
    cases.push_back({"FAAC 7221 box", "FAAC", true, Concat(kAudioExtension, v7221), 8, true, Sub(0x80000103), 0, 8,
                     8 + 60, v7221});
    const Bytes g729 = AudioBox("729A", 60, 0, 60);
    cases.push_back(
        {"FAAC 729A box", "FAAC", true, Concat(kAudioExtension, g729), 8, true, Sub(0x80000102), 0, 8, 8 + 60, g729});
    cases.push_back({"AAC other box", "AAC", true, Concat(kAudioExtension, AudioBox("mp3 ", 60, 0, 60)), 8, false, 0,
                     0, 0, 0, {}});
    // An aac box that claims more than the frame holds.
    cases.push_back({"AAC box past the frame", "AAC", true, Concat(kAudioExtension, AudioBox("aac ", 200, 16000, 108)),
                     8, false, 0, 0, 0, 0, {}});
    // Codes without a fix-up: as they came.
    cases.push_back({"Q264 as it is", "Q264", false, data, 0, true, 4111, AV_CODEC_ID_H264, 0, int32_t(data.size()),
                     data});
    cases.push_back({"G711 as it is", "G711", true, Concat(kAudioExtension, data), 8, true, Sub(0x80000001),
                     AV_CODEC_ID_PCM_MULAW, 8, int32_t(8 + data.size()), data});
    return cases;
}

void ExpectFixedUp(const FixupCase& c, const MediaFrameInfo& info, const uint8_t* payload, const char* reader)
{
    SCOPED_TRACE(std::string(c.what) + " by " + reader);
    EXPECT_EQ(info.mediaType, c.type);
    EXPECT_EQ(info.inputMediaType, c.type);
    EXPECT_EQ(info.codecId, c.codec);
    EXPECT_EQ(info.extensionSize, c.headerSize);
    EXPECT_EQ(info.payloadSize, c.totalSize);
    EXPECT_EQ(info.kind, c.audio ? MEDIA_KIND_AUDIO : MEDIA_KIND_VIDEO);
    ASSERT_GE(info.payloadSize, info.extensionSize);
    EXPECT_EQ(Bytes(payload + info.extensionSize, payload + info.payloadSize), c.coded);
}

// Every reader runs the same fix-up of the code with the same outcome: the
// frame-header readers in place and on a shared payload (the caller's bytes
// untouched), ApplyFramePayloadFixup on a filled description, and a playback
// group's frame through its payload parser.
TEST(FramePayloadFixups, SameOutcomeThroughEveryReader)
{
    for (const FixupCase& c : FixupCases()) {
        SCOPED_TRACE(c.what);
        const wendix::FrameHeader h = FrameHeader(c.code, c.extension, uint32_t(c.payload.size()));
        using Reader = bool (*)(const wendix::FrameHeader&, uint8_t*, MediaFrameInfo*);
        const Reader reader = c.audio ? static_cast<Reader>(&ParseAudioFrameInfo) : static_cast<Reader>(&ParseCodedFrameInfo);

        // 1. In place.
        Bytes inPlace = c.payload;
        MediaFrameInfo a;
        ASSERT_EQ(reader(h, inPlace.data(), &a), c.ok);
        if (c.ok)
            ExpectFixedUp(c, a, inPlace.data(), "the in-place reader");

        // 2. A shared payload: fixed up in a copy when the code has a fix-up.
        const Bytes shared = c.payload;
        const uint8_t* p = shared.data();
        std::vector<uint8_t> fixed;
        MediaFrameInfo b;
        const bool sharedOk = c.audio ? ParseAudioFrameInfo(h, p, fixed, &b) : ParseCodedFrameInfo(h, p, fixed, &b);
        ASSERT_EQ(sharedOk, c.ok);
        EXPECT_EQ(shared, c.payload);
        if (c.ok) {
            ExpectFixedUp(c, b, p, "the shared-payload reader");
            EXPECT_EQ(p != shared.data(), GetFramePayloadFixup(h.fourcc) != nullptr);
        }

        // 3. ParseFrameInfo takes coded frames the same way.
        if (!c.audio && c.ok) {
            Bytes again = c.payload;
            MediaFrameInfo f;
            ASSERT_TRUE(ParseFrameInfo(h, again.data(), &f));
            ExpectFixedUp(c, f, again.data(), "ParseFrameInfo");
        }

        // 4. A filled description (the fix-up not run yet).
        MediaFrameInfo d;
        d.kind = c.audio ? MEDIA_KIND_AUDIO : MEDIA_KIND_VIDEO;
        d.mediaType = d.inputMediaType = MediaTypeFromFourcc(h.fourcc);
        d.payloadSize = int32_t(c.payload.size());
        d.extensionSize = int32_t(c.extension);
        if (c.audio) {
            d.sampleRate = 16000;
            d.bitsPerSample = 16;
            d.channels = 1;
        }
        Bytes byDescription = c.payload;
        MediaFrameInfo d2 = d;
        ASSERT_EQ(ApplyFramePayloadFixup(h.fourcc, d2, byDescription.data()), c.ok);
        if (c.ok)
            ExpectFixedUp(c, d2, byDescription.data(), "ApplyFramePayloadFixup");

        // 5. A playback group's frame (the packet may be longer than the frame).
        if (const GOPPayloadParser parser = GetGOPPayloadParser(h.fourcc)) {
            EXPECT_NE(GetFramePayloadFixup(h.fourcc), nullptr);
            MediaFrame frame;
            Bytes padded = c.payload;
            padded.resize(padded.size() + 16, 0xAB);
            ASSERT_EQ(frame.SetData(padded.data(), int32_t(padded.size())), 0);
            frame.info = d;
            ASSERT_EQ(parser(frame), c.ok);
            if (c.ok)
                ExpectFixedUp(c, frame.info, frame.packet.data, "the group's payload parser");
        } else {
            EXPECT_EQ(GetFramePayloadFixup(h.fourcc), nullptr);
        }
    }
    // No description, no payload.
    MediaFrameInfo empty;
    uint8_t byte = 0;
    EXPECT_FALSE(ApplyFramePayloadFixup(Code("Q264"), empty, &byte));
    empty.payloadSize = 1;
    EXPECT_FALSE(ApplyFramePayloadFixup(Code("Q264"), empty, nullptr));
    EXPECT_TRUE(ApplyFramePayloadFixup(Code("Q264"), empty, &byte));
}

// ------------------------------------------------------------------ readers

// Codes without a media sub type are refused by every reader but
// ParseFrameInfo; the audio reader wants its 8-byte extension.
TEST(FrameReaders, RefuseCodesWithoutMediaSubType)
{
    Bytes audio = Concat(kAudioExtension, Bytes(100, 0));
    for (const char* code : {"ZZZZ", "AAC ", "H264", "MP3"}) {
        MediaFrameInfo info;
        info.codecId = 4242;
        EXPECT_FALSE(ParseAudioFrameInfo(FrameHeader(code, 8, uint32_t(audio.size())), audio.data(), &info)) << code;
        EXPECT_FALSE(ParseCodedFrameInfo(FrameHeader(code, 0, uint32_t(audio.size())), audio.data(), &info)) << code;
        EXPECT_EQ(info.codecId, 4242) << code; // untouched
        wendix::GOPHeaderInfo gop{};
        gop.videoFourcc = gop.audioFourcc = Code(code);
        gop.bufferSize = 100;
        EXPECT_FALSE(GetGOPAudioFrameInfo(gop, &info)) << code;
        EXPECT_FALSE(GetGOPVideoFrameInfo(gop, audio.data(), &info)) << code;
        wendix::GOPv2AudioRecord record{};
        std::memcpy(record.fourcc, code, std::min<size_t>(4, std::strlen(code)));
        EXPECT_FALSE(GetGOPv2AudioTrackInfo(record, 0, &info)) << code;
    }
    MediaFrameInfo info;
    EXPECT_FALSE(ParseAudioFrameInfo(FrameHeader("G711", 4, 100), audio.data(), &info)); // extension of 4
    EXPECT_FALSE(ParseAudioFrameInfo(FrameHeader("G711", 8, 7), audio.data(), &info));   // payload of 7
    EXPECT_FALSE(ParseAudioFrameInfo(FrameHeader("G711", 8, 100), nullptr, &info));
    ASSERT_TRUE(ParseAudioFrameInfo(FrameHeader("G711", 8, 100), audio.data(), &info));
    EXPECT_EQ(info.bitsPerSample, 16); // 0 means 16
    EXPECT_EQ(info.sampleRate, 16000);
    EXPECT_EQ(info.trackIndex, 0);
}

// ParseFrameInfo describes what no table knows as a picture: "I420" as 3,
// "NV12" as 5, any other code as its own value, key-frame bit only, and the
// codec id and track index as the caller had them. Video extensions: no
// extension leaves lens -1 and mount 0; tag 2 with mount 3 gives mount 4.
TEST(FrameReaders, PicturesAndExtensions)
{
    Bytes payload(64, 0);
    const struct {
        const char* code;
        int32_t type;
    } pictures[] = {{"I420", 3}, {"NV12", 5}, {"RGBX", int32_t(Code("RGBX"))}};
    for (const auto& p : pictures) {
        MediaFrameInfo info;
        info.codecId = 77;
        info.trackIndex = 2;
        ASSERT_TRUE(ParseFrameInfo(FrameHeader(p.code, 0, 64, 0x3), payload.data(), &info)) << p.code;
        EXPECT_EQ(info.mediaType, p.type) << p.code;
        EXPECT_EQ(info.inputMediaType, p.type) << p.code;
        EXPECT_EQ(info.keyFrame, 1u) << p.code;
        EXPECT_EQ(info.codecId, 77) << p.code;
        EXPECT_EQ(info.trackIndex, 2) << p.code;
        EXPECT_EQ(info.width, 640) << p.code;
        EXPECT_EQ(info.payloadSize, 64) << p.code;
    }
    MediaFrameInfo info;
    EXPECT_FALSE(ParseFrameInfo(FrameHeader("", 0, 64), payload.data(), &info));
    EXPECT_FALSE(ParseFrameInfo(FrameHeader("I420", 80, 64), payload.data(), &info));

    ASSERT_TRUE(ParseCodedFrameInfo(FrameHeader("Q265", 0, 64), payload.data(), &info));
    EXPECT_EQ(info.fisheyeValue, -1);
    EXPECT_EQ(info.fisheyeMountType, 0);
    EXPECT_EQ(info.codecId, AV_CODEC_ID_HEVC);
    // Two entries: tag 2 (lens 7, mount 3) and tag 3 (value 9).
    Bytes ext = {0, 2, 0, 0, 0, 2, 0, 8, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 3, 0, 4, 0, 0, 0, 9};
    Bytes withExt = Concat(ext, Bytes(10, 1));
    ASSERT_TRUE(ParseCodedFrameInfo(FrameHeader("w265", uint32_t(ext.size()), uint32_t(withExt.size())),
                                    withExt.data(), &info));
    EXPECT_EQ(info.fisheyeValue, 7);
    EXPECT_EQ(info.fisheyeMountType, 4);
    EXPECT_EQ(info.panoramaValue, 9);
    EXPECT_EQ(info.extensionSize, int32_t(ext.size()));
}

// The second video record's first index entry lies past record 0's extension
// and index entries and record 1's own extension.
TEST(FrameReaders, GroupOfSecondVersionLocators)
{
    wendix::GOPHeaderInfoV2 header{};
    header.videoStreams = 2;
    header.audioStreams = 1;
    wendix::GOPv2VideoRecord v[2]{};
    v[0].entryCount = 3;
    std::memcpy(v[0].fourcc, "Q264", 4);
    v[0].codecConfigSize = 10;
    v[1].entryCount = 2;
    std::memcpy(v[1].fourcc, "w265", 4);
    v[1].codecConfigSize = 6;
    wendix::GOPv2AudioRecord a{};
    a.entryCount = 4;
    std::memcpy(a.fourcc, "G711", 4);
    Bytes payload(2 * 44 + 20 + 10 + 36 + 6 + 24 + 48, 0);
    std::memcpy(payload.data(), v, sizeof v);
    std::memcpy(payload.data() + 88, &a, sizeof a);
    const uint8_t* base = payload.data();
    EXPECT_EQ(GetGOPv2VideoFrame(header, base, 0), base + 108 + 10);
    EXPECT_EQ(GetGOPv2VideoFrame(header, base, 1), base + 108 + 10 + 36 + 6);
    EXPECT_EQ(GetGOPv2VideoFrame(header, base, 2), nullptr);
    EXPECT_EQ(GetGOPv2AudioFrame(header, base, 0), base + 108 + 10 + 36 + 6 + 24);
    EXPECT_EQ(GetGOPv2AudioFrame(header, base, 1), nullptr);
    MediaFrameInfo info;
    ASSERT_TRUE(GetGOPv2VideoTrackInfo(header, base, 1, &info));
    EXPECT_EQ(info.mediaType, 4129);
    EXPECT_EQ(info.codecId, AV_CODEC_ID_HEVC);
    EXPECT_EQ(info.trackIndex, 1);
    EXPECT_EQ(info.extensionSize, 6);
}

} // namespace
