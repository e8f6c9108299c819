// The noise suppressor and gain control of camera and microphone sound, on
// generated 16-bit audio: which formats it takes, when it declines to work,
// how far the gain moves per call, that stationary noise is taken down
// channel by channel, and that a chunk short of a 10 ms frame waits.
#include "videoplayer/audionoiseprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<int16_t> noise(std::mt19937& random, int count, double deviation)
{
    std::normal_distribution<double> d(0, deviation);
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int16_t& s : out)
        s = int16_t(std::clamp(d(random), -32768.0, 32767.0));
    return out;
}

int bytes(const std::vector<int16_t>& v)
{
    return int(v.size() * 2);
}

} // namespace

TEST(AudioNoiseProcessor, TakesMonoOrStereoSixteenBitAtAPositiveRate)
{
    const struct {
        int rate, channels, bits;
        bool taken;
    } cases[] = {{8000, 1, 16, true},   {48000, 2, 16, true},   {44100, 3, 16, false}, {16000, 0, 16, false},
                 {16000, 1, 32, false}, {16000, 1, 8, false},   {0, 1, 16, false},     {-8000, 2, 16, false}};
    AudioNoiseProcessor p;
    p.setNoiseSuppressionEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bits << " bit");
        // A refused format also undoes the previous good one.
        ASSERT_TRUE(p.init(16000, 1, 16));
        EXPECT_EQ(p.init(c.rate, c.channels, c.bits), c.taken);
        EXPECT_EQ(p.isInitialized(), c.taken);
        EXPECT_EQ(p.isEnabled(), c.taken); // the switch survives init
    }
}

TEST(AudioNoiseProcessor, DeclinesWhenNothingIsToBeDone)
{
    std::vector<int16_t> samples(320, 1000);
    AudioNoiseProcessor idle;
    idle.setAgcEnabled(true);
    EXPECT_FALSE(idle.process(samples.data(), bytes(samples))); // not initialised

    AudioNoiseProcessor p;
    ASSERT_TRUE(p.init(16000, 2, 16));
    EXPECT_FALSE(p.process(samples.data(), bytes(samples))); // both switches off
    p.setAgcEnabled(true);
    EXPECT_FALSE(p.process(nullptr, 640));
    EXPECT_FALSE(p.process(samples.data(), 0));
    EXPECT_FALSE(p.process(samples.data(), 1));
    EXPECT_FALSE(p.process(samples.data(), 2)); // half a stereo frame
    EXPECT_EQ(samples, std::vector<int16_t>(320, 1000));
    EXPECT_TRUE(p.process(samples.data(), 4));
}

TEST(AudioNoiseProcessor, GainMovesFivePercentOfTheWayToItsTargetPerCall)
{
    AudioNoiseProcessor p;
    ASSERT_TRUE(p.init(8000, 1, 16));
    p.setAgcEnabled(true);
    // Peak 1000 wants 0.5 * 32767 / 1000 = 16.4, limited to 4: the gain goes
    // 1.0 -> 1.15 -> 1.2925; a silent chunk changes neither it nor itself.
    const struct {
        std::vector<int16_t> in, out;
    } calls[] = {
        {{1000, -500, 0}, {1150, -575, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1000, -1000, 3}, {1292, -1292, 3}},
    };
    for (const auto& c : calls) {
        std::vector<int16_t> s = c.in;
        EXPECT_TRUE(p.process(s.data(), bytes(s)));
        EXPECT_EQ(s, c.out);
    }
    // A full-scale chunk wants 0.5: the gain comes down, the samples stay in range.
    std::vector<int16_t> loud{32767, -32768};
    EXPECT_TRUE(p.process(loud.data(), bytes(loud)));
    EXPECT_EQ(loud[0], 32767);
    EXPECT_EQ(loud[1], -32768);
}

// Three seconds of stationary noise in 20 ms chunks: once the denoiser has
// learnt it, the denoised half of the output (output minus half the input)
// is far below half the input; a silent second channel stays silent.
TEST(AudioNoiseProcessor, TakesStationaryNoiseDownOnEachChannel)
{
    for (int rate : {16000, 44100}) {
        SCOPED_TRACE(rate);
        std::mt19937 random(7);
        AudioNoiseProcessor p;
        ASSERT_TRUE(p.init(rate, 2, 16));
        p.setNoiseSuppressionEnabled(true);
        const int frames = rate / 50;
        double dry = 0;
        double wet = 0;
        bool rightSilent = true;
        for (int chunk = 0; chunk < 150; ++chunk) {
            const std::vector<int16_t> left = noise(random, frames, 2000);
            std::vector<int16_t> s(size_t(frames) * 2);
            for (int j = 0; j < frames; ++j)
                s[size_t(2 * j)] = left[size_t(j)];
            ASSERT_TRUE(p.process(s.data(), bytes(s)));
            for (int j = 0; j < frames; ++j) {
                rightSilent = rightSilent && s[size_t(2 * j + 1)] == 0;
                if (chunk >= 100) {
                    const double half = 0.5 * left[size_t(j)];
                    dry += half * half;
                    wet += (s[size_t(2 * j)] - half) * (s[size_t(2 * j)] - half);
                }
            }
        }
        const double ratio = std::sqrt(wet / dry);
        EXPECT_LT(ratio, 0.5) << "denoised part at " << 20 * std::log10(ratio) << " dB of the input";
        EXPECT_GT(ratio, 0.0) << "the denoised part is mixed in";
        EXPECT_TRUE(rightSilent);
    }
}

// At 48 kHz a chunk of 400 samples is short of a 480-sample frame: it comes
// back unchanged and waits. Switched off and on again, the waiting samples
// are dropped, so the next short chunk waits as well.
TEST(AudioNoiseProcessor, ShortChunksWaitForAWholeFrameAndASwitchForgetsThem)
{
    std::mt19937 random(3);
    AudioNoiseProcessor p;
    ASSERT_TRUE(p.init(48000, 1, 16));
    p.setNoiseSuppressionEnabled(true);
    const std::vector<int16_t> first = noise(random, 400, 3000);
    std::vector<int16_t> s = first;
    EXPECT_TRUE(p.process(s.data(), bytes(s)));
    EXPECT_EQ(s, first);

    p.setNoiseSuppressionEnabled(false);
    p.setNoiseSuppressionEnabled(true);
    const std::vector<int16_t> second = noise(random, 400, 3000);
    s = second;
    EXPECT_TRUE(p.process(s.data(), bytes(s)));
    EXPECT_EQ(s, second);

    // Without the switch the two would have made a frame.
    const std::vector<int16_t> third = noise(random, 400, 3000);
    s = third;
    EXPECT_TRUE(p.process(s.data(), bytes(s)));
    EXPECT_NE(s, third);
}
