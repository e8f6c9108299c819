#pragma once

// BaseRender: the OpenGL renderer that draws one decoded frame, already in its
// plane textures, into the texture's offscreen framebuffer. On its own it
// draws the frame unchanged over the whole target and converts YUV to RGB;
// projection renderers derive from it and replace geometry and sampling.
// Everything here runs on the scene-graph render thread with the texture's
// OpenGL context current.

#include <QObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QString>

#include <array>
#include <utility>

class QOpenGLBuffer;
class QOpenGLVertexArrayObject;

class BaseRender : public QObject, protected QOpenGLFunctions {
    Q_OBJECT
public:
    enum TextureType { RGB = 0, YUV420 = 1, NV12 = 2, NV12_AFBC = 3 };
    Q_ENUM(TextureType)

    explicit BaseRender(TextureType type);
    ~BaseRender() override;

    // Colour space and range are the frame's FFmpeg values (AVColorSpace,
    // AVColorRange numbering).
    virtual void initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                            int colourRange);
    virtual void render();
    // (yaw, pitch) after the move; the pass-through view does not move.
    virtual std::pair<float, float> mouseMove(double dx, double dy);
    virtual double mouseZoom(double delta);
    // (zoom, pitch, yaw).
    virtual std::array<float, 3> cameraParams() const;
    virtual void setCameraParams(float yaw, float pitch, float zoom);

    TextureType textureType() const { return m_textureType; }
    int planeCount() const { return m_planeCount; }
    GLuint texture(int plane) const { return plane >= 0 && plane < 3 ? m_textures[plane] : 0; }
    bool isLinked() const { return m_program.isLinked(); }

    // 0 BT.601 limited, 1 BT.601 full, 2 BT.709 limited, 3 BT.709 full: BT.709
    // for space 1 and BT.601 otherwise, full range for range 2 and limited
    // otherwise (the rule every colour conversion of the client follows).
    static int colourIndex(int colourSpace, int colourRange);
    // The fragment program of the pass-through renderer for a texture type
    // and colour index (prelude and body, before any version prelude).
    static QString fragmentSource(TextureType type, int colourIndex);
    // The colour functions alone (`vec4 get_color(vec2)` over the frame's
    // planes, or the texel of `u_image`), for renderers with their own `main`.
    static QString colourSource(TextureType type, int colourIndex);
    static QString vertexSource();
    // The source as compiled on a context of the given profile: core 3.2 and
    // later receive the "#version 150" prelude that maps the GLSL ES 1.0
    // keywords; other contexts take the source unchanged.
    static QString preparedSource(QOpenGLShader::ShaderType stage, const QString& source, bool coreProfile32);

protected:
    bool compileShader(QOpenGLShader::ShaderType stage, const QString& source);

    QOpenGLShaderProgram m_program;
    int m_planeCount = 1;
    GLuint m_textures[3] = {0, 0, 0};
    TextureType m_textureType;
    GLenum m_textureTarget = GL_TEXTURE_2D;
    QOpenGLVertexArrayObject* m_vao = nullptr;
    QOpenGLBuffer* m_vbo = nullptr;
};

// Column-major 4 x 4 float matrices (element 4c + r is column c, row r),
// right-handed, angles in radians.
using Matrix4x4 = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

Matrix4x4 multiplyMatrix4x4(const Matrix4x4& a, const Matrix4x4& b);
Matrix4x4 rotateMatrix4x4(const Matrix4x4& m, float angle, const Vec3& axis);
Matrix4x4 scaleMatrix4x4(const Matrix4x4& m, const Vec3& v);
Matrix4x4 lookAtMatrixRH(const Vec3& eye, const Vec3& centre, const Vec3& up);
Matrix4x4 perspectiveMatrixRH(float fovy, float aspect, float nearPlane, float farPlane);
Vec3 normalizeVec3(const Vec3& v);
