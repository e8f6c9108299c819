// Noise suppression and gain control for interleaved signed 16-bit audio of
// one or two channels. Each channel is taken to 48 kHz, denoised in 10 ms
// frames of 480 samples (samples short of a whole frame wait for the next
// call), taken back to its own rate and mixed with the dry signal.
//
// No lock of its own: the owner serialises `process` and the switches.
#pragma once

#include <cstdint>
#include <vector>

struct SpeexPreprocessState_;
struct SpeexResamplerState_;

class AudioNoiseProcessor {
public:
    AudioNoiseProcessor() = default;
    ~AudioNoiseProcessor();
    AudioNoiseProcessor(const AudioNoiseProcessor&) = delete;
    AudioNoiseProcessor& operator=(const AudioNoiseProcessor&) = delete;

    // False (and reset) unless 1 or 2 channels of 16-bit samples at a
    // positive rate; the switches keep their values.
    bool init(int inputRate, int channels, int bitsPerSample);
    bool isInitialized() const { return m_initialised; }
    // Initialised with at least one of the two switches on.
    bool isEnabled() const { return m_initialised && (m_noiseSuppression || m_gainControl); }
    void setNoiseSuppressionEnabled(bool on);
    void setAgcEnabled(bool on);
    // Changes `bytes` bytes of samples in place; true when something was
    // applied. A call may hand back fewer denoised samples than it got (the
    // rest keep their input values) while frames and the resamplers fill.
    bool process(int16_t* samples, int bytes);
    void reset();

private:
    struct Channel {
        SpeexPreprocessState_* denoiser = nullptr;
        SpeexResamplerState_* upsampler = nullptr;
        SpeexResamplerState_* downsampler = nullptr;
        std::vector<float> input;       // this call's samples, 16-bit range
        std::vector<float> upsampled;   // at 48 kHz
        std::vector<float> work;        // carry-over then new 48 kHz samples
        std::vector<float> downsampled; // denoised, back at the input rate
        std::vector<float> carry;       // fewer than one frame, for the next call
        std::vector<int16_t> frame;     // one frame for the denoiser
    };

    bool processChannel(int channel, int16_t* first, int frames, int step);
    void applyGain(int16_t* samples, int count);
    void freeChannel(Channel& c);

    Channel m_channels[2];
    int m_inputRate = 0;
    int m_channelCount = 0;
    bool m_initialised = false;
    bool m_noiseSuppression = false;
    bool m_gainControl = false;
    float m_gainTarget = 0.5f; // of full scale
    float m_gain = 1.0f;
    float m_wetMix = 0.5f;     // weight of the denoised signal
};
