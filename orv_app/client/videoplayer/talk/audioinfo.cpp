/*
 * Measures the peak of each chunk written to it and announces it with update(). The constructor
 * fixes the full-scale value from the sample format, and writeData() scans the chunk against it,
 * so level() describes the latest chunk and nothing earlier.
 */
#include "videoplayer/talk/audioinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

AudioInfo::AudioInfo(const QAudioFormat& format, QObject* parent) : QIODevice(parent), m_format(format)
{
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        m_maxAmplitude = 255;
        break;
    case QAudioFormat::Int16:
        m_maxAmplitude = 32767;
        break;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        m_maxAmplitude = 2147483647;
        break;
    default:
        m_maxAmplitude = 0;
        break;
    }
}

qint64 AudioInfo::readData(char*, qint64)
{
    return 0;
}

qint64 AudioInfo::writeData(const char* data, qint64 len)
{
    // An unreadable format still counts as consumed and still signals, with the level left at 0.
    if (m_maxAmplitude == 0) {
        emit update();
        return len;
    }
    const int bytesPerSample = m_format.bytesPerSample();
    const int channels = std::max(1, m_format.channelCount());
    // Only whole frames are scanned; trailing bytes are ignored and not kept for the next chunk.
    const qint64 frames = bytesPerSample > 0 ? len / (bytesPerSample * channels) : 0;
    const qint64 samples = frames * channels;
    uint32_t largest = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (qint64 i = 0; i < samples; ++i) {
        const unsigned char* at = bytes + i * bytesPerSample;
        uint32_t magnitude = 0;
        switch (m_format.sampleFormat()) {
        case QAudioFormat::UInt8:
            magnitude = *at;
            break;
        case QAudioFormat::Int16: {
            int16_t v;
            std::memcpy(&v, at, 2);
            magnitude = uint32_t(std::abs(int32_t(v)));
            break;
        }
        case QAudioFormat::Int32: {
            int32_t v;
            std::memcpy(&v, at, 4);
            // Widened first, because -2147483648 has no positive 32-bit counterpart.
            magnitude = uint32_t(std::llabs(int64_t(v)));
            break;
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, at, 4);
            // Clamped before the conversion: a sample beyond full scale would
            // not fit the integer.
            magnitude = uint32_t(std::min(double(std::fabs(v)) * 2147483648.0, 4294967295.0));
            break;
        }
        default:
            break;
        }
        largest = std::max(largest, magnitude);
    }
    // The cap matters for negative full scale: a 16-bit -32768 has magnitude 32768, one above the
    // maximum, and would otherwise read slightly over 1.0.
    m_level = double(std::min(largest, m_maxAmplitude)) / double(m_maxAmplitude);
    emit update();
    return len;
}
