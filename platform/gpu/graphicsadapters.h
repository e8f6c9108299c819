#pragma once
// Graphics adapter and driver queries.
//
// The Windows build asks DXGI, Direct3D 11 and NVAPI. Here the adapters come
// from the kernel's DRM device tree (/sys/class/drm/card*/device), the driver
// strings from an OpenGL context made current on an offscreen surface, and the
// Direct3D and NVAPI queries report "not available".

#include <QString>
#include <QStringList>
#include <vector>

namespace orv::platform {

inline constexpr quint32 kVendorNvidia = 0x10DE;
inline constexpr quint32 kVendorAmd = 0x1002;
inline constexpr quint32 kVendorIntel = 0x8086;

struct GraphicsAdapter {
    QString description; // "<driver> [VVVV:DDDD]", never empty
    quint32 vendorId = 0;
    quint32 deviceId = 0;
    bool software = false; // a render-only or emulated device (no PCI vendor)
};

// Display adapters in card order. `drmRoot` is the DRM class folder; tests
// point it at a tree of their own. An unreadable tree gives an empty list.
std::vector<GraphicsAdapter> enumerateGraphicsAdapters(const QString& drmRoot = QStringLiteral("/sys/class/drm"));

// Direct3D 11 does not exist on this platform.
bool direct3D11Available();
// PCI vendor of the Direct3D 11 default adapter; 0 when Direct3D is absent.
int defaultAdapterVendorId();
// NVAPI (NVIDIA's driver interface) is not available on this platform.
bool nvapiAvailable();

struct OpenGLVersion {
    bool created = false; // false: no context could be made
    int major = 0;
    int minor = 0;
    bool gles = false;
};

// Makes a default OpenGL context and reports its version. Needs a
// QGuiApplication; GUI thread only.
OpenGLVersion probeOpenGLVersion();

// Sets `vendor` and `renderer` to GL_VENDOR and GL_RENDERER of a default
// context current on an offscreen surface. Leaves both unchanged and returns
// false when no context can be made. Needs a QGuiApplication; GUI thread only.
bool readOpenGLStrings(QString& vendor, QString& renderer);

} // namespace orv::platform
