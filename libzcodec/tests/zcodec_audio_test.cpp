// Audio decoders and encoders against the ffmpeg program's own coding of the
// same samples.
#include "zcodec_test_support.h"

#include <algorithm>
#include <cstdlib>

using namespace zcodec;
using namespace zcodectest;

namespace {

// Three seconds of 8 kHz mono: a tone sweep with some noise, so the ADPCM
// coders see changing content.
std::string SourceS16()
{
    // 3 s at 8000 Hz makes 24000 samples or 48000 bytes. The noise needs no fixed values, since
    // the encoder under test and ffmpeg read the same file.
    return MediaFile("src_8k_mono.s16",
                     "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+300*t)*t)+0.05*random(0):s=8000:d=3\" "
                     "-ac 1 -f s16le");
}

// Feeds 16-bit mono PCM in blocks of blockSamples, which must not be 0 or the loop would never
// advance. There is no flush, so samples still waiting for a full frame are missing from the
// result. zeroResults counts the calls that returned ZCOM_S_OK.
Bytes EncodeAll(IQAudioEncoder* enc, const Bytes& pcm, size_t blockSamples, int* zeroResults = nullptr)
{
    Bytes out;
    const size_t block = blockSamples * 2;
    for (size_t at = 0; at < pcm.size(); at += block) {
        // The last block is shorter when the input is not a multiple of the block size.
        const size_t n = std::min(block, pcm.size() - at);
        CodecInputFrame frame{};
        frame.tag = kTagAudioEncoder;
        frame.planes[0] = const_cast<uint8_t*>(pcm.data() + at);
        // The line size carries the length of this block in bytes, not in samples.
        frame.lineSizes[0] = int32_t(n);
        const ZRESULT r = enc->Encode(&frame, sizeof frame);
        const CodecOutputData* o = enc->GetOutput();
        if (r == ZCOM_S_OK) {
            EXPECT_GT(o->size, 0) << "0 means a packet for this call";
            out.insert(out.end(), o->data, o->data + o->size);
            if (zeroResults)
                ++*zeroResults;
        } else {
            // The only other result accepted is ZCOM_S_FALSE, and it must come with an empty
            // record, so no earlier packet can be taken for a new one.
            EXPECT_EQ(r, ZCOM_S_FALSE) << Hex(r);
            EXPECT_EQ(o->data, nullptr);
            EXPECT_EQ(o->size, 0);
        }
    }
    return out;
}

// A failed Init is recorded as a test failure, but the encoder is still returned and the test goes
// on.
zcom::ComPtr<IQAudioEncoder> Encoder(const ZCLSID& id, int channels, int rate, int bitRate)
{
    auto enc = Create<IQAudioEncoder>(id);
    AudioEncoderInfo info{kTagAudioEncoder, uint16_t(channels), 0, rate, bitRate};
    EXPECT_EQ(enc->Init(&info, sizeof info), ZCOM_S_OK);
    return enc;
}

} // namespace

// G.711 codes each sample to one byte independently, so the way the input is cut into blocks must
// not change the stream.
TEST(ZCodecAudio, G711EncodersMatchFfmpegForEveryBlockSize)
{
    const std::string src = SourceS16();
    ASSERT_FALSE(src.empty());
    const Bytes pcm = ReadFile(src);
    const struct {
        const ZCLSID* id;
        const char* codec;
        const char* format;
    } codecs[] = {{&CLSID_G711MulawAudioEncoder, "pcm_mulaw", "mulaw"},
                  {&CLSID_G711AlawAudioEncoder, "pcm_alaw", "alaw"}};
    for (const auto& c : codecs) {
        const Bytes expected =
            FfmpegOutput("-f s16le -ar 8000 -ac 1 -i '" + src + "' -c:a " + c.codec + " -f " + c.format);
        // Two bytes of PCM become one coded byte: 48000 bytes in, 24000 out.
        ASSERT_EQ(expected.size(), pcm.size() / 2);
        for (size_t block : {1u, 100u, 160u, 1024u, 20000u}) {
            SCOPED_TRACE(std::string(c.codec) + " block " + std::to_string(block));
            auto enc = Encoder(*c.id, 1, 8000, 64000);
            int zeros = 0;
            EXPECT_EQ(EncodeAll(enc.Get(), pcm, block, &zeros), expected);
            // The number of calls is the sample count divided by the block size, rounded up: 24000
            // samples give 24 calls for blocks of 1024 and 2 for blocks of 20000.
            EXPECT_EQ(size_t(zeros), (pcm.size() / 2 + block - 1) / block) << "every call gives its bytes";
        }
    }
}

// G.726 is adaptive, so each code word depends on the samples before it; a sample lost or repeated
// at a block boundary would alter the bytes that follow. The final check converts the output back
// to samples and allows 4096 of them to be missing: at 4 bits, at least 9952 of 12000 bytes must
// arrive.
TEST(ZCodecAudio, G726EncoderMatchesFfmpegAndKeepsPartialFrames)
{
    const std::string src = SourceS16();
    ASSERT_FALSE(src.empty());
    const Bytes pcm = ReadFile(src);
    for (int bits : {2, 3, 4, 5}) {
        const Bytes expected = FfmpegOutput("-f s16le -ar 8000 -ac 1 -i '" + src + "' -c:a g726 -code_size " +
                                            std::to_string(bits) + " -f g726");
        ASSERT_FALSE(expected.empty());
        // The sizes run from blocks much shorter than a frame, including the odd 37, to all 24000
        // samples in one call.
        for (size_t block : {37u, 160u, 1024u, 8000u, 20000u, 24000u}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " block " + std::to_string(block));
            // The bit rate selects the code word width: 8000 samples a second times 4 bits is
            // 32000.
            auto enc = Encoder(CLSID_G726BEAudioEncoder, 1, 8000, 8000 * bits);
            const Bytes got = EncodeAll(enc.Get(), pcm, block);
            // Must stop the test on failure, because std::equal below reads as many expected bytes
            // as there are in got.
            ASSERT_LE(got.size(), expected.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "same bytes as ffmpeg's encoder";
            // Only the last partial frame (never encoded) may be missing: no
            // block size, not even one above two seconds, drops audio.
            EXPECT_GE(got.size() * 8 / size_t(bits) + 4096, pcm.size() / 2);
        }
    }
}

// Finds the encoder's frame size by feeding small blocks until the first packet, then uses that
// size to check a call that completes several frames.
TEST(ZCodecAudio, G726EncoderReturnsOneUntilAFrameIsComplete)
{
    auto enc = Encoder(CLSID_G726BEAudioEncoder, 1, 8000, 32000);
    // Must cover the first frame, rounded up to whole blocks, plus three more. A frame of 4096
    // samples, for example, would take 26 blocks or 4160 samples, and 16448 with the large block.
    std::vector<int16_t> samples(40000);
    // Gives values from -1000 to 999, which fit 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 37) % 2000 - 1000);
    const Bytes pcm(reinterpret_cast<uint8_t*>(samples.data()),
                    reinterpret_cast<uint8_t*>(samples.data() + samples.size()));
    size_t fed = 0, produced = 0;
    int ones = 0;
    CodecInputFrame frame{};
    frame.tag = kTagAudioEncoder;
    // Small blocks: 1 while a frame fills, 0 with all bytes of the frames completed.
    while (produced == 0 && fed < pcm.size()) {
        frame.planes[0] = const_cast<uint8_t*>(pcm.data() + fed);
        // 320 bytes are 160 samples, 20 ms at 8 kHz. The 80000 bytes divide evenly into such
        // blocks, so none reads past the end.
        frame.lineSizes[0] = 320;
        fed += 320;
        const ZRESULT r = enc->Encode(&frame, sizeof frame);
        if (r == ZCOM_S_FALSE)
            ++ones;
        else {
            ASSERT_EQ(r, ZCOM_S_OK);
            produced = size_t(enc->GetOutput()->size);
        }
    }
    // At least one call must have returned nothing, which shows that a frame is longer than one
    // block.
    EXPECT_GT(ones, 0);
    ASSERT_GT(produced, 0u);
    const size_t frameSamples = produced * 2; // 4-bit code words
    // fed counts bytes, so half of it is samples. Were more samples coded than fed, the unsigned
    // difference would wrap and fail the check as well.
    EXPECT_LT(fed / 2 - frameSamples, 160u) << "leftover samples kept, less than one block";
    // One block of three frames gives the bytes of all three at once.
    frame.planes[0] = const_cast<uint8_t*>(pcm.data() + fed);
    // Three frames of two-byte samples. The leftover from before is shorter than a frame, so
    // exactly three frames complete in this call and a remainder is kept again.
    frame.lineSizes[0] = int32_t(frameSamples * 3 * 2);
    ASSERT_EQ(enc->Encode(&frame, sizeof frame), ZCOM_S_OK);
    EXPECT_EQ(size_t(enc->GetOutput()->size), produced * 3);
    EXPECT_EQ(enc->Flush(nullptr, nullptr), ZCOM_S_OK);
}

TEST(ZCodecAudio, EncoderRefusals)
{
    auto aac = Create<IQAudioEncoder>(CLSID_AACAudioEncoder);
    AudioEncoderInfo info{kTagAudioEncoder, 1, 0, 16000, 32000};
    // FFmpeg's AAC encoder takes planar float only.
    EXPECT_EQ(aac->Init(&info, sizeof info), ZCOM_E_INVALIDARG);
    // Null input is reported as such although Init failed just before, so the pointer check comes
    // ahead of the state check.
    EXPECT_EQ(aac->Encode(nullptr, 0), ZCOM_E_POINTER);

    auto enc = Create<IQAudioEncoder>(CLSID_G726BEAudioEncoder);
    CodecInputFrame frame{};
    frame.tag = kTagAudioEncoder;
    // The record itself is well formed here, so the error can only come from the missing Init.
    EXPECT_EQ(enc->Encode(&frame, sizeof frame), ZCOM_E_FAIL) << "not initialised";
    EXPECT_EQ(enc->Flush(nullptr, nullptr), ZCOM_E_FAIL);
    frame.tag = kTagVideoEncoder;
    // A wrong tag, and below a size 8 bytes short, are refused as invalid arguments even though
    // the encoder is still not initialised.
    EXPECT_EQ(enc->Encode(&frame, sizeof frame), ZCOM_E_INVALIDARG);
    frame.tag = kTagAudioEncoder;
    EXPECT_EQ(enc->Encode(&frame, sizeof frame - 8), ZCOM_E_INVALIDARG);
}

namespace {

// One coded file with the settings to decode it, both for the library and for the ffmpeg program.
struct DecodeCase {
    const char* name;
    const ZCLSID* id;
    std::string file;     // coded stream
    std::string ffmpegIn; // ffmpeg input options for the raw file ("" = probe)
    uint16_t channels;
    int32_t rate;
    // Code word width handed to the decoder; the G.726 cases set it and the others leave it 0.
    uint16_t bits;
    size_t chunk; // bytes per unit; 0 = libavformat's packets
    // Here and in outRate, 0 keeps the value of the source.
    uint16_t outChannels = 0;
    int32_t outRate = 0;
    // Largest difference allowed for a single sample; 0 demands identical output.
    int tolerance = 0;
};

// Joins the PCM of each unit and of the final flush. last receives the record of the latest
// successful Decode and stays untouched when there is none, so the caller must initialise it. The
// flush adds bytes but does not update it.
Bytes DecodeAll(IQAudioDecoder* dec, const std::vector<Unit>& units, AudioOutputFrame* last)
{
    Bytes out;
    for (const Unit& u : units) {
        CodecInputData in = InputData(kTagAudioDecoder, u.data.data(), u.data.size());
        const ZRESULT r = dec->Decode(&in, sizeof in);
        if (r == ZCOM_S_OK) {
            const AudioOutputFrame* o = dec->GetOutput();
            out.insert(out.end(), o->planes[0], o->planes[0] + o->lineSizes[0]);
            *last = *o;
        } else {
            EXPECT_EQ(r, ZCOM_S_FALSE) << Hex(r);
        }
    }
    // The lambda captures nothing, so that it converts to a plain callback; the output vector
    // travels through the context pointer instead.
    dec->Flush(
        [](void* ctx, const void* rec) {
            auto* o = static_cast<const AudioOutputFrame*>(rec);
            static_cast<Bytes*>(ctx)->insert(static_cast<Bytes*>(ctx)->end(), o->planes[0],
                                             o->planes[0] + o->lineSizes[0]);
        },
        &out);
    return out;
}

// Cuts a raw stream into units of chunk bytes, the last taking what is left: 24000 bytes in chunks
// of 333 give 72 full units and one of 24 bytes. chunk must not be 0.
std::vector<Unit> Chunks(const Bytes& data, size_t chunk)
{
    std::vector<Unit> units;
    for (size_t at = 0; at < data.size(); at += chunk)
        units.push_back({Bytes(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + chunk))), true});
    return units;
}

} // namespace

// Decodes each file with the library and with ffmpeg and compares sample by sample. Plain decoding
// to 16 bits must be exact; AAC and the remix may differ by 1 and the resampled case by 2.
TEST(ZCodecAudio, DecodersMatchFfmpeg)
{
    const std::string src = SourceS16();
    ASSERT_FALSE(src.empty());
    const std::string in = "-f s16le -ar 8000 -ac 1 -i '" + src + "'";
    const std::string mulaw = MediaFile("tone.ul", in + " -c:a pcm_mulaw -f mulaw");
    const std::string alaw = MediaFile("tone.al", in + " -c:a pcm_alaw -f alaw");
    std::vector<DecodeCase> cases = {
        {"aac", &CLSID_AACAudioDecoder, MediaFile("tone_16k.aac", in + " -ar 16000 -c:a aac -b:a 48k -f adts"), "", 1,
         16000, 0, 0, 0, 0, 1},
        {"mulaw", &CLSID_G711MulawAudioDecoder, mulaw, "-f mulaw -ar 8000 -ac 1", 1, 8000, 0, 160},
        {"alaw", &CLSID_G711AlawAudioDecoder, alaw, "-f alaw -ar 8000 -ac 1", 1, 8000, 0, 333},
        {"s16be", &CLSID_PCMS16BEAudioDecoder, MediaFile("tone.s16be", in + " -f s16be"), "-f s16be -ar 8000 -ac 1", 1,
         8000, 0, 640},
        // Remix and resample paths against ffmpeg's own conversion.
        {"mulaw to stereo", &CLSID_G711MulawAudioDecoder, mulaw, "-f mulaw -ar 8000 -ac 1", 1, 8000, 0, 160, 2, 0, 1},
        {"alaw to 16 kHz", &CLSID_G711AlawAudioDecoder, alaw, "-f alaw -ar 8000 -ac 1", 1, 8000, 0, 160, 0, 16000, 2},
    };
    // A chunk of 40 * bits bytes holds 320 code words at each width, so none is split between
    // units: at 3 bits, 120 bytes are 960 bits.
    for (int bits = 2; bits <= 5; ++bits) {
        const std::string b = std::to_string(bits);
        cases.push_back({"g726le", &CLSID_G726LEAudioDecoder,
                         MediaFile("tone_" + b + ".g726le", in + " -c:a g726le -code_size " + b + " -f g726le"),
                         "-f g726le -code_size " + b + " -ar 8000", 1, 8000, uint16_t(bits), size_t(40 * bits)});
        cases.push_back({"g726be", &CLSID_G726BEAudioDecoder,
                         MediaFile("tone_" + b + ".g726", in + " -c:a g726 -code_size " + b + " -f g726"),
                         "-f g726 -code_size " + b + " -ar 8000", 1, 8000, uint16_t(bits), size_t(40 * bits)});
    }
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " bits " + std::to_string(c.bits));
        ASSERT_FALSE(c.file.empty());
        // Asks ffmpeg for the same channel and rate conversion that the decoder gets through its
        // record.
        std::string convert;
        if (c.outChannels)
            convert += " -ac " + std::to_string(c.outChannels);
        if (c.outRate)
            convert += " -ar " + std::to_string(c.outRate);
        const Bytes expected = FfmpegOutput(c.ffmpegIn + " -i '" + c.file + "'" + convert + " -f s16le");
        ASSERT_FALSE(expected.empty());
        auto dec = Create<IQAudioDecoder>(*c.id);
        AudioDecoderInfo info{kTagAudioDecoder, c.channels, 0, c.rate, c.bits, c.outChannels, c.outRate};
        ASSERT_EQ(dec->Init(&info, sizeof info), ZCOM_S_OK);
        // Raw streams have no packet boundaries and are cut by size; AAC needs whole packets and
        // goes through ReadUnits.
        const std::vector<Unit> units = c.chunk ? Chunks(ReadFile(c.file), c.chunk) : ReadUnits(c.file);
        AudioOutputFrame last{};
        const Bytes got = DecodeAll(dec.Get(), units, &last);
        EXPECT_EQ(last.bitsPerSample, 16);
        EXPECT_EQ(last.channels, c.outChannels ? c.outChannels : c.channels);
        EXPECT_EQ(last.sampleRate, c.outRate ? c.outRate : c.rate);
        // Resampled output lacks the resampler's tail, which ffmpeg flushes.
        const size_t common = std::min(got.size(), expected.size());
        // Up to 2048 bytes, or 1024 samples of 16 bits, may be missing at the end.
        EXPECT_GE(common + 2048, expected.size());
        // Checked before the bytes are read as 16-bit samples.
        EXPECT_EQ(common % 2, 0u);
        // Differences are taken as int, since two 16-bit samples can be up to 65535 apart.
        int worst = 0;
        const auto* g = reinterpret_cast<const int16_t*>(got.data());
        const auto* e = reinterpret_cast<const int16_t*>(expected.data());
        for (size_t i = 0; i < common / 2; ++i)
            worst = std::max(worst, std::abs(int(g[i]) - int(e[i])));
        EXPECT_LE(worst, c.tolerance);
    }
}

// Follows one decoder through a failed Init, a good one, refused input and Uninit. The order
// matters, as each step relies on the state left by the one before.
TEST(ZCodecAudio, DecoderStates)
{
    auto g726 = Create<IQAudioDecoder>(CLSID_G726LEAudioDecoder);
    AudioDecoderInfo info{kTagAudioDecoder, 1, 0, 8000, 0, 0, 0};
    EXPECT_EQ(g726->Init(&info, sizeof info), ZCOM_E_FAILED) << "the codec needs its code word width";
    const uint8_t byte = 0;
    CodecInputData in = InputData(kTagAudioDecoder, &byte, 1);
    EXPECT_EQ(g726->Decode(&in, sizeof in), ZCOM_E_FAIL) << "the failed Init left it not initialised";
    info.bitsPerCodedSample = 4;
    EXPECT_EQ(g726->Init(&info, sizeof info), ZCOM_S_OK);
    // An unchanged record is answered with ZCOM_S_FALSE.
    EXPECT_EQ(g726->Init(&info, sizeof info), ZCOM_S_FALSE);
    info.channels = 0;
    // This refusal must leave the running session alone: the successful Decode further down
    // depends on it.
    EXPECT_EQ(g726->Init(&info, sizeof info), ZCOM_E_INVALIDARG);
    CodecInputData nodata = InputData(kTagAudioDecoder, nullptr, 1);
    EXPECT_EQ(g726->Decode(&nodata, sizeof nodata), ZCOM_E_POINTER);
    CodecInputData empty = InputData(kTagAudioDecoder, &byte, 0);
    EXPECT_EQ(g726->Decode(&empty, sizeof empty), ZCOM_E_INVALIDARG);
    CodecInputData video = InputData(kTagVideoDecoder, &byte, 1);
    EXPECT_EQ(g726->Decode(&video, sizeof video), ZCOM_E_INVALIDARG);
    EXPECT_EQ(g726->Decode(&in, sizeof in), ZCOM_S_OK);
    // Each sample takes two bytes in the output, which makes 4 bytes from one coded byte.
    EXPECT_EQ(g726->GetOutput()->lineSizes[0], 4) << "two 4-bit code words, two samples";
    g726->Uninit();
    EXPECT_EQ(g726->Flush(nullptr, nullptr), ZCOM_E_FAIL);
    // After Uninit the whole record must be zero, including the plane pointers, so no stale
    // address is left for a caller to follow.
    const AudioOutputFrame zero{};
    EXPECT_EQ(std::memcmp(g726->GetOutput(), &zero, sizeof zero), 0);
}

// This decoder passes samples through unconverted, so it refuses output settings that would need a
// remix or a resampler.
TEST(ZCodecAudio, PcmLittleEndianDecoder)
{
    auto pcm = Create<IQAudioDecoder>(CLSID_PCMS16LEAudioDecoder);
    // One byte more than the first Decode uses, so that the odd length below still lies inside the
    // buffer.
    std::vector<uint8_t> bytes(4001);
    // Neighbouring bytes always differ, so a byte swap would show up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + 1);
    CodecInputData in = InputData(kTagAudioDecoder, bytes.data(), 4000);
    // Before Init there is no channel count: refused, never divided by.
    EXPECT_EQ(pcm->Decode(&in, sizeof in), ZCOM_E_FAIL);
    // Zero or the source's own value is accepted; 2 channels from 1, or 16000 Hz from 8000, is
    // refused.
    const struct {
        uint16_t outChannels;
        int32_t outRate;
        ZRESULT expected;
    } inits[] = {{0, 0, ZCOM_S_OK}, {1, 8000, ZCOM_S_OK}, {2, 0, ZCOM_E_INVALIDARG}, {0, 16000, ZCOM_E_INVALIDARG}};
    for (const auto& c : inits) {
        AudioDecoderInfo info{kTagAudioDecoder, 1, 0, 8000, 16, c.outChannels, c.outRate};
        EXPECT_EQ(pcm->Init(&info, sizeof info), c.expected) << c.outChannels << " " << c.outRate;
    }
    AudioDecoderInfo info{kTagAudioDecoder, 1, 0, 8000, 16, 0, 0};
    // Unlike the G.726 decoder above, which answers a repeated record with ZCOM_S_FALSE, this one
    // accepts it as new each time.
    EXPECT_EQ(pcm->Init(&info, sizeof info), ZCOM_S_OK) << "no same-record answer";
    ASSERT_EQ(pcm->Decode(&in, sizeof in), ZCOM_S_OK);
    const AudioOutputFrame* o = pcm->GetOutput();
    EXPECT_EQ(o->lineSizes[0], 4000);
    EXPECT_EQ(o->channels, 1);
    EXPECT_EQ(o->sampleRate, 8000);
    EXPECT_EQ(o->bitsPerSample, 16);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4000, o->planes[0])) << "copied without a byte swap";
    // An odd byte is not a sample.
    in.size = 4001;
    ASSERT_EQ(pcm->Decode(&in, sizeof in), ZCOM_S_OK);
    // 4001 bytes are rounded down to 2000 whole samples.
    EXPECT_EQ(pcm->GetOutput()->lineSizes[0], 4000);
    EXPECT_EQ(pcm->Flush(nullptr, nullptr), ZCOM_S_OK);
}
