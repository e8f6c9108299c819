// Our declarations of the WebRTC voice-activity detector against the
// installed libwebrtc-audio-processing: the five names are exported, and
// calls through the declarations answer as documented (valid rates and frame
// lengths, modes 0..3, -1 otherwise).
#include "vad/webrtcvad.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

namespace {

TEST(VadSymbols, LibraryExportsTheFiveFunctions)
{
    void* lib = dlopen(platform::vad::kLibraryName, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"WebRtcVad_Create", "WebRtcVad_Init", "WebRtcVad_set_mode", "WebRtcVad_Process", "WebRtcVad_Free"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

struct VadHandle {
    VadInst* inst = WebRtcVad_Create();
    ~VadHandle() { WebRtcVad_Free(inst); }
};

TEST(VadSymbols, ModesAndInitialisation)
{
    VadHandle vad;
    ASSERT_NE(vad.inst, nullptr);
    const std::vector<int16_t> frame(320, 0);
    // Not yet initialised: every call is refused.
    EXPECT_EQ(WebRtcVad_set_mode(vad.inst, 3), -1);
    EXPECT_EQ(WebRtcVad_Process(vad.inst, 16000, frame.data(), frame.size()), -1);
    ASSERT_EQ(WebRtcVad_Init(vad.inst), 0);
    for (int mode : {0, 1, 2, 3})
        EXPECT_EQ(WebRtcVad_set_mode(vad.inst, mode), 0) << mode;
    for (int mode : {-1, 4})
        EXPECT_EQ(WebRtcVad_set_mode(vad.inst, mode), -1) << mode;
    EXPECT_EQ(WebRtcVad_Init(nullptr), -1);
}

TEST(VadSymbols, RatesAndFrameLengths)
{
    VadHandle vad;
    ASSERT_EQ(WebRtcVad_Init(vad.inst), 0);
    ASSERT_EQ(WebRtcVad_set_mode(vad.inst, 3), 0);
    for (int rate : {8000, 16000, 32000, 48000}) {
        for (int ms : {10, 20, 30}) {
            const std::vector<int16_t> silence(size_t(rate / 1000 * ms), 0);
            EXPECT_EQ(WebRtcVad_Process(vad.inst, rate, silence.data(), silence.size()), 0) << rate << " Hz " << ms;
        }
        const std::vector<int16_t> odd(size_t(rate / 1000 * 25), 0);
        EXPECT_EQ(WebRtcVad_Process(vad.inst, rate, odd.data(), odd.size()), -1) << rate << " Hz 25 ms";
    }
    const std::vector<int16_t> frame(441 * 2, 0);
    EXPECT_EQ(WebRtcVad_Process(vad.inst, 44100, frame.data(), frame.size()), -1);
    EXPECT_EQ(WebRtcVad_Process(vad.inst, 16000, nullptr, 320), -1);
}

// A loud voiced-like signal (a 200 Hz pulse train with harmonics) is
// classified as voice at the most aggressive mode within a second.
TEST(VadSymbols, LoudHarmonicSignalIsVoice)
{
    VadHandle vad;
    ASSERT_EQ(WebRtcVad_Init(vad.inst), 0);
    ASSERT_EQ(WebRtcVad_set_mode(vad.inst, 3), 0);
    int voiced = 0;
    std::vector<int16_t> frame(320);
    for (int f = 0; f < 50; ++f) {
        for (size_t i = 0; i < frame.size(); ++i) {
            const double t = double(f * 320 + int(i)) / 16000.0;
            double v = 0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin(2 * M_PI * 200.0 * h * t) / h;
            frame[i] = int16_t(std::lround(6000 * v));
        }
        voiced += WebRtcVad_Process(vad.inst, 16000, frame.data(), frame.size()) == 1;
    }
    EXPECT_GT(voiced, 25);
}

} // namespace
