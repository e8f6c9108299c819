/*
 * Draws the 3-D e-map with OpenGL: the textured floor, zones, icon shadows, icon models, people
 * markers and highlights, in that order. initialize() compiles four shader programs and loads
 * meshes and models; draw() does nothing until it has succeeded. New map images and zones are
 * merely stored and flagged, and the next draw() that needs them turns them into GL objects.
 * initialize(), draw(), cleanup() and, once initialized, setMapSize() need the context current.
 * Shader and model path overrides are shared by all renderers in the process behind one mutex.
 */
#include "emapscenerenderer.h"

#include "registry/builtinconstants.h"

#include <QDebug>
#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLTexture>

#include <cmath>

namespace {

using namespace emapmath;

// Each key names both the resource file and the entry in m_models that an icon's modelKey looks
// up. "camera" is also the last fallback in resolveModel(), so icons with an unknown key depend on
// it.
const char* const kBaseModelKeys[] = {"camera", "fisheye_camera", "emap", "emap_osm", "view", "missing"};
const QString kPeopleModelPath = QStringLiteral(":/images/glb/people.glb");

// The fragment stages open with a default float precision for OpenGL ES.
#define EMAP_FRAGMENT_HEAD "#ifdef GL_ES\nprecision mediump float;\n#endif\n"

// The normal is passed on untransformed because the floor is drawn without a model matrix: its
// vertices are already in world space.
const char* const kFloorVertex = R"(attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_texcoord;
uniform mat4 u_mvp;
varying vec3 v_normal;
varying vec2 v_texcoord;
void main() {
    v_normal = a_normal;
    v_texcoord = a_texcoord;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";
// Light changes the texture's brightness only between 0.75 and 1. An upward normal gives 0.75 +
// 0.25 * 0.94, about 0.985. The alpha fades out over the outer 2 % of each side, so at
// v_texcoord.x = 0.01 it is halved.
const char* const kFloorFragment = EMAP_FRAGMENT_HEAD R"(uniform sampler2D u_texture;
varying vec3 v_normal;
varying vec2 v_texcoord;
void main() {
    vec4 texel = texture2D(u_texture, v_texcoord);
    vec3 L = normalize(vec3(0.3, 1.0, 0.2));
    float diffuse = max(dot(normalize(v_normal), L), 0.0);
    float fade = smoothstep(0.0, 0.02, v_texcoord.x) * smoothstep(0.0, 0.02, 1.0 - v_texcoord.x)
               * smoothstep(0.0, 0.02, v_texcoord.y) * smoothstep(0.0, 0.02, 1.0 - v_texcoord.y);
    gl_FragColor = vec4(texel.rgb * (0.75 + 0.25 * diffuse), texel.a * fade);
}
)";
// The matrix is assembled from columns because GLSL ES 1.00 has no mat3(mat4) constructor. Using
// it directly on normals is right as long as model matrices contain just rotation, translation and
// uniform scale; a non-uniform scale would need the inverse transpose.
const char* const kModelVertex = R"(attribute vec3 a_position;
attribute vec3 a_normal;
uniform mat4 u_mvp;
uniform mat4 u_model;
varying vec3 v_normal;
varying vec3 v_world;
void main() {
    mat3 upper = mat3(u_model[0].xyz, u_model[1].xyz, u_model[2].xyz);
    v_normal = upper * a_normal;
    v_world = (u_model * vec4(a_position, 1.0)).xyz;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";
const char* const kModelFragment = EMAP_FRAGMENT_HEAD R"(uniform vec3 u_baseColor;
uniform vec3 u_cameraPos;
uniform float u_highlighted;
uniform float u_alpha;
varying vec3 v_normal;
varying vec3 v_world;
void main() {
    vec3 L = normalize(vec3(0.3, 1.0, 0.2));
    vec3 N = normalize(v_normal);
    vec3 V = normalize(u_cameraPos - v_world);
    vec3 H = normalize(L + V);
    vec3 colour = u_baseColor * (0.3 + 0.8 * max(dot(N, L), 0.0)) + 0.3 * pow(max(dot(N, H), 0.0), 32.0);
    colour = mix(colour, vec3(0.0, 0.533, 1.0), u_highlighted * 0.3);
    gl_FragColor = vec4(colour, u_alpha);
}
)";
// Serves the zones, with 12-byte vertices, and the heading cylinder, with 24-byte ones. Both have
// the position at offset 0 and location 0.
const char* const kLineVertex = R"(attribute vec3 a_position;
attribute vec3 a_normal;
uniform mat4 u_mvp;
void main() {
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";
const char* const kLineFragment = EMAP_FRAGMENT_HEAD R"(uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";
const char* const kShadowVertex = R"(attribute vec3 a_position;
attribute float a_alpha;
uniform mat4 u_mvp;
varying float v_alpha;
void main() {
    v_alpha = a_alpha;
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";
const char* const kShadowFragment = EMAP_FRAGMENT_HEAD R"(uniform vec4 u_color;
varying float v_alpha;
void main() {
    gl_FragColor = vec4(u_color.rgb, v_alpha * u_color.a);
}
)";

// The mutex guards both maps; every function that touches them holds it for the whole access.
struct Overrides {
    QMutex mutex;
    QHash<QString, QByteArray> shaders; // "program/stage"
    QHash<QString, QString> modelPaths;
};

Overrides& overrides()
{
    // Built on first use, and C++ makes that initialization thread-safe, so the mutex exists
    // before two threads can compete for it.
    static Overrides o;
    return o;
}

QByteArray shaderSource(const char* program, const char* stage, const char* fallback)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    const auto it = o.shaders.constFind(QLatin1String(program) + QLatin1Char('/') + QLatin1String(stage));
    // The returned array is constructed before the lock is released, so clearing the overrides
    // from another thread cannot pull it away.
    return it != o.shaders.constEnd() ? *it : QByteArray(fallback);
}

QString modelPath(const QString& key, const QString& path)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    return o.modelPaths.value(key, path);
}

// v & (v - 1) clears the lowest set bit: 256 gives 0, while 640 leaves 512. Zero and negative
// sizes are rejected first.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

QMatrix4x4 toQt(const EmapMat4& m)
{
    return QMatrix4x4(m.data()).transposed(); // QMatrix4x4(const float*) reads row by row
}

EmapMat4 place(float x, float y, float z) { return translation(x, y, z); }

} // namespace

EmapSceneRenderer::EmapSceneRenderer() = default;

// After a cleanup() with a current context nothing is left to delete here. Without one the models
// are still in the map and are freed now.
EmapSceneRenderer::~EmapSceneRenderer()
{
    qDeleteAll(m_models);
    delete m_mapTexture;
}

// The key must match what buildProgram() asks for, such as "floor/vertex" or "shadow/fragment". It
// is read while a program is being built, so a program already linked keeps its old source.
void EmapSceneRenderer::overrideShaderSource(const QString& program, const QString& stage, const QByteArray& source)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.shaders.insert(program + QLatin1Char('/') + stage, source);
}

// Read when initialize() loads the models, with "people" as the key of the marker model. A model
// that is already loaded is not replaced.
void EmapSceneRenderer::overrideModelPath(const QString& key, const QString& path)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.modelPaths.insert(key, path);
}

void EmapSceneRenderer::clearOverrides()
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.shaders.clear();
    o.modelPaths.clear();
}

// An icon's eventModelKey has to equal one of these keys to find its model, since they serve as
// the keys in m_models and as file names under events/.
const QStringList& EmapSceneRenderer::eventModelKeys()
{
    static const QStringList keys = {
        "evt_motion",         "evt_alarm",       "evt_cross",         "evt_audio",          "evt_tampering",
        "evt_pir",            "evt_autotracking", "evt_intrusion",    "evt_temperature",    "evt_people_counting",
        "evt_vehicle_license_plate", "evt_abandoned_object", "evt_miss_object", "evt_human", "evt_vehicle",
        "evt_departure",      "evt_wrong_way",   "evt_loitering",
    };
    return keys;
}

// Compiles both stages, fixes the attribute locations and links, stopping at the first failure
// with the program's log in the warning.
bool EmapSceneRenderer::buildProgram(QOpenGLShaderProgram& program, const char* name, const char* vertex,
                                     const char* fragment, const QList<QPair<int, const char*>>& attributes)
{
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, shaderSource(name, "vertex", vertex))) {
        qWarning().noquote() << QStringLiteral("EmapSceneRenderer: %1 vertex shader failed:").arg(QLatin1String(name))
                             << program.log();
        return false;
    }
    if (!program.addShaderFromSourceCode(QOpenGLShader::Fragment, shaderSource(name, "fragment", fragment))) {
        qWarning().noquote() << QStringLiteral("EmapSceneRenderer: %1 fragment shader failed:").arg(QLatin1String(name))
                             << program.log();
        return false;
    }
    // Locations take effect only at link time, so this has to come before link(). Otherwise the
    // linker picks its own numbers and the fixed 0, 1 and 2 used by the draw methods may feed the
    // wrong attributes.
    for (const auto& [location, attribute] : attributes)
        program.bindAttributeLocation(attribute, location);
    if (!program.link()) {
        qWarning().noquote() << QStringLiteral("EmapSceneRenderer: %1 shader link failed:").arg(QLatin1String(name))
                             << program.log();
        return false;
    }
    return true;
}

void EmapSceneRenderer::initialize()
{
    // A failed shader build is remembered as well, so repeated calls return at once instead of
    // compiling and logging again.
    if (m_initialized || m_initFailed)
        return;
    // Resolves the GL functions for the current context and must precede every gl call made
    // through this class.
    initializeOpenGLFunctions();
    // Adding a shader appends to a program, so leftovers from an earlier attempt would end up
    // linked beside the new stages.
    for (QOpenGLShaderProgram* p : {&m_floorProgram, &m_modelProgram, &m_lineProgram, &m_shadowProgram})
        p->removeAllShaders();
    // a_alpha sits at location 2 and the cylinder's normal at 1; drawHighlights() and draw() pass
    // these same numbers to drawMeshPerIcon().
    const bool built =
        buildProgram(m_floorProgram, "floor", kFloorVertex, kFloorFragment,
                     {{0, "a_position"}, {1, "a_normal"}, {2, "a_texcoord"}}) &&
        buildProgram(m_modelProgram, "model", kModelVertex, kModelFragment, {{0, "a_position"}, {1, "a_normal"}}) &&
        buildProgram(m_lineProgram, "line", kLineVertex, kLineFragment, {{0, "a_position"}, {1, "a_normal"}}) &&
        buildProgram(m_shadowProgram, "shadow", kShadowVertex, kShadowFragment, {{0, "a_position"}, {2, "a_alpha"}});
    if (!built) {
        qWarning() << "EmapSceneRenderer: shader initialization failed — 3D e-map will not be available";
        m_initFailed = true;
        return;
    }

    m_floorMesh.buildFloor(m_mapWidth, m_mapHeight);
    m_headingMesh.buildCylinder(0.01f, 0.15f);
    m_shadowMesh.buildDisc(0.08f);
    // The flat layers are stacked to avoid depth fighting: the shadow at 0.001, zones at 0.003 and
    // this wedge at 0.006 above the floor.
    m_wedgeMesh.buildWedge(0.6f, 0.006f, 60.0f);

    // A model that fails to load is logged and skipped, and initialization goes on. Its key stays
    // out of m_models, so resolveModel() falls back to another model for it.
    auto loadModel = [this](const QString& key, const QString& pattern) {
        if (m_models.contains(key))
            return;
        const QString path = modelPath(key, pattern.arg(key));
        auto* model = new EmapGLTFModel;
        if (!EmapGLTFLoader::loadGLB(this, path, *model)) {
            qWarning().noquote() << "EmapSceneRenderer: failed to load" << path << "for key" << key;
            EmapGLTFLoader::releaseModel(*model);
            delete model;
            return;
        }
        m_models.insert(key, model);
    };
    for (const char* key : kBaseModelKeys)
        loadModel(QLatin1String(key), QStringLiteral(":/images/glb/%1.glb"));
    for (const QString& key : eventModelKeys())
        loadModel(key, QStringLiteral(":/images/glb/events/%1.glb"));
    // Kept apart from m_models. If it fails, draw() finds m_peopleModel.loaded unset and leaves
    // out the markers, while icons are still drawn.
    if (!EmapGLTFLoader::loadGLB(this, modelPath(QStringLiteral("people"), kPeopleModelPath), m_peopleModel))
        qWarning() << "EmapSceneRenderer: failed to load people.glb";

    // Time base for the pulsing of alarm icons in drawIcons().
    m_clock.start();
    m_initialized = true;
}

void EmapSceneRenderer::cleanup()
{
    if (!m_initialized)
        return;
    // GL objects can be released only with a context current. Without one, the models stay in
    // m_models.
    if (QOpenGLContext::currentContext()) {
        for (EmapMesh* mesh : {&m_floorMesh, &m_headingMesh, &m_shadowMesh, &m_wedgeMesh})
            mesh->destroy();
        for (EmapGLTFModel* model : std::as_const(m_models)) {
            // The model's GL resources go first, while the context is current, and then the object
            // that holds them.
            EmapGLTFLoader::releaseModel(*model);
            delete model;
        }
        m_models.clear();
        EmapGLTFLoader::releaseModel(m_peopleModel);
        destroyZoneBuffers();
        for (QOpenGLShaderProgram* p : {&m_floorProgram, &m_modelProgram, &m_lineProgram, &m_shadowProgram})
            p->removeAllShaders();
        if (m_mapTexture)
            m_mapTexture->destroy();
        delete m_mapTexture;
    } else {
        qWarning() << "EmapSceneRenderer::cleanup: no current GL context, skipping GL resource release";
    }
    // Lets initialize() run again later, and until then makes draw() return at once.
    m_initialized = false;
    m_mapTexture = nullptr;
}

// Before initialize() this just stores the size for the first floor build. Afterwards it replaces
// GL buffers, so the context must be current. Icons and markers read the size at every draw and
// move with it.
void EmapSceneRenderer::setMapSize(float width, float height)
{
    m_mapWidth = width;
    m_mapHeight = height;
    if (m_initialized)
        m_floorMesh.buildFloor(width, height);
}

// Needs no context, since the upload waits for the next draw(). A null image removes the texture,
// and the floor is then not drawn.
void EmapSceneRenderer::setMapImage(const QImage& image)
{
    m_mapImage = image;
    m_textureDirty = true;
}

// The points are fractions of the map; draw() turns them into buffers in world units when it next
// has zones to show.
void EmapSceneRenderer::setZones(const QList<EmapZone>& zones)
{
    m_zones = zones;
    m_zonesDirty = true;
}

void EmapSceneRenderer::uploadTexture()
{
    if (m_mapTexture) {
        m_mapTexture->destroy();
        delete m_mapTexture;
        m_mapTexture = nullptr;
    }
    if (!m_mapImage.isNull()) {
        // OpenGL takes the first row of the data as v = 0 while QImage starts with the top row, so
        // the image is flipped vertically to match the floor's texture coordinates.
        const QImage flipped = m_mapImage.mirrored(false, true);
        const bool pot = isPowerOfTwo(flipped.width()) && isPowerOfTwo(flipped.height());
        const bool es = QOpenGLContext::currentContext()->isOpenGLES();
        // OpenGL ES 2.0 cannot mipmap textures whose sides are not powers of two. A 1024 x 512 map
        // gets mipmaps everywhere, a 1000 x 600 map only on desktop OpenGL.
        const bool mipmaps = pot || !es;
        if (!mipmaps)
            qDebug("EmapSceneRenderer: NPOT map texture (%dx%d) on OpenGL ES — disabling mipmaps", flipped.width(),
                   flipped.height());
        m_mapTexture = new QOpenGLTexture(QOpenGLTexture::Target2D);
        m_mapTexture->setAutoMipMapGenerationEnabled(mipmaps);
        m_mapTexture->setData(flipped, mipmaps ? QOpenGLTexture::GenerateMipMaps : QOpenGLTexture::DontGenerateMipMaps);
        // The filter must agree with the choice above: a mipmap filter on a texture without
        // mipmaps makes it incomplete, and it would sample as black.
        m_mapTexture->setMinificationFilter(mipmaps ? QOpenGLTexture::LinearMipMapLinear : QOpenGLTexture::Linear);
        m_mapTexture->setMagnificationFilter(QOpenGLTexture::Linear);
        // Also required by OpenGL ES 2.0 for sizes that are not powers of two.
        m_mapTexture->setWrapMode(QOpenGLTexture::ClampToEdge);
    }
    // Drops the renderer's hold on the pixels once they are uploaded. The flag must be cleared
    // too, or the next draw would see a null image and delete the texture.
    m_mapImage = QImage();
    m_textureDirty = false;
}

void EmapSceneRenderer::destroyZoneBuffers()
{
    for (auto& z : m_zoneBuffers) {
        // Checked one by one because an open line has no fill buffer and creating either buffer
        // can fail.
        if (z->outline.isCreated())
            z->outline.destroy();
        if (z->fill.isCreated())
            z->fill.destroy();
    }
    m_zoneBuffers.clear();
}

// Bakes zone positions into world-space buffers, so drawing them needs no model matrix. Zones with
// fewer than two points are left out.
void EmapSceneRenderer::rebuildZoneBuffers()
{
    destroyZoneBuffers();
    constexpr float kZoneHeight = 0.003f;
    for (const EmapZone& zone : std::as_const(m_zones)) {
        const int n = int(zone.points.size());
        if (n < 2)
            continue;
        auto record = std::make_unique<EmapZoneBuffers>();
        std::vector<float> outline;
        outline.reserve(std::size_t(n) * 3);
        float cx = 0, cz = 0;
        for (const QPointF& p : zone.points) {
            // Maps 0..1 onto a map centred on the origin: with a width of 20, 0.25 becomes -5 and
            // 0.5 becomes 0.
            const float x = float((p.x() - 0.5) * m_mapWidth);
            const float z = float((p.y() - 0.5) * m_mapHeight);
            outline.insert(outline.end(), {x, kZoneHeight, z});
            cx += x;
            cz += z;
        }
        if (record->outline.create()) {
            record->outline.bind();
            record->outline.setUsagePattern(QOpenGLBuffer::StaticDraw);
            record->outline.allocate(outline.data(), int(outline.size() * sizeof(float)));
            record->outline.release();
            // Set only once the buffer exists, because drawZones() uses the count to decide
            // whether to draw the record.
            record->outlineCount = n;
        }
        if (zone.isArea && n > 2) {
            // Turns the sums into the mean of the corners, which becomes the shared tip of the
            // fill triangles.
            cx /= float(n);
            cz /= float(n);
            std::vector<float> fill;
            fill.reserve(std::size_t(n) * 9);
            for (int i = 0; i < n; ++i) {
                // Wraps round so that the last triangle closes the shape: with four corners, i = 3
                // pairs with j = 0. A square thus gives 4 triangles, 12 vertices and 36 floats.
                const int j = (i + 1) % n;
                fill.insert(fill.end(), {cx, kZoneHeight, cz, outline[i * 3], kZoneHeight, outline[i * 3 + 2],
                                         outline[j * 3], kZoneHeight, outline[j * 3 + 2]});
            }
            if (record->fill.create()) {
                record->fill.bind();
                record->fill.setUsagePattern(QOpenGLBuffer::StaticDraw);
                record->fill.allocate(fill.data(), int(fill.size() * sizeof(float)));
                record->fill.release();
                record->fillCount = 3 * n;
            }
        }
        record->isArea = zone.isArea;
        record->colour = zone.colour;
        m_zoneBuffers.push_back(std::move(record));
    }
}

// Converts the icon's 0..1 map position to world units, with (0.5, 0.5) at the origin. On a map 20
// wide, baseX 0.75 gives x = 5.
EmapMat4 EmapSceneRenderer::iconFloor(const EmapIconState& icon, float height) const
{
    return place((icon.baseX - 0.5f) * m_mapWidth, height, (icon.baseY - 0.5f) * m_mapHeight);
}

// A shadow of alpha 0.3 over an opaque floor leaves 0.3 + 1 * 0.7 = 1. With GL_SRC_ALPHA as the
// alpha factor too, it would drop to 0.09 + 0.7 = 0.79.
void EmapSceneRenderer::blendOver()
{
    // Colour blends by source alpha; the framebuffer's alpha only grows, so
    // the finished frame stays opaque where the scene drew: Qt Quick blends
    // the item's texture over what lies behind it, which would otherwise show
    // through every translucent zone, shadow and marker.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The offset counts bytes into the vertex buffer bound at the time of the call, so that buffer
// must be bound first. Callers disable the array again after drawing.
void EmapSceneRenderer::bindAttribute(int location, int components, int stride, int offset)
{
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(std::uintptr_t(offset)));
}

// Tries the event model while the icon is in alarm, then the icon's own model, then "camera". The
// result is null when none of them is loaded, and drawIcons() then skips the icon.
const EmapGLTFModel* EmapSceneRenderer::resolveModel(const EmapIconState& icon) const
{
    auto loaded = [this](const QString& key) -> const EmapGLTFModel* {
        const EmapGLTFModel* m = m_models.value(key, nullptr);
        return m && m->loaded ? m : nullptr;
    };
    if (icon.alarm && !icon.eventModelKey.isEmpty())
        if (const EmapGLTFModel* m = loaded(icon.eventModelKey))
            return m;
    if (const EmapGLTFModel* m = loaded(icon.modelKey))
        return m;
    return loaded(QStringLiteral("camera"));
}

// Expects m_modelProgram to be bound with its matrices already set; it supplies just the base
// colour of each primitive.
void EmapSceneRenderer::drawModelPrimitives(const EmapGLTFModel& model)
{
    for (const auto& p : model.primitives) {
        if (!p || !p->ready)
            continue;
        m_modelProgram.setUniformValue("u_baseColor", p->baseColor[0], p->baseColor[1], p->baseColor[2]);
        // Binding is a non-const call in Qt. The cast is there for that alone and the buffer
        // contents are not changed.
        const_cast<QOpenGLBuffer&>(p->vertexBuffer).bind();
        const_cast<QOpenGLBuffer&>(p->indexBuffer).bind();
        // Vertices are 32 bytes apart, with the position at 0 and the normal at 12; the last 8
        // bytes are not used by the model shader.
        bindAttribute(0, 3, 32, 0);
        bindAttribute(1, 3, 32, 12);
        // The index type comes from the primitive, unlike the generated meshes, whose indices are
        // 16-bit. The null pointer means the start of the bound index buffer.
        glDrawElements(GL_TRIANGLES, p->indexCount, GLenum(p->indexType), nullptr);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        const_cast<QOpenGLBuffer&>(p->indexBuffer).release();
        const_cast<QOpenGLBuffer&>(p->vertexBuffer).release();
    }
}

void EmapSceneRenderer::drawZones(const EmapMat4& viewProjection)
{
    m_lineProgram.bind();
    m_lineProgram.setUniformValue("u_mvp", toQt(viewProjection));
    for (auto& z : m_zoneBuffers) {
        if (z->outlineCount <= 1)
            continue;
        if (z->isArea && z->fillCount > 0 && z->fill.isCreated()) {
            // The fill has a fixed alpha of 0.1, while the outline below uses the zone's own. The
            // fill goes first so the outline is painted over it at the same height.
            m_lineProgram.setUniformValue("u_color", z->colour[0], z->colour[1], z->colour[2], 0.1f);
            z->fill.bind();
            bindAttribute(0, 3, 12, 0);
            glDrawArrays(GL_TRIANGLES, 0, z->fillCount);
            glDisableVertexAttribArray(0);
            z->fill.release();
        }
        m_lineProgram.setUniformValue("u_color", z->colour[0], z->colour[1], z->colour[2], z->colour[3]);
        z->outline.bind();
        bindAttribute(0, 3, 12, 0);
        // Widths above 1 depend on the driver, which may clamp them. The width is put back to 1
        // because it is context state.
        glLineWidth(2.0f);
        // A loop joins the last corner of an area to the first; a strip leaves a line zone open.
        glDrawArrays(z->isArea ? GL_LINE_LOOP : GL_LINE_STRIP, 0, z->outlineCount);
        glLineWidth(1.0f);
        glDisableVertexAttribArray(0);
        z->outline.release();
    }
    m_lineProgram.release();
}

void EmapSceneRenderer::drawIcons(const EmapMat4& viewProjection)
{
    const EmapVec3 eye = eyePosition(*m_camera);
    const float t = float(m_clock.elapsed()) / 1000.0f;
    m_modelProgram.bind();
    m_modelProgram.setUniformValue("u_cameraPos", eye[0], eye[1], eye[2]);
    for (const EmapIconState& icon : std::as_const(m_icons)) {
        const EmapGLTFModel* model = resolveModel(icon);
        if (!model)
            continue;
        // Chosen from the icon's keys, not from the model resolveModel() settled on.
        // drawHighlights() picks its key the same way, so both agree on whether an icon has a
        // direction.
        const QString placementKey =
            icon.alarm && !icon.eventModelKey.isEmpty() ? icon.eventModelKey : icon.modelKey;
        const orv::constants::ModelPlacement p = orv::constants::modelPlacement(placementKey);
        EmapMat4 m = iconFloor(icon, 0.0f);
        // rotationY() turns counter-clockwise as seen from above, so subtracting icon.rotation
        // makes growing angles turn the model clockwise on the map.
        if (p.followsIconDirection)
            m = multiply(m, rotationY(p.yawOffset - icon.rotation));
        else if (p.yawOffset != 0.0f)
            m = multiply(m, rotationY(p.yawOffset));
        m = multiply(m, uniformScale(p.scale));
        // Stands the model on the floor. As the rightmost factor the lift acts first, in the
        // model's own units: with boundsMin[1] = -2 and a scale of 0.1 it raises the model by 0.2
        // world units.
        if (icon.modelKey == QLatin1String("camera"))
            m = multiply(m, translation(0.0f, -model->boundsMin[1], 0.0f));
        m_modelProgram.setUniformValue("u_mvp", toQt(multiply(viewProjection, m)));
        m_modelProgram.setUniformValue("u_model", toQt(m));
        m_modelProgram.setUniformValue("u_highlighted", icon.highlight ? 1.0f : 0.0f);
        // Alarm icons pulse between alpha 0.4 and 1.0, starting at 0.7. sin(25 t) repeats about
        // every 0.25 s, or four times a second.
        m_modelProgram.setUniformValue("u_alpha",
                                       icon.alarm ? 0.4f + 0.6f * (0.5f + 0.5f * std::sin(25.0f * t)) : 1.0f);
        drawModelPrimitives(*model);
    }
    m_modelProgram.release();
}

void EmapSceneRenderer::drawMarkers(const EmapMat4& viewProjection)
{
    const EmapVec3 eye = eyePosition(*m_camera);
    m_modelProgram.bind();
    m_modelProgram.setUniformValue("u_cameraPos", eye[0], eye[1], eye[2]);
    // Uniform values stay in the program, so the last icon's highlight would otherwise tint the
    // markers.
    m_modelProgram.setUniformValue("u_highlighted", 0.0f);
    for (const EmapMarker& marker : std::as_const(m_markers)) {
        // The lift lies outside the scale here and is therefore multiplied by 0.1 itself:
        // boundsMin[1] = -0.5 places the model at y = 0.05, with its lowest point on the floor.
        const EmapMat4 m =
            multiply(place((marker.x - 0.5f) * m_mapWidth, -0.1f * m_peopleModel.boundsMin[1], (marker.y - 0.5f) * m_mapHeight),
                     uniformScale(0.1f));
        m_modelProgram.setUniformValue("u_mvp", toQt(multiply(viewProjection, m)));
        m_modelProgram.setUniformValue("u_model", toQt(m));
        m_modelProgram.setUniformValue("u_alpha", marker.opacity);
        drawModelPrimitives(m_peopleModel);
    }
    m_modelProgram.release();
}

// Binds the program, colour and mesh once and then changes just the matrix from icon to icon. The
// second attribute starts at byte 12, right after the position: one float of alpha or three of
// normal.
void EmapSceneRenderer::drawMeshPerIcon(QOpenGLShaderProgram& program, EmapMesh& mesh, const std::array<float, 4>& colour,
                                        int stride, int secondLocation, int secondComponents,
                                        const std::function<bool(const EmapIconState&, EmapMat4&)>& placeIcon,
                                        const EmapMat4& viewProjection)
{
    program.bind();
    program.setUniformValue("u_color", colour[0], colour[1], colour[2], colour[3]);
    mesh.vertexBuffer.bind();
    mesh.indexBuffer.bind();
    bindAttribute(0, 3, stride, 0);
    bindAttribute(secondLocation, secondComponents, stride, 12);
    for (const EmapIconState& icon : std::as_const(m_icons)) {
        // Not initialized here, so placeIcon must fill it whenever it returns true; returning
        // false skips the icon.
        EmapMat4 model;
        if (!placeIcon(icon, model))
            continue;
        program.setUniformValue("u_mvp", toQt(multiply(viewProjection, model)));
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(GLuint(secondLocation));
    mesh.indexBuffer.release();
    mesh.vertexBuffer.release();
    program.release();
}

void EmapSceneRenderer::drawHighlights(const EmapMat4& viewProjection)
{
    auto rotatableHighlight = [](const EmapIconState& icon) {
        const QString key = icon.alarm && !icon.eventModelKey.isEmpty() ? icon.eventModelKey : icon.modelKey;
        return icon.highlight && orv::constants::modelPlacement(key).followsIconDirection;
    };
    // Spares the wedge pass its setup when nothing is highlighted. Whether a highlighted icon gets
    // a wedge is still decided for each icon by rotatableHighlight.
    const bool anyHighlight =
        std::any_of(m_icons.cbegin(), m_icons.cend(), [](const EmapIconState& i) { return i.highlight; });
    glEnable(GL_BLEND);
    blendOver();
    // The wedge writes no depth; if it did, it would hide the lower half of the heading cylinder,
    // whose axis lies at the same height of 0.006.
    glDepthMask(GL_FALSE);
    if (m_wedgeMesh.ready && anyHighlight)
        drawMeshPerIcon(m_shadowProgram, m_wedgeMesh, {80.0f / 255.0f, 112.0f / 255.0f, 149.0f / 255.0f, 0.55f},
                        emapmeshdata::kAlphaStride, 2, 1,
                        [&](const EmapIconState& icon, EmapMat4& m) {
                            // The wedge opens around +x, so an icon with rotation 0 looks to the
                            // right of the map, and the minus sign makes larger angles turn
                            // clockwise.
                            m = multiply(iconFloor(icon, 0.0f), rotationY(-icon.rotation));
                            return rotatableHighlight(icon);
                        },
                        viewProjection);
    glDepthMask(GL_TRUE);
    if (m_headingMesh.ready && !m_icons.isEmpty())
        drawMeshPerIcon(m_lineProgram, m_headingMesh, {0.0f, 0.533f, 1.0f, 0.7f}, emapmeshdata::kCylinderStride, 1, 3,
                        [&](const EmapIconState& icon, EmapMat4& m) {
                            // The cylinder runs along -z; the extra -90 degrees brings it onto +x,
                            // so it points down the middle of the wedge.
                            m = multiply(iconFloor(icon, 0.006f), rotationY(-90.0f - icon.rotation));
                            return rotatableHighlight(icon);
                        },
                        viewProjection);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// Needs a camera and a positive size, which also keeps the aspect ratio from dividing by zero. The
// context must be current, as pending texture and zone uploads happen here.
void EmapSceneRenderer::draw(int width, int height)
{
    if (!m_initialized || !m_camera || width <= 0 || height <= 0)
        return;
    if (m_textureDirty)
        uploadTexture();
    const EmapMat4 viewProjection =
        multiply(projectionMatrix(m_camera->fieldOfView, float(width) / float(height)), viewMatrix(*m_camera));

    // The state is set in full on every frame instead of relying on what was left in the context;
    // drawHighlights(), for one, ends with the depth test off. The masks and the scissor test must
    // be set before glClear(), because they limit what it clears.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.157f, 0.161f, 0.173f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);

    if (m_floorMesh.ready && m_mapTexture) {
        m_floorProgram.bind();
        m_floorProgram.setUniformValue("u_mvp", toQt(viewProjection));
        // The sampler's 0 is the texture unit, matching GL_TEXTURE0 and bind(0) below.
        m_floorProgram.setUniformValue("u_texture", 0);
        glActiveTexture(GL_TEXTURE0);
        m_mapTexture->bind(0);
        m_floorMesh.vertexBuffer.bind();
        m_floorMesh.indexBuffer.bind();
        bindAttribute(0, 3, emapmeshdata::kFloorStride, 0);
        bindAttribute(1, 3, emapmeshdata::kFloorStride, 12);
        bindAttribute(2, 2, emapmeshdata::kFloorStride, 24);
        glEnable(GL_BLEND);
        blendOver();
        glDrawElements(GL_TRIANGLES, m_floorMesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
        glDisable(GL_BLEND);
        // Later passes use fewer attributes, and one left enabled would still refer to the floor's
        // buffer.
        for (GLuint a : {0u, 1u, 2u})
            glDisableVertexAttribArray(a);
        m_floorMesh.indexBuffer.release();
        m_floorMesh.vertexBuffer.release();
        m_mapTexture->release(0);
        m_floorProgram.release();
    }

    if (!m_zones.isEmpty()) {
        if (m_zonesDirty) {
            rebuildZoneBuffers();
            m_zonesDirty = false;
        }
        glEnable(GL_BLEND);
        blendOver();
        // Zones are tested against depth but do not write it, so the shadows drawn next, which lie
        // lower, still show through them.
        glDepthMask(GL_FALSE);
        drawZones(viewProjection);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    if (m_shadowMesh.ready && !m_icons.isEmpty()) {
        glEnable(GL_BLEND);
        blendOver();
        glDepthMask(GL_FALSE);
        drawMeshPerIcon(m_shadowProgram, m_shadowMesh, {0.0f, 0.0f, 0.0f, 1.0f}, emapmeshdata::kAlphaStride, 2, 1,
                        [&](const EmapIconState& icon, EmapMat4& m) {
                            m = iconFloor(icon, 0.0f);
                            // Every icon casts a shadow, highlighted or not.
                            return true;
                        },
                        viewProjection);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // Models write depth, so they cover each other and the markers correctly by distance. Blending
    // is on for the changing alpha of alarm icons.
    if (!m_models.isEmpty() && !m_icons.isEmpty()) {
        glEnable(GL_BLEND);
        blendOver();
        drawIcons(viewProjection);
        glDisable(GL_BLEND);
    }

    if (m_peopleModel.loaded && !m_markers.isEmpty()) {
        glEnable(GL_BLEND);
        blendOver();
        drawMarkers(viewProjection);
        glDisable(GL_BLEND);
    }

    // Called even when nothing is highlighted, since it also leaves blending and the depth test
    // off at the end of the frame.
    drawHighlights(viewProjection);
}
