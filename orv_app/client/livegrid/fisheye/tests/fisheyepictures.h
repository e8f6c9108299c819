// Pictures of the fisheye tests that compare what a window shows with what
// the CPU processor makes of the same frame: a decoded sample's planes as a
// picture, and a coarse difference that a frame or two of motion does not
// move much.
#pragma once

#include <zplayer/streamprocessor.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QImage>

#include <cmath>
#include <cstdlib>

namespace fisheyetest {

// Mean absolute difference per channel of two pictures at 32 x 32.
inline double blockDifference(const QImage& a, const QImage& b)
{
    const QImage sa = a.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage sb = b.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = sa.pixel(x, y), q = sb.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (32.0 * 32 * 3);
}

// A decoded sample's YUV 4:2:0 planes (media type 3, what the OpenGL path
// keeps) as a BGRA picture; a null picture for any other sample.
inline QImage decodedPlanesAsBgra(zplayer::IQMediaSample* s)
{
    const zplayer::VideoSampleInfo* info = s->GetFrameInfo();
    const zplayer::MediaSampleData* data = s->GetSampleData();
    if (info->mediaType != 3)
        return QImage();
    const int width = info->width, height = std::abs(info->height);
    QImage bgra(width, height, QImage::Format_RGB32);
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    uint8_t* dst[1] = {bgra.bits()};
    const int dstStride[1] = {int(bgra.bytesPerLine())};
    const uint8_t* src[3] = {data->planes[0], data->planes[1], data->planes[2]};
    const int srcStride[3] = {data->strides[0], data->strides[1], data->strides[2]};
    sws_scale(sws, src, srcStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    return bgra;
}

} // namespace fisheyetest
