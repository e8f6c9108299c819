#pragma once
// Render backend choice, made before any Qt application object exists: Qt
// reads its graphics API and scene-graph backend, and the web engine its
// flags, only when they start.

#include <QString>

struct RenderArguments {
    bool softwareFlag = false; // "-swrender"
    bool hasRender = false;    // some "-render=" was given
    QString render;            // text after the last "-render=" (local 8-bit)
};

// Scans argv after the program name: "-swrender" exactly, "-render=" by its
// first 8 characters (case-sensitive; the last one wins).
RenderArguments scanRenderArguments(int argc, const char* const* argv);

// The user's app.ini in the client's data folder (the folder GlobalData
// uses: ZOLT/OrvProClient under the generic data location). Usable before an
// application object exists.
QString userAppIniPath();

// resolveRenderBackend of "Render/backend" in the user's app.ini (a missing
// file or key resolves to the detected backend).
QString readRenderBackendSetting();

// The backend to run: "software" when the flag is set or the configured
// backend is "software"; "desktopOpenGL" for everything else. Direct3D 11
// ("angle") does not exist on this platform, so it falls back to OpenGL.
QString decideRenderBackend(bool softwareFlag, const QString& configured);

// Sets the environment (QMLSCENE_DEVICE, QTWEBENGINE_CHROMIUM_FLAGS,
// QML_XHR_ALLOW_FILE_READ, ORVPRO_RENDER_BACKEND) and Qt Quick's scene-graph
// backend or graphics API for `backend`, and logs the choice.
void applyRenderBackend(const QString& backend, const QString& configured);

// The whole of the first start-up step: scan, read the setting when no
// "-render=" was given, decide and apply. Returns the applied backend.
QString chooseRenderBackend(int argc, const char* const* argv);
