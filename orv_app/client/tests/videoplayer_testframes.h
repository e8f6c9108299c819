#pragma once

// Decoded frames as the engine hands them, for the surface and texture tests:
// a system-memory sample and colour bars in a given colour space and range.
#include <zplayer/sampleinterfaces.h>

#include <QtGlobal>
#include <QRgb>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace videotest {

using namespace zplayer;

// A decoded frame in system memory, as the engine hands it.
class TestSample final : public IQMediaSample {
public:
    TestSample(int kind, int width, int height, int space = 2, int range = 1) : m_space(space), m_range(range)
    {
        m_info.mediaType = kind;
        m_info.width = width;
        m_info.height = height;
        m_info.timestamp = 1700000000000;
    }
    std::vector<uint8_t> planes[3];
    uint8_t* pointers[4] = {};
    int32_t strides[4] = {};
    void attach()
    {
        for (int i = 0; i < 3; ++i)
            pointers[i] = planes[i].empty() ? nullptr : planes[i].data();
        m_data.planes = pointers;
        m_data.strides = strides;
    }

    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        *out = nullptr;
        return ZRESULT(0xD1000004);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT SetValue(int32_t, const void*, uint32_t) override { return 0; }
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override
    {
        if (size < 4)
            return ZRESULT(0xD1000003);
        if (id == SAMPLE_VALUE_FISHEYE && size >= sizeof fisheye)
            std::memcpy(data, fisheye, sizeof fisheye);
        else if (id == SAMPLE_VALUE_COLOR_SPACE)
            std::memcpy(data, &m_space, 4);
        else if (id == SAMPLE_VALUE_COLOR_RANGE)
            std::memcpy(data, &m_range, 4);
        else
            return ZRESULT(0xD1000001);
        return 0;
    }
    ZRESULT CopyValuesFrom(IQMediaSample*) override { return 0; }
    void SetSampleType(int32_t) override {}
    int32_t GetSampleType() override { return sampleType; }
    void SetFrameInfo(const VideoSampleInfo* info) override { m_info = *info; }
    const VideoSampleInfo* GetFrameInfo() override { return &m_info; }
    void SetSampleData(const MediaSampleData* data) override { m_data = *data; }
    const MediaSampleData* GetSampleData() override { return &m_data; }

    std::atomic<uint32_t> refs{1};
    // Another kind (a hardware frame) has no picture in system memory.
    int32_t sampleType = MEDIA_SAMPLE_SOFTWARE;
    int32_t fisheye[2] = {-1, 0}; // lens code (-1: not a fisheye frame), mount type

private:
    VideoSampleInfo m_info;
    MediaSampleData m_data{};
    int32_t m_space;
    int32_t m_range;
};

struct Rgb {
    int r, g, b;
};

// Eight vertical bars, each one colour.
const Rgb kBars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
constexpr int kWidth = 64;
constexpr int kHeight = 16;

// The colour bars as YUV 4:2:0 in the given space and range, made by
// libswscale from RGB (independent of the surface's own conversion path).
inline TestSample* makeYuvBars(int space, int range)
{
    auto* sample = new TestSample(3, kWidth, kHeight, space, range);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = kBars[x / (kWidth / 8)];
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
        }
    sample->planes[0].resize(size_t(kWidth) * kHeight);
    sample->planes[1].resize(size_t(kWidth / 2) * kHeight / 2);
    sample->planes[2].resize(size_t(kWidth / 2) * kHeight / 2);
    sample->strides[0] = kWidth;
    sample->strides[1] = sample->strides[2] = kWidth / 2;
    sample->attach();
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const int* table = sws_getCoefficients(space == 1 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, table, range == 2 ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {kWidth * 3};
    sws_scale(sws, src, srcStride, 0, kHeight, sample->pointers, sample->strides);
    sws_freeContext(sws);
    return sample;
}

inline int channelDiff(QRgb a, const Rgb& b)
{
    return std::max({std::abs(qRed(a) - b.r), std::abs(qGreen(a) - b.g), std::abs(qBlue(a) - b.b)});
}

} // namespace videotest
