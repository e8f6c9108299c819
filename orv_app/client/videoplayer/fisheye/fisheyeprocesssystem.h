// The player-side fisheye processing system: a player that dewarps a fisheye
// camera itself hands its decoded frames to one system, which prepares each
// frame once (a BGR32 copy, or the frame itself for OpenGL dewarping) and fans
// it out to one media-engine fisheye processor per output slot. A consumer
// (the dewarper) attaches its own stream processor to a free slot and gets
// that slot's dewarped frames; it steers the slot's processor through the
// processor's interfaces.
//
// Every operation of the three interfaces except GetDewarpMethod takes the
// mutex given at creation (the player's); the frame path runs inside
// ProcessSample under it.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/streamprocessor.h>

#include <cstdint>
#include <mutex>

namespace zprocsys {

enum DewarpMethodType : int32_t { None_FT = 0, Immervision_FT = 1, Vivotek_FT = 2, Zolt_FT = 3 };

// Lens of the maker's own dewarping.
struct DewarpParams {
    float normRadiusX = 0.5f;
    float normRadiusY = 0.5f;
    float maxLatitudeAngle = 45.0f;
    float excludedRadiusRatio = 0.0f;
};
static_assert(sizeof(DewarpParams) == 16);

struct LensEntry {
    char name[64];
    char description[64];
};

class IFisheyeProcessSystem {
public:
    virtual ~IFisheyeProcessSystem() = default;
    virtual ZRESULT Initialize() = 0;
    virtual ZRESULT Uninitialize() = 0;
    virtual void SetContext(void* context) = 0;
    virtual ZRESULT GetContext(void** context) = 0;
    virtual ZRESULT Reserved(void*, void*) = 0;
    // Only zplayer::IZFisheyeStreamProcessor is handed out.
    virtual ZRESULT QueryProcessorInterface(uint32_t slot, const ZIID* iid, void** out) = 0;
    virtual void Notify(int64_t value) = 0;
    virtual void ProcessSample(zplayer::IQMediaSample* sample) = 0;
};

class IFisheyeProcessSystemConfig {
public:
    virtual ~IFisheyeProcessSystemConfig() = default;
    virtual ZRESULT SetDewarpMethod(int32_t method) = 0;
    virtual int32_t GetDewarpMethod() = 0;
    virtual ZRESULT SetLensName(const char* name) = 0;
    virtual ZRESULT GetLensName(char* buffer, uint32_t size) = 0;
    virtual ZRESULT SetDewarpParams(const DewarpParams* params) = 0;
    virtual const DewarpParams* GetDewarpParams() = 0;
};

class IProcessSystemMediaSink {
public:
    virtual ~IProcessSystemMediaSink() = default;
    virtual ZRESULT SetSinkCount(uint32_t count) = 0;
    virtual uint32_t GetSinkCount() = 0;
    // consumer may be null (detaches the slot's consumer).
    virtual ZRESULT SetSink(uint32_t slot, zplayer::IQStreamProcessor* consumer) = 0;
    // *out gets a reference (null for a free slot).
    virtual ZRESULT GetSink(uint32_t slot, zplayer::IQStreamProcessor** out) = 0;
};

// Three views of one system.
struct FisheyeProcessSystemHandle {
    IFisheyeProcessSystem* system;
    IFisheyeProcessSystemConfig* config;
    IProcessSystemMediaSink* sink;
};

// mutex may be null (no locking). Null when memory runs out. Engine objects
// come from the media service published in GlobalData.
FisheyeProcessSystemHandle* CreateFisheyeProcessSystem(std::recursive_mutex* mutex);
void DestroyFisheyeProcessSystem(FisheyeProcessSystemHandle* handle);

// Set (never cleared) when a system is made while QMLSCENE_DEVICE is
// "softwarecontext": the scene graph draws without OpenGL, so the maker's
// dewarping runs on the processor.
bool SoftwareSceneGraphFlag();

} // namespace zprocsys
