// The e-map's GL pieces on Mesa under a private Xvfb: the glTF loader on the
// program's models and on GLBs written here (node trees, index widths,
// attributes, materials, hostile files), and the generated meshes' buffers.
// ORV_EMAP_GL=es runs the same cases on an OpenGL ES context (EGL).

#include "emap/emapgltfloader.h"
#include "emap/emapmesh.h"
#include "emap_glbwriter.h"
#include "clienttestsupport.h"
#include "emap_gltestsupport.h"
#include "emap/emapscenerenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

using emaptest::GlbWriter;

// Why the GL tests cannot run; main fills it before the tests start, and SetUp prints it when
// there is no context.
QString g_skip;
// Borrowed from the owners in main and null unless a context of the wanted kind was made; SetUp
// takes null as the sign to skip.
QOpenGLContext* g_context = nullptr;
QOffscreenSurface* g_surface = nullptr;

// Makes the shared context current around each test and releases the test's model. Helpers read GL
// buffers back, so the tests check what was uploaded and not an intermediate copy.
class EmapGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_context)
            GTEST_SKIP() << g_skip.toStdString();
        ASSERT_TRUE(g_context->makeCurrent(g_surface));
        f = g_context->functions();
    }
    void TearDown() override
    {
        // Must come before doneCurrent, as deleting GL buffers needs a current context. GoogleTest
        // runs TearDown after a skipped SetUp too, hence the null check on the context below.
        EmapGLTFLoader::releaseModel(model);
        if (g_context)
            g_context->doneCurrent();
    }

    // The vertex records of a primitive, read back from its buffer.
    std::vector<float> vertices(const EmapGLTFPrimitive& p, int count)
    {
        // Eight floats a vertex: position at 0, normal at 3, texture coordinate at 6. Value k of
        // vertex i is therefore at i * 8 + k, the form the tests index with.
        std::vector<float> out(std::size_t(count) * 8);
        // The cast is needed because binding and reading are non-const in QOpenGLBuffer; the
        // contents stay as they are.
        readBuffer(const_cast<QOpenGLBuffer&>(p.vertexBuffer), out.data(), int(out.size() * sizeof(float)));
        return out;
    }

    // A failed ASSERT leaves this helper but not the calling test, which then goes on with
    // whatever its output array held before.
    void readBuffer(QOpenGLBuffer& buffer, void* out, int bytes)
    {
        buffer.bind();
        // QOpenGLBuffer::read relies on a desktop GL call that OpenGL ES lacks, so there the
        // buffer is mapped for reading instead. Mapping works on the bound target, so the buffer
        // stays bound until the copy is done.
        if (!g_context->isOpenGLES()) {
            ASSERT_TRUE(buffer.read(0, out, bytes));
        } else {
            auto* ef = g_context->extraFunctions();
            const GLenum target = buffer.type();
            void* mapped = ef->glMapBufferRange(target, 0, bytes, GL_MAP_READ_BIT);
            ASSERT_NE(mapped, nullptr);
            std::memcpy(out, mapped, std::size_t(bytes));
            ef->glUnmapBuffer(target);
        }
        buffer.release();
    }

    // Runs the whole path from serialised bytes through the parser to GL buffers, into the
    // fixture's model; a second load in a test meets what the first one left.
    bool load(const GlbWriter& w) { return EmapGLTFLoader::loadGLBFromData(f, w.glb(), model); }

    // Stops after the parser, so that a test can bend the parsed model and hand it to buildModel
    // directly. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static tinygltf::Model parsed(const GlbWriter& w)
    {
        const QByteArray bytes = w.glb();
        tinygltf::TinyGLTF parser;
        tinygltf::Model gltf;
        std::string err, warn;
        EXPECT_TRUE(parser.LoadBinaryFromMemory(&gltf, &err, &warn,
                                                reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                unsigned(bytes.size())))
            << err;
        return gltf;
    }

    // Belongs to the context, not to the fixture; set in SetUp once the context is current.
    QOpenGLFunctions* f = nullptr;
    EmapGLTFModel model;
};

// One triangle with normals up and a mesh node, ready to bend.
GlbWriter triangle(QJsonObject node = {})
{
    GlbWriter w;
    // The order matters to the tests that patch by number: accessor and buffer view 0 are
    // POSITION, 1 is NORMAL, 2 the indices. Node 0, mesh 0 and scene 0 are the only ones.
    const int pos = w.addFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, 3);
    const int nrm = w.addFloats({0, 1, 0, 0, 1, 0, 0, 1, 0}, 3);
    const int idx = w.addIndices<std::uint16_t>({0, 1, 2});
    w.addMesh({GlbWriter::primitive({{"POSITION", pos}, {"NORMAL", nrm}}, idx)});
    // Added to whatever the caller passed, so a transform can be given without repeating the mesh.
    node["mesh"] = 0;
    w.addScene({w.addNode(node)});
    return w;
}

TEST_F(EmapGl, LandedModelsAllLoad)
{
    QStringList keys = {"camera", "fisheye_camera", "emap", "emap_osm", "view", "missing", "people"};
    for (const char* e : {"motion", "alarm", "cross", "audio", "tampering", "pir", "autotracking", "intrusion",
                          "temperature", "people_counting", "vehicle_license_plate", "abandoned_object",
                          "miss_object", "human", "vehicle", "departure", "wrong_way", "loitering"})
        keys << QStringLiteral("events/evt_") + QLatin1String(e);
    // Seven plain models and 18 event models; a changed list has to be changed here too.
    ASSERT_EQ(keys.size(), 25);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        // A new capture for each model, so a warning is charged to the model that caused it.
        orvtest::LogCapture log(QtWarningMsg);
        EmapGLTFModel m;
        ASSERT_TRUE(EmapGLTFLoader::loadGLB(f, QStringLiteral(":/images/glb/%1.glb").arg(key), m));
        EXPECT_TRUE(m.loaded);
        ASSERT_EQ(m.primitives.size(), 1u);
        const EmapGLTFPrimitive& p = *m.primitives.front();
        EXPECT_TRUE(p.ready);
        EXPECT_EQ(p.indexType, 5123u);
        EXPECT_GT(p.indexCount, 0);
        // The compared value is the loader's colour for a primitive without a usable material, so
        // equality would mean the file's material was not applied.
        EXPECT_NE(p.baseColor, (std::array<float, 3>{0.8f, 0.8f, 0.8f})) << "each model carries its own colour";
        // Strictly less on each axis: the box has been filled from vertices and no model is flat.
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(m.boundsMin[i], m.boundsMax[i]);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        // This model is local, so TearDown does not release it.
        EmapGLTFLoader::releaseModel(m);
    }
}

TEST_F(EmapGl, FileAndResourceFailures)
{
    orvtest::LogCapture log(QtWarningMsg);
    EXPECT_FALSE(EmapGLTFLoader::loadGLB(f, QStringLiteral(":/images/glb/nothing.glb"), model));
    EXPECT_TRUE(log.count("EmapGLTFLoader: cannot open resource \":/images/glb/nothing.glb\"") > 0);
    // Paths beginning with a colon are opened as Qt resources and get their own message; other
    // paths go to the parser, whose error text follows the dash.
    EXPECT_FALSE(EmapGLTFLoader::loadGLB(f, QStringLiteral("/nonexistent/x.glb"), model));
    EXPECT_TRUE(log.count("EmapGLTFLoader: failed to load \"/nonexistent/x.glb\" -") > 0);
    EXPECT_FALSE(EmapGLTFLoader::loadGLBFromData(f, QByteArray(), model));
    EXPECT_TRUE(log.count("EmapGLTFLoader::loadGLBFromData: empty data") > 0);
    EXPECT_FALSE(EmapGLTFLoader::loadGLBFromData(f, QByteArray("not a glb file at all"), model));
    EXPECT_TRUE(log.count("EmapGLTFLoader: failed to parse GLB from memory -") > 0);

    // A file path goes through the parser's own reader.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tri.glb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(triangle().glb());
    // Closing writes out the buffered bytes before the loader opens the file by name.
    file.close();
    EXPECT_TRUE(EmapGLTFLoader::loadGLB(f, file.fileName(), model));
    EXPECT_EQ(model.primitives.size(), 1u);
}

TEST_F(EmapGl, SceneChoice)
{
    GlbWriter unset = triangle();
    unset.defaultScene = -1;
    EXPECT_TRUE(load(unset)) << "no default scene: scene 0";

    orvtest::LogCapture log(QtWarningMsg);
    GlbWriter beyond = triangle();
    // Only scene 0 exists. A wrong scene number is refused, while an unset one falls back to scene
    // 0.
    beyond.defaultScene = 3;
    EXPECT_FALSE(load(beyond));
    EXPECT_TRUE(log.count("EmapGLTFLoader: no scenes in model") > 0);
    // The model still held the triangle of the first load, so being empty here proves the reset.
    EXPECT_TRUE(model.primitives.empty()) << "a refused build leaves the model reset";
    EXPECT_FALSE(model.loaded);

    GlbWriter noMesh = triangle();
    // Root index 0 stays valid but its node has no mesh, which reaches the last check and not the
    // range check.
    noMesh.nodes = QJsonArray{QJsonObject{}};
    EXPECT_FALSE(load(noMesh));
    EXPECT_TRUE(log.count("EmapGLTFLoader: no mesh nodes found") > 0);
}

TEST_F(EmapGl, NestedNodesAndMatrixAgainstTrs)
{
    // Parent: translate (1, 2, 3), scale 2; child: a quarter turn about y
    // (quaternion (0, sin 45, 0, cos 45)) holding the mesh.
    GlbWriter w = triangle();
    // Drops the node and scene of the helper but keeps mesh 0 and its data for the new tree.
    w.nodes = QJsonArray{};
    w.scenes = QJsonArray{};
    const double h = std::sqrt(0.5);
    // Child 1 is the node added next, so the order of these calls fixes the numbers used in
    // children and in the scene.
    w.addNode({{"translation", QJsonArray{1, 2, 3}}, {"scale", QJsonArray{2, 2, 2}}, {"children", QJsonArray{1}}});
    w.addNode({{"rotation", QJsonArray{0, h, 0, h}}, {"mesh", 0}});
    // A node whose 16-value matrix (translate (0, 0, -5)) overrides its TRS.
    w.addNode({{"matrix", QJsonArray{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}},
               {"translation", QJsonArray{100, 100, 100}},
               {"scale", QJsonArray{9, 9, 9}},
               {"mesh", 0}});
    // Node 1 is not a root; it is reached through node 0 and takes on its transform.
    w.addScene({0, 2});
    ASSERT_TRUE(load(w));
    ASSERT_EQ(model.primitives.size(), 2u);
    // Pre-order: the child of node 0 first, then node 2.
    const std::vector<float> a = vertices(*model.primitives[0], 3);
    // (1, 0, 0) turned a quarter about y is (0, 0, -1), scaled 2, moved: (1, 2, 1).
    EXPECT_NEAR(a[8 + 0], 1.0f, 1e-5f);
    EXPECT_NEAR(a[8 + 1], 2.0f, 1e-5f);
    EXPECT_NEAR(a[8 + 2], 1.0f, 1e-5f);
    // (0, 0, 1) becomes (1, 0, 0) x 2 + (1, 2, 3) = (3, 2, 3).
    EXPECT_NEAR(a[16 + 0], 3.0f, 1e-5f);
    EXPECT_NEAR(a[16 + 2], 3.0f, 1e-5f);
    EXPECT_NEAR(a[3 + 1], 1.0f, 1e-5f) << "normals stay unit length under the uniform scale";
    const std::vector<float> b = vertices(*model.primitives[1], 3);
    // The matrix alone moves (1, 0, 0) to (1, 0, -5) and (0, 0, 1) to (0, 0, -4); had the
    // translation or scale been mixed in, these would be far off.
    EXPECT_NEAR(b[8 + 0], 1.0f, 1e-6f);
    EXPECT_NEAR(b[8 + 2], -5.0f, 1e-6f);
    EXPECT_NEAR(b[16 + 2], -4.0f, 1e-6f);
    // Bounds over both instances.
    EXPECT_NEAR(model.boundsMin[2], -5.0f, 1e-5f);
    // The first instance lies at y = 2 with x from 1 to 3, the second at y = 0 with x from 0 to 1,
    // so the largest x and y come from one and the smallest y from the other.
    EXPECT_NEAR(model.boundsMax[0], 3.0f, 1e-5f);
    EXPECT_NEAR(model.boundsMax[1], 2.0f, 1e-5f);
    EXPECT_NEAR(model.boundsMin[1], 0.0f, 1e-5f);
}

TEST_F(EmapGl, NormalsUseTheInverseTranspose)
{
    GlbWriter w;
    const float r = std::sqrt(0.5f);
    const int pos = w.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    const int nrm = w.addFloats({r, r, 0, r, r, 0, r, r, 0}, 3);
    w.addMesh({GlbWriter::primitive({{"POSITION", pos}, {"NORMAL", nrm}})});
    // Stretching x by 2 tells the two rules apart: using the node's matrix itself would give (2,
    // 1, 0) / sqrt 5, with x and y swapped against the expected normal.
    w.addScene({w.addNode({{"scale", QJsonArray{2, 1, 1}}, {"mesh", 0}})});
    ASSERT_TRUE(load(w));
    const std::vector<float> v = vertices(*model.primitives[0], 3);
    // diag(1/2, 1, 1) x (r, r, 0), normalised: (1, 2, 0) / sqrt 5.
    EXPECT_NEAR(v[3], 1 / std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(v[4], 2 / std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(v[5], 0.0f, 1e-6f);
}

TEST_F(EmapGl, GeneratedIndexWidthFollowsVertexCount)
{
    // Without indices the loader numbers the vertices 0 to n - 1. The width switches on the count,
    // not on the highest index: 65536 vertices end at 65535, which would still fit 16 bits, and
    // get 32-bit indices all the same.
    for (int n : {3, 65535, 65536}) {
        GlbWriter w;
        const int pos = w.addFloats(emaptest::flatPositions(n), 3);
        w.addMesh({GlbWriter::primitive({{"POSITION", pos}})});
        w.addScene({w.addNode({{"mesh", 0}})});
        ASSERT_TRUE(load(w)) << n;
        const EmapGLTFPrimitive& p = *model.primitives.front();
        EXPECT_EQ(p.indexCount, n);
        EXPECT_EQ(p.indexType, n < 65536 ? 5123u : 5125u) << n;
        if (n == 65536) {
            std::vector<std::uint32_t> idx(static_cast<std::size_t>(n));
            readBuffer(const_cast<QOpenGLBuffer&>(p.indexBuffer), idx.data(), n * 4);
            // The last value shows that the wide indices were written in full and not cut or
            // restarted.
            EXPECT_EQ(idx[65535], 65535u);
        }
    }
}

TEST_F(EmapGl, ThirtyTwoBitIndicesOnThisContext)
{
    GlbWriter w;
    const int pos = w.addFloats(emaptest::flatPositions(1000), 3);
    std::vector<std::uint32_t> idx(999);
    // Runs from 999 down to 1, so the values lie within the 1000 vertices and differ from what the
    // loader would generate itself.
    for (std::uint32_t i = 0; i < idx.size(); ++i)
        idx[i] = 999 - i;
    const int ix = w.addIndices(idx);
    w.addMesh({GlbWriter::primitive({{"POSITION", pos}}, ix)});
    w.addScene({w.addNode({{"mesh", 0}})});
    ASSERT_TRUE(load(w));
    const EmapGLTFPrimitive& p = *model.primitives.front();
    // The same condition as in planIndices, taken from the live context; 1000 vertices are few
    // enough to narrow, so the load succeeds either way.
    const bool narrow = g_context->isOpenGLES() && !g_context->hasExtension("GL_OES_element_index_uint");
    EXPECT_EQ(p.indexType, narrow ? 5123u : 5125u) << "Mesa's ES 3.x and desktop contexts draw 32-bit indices";
    EXPECT_EQ(p.indexCount, 999);
}

TEST_F(EmapGl, MissingNormalAndTexcoordDefaults)
{
    GlbWriter w;
    const int pos = w.addFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, 3);
    const int tex = w.addFloats({0.25f, 0.5f, 1, 0, 0, 1}, 2);
    // Two primitives share one POSITION accessor, and just the second has texture coordinates, so
    // the defaults and the copied values are seen side by side.
    w.addMesh({GlbWriter::primitive({{"POSITION", pos}}), GlbWriter::primitive({{"POSITION", pos}, {"TEXCOORD_0", tex}})});
    w.addScene({w.addNode({{"mesh", 0}})});
    ASSERT_TRUE(load(w));
    ASSERT_EQ(model.primitives.size(), 2u);
    const std::vector<float> plain = vertices(*model.primitives[0], 3);
    const std::vector<float> textured = vertices(*model.primitives[1], 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plain[i * 8 + 3], 0.0f);
        // A missing normal becomes (0, 1, 0), and missing texture coordinates become (0, 0).
        EXPECT_EQ(plain[i * 8 + 4], 1.0f);
        EXPECT_EQ(plain[i * 8 + 5], 0.0f);
        EXPECT_EQ(plain[i * 8 + 6], 0.0f);
        EXPECT_EQ(plain[i * 8 + 7], 0.0f);
        EXPECT_EQ(textured[i * 8 + 4], 1.0f);
    }
    // Exact comparison works as 0.25 and 0.5 have exact float forms and are copied through; v is
    // not flipped.
    EXPECT_EQ(textured[6], 0.25f);
    EXPECT_EQ(textured[7], 0.5f);
    EXPECT_EQ(textured[8 + 6], 1.0f);
    EXPECT_EQ(textured[16 + 7], 1.0f);
}

TEST_F(EmapGl, MaterialRules)
{
    // On the parsed model: the parser itself fills a short baseColorFactor
    // with its default, so the loader's own rules are reached there.
    struct Case {
        const char* name;
        int material; // index given to the primitive, -1 none
        std::vector<double> factor;
        std::array<float, 3> colour;
    };
    // The file's colour is taken when the material exists and its factor has at least three
    // values. A factor of two values is not used in part: all three channels fall back to 0.8.
    const Case cases[] = {
        {"no material", -1, {0.1, 0.2, 0.3, 1}, {0.8f, 0.8f, 0.8f}},
        {"index out of range", 5, {0.1, 0.2, 0.3, 1}, {0.8f, 0.8f, 0.8f}},
        {"two values", 0, {0.1, 0.2}, {0.8f, 0.8f, 0.8f}},
        {"rgba, alpha unused", 0, {0.1, 0.2, 0.3, 0.5}, {0.1f, 0.2f, 0.3f}},
        {"rgb", 0, {1, 0.5, 0}, {1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each case, so one case's changes do not reach the next.
        tinygltf::Model gltf = parsed(triangle());
        gltf.materials.resize(1);
        gltf.materials[0].pbrMetallicRoughness.baseColorFactor = c.factor;
        gltf.meshes[0].primitives[0].material = c.material;
        ASSERT_TRUE(EmapGLTFLoader::buildModel(f, gltf, model));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(model.primitives.front()->baseColor[i], c.colour[i], 1e-6f);
    }
    // Through the parser: a material of the file gives its colour.
    GlbWriter w = triangle();
    w.addMaterial({0.25, 0.5, 0.75, 1});
    // Qt's JSON getters return copies, so the changed primitive has to be written back through
    // patch to count.
    QJsonObject p = w.meshes[0].toObject()["primitives"].toArray()[0].toObject();
    p["material"] = 0;
    GlbWriter::patch(w.meshes, 0, "primitives", QJsonArray{p});
    ASSERT_TRUE(load(w));
    EXPECT_EQ(model.primitives.front()->baseColor, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
}

// Index faults on the parsed model itself, where the parser's own checks do
// not stand in front of the loader's.
TEST_F(EmapGl, OutOfRangeIndicesRefuseTheModel)
{
    struct Case {
        const char* name;
        // Changes the parsed model in place before buildModel sees it.
        std::function<void(tinygltf::Model&)> bend;
        const char* warning;
    };
    // The triangle has one node, one mesh and three accessors, so child 1 and accessor 3 are the
    // first numbers past the end. The huge count aims at overflow: 2^62 elements of 12 bytes are 3
    // x 2^64, which wraps to 0 in 64 bits, so a bounds check on the plain product would let it
    // through.
    const Case cases[] = {
        {"root node", [](tinygltf::Model& m) { m.scenes[0].nodes = {4}; }, "EmapGLTFLoader: node index out of range: 4"},
        {"negative root", [](tinygltf::Model& m) { m.scenes[0].nodes = {-2}; },
         "EmapGLTFLoader: node index out of range: -2"},
        {"child", [](tinygltf::Model& m) { m.nodes[0].children = {1}; }, "EmapGLTFLoader: node index out of range: 1"},
        {"mesh", [](tinygltf::Model& m) { m.nodes[0].mesh = 3; }, "EmapGLTFLoader: mesh index out of range: 3"},
        {"attribute accessor", [](tinygltf::Model& m) { m.meshes[0].primitives[0].attributes["NORMAL"] = 9; },
         "EmapGLTFLoader: accessor index out of range: 9"},
        {"index accessor", [](tinygltf::Model& m) { m.meshes[0].primitives[0].indices = 3; },
         "EmapGLTFLoader: accessor index out of range: 3"},
        {"self cycle", [](tinygltf::Model& m) { m.nodes[0].children = {0}; }, "EmapGLTFLoader: node cycle through node 0"},
        {"buffer view", [](tinygltf::Model& m) { m.accessors[0].bufferView = 8; },
         "EmapGLTFLoader: POSITION accessor lies outside its buffer - skipping primitive"},
        {"buffer", [](tinygltf::Model& m) { m.bufferViews[0].buffer = 2; },
         "EmapGLTFLoader: POSITION accessor lies outside its buffer - skipping primitive"},
        {"view past the buffer", [](tinygltf::Model& m) { m.bufferViews[2].byteOffset = 1u << 20; },
         "EmapGLTFLoader: index accessor lies outside its buffer - skipping primitive"},
        {"huge count", [](tinygltf::Model& m) { m.accessors[0].count = std::size_t(1) << 62; },
         "EmapGLTFLoader: POSITION accessor lies outside its buffer - skipping primitive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tinygltf::Model gltf = parsed(triangle());
        c.bend(gltf);
        orvtest::LogCapture log(QtWarningMsg);
        // Skipping a primitive is enough for a refusal here, since the triangle has just the one
        // and nothing remains to draw.
        EXPECT_FALSE(EmapGLTFLoader::buildModel(f, gltf, model));
        EXPECT_TRUE(model.primitives.empty());
        EXPECT_TRUE(log.count(c.warning) > 0) << log.lines().join('\n').toStdString();
    }
    // A node shared by two parents is no cycle: two instances.
    tinygltf::Model shared = parsed(triangle());
    // Node 2 is reached as 0, 1, 2 and as 0, 2. A cycle is a node met again on its own path from
    // the root; a mark on all visited nodes would wrongly refuse this tree.
    shared.nodes[0].mesh = -1;
    shared.nodes.resize(3);
    shared.nodes[0].children = {1, 2};
    shared.nodes[1].children = {2};
    shared.nodes[2].mesh = 0;
    EXPECT_TRUE(EmapGLTFLoader::buildModel(f, shared, model));
    EXPECT_EQ(model.primitives.size(), 2u);
}

TEST_F(EmapGl, ReloadFailedParseAndRelease)
{
    ASSERT_TRUE(load(triangle()));
    GlbWriter two = triangle();
    // Becomes mesh 1; both primitives reuse accessor 0 and have no indices, so these are
    // generated.
    two.addMesh({GlbWriter::primitive({{"POSITION", 0}}), GlbWriter::primitive({{"POSITION", 0}})});
    GlbWriter::patch(two.nodes, 0, "mesh", 1);
    ASSERT_TRUE(load(two));
    EXPECT_EQ(model.primitives.size(), 2u) << "a reload replaces the primitives";

    // Compared by address below: the failed parse must leave the very same primitive objects, not
    // equal copies.
    const EmapGLTFPrimitive* kept = model.primitives.front().get();
    orvtest::LogCapture log(QtWarningMsg);
    EXPECT_FALSE(EmapGLTFLoader::loadGLBFromData(f, QByteArray("glTF broken"), model));
    ASSERT_EQ(model.primitives.size(), 2u) << "a failed parse keeps the old content";
    EXPECT_EQ(model.primitives.front().get(), kept);
    EXPECT_TRUE(model.loaded);

    // Read before the release, after which kept points at a destroyed primitive.
    const GLuint vbo = kept->vertexBuffer.bufferId();
    EmapGLTFLoader::releaseModel(model);
    EXPECT_TRUE(model.primitives.empty());
    EXPECT_FALSE(model.loaded);
    // The empty box is inside out, lowest at FLT_MAX and highest at -FLT_MAX, so the first point
    // merged sets both ends.
    EXPECT_EQ(model.boundsMin[0], FLT_MAX);
    EXPECT_EQ(model.boundsMax[2], -FLT_MAX);
    EXPECT_FALSE(f->glIsBuffer(vbo));
}

// Files whose data lie: each is refused or its primitive skipped with a
// warning, never read past its buffer (the sanitizer run watches that).
TEST_F(EmapGl, HostileFiles)
{
    struct Case {
        const char* name;
        // Bends the writer's JSON or binary data before it is serialised, so the fault passes
        // through the parser as it would in a real file.
        std::function<void(GlbWriter&)> bend;
        // Looked for as part of the log; the short words match a message from either the parser or
        // the loader.
        const char* warning;
    };
    // Each case breaks one rule. The index case writes 3 into the first index, low byte first, one
    // past vertices 0 to 2; its length is passed since the text holds a zero byte. A NORMAL offset
    // of 8 needs 8 + 36 bytes of a 36-byte view, and 1000 positions need 12000 bytes.
    const Case cases[] = {
        {"attribute accessor out of range",
         [](GlbWriter& w) {
             // The nested JSON objects are copies, so the change is carried back outwards level by
             // level: attributes, primitive, mesh.
             QJsonObject p = w.meshes[0].toObject()["primitives"].toArray()[0].toObject();
             QJsonObject attrs = p["attributes"].toObject();
             attrs["POSITION"] = 99;
             p["attributes"] = attrs;
             GlbWriter::patch(w.meshes, 0, "primitives", QJsonArray{p});
         },
         "accessor"},
        {"index beyond the vertices",
         [](GlbWriter& w) { w.bin.replace(w.bufferViews[2].toObject()["byteOffset"].toInt(), 2, "\x03\x00", 2); },
         "EmapGLTFLoader: index beyond the 3 vertices - skipping primitive"},
        {"node cycle",
         [](GlbWriter& w) {
             // The new node is number 1 and points back to node 0, which is then made its parent.
             w.addNode({{"children", QJsonArray{0}}});
             GlbWriter::patch(w.nodes, 0, "children", QJsonArray{1});
         },
         "EmapGLTFLoader: node cycle through node"},
        {"child out of range", [](GlbWriter& w) { GlbWriter::patch(w.nodes, 0, "children", QJsonArray{7}); },
         "node"},
        {"mesh out of range", [](GlbWriter& w) { GlbWriter::patch(w.nodes, 0, "mesh", 4); }, "mesh"},
        {"short POSITION", [](GlbWriter& w) { GlbWriter::patch(w.accessors, 0, "count", 1000); },
         "EmapGLTFLoader: POSITION accessor lies outside its buffer - skipping primitive"},
        {"NORMAL past its view",
         [](GlbWriter& w) { GlbWriter::patch(w.accessors, 1, "byteOffset", 8); },
         "EmapGLTFLoader: NORMAL accessor lies outside its buffer - skipping primitive"},
        {"POSITION not float", [](GlbWriter& w) { GlbWriter::patch(w.accessors, 0, "componentType", 5123); },
         "EmapGLTFLoader: POSITION accessor is not float VEC3 - skipping primitive"},
        {"POSITION as VEC2", [](GlbWriter& w) { GlbWriter::patch(w.accessors, 0, "type", "VEC2"); },
         "EmapGLTFLoader: POSITION accessor is not float VEC3 - skipping primitive"},
        {"index view beyond the buffer",
         [](GlbWriter& w) { GlbWriter::patch(w.bufferViews, 2, "byteLength", 4096); }, ""},
        {"signed index type", [](GlbWriter& w) { GlbWriter::patch(w.accessors, 2, "componentType", 5122); },
         "EmapGLTFLoader: unsupported index component type 5122"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlbWriter w = triangle();
        c.bend(w);
        orvtest::LogCapture log(QtWarningMsg);
        EXPECT_FALSE(load(w));
        EXPECT_TRUE(model.primitives.empty());
        EXPECT_FALSE(model.loaded);
        // A case with an empty warning checks the refusal but not the wording.
        if (*c.warning) {
            EXPECT_TRUE(log.count(c.warning) > 0) << log.lines().join('\n').toStdString();
        }
    }
}

// A zero scale has no inverse, so no normal can be derived from it. The load still succeeds, with
// all points at the origin and the normal (0, 1, 0) in place of a division by zero.
TEST_F(EmapGl, ZeroScaleGivesTheDefaultNormal)
{
    orvtest::LogCapture log(QtWarningMsg);
    ASSERT_TRUE(load(triangle({{"scale", QJsonArray{0, 0, 0}}})));
    const std::vector<float> v = vertices(*model.primitives[0], 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i * 8 + 0], 0.0f);
        EXPECT_EQ(v[i * 8 + 3], 0.0f);
        EXPECT_EQ(v[i * 8 + 4], 1.0f);
        EXPECT_EQ(v[i * 8 + 5], 0.0f);
    }
}

TEST_F(EmapGl, SkippedPrimitiveStillCountsInBounds)
{
    // The second primitive's index is out of range: skipped after its box was merged.
    GlbWriter w = triangle();
    const int far = w.addFloats({10, 0, 0, 11, 0, 0, 10, 5, 0}, 3);
    // Index 9 is past the three vertices, so this primitive is dropped.
    const int bad = w.addIndices<std::uint16_t>({0, 1, 9});
    // Accessor 2 is the index list of the helper's triangle, so the first primitive is valid and
    // keeps the load successful.
    w.addMesh({GlbWriter::primitive({{"POSITION", 0}}, 2), GlbWriter::primitive({{"POSITION", far}}, bad)});
    GlbWriter::patch(w.nodes, 0, "mesh", 1);
    orvtest::LogCapture log(QtWarningMsg);
    ASSERT_TRUE(load(w));
    EXPECT_EQ(model.primitives.size(), 1u);
    // The triangle alone reaches x = 1 and y = 0; 11 and 5 can come only from the skipped
    // primitive.
    EXPECT_NEAR(model.boundsMax[0], 11.0f, 1e-6f);
    EXPECT_NEAR(model.boundsMax[1], 5.0f, 1e-6f);
}

TEST_F(EmapGl, MeshesBuildAndRebuild)
{
    EmapMesh floor, cylinder, disc, wedge;
    ASSERT_TRUE(floor.buildFloor(10, 5));
    ASSERT_TRUE(cylinder.buildCylinder(0.01f, 0.15f));
    ASSERT_TRUE(disc.buildDisc(0.08f));
    ASSERT_TRUE(wedge.buildWedge(0.6f, 0.006f, 60));
    // The same index counts as in the generated data: 2, 32, 16 and 12 triangles.
    EXPECT_EQ(floor.indexCount, 6);
    EXPECT_EQ(cylinder.indexCount, 96);
    EXPECT_EQ(disc.indexCount, 48);
    EXPECT_EQ(wedge.indexCount, 36);
    for (EmapMesh* m : {&floor, &cylinder, &disc, &wedge}) {
        EXPECT_TRUE(m->ready);
        // GL's unsigned short, the same value as 5123 above.
        EXPECT_EQ(m->indexType, 0x1403);
    }
    std::vector<float> corners(32);
    readBuffer(floor.vertexBuffer, corners.data(), 32 * 4);
    // Vertex 0 is the corner at minus half the width and minus half the depth.
    EXPECT_EQ(corners[0], -5.0f);
    EXPECT_EQ(corners[2], -2.5f);

    // The names are kept before the rebuild, because afterwards the mesh knows just its new
    // buffers.
    const GLuint oldVbo = floor.vertexBuffer.bufferId();
    const GLuint oldIbo = floor.indexBuffer.bufferId();
    ASSERT_TRUE(floor.buildFloor(4, 8));
    const GLuint newVbo = floor.vertexBuffer.bufferId();
    const GLuint newIbo = floor.indexBuffer.bufferId();
    EXPECT_TRUE(f->glIsBuffer(newVbo));
    EXPECT_TRUE(f->glIsBuffer(newIbo));
    // The old names are gone unless the driver handed them out again.
    for (GLuint old : {oldVbo, oldIbo}) {
        if (old != newVbo && old != newIbo) {
            EXPECT_FALSE(f->glIsBuffer(old)) << old;
        }
    }
    readBuffer(floor.vertexBuffer, corners.data(), 32 * 4);
    // The second build is 4 x 8, so the corner moves to (-2, -4); the old -5 would mean stale
    // data.
    EXPECT_EQ(corners[0], -2.0f);
    EXPECT_EQ(corners[2], -4.0f);

    for (EmapMesh* m : {&floor, &cylinder, &disc, &wedge}) {
        // Called while the context is still current, since the meshes are locals that TearDown
        // does not know.
        m->destroy();
        EXPECT_FALSE(m->ready);
        EXPECT_EQ(m->indexCount, 0);
        EXPECT_FALSE(m->vertexBuffer.isCreated());
    }
    EmapMesh empty;
    empty.destroy(); // safe on an empty mesh
    EXPECT_FALSE(empty.ready);
}

// The scene's models as it loads them: every event key resolves to its own
// model, a key that could not load falls back to "camera".
TEST_F(EmapGl, SceneResolvesEventModels)
{
    orvtest::LogCapture log(QtWarningMsg);
    // Set before initialize, which is when the models are loaded. The overrides are static, so
    // they are cleared right after it and do not reach other scenes.
    EmapSceneRenderer::overrideModelPath(QStringLiteral("view"), QStringLiteral(":/images/glb/absent.glb"));
    EmapSceneRenderer scene;
    scene.initialize();
    EmapSceneRenderer::clearOverrides();
    ASSERT_TRUE(scene.initialized());
    // Exactly one message: the missing model is tried once, and no other model fails under this
    // path.
    EXPECT_EQ(log.count("EmapSceneRenderer: failed to load :/images/glb/absent.glb for key view"), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(scene.peopleModelLoaded());
    const EmapGLTFModel* camera = scene.model(QStringLiteral("camera"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(scene.model(QStringLiteral("view")), nullptr);
    // Starts with the camera, so an event key that quietly fell back to it would fail the insert
    // below just as two keys sharing a model would.
    std::set<const EmapGLTFModel*> seen{camera};
    ASSERT_EQ(EmapSceneRenderer::eventModelKeys().size(), 18);
    for (const QString& key : EmapSceneRenderer::eventModelKeys()) {
        EmapIconState icon;
        // The event key counts only while the alarm is on, which the second half of the loop
        // checks by turning it off again.
        icon.alarm = true;
        icon.eventModelKey = key;
        const EmapGLTFModel* m = scene.resolveModel(icon);
        ASSERT_NE(m, nullptr) << key.toStdString();
        EXPECT_EQ(m, scene.model(key)) << key.toStdString();
        EXPECT_TRUE(seen.insert(m).second) << key.toStdString() << " has a model of its own";
        icon.alarm = false;
        EXPECT_EQ(scene.resolveModel(icon), camera) << "out of alarm the icon's own model";
    }
    EmapIconState view;
    view.modelKey = QStringLiteral("view");
    EXPECT_EQ(scene.resolveModel(view), camera) << "an unloadable model falls back to camera";
    EmapIconState fisheye;
    fisheye.modelKey = QStringLiteral("fisheye_camera");
    fisheye.alarm = true;
    // An unknown event key falls back to the icon's own model first, here the fisheye, and not
    // straight to the camera.
    fisheye.eventModelKey = QStringLiteral("evt_unknown");
    EXPECT_EQ(scene.resolveModel(fisheye), scene.model(QStringLiteral("fisheye_camera")));
    // Done by hand while the context is current; the scene outlives neither the test nor its GL
    // objects.
    scene.cleanup();
    EXPECT_FALSE(scene.initialized());
}

} // namespace

// Starts a private display, makes one context for all tests and hands it to the fixture through
// the globals. If any step fails, the reason goes to g_skip and the GL tests are skipped, not
// failed.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the application so that it is destroyed after it: QGuiApplication connects
    // to the display when constructed and needs it until the end.
    orvtest::XvfbDisplay xvfb;
    g_skip = emaptest::startGlDisplay(xvfb);
    QGuiApplication app(argc, argv);
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    if (g_skip.isEmpty()) {
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(emaptest::glFormat());
        surface = std::make_unique<QOffscreenSurface>();
        // Context and surface get the same format, as making a context current needs a compatible
        // surface.
        surface->setFormat(emaptest::glFormat());
        surface->create();
        if (!context->create() || !context->makeCurrent(surface.get()))
            g_skip = QStringLiteral("needs an X server with OpenGL: no context");
        else if (emaptest::wantES() != context->isOpenGLES())
            g_skip = QStringLiteral("needs an X server with OpenGL: the context is not of the form asked for");
        else {
            // Set only after the context has been made current and found to be of the wanted kind,
            // so a non-null pointer means usable.
            g_context = context.get();
            g_surface = surface.get();
            // Each test makes the context current for itself in SetUp.
            context->doneCurrent();
        }
    }
    const int rc = RUN_ALL_TESTS();
    // Cleared before the owners below let go, so that no global points at a destroyed context.
    // Context and surface go while the application still exists.
    g_context = nullptr;
    context.reset();
    surface.reset();
    return rc;
}
