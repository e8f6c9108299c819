#pragma once
// Render backend names: "software" (Qt Quick's software scene graph), "angle"
// (Direct3D 11 through the RHI) and "desktopOpenGL" (OpenGL through the RHI).

#include <QString>
#include <vector>

namespace orv::platform {
struct GraphicsAdapter;
}

inline constexpr auto kRenderSoftware = "software";
inline constexpr auto kRenderAngle = "angle";
inline constexpr auto kRenderDesktopOpenGL = "desktopOpenGL";

// Canonical backend for a configured text: trimmed, case-insensitive; aliases
// "opengl", "gl" -> "desktopOpenGL"; "d3d11", "directx11", "direct3d11" ->
// "angle". Empty for an empty text, "auto" or an unknown name.
QString parseRenderBackend(const QString& text);

// parseRenderBackend of the text, or the detected backend when that is empty.
// Never empty.
QString resolveRenderBackend(const QString& text);

// The backend chosen from the graphics adapters: "angle" when a hardware
// adapter is NVIDIA's, else "desktopOpenGL". Computed once per process.
QString autoDetectedRenderBackend();

// The rule behind autoDetectedRenderBackend, for a given adapter list.
// Software adapters are skipped; `described` receives the trimmed non-empty
// descriptions of the others.
QString detectRenderBackend(const std::vector<orv::platform::GraphicsAdapter>& adapters,
                            QStringList* described = nullptr);
