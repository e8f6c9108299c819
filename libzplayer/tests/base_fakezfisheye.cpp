// A stand-in libzfisheye for the toolkit tests: its OpenGL viewer keeps to the
// library's argument rules and answers a size derived from what it was told,
// and it counts its live objects and records the last mount and view.
#include <zfisheye/zfisheye.h>

#include <zcom/zcom_object.h>

#include <atomic>

namespace {

// Exports a factory for viewer objects and two functions through which a test can look at them
// from outside. Image size, mount and view, and lens setting are checked and stored by their
// setters, and GetDewarpedSize computes its answer from these three. The live count and the last
// accepted pair are kept in process-wide atomics, so they can still be read after the viewer is
// gone. Much of the remaining interface answers with a fixed value.
std::atomic<int> g_live{0};
// Both are -1 until a viewer has accepted a pair, which keeps that state apart from the valid
// index 0.
std::atomic<int> g_lastMount{-1}, g_lastView{-1};

class CFakeViewer : public zfisheye::IZFisheyeCamera, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    // Counted here and in the destructor, so a reference that a caller forgets to release shows up
    // as a count above zero.
    CFakeViewer() { ++g_live; }
    ~CFakeViewer() { --g_live; }

    ZCOM_BEGIN_INTERFACE_MAP(CFakeViewer)
    ZCOM_INTERFACE_ENTRY(zfisheye::IZFisheyeCamera)
    ZCOM_END_INTERFACE_MAP()

    int32_t IsPixelFormatSupported(int32_t f) override { return (f == 1 || f == 3) ? 0 : 1; }
    // Keeps the size and format but not the image pointer, so the image need not outlive the call.
    // A refused image leaves the earlier values in place. Zero from IsPixelFormatSupported means
    // that the format is supported.
    ZRESULT SetInputImage(const zfisheye::FisheyeImage* image, int32_t format) override
    {
        if (!image || IsPixelFormatSupported(format) != 0 || image->width == 0 || image->height == 0)
            return ZCOM_E_INVALIDARG;
        m_width = image->width;
        m_height = image->height;
        m_format = format;
        return ZCOM_S_OK;
    }
    ZRESULT SetOutputImage(const zfisheye::FisheyeImage*) override { return 1; }
    ZRESULT SetMountType(int32_t) override { return ZCOM_E_NOTIMPL; }
    int32_t GetMountType() override { return m_mount; }
    ZRESULT SetViewType(int32_t) override { return ZCOM_E_NOTIMPL; }
    int32_t GetViewType() override { return m_view; }
    ZRESULT SetMountAndViewType(int32_t mount, int32_t view) override
    {
        // Refused before the stores, so the viewer and the globals both keep the last accepted
        // pair.
        if (mount == 0 && view == 1)
            return ZCOM_E_INVALIDARG;
        m_mount = mount;
        m_view = view;
        g_lastMount = mount;
        g_lastView = view;
        return ZCOM_S_OK;
    }
    ZRESULT GetMountAndViewType(int32_t*, int32_t*) override { return ZCOM_E_NOTIMPL; }
    // Needs an accepted input image first. For 800x600 with mount 2, view 2 and a latitude of 45,
    // the width is 800 * 3 = 2400 and the height 600 + 20 + 45 = 665.
    ZRESULT GetDewarpedSize(uint32_t* w, uint32_t* h) override
    {
        if (!w || !h)
            return ZCOM_E_POINTER;
        if (m_format < 0)
            return ZCOM_E_FAIL;
        // Not the library's geometry: a size the test can recompute.
        *w = m_width * uint32_t(m_view + 1);
        *h = m_height + uint32_t(m_mount) * 10 + uint32_t(m_setting.maxLatitudeAngle);
        return ZCOM_S_OK;
    }
    ZRESULT CalcAspectRatio(uint32_t, uint32_t, int32_t, int32_t, const zfisheye::FisheyeDewarpSetting*,
                            float*) override
    {
        return ZCOM_E_NOTIMPL;
    }
    float GetAspectRatio() override { return 1.0f; }
    ZRESULT SetViewPTZ(float, float, float, float, uint32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT SetPTZ(float, float, float, float) override { return ZCOM_E_NOTIMPL; }
    ZRESULT SetPTZOfView(float, float, float, uint32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT MovePTZ(float, float, float, uint32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT GetPTZ(float*, float*, float*, uint32_t) override { return ZCOM_E_NOTIMPL; }
    ZRESULT SetDewarpSetting(const zfisheye::FisheyeDewarpSetting* s) override
    {
        // The ranges are negated as a whole so that a NaN, which fails every such comparison, is
        // refused too. A radius of 0 is out and 1 is in; latitudes of 10 and 90 are both in.
        if (!s || !(s->normalizedRadiusX > 0 && s->normalizedRadiusX <= 1) ||
            !(s->normalizedRadiusY > 0 && s->normalizedRadiusY <= 1) ||
            !(s->maxLatitudeAngle >= 10 && s->maxLatitudeAngle <= 90) ||
            !(s->excludedRadiusRatio >= 0 && s->excludedRadiusRatio <= 0.8f))
            return ZCOM_E_INVALIDARG;
        m_setting = *s;
        return ZCOM_S_OK;
    }
    zfisheye::FisheyeDewarpSetting GetDewarpSetting() override { return m_setting; }
    ZRESULT Dewarp(void*) override { return 0; }
    ZRESULT CreateDewarpedBitmap(zfisheye::FisheyeBitmap**) override { return ZCOM_E_NOTIMPL; }
    ZRESULT FreeBitmap(void*) override { return 0; }
    ZRESULT FisheyePointToPanTilt(float, float, float*, float*) override { return 0; }
    ZRESULT FisheyeRegionToPTZ(float, float, float, float*, float*, float*) override { return 0; }

private:
    uint32_t m_width = 0, m_height = 0;
    // A format of -1 marks that no image has been set, and GetDewarpedSize tests for it.
    int32_t m_format = -1, m_mount = 2, m_view = 1;
    zfisheye::FisheyeDewarpSetting m_setting{0.5f, 0.5f, 45.0f, 0.0f};
};

} // namespace

// C linkage and default visibility let the name be found with dlsym, even in a build that hides
// its symbols.
extern "C" __attribute__((visibility("default"))) ZRESULT ZFisheyeCreateInstance(const ZCLSID* clsid, const ZIID* iid,
                                                                                 void** out)
{
    if (!clsid || !iid || !out)
        return ZCOM_E_POINTER;
    if (!zcom::IsEqualGuid(*clsid, zfisheye::CLSID_ZFisheyeGLViewer))
        return ZCOM_E_CLASS_NOT_AVAILABLE;
    // Reached after the argument checks, so a refused call leaves the live count alone.
    return zcom::CreateComObject<CFakeViewer>(iid, out);
}

extern "C" __attribute__((visibility("default"))) int FakeZFisheyeLiveObjects()
{
    return g_live.load();
}

// Both pointers are written without a test and must be valid.
extern "C" __attribute__((visibility("default"))) void FakeZFisheyeLastMountView(int* mount, int* view)
{
    *mount = g_lastMount.load();
    *view = g_lastView.load();
}
