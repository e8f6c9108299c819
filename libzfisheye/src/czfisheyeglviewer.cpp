/*
 * Serves the current scene's mesh and the per-camera matrices to a caller that does the drawing.
 * The input's size and format are stored and passed to the scene, which is replaced when mount or
 * view change. Output pictures and Dewarp have no work to do here. Only CreateDewarpedBitmap needs
 * real pixels: it copies the viewer's state into a short-lived CPU camera and lets that one
 * render.
 */
#include "czfisheyeglviewer.h"

#include "czfisheyecamera.h"

#include <cstring>

namespace zfisheye {

CZFisheyeGLViewer::CZFisheyeGLViewer()
{
    for (ViewMatrices& m : matrices)
        m = InitialViewMatrices();
}

CZFisheyeGLViewer::~CZFisheyeGLViewer()
{
    CGLFisheyeScene* s = m_scene;
    m_scene = nullptr;
    delete s;
}

ZRESULT CZFisheyeGLViewer::FinalConstruct()
{
    // Creation can fail, and unlike the constructor this step can report it.
    m_scene = CreateGLScene(mount, view, this);
    return m_scene ? ZCOM_S_OK : ZCOM_E_OUTOFMEMORY;
}

float CZFisheyeGLViewer::OutlineAspect() const
{
    const float d = 2.0f * setting.normalizedRadiusY * float(input.height);
    return d > kEps ? (2.0f * setting.normalizedRadiusX * float(input.width)) / d : 1.0f;
}

ZRESULT CZFisheyeGLViewer::SetInputImage(const FisheyeImage* image, int32_t fmt)
{
    if (IsPixelFormatSupported(fmt) != 0)
        return ZCOM_E_INVALIDARG;
    if (!image)
        return ZCOM_E_POINTER;
    // Only the size matters here: the media engine passes no pixels.
    if (image->width == 0 || image->height == 0)
        return ZCOM_E_INVALIDARG;
    input = *image;
    format = fmt;
    if (m_scene)
        m_scene->OnInputChanged();
    return ZCOM_S_OK;
}

ZRESULT CZFisheyeGLViewer::SetOutputImage(const FisheyeImage*)
{
    // Nothing is stored; the code tells the caller that the picture was not used.
    return ZCOM_S_FALSE;
}

ZRESULT CZFisheyeGLViewer::ReplaceScene()
{
    // As in the CPU object, a failed creation leaves no scene, and the mesh getters then return
    // null with a count of zero.
    CGLFisheyeScene* next = CreateGLScene(mount, view, this);
    CGLFisheyeScene* previous = m_scene;
    m_scene = next;
    delete previous;
    return m_scene ? ZCOM_S_OK : ZCOM_E_OUTOFMEMORY;
}

ZRESULT CZFisheyeGLViewer::Dewarp(void*)
{
    return ZCOM_S_OK;
}

// The same picture on the processor, through a temporary CPU camera.
ZRESULT CZFisheyeGLViewer::CreateDewarpedBitmap(FisheyeBitmap** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    // SetInputImage accepts a picture by its size alone, so the full check of the picture has to
    // be made here.
    if (BytesPerPixel(format) == 0 || !IsUsablePicture(input, BytesPerPixel(format)))
        return ZCOM_E_FAIL;
    zcom::ComPtr<IZFisheyeCamera> camera;
    ZRESULT r = zcom::CreateComObject<CZFisheyeCamera>(&IID_IZFisheyeCamera, camera.PutVoid());
    if (ZFAILED(r))
        return r;
    if (ZFAILED(r = camera->SetInputImage(&input, format)))
        return r;
    if (ZFAILED(r = camera->SetDewarpSetting(&setting)))
        return r;
    // Mount and view go in before the pan-tilt-zoom requests below, because the camera's scene
    // applies those through its mount's limits.
    if (ZFAILED(r = camera->SetMountAndViewType(mount, view)))
        return r;
    ZRESULT ptz = 0;
    // All four cameras are set even if one fails; the combined result carries a failure to the
    // single test after the loop.
    for (uint32_t i = 0; i < 4; ++i)
        ptz |= camera->SetViewPTZ(state[i].pan, state[i].tilt, state[i].zoom, state[i].roll, i);
    if (ZFAILED(ptz))
        return ptz;
    return camera->CreateDewarpedBitmap(out);
}

const float* CZFisheyeGLViewer::GetVertices(uint64_t* count)
{
    // The array belongs to the mesh of the scene current at this call, and ReplaceScene deletes
    // that scene, so callers should fetch the pointer again after a change of view.
    const CFisheyeMesh* m = m_scene ? m_scene->Mesh() : nullptr;
    if (count)
        *count = m ? m->VertexCount() : 0;
    return m ? m->Positions() : nullptr;
}

const float* CZFisheyeGLViewer::GetTexCoords(uint64_t* count)
{
    const CFisheyeMesh* m = m_scene ? m_scene->Mesh() : nullptr;
    // This is the same count as in GetVertices: one texture coordinate entry goes with each
    // vertex.
    if (count)
        *count = m ? m->VertexCount() : 0;
    return m ? m->TexCoords() : nullptr;
}

const uint32_t* CZFisheyeGLViewer::GetTriangles(uint64_t* count)
{
    const CFisheyeMesh* m = m_scene ? m_scene->Mesh() : nullptr;
    if (count)
        *count = m ? m->TriangleCount() : 0;
    return m ? m->Triangles() : nullptr;
}

const float* CZFisheyeGLViewer::GetProjectionMatrix(uint32_t index)
{
    // The index is unsigned, so one test covers the range 0 to 3; index 4 gives null. No copy is
    // made.
    return index <= 3 ? matrices[index].projection.data() : nullptr;
}
const float* CZFisheyeGLViewer::GetViewMatrix(uint32_t index)
{
    return index <= 3 ? matrices[index].view.data() : nullptr;
}
const float* CZFisheyeGLViewer::GetModelMatrix(uint32_t index)
{
    return index <= 3 ? matrices[index].model.data() : nullptr;
}
const float* CZFisheyeGLViewer::GetTextureMatrix(uint32_t index)
{
    return index <= 3 ? matrices[index].texture.data() : nullptr;
}

} // namespace zfisheye
