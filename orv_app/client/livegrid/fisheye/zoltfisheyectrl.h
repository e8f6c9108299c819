#pragma once

// A dewarped fisheye view's handle on the engine processor that serves it:
// the processor's fisheye interfaces (every call under the player's fisheye
// lock), the last pan, tilt and zoom, the quad sub-view, and the outline
// polygons of what the view shows. The dewarped frames come back through a
// CFishEyeCtrlStreamSink on one slot of the player's processing system.

#include <zcom/iqunknown.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/streamprocessor.h>

#include <QSize>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zplayer {
struct IZFisheyeStreamProcessor;
struct IZFisheyeCtrl;
struct IQZoltFisheyeCtrl;
struct IQZoltFisheyeOGLViewer;
} // namespace zplayer
class ZoltPlayerWenCodec;

// Outline points: x, y pairs normalised to the fisheye picture; capacity
// floats (800, or 0 when allocation failed). Every query writes all of them.
struct polygon_buffer_t {
    float* points = nullptr;
    size_t capacity = 0;
};

// What a view's outlines were at one moment, for readers on another thread:
// never changed after it is made.
struct FisheyePolygons {
    std::vector<float> a, b; // b empty when the view has one outline
    int viewType = 0, mountType = 0;
};

class CFishEyeCtrlStreamSink final : public zplayer::IQStreamProcessor {
public:
    using FrameCallback = std::function<void(zplayer::IQMediaSample*)>;
    explicit CFishEyeCtrlStreamSink(FrameCallback callback = {}) : m_callback(std::move(callback)) {}

    ZRESULT QueryInterface(const ZIID* iid, void** out) override;
    // A member of its dewarper: counting never destroys it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    ZRESULT Initialize(void*) override;
    ZRESULT Uninitialize() override;
    ZRESULT Notify(int64_t) override { return 0; }
    // A disabled sink delivers nothing: its dewarper is being released.
    ZRESULT ProcessSample(zplayer::IQMediaSample* sample) override;
    bool IsEnabled() const { return m_enabled.load(); }

private:
    std::atomic<bool> m_enabled{true};
    FrameCallback m_callback;
};

class CZoltFishEyeCtrl {
public:
    explicit CZoltFishEyeCtrl(std::recursive_mutex* lock);
    virtual ~CZoltFishEyeCtrl();
    CZoltFishEyeCtrl(const CZoltFishEyeCtrl&) = delete;
    CZoltFishEyeCtrl& operator=(const CZoltFishEyeCtrl&) = delete;

    virtual bool IsInitialized() const { return m_initialized; }
    // 1 when already initialised; 0xD1000008 without a stream processor.
    virtual ZRESULT Initialize();
    virtual ZRESULT ReleaseInterfaces();

    // 0xD1000008 without a fisheye control; 1 while dewarping is off.
    ZRESULT SetPTZ(float pan, float tilt, float zoom, int32_t index);
    ZRESULT MovePTZ(float dPan, float dTilt, float dZoom);
    ZRESULT GetPTZ(float* pan, float* tilt, float* zoom, int32_t index);
    int32_t GetMountType();
    int32_t GetViewType();
    // Own dewarping only: the processor renders at twice the view's size.
    void SetOutputSize(int32_t width, int32_t height);
    // Points a and b at the control's buffers, valid until the next query
    // (b null for views with one outline); false when the view has none.
    bool QueryPolygons(polygon_buffer_t** a, polygon_buffer_t** b);
    // The same outlines as an immutable copy made under the lock; null when
    // the view has none.
    std::shared_ptr<const FisheyePolygons> SnapshotPolygons();

    // Set by the attach procedure before Initialize.
    void setStreamProcessor(zplayer::IZFisheyeStreamProcessor* processor); // takes the reference
    zplayer::IZFisheyeStreamProcessor* streamProcessor() const { return m_processor; }
    zplayer::IZFisheyeCtrl* fisheyeControl() const { return m_control; }
    zplayer::IQZoltFisheyeCtrl* makerControl() const { return m_makerControl; }
    // Own dewarping on OpenGL only: the mesh and matrices the surface's
    // fisheye renderer draws (null on the CPU processor).
    zplayer::IQZoltFisheyeOGLViewer* oglViewer() const { return m_viewer; }
    int32_t brandType() const { return m_brandType; }
    void setBrandType(int32_t type) { m_brandType = type; }
    int32_t viewType() const { return m_viewType; }
    void setViewType(int32_t type) { m_viewType = type; }
    int32_t quadIndex() const { return m_quadIndex; }
    void setQuadIndex(int32_t index) { m_quadIndex = index; }
    void lastPTZ(float* pan, float* tilt, float* zoom) const;
    std::recursive_mutex* lock() const { return m_lock; }

private:
    void releaseAll();

    int32_t m_brandType = 0;
    int32_t m_viewType = 0;
    zplayer::IZFisheyeStreamProcessor* m_processor = nullptr;
    zplayer::IZFisheyeCtrl* m_control = nullptr;
    zplayer::IQZoltFisheyeCtrl* m_makerControl = nullptr;
    zplayer::IQZoltFisheyeOGLViewer* m_viewer = nullptr;
    float m_pan = 0, m_tilt = 0, m_zoom = 0;
    int32_t m_quadIndex = 0;
    polygon_buffer_t m_bufferA, m_bufferB;
    std::recursive_mutex* m_lock;
    bool m_initialized = false;
};

// A dewarper's place on a player: its control and the slot of its sink.
struct FisheyeAttachment {
    std::unique_ptr<CZoltFishEyeCtrl> control;
    int32_t sinkIndex = -1;
};

// Puts `sink` on the first free slot of the player's processing system
// (made when the player has none) and initialises the attachment's control
// on that slot's processor. Nothing with brand type 0; no slot when the table
// is full (the control stays uninitialised).
void attachFisheyeDewarper(ZoltPlayerWenCodec* player, CFishEyeCtrlStreamSink* sink, FisheyeAttachment& attachment,
                           int32_t brandType, const QSize& outputSize);
// Empties the attachment's own slot (only while `sink` is still there, never
// another dewarper's) and drops the control.
void detachFisheyeDewarper(ZoltPlayerWenCodec* player, CFishEyeCtrlStreamSink* sink, FisheyeAttachment& attachment);
