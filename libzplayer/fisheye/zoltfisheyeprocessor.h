// The engine's two fisheye stream processors (class-table rows 19 and 20):
// CZoltFisheyeProcessor dewarps every decoded picture on the processor into a
// new sample for its children; CZoltOGLFisheyeProcessor passes the pictures
// on unchanged and keeps the library's OpenGL viewer told of their size, so
// the caller draws the dewarped view itself.
#pragma once

#include "core/fisheye/compositeprocessor.h"
#include "fisheye/fisheyectrlimpl.h"

#include "core/utils/log_utils.h"

#include <zcom/zcom_ext.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/streamprocessor.h>

namespace zplayer {

// The dewarped size for a requested width x height (both non-zero), the
// library's recommended size and its output aspect ratio: the largest
// ratio-shaped rectangle inside the request (ratio truncated to hundredths),
// the recommended size when that is smaller, width rounded up to 8 and height
// to 4.
void FisheyeFittedOutputSize(int32_t requestWidth, int32_t requestHeight, uint32_t recommendedWidth,
                             uint32_t recommendedHeight, float ratio, uint32_t* width, uint32_t* height) noexcept;

class CZoltFisheyeProcessor : public CCompositeStreamProcessorImpl<CZoltFisheyeProcessor>,
                              public CZoltFisheyeCtrlImpl<CZoltFisheyeProcessor>,
                              public IZFisheyeStreamProcessor,
                              public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZoltFisheyeProcessor)
    ZCOM_INTERFACE_ENTRY_IID(IQStreamProcessor::kIid, IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IZFisheyeStreamProcessor)
    ZCOM_END_INTERFACE_MAP()

    CZoltFisheyeProcessor();
    ~CZoltFisheyeProcessor();

    ZRESULT Initialize(void* context) override;
    ZRESULT Uninitialize() override;
    ZRESULT Notify(int64_t) override { return ZCOM_S_OK; }
    ZRESULT ProcessSample(IQMediaSample* sample) override;

    ZRESULT SetOutputVideoSize(int32_t width, int32_t height) override;
    ZRESULT Refresh() override;

    void AfterFisheyeSettingChanged();

private:
    // The dewarped sample, or null to pass the incoming one on; *drop when
    // nothing at all is to be passed on.
    zcom::ComPtr<IQMediaSample> Dewarp(IQMediaSample* sample, bool* drop);
    ZRESULT UpdateInputPicture(uint32_t width, uint32_t height, uint32_t format);
    ZRESULT UpdateOutputSize();
    void PassOn(IQMediaSample* sample);

    CLogger1 m_log;
    bool m_initialized = false;
    int32_t m_requestWidth = 0;
    int32_t m_requestHeight = 0;
    zcom::ComPtr<IQMediaSample> m_lastSample; // guarded by FisheyeLock()
};

class CZoltOGLFisheyeProcessor : public CCompositeStreamProcessorImpl<CZoltOGLFisheyeProcessor>,
                                 public CZoltOGLFisheyeImpl<CZoltOGLFisheyeProcessor>,
                                 public IZFisheyeStreamProcessor,
                                 public zcom::CObjectRoot<zcom::CSingleThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZoltOGLFisheyeProcessor)
    ZCOM_INTERFACE_ENTRY_IID(IQStreamProcessor::kIid, IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IQCompositeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeCtrl)
    ZCOM_INTERFACE_ENTRY(IZFisheyeStreamProcessor)
    ZCOM_INTERFACE_ENTRY(IQZoltFisheyeOGLViewer)
    ZCOM_END_INTERFACE_MAP()

    CZoltOGLFisheyeProcessor();
    ~CZoltOGLFisheyeProcessor();

    ZRESULT Initialize(void* context) override;
    ZRESULT Uninitialize() override;
    ZRESULT Notify(int64_t) override { return ZCOM_S_OK; }
    ZRESULT ProcessSample(IQMediaSample* sample) override;

    ZRESULT SetOutputVideoSize(int32_t, int32_t) override { return ZCOM_S_OK; }
    ZRESULT Refresh() override { return ZCOM_S_OK; }

private:
    CLogger1 m_log;
    bool m_initialized = false;
};

} // namespace zplayer
