/*
 * Wraps planar pictures held in vectors in the engine's sample interface, and offers a known
 * picture to put in them. A sample is constructed with its format and size, its planes and strides
 * are filled, attach() publishes them, and only then can it be handed over; fillYuvBars covers the
 * filling and attaching. The colour values given to the constructor are what GetValue reports,
 * independent of the coefficients used for the conversion, so the two can differ. channelDiff then
 * measures a pixel against a bar's colour.
 */
#pragma once

// Decoded pictures as the engine hands them to the output item: a
// system-memory IQMediaSample2 with its planes, strides, colour values and a
// reference count the tests read; colour bars made by libswscale (an
// independent conversion) in a given colour space and range.
#include <zplayer/sampleinterfaces.h>

#include <QRgb>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wmtest {

class PictureSample final : public zplayer::IQMediaSample2 {
public:
    PictureSample(int format, int width, int height, int space = 2, int range = 0)
        : colourSpace(space), colourRange(range)
    {
        m_info.mediaType = format;
        m_info.inputMediaType = 4112;
        m_info.width = width;
        m_info.height = height;
        m_info.timestamp = 5000;
    }
    std::vector<uint8_t> planes[3];
    uint8_t* pointers[4] = {};
    int32_t strides[4] = {};
    int32_t colourSpace;
    int32_t colourRange;
    int32_t attribute = 0;
    // Starts at 1 for the owner. Release() only counts down and deletes nothing, so the owner must
    // keep the object alive until the count is back to 1.
    std::atomic<uint32_t> refs{1};

    // Points the data descriptor at the planes (after they are filled).
    void attach()
    {
        // An empty plane is published as null. Resizing a vector afterwards can move its storage,
        // so attach() must then run again.
        for (int i = 0; i < 3; ++i)
            pointers[i] = planes[i].empty() ? nullptr : planes[i].data();
        m_data.planes = pointers;
        m_data.strides = strides;
    }
    zplayer::VideoSampleInfo& info() { return m_info; }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        *out = nullptr;
        if (*iid != zplayer::IID_IQMediaSample2 && *iid != zplayer::IID_IQMediaSample && *iid != IID_IQUnknown)
            return ZRESULT(0xD1000004);
        *out = static_cast<zplayer::IQMediaSample2*>(this);
        // The caller receives its own reference and has to release it; a refused id leaves the
        // output null and the count unchanged.
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT SetValue(int32_t, const void*, uint32_t) override { return 0; }
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override
    {
        // Both values are 32-bit, so a smaller buffer is refused before anything is copied.
        if (size < 4)
            return ZRESULT(0xD1000003);
        if (id == zplayer::SAMPLE_VALUE_COLOR_SPACE)
            std::memcpy(data, &colourSpace, 4);
        else if (id == zplayer::SAMPLE_VALUE_COLOR_RANGE)
            std::memcpy(data, &colourRange, 4);
        else
            return ZRESULT(0xD100000A);
        return 0;
    }
    ZRESULT CopyValuesFrom(zplayer::IQMediaSample*) override { return 0; }
    void SetSampleType(int32_t) override {}
    // Reports the public field, which SetSampleType leaves alone; tests set it directly.
    int32_t GetSampleType() override { return attribute; }
    void SetFrameInfo(const zplayer::VideoSampleInfo* info) override { m_info = *info; }
    const zplayer::VideoSampleInfo* GetFrameInfo() override { return &m_info; }
    // Copies the descriptor, not the pixels, so the planes it points to must outlive its use.
    void SetSampleData(const zplayer::MediaSampleData* data) override { m_data = *data; }
    const zplayer::MediaSampleData* GetSampleData() override { return &m_data; }
    ZRESULT Scale(uint32_t, uint32_t, int32_t, const ZIID*, void**) override { return ZRESULT(0xD1000001); }
    ZRESULT Scale(uint32_t, uint32_t, const ZIID*, void**) override { return ZRESULT(0xD1000001); }
    ZRESULT Scale(uint32_t, uint32_t, zplayer::IQMediaSample**) override { return ZRESULT(0xD1000001); }
    ZRESULT TransferTo(const ZIID*, void**) override { return ZRESULT(0xD1000001); }
    ZRESULT TransferTo(zplayer::IQMediaSample**) override { return ZRESULT(0xD1000001); }

private:
    zplayer::VideoSampleInfo m_info;
    zplayer::MediaSampleData m_data{};
};

struct Rgb {
    int r, g, b;
};
// Eight vertical bars.
inline const Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// The bars as a w x h RGB picture, converted by libswscale to YUV 4:2:0 with
// the coefficients of `space` (1 BT.709, else BT.601) and `range` (2 full,
// else limited); the sample is labelled with labelSpace / labelRange.
inline void fillYuvBars(PictureSample& s, int w, int h, int space, int range, int lumaStride = 0)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w = 64, x = 20 gives 160 / 64 = 2, the third bar.
            const Rgb& c = kBars[std::min(7, x * 8 / w)];
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
        }
    s.strides[0] = lumaStride > 0 ? lumaStride : w;
    // Rounded up for odd sizes: a luma stride of 65 gives 33 for chroma.
    s.strides[1] = s.strides[2] = (s.strides[0] + 1) / 2;
    s.planes[0].assign(size_t(s.strides[0]) * h, 0);
    s.planes[1].assign(size_t(s.strides[1]) * ((h + 1) / 2), 128);
    s.planes[2].assign(size_t(s.strides[2]) * ((h + 1) / 2), 128);
    // Must come before the conversion, which writes through these pointers.
    s.attach();
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                     nullptr);
    // The source is full-range RGB; brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) for
    // contrast and saturation leave the colours unadjusted.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(space == 1 ? SWS_CS_ITU709 : SWS_CS_ITU601), range == 2 ? 1 : 0, 0,
                             1 << 16, 1 << 16);
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {w * 3};
    const int dstStride[3] = {s.strides[0], s.strides[1], s.strides[2]};
    sws_scale(sws, src, srcStride, 0, h, s.pointers, dstStride);
    sws_freeContext(sws);
}

inline int channelDiff(QRgb a, const Rgb& b)
{
    // The worst channel decides and alpha is ignored: (250, 3, 0) against (255, 0, 0) gives 5.
    return std::max({std::abs(qRed(a) - b.r), std::abs(qGreen(a) - b.g), std::abs(qBlue(a) - b.b)});
}

} // namespace wmtest
