#pragma once

// The voice-activity detector of Debian's libwebrtc-audio-processing (0.3):
// the library exports these five functions, but its development headers do
// not declare them. Written from the library's exported behaviour:
// - WebRtcVad_Create allocates an instance (null when out of memory), which
//   needs WebRtcVad_Init before use; WebRtcVad_Free releases it.
// - WebRtcVad_Init (re)initialises an instance and puts it back to the
//   default mode: 0 on success, -1 on a null or unusable instance.
// - WebRtcVad_set_mode sets the aggressiveness, 0 (least) to 3 (most): 0 on
//   success, -1 for another mode or an uninitialised instance.
// - WebRtcVad_Process classifies one frame of 10, 20 or 30 ms of mono signed
//   16-bit samples at 8000, 16000, 32000 or 48000 Hz: 1 voice, 0 no voice,
//   -1 for another rate or frame length or an uninitialised instance.
#include <cstddef>
#include <cstdint>

extern "C" {

struct WebRtcVadInst; // opaque
typedef struct WebRtcVadInst VadInst;

VadInst* WebRtcVad_Create(void);
void WebRtcVad_Free(VadInst* handle);
int WebRtcVad_Init(VadInst* handle);
int WebRtcVad_set_mode(VadInst* handle, int mode);
int WebRtcVad_Process(VadInst* handle, int fs, const int16_t* audio_frame, size_t frame_length);
}

namespace platform::vad {
// The shared library the declarations above are resolved in.
inline constexpr const char* kLibraryName = "libwebrtc_audio_processing.so.1";
} // namespace platform::vad
