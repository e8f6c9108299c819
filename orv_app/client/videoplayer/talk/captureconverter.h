// Captured audio in a device's own format turned into what the talk upload
// sends: 8000 Hz, one channel, signed 16-bit. Channels are averaged, samples
// scaled from their format (unsigned 8-bit, signed 16/32-bit, float) and the
// rate changed by speexdsp's resampler, whose state carries across chunks;
// a chunk that ends inside a frame keeps the partial frame for the next one.
#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <vector>

struct SpeexResamplerState_;

class CaptureConverter {
public:
    static constexpr int kRate = 8000;

    CaptureConverter() = default;
    ~CaptureConverter();
    CaptureConverter(const CaptureConverter&) = delete;
    CaptureConverter& operator=(const CaptureConverter&) = delete;

    // The format talk sends, and whether `format` needs converting to it.
    static QAudioFormat sendFormat();
    static bool needed(const QAudioFormat& format);

    // False for a format it cannot read (no channels, no rate, another
    // sample format) or when the resampler cannot be made.
    bool init(const QAudioFormat& from);
    // The chunk as 8000 Hz mono 16-bit; may be empty while the resampler
    // fills.
    QByteArray convert(const QByteArray& chunk);

private:
    QAudioFormat m_from;
    SpeexResamplerState_* m_resampler = nullptr;
    QByteArray m_partial; // bytes of an unfinished frame
    std::vector<float> m_mono;
    std::vector<float> m_out;
};
