#pragma once

// The 360-degree projection renderers: a dual-fisheye frame (two back-to-back
// lenses side by side) or an equirectangular panorama drawn as a 2:1
// panorama, as a perspective view from inside a sphere, or as a
// stereographic ("little planet") view. Each keeps its mesh on the GPU and
// draws the frame the texture uploaded into its plane textures. Render
// thread only, with the texture's OpenGL context current.

#include "videoplayer/baserender.h"

#include <array>
#include <cstdint>
#include <vector>

class QOpenGLVertexArrayObject;

// The uniforms of the dual-fisheye sampling, from the eleven projection
// values (left centre x, y, radius x, y, orientation; the same for the right
// lens; the field of view of one lens), normalised to the frame.
struct DualOUniforms {
    float fov = 0;
    std::array<float, 2> lc{}, lr{}, rc{}, rr{};
    float lo = 0, ro = 0;
};

class DualOEquirectangularRender : public BaseRender {
    Q_OBJECT
public:
    DualOEquirectangularRender(TextureType type, int projectionFlags);
    ~DualOEquirectangularRender() override;

    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
    void render() override;

    int projectionFlags() const { return m_projectionFlags; }
    float aspect() const { return m_aspect; }
    int indexCount() const { return m_indexCount; }

    // The values a camera without its own gets: each lens fills its half of
    // the frame with a field of view of pi.
    static std::array<float, 11> defaultProjection();
    // The right lens takes the left lens's radius: the server's right radius
    // has no effect.
    static DualOUniforms dualOUniforms(const std::array<float, 11>& projection);

protected:
    // Compiles and links vertex + ("#define uv_coord y_coord" + the frame's
    // colour functions + fragmentBody), binds the program and its samplers;
    // false on a failure (logged).
    bool buildProgram(const QString& vertex, const QString& fragmentBody, int colourSpace, int colourRange,
                      int frameWidth, const std::vector<const char*>& attributes);
    // The channel's projection values (the defaults when it has none) as
    // uniforms of the bound program.
    void applyProjection(const QString& channelId, int frameWidth, int frameHeight, const char* appliedLine,
                         bool logFlags);
    void makePlaneTextures();
    // Uploads interleaved-by-block vertex data and the triangle indices into
    // the mesh vertex array (`layout`: location, components, byte offset).
    struct Attribute {
        int location, components, offset;
    };
    void uploadMesh(const std::vector<float>& vertices, const std::vector<Attribute>& layout,
                    const std::vector<uint32_t>& indices);
    void drawMesh(const Matrix4x4& mvp);

    int m_projectionFlags = 0;
    float m_aspect = 1.777f;
    QOpenGLVertexArrayObject* m_meshVao = nullptr;
    GLuint m_indexBuffer = 0;
    int m_indexCount = 0;
};

// The camera inside the sphere, angles in degrees.
struct SphereCamera {
    Vec3 position{0, 0, 0};
    Vec3 worldUp{0, 1, 0};
    Vec3 front{}, up{}, right{};
    float yaw = 0, pitch = 0;
    // front from yaw and pitch; right = front x world up; up = right x front
    // (not normalised).
    void update();
};

class DualOSphericalRender : public DualOEquirectangularRender {
    Q_OBJECT
public:
    DualOSphericalRender(TextureType type, int projectionFlags);

    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
    void render() override;
    std::pair<float, float> mouseMove(double dx, double dy) override;
    double mouseZoom(double delta) override;
    std::array<float, 3> cameraParams() const override;
    void setCameraParams(float yaw, float pitch, float zoom) override;

    const SphereCamera& camera() const { return m_camera; }
    float fieldOfView() const { return m_fov; }
    // P x V of the current view.
    Matrix4x4 viewProjection() const;

    // The sphere: 50 rings by 75 columns, positions first, then per vertex
    // (theta, phi) in radians, or the panorama coordinate when `panorama`.
    static std::vector<float> sphereVertices(bool panorama);
    static std::vector<uint32_t> sphereIndices();

protected:
    void initializeSphere(const QString& fragmentBody, bool panorama, int colourSpace, int colourRange,
                          int frameWidth);

    int m_triangleCount = 7252;
    SphereCamera m_camera;
    float m_fov = 90;
};

// The little-planet mouse rules: a move of 10 pixels or more turns the view
// by a tenth of a degree per pixel (in radians); the wheel steps the
// scale by 0.1 within [0.1, 6].
void stereographicMove(float& yaw, float& pitch, double dx, double dy);
float stereographicZoom(float scale, double delta);

class DualOStereographicRender : public DualOEquirectangularRender {
    Q_OBJECT
public:
    DualOStereographicRender(TextureType type, int projectionFlags);

    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
    void render() override;
    std::pair<float, float> mouseMove(double dx, double dy) override;
    double mouseZoom(double delta) override;
    std::array<float, 3> cameraParams() const override;
    void setCameraParams(float yaw, float pitch, float zoom) override;

    // The rotation of the view: -yaw about z, then -pitch about x.
    std::array<float, 9> transform() const;

protected:
    void initializeStereographic(const QString& vertex, const QString& fragmentBody, bool withUv, int colourSpace,
                                 int colourRange, int frameWidth);

    float m_yaw = 90.0f; // radians, as the creator sets it
    float m_pitch = 0;
    float m_scale = 4.0f;
};

class EquirectangularSphericalRender : public DualOSphericalRender {
    Q_OBJECT
public:
    explicit EquirectangularSphericalRender(TextureType type);
    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
};

class EquirectangularStereographicRender : public DualOStereographicRender {
    Q_OBJECT
public:
    explicit EquirectangularStereographicRender(TextureType type);
    void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                    int colourRange) override;
};
