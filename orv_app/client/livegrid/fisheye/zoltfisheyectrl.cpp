/*
 * Ties a tile's sink to a free slot of the player's fisheye process system and wraps that slot's
 * processor for pan, tilt, zoom and outline queries. Attaching places the sink, hands the
 * processor to the control, sets brand and output size, and only then initializes, because the
 * later steps depend on the earlier ones. Detaching empties the slot and drops the control. The
 * control shares the player's recursive fisheye lock, which its methods rely on when they call
 * each other.
 */
#include "livegrid/fisheye/zoltfisheyectrl.h"

#include "videoplayer/zoltplayerwencodec.h"

#include <zcom/result_codes.h>
#include <zplayer/fisheyeinterfaces.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr ZRESULT kNoInterface = static_cast<ZRESULT>(0xD1000008);
// Room for 400 points per outline, each an x and a y.
constexpr size_t kPolygonFloats = 800;

// Engine view and mount codes.
constexpr int32_t kVcam = 1, kQuadVcam = 2, kCtrlDualPanorama = 8, kCtrlFullPanoramaWide = 16;
constexpr int32_t kCtrlWall = 1, kCtrlCeiling = 2, kCtrlTable = 4;

// The 3200 bytes are a multiple of 64, as aligned_alloc requires. The memory belongs to the
// control, whose destructor frees it.
polygon_buffer_t allocateBuffer()
{
    polygon_buffer_t buffer;
    void* memory = std::aligned_alloc(64, kPolygonFloats * sizeof(float));
    if (memory) {
        buffer.points = static_cast<float*>(memory);
        buffer.capacity = kPolygonFloats;
        std::memset(memory, 0, kPolygonFloats * sizeof(float));
    }
    return buffer;
}

// Takes the pointer by reference to null it, so releasing twice does no harm.
template <typename T> void releaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

// ------------------------------------------------------------ the sink

ZRESULT CFishEyeCtrlStreamSink::QueryInterface(const ZIID* iid, void** out)
{
    if (!out)
        return static_cast<ZRESULT>(0xD1000005);
    if (iid && (*iid == IID_IQUnknown || *iid == zplayer::IID_IQStreamProcessor)) {
        *out = static_cast<zplayer::IQStreamProcessor*>(this);
        return 0;
    }
    *out = nullptr;
    return static_cast<ZRESULT>(0xD1000004);
}

ZRESULT CFishEyeCtrlStreamSink::Initialize(void*)
{
    m_enabled = true;
    return 0;
}

ZRESULT CFishEyeCtrlStreamSink::Uninitialize()
{
    m_enabled = false;
    return 0;
}

// Runs the callback directly on the calling thread. Samples that arrive while disabled or without
// a callback are dropped, and the result is still 0.
ZRESULT CFishEyeCtrlStreamSink::ProcessSample(zplayer::IQMediaSample* sample)
{
    if (m_enabled && m_callback)
        m_callback(sample);
    return 0;
}

// ------------------------------------------------------------ the control

CZoltFishEyeCtrl::CZoltFishEyeCtrl(std::recursive_mutex* lock)
    : m_bufferA(allocateBuffer()), m_bufferB(allocateBuffer()), m_lock(lock)
{
}

// The viewer is released here by itself because releaseAll leaves it alone. The lock belongs to
// the player and must outlive the control.
CZoltFishEyeCtrl::~CZoltFishEyeCtrl()
{
    std::free(m_bufferA.points);
    std::free(m_bufferB.points);
    std::lock_guard lock(*m_lock);
    releaseInterface(m_viewer);
    releaseAll();
}

// Callers hold the lock. The processor goes last, since the other two interfaces were queried from
// it.
void CZoltFishEyeCtrl::releaseAll()
{
    releaseInterface(m_makerControl);
    releaseInterface(m_control);
    releaseInterface(m_processor);
}

// Takes over the caller's reference: the old processor is released and the new one stored without
// adding a reference. Initialize must follow to fetch the control interfaces.
void CZoltFishEyeCtrl::setStreamProcessor(zplayer::IZFisheyeStreamProcessor* processor)
{
    std::lock_guard lock(*m_lock);
    releaseInterface(m_processor);
    m_processor = processor;
}

ZRESULT CZoltFishEyeCtrl::ReleaseInterfaces()
{
    std::lock_guard lock(*m_lock);
    m_initialized = false;
    releaseAll();
    return 0;
}

// Gives 0 when set up now and 1 when that was done before. A failed query releases the processor
// too, so a new one must be set before another try. ReleaseInterfaces locks again, which the
// recursive mutex allows.
ZRESULT CZoltFishEyeCtrl::Initialize()
{
    std::lock_guard lock(*m_lock);
    if (m_initialized)
        return 1;
    if (!m_processor)
        return kNoInterface;
    ZRESULT r = m_processor->QueryInterface(&zplayer::IID_IZFisheyeCtrl, reinterpret_cast<void**>(&m_control));
    if (ZFAILED(r)) {
        ReleaseInterfaces();
        return r;
    }
    // For other brands m_makerControl is not fetched, and without it QueryPolygons reports no
    // outlines.
    if (m_brandType == 3) {
        r = m_processor->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, reinterpret_cast<void**>(&m_makerControl));
        if (ZFAILED(r)) {
            ReleaseInterfaces();
            return r;
        }
        // The CPU processor (software scene graph) has no OpenGL viewer; the
        // control never calls it, so its absence does not stop the view.
        releaseInterface(m_viewer);
        if (ZFAILED(m_processor->QueryInterface(&zplayer::IID_IQZoltFisheyeOGLViewer,
                                                reinterpret_cast<void**>(&m_viewer))))
            m_viewer = nullptr;
    }
    m_initialized = true;
    return 0;
}

// Sets an absolute position and remembers the values asked for. While dewarping is off it returns
// 1 and changes nothing.
ZRESULT CZoltFishEyeCtrl::SetPTZ(float pan, float tilt, float zoom, int32_t index)
{
    std::lock_guard lock(*m_lock);
    if (!m_control)
        return kNoInterface;
    if (!m_control->GetDewarpEnabled())
        return 1;
    const ZRESULT r = m_control->SetViewPTZ(pan, tilt, zoom, index);
    if (m_processor)
        m_processor->Refresh();
    m_pan = pan, m_tilt = tilt, m_zoom = zoom;
    return r;
}

ZRESULT CZoltFishEyeCtrl::MovePTZ(float dPan, float dTilt, float dZoom)
{
    std::lock_guard lock(*m_lock);
    if (!m_control)
        return kNoInterface;
    if (!m_control->GetDewarpEnabled())
        return 1;
    // In the quad view the move applies to the selected quarter, otherwise to view 0.
    const int32_t view = m_viewType == kQuadVcam ? m_quadIndex : 0;
    const ZRESULT r = m_control->MoveViewPTZ(dPan, dTilt, dZoom, view);
    if (m_processor)
        m_processor->Refresh();
    // Only deltas are known here, so the resulting position is read back from the engine for
    // lastPTZ.
    m_control->GetViewPTZ(&m_pan, &m_tilt, &m_zoom, view);
    return r;
}

ZRESULT CZoltFishEyeCtrl::GetPTZ(float* pan, float* tilt, float* zoom, int32_t index)
{
    std::lock_guard lock(*m_lock);
    if (!m_control)
        return kNoInterface;
    if (!m_control->GetDewarpEnabled())
        return 1;
    return m_control->GetViewPTZ(pan, tilt, zoom, index);
}

// 0 stands for no control, which QueryPolygons takes as nothing to query.
int32_t CZoltFishEyeCtrl::GetMountType()
{
    std::lock_guard lock(*m_lock);
    return m_control ? m_control->GetMountType() : 0;
}

int32_t CZoltFishEyeCtrl::GetViewType()
{
    std::lock_guard lock(*m_lock);
    return m_control ? m_control->GetViewType() : 0;
}

// Asks for twice the given size each way: 640 by 360 becomes 1280 by 720. It has an effect only
// once brand and processor are set.
void CZoltFishEyeCtrl::SetOutputSize(int32_t width, int32_t height)
{
    std::lock_guard lock(*m_lock);
    if (m_brandType == 3 && m_processor)
        m_processor->SetOutputVideoSize(width * 2, height * 2);
}

// Gives the remembered position without asking the engine, so unlike GetPTZ it also answers
// without an interface.
void CZoltFishEyeCtrl::lastPTZ(float* pan, float* tilt, float* zoom) const
{
    std::lock_guard lock(*m_lock);
    *pan = m_pan, *tilt = m_tilt, *zoom = m_zoom;
}

// Hands out pointers into the control's own buffers, which the next query overwrites; hold the
// lock while reading them or use SnapshotPolygons. Both pointers are nulled first, so they stay
// null when it returns false, and b stays null for views with one outline.
bool CZoltFishEyeCtrl::QueryPolygons(polygon_buffer_t** a, polygon_buffer_t** b)
{
    if (a)
        *a = nullptr;
    if (b)
        *b = nullptr;
    std::lock_guard lock(*m_lock);
    const int32_t mount = GetMountType(), view = GetViewType();
    if (mount == 0 || view == 0 || !m_makerControl)
        return false;
    // The buffers count floats but the engine counts points, so 800 becomes 400.
    const uint64_t countA = m_bufferA.capacity / 2, countB = m_bufferB.capacity / 2;
    ZRESULT r = -1;
    bool two = false;
    if (view == kVcam || view == kQuadVcam) {
        r = m_makerControl->GetViewOutline(m_bufferA.points, countA, uint32_t(view == kQuadVcam ? m_quadIndex : 0));
    } else if (view == kCtrlDualPanorama || (view == kCtrlFullPanoramaWide && (mount == kCtrlCeiling || mount == kCtrlTable))) {
        r = m_makerControl->GetViewOutlineEx(m_bufferA.points, countA, m_bufferB.points, countB);
        two = true;
    } else if (view == kCtrlFullPanoramaWide && mount == kCtrlWall) {
        // The call takes both buffers, but two stays false, so only the first outline is handed
        // out.
        r = m_makerControl->GetViewOutlineEx(m_bufferA.points, countA, m_bufferB.points, countB);
    } else {
        return false;
    }
    if (ZFAILED(r))
        return false;
    if (a)
        *a = &m_bufferA;
    if (b && two)
        *b = &m_bufferB;
    return true;
}

// One lock spans query and copy, so no other thread can overwrite the buffers in between. The full
// capacity of each buffer is copied, and the result stays valid after later queries.
std::shared_ptr<const FisheyePolygons> CZoltFishEyeCtrl::SnapshotPolygons()
{
    std::lock_guard lock(*m_lock);
    polygon_buffer_t* a = nullptr;
    polygon_buffer_t* b = nullptr;
    if (!QueryPolygons(&a, &b))
        return nullptr;
    auto copy = std::make_shared<FisheyePolygons>();
    copy->viewType = GetViewType();
    copy->mountType = GetMountType();
    copy->a.assign(a->points, a->points + a->capacity);
    if (b)
        copy->b.assign(b->points, b->points + b->capacity);
    return copy;
}

// ------------------------------------------------------------ attaching

void attachFisheyeDewarper(ZoltPlayerWenCodec* player, CFishEyeCtrlStreamSink* sink, FisheyeAttachment& attachment,
                           int32_t brandType, const QSize& outputSize)
{
    if (!player || brandType == 0)
        return;
    bool hasSystem = false;
    {
        std::lock_guard lock(player->fisheyeLock());
        hasSystem = player->fisheyeProcessSystem() != nullptr;
    }
    // Called with the lock released, so the system is fetched again below and may still be null.
    if (!hasSystem)
        player->InitFisheye();
    if (!attachment.control)
        attachment.control = std::make_unique<CZoltFishEyeCtrl>(&player->fisheyeLock());
    std::lock_guard lock(player->fisheyeLock());
    zprocsys::FisheyeProcessSystemHandle* system = player->fisheyeProcessSystem();
    if (!system)
        return;
    const uint32_t count = system->sink->GetSinkCount();
    int32_t free = -1;
    // Finds the first empty slot: with 0 and 1 taken and 2 empty, free is 2. A slot that cannot be
    // read is passed over, and each sink returned carries a reference to give back.
    for (uint32_t i = 0; i < count && free < 0; ++i) {
        zplayer::IQStreamProcessor* held = nullptr;
        if (ZFAILED(system->sink->GetSink(i, &held)))
            continue;
        if (held)
            held->Release();
        else
            free = int32_t(i);
    }
    if (free < 0)
        return;
    system->sink->SetSink(uint32_t(free), sink);
    void* processor = nullptr;
    if (ZSUCCEEDED(system->system->QueryProcessorInterface(uint32_t(free), &zplayer::IID_IZFisheyeStreamProcessor,
                                                           &processor)))
        attachment.control->setStreamProcessor(static_cast<zplayer::IZFisheyeStreamProcessor*>(processor));
    // The brand comes from the player; the brandType argument only decides whether to attach at
    // all. It must be set before the next two calls, which both branch on it.
    attachment.control->setBrandType(player->dewarpMethod());
    attachment.control->SetOutputSize(outputSize.width(), outputSize.height());
    attachment.control->Initialize();
    attachment.sinkIndex = free;
}

// A second call does nothing, because the index is then -1 and the control is gone.
void detachFisheyeDewarper(ZoltPlayerWenCodec* player, CFishEyeCtrlStreamSink* sink, FisheyeAttachment& attachment)
{
    if (player && attachment.sinkIndex >= 0) {
        std::lock_guard lock(player->fisheyeLock());
        if (zprocsys::FisheyeProcessSystemHandle* system = player->fisheyeProcessSystem()) {
            zplayer::IQStreamProcessor* held = nullptr;
            if (ZSUCCEEDED(system->sink->GetSink(uint32_t(attachment.sinkIndex), &held)) && held) {
                // The slot is emptied only if it still holds this sink, so one placed there by
                // another tile stays.
                const bool ours = held == sink;
                held->Release();
                if (ours)
                    system->sink->SetSink(uint32_t(attachment.sinkIndex), nullptr);
            }
        }
    }
    attachment.sinkIndex = -1;
    if (attachment.control) {
        attachment.control->ReleaseInterfaces();
        attachment.control.reset();
    }
}
