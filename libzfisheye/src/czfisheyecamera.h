// CZFisheyeCamera: the CPU dewarp object. Every operation that touches state
// holds the object's recursive lock to its end, rendering included, so a
// setter from another thread waits for the frame in progress. Outlines of
// panoramas and the boundaries copy the state under the lock and compute
// after it.
#pragma once

#include "cpuscenes.h"
#include "objectimpl.h"

#include <zcom/zcom_object.h>

#include <mutex>

namespace zfisheye {

class CZFisheyeCamera : public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                        public CFisheyeObjectState,
                        public IZFisheyeCameraImpl<CZFisheyeCamera>,
                        public IZFisheyeROIImpl<CZFisheyeCamera>,
                        public IZFisheyeDewarpBoundaryImpl<CZFisheyeCamera> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZFisheyeCamera)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCamera)
    ZCOM_INTERFACE_ENTRY(IZFisheyeROI)
    ZCOM_INTERFACE_ENTRY(IZFisheyeDewarpBoundary)
    ZCOM_END_INTERFACE_MAP()

    CZFisheyeCamera() = default;
    virtual ~CZFisheyeCamera();

    // The temporary scene of CreateDewarpedBitmap needs the object's lock and
    // state, not its output.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(ObjectMutex()); }
    bool HasOutlineInput() const;
    float OutlineAspect() const;
    static constexpr ZRESULT kNullOutlineResult = ZCOM_E_POINTER;

    ZRESULT SetInputImage(const FisheyeImage* image, int32_t format) override;
    ZRESULT SetOutputImage(const FisheyeImage* image) override;
    ZRESULT Dewarp(void* unused) override;
    ZRESULT CreateDewarpedBitmap(FisheyeBitmap** out) override;

private:
    friend class IZFisheyeCameraImpl<CZFisheyeCamera>;
    // Creates the scene of the stored mount and view, makes it current and
    // destroys the previous one; without memory no scene is left.
    ZRESULT ReplaceScene();
    SceneNS::CFisheyeScene* Scene() const { return m_scene; }

    FisheyeImage m_output{};
    SceneNS::CFisheyeScene* m_scene = nullptr;
};

} // namespace zfisheye
