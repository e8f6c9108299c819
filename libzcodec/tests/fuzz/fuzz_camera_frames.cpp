// The camera frame-header decoder on arbitrary units: the input is a run of
// units, each a 16-bit big-endian length and that many bytes (the last takes
// what is left). Every unit lies in a heap block of exactly its size, so a
// read past it is caught; kind switches between units replace the inner
// decoder, and the end flushes what it holds.
#include <zcodec/zcodec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace zcodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IQVideoDecoder* dec = nullptr;
    if (ZCodecCreateVideoCodec(301, &IID_IQVideoDecoder, reinterpret_cast<void**>(&dec)) != ZCOM_S_OK)
        __builtin_trap();
    const VideoDecoderInfo info{kTagVideoDecoder, 0, 0, kPixelI420, 1};
    if (dec->Init(&info, sizeof info) != ZCOM_S_OK)
        __builtin_trap();

    size_t at = 0;
    while (at < size) {
        size_t n = size - at;
        if (n >= 2) {
            n = std::min(n - 2, size_t(data[at]) << 8 | data[at + 1]);
            at += 2;
        }
        std::unique_ptr<uint8_t[]> unit(new uint8_t[n]);
        std::copy(data + at, data + at + n, unit.get());
        at += n;
        CodecInputData in{};
        in.tag = kTagVideoDecoder;
        in.data = unit.get();
        in.size = int32_t(n);
        if (dec->Decode(&in, sizeof in) == ZCOM_S_OK) {
            // Every plane of a delivered picture must be readable in full.
            const VideoOutputFrame* out = dec->GetOutput();
            volatile uint8_t sink = 0;
            for (int p = 0; p < 3 && out->width > 0; ++p) {
                const int rows = p == 0 ? out->height : (out->height + 1) / 2;
                const int cols = p == 0 ? out->width : (out->width + 1) / 2;
                for (int y = 0; y < rows; ++y)
                    sink = sink ^ out->planes[p][size_t(y) * size_t(out->lineSizes[p]) + size_t(cols - 1)];
            }
        }
    }
    dec->Flush([](void*, const void*) {}, nullptr);
    dec->Uninit();
    dec->Release();
    return 0;
}
