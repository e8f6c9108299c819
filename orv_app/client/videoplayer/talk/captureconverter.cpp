/*
 * Converts captured audio in three steps: bytes are cut into whole frames, each frame is averaged
 * to one float in the 16-bit range, and the result is resampled if the rate differs. init() must
 * succeed before convert() is used, and the chunks must then come in order, since the partial
 * frame and the resampler state carry over between calls.
 */
#include "videoplayer/talk/captureconverter.h"

#include <speex/speex_resampler.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kQuality = 5;

// One sample in the 16-bit value range.
float sampleAt(const char* p, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit is centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        return (float(static_cast<unsigned char>(*p)) - 128.0f) * 256.0f;
    case QAudioFormat::Int16: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return float(v);
    }
    case QAudioFormat::Int32: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return float(double(v) / 65536.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        // A NaN or infinity is replaced by silence, as it would otherwise spread through the
        // resampler's filter into later samples.
        return std::isfinite(v) ? v * 32768.0f : 0.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace

CaptureConverter::~CaptureConverter()
{
    if (m_resampler)
        speex_resampler_destroy(m_resampler);
}

QAudioFormat CaptureConverter::sendFormat()
{
    QAudioFormat f;
    f.setSampleRate(kRate);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

bool CaptureConverter::needed(const QAudioFormat& format)
{
    return format.sampleRate() != kRate || format.channelCount() != 1 ||
           format.sampleFormat() != QAudioFormat::Int16;
}

bool CaptureConverter::init(const QAudioFormat& from)
{
    // A repeated init() starts afresh: neither the old filter state nor a leftover partial frame
    // may run into the new format.
    if (m_resampler) {
        speex_resampler_destroy(m_resampler);
        m_resampler = nullptr;
    }
    m_partial.clear();
    const auto sf = from.sampleFormat();
    if (from.channelCount() < 1 || from.sampleRate() < 1 ||
        (sf != QAudioFormat::UInt8 && sf != QAudioFormat::Int16 && sf != QAudioFormat::Int32 &&
         sf != QAudioFormat::Float))
        return false;
    m_from = from;
    if (from.sampleRate() != kRate) {
        int err = 0;
        m_resampler = speex_resampler_init(1, spx_uint32_t(from.sampleRate()), kRate, kQuality, &err);
        if (!m_resampler || err != RESAMPLER_ERR_SUCCESS) {
            qWarning() << "Two Way Audio: no resampler from" << from.sampleRate() << "Hz, err:" << err;
            if (m_resampler)
                speex_resampler_destroy(m_resampler);
            m_resampler = nullptr;
            return false;
        }
        // Skips the filter's leading zeros, so the output does not begin with its start-up delay.
        speex_resampler_skip_zeros(m_resampler);
    }
    return true;
}

QByteArray CaptureConverter::convert(const QByteArray& chunk)
{
    const int channels = m_from.channelCount();
    const int bytesPerSample = m_from.bytesPerSample();
    const int frameBytes = bytesPerSample * channels;
    if (frameBytes <= 0)
        return {};
    // With 4-byte frames, a 10-byte chunk gives two frames and leaves 2 bytes, which go in front
    // of the next chunk.
    QByteArray data = m_partial + chunk;
    const qsizetype frames = data.size() / frameBytes;
    m_partial = data.mid(frames * frameBytes);

    m_mono.resize(size_t(frames));
    const char* p = data.constData();
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c, p += bytesPerSample)
            sum += sampleAt(p, m_from.sampleFormat());
        m_mono[size_t(f)] = sum / float(channels);
    }

    const float* out = m_mono.data();
    size_t produced = m_mono.size();
    if (m_resampler && frames > 0) {
        // 480 frames at 48000 Hz need 80 output samples; the 16 extra leave room for rounding and
        // samples held in the filter.
        m_out.resize(size_t(frames) * kRate / size_t(m_from.sampleRate()) + 16);
        spx_uint32_t inLen = spx_uint32_t(frames), outLen = spx_uint32_t(m_out.size());
        const int err = speex_resampler_process_float(m_resampler, 0, m_mono.data(), &inLen, m_out.data(), &outLen);
        if (err != RESAMPLER_ERR_SUCCESS) {
            qWarning() << "Two Way Audio: resampling failed, err:" << err;
            return {};
        }
        out = m_out.data();
        produced = outLen;
    }
    QByteArray result(qsizetype(produced * 2), Qt::Uninitialized);
    auto* dst = reinterpret_cast<int16_t*>(result.data());
    // Clamped before narrowing: resampling can overshoot the 16-bit range, and converting an
    // out-of-range float to an integer is undefined.
    for (size_t i = 0; i < produced; ++i)
        dst[i] = int16_t(std::clamp(out[i], -32768.0f, 32767.0f));
    return result;
}
