// The watermark record parsers and writers on arbitrary frames: the H.264 and
// HEVC unit splitters (start-code and length-prefixed), the OBU splitter, the
// JPEG marker walks and checksum table. Reading never faults, and whatever a
// writer signs, its verifier accepts with the same index and key.
#include "watermark/watermarkrecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zplayer::watermark;

namespace {

void Expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void Copy(std::vector<uint8_t>& buffer, const uint8_t* data, size_t size)
{
    if (size > 0)
        std::memcpy(buffer.data(), data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const WatermarkKey& key = kWatermarkIdentifier;
    const uint64_t index = size;
    for (bool lp : {false, true})
        for (bool h264 : {false, true}) {
            VerifyH26xWatermark(index, data, size, lp, h264, key);
            HasH26xRecord(data, size, lp, h264);
        }
    VerifyAv1Watermark(index, data, size, key);
    HasAv1Record(data, size);
    VerifyJpegWatermark(index, data, size);
    FindWatermarkComment(data, size);
    uint8_t table[kJpegTableSize];
    ComputeJpegTable(data, size, table);

    // Sign a copy in each form, then check it.
    std::vector<uint8_t> buffer(size + 64 + kJpegCommentSize);
    for (bool lp : {false, true})
        for (bool h264 : {false, true}) {
            Copy(buffer, data, size);
            const int64_t n = AddH26xWatermark(index, buffer.data(), buffer.size(), size, lp, h264, key);
            if (n > 0)
                Expect(VerifyH26xWatermark(index, buffer.data(), static_cast<size_t>(n), lp, h264, key) == 1,
                       "a signed H.26x frame does not verify");
        }
    Copy(buffer, data, size);
    int64_t n = AddAv1Watermark(index, buffer.data(), buffer.size(), size, key);
    if (n > 0)
        Expect(VerifyAv1Watermark(index, buffer.data(), static_cast<size_t>(n), key) == 1,
               "a signed AV1 frame does not verify");
    Copy(buffer, data, size);
    n = AddJpegWatermark(index, buffer.data(), buffer.size(), size);
    if (n > 0)
        Expect(VerifyJpegWatermark(index, buffer.data(), static_cast<size_t>(n)) == 1,
               "a watermarked JPEG does not verify");
    return 0;
}
