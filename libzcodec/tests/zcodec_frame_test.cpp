// The library frame: class table, codec-number maps, factory arguments,
// exported symbols, record layout and the common Init/GetFormat contract.
#include "zcodec_test_support.h"

#include <zcom/zcom_object.h>

#include <array>
#include <set>

using namespace zcodec;
using namespace zcodectest;

namespace {

// Selects which interface a class offers, and with it the cast that IdAndType may use.
enum class Kind { AudioDecoder, AudioEncoder, VideoDecoder, VideoEncoder, Resizer, Resizer2, Converter };

// One row per class. A number is unique only together with its kind: 101 is both an audio and a
// video decoder.
struct ClassCase {
    const char* name;
    const ZCLSID* classId;
    Kind kind;
    int32_t number; // GetCodecId, or GetType for resizers
    int32_t type;   // GetCodecType
};

// The audio types have the top bit set, so as int32_t they are negative. In the resizer and
// converter rows the type is a filler that the test does not compare.
const ClassCase kClasses[] = {
    {"AACAudioDecoder", &CLSID_AACAudioDecoder, Kind::AudioDecoder, 101, int32_t(0x80000004)},
    {"G711MulawAudioDecoder", &CLSID_G711MulawAudioDecoder, Kind::AudioDecoder, 102, int32_t(0x80000005)},
    {"G711AlawAudioDecoder", &CLSID_G711AlawAudioDecoder, Kind::AudioDecoder, 103, int32_t(0x80000006)},
    {"G726LEAudioDecoder", &CLSID_G726LEAudioDecoder, Kind::AudioDecoder, 104, int32_t(0x80000007)},
    {"G726BEAudioDecoder", &CLSID_G726BEAudioDecoder, Kind::AudioDecoder, 105, int32_t(0x80000008)},
    {"AACAudioEncoder", &CLSID_AACAudioEncoder, Kind::AudioEncoder, 151, int32_t(0x80000004)},
    {"G711MulawAudioEncoder", &CLSID_G711MulawAudioEncoder, Kind::AudioEncoder, 152, int32_t(0x80000005)},
    {"G711AlawAudioEncoder", &CLSID_G711AlawAudioEncoder, Kind::AudioEncoder, 153, int32_t(0x80000006)},
    {"G726BEAudioEncoder", &CLSID_G726BEAudioEncoder, Kind::AudioEncoder, 154, int32_t(0x80000008)},
    {"PCMS16LEAudioDecoder", &CLSID_PCMS16LEAudioDecoder, Kind::AudioDecoder, 201, int32_t(0x80000009)},
    {"PCMS16BEAudioDecoder", &CLSID_PCMS16BEAudioDecoder, Kind::AudioDecoder, 202, int32_t(0x8000000A)},
    {"H264VideoDecoder", &CLSID_H264VideoDecoder, Kind::VideoDecoder, 101, 4},
    {"MPEG4VideoDecoder", &CLSID_MPEG4VideoDecoder, Kind::VideoDecoder, 102, 2},
    {"MJPEGVideoDecoder", &CLSID_MJPEGVideoDecoder, Kind::VideoDecoder, 103, 1},
    {"H265VideoDecoder", &CLSID_H265VideoDecoder, Kind::VideoDecoder, 104, 5},
    {"MXPEGVideoDecoder", &CLSID_MXPEGVideoDecoder, Kind::VideoDecoder, 105, 3},
    {"MJPEGVideoEncoder", &CLSID_MJPEGVideoEncoder, Kind::VideoEncoder, 151, 1},
    {"MPEG4VideoEncoder", &CLSID_MPEG4VideoEncoder, Kind::VideoEncoder, 152, 2},
    {"H264VideoEncoder", &CLSID_H264VideoEncoder, Kind::VideoEncoder, 153, 4},
    {"H265VideoEncoder", &CLSID_H265VideoEncoder, Kind::VideoEncoder, 154, 5},
    {"JPEGDecoder", &CLSID_JPEGDecoder, Kind::VideoDecoder, 201, 1},
    {"JPEGEncoder", &CLSID_JPEGEncoder, Kind::VideoEncoder, 202, 1},
    {"VivotekVideoDecoder", &CLSID_VivotekVideoDecoder, Kind::VideoDecoder, 301, -1},
    {"FFYUV420VideoResizer", &CLSID_FFYUV420VideoResizer, Kind::Resizer, 0, 0},
    {"FFYV12VideoResizer", &CLSID_FFYV12VideoResizer, Kind::Resizer, 1, 0},
    {"FFNV12VideoResizer", &CLSID_FFNV12VideoResizer, Kind::Resizer, 2, 0},
    {"YUVYUV420VideoResizer", &CLSID_YUVYUV420VideoResizer, Kind::Resizer, 3, 0},
    {"YUVYV12VideoResizer", &CLSID_YUVYV12VideoResizer, Kind::Resizer, 4, 0},
    {"FFYUV420VideoResizer2", &CLSID_FFYUV420VideoResizer2, Kind::Resizer2, 0, 0},
    {"FFYV12VideoResizer2", &CLSID_FFYV12VideoResizer2, Kind::Resizer2, 1, 0},
    {"FFNV12VideoResizer2", &CLSID_FFNV12VideoResizer2, Kind::Resizer2, 2, 0},
    {"YUVYUV420VideoResizer2", &CLSID_YUVYUV420VideoResizer2, Kind::Resizer2, 3, 0},
    {"YUVYV12VideoResizer2", &CLSID_YUVYV12VideoResizer2, Kind::Resizer2, 4, 0},
    {"ColorConverter", &CLSID_ColorConverter, Kind::Converter, 0, 0},
};

// Maps a kind to the one interface its class must offer. A new enumerator needs a case here, or it
// falls through to IID_IQUnknown and the checks lose their meaning.
const ZIID& InterfaceOf(Kind k)
{
    switch (k) {
    case Kind::AudioDecoder: return IID_IQAudioDecoder;
    case Kind::AudioEncoder: return IID_IQAudioEncoder;
    case Kind::VideoDecoder: return IID_IQVideoDecoder;
    case Kind::VideoEncoder: return IID_IQVideoEncoder;
    case Kind::Resizer: return IID_IQVideoResizer;
    case Kind::Resizer2: return IID_IQVideoResizer2;
    case Kind::Converter: return IID_IQColorConverter;
    }
    return IID_IQUnknown;
}

// Id and type read through the pointer handed out for IID_IQUnknown: every
// class has one table of operations behind it.
std::pair<int32_t, int32_t> IdAndType(Kind k, void* p)
{
    // The casts from void* check nothing. They hold only because the object hands out one and the
    // same pointer for each interface it answers, and because the caller passes the matching kind.
    switch (k) {
    case Kind::AudioDecoder: {
        auto* i = static_cast<IQAudioDecoder*>(p);
        return {i->GetCodecId(), i->GetCodecType()};
    }
    case Kind::AudioEncoder: {
        auto* i = static_cast<IQAudioEncoder*>(p);
        return {i->GetCodecId(), i->GetCodecType()};
    }
    case Kind::VideoDecoder: {
        auto* i = static_cast<IQVideoDecoder*>(p);
        return {i->GetCodecId(), i->GetCodecType()};
    }
    case Kind::VideoEncoder: {
        auto* i = static_cast<IQVideoEncoder*>(p);
        return {i->GetCodecId(), i->GetCodecType()};
    }
    // Resizers have GetType instead of a codec id; the second value just fills the pair.
    case Kind::Resizer: return {static_cast<IQVideoResizer*>(p)->GetType(), 0};
    case Kind::Resizer2: return {static_cast<IQVideoResizer2*>(p)->GetType(), 0};
    // The converter is not asked for a number. The zeros agree with its row in the table, so the
    // id comparison passes without a special case.
    case Kind::Converter: return {0, 0};
    }
    return {-1, -1};
}

// Every interface a class of the table can offer, without IID_IQUnknown, which all of them answer.
// The test below uses it to try the interfaces that must be refused.
const ZIID* const kAllInterfaces[] = {&IID_IQAudioDecoder,  &IID_IQAudioEncoder, &IID_IQVideoDecoder,
                                      &IID_IQVideoEncoder,  &IID_IQVideoResizer, &IID_IQVideoResizer2,
                                      &IID_IQColorConverter};

} // namespace

// Follows the reference count through its return values: creation gives 1, QueryInterface 2,
// Release 1, then AddRef 2, Release 1 and a last Release 0.
TEST(ZCodecFrame, EveryClassByIdOffersItsOneInterface)
{
    // Guards the table itself: when a class is added or removed, this number has to change with
    // it.
    EXPECT_EQ(std::size(kClasses), 34u);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        void* unknown = nullptr;
        ASSERT_EQ(ZCodecCreateInstance(c.classId, &IID_IQUnknown, &unknown), ZCOM_S_OK);
        ASSERT_NE(unknown, nullptr);
        auto* u = static_cast<IQUnknown*>(unknown);
        const auto [id, type] = IdAndType(c.kind, unknown);
        EXPECT_EQ(id, c.number);
        // Only codecs report a type, so the filler in the other rows is left out.
        if (c.kind != Kind::Resizer && c.kind != Kind::Resizer2 && c.kind != Kind::Converter) {
            EXPECT_EQ(type, c.type);
        }
        void* own = nullptr;
        ASSERT_EQ(u->QueryInterface(&InterfaceOf(c.kind), &own), ZCOM_S_OK);
        EXPECT_EQ(own, unknown) << "one interface pointer per object";
        // Gives back the reference taken by QueryInterface; the 1 that remains is the one from
        // creation.
        EXPECT_EQ(u->Release(), 1u);
        for (const ZIID* other : kAllInterfaces) {
            if (zcom::IsEqualGuid(*other, InterfaceOf(c.kind)))
                continue;
            // A non-null start value makes it visible that a refused query writes null into the
            // out pointer. It is never dereferenced.
            void* wrong = reinterpret_cast<void*>(1);
            EXPECT_EQ(u->QueryInterface(other, &wrong), ZCOM_E_NOINTERFACE);
            EXPECT_EQ(wrong, nullptr);
            wrong = reinterpret_cast<void*>(1);
            // Asking for a wrong interface at creation also clears the out pointer. An unknown
            // class leaves it alone, as the factory tests below check.
            EXPECT_EQ(ZCodecCreateInstance(c.classId, other, &wrong), ZCOM_E_NOINTERFACE);
            EXPECT_EQ(wrong, nullptr);
        }
        EXPECT_EQ(u->AddRef(), 2u);
        EXPECT_EQ(u->Release(), 1u);
        EXPECT_EQ(u->Release(), 0u);
        // Creating with the class's own interface yields a single reference, so one Release brings
        // the count to 0.
        void* direct = nullptr;
        ASSERT_EQ(ZCodecCreateInstance(c.classId, &InterfaceOf(c.kind), &direct), ZCOM_S_OK);
        EXPECT_EQ(static_cast<IQUnknown*>(direct)->Release(), 0u);
    }
}

// Creates objects by codec number and reads the number back from the object, so an entry that
// leads to the wrong class is noticed.
TEST(ZCodecFrame, CodecNumberMapsCreateTheNumberedClass)
{
    const struct {
        bool audio;
        int32_t number;
        Kind kind;
    } cases[] = {
        {true, 101, Kind::AudioDecoder}, {true, 102, Kind::AudioDecoder}, {true, 103, Kind::AudioDecoder},
        {true, 104, Kind::AudioDecoder}, {true, 105, Kind::AudioDecoder}, {true, 151, Kind::AudioEncoder},
        {true, 152, Kind::AudioEncoder}, {true, 153, Kind::AudioEncoder}, {true, 154, Kind::AudioEncoder},
        {true, 201, Kind::AudioDecoder}, {true, 202, Kind::AudioDecoder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        void* p = nullptr;
        const ZRESULT r = c.audio ? ZCodecCreateAudioCodec(c.number, &IID_IQUnknown, &p)
                                  : ZCodecCreateVideoCodec(c.number, &IID_IQUnknown, &p);
        ASSERT_EQ(r, ZCOM_S_OK);
        // The kind in the row must be right, because IdAndType casts by it before the number is
        // compared.
        EXPECT_EQ(IdAndType(c.kind, p).first, c.number);
        static_cast<IQUnknown*>(p)->Release();
    }
    // The same marker serves both loops below: as no refused call may write to it, it still holds
    // 1 at the end.
    void* p = reinterpret_cast<void*>(1);
    // Mostly the neighbours of valid numbers: 100 and 106 enclose 101 to 105, 150 and 155 enclose
    // 151 to 154, and 203 follows 202. 301 belongs to the video numbers and must not work for
    // audio.
    for (int32_t n : {0, 100, 106, 150, 155, 203, 301, -1}) {
        EXPECT_EQ(ZCodecCreateAudioCodec(n, &IID_IQUnknown, &p), ZCOM_E_CLASS_NOT_AVAILABLE) << n;
        EXPECT_EQ(p, reinterpret_cast<void*>(1)) << "out pointer untouched";
    }
    // 300 and 302 enclose the single video number 301.
    for (int32_t n : {0, 106, 155, 203, 300, 302}) {
        EXPECT_EQ(ZCodecCreateVideoCodec(n, &IID_IQUnknown, &p), ZCOM_E_CLASS_NOT_AVAILABLE) << n;
        EXPECT_EQ(p, reinterpret_cast<void*>(1));
    }
}

TEST(ZCodecFrame, FactoryArguments)
{
    void* p = reinterpret_cast<void*>(1);
    // A well-formed id that belongs to no class, so the lookup itself fails and not an argument
    // check.
    const ZCLSID unknownClass = zcom::MakeGuid("00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(ZCodecCreateInstance(&unknownClass, &IID_IQUnknown, &p), ZCOM_E_CLASS_NOT_AVAILABLE);
    EXPECT_EQ(p, reinterpret_cast<void*>(1));
    // A null out pointer is refused before anything else is looked at.
    EXPECT_EQ(ZCodecCreateInstance(nullptr, nullptr, nullptr), ZCOM_E_POINTER);
    // 999 is no codec number either, yet the answer is the pointer error and not "class not
    // available". This fixes the order of the checks.
    EXPECT_EQ(ZCodecCreateAudioCodec(999, nullptr, nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(ZCodecCreateVideoCodec(999, nullptr, nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(ZCodecCreateColorConverter(nullptr), ZCOM_E_POINTER);
    // Null ids are refused, not read.
    EXPECT_EQ(ZCodecCreateInstance(nullptr, &IID_IQUnknown, &p), ZCOM_E_POINTER);
    // The class exists here, so the missing interface id is the sole reason for the refusal.
    EXPECT_EQ(ZCodecCreateInstance(&CLSID_G711MulawAudioEncoder, nullptr, &p), ZCOM_E_POINTER);
    EXPECT_EQ(ZCodecCreateAudioCodec(152, nullptr, &p), ZCOM_E_POINTER);
}

// Lists the library's dynamic symbols with nm and compares them as a set. A missing function fails
// the test, and so does an extra symbol that became visible by accident.
TEST(ZCodecFrame, LibraryExportsExactlyItsCFunctions)
{
    // The path of the built library comes from the environment; without the variable the test
    // fails rather than being skipped.
    const char* lib = std::getenv("ZCODEC_LIBRARY");
    ASSERT_NE(lib, nullptr);
    // -D reads the dynamic symbol table and --defined-only leaves out what the library imports.
    // The quotes keep a path with spaces in one piece.
    const std::string command = std::string("nm -D --defined-only '") + lib + "'";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        // Each buffer is one byte larger than the width in the sscanf format, which leaves room
        // for the terminating zero.
        char address[64], type[8], name[400];
        // A defined symbol prints as address, type and name; lines without three fields are passed
        // over. Type A marks absolute symbols, which are not functions.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3 && std::string(type) != "A")
            exported.insert(name);
    }
    ::pclose(p);
    const std::set<std::string> expected = {
        "ZCodecCreateInstance",
        "ZCodecCreateAudioCodec",
        "ZCodecCreateVideoCodec",
        "ZCodecCreateColorConverter",
        "CvtRGB32ToYV12",
        "CvtRGB32ToYUV420",
        "CvtBGR32ToYV12",
        "CvtBGR32ToYUV420",
        "CvtRGB24ToYV12",
        "CvtRGB24ToYUV420",
        "CvtBGR24ToYV12",
        "CvtBGR24ToYUV420",
        "CvtYV12ToRGB32",
        "CvtYV12ToBGR32",
        "CvtYV12ToRGB24",
        "CvtYV12ToBGR24",
        "CvtYUV420ToRGB32",
        "CvtYUV420ToBGR32",
        "CvtYUV420ToRGB24",
        "CvtYUV420ToBGR24",
        "ResizeYUV420",
        "ResizeYV12",
        "ResizeYUV420Ex",
        "ResizeYV12Ex",
        "ResizeNV12",
        "ResizeNV12Ex",
    };
    // Four factories, sixteen Cvt functions and six resize functions. A name listed twice would
    // collapse in the set and show up here.
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(exported, expected);
}

namespace {
// Writes a value at a byte offset. The callers name T explicitly because it decides how many bytes
// are written: Put<uint16_t> with a plain 2 writes two bytes, not four.
template <class T> void Put(uint8_t* base, size_t offset, T v)
{
    // memcpy works at any alignment and avoids accessing the byte array through a pointer of
    // another type. The caller must keep offset + sizeof v inside the buffer.
    std::memcpy(base + offset, &v, sizeof v);
}
// Counterpart of Put, with the same demands on offset and type.
template <class T> T Get(const uint8_t* base, size_t offset)
{
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
} // namespace

// Records are built as raw bytes at their published offsets, so a layout
// change in the headers shows here even where the structs still agree.
TEST(ZCodecFrame, RecordsReadAndWrittenAtTheirOffsets)
{
    auto dec = Create<IQAudioDecoder>(CLSID_PCMS16LEAudioDecoder);
    // Starts out zeroed, so bytes that no Put touches have a known value.
    std::array<uint8_t, 20> info{};
    Put<int32_t>(info.data(), 0, 100);
    Put<uint16_t>(info.data(), 4, 2);      // channels
    Put<uint16_t>(info.data(), 6, 0x5A5A); // free, stored
    Put<int32_t>(info.data(), 8, 16000);
    Put<uint16_t>(info.data(), 12, 16);
    Put<uint16_t>(info.data(), 14, 2);
    Put<int32_t>(info.data(), 16, 16000);
    ASSERT_EQ(dec->Init(info.data(), info.size()), ZCOM_S_OK);
    // Four bytes larger than the record, so that size has to drop from 24 to 20 and shows that
    // GetFormat writes back the real length.
    std::array<uint8_t, 24> back{};
    uint64_t size = back.size();
    ASSERT_EQ(dec->GetFormat(back.data(), &size), ZCOM_S_OK);
    EXPECT_EQ(size, 20u);
    // Compares all 20 bytes, which includes the free field at offset 6 with its 0x5A5A.
    EXPECT_TRUE(std::equal(info.begin(), info.end(), back.begin()));

    // The pointer sits at offset 8, so bytes 4 to 7 after the tag are a gap, and the length
    // follows at 16. These offsets assume 8-byte pointers.
    std::array<uint8_t, 24> input{};
    std::vector<uint8_t> samples(400);
    // A byte pattern that wraps at 256: index 37 holds 259 - 256 = 3. Shifted or lost bytes would
    // break the comparison below.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    Put<int32_t>(input.data(), 0, 100);
    Put<const uint8_t*>(input.data(), 8, samples.data());
    Put<int32_t>(input.data(), 16, int32_t(samples.size()));
    ASSERT_EQ(dec->Decode(input.data(), input.size()), ZCOM_S_OK);
    const auto* out = reinterpret_cast<const uint8_t*>(dec->GetOutput());
    EXPECT_EQ(Get<uint16_t>(out, 0), 2u);
    EXPECT_EQ(Get<int32_t>(out, 4), 16000);
    EXPECT_EQ(Get<uint16_t>(out, 8), 16u);
    const uint8_t* plane0 = Get<const uint8_t*>(out, 16);
    // The length comes 64 bytes after the first plane pointer, room for eight pointers. The
    // encoder's input frame below has the same distance, from 8 to 72.
    EXPECT_EQ(Get<int32_t>(out, 80), 400);
    // Has to stop the test on null, because the next check reads through the pointer.
    ASSERT_NE(plane0, nullptr);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), plane0));

    auto enc = Create<IQAudioEncoder>(CLSID_G711AlawAudioEncoder);
    // The free field at offset 6 is left zero here. The last two values belong together: 8000
    // samples per second at 8 bits each are 64000 bits per second.
    std::array<uint8_t, 16> encInfo{};
    Put<int32_t>(encInfo.data(), 0, 150);
    Put<uint16_t>(encInfo.data(), 4, 1);
    Put<int32_t>(encInfo.data(), 8, 8000);
    Put<int32_t>(encInfo.data(), 12, 64000);
    ASSERT_EQ(enc->Init(encInfo.data(), encInfo.size()), ZCOM_S_OK);
    std::array<uint8_t, 104> frame{};
    Put<int32_t>(frame.data(), 0, 150);
    Put<uint8_t*>(frame.data(), 8, samples.data());
    // 400 bytes are 200 samples of 16 bits, which is where the packet length of 200 comes from.
    Put<int32_t>(frame.data(), 72, int32_t(samples.size()));
    ASSERT_EQ(enc->Encode(frame.data(), frame.size()), ZCOM_S_OK);
    // The packet record has no tag: the data pointer is at offset 0 and the length at 8.
    const auto* packet = reinterpret_cast<const uint8_t*>(enc->GetOutput());
    EXPECT_NE(Get<const uint8_t*>(packet, 0), nullptr);
    EXPECT_EQ(Get<int32_t>(packet, 8), 200) << "one A-law byte per sample";
}

// Uses one encoder to check the rules for Init and GetFormat. The steps build on each other, as
// the later ones read back the record that was accepted last.
TEST(ZCodecFrame, InitAndGetFormatContract)
{
    auto enc = Create<IQAudioEncoder>(CLSID_G711MulawAudioEncoder);
    AudioEncoderInfo info{kTagAudioEncoder, 1, 0, 8000, 64000};
    EXPECT_EQ(enc->Init(nullptr, sizeof info), ZCOM_E_POINTER);
    // The size must match exactly, one byte less or more is refused. The colour converter differs:
    // it accepts a longer record and uses its start.
    EXPECT_EQ(enc->Init(&info, sizeof info - 1), ZCOM_E_INVALIDARG);
    EXPECT_EQ(enc->Init(&info, sizeof info + 1), ZCOM_E_INVALIDARG);
    AudioEncoderInfo wrongTag = info;
    // 100 is the tag of the decoder's record, so a record meant for another kind of object is
    // refused.
    wrongTag.tag = 100;
    EXPECT_EQ(enc->Init(&wrongTag, sizeof info), ZCOM_E_INVALIDARG);
    // Pointers to members let one loop zero the sample rate and the bit rate in turn, each on a
    // fresh copy.
    for (auto field : {&AudioEncoderInfo::sampleRate, &AudioEncoderInfo::bitRate}) {
        AudioEncoderInfo zero = info;
        zero.*field = 0;
        EXPECT_EQ(enc->Init(&zero, sizeof zero), ZCOM_E_INVALIDARG);
    }
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_FALSE);
    info.reserved = 1; // the free field is compared too
    // A differing record replaces the old one without Uninit in between, and from then on it is
    // the one that repeated calls are compared with.
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_FALSE);

    uint64_t size = 0;
    EXPECT_EQ(enc->GetFormat(nullptr, nullptr), ZCOM_E_POINTER);
    // With no buffer the call is a size query: it succeeds and stores the needed length, 16 bytes.
    EXPECT_EQ(enc->GetFormat(nullptr, &size), ZCOM_S_OK);
    EXPECT_EQ(size, sizeof(AudioEncoderInfo));
    AudioEncoderInfo back{};
    // One byte short: 15 instead of 16.
    size = sizeof back - 1;
    EXPECT_EQ(enc->GetFormat(&back, &size), ZCOM_E_BUFFER_TOO_SMALL);
    size = 100;
    EXPECT_EQ(enc->GetFormat(&back, &size), ZCOM_S_OK);
    EXPECT_EQ(size, sizeof back);
    // A plain memcmp is valid because the record has no padding: 4 + 2 + 2 + 4 + 4 = 16 bytes. It
    // also confirms that reserved = 1 was kept.
    EXPECT_EQ(std::memcmp(&back, &info, sizeof back), 0);

    // GetFormat keeps working after this call and reports an emptied record instead of an error.
    enc->Uninit();
    size = sizeof back;
    ASSERT_EQ(enc->GetFormat(&back, &size), ZCOM_S_OK);
    const AudioEncoderInfo empty{kTagAudioEncoder, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&back, &empty, sizeof back), 0) << "tag kept, all else zero";
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK) << "after Uninit the same record configures again";
}

namespace {
// A small interface of the test's own, so the shell can be examined without any codec behind it.
struct IQProbe : IQUnknown {
    ZCOM_INTERFACE_ID("5E1D0C2B-7A39-4F61-9B0E-3C2D1A0F9E87");
    virtual int Value() = 0;

protected:
    // Protected, so nobody can delete an object through the interface pointer; its lifetime is the
    // business of the shell around it.
    ~IQProbe() = default;
};
// The map lists IQProbe, so the class itself does support the interface. When the query below is
// refused, the reason lies in the shell and not in a missing entry.
class CProbe : public zcom::CObjectRoot<zcom::CSingleThreadModel>, public IQProbe {
public:
    int Value() override { return 7; }
    ZCOM_BEGIN_INTERFACE_MAP(CProbe)
    ZCOM_INTERFACE_ENTRY(IQProbe)
    ZCOM_END_INTERFACE_MAP()
};
} // namespace

// The embedded shell (what the libswscale YV12 resizers hold) is reached only
// through its owner: it answers no query and never counts.
TEST(ZCodecFrame, EmbeddedShellAnswersNoQuery)
{
    // A local object owned by the test's scope, which ends its life whatever AddRef and Release
    // are called.
    zcom::CComObjectStack<CProbe> embedded;
    // Even IID_IQUnknown is refused. The marker value 1 shows that the out pointer is cleared
    // along with the refusal.
    for (const ZIID* iid : {&IID_IQUnknown, &IQProbe::kIid}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(embedded.QueryInterface(iid, &out), ZCOM_E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // The null out pointer is reported as such, although the query would be refused anyway.
    EXPECT_EQ(embedded.QueryInterface(&IID_IQUnknown, nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(embedded.AddRef(), 0u);
    // Two releases after one AddRef would end a counted object. Here both return 0 and the object
    // must still answer Value afterwards.
    EXPECT_EQ(embedded.Release(), 0u);
    EXPECT_EQ(embedded.Release(), 0u);
    EXPECT_EQ(embedded.Value(), 7) << "still alive";
}
