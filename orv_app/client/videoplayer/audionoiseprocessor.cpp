/*
 * Cleans up and levels interleaved 16-bit PCM in place. `init` builds a Speex denoiser and two
 * resamplers per channel and must succeed before `process` does anything; if a step fails, `reset`
 * takes the half-built set down. `process` runs each channel through `processChannel` (up to 48
 * kHz, denoise, back down, mix), then `applyGain` works on the result, so the level is measured
 * after denoising. Samples that don't fill a frame, the resamplers' memory and the current gain
 * carry over from call to call, so blocks have to arrive in stream order.
 */
#include "videoplayer/audionoiseprocessor.h"

#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDenoiseRate = 48000;
constexpr int kFrame = 480; // 10 ms at 48 kHz
// On Speex's scale of 0 to 10, where a higher value costs more time and delay.
constexpr int kResamplerQuality = 5;

// The clamp comes first because converting an out-of-range float to `int16_t` is undefined: 40000
// gives 32767, and -3.9 gives -3.
int16_t toSample(float v)
{
    return int16_t(std::clamp(v, -32768.0f, 32767.0f)); // truncates toward zero
}

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

} // namespace

AudioNoiseProcessor::~AudioNoiseProcessor()
{
    reset();
}

// The null checks let this take a channel that `init` left half built. Assigning a fresh `Channel`
// nulls the pointers and drops the buffers, so a second call frees nothing twice.
void AudioNoiseProcessor::freeChannel(Channel& c)
{
    if (c.denoiser)
        speex_preprocess_state_destroy(c.denoiser);
    if (c.upsampler)
        speex_resampler_destroy(c.upsampler);
    if (c.downsampler)
        speex_resampler_destroy(c.downsampler);
    c = Channel{};
}

// The two switches and `m_gain` are left alone here; `init` is what puts the gain back to 1.
void AudioNoiseProcessor::reset()
{
    for (Channel& c : m_channels)
        freeChannel(c);
    m_inputRate = 0;
    m_channelCount = 0;
    m_initialised = false;
}

bool AudioNoiseProcessor::init(int inputRate, int channels, int bitsPerSample)
{
    // Runs before the checks, so a rejected format leaves the object uninitialised rather than
    // still set up for the previous one.
    reset();
    if (channels != 1 && channels != 2) {
        qWarning() << "AudioNoiseProcessor: only mono/stereo are supported, got" << channels << "channels";
        return false;
    }
    if (bitsPerSample != 16) {
        qWarning() << "AudioNoiseProcessor: only 16-bit audio is supported, got" << bitsPerSample << "bits";
        return false;
    }
    if (inputRate <= 0) {
        qWarning() << "AudioNoiseProcessor: invalid sample rate" << inputRate;
        return false;
    }
    m_inputRate = inputRate;
    m_channelCount = channels;
    for (int i = 0; i < channels; ++i) {
        Channel& c = m_channels[i];
        // The frame size given here fixes how many samples `speex_preprocess_run` reads and
        // writes, so it has to match the length of `c.frame`.
        c.denoiser = speex_preprocess_state_init(kFrame, kDenoiseRate);
        if (!c.denoiser) {
            qWarning() << "AudioNoiseProcessor: failed to create RNNoise state for ch" << i;
            reset();
            return false;
        }
        // Denoising only: the gain control here is our own.
        int on = 1;
        int off = 0;
        speex_preprocess_ctl(c.denoiser, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(c.denoiser, SPEEX_PREPROCESS_SET_AGC, &off);
        int err = 0;
        c.upsampler = speex_resampler_init(1, spx_uint32_t(inputRate), kDenoiseRate, kResamplerQuality, &err);
        if (!c.upsampler || err != 0) {
            qWarning() << "AudioNoiseProcessor: failed to create upsample resampler for ch" << i << "err:" << err;
            reset();
            return false;
        }
        c.downsampler = speex_resampler_init(1, kDenoiseRate, spx_uint32_t(inputRate), kResamplerQuality, &err);
        if (!c.downsampler || err != 0) {
            qWarning() << "AudioNoiseProcessor: failed to create downsample resampler for ch" << i << "err:" << err;
            reset();
            return false;
        }
        // Room for one second of audio, to spare allocations later; `processChannel` enlarges
        // these buffers when a call brings more.
        c.input.resize(size_t(inputRate));
        c.upsampled.resize(kDenoiseRate);
        c.work.resize(kDenoiseRate + kFrame);
        c.downsampled.resize(size_t(inputRate) + 64);
        c.carry.reserve(kFrame);
        c.frame.resize(kFrame);
    }
    m_gain = 1.0f;
    m_initialised = true;
    qDebug() << "AudioNoiseProcessor: initialized -" << "inputRate:" << inputRate << "channels:" << channels
             << "bitsPerSample:" << 16 << "noiseSuppression:" << onOff(m_noiseSuppression)
             << "AGC:" << onOff(m_gainControl);
    return true;
}

void AudioNoiseProcessor::setNoiseSuppressionEnabled(bool on)
{
    // Switched on again: nothing from before the pause is mixed in.
    if (on && !m_noiseSuppression) {
        // A leftover carry would be placed ahead of the new samples. The pointer checks matter
        // because the switch may be set before `init`.
        for (Channel& c : m_channels) {
            c.carry.clear();
            if (c.upsampler)
                speex_resampler_reset_mem(c.upsampler);
            if (c.downsampler)
                speex_resampler_reset_mem(c.downsampler);
        }
    }
    m_noiseSuppression = on;
    qDebug() << "AudioNoiseProcessor: noise suppression" << onOff(on);
}

// `m_gain` is not touched, so gain control resumes from its last value when switched on again.
void AudioNoiseProcessor::setAgcEnabled(bool on)
{
    m_gainControl = on;
    qDebug() << "AudioNoiseProcessor: AGC" << onOff(on);
}

bool AudioNoiseProcessor::process(int16_t* samples, int bytes)
{
    if (!m_initialised || !samples || bytes < 2 || (!m_noiseSuppression && !m_gainControl))
        return false;
    // Integer division drops an incomplete frame at the end: 1922 stereo bytes are 961 samples, so
    // 480 frames, and the last sample stays as it was.
    const int frames = bytes / 2 / m_channelCount;
    if (frames == 0)
        return false;
    if (m_noiseSuppression) {
        for (int ch = 0; ch < m_channelCount; ++ch) {
            if (!processChannel(ch, samples + ch, frames, m_channelCount))
                return false;
        }
    }
    // Both channels go through in one pass and share one gain, which keeps the stereo balance.
    if (m_gainControl)
        applyGain(samples, frames * m_channelCount);
    return true;
}

// `first` is the channel's first sample and `step` the distance to its next one. `c.input` keeps
// the dry samples until the final mix.
bool AudioNoiseProcessor::processChannel(int channel, int16_t* first, int frames, int step)
{
    Channel& c = m_channels[channel];
    if (c.input.size() < size_t(frames))
        c.input.resize(size_t(frames));
    for (int j = 0; j < frames; ++j)
        c.input[size_t(j)] = float(first[j * step]);

    // 441 frames at 44100 Hz give 480, plus 16 to spare. The 64-bit product is needed because an
    // `int` would overflow past 44739 frames.
    const size_t upCapacity = size_t(int64_t(frames) * kDenoiseRate / m_inputRate + 16);
    if (c.upsampled.size() < upCapacity)
        c.upsampled.resize(upCapacity + 64);
    spx_uint32_t inLength = spx_uint32_t(frames);
    spx_uint32_t upLength = spx_uint32_t(upCapacity);
    // Speex overwrites both lengths with what it consumed and produced, so the code below relies
    // on `upLength`, not on the capacity.
    int err = speex_resampler_process_float(c.upsampler, 0, c.input.data(), &inLength, c.upsampled.data(), &upLength);
    if (err != RESAMPLER_ERR_SUCCESS) {
        qWarning() << "AudioNoiseProcessor: upsample failed ch" << channel << "err:" << err;
        return false;
    }

    const size_t workLength = c.carry.size() + upLength;
    if (c.work.size() < workLength)
        c.work.resize(workLength);
    std::copy(c.carry.begin(), c.carry.end(), c.work.begin());
    std::copy(c.upsampled.begin(), c.upsampled.begin() + upLength, c.work.begin() + long(c.carry.size()));
    c.carry.clear();

    // With 200 samples carried and 480 new ones, 680 are waiting: 480 are denoised now and 200
    // carried again. Below 480 `whole` is 0 and everything waits.
    const size_t whole = workLength / kFrame * kFrame;
    for (size_t at = 0; at < whole; at += kFrame) {
        for (int k = 0; k < kFrame; ++k)
            c.frame[size_t(k)] = toSample(c.work[at + size_t(k)]);
        speex_preprocess_run(c.denoiser, c.frame.data());
        for (int k = 0; k < kFrame; ++k)
            c.work[at + size_t(k)] = float(c.frame[size_t(k)]);
    }
    // These samples have not been through the denoiser yet, so they get their single pass in a
    // later call.
    c.carry.assign(c.work.begin() + long(whole), c.work.begin() + long(workLength));

    const size_t downCapacity = size_t(frames) + 16;
    if (c.downsampled.size() < downCapacity)
        c.downsampled.resize(size_t(frames) + 80);
    spx_uint32_t processed = spx_uint32_t(whole);
    spx_uint32_t downLength = spx_uint32_t(downCapacity);
    err = speex_resampler_process_float(c.downsampler, 0, c.work.data(), &processed, c.downsampled.data(), &downLength);
    if (err != RESAMPLER_ERR_SUCCESS) {
        qWarning() << "AudioNoiseProcessor: downsample failed ch" << channel << "err:" << err;
        return false;
    }
    // The resampler's output count need not equal `frames`. With a wet mix of 0.5, a denoised 600
    // over a dry 1000 gives 800.
    const int mixed = std::min(int(downLength), frames);
    for (int j = 0; j < mixed; ++j)
        first[j * step] =
            toSample(m_wetMix * c.downsampled[size_t(j)] + (1.0f - m_wetMix) * c.input[size_t(j)]);
    return true;
}

void AudioNoiseProcessor::applyGain(int16_t* samples, int count)
{
    if (count < 1)
        return;
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    // Silence says nothing about the level, so the gain holds; this also avoids dividing by zero.
    if (peak == 0)
        return;
    // At a target of 0.5 a peak of 8192 asks for about 2.0, while a peak of 1000 would ask for
    // 16.4 and is held to 4.
    const float wanted = std::clamp(m_gainTarget * 32767.0f / float(peak), 0.1f, 4.0f);
    // Moves 5% of the way per call, from 1.0 to about 1.05 when 2.0 is wanted, so the speed of
    // adjustment depends on the block size.
    m_gain += (wanted - m_gain) * 0.05f;
    for (int i = 0; i < count; ++i)
        samples[i] = toSample(float(samples[i]) * m_gain);
}
