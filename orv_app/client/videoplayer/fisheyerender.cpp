/*
 * Draws a fisheye frame either unchanged through BaseRender or dewarped with the mesh and matrices
 * of the engine's viewer. initialize() makes that choice once from the dewarper's state and
 * uploads the mesh. render() then asks the viewer for fresh matrices at each draw, so camera
 * movement needs no new upload. The mesh, the number of views and the program stay as they were at
 * initialize(), which therefore has to run first with the OpenGL context current. The state is
 * borrowed through a pointer and has to outlive the renderer.
 */
#include "videoplayer/fisheyerender.h"

#include <QDebug>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The viewer's mesh: positions in model space, texture coordinates through
// the view's texture matrix (the frame's rows top first, as uploaded).
const char kDewarpVertex[] = "attribute vec3 pos;\n"
                             "attribute vec2 uv;\n"
                             "uniform vec2 image_size;\n"
                             "uniform mat4 mvp;\n"
                             "uniform mat4 tex_matrix;\n"
                             "varying vec2 tex_coord;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_Position = mvp * vec4(pos, 1.0);\n"
                             "    gl_Position.y = -gl_Position.y;\n"
                             "    tex_coord = image_size * (tex_matrix * vec4(uv, 0.0, 1.0)).xy;\n"
                             "}\n";
// get_color is not declared here. The program links only if buildProgram puts it in front, made
// for the colour space and range it is given.
const char kDewarpMain[] = "varying vec2 tex_coord;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_FragColor = get_color(tex_coord);\n"
                           "}\n";

// Copies the 16 floats, so the result does not depend on how long the viewer keeps its array. A
// null pointer becomes an empty optional, which render() takes as a reason to skip the view.
std::optional<Matrix4x4> matrixOf(const float* m)
{
    if (!m)
        return std::nullopt;
    Matrix4x4 out;
    std::memcpy(out.data(), m, sizeof out);
    return out;
}

} // namespace

FisheyeRender::FisheyeRender(TextureType type, const FisheyeDewarpState* dewarper)
    : DualOEquirectangularRender(type, 0), m_dewarper(dewarper)
{
}

FisheyeRender::~FisheyeRender() = default;

// Entry i belongs to the viewer's camera i. For four views, 480 by 480 gives 240 by 240 areas at
// (0,0), (240,0), (0,240) and (240,240), counted from the lower left as OpenGL does. Otherwise the
// first entry covers everything and the rest are unused.
std::array<FisheyeRender::Viewport, 4> FisheyeRender::viewportsFor(int viewType, int w, int h)
{
    if (viewType == kQuadViews)
        return {Viewport{0, 0, w / 2, h / 2}, Viewport{w / 2, 0, w / 2, h / 2}, Viewport{0, h / 2, w / 2, h / 2},
                Viewport{w / 2, h / 2, w / 2, h / 2}};
    return {Viewport{0, 0, w, h}, Viewport{}, Viewport{}, Viewport{}};
}

void FisheyeRender::initialize(const QString& channelId, int frameWidth, int frameHeight, int colourSpace,
                               int colourRange)
{
    // Has to come before any gl call of this object, as it loads the function pointers for the
    // current context.
    initializeOpenGLFunctions();
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    if (!m_dewarper) {
        qDebug() << "dewarper is nullptr";
        return;
    }
    if (!m_dewarper->dewarped) {
        // The frame as it is: the pass-through program, quad and plane textures.
        m_dewarpProgram = false;
        BaseRender::initialize(channelId, frameWidth, frameHeight, colourSpace, colourRange);
        qDebug() << "Init OGL non-dewarp fisheye render.";
        return;
    }
    // The order of the names matters: pos and uv are the attributes 0 and 1 that uploadViewerMesh
    // describes.
    if (!buildProgram(QLatin1String(kDewarpVertex), QLatin1String(kDewarpMain), colourSpace, colourRange,
                      frameWidth, {"pos", "uv"}))
        return;
    m_dewarpProgram = true;
    // With a factor of 1 the texture coordinates stay in the range the viewer's texture matrix
    // gives them.
    m_program.setUniformValue("image_size", 1.0f, 1.0f);
    qDebug() << "Init OGL fisheye render.";
    makePlaneTextures();
    // A second initialize() keeps the vertex array object it already has.
    if (!m_meshVao->isCreated())
        m_meshVao->create();
    m_viewType = m_dewarper->viewType;
    m_viewports = viewportsFor(m_viewType, frameWidth, frameHeight);
    uploadViewerMesh();
    m_program.release();
}

void FisheyeRender::uploadViewerMesh()
{
    zplayer::IQZoltFisheyeOGLViewer* viewer = m_dewarper->viewer.Get();
    if (!viewer)
        return;
    uint64_t vertexCount = 0, coordCount = 0, triangleCount = 0;
    const float* vertices = viewer->GetVertices(&vertexCount);
    const float* coords = viewer->GetTexCoords(&coordCount);
    const uint32_t* triangles = viewer->GetTriangles(&triangleCount);
    if (!vertices || !coords || !triangles || vertexCount == 0 || triangleCount == 0)
        return;
    // Positions first, then the texture coordinates, in one buffer.
    std::vector<float> block(vertices, vertices + 3 * vertexCount);
    block.insert(block.end(), coords, coords + 2 * coordCount);
    const std::vector<uint32_t> indices(triangles, triangles + 3 * triangleCount);
    uploadMesh(block, {{0, 3, 0}, {1, 2, int(12 * vertexCount)}}, indices);
    m_triangleCount = int(triangleCount);
}

void FisheyeRender::render()
{
    if (!m_dewarper) {
        qDebug() << "fisheye dewarp pointer is nullptr!";
        return;
    }
    // The program was chosen at initialize; a change of the dewarper's
    // state makes the texture build a new renderer before the next draw.
    if (!m_dewarpProgram) {
        BaseRender::render();
        return;
    }
    // Cleared before the checks that follow, so a program that did not link or an absent viewer
    // leaves an empty picture and not an old one.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!m_program.isLinked())
        return;
    // The views split the target the texture set; it is the frame's size
    // unless the texture draws at the output size.
    GLint target[4] = {};
    glGetIntegerv(GL_VIEWPORT, target);
    // A 480 by 480 frame drawn to a target of that size uses the stored areas. For a 320 by 240
    // target they are worked out anew, 160 by 120 each with four views.
    const std::array<Viewport, 4> views = (target[2] == m_frameWidth && target[3] == m_frameHeight)
                                              ? m_viewports
                                              : viewportsFor(m_viewType, target[2], target[3]);
    zplayer::IQZoltFisheyeOGLViewer* viewer = m_dewarper->viewer.Get();
    m_program.bind();
    const int count = m_viewType == kQuadViews ? 4 : 1;
    for (int i = 0; i < count && viewer; ++i) {
        const Viewport& v = views[size_t(i)];
        // The target need not start at (0,0), so its origin is added to each view's own.
        glViewport(target[0] + v.x, target[1] + v.y, v.width, v.height);
        const auto projection = matrixOf(viewer->GetProjectionMatrix(uint32_t(i)));
        const auto view = matrixOf(viewer->GetViewMatrix(uint32_t(i)));
        const auto model = matrixOf(viewer->GetModelMatrix(uint32_t(i)));
        // Only this view is left out; the loop goes on with the other cameras.
        if (!projection || !view || !model) {
            qDebug() << "Matrix NULL. (Proj, View, Model):" << projection.has_value() << view.has_value()
                     << model.has_value();
            continue;
        }
        const Matrix4x4 mvp = multiplyMatrix4x4(multiplyMatrix4x4(*projection, *view), *model);
        // QMatrix4x4 reads the array row by row. Transposing puts elements 12 to 14 into the last
        // column, where OpenGL expects the translation.
        m_program.setUniformValue("mvp", QMatrix4x4(mvp.data()).transposed());
        const auto texture = matrixOf(viewer->GetTextureMatrix(uint32_t(i)));
        if (!texture) {
            qDebug() << "Texture Matrix NULL";
            continue;
        }
        m_program.setUniformValue("tex_matrix", QMatrix4x4(texture->data()).transposed());
        if (!m_meshVao->isCreated()) {
            qDebug() << "QOepnGL Vertex Array Object is not created and still draw elements.";
            continue;
        }
        QOpenGLVertexArrayObject::Binder binder(m_meshVao);
        // The indices come from the buffer recorded in the bound vertex array, so the null pointer
        // means offset 0 and not an absent array.
        glDrawElements(GL_TRIANGLES, 3 * m_triangleCount, GL_UNSIGNED_INT, nullptr);
    }
    // Puts back the viewport the texture had set, since the loop leaves that of the last view.
    glViewport(target[0], target[1], target[2], target[3]);
    m_program.release();
}

std::pair<float, float> FisheyeRender::mouseMove(double dx, double dy)
{
    stereographicMove(m_yaw, m_pitch, dx, dy);
    return {m_yaw, m_pitch};
}

double FisheyeRender::mouseZoom(double delta)
{
    m_scale = stereographicZoom(m_scale, delta);
    return m_scale;
}

// The order is scale, pitch, yaw, while setCameraParams takes yaw, pitch, zoom. Passing the
// elements on in sequence would swap scale and yaw.
std::array<float, 3> FisheyeRender::cameraParams() const
{
    return {m_scale, m_pitch, m_yaw};
}

// The values are stored without a range check. When the dewarp program is in use, render() takes
// its matrices from the viewer and does not read them.
void FisheyeRender::setCameraParams(float yaw, float pitch, float zoom)
{
    m_yaw = yaw;
    m_pitch = pitch;
    m_scale = zoom;
}
