#pragma once

// FisheyeRender: draws the frame of a single-lens fisheye camera that the
// client dewarps itself. The geometry comes from the dewarper's OpenGL
// viewer (a textured mesh and, per view, projection, view, model and texture
// matrices that follow the mount type, view type and PTZ); this renderer
// builds the program, uploads the mesh once and draws it once per view, into
// four quadrants for the four-view layout. While the dewarper shows the
// picture undewarped it draws the frame unchanged. Render thread only, with
// the texture's OpenGL context current; the dewarper state is the texture's
// copy (see fisheyedewarpsource.h).

#include "videoplayer/fisheyedewarpsource.h"
#include "videoplayer/projectionrenders.h"

#include <array>

class FisheyeRender : public DualOEquirectangularRender {
    Q_OBJECT
public:
    struct Viewport {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Viewport&) const = default;
    };
    static constexpr int kQuadViews = 2; // the dewarper's QUADVCAM

    // `dewarper` is the texture's copy of the dewarper state (null: none);
    // it must outlive the renderer.
    FisheyeRender(TextureType type, const FisheyeDewarpState* dewarper);
    ~FisheyeRender() override;

    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
    void render() override;
    std::pair<float, float> mouseMove(double dx, double dy) override;
    double mouseZoom(double delta) override;
    std::array<float, 3> cameraParams() const override;
    void setCameraParams(float yaw, float pitch, float zoom) override;

    bool dewarpProgram() const { return m_dewarpProgram; }
    int viewType() const { return m_viewType; }
    int triangleCount() const { return m_triangleCount; }
    const std::array<Viewport, 4>& viewports() const { return m_viewports; }
    // The target areas of the views for a w x h target: four quadrants for
    // the four-view layout, else the whole target (the rest zero).
    static std::array<Viewport, 4> viewportsFor(int viewType, int w, int h);

signals:
    void serverChangedMountType();

public slots:
    void onMountTypeChanged() { emit serverChangedMountType(); }

private:
    void uploadViewerMesh();

    float m_yaw = 90.0f;
    float m_pitch = 0;
    float m_scale = 6.0f;
    const FisheyeDewarpState* m_dewarper;
    int m_triangleCount = 0;
    int m_viewType = 0;
    std::array<Viewport, 4> m_viewports{};
    int m_frameWidth = 0, m_frameHeight = 0;
    bool m_dewarpProgram = false;
};
