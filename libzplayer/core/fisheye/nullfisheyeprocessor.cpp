// CNullFisheyeProcessor: the stream processor for cameras without dewarping.
// It forwards every sample unchanged to its children and answers the fisheye
// control with fixed "nothing to control" results.
#include "core/classtable.h"
#include "core/fisheye/compositeprocessor.h"

#include <zcom/zcom_ext.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/zplayer_ids.h>

namespace zplayer {

// Children are handled by CCompositeStreamProcessorImpl, and this class adds only the fisheye
// answers. The mount and view getters report 0, the masks are empty, and only the pair (0, 0)
// counts as supported, so callers can query it like a real processor and find nothing to adjust.
class CNullFisheyeProcessor : public CCompositeStreamProcessorImpl<CNullFisheyeProcessor>,
                              public IZFisheyeStreamProcessor,
                              public IZFisheyeCtrl,
                              public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    // IQStreamProcessor is answered through the IQCompositeStreamProcessor base, the same one that
    // serves the next entry.
    ZCOM_BEGIN_INTERFACE_MAP(CNullFisheyeProcessor)
    ZCOM_INTERFACE_ENTRY_IID(IQStreamProcessor::kIid, IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IZFisheyeStreamProcessor)
    ZCOM_END_INTERFACE_MAP()

    // IZFisheyeStreamProcessor: nothing to size or redo.
    ZRESULT SetOutputVideoSize(int32_t, int32_t) override { return ZCOM_S_OK; }
    ZRESULT Refresh() override { return ZCOM_S_OK; }

    // IZFisheyeCtrl
    ZRESULT SetDewarpEnabled(int32_t) override { return ZCOM_E_NOTIMPL; }
    int32_t GetDewarpEnabled() override { return 0; }
    // The first argument is ignored: the mask is zero whatever is asked. A null mask pointer gives
    // ZCOM_E_POINTER.
    ZRESULT GetSupportedMountTypes(int32_t, int32_t* mask) override { return StoreZero(mask); }
    ZRESULT GetSupportedViewTypes(int32_t, int32_t* mask) override { return StoreZero(mask); }
    ZRESULT IsMountViewSupported(int32_t mountType, int32_t viewType) override
    {
        // Agrees with the fixed 0 from GetMountType and GetViewType. For example, (0, 0) gives
        // ZCOM_S_OK and (1, 0) gives ZCOM_E_FAILED.
        return (mountType == 0 && viewType == 0) ? ZCOM_S_OK : ZCOM_E_FAILED;
    }
    // Even the current value 0 is refused here, so a caller cannot use this result to test whether
    // a type is valid; IsMountViewSupported does that.
    ZRESULT SetMountType(int32_t) override { return ZCOM_E_NOTIMPL; }
    int32_t GetMountType() override { return 0; }
    ZRESULT SetViewType(int32_t) override { return ZCOM_E_NOTIMPL; }
    int32_t GetViewType() override { return 0; }
    ZRESULT GetMountAndViewType(int32_t* mountType, int32_t* viewType) override
    {
        // Both pointers are checked before either is written, so a failed call never leaves one
        // output changed.
        if (!mountType || !viewType)
            return ZCOM_E_POINTER;
        *mountType = 0;
        *viewType = 0;
        return ZCOM_S_OK;
    }
    ZRESULT StoreViewPTZ(float, float, float, int32_t) override { return ZCOM_E_NOTIMPL; }
    // The outputs stay unwritten, as in GetViewPTZ and GetMoveStep; a caller must check the result
    // before reading them.
    ZRESULT GetStoredViewPTZ(float*, float*, float*, int32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT ApplyStoredViewPTZ(int32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT GetViewPTZ(float*, float*, float*, int32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT SetViewPTZ(float, float, float, int32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT MoveViewPTZ(float, float, float, int32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT SetMoveStep(float, float) override { return ZCOM_E_NOTIMPL; }
    ZRESULT GetMoveStep(float*, float*) override { return ZCOM_E_NOTIMPL; }
    ZRESULT MoveView(int32_t, int32_t) override { return ZCOM_E_NOTIMPL; }

private:
    static ZRESULT StoreZero(int32_t* out)
    {
        if (!out)
            return ZCOM_E_POINTER;
        *out = 0;
        return ZCOM_S_OK;
    }
};

namespace {
ZPLAYER_REGISTER_CLASS(CLSID_NullFisheyeProcessor, &zcom_ext::CreateComObject<CNullFisheyeProcessor>);
} // namespace

} // namespace zplayer
