// The framed-stream decoder: vendor headers put in front of real MJPEG,
// MPEG-4 and H.264 units.
#include "zcodec_test_support.h"

using namespace zcodec;
using namespace zcodectest;

namespace {

const std::string kSource = "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 12";

std::vector<Unit> UnitsOf(const char* kind)
{
    const std::string k = kind;
    if (k == "jpeg")
        return ReadUnits(MediaFile("vt_mjpeg.mjpeg", kSource + " -c:v mjpeg -pix_fmt yuvj420p -f mjpeg"));
    // B-frames make the decoder hold pictures back for reordering, so some units return no picture
    // and the last ones come out only on Flush.
    if (k == "mp4v")
        return ReadUnits(MediaFile("vt_mpeg4.m4v", kSource + " -c:v mpeg4 -bf 2 -f m4v"));
    return ReadUnits(MediaFile("vt_h264.h264", kSource + " -c:v libx264 -preset veryfast -bf 2 -f h264"));
}

// The header: big-endian length of what follows it, fourcc, 11 free bytes,
// the extension word count, the words, then the payload.
Bytes Framed(const Bytes& payload, const char* fourcc, int extensionWords, int64_t lengthDelta = 0)
{
    // Only bytes 0 to 7 and 19 are overwritten below; the free bytes and the extension words keep
    // the 0xA5 fill.
    Bytes unit(20 + 4 * size_t(extensionWords), 0xA5);
    // The 16 covers the fourcc (4), the free bytes (11) and the count byte (1), but not the length
    // field itself. With 3 words and a 100-byte payload the field says 128 and the unit is 132
    // bytes long. The sum is signed so that a negative lengthDelta can understate it.
    const uint32_t length = uint32_t(int64_t(16 + 4 * extensionWords + payload.size()) + lengthDelta);
    unit[0] = uint8_t(length >> 24);
    unit[1] = uint8_t(length >> 16);
    unit[2] = uint8_t(length >> 8);
    unit[3] = uint8_t(length);
    std::memcpy(&unit[4], fourcc, 4);
    // The count has one byte, so extensionWords must stay within 0 to 255.
    unit[19] = uint8_t(extensionWords);
    unit.insert(unit.end(), payload.begin(), payload.end());
    return unit;
}

struct Result {
    ZRESULT r;
    // Rows packed without padding; empty unless r is ZCOM_S_OK.
    Bytes luma;
};

Result Decode(IQVideoDecoder* dec, const Bytes& unit)
{
    CodecInputData in = InputData(kTagVideoDecoder, unit.data(), unit.size());
    Result res{dec->Decode(&in, sizeof in), {}};
    if (res.r == ZCOM_S_OK) {
        const VideoOutputFrame* o = dec->GetOutput();
        // Rows are copied one at a time because lineSizes[0] may be larger than the width; padding
        // must not enter the comparison.
        for (int y = 0; y < o->height; ++y)
            res.luma.insert(res.luma.end(), o->planes[0] + y * o->lineSizes[0],
                            o->planes[0] + y * o->lineSizes[0] + o->width);
    }
    return res;
}

zcom::ComPtr<IQVideoDecoder> Make(const ZCLSID& id)
{
    auto dec = Create<IQVideoDecoder>(id);
    VideoDecoderInfo info{kTagVideoDecoder, 0, 0, kPixelI420, 1};
    // ASSERT_EQ needs a void function, so a failed Init is recorded here and the decoder is still
    // returned.
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    return dec;
}

} // namespace

TEST(ZCodecVivotek, PayloadsDecodeLikeTheirOwnDecoders)
{
    const struct {
        const char* fourcc;
        const ZCLSID* direct;
        int32_t kind;
    } kinds[] = {{"jpeg", &CLSID_MJPEGVideoDecoder, 9},
                 {"mp4v", &CLSID_MPEG4VideoDecoder, 2},
                 {"h264", &CLSID_H264VideoDecoder, 4},
                 {"JPEG", &CLSID_H264VideoDecoder, 4}};
    for (int extension : {0, 3})
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(k.fourcc) + " ext " + std::to_string(extension));
            // "JPEG" in upper case is not "jpeg": it is taken as H.264.
            const std::vector<Unit> units = UnitsOf(std::string(k.fourcc) == "JPEG" ? "h264" : k.fourcc);
            ASSERT_FALSE(units.empty());
            auto framed = Make(CLSID_VivotekVideoDecoder);
            auto direct = Make(*k.direct);
            // No unit has been seen yet, so no kind is chosen; the fourcc of the first unit
            // decides it.
            EXPECT_EQ(framed->GetCodecType(), -1);
            EXPECT_EQ(framed->GetCodecId(), 301);
            int pictures = 0;
            for (size_t i = 0; i < units.size(); ++i) {
                // Every other unit claims more bytes than it has: the payload
                // ends with the unit.
                const Result a = Decode(framed.Get(), Framed(units[i].data, k.fourcc, extension, i % 2 ? 1000 : 0));
                const Result b = Decode(direct.Get(), units[i].data);
                // Both decoders carry state from unit to unit, so the test stops at the first
                // differing result.
                ASSERT_EQ(a.r, b.r) << "unit " << i;
                EXPECT_EQ(a.luma, b.luma) << "unit " << i;
                pictures += a.r == ZCOM_S_OK;
            }
            EXPECT_EQ(framed->GetCodecType(), k.kind);
            int flushed = 0;
            // The lambda captures nothing and reaches the counter through the context pointer.
            EXPECT_EQ(framed->Flush([](void* c, const void*) { ++*static_cast<int*>(c); }, &flushed), ZCOM_S_OK);
            // Each unit must yield one picture in the end: if 12 units gave 10 pictures while
            // decoding, Flush has to deliver the other 2.
            EXPECT_EQ(size_t(pictures + flushed), units.size()) << "Flush reaches the inner decoder";
        }
}

TEST(ZCodecVivotek, KindSwitchReplacesTheInnerDecoder)
{
    auto dec = Make(CLSID_VivotekVideoDecoder);
    const std::vector<Unit> mp4v = UnitsOf("mp4v"), jpeg = UnitsOf("jpeg");
    for (const Unit& u : mp4v)
        EXPECT_GE(Decode(dec.Get(), Framed(u.data, "mp4v", 0)).r, 0);
    EXPECT_EQ(dec->GetCodecType(), 2);
    EXPECT_EQ(dec->GetOutput()->fullRange, 0);
    int pictures = 0;
    for (const Unit& u : jpeg) {
        const ZRESULT r = Decode(dec.Get(), Framed(u.data, "jpeg", 0)).r;
        EXPECT_GE(r, 0);
        if (r == ZCOM_S_OK) {
            ++pictures;
            // This was 0 after the MPEG-4 units, so a 1 shows that the output now comes from the
            // MJPEG decoder.
            EXPECT_EQ(dec->GetOutput()->fullRange, 1);
        }
    }
    // Without this the fullRange check above could pass by never running.
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(dec->GetCodecType(), 9);
    // The same record again keeps the inner decoder.
    VideoDecoderInfo info{kTagVideoDecoder, 0, 0, kPixelI420, 1};
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_FALSE);
    EXPECT_EQ(dec->GetCodecType(), 9);
    // A changed plane order makes the record differ, so Init returns ZCOM_S_OK and the codec type
    // falls back to -1.
    info.planeOrder = kPixelYV12;
    EXPECT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
    EXPECT_EQ(dec->GetCodecType(), -1);
    EXPECT_EQ(dec->Flush(nullptr, nullptr), ZCOM_E_FAIL) << "no inner decoder";
    dec->Uninit();
    EXPECT_EQ(Decode(dec.Get(), Framed(jpeg[0].data, "jpeg", 0)).r, ZCOM_E_INVALIDARG)
        << "the inner decoder refuses the empty record";
    EXPECT_EQ(dec->GetCodecType(), -1);
}

TEST(ZCodecVivotek, MalformedHeadersAreRefusedBeforeReading)
{
    auto dec = Make(CLSID_VivotekVideoDecoder);
    const Bytes payload = UnitsOf("jpeg")[0].data;
    // 20 header bytes plus 3 words make 32; the case below keeps 28, cutting off the last word.
    const Bytes header3 = Framed({}, "jpeg", 3);
    // In the two length cases the payload size cancels out. Without extension words the field
    // becomes 16 - 1 = 15, one short of the header rest; with two words it becomes 24 - 4 = 20,
    // one word short.
    const struct {
        const char* what;
        Bytes unit;
    } cases[] = {
        {"shorter than the header", Bytes(19, 0)},
        {"extension words past the unit", Bytes(header3.begin(), header3.begin() + 28)},
        {"length below the header rest", Framed(payload, "jpeg", 0, -int64_t(payload.size()) - 1)},
        {"length below the extension words", Framed(payload, "jpeg", 2, -int64_t(payload.size()) - 4)},
    };
    for (const auto& c : cases) {
        // Exactly the unit's bytes, so a read past it shows under a sanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.unit.size()]);
        std::memcpy(exact.get(), c.unit.data(), c.unit.size());
        CodecInputData in = InputData(kTagVideoDecoder, exact.get(), c.unit.size());
        EXPECT_EQ(dec->Decode(&in, sizeof in), ZCOM_E_INVALIDARG) << c.what;
    }
    // The size of 24 would hold a whole header, so the null pointer alone is the reason for
    // refusal.
    CodecInputData null = InputData(kTagVideoDecoder, nullptr, 24);
    EXPECT_EQ(dec->Decode(&null, sizeof null), ZCOM_E_POINTER);
    EXPECT_EQ(dec->Decode(nullptr, 24), ZCOM_E_POINTER);
    int32_t w, h;
    EXPECT_EQ(dec->GetImageSize(payload.data(), payload.size(), &w, &h), ZCOM_E_NOTSUPPORTED);
}
