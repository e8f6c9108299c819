// CZFisheyeGLViewer: the OpenGL viewer. It draws nothing and makes no OpenGL
// calls: it keeps the current view's mesh and four matrices per virtual
// camera for the caller's own drawing. One thread at a time (no lock, plain
// reference count).
#pragma once

#include "glscenes.h"
#include "objectimpl.h"

#include <zcom/zcom_object.h>

namespace zfisheye {

class CZFisheyeGLViewer : public zcom::CObjectRoot<zcom::CSingleThreadModel>,
                          public CGLSceneHost,
                          public IZFisheyeCameraImpl<CZFisheyeGLViewer>,
                          public IZFisheyeROIImpl<CZFisheyeGLViewer>,
                          public IZFisheyeDewarpBoundaryImpl<CZFisheyeGLViewer>,
                          public IZFisheyeGLViewer {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CZFisheyeGLViewer)
    ZCOM_INTERFACE_ENTRY(IZFisheyeCamera)
    ZCOM_INTERFACE_ENTRY(IZFisheyeROI)
    ZCOM_INTERFACE_ENTRY(IZFisheyeDewarpBoundary)
    ZCOM_INTERFACE_ENTRY(IZFisheyeGLViewer)
    ZCOM_END_INTERFACE_MAP()

    CZFisheyeGLViewer();
    virtual ~CZFisheyeGLViewer();
    // Creates the first scene, (wall, one virtual camera).
    ZRESULT FinalConstruct();

    struct NoLock {
        ~NoLock() {} // a guard object like the camera's, so it reads as used
    };
    NoLock Lock() const { return {}; }
    bool HasOutlineInput() const { return BytesPerPixel(format) != 0 && input.width && input.height; }
    float OutlineAspect() const;
    static constexpr ZRESULT kNullOutlineResult = ZCOM_E_INVALIDARG;
    float ViewerAspect() override { return GetAspectRatio(); }

    ZRESULT SetInputImage(const FisheyeImage* image, int32_t format) override;
    ZRESULT SetOutputImage(const FisheyeImage* image) override;
    ZRESULT Dewarp(void* unused) override;
    ZRESULT CreateDewarpedBitmap(FisheyeBitmap** out) override;

    const float* GetVertices(uint64_t* count) override;
    const float* GetTexCoords(uint64_t* count) override;
    const uint32_t* GetTriangles(uint64_t* count) override;
    const float* GetProjectionMatrix(uint32_t index) override;
    const float* GetViewMatrix(uint32_t index) override;
    const float* GetModelMatrix(uint32_t index) override;
    const float* GetTextureMatrix(uint32_t index) override;

private:
    friend class IZFisheyeCameraImpl<CZFisheyeGLViewer>;
    ZRESULT ReplaceScene();
    CGLFisheyeScene* Scene() const { return m_scene; }

    CGLFisheyeScene* m_scene = nullptr;
};

} // namespace zfisheye
