// The library's two exports.
#include "czfisheyecamera.h"
#include "czfisheyeglviewer.h"

// Hands out the library's two classes by class id and reports the processor level. The visibility
// attribute keeps both functions exported even when the rest is built with hidden symbols.
#define ZF_EXPORT extern "C" __attribute__((visibility("default")))

ZF_EXPORT ZRESULT ZFisheyeCreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out)
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    // Comes after the clearing of *out, so a null id also leaves a null pointer behind.
    if (!clsid || !iid)
        return ZCOM_E_POINTER;
    if (zcom::IsEqualGuid(*clsid, zfisheye::CLSID_ZFisheyeCamera))
        return zcom::CreateComObject<zfisheye::CZFisheyeCamera>(iid, out);
    if (zcom::IsEqualGuid(*clsid, zfisheye::CLSID_ZFisheyeGLViewer))
        return zcom::CreateComObject<zfisheye::CZFisheyeGLViewer>(iid, out);
    return ZCOM_E_CLASS_NOT_AVAILABLE;
}

ZF_EXPORT int GetCPUInstructionSet()
{
    return zfisheye::CpuLevel();
}
