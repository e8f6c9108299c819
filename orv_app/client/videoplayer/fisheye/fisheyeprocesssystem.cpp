/*
 * Routes fisheye frames through the engine's dewarp processors to the consumers. A frame enters
 * the system's ProcessSample and passes the conversion step, which makes a BGR32 copy of it when
 * the method calls for one; it then reaches each slot's wrapper, whose engine processor feeds the
 * consumer attached to that slot. Choose the method first, then the slot count, then the lens name
 * or parameters, since these last go only to processors that exist at the call. Calls that change
 * the system lock the mutex given at creation, which must outlive the system.
 */
#include "videoplayer/fisheye/fisheyeprocesssystem.h"

#include "appstate/globaldata.h"
#include "videoplayer/fisheye/colorconverter.h"

#include <zcodec/zcodec.h>
#include <zcom/result_codes.h>
#include <zcom/zcom_object.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/mediaservice.h>
#include <zplayer/zplayer_ids.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <strings.h>
#include <vector>

namespace zprocsys {
namespace detail {

using zplayer::IQMediaSample;
using zplayer::IQStreamProcessor;
using zplayer::VideoSampleInfo;

constexpr ZRESULT kNoClass = ZCOM_CODE(0xD1000001);
constexpr ZRESULT kFailed = ZCOM_CODE(0xD1000008);
constexpr ZRESULT kNotFound = ZCOM_CODE(0xD100000A);
// Returned when a call comes in the wrong state, such as a lens name without Immervision_FT, and
// also when there is no media service.
constexpr ZRESULT kWrongState = ZCOM_CODE(0xD100FFFF);

constexpr ZCLSID kLensListClass = zcom::MakeGuid("2B6E9F9E-74FC-4C1A-AFCA-7B3DCEAEC701");
constexpr ZIID kLensListInterface = zcom::MakeGuid("232AC0A1-EDB5-45E7-B41D-64060D142B4C");
constexpr ZIID kLensNameInterface = zcom::MakeGuid("0F461259-D9C2-4707-BF92-6B32BBF06CB1");

// Shared by all systems of the process. ProcessorClassOf and SetDewarpMethod both read it, and
// they must agree: one picks the Zolt_FT processor, the other decides whether that processor gets
// converted frames.
std::atomic<bool> g_softwareSceneGraph{false};

// The engine's lens list (method 1): count, then records.
struct ILensList : IQUnknown {
    // The engine implements this interface, so the order and signatures of these functions are a
    // binary contract. The count comes first because the caller sizes its array with it.
    virtual ZRESULT GetLensCount(uint32_t* count) = 0;
    virtual ZRESULT GetLenses(LensEntry* entries, uint32_t count) = 0;
};
// Queried from an engine processor, so the layout of this interface is fixed by the engine as
// well.
struct ILensNameProcessor : IQUnknown {
    virtual ZRESULT SetLensName(const char* name) = 0;
};

// On success the caller owns the reference written to out and must release it.
ZRESULT CreateEngineObject(const ZCLSID& clsid, const ZIID& iid, void** out)
{
    zplayer::IQMediaService* service = GlobalData::instance()->mediaService();
    if (!service)
        return kWrongState;
    return service->CreateInstance(&clsid, &iid, out);
}

// The processor class of a dewarp method; false for a method without one.
bool ProcessorClassOf(int32_t method, ZCLSID* clsid)
{
    switch (method) {
    // None_FT has a real processor as well, so a slot without dewarping still passes frames to its
    // consumer.
    case None_FT: *clsid = zplayer::CLSID_NullFisheyeProcessor; return true;
    case Immervision_FT: *clsid = zplayer::CLSID_FisheyeProcessorBrand1; return true;
    case Vivotek_FT: *clsid = zplayer::CLSID_FisheyeProcessorBrand2; return true;
    case Zolt_FT:
        *clsid = g_softwareSceneGraph.load() ? zplayer::CLSID_ZoltFisheyeProcessor
                                             : zplayer::CLSID_ZoltOGLFisheyeProcessor;
        return true;
    default: return false;
    }
}

// Gives the system's methods a scoped lock on a mutex that belongs to the caller. With a null
// mutex the lock is empty and the calls run unguarded. The mutex is recursive because the owner
// may already hold it when it calls in, and because Uninitialize also runs from the destructor.
class CLockableEx {
public:
    explicit CLockableEx(std::recursive_mutex* m) : m_mutex(m) {}
    std::unique_lock<std::recursive_mutex> Lock() const
    {
        return m_mutex ? std::unique_lock<std::recursive_mutex>(*m_mutex) : std::unique_lock<std::recursive_mutex>();
    }

private:
    std::recursive_mutex* m_mutex;
};

// ---------------------------------------------------------------- samples

// The client's own video sample for converted frames: values 25001-25006,
// one 32-byte aligned pixel buffer of its own.
class CMediaSample : public IQMediaSample, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaSample)
    ZCOM_INTERFACE_ENTRY(IQMediaSample)
    ZCOM_END_INTERFACE_MAP()

    CMediaSample() { m_info.fisheyeType = -1; }
    ~CMediaSample() { std::free(m_buffer); }
    CMediaSample(const CMediaSample&) = delete;
    // Copying is barred because m_data points into this object's own plane and stride arrays and
    // the buffer has one owner.
    CMediaSample& operator=(const CMediaSample&) = delete;

    // The size may exceed the field but not fall short of it: for 25003, which is 8 bytes wide, a
    // size of 16 copies 8 bytes and a size of 4 is refused.
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override
    {
        void* field = nullptr;
        const uint32_t width = Field(id, &field);
        if (!width)
            return kNotFound;
        if (!data)
            return ZCOM_E_POINTER;
        if (size < width)
            return ZCOM_E_INVALIDARG;
        std::memcpy(field, data, width);
        return ZCOM_S_OK;
    }
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override
    {
        void* field = nullptr;
        const uint32_t width = Field(id, &field);
        if (!width)
            return kNotFound;
        if (!data || size < width)
            return ZCOM_E_INVALIDARG;
        std::memcpy(data, field, width);
        return ZCOM_S_OK;
    }
    ZRESULT CopyValuesFrom(IQMediaSample* source) override
    {
        if (!source)
            return ZCOM_E_POINTER;
        // A value the other sample lacks arrives as the default.
        int64_t timeRange[2] = {-1, -1};
        int64_t schedule[3] = {};
        int32_t fisheye[2] = {-1, 0};
        uint32_t flags = 0;
        int32_t colorSpace = 2, colorRange = 0;
        const struct {
            int32_t id;
            void* value;
            uint32_t size;
        } values[] = {{25001, timeRange, 16}, {25002, schedule, 24}, {25003, fisheye, 8},
                      {25004, &flags, 4},     {25005, &colorSpace, 4}, {25006, &colorRange, 4}};
        for (const auto& v : values) {
            // The result is ignored on purpose of the defaults above: a failed read that leaves
            // them untouched stores the default, so an old value of this sample does not survive.
            source->GetValue(v.id, v.value, v.size);
            SetValue(v.id, v.value, v.size);
        }
        return ZCOM_S_OK;
    }
    void SetSampleType(int32_t attribute) override { m_attribute = attribute; }
    int32_t GetSampleType() override { return m_attribute; }
    void SetFrameInfo(const VideoSampleInfo* info) override
    {
        if (!info)
            return;
        m_info = *info;
        // Keeps value 25003 in step with the frame record; a later CopyValuesFrom replaces it with
        // the source's value.
        m_fisheye[0] = info->fisheyeType;
    }
    const VideoSampleInfo* GetFrameInfo() override { return &m_info; }
    void SetSampleData(const zplayer::MediaSampleData* data) override
    {
        if (data)
            m_data = *data;
    }
    const zplayer::MediaSampleData* GetSampleData() override { return &m_data; }

    // A BGR32 picture of info's width and |height|: false when the record is
    // no such picture or memory runs out.
    bool AllocatePicture(const VideoSampleInfo& info)
    {
        if (info.kind != zplayer::MEDIA_KIND_VIDEO || info.mediaType != zplayer::MEDIASUBTYPE_BGR32 ||
            info.width <= 0 || info.height == 0)
            return false;
        // Width 10 and height -3 give a stride of 40 and 120 bytes. The allocation is rounded up
        // to 128, since aligned_alloc expects a multiple of the alignment, while m_bufferSize
        // keeps 120.
        const size_t stride = size_t(info.width) * 4;
        const size_t bytes = stride * size_t(std::abs(info.height));
        m_buffer = static_cast<uint8_t*>(std::aligned_alloc(32, (bytes + 31) & ~size_t(31)));
        if (!m_buffer)
            return false;
        m_bufferSize = static_cast<uint32_t>(bytes);
        // The format is packed, so the whole picture lies in plane 0 and the other planes stay
        // null. The sample data then points at these member arrays, which is how the converter
        // finds where to write.
        m_planes[0] = m_buffer;
        m_strides[0] = static_cast<int32_t>(stride);
        m_data.planes = m_planes;
        m_data.strides = m_strides;
        SetFrameInfo(&info);
        return true;
    }

private:
    // Single table of value ids: gives the field's address and its width in bytes, or 0 for an
    // unknown id, so that SetValue and GetValue apply the same sizes.
    uint32_t Field(int32_t id, void** field)
    {
        switch (id) {
        case 25001: *field = m_timeRange; return 16;
        case 25002: *field = m_schedule; return 24;
        case 25003: *field = m_fisheye; return 8;
        case 25004: *field = &m_flags; return 4;
        case 25005: *field = &m_colorSpace; return 4;
        case 25006: *field = &m_colorRange; return 4;
        default: return 0;
        }
    }

    int32_t m_attribute = 0;
    VideoSampleInfo m_info;
    zplayer::MediaSampleData m_data{};
    int64_t m_timeRange[2] = {-1, -1};
    int64_t m_schedule[3] = {};
    int32_t m_fisheye[2] = {-1, 0};
    uint32_t m_flags = 0;
    int32_t m_colorSpace = 2;
    int32_t m_colorRange = 0;
    uint8_t* m_planes[3] = {};
    int32_t m_strides[3] = {};
    uint32_t m_bufferSize = 0;
    uint8_t* m_buffer = nullptr;
};

// The countable form of the sample, made with new and deleted by its last Release. The creator
// takes the first reference itself, and a consumer that needs the picture after its ProcessSample
// has returned must hold one of its own.
class CMediaSampleObject final : public CMediaSample {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override { return zcom::detail::QueryInterfaceImpl(this, iid, out); }
    uint32_t AddRef() override { return InternalAddRef(); }
    uint32_t Release() override
    {
        const uint32_t c = InternalRelease();
        if (c == 0) {
            InternalSetDestroying();
            delete this;
        }
        return c;
    }
};

// ------------------------------------------------------- conversion step

class CCvtYUV420PToBGR32Processor : public zplayer::IQCompositeStreamProcessor {
public:
    // With keepOrientation false the height of a converted frame changes sign in its record; the
    // rows themselves are written in the same order either way.
    explicit CCvtYUV420PToBGR32Processor(bool keepOrientation) : m_keepOrientation(keepOrientation) {}
    ~CCvtYUV420PToBGR32Processor() { RemoveAllProcessors(); }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (!out)
            return ZCOM_E_POINTER;
        if (iid && (zcom::IsEqualGuid(*iid, IID_IQUnknown) || zcom::IsEqualGuid(*iid, zplayer::IID_IQStreamProcessor) ||
                    zcom::IsEqualGuid(*iid, zplayer::IID_IQCompositeStreamProcessor))) {
            *out = static_cast<zplayer::IQCompositeStreamProcessor*>(this);
            return ZCOM_S_OK;
        }
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    // The object is a member of the system and lives exactly as long, so references are not
    // counted and these results are constants. A Release therefore cannot delete it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    ZRESULT Initialize(void*) override
    {
        m_outInfo = VideoSampleInfo{};
        return ZCOM_S_OK;
    }
    ZRESULT Uninitialize() override
    {
        m_outInfo = VideoSampleInfo{};
        m_converter.Release();
        // Letting go of the children here also breaks the link to the slot wrappers before the
        // system deletes them.
        return RemoveAllProcessors();
    }
    ZRESULT Notify(int64_t) override { return ZCOM_S_OK; }
    ZRESULT ProcessSample(IQMediaSample* sample) override;

    ZRESULT AddProcessor(IQStreamProcessor* child) override
    {
        // Null and an already listed child are accepted without effect. Each child is thus listed
        // once and holds exactly one reference from here, which RemoveProcessor gives back.
        if (!child || std::find(m_children.begin(), m_children.end(), child) != m_children.end())
            return ZCOM_S_OK;
        m_children.push_back(child);
        child->AddRef();
        return ZCOM_S_OK;
    }
    ZRESULT AddProcessors(IQStreamProcessor* const* children, uint32_t count) override
    {
        for (uint32_t i = 0; children && i < count; ++i)
            AddProcessor(children[i]);
        return ZCOM_S_OK;
    }
    ZRESULT RemoveProcessor(IQStreamProcessor* child) override
    {
        auto it = std::find(m_children.begin(), m_children.end(), child);
        if (!child || it == m_children.end())
            return ZCOM_S_OK;
        m_children.erase(it);
        child->Release();
        return ZCOM_S_OK;
    }
    ZRESULT RemoveProcessors(IQStreamProcessor* const* children, uint32_t count) override
    {
        for (uint32_t i = 0; children && i < count; ++i)
            RemoveProcessor(children[i]);
        return ZCOM_S_OK;
    }
    ZRESULT RemoveAllProcessors() override
    {
        // The list is emptied before the first Release, so a child that calls back during its
        // release finds no stale entries.
        std::vector<IQStreamProcessor*> old;
        old.swap(m_children);
        for (IQStreamProcessor* c : old)
            c->Release();
        return ZCOM_S_OK;
    }
    uint32_t GetProcessorCount() override { return static_cast<uint32_t>(m_children.size()); }

    void SetConversionEnabled(bool on) { m_conversionEnabled = on; }
    bool ConversionEnabled() const { return m_conversionEnabled; }

private:
    void PassOn(IQMediaSample* sample)
    {
        // The loop runs over a copy, so a child that adds or removes processors during its call
        // does not invalidate the iteration. The extra reference keeps the child alive until its
        // own call returns.
        const std::vector<IQStreamProcessor*> snapshot = m_children;
        for (IQStreamProcessor* c : snapshot) {
            c->AddRef();
            c->ProcessSample(sample);
            c->Release();
        }
    }

    std::vector<IQStreamProcessor*> m_children;
    bool m_keepOrientation;
    VideoSampleInfo m_outInfo;
    CColorConverter m_converter;
    bool m_conversionEnabled = false;
};

// Passes the children either the sample itself or a converted copy. The result is ZCOM_S_OK even
// for a dropped frame, so callers cannot tell from it whether a picture went out.
ZRESULT CCvtYUV420PToBGR32Processor::ProcessSample(IQMediaSample* sample)
{
    if (!sample)
        return ZCOM_S_OK;
    const VideoSampleInfo* info = sample->GetFrameInfo();
    const zplayer::MediaSampleData* data = sample->GetSampleData();
    // Frames go on untouched when conversion is off, when they carry no record, or when their
    // media type is 8192 or higher; only lower types are treated as three-plane pictures below.
    if (!m_conversionEnabled || !info || info->mediaType >= 8192) {
        PassOn(sample);
        return ZCOM_S_OK;
    }
    int32_t colorSpace = 2, colorRange = 0;
    // A failed read is not checked; the values set above then serve as the defaults.
    sample->GetValue(25005, &colorSpace, sizeof colorSpace);
    sample->GetValue(25006, &colorRange, sizeof colorRange);
    const int32_t w = info->width;
    const int32_t h = std::abs(info->height);
    m_outInfo = *info;
    m_outInfo.mediaType = zplayer::MEDIASUBTYPE_BGR32;
    // A 1920 x 1080 frame gives 1920 * 1080 * 4 = 8294400 bytes.
    m_outInfo.payloadSize = w * h * 4;
    if (!m_keepOrientation)
        m_outInfo.height = -info->height;

    auto* out = new (std::nothrow) CMediaSampleObject;
    if (!out)
        return ZCOM_S_OK; // dropped
    // This reference is the function's own and is given back at the end, on success and on failure
    // alike.
    out->AddRef();
    out->SetSampleType(0);
    // The allocation comes first because it also rejects a width or height without pixels, so the
    // converter is not prepared for such a frame.
    bool ok = out->AllocatePicture(m_outInfo) && data && data->planes && data->strides;
    if (ok)
        ok = m_converter.CreateColorConverter(3, 2, w, h);
    if (ok) {
        // The same range goes in for source and target, so levels are not stretched between
        // ranges. Brightness 0 with contrast and saturation 65536, which is 1.0 in libswscale's
        // 16.16 fixed point, leaves the picture unadjusted.
        m_converter.SetColorDetails(colorSpace, colorRange, colorRange, 0, 65536, 65536);
        const uint8_t* const srcPlanes[3] = {data->planes[0], data->planes[1], data->planes[2]};
        const int32_t srcStrides[3] = {data->strides[0], data->strides[1], data->strides[2]};
        const zplayer::MediaSampleData* dst = out->GetSampleData();
        ok = m_converter.Convert(srcPlanes, srcStrides, dst->planes, dst->strides);
    }
    // A picture that could not be filled is not shown: the frame is dropped
    // and the next one tried afresh.
    if (ok) {
        // Carries over timing, flags and colour values, which the new sample would otherwise hold
        // only as defaults.
        out->CopyValuesFrom(sample);
        PassOn(out);
    }
    out->Release();
    return ZCOM_S_OK;
}

// --------------------------------------------------------------- system

class CFisheyeProcessSystem final : public CLockableEx,
                                    public IFisheyeProcessSystem,
                                    public IFisheyeProcessSystemConfig,
                                    public IProcessSystemMediaSink {
public:
    explicit CFisheyeProcessSystem(std::recursive_mutex* mutex) : CLockableEx(mutex), m_convert(false)
    {
        // Qt Quick's software renderer has no OpenGL context to draw with. The flag is read here,
        // before a method can be set, because the choice of the Zolt_FT processor depends on it.
        const char* device = std::getenv("QMLSCENE_DEVICE");
        if (device && std::strcmp(device, "softwarecontext") == 0)
            g_softwareSceneGraph.exchange(true);
    }
    ~CFisheyeProcessSystem() override { Uninitialize(); }

    // IFisheyeProcessSystem
    ZRESULT Initialize() override
    {
        auto lock = Lock();
        m_convert.Initialize(nullptr);
        m_method = None_FT;
        return ZCOM_S_OK;
    }
    ZRESULT Uninitialize() override
    {
        // Takes things down from the front of the chain: the converter stops feeding the wrappers,
        // then the wrappers go with their processors, then the slots' own references. A second run
        // finds nothing left, so an explicit call followed by the destructor is fine.
        auto lock = Lock();
        m_method = None_FT;
        m_context = nullptr;
        m_convert.Uninitialize();
        DeleteSinks();
        ReleaseSlots();
        return ZCOM_S_OK;
    }
    void SetContext(void* context) override
    {
        auto lock = Lock();
        m_context = context;
    }
    ZRESULT GetContext(void** context) override
    {
        auto lock = Lock();
        if (!context)
            return ZCOM_E_POINTER;
        *context = m_context;
        return ZCOM_S_OK;
    }
    ZRESULT Reserved(void*, void*) override { return ZCOM_S_OK; }
    ZRESULT QueryProcessorInterface(uint32_t slot, const ZIID* iid, void** out) override
    {
        auto lock = Lock();
        if (!out || !iid)
            return ZCOM_E_POINTER;
        // Gives access to the engine processor behind a slot, bypassing the wrapper. Only the
        // fisheye stream processor interface is offered; a slot whose processor could not be
        // created reports kWrongState.
        if (slot >= m_sinks.size())
            return ZCOM_E_INVALIDARG;
        *out = nullptr;
        if (!zcom::IsEqualGuid(*iid, zplayer::IID_IZFisheyeStreamProcessor))
            return ZCOM_E_NOINTERFACE;
        zplayer::IQCompositeStreamProcessor* p = m_sinks[slot]->Processor();
        return p ? p->QueryInterface(iid, out) : kWrongState;
    }
    void Notify(int64_t value) override
    {
        auto lock = Lock();
        if (value && !m_sinks.empty())
            m_convert.Notify(value);
    }
    void ProcessSample(IQMediaSample* sample) override
    {
        // The lock is held while the frame runs through all slots, so method, slots and consumers
        // cannot change midway. Without slots the frame is discarded.
        auto lock = Lock();
        if (sample && !m_sinks.empty())
            m_convert.ProcessSample(sample);
    }

    // IFisheyeProcessSystemConfig
    ZRESULT SetDewarpMethod(int32_t method) override;
    int32_t GetDewarpMethod() override { return m_method; }
    ZRESULT SetLensName(const char* name) override;
    ZRESULT GetLensName(char* buffer, uint32_t size) override
    {
        auto lock = Lock();
        if (!buffer)
            return ZCOM_E_POINTER;
        const size_t length = ::strnlen(m_lensName, sizeof m_lensName - 1);
        // The size must include the terminator: a stored name of 5 characters needs a buffer of at
        // least 6 bytes.
        if (size < length + 1)
            return ZCOM_E_BUFFER_TOO_SMALL;
        std::memcpy(buffer, m_lensName, length + 1);
        return ZCOM_S_OK;
    }
    ZRESULT SetDewarpParams(const DewarpParams* params) override;
    const DewarpParams* GetDewarpParams() override
    {
        auto lock = Lock();
        // Points at the live member, so later SetDewarpParams calls show through it and it ends
        // with the system.
        return &m_params;
    }

    // IProcessSystemMediaSink
    ZRESULT SetSinkCount(uint32_t count) override;
    uint32_t GetSinkCount() override
    {
        auto lock = Lock();
        return static_cast<uint32_t>(m_slots.size());
    }
    ZRESULT SetSink(uint32_t slot, IQStreamProcessor* consumer) override;
    ZRESULT GetSink(uint32_t slot, IQStreamProcessor** out) override
    {
        auto lock = Lock();
        if (!out)
            return ZCOM_E_POINTER;
        if (slot >= m_slots.size())
            return ZCOM_E_INVALIDARG;
        *out = m_slots[slot];
        // The caller receives its own reference and must release it; an empty slot gives null with
        // ZCOM_S_OK.
        if (*out)
            (*out)->AddRef();
        return ZCOM_S_OK;
    }

private:
    // One output slot's wrapper around its engine processor.
    class CFisheyeMediaSink final : public IQStreamProcessor {
    public:
        ~CFisheyeMediaSink() { Uninitialize(); }
        ZRESULT QueryInterface(const ZIID* iid, void** out) override
        {
            if (!out)
                return ZCOM_E_POINTER;
            if (iid && (zcom::IsEqualGuid(*iid, IID_IQUnknown) || zcom::IsEqualGuid(*iid, zplayer::IID_IQStreamProcessor))) {
                *out = static_cast<IQStreamProcessor*>(this);
                return ZCOM_S_OK;
            }
            *out = nullptr;
            return ZCOM_E_NOINTERFACE;
        }
        // Not counted: the system creates the wrappers and deletes them in DeleteSinks, whatever
        // references the converter has taken.
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }

        ZRESULT Initialize(void* context) override
        {
            if (!context)
                return kWrongState;
            // The context is a pointer to the dewarp method, read once; SetSinkCount passes the
            // address of the system's m_method.
            m_method = *static_cast<const int32_t*>(context);
            return CreateProcessor();
        }
        ZRESULT Uninitialize() override
        {
            m_method = None_FT;
            // The processor goes before the consumer's reference, so the wrapper does not give up
            // a consumer that its processor may still be feeding.
            DropProcessor();
            if (m_consumer)
                m_consumer->Release();
            m_consumer = nullptr;
            return ZCOM_S_OK;
        }
        ZRESULT Notify(int64_t value) override { return m_processor ? m_processor->Notify(value) : ZCOM_S_OK; }
        ZRESULT ProcessSample(IQMediaSample* sample) override
        {
            // Without a processor the frame ends here and still counts as success, so one empty
            // slot does not disturb the others.
            return m_processor ? m_processor->ProcessSample(sample) : ZCOM_S_OK;
        }

        int32_t Method() const { return m_method; }
        zplayer::IQCompositeStreamProcessor* Processor() const { return m_processor; }

        // Re-creates the engine processor for method, the consumer re-attached.
        ZRESULT SwitchMethod(int32_t method)
        {
            ZCLSID clsid;
            // Checked before anything is dropped, so an unknown method leaves the present
            // processor in place.
            if (!ProcessorClassOf(method, &clsid))
                return kNoClass;
            DropProcessor();
            m_method = method;
            const ZRESULT r = CreateProcessor();
            // The consumer is kept across the switch, even a failed one, so the next successful
            // switch connects it again without a new SetSink.
            if (ZSUCCEEDED(r) && m_consumer)
                m_processor->AddProcessor(m_consumer);
            return r;
        }
        void Attach(IQStreamProcessor* consumer)
        {
            // The old consumer is detached from the processor before its reference is released.
            // The new one is remembered even when there is no processor, and SwitchMethod connects
            // it later.
            if (m_consumer) {
                if (m_processor)
                    m_processor->RemoveProcessor(m_consumer);
                m_consumer->Release();
                m_consumer = nullptr;
            }
            if (consumer) {
                consumer->AddRef();
                m_consumer = consumer;
                if (m_processor)
                    m_processor->AddProcessor(consumer);
            }
        }

    private:
        ZRESULT CreateProcessor()
        {
            ZCLSID clsid;
            if (!ProcessorClassOf(m_method, &clsid))
                return kNoClass;
            zplayer::IQCompositeStreamProcessor* p = nullptr;
            ZRESULT r = CreateEngineObject(clsid, zplayer::IID_IQCompositeStreamProcessor, reinterpret_cast<void**>(&p));
            if (ZFAILED(r))
                return r;
            if (!p)
                return ZCOM_E_FAIL;
            r = p->Initialize(nullptr);
            // m_processor is set only after a successful Initialize, so a non-null pointer means a
            // processor that is ready for frames.
            if (ZFAILED(r)) {
                p->Release();
                return r;
            }
            m_processor = p;
            return ZCOM_S_OK;
        }
        void DropProcessor()
        {
            if (!m_processor)
                return;
            m_processor->Uninitialize();
            m_processor->Release();
            m_processor = nullptr;
        }

        int32_t m_method = None_FT;
        zplayer::IQCompositeStreamProcessor* m_processor = nullptr;
        IQStreamProcessor* m_consumer = nullptr;
    };

    void DeleteSinks()
    {
        // The converter must forget the wrappers first, because they are not counted and it would
        // keep pointers to deleted objects.
        m_convert.RemoveAllProcessors();
        for (CFisheyeMediaSink* s : m_sinks) {
            s->Uninitialize();
            delete s;
        }
        m_sinks.clear();
    }
    void ReleaseSlots()
    {
        for (IQStreamProcessor* c : m_slots)
            if (c)
                c->Release();
        m_slots.clear();
    }
    // Every wrapper to method; the first failure stops. *last tells whether
    // the last wrapper was re-created.
    ZRESULT SwitchAll(int32_t method, bool* lastRecreated)
    {
        *lastRecreated = false;
        for (CFisheyeMediaSink* s : m_sinks) {
            *lastRecreated = false;
            // Both are tested because a failed switch leaves the new method stored but no
            // processor; such a wrapper has to be tried again.
            if (s->Method() == method && s->Processor())
                continue;
            const ZRESULT r = s->SwitchMethod(method);
            if (ZFAILED(r))
                return r;
            *lastRecreated = true;
        }
        return ZCOM_S_OK;
    }

    int32_t m_method = None_FT;
    char m_lensName[64] = {};
    char m_lensDescription[64] = {};
    DewarpParams m_params;
    // The slot's own reference to its consumer, separate from the one its wrapper holds.
    std::vector<IQStreamProcessor*> m_slots;
    void* m_context = nullptr;
    CCvtYUV420PToBGR32Processor m_convert;
    // Owned by the system and as long as m_slots once SetSinkCount has succeeded; the index is the
    // slot number.
    std::vector<CFisheyeMediaSink*> m_sinks;
};

// Returns ZCOM_S_FALSE when the method is already set or the last wrapper needed no new processor.
// Lens name and parameters are not passed on to the processors created here, so they must be set
// after the switch.
ZRESULT CFisheyeProcessSystem::SetDewarpMethod(int32_t method)
{
    auto lock = Lock();
    if (method == m_method)
        return ZCOM_S_FALSE;
    // Conversion is off only for Zolt_FT with the OpenGL processor, which then gets the frames as
    // they arrive; the other choices work on BGR32.
    m_convert.SetConversionEnabled(!(method == Zolt_FT && !g_softwareSceneGraph.load()));
    // Without slots the method is only remembered, and SetSinkCount creates the processors for it.
    // An unknown method is therefore not refused until then.
    if (m_sinks.empty()) {
        m_method = method;
        return ZCOM_S_OK;
    }
    bool last = false;
    const ZRESULT r = SwitchAll(method, &last);
    if (ZSUCCEEDED(r)) {
        m_method = method;
        return last ? ZCOM_S_OK : ZCOM_S_FALSE;
    }
    // Every slot falls back to the pass-through processor; the caller learns
    // of the first error, not of the fall-back's success.
    m_method = None_FT;
    m_convert.SetConversionEnabled(true);
    SwitchAll(None_FT, &last);
    return r;
}

// Looks the name up in the engine's lens list, stores the entry found and hands it to every slot.
// The first slot that fails ends the call, with the name already stored and the earlier slots
// already set.
ZRESULT CFisheyeProcessSystem::SetLensName(const char* name)
{
    auto lock = Lock();
    if (m_method != Immervision_FT)
        return kWrongState;
    if (!name)
        return ZCOM_E_POINTER;
    ILensList* list = nullptr;
    if (ZFAILED(CreateEngineObject(kLensListClass, kLensListInterface, reinterpret_cast<void**>(&list))) || !list)
        return kFailed;
    uint32_t count = 0;
    std::vector<LensEntry> entries;
    bool ok = ZSUCCEEDED(list->GetLensCount(&count)) && count > 0;
    if (ok) {
        entries.resize(count);
        ok = ZSUCCEEDED(list->GetLenses(entries.data(), count));
    }
    list->Release();
    if (!ok)
        return kFailed;
    const LensEntry* found = nullptr;
    for (const LensEntry& e : entries) {
        // Case is ignored, and what is stored and passed on is the list's own spelling, not the
        // caller's.
        if (::strncasecmp(e.name, name, sizeof e.name) == 0) {
            found = &e;
            break;
        }
    }
    if (!found)
        return kNotFound;
    std::memcpy(m_lensName, found->name, sizeof m_lensName);
    std::memcpy(m_lensDescription, found->description, sizeof m_lensDescription);
    // An entry that fills its field may carry no terminator, so one is forced before the name is
    // used as a string.
    m_lensName[sizeof m_lensName - 1] = 0;
    m_lensDescription[sizeof m_lensDescription - 1] = 0;
    for (CFisheyeMediaSink* s : m_sinks) {
        if (s->Method() != Immervision_FT || !s->Processor())
            return kWrongState;
        ILensNameProcessor* lens = nullptr;
        ZRESULT r = s->Processor()->QueryInterface(&kLensNameInterface, reinterpret_cast<void**>(&lens));
        if (ZFAILED(r))
            return r;
        r = lens->SetLensName(m_lensName);
        // The reference from QueryInterface is given back before the result is tested, so an early
        // return does not leak it.
        lens->Release();
        if (ZFAILED(r))
            return r;
    }
    return ZCOM_S_OK;
}

ZRESULT CFisheyeProcessSystem::SetDewarpParams(const DewarpParams* params)
{
    auto lock = Lock();
    if (m_method != Zolt_FT)
        return kWrongState;
    if (!params)
        return ZCOM_E_POINTER;
    // Stored before the slots are told, so GetDewarpParams shows the new values even if a slot
    // then refuses them.
    m_params = *params;
    for (CFisheyeMediaSink* s : m_sinks) {
        if (s->Method() != Zolt_FT || !s->Processor())
            return kWrongState;
        zplayer::IQZoltFisheyeCtrl* ctrl = nullptr;
        ZRESULT r = s->Processor()->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, reinterpret_cast<void**>(&ctrl));
        if (ZFAILED(r))
            return r;
        // The pointer leads into m_params rather than to the caller's record, which may be gone
        // after this call.
        r = ctrl->SetLensParameters(&m_params.normRadiusX);
        ctrl->Release();
        if (ZFAILED(r))
            return r;
    }
    return ZCOM_S_OK;
}

// Rebuilds all slots from nothing, even for an unchanged count. Consumers attached before are
// released and must be set again, as must the lens name or parameters.
ZRESULT CFisheyeProcessSystem::SetSinkCount(uint32_t count)
{
    auto lock = Lock();
    ReleaseSlots();
    DeleteSinks();
    if (count == 0)
        return ZCOM_S_OK;
    try {
        m_slots.assign(count, nullptr);
        // Reserving here means that adding a wrapper below cannot fail and lose the object just
        // created.
        m_sinks.reserve(count);
    } catch (...) {
        m_slots.clear();
        return ZCOM_E_OUTOFMEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* s = new (std::nothrow) CFisheyeMediaSink;
        ZRESULT r = s ? s->Initialize(&m_method) : ZCOM_E_OUTOFMEMORY;
        // A wrapper that failed to initialise is listed too, so that DeleteSinks below frees it
        // with the rest. A failure in slot 5 thus removes slots 0 to 4 as well, and the count
        // returns to 0.
        if (s)
            m_sinks.push_back(s);
        if (ZSUCCEEDED(r))
            r = m_convert.AddProcessor(s);
        if (ZFAILED(r)) {
            ReleaseSlots();
            DeleteSinks();
            return r;
        }
    }
    return ZCOM_S_OK;
}

ZRESULT CFisheyeProcessSystem::SetSink(uint32_t slot, IQStreamProcessor* consumer)
{
    auto lock = Lock();
    if (slot >= m_slots.size())
        return ZCOM_E_INVALIDARG;
    if (m_slots[slot] != consumer) {
        // The slot takes its reference before Attach runs. Setting the same consumer again makes
        // the wrapper release it and take it anew, and the slot's reference keeps it alive in
        // between.
        if (consumer)
            consumer->AddRef();
        if (m_slots[slot])
            m_slots[slot]->Release();
        m_slots[slot] = consumer;
    }
    if (slot < m_sinks.size())
        m_sinks[slot]->Attach(consumer);
    return ZCOM_S_OK;
}

// Holds handle and system in one allocation. The handle must stay the first member, because
// DestroyFisheyeProcessSystem casts its address back to the block.
struct SystemBlock {
    FisheyeProcessSystemHandle handle;
    CFisheyeProcessSystem system;
    explicit SystemBlock(std::recursive_mutex* m) : system(m)
    {
        // One object fills all three fields, each converted to the base class that the field's
        // type asks for.
        handle = {&system, &system, &system};
    }
};

} // namespace detail

using detail::g_softwareSceneGraph;
using detail::SystemBlock;

FisheyeProcessSystemHandle* CreateFisheyeProcessSystem(std::recursive_mutex* mutex)
{
    // Returns null when memory runs out. The system is not initialised yet; the caller does that
    // through the handle.
    auto* block = new (std::nothrow) SystemBlock(mutex);
    return block ? &block->handle : nullptr;
}

void DestroyFisheyeProcessSystem(FisheyeProcessSystemHandle* handle)
{
    if (!handle)
        return;
    // The handle is the block's first member.
    delete reinterpret_cast<SystemBlock*>(handle);
}

bool SoftwareSceneGraphFlag()
{
    return g_softwareSceneGraph.load();
}

} // namespace zprocsys
