// The parts of libzfisheye's object interfaces the engine calls (the library
// is loaded at run time, see fisheyebinding.h). Slot order is the library's
// binary contract.
#pragma once

#include <zcom/iqunknown.h>

namespace zfisheye {

// Both ids must match the ones libzfisheye knows. A changed digit still compiles and shows only
// when the object is requested at run time.
inline constexpr ZCLSID CLSID_ZFisheyeCamera = zcom::MakeGuid("E8A68A73-7685-4D9F-9186-D5261F4B9F85");
inline constexpr ZCLSID CLSID_ZFisheyeGLViewer = zcom::MakeGuid("94930DB9-952B-4A87-AF88-7F3BFB2040FD");

// Picture handed to the library; it stays owned by the caller.
struct FisheyeImage {
    int32_t width;
    int32_t height;
    int32_t stride;
    // Three 4-byte fields end at offset 12, where a 4-byte pointer would follow directly but an
    // 8-byte one would be padded to 16; the fourth field makes both start at 16.
    int32_t reserved; // keeps data at offset 16 on every platform
    void* data;
};

// Lens description: centre x and y (0, 1], field of view [10, 90] degrees,
// excluded radius ratio [0, 0.8].
struct FisheyeDewarpSetting {
    float v[4];
};
// Four floats of 4 bytes each. The block crosses the library boundary by pointer and by value, so
// a size change must stop the build.
static_assert(sizeof(FisheyeDewarpSetting) == 16, "lens block is 16 bytes");

// Left incomplete on purpose of the interface: code here can hold a pointer to it but cannot read,
// copy or size the bitmap.
struct FisheyeBitmap;

// The number after each method is its vtable slot, counted from 3 because IQUnknown's methods come
// first. Inserting, removing or reordering a method shifts all later slots, and calls would then
// reach the wrong library function without a compile error.
struct IZFisheyeCamera : IQUnknown {
    ZCOM_INTERFACE_ID("45D361DD-C2DA-4FE7-B95D-4E51F98BAE9F");

    virtual int32_t IsPixelFormatSupported(int32_t format) = 0;                   // 3
    virtual ZRESULT SetInputImage(const FisheyeImage* image, int32_t format) = 0; // 4
    virtual ZRESULT SetOutputImage(const FisheyeImage* image) = 0;                // 5
    virtual ZRESULT SetMountType(int32_t mount) = 0;                              // 6
    virtual int32_t GetMountType() = 0;                                           // 7
    virtual ZRESULT SetViewType(int32_t view) = 0;                                // 8
    virtual int32_t GetViewType() = 0;                                            // 9
    virtual ZRESULT SetMountAndViewType(int32_t mount, int32_t view) = 0;         // 10
    virtual ZRESULT GetMountAndViewType(int32_t* mount, int32_t* view) = 0;       // 11
    virtual ZRESULT GetDewarpedSize(uint32_t* width, uint32_t* height) = 0;       // 12
    virtual ZRESULT CalcAspectRatio(uint32_t width, uint32_t height, int32_t mount, int32_t view,
                                    const FisheyeDewarpSetting* setting, float* out) = 0;                        // 13
    virtual float GetAspectRatio() = 0;                                                                          // 14
    // The setters differ in arguments: this one takes roll and a view index, SetPTZ has roll but
    // no index, and SetPTZOfView has an index but no roll.
    virtual ZRESULT SetViewPTZ(float pan, float tilt, float zoom, float roll, uint32_t index) = 0;               // 15
    virtual ZRESULT SetPTZ(float pan, float tilt, float zoom, float roll) = 0;                                   // 16
    virtual ZRESULT SetPTZOfView(float pan, float tilt, float zoom, uint32_t index) = 0;                         // 17
    virtual ZRESULT MovePTZ(float dPan, float dTilt, float dZoom, uint32_t index) = 0;                           // 18
    virtual ZRESULT GetPTZ(float* pan, float* tilt, float* zoom, uint32_t index) = 0;                            // 19
    virtual ZRESULT SetDewarpSetting(const FisheyeDewarpSetting* setting) = 0;                                   // 20
    // Returned by value, so the struct's size and float members are part of the calling
    // convention, not just of the memory layout.
    virtual FisheyeDewarpSetting GetDewarpSetting() = 0;                                                         // 21
    virtual ZRESULT Dewarp(void* unused) = 0;                                                                    // 22
    virtual ZRESULT CreateDewarpedBitmap(FisheyeBitmap** out) = 0;                                               // 23
    // Takes void*, so the compiler accepts any object pointer here and will not catch a wrong one.
    virtual ZRESULT FreeBitmap(void* bitmap) = 0;                                                                // 24
    virtual ZRESULT FisheyePointToPanTilt(float x, float y, float* pan, float* tilt) = 0;                        // 25
    virtual ZRESULT FisheyeRegionToPTZ(float x, float y, float angle, float* pan, float* tilt, float* zoom) = 0; // 26

protected:
    // Protected and non-virtual: a virtual destructor would add vtable entries, and callers must
    // release the object by reference count instead of deleting it.
    ~IZFisheyeCamera() = default;
};

inline constexpr ZIID IID_IZFisheyeCamera = IZFisheyeCamera::kIid;

} // namespace zfisheye
