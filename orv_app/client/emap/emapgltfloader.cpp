/*
 * Loads GLB models by letting tinygltf parse them and then turning the parsed scene into GL
 * buffers. Loading from a path or from memory ends in buildModel, which first range-checks the
 * indices, then flattens the node tree into mesh instances, and finally decodes, transforms and
 * uploads each instance's primitives. The order matters: the tree walk and the attribute reader
 * index nodes and accessors directly and rely on the earlier check. A broken node, mesh or
 * accessor index refuses the model, while unusable primitive data costs just that primitive. GL
 * work happens in buildModel, releaseModel and the primitive's destructor.
 */
#include "emapgltfloader.h"

#include <tiny_gltf.h>

#include <QDebug>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

// glTF component type codes are the GL enum values themselves, so an accessor's type can be stored
// unchanged as a primitive's indexType.
constexpr std::uint32_t kUnsignedByte = 5121;
constexpr std::uint32_t kUnsignedShort = 5123;
constexpr std::uint32_t kUnsignedInt = 5125;
constexpr std::uint32_t kFloat = 5126;
// Compared with vertex counts using "less than": 65535 vertices still take 16-bit indices, the
// largest being 65534.
constexpr int kIndexLimit16 = 0x10000;
// Three position, three normal and two texture floats. The attribute offsets in buildModel (0, 12,
// 24) depend on this split.
constexpr int kVertexFloats = 8;
// A node tree may reuse a node under several parents; a hostile one could
// multiply its instances without bound. Far beyond any e-map model.
constexpr std::size_t kMaxMeshInstances = 100000;

using Mat4 = std::array<float, 16>; // column-major

Mat4 identity()
{
    Mat4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Returns a * b, so b is applied to a point first. Element (row, c) lives at c * 4 + row; swapping
// the arguments would place children wrongly under their parents.
Mat4 gltfMultiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

// An explicit 16-element matrix wins over the separate parts. Otherwise each part that is absent
// or of the wrong length stays identity, and the result is translation * rotation * scale, so
// scale acts first.
Mat4 nodeLocalMatrix(const tinygltf::Node& node)
{
    if (node.matrix.size() == 16) {
        Mat4 m{};
        for (int i = 0; i < 16; ++i)
            m[i] = float(node.matrix[i]);
        return m;
    }
    Mat4 t = identity();
    if (node.translation.size() == 3) {
        t[12] = float(node.translation[0]);
        t[13] = float(node.translation[1]);
        t[14] = float(node.translation[2]);
    }
    Mat4 r = identity();
    if (node.rotation.size() == 4) {
        const float x = float(node.rotation[0]), y = float(node.rotation[1]);
        const float z = float(node.rotation[2]), w = float(node.rotation[3]);
        // Rotation matrix of a unit quaternion (x, y, z, w). For z = w = 0.7071 the first row
        // becomes (0, -1, 0) and the second (1, 0, 0), a quarter turn about z that takes +x to +y.
        const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                  {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                  {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        // The table above is written row by row, so it is transposed into column-major storage
        // here.
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                r[c * 4 + row] = rows[row][c];
    }
    Mat4 s = identity();
    if (node.scale.size() == 3) {
        s[0] = float(node.scale[0]);
        s[5] = float(node.scale[1]);
        s[10] = float(node.scale[2]);
    }
    return gltfMultiply(gltfMultiply(t, r), s);
}

// Bytes per component. An unknown code gives 0, which accessorData turns into a null result
// instead of a zero-sized element.
int componentSize(int componentType)
{
    switch (componentType) {
    case 5120:
    case 5121:
        return 1;
    case 5122:
    case 5123:
        return 2;
    case 5124:
    case 5125:
    case 5126:
        return 4;
    case 5130:
        return 8;
    default:
        return 0;
    }
}

// Components per element; 0 for an unknown type has the same effect in accessorData as an unknown
// component size.
int componentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// A byteStride of 0 means tightly packed elements, so the stride is then the element size, 12
// bytes for a float VEC3.
std::size_t accessorStride(const tinygltf::Accessor& accessor, const tinygltf::BufferView& view)
{
    if (view.byteStride != 0)
        return view.byteStride;
    return std::size_t(componentSize(accessor.componentType)) * std::size_t(componentCount(accessor.type));
}

// The bytes an accessor reads, checked against its buffer view and buffer;
// null when any part lies outside them. Indices are read tightly packed.
struct AccessorData {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
};

AccessorData accessorData(const tinygltf::Model& gltf, const tinygltf::Accessor& accessor, bool packed)
{
    // Returned as it stands, with null data, by each early exit below; callers test data to detect
    // failure.
    AccessorData out;
    if (accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= gltf.bufferViews.size())
        return out;
    const tinygltf::BufferView& view = gltf.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || std::size_t(view.buffer) >= gltf.buffers.size())
        return out;
    const std::vector<unsigned char>& buffer = gltf.buffers[view.buffer].data;
    // Written as a subtraction after the offset test, so that a huge offset plus length cannot
    // wrap around and appear to fit.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        return out;
    const std::size_t element = std::size_t(componentSize(accessor.componentType)) * componentCount(accessor.type);
    const std::size_t stride = packed ? element : accessorStride(accessor, view);
    if (element == 0 || stride == 0)
        return out;
    if (accessor.byteOffset > view.byteLength)
        return out;
    // Cannot underflow, because the offset was just compared with the view's length.
    const std::size_t room = view.byteLength - accessor.byteOffset;
    // The last element needs only its own size, not a full stride. With room 100, element 12 and
    // stride 32, (100 - 12) / 32 = 2 allows three elements, the last ending at byte 76; a fourth
    // would end at 108. Dividing instead of multiplying keeps a large count from overflowing, and
    // the outer test keeps count - 1 from wrapping at zero.
    if (accessor.count > 0) {
        if (room < element || (accessor.count - 1) > (room - element) / stride)
            return out;
    }
    // Points into the model's own buffer without copying, so it is valid only while the tinygltf
    // model is alive and unchanged.
    out.data = buffer.data() + view.byteOffset + accessor.byteOffset;
    out.stride = stride;
    out.count = accessor.count;
    return out;
}

// Copies the bytes because an accessor's offset and stride need not leave p aligned for a float.
float readFloat(const unsigned char* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// Everything a build indexes, checked before the walk: scene nodes, children,
// meshes and accessors in range, and no node twice on one path.
bool checkNode(const tinygltf::Model& gltf, int index, std::vector<char>& onPath)
{
    if (index < 0 || std::size_t(index) >= gltf.nodes.size()) {
        qWarning() << "EmapGLTFLoader: node index out of range:" << index;
        return false;
    }
    // Marks the nodes between the root and here, not all nodes visited. If 0 has children 1 and 2
    // and both have child 3, node 3 passes twice; if 3 also listed 0, the walk would meet 0 while
    // still marked and refuse the model.
    if (onPath[index]) {
        qWarning() << "EmapGLTFLoader: node cycle through node" << index;
        return false;
    }
    const tinygltf::Node& node = gltf.nodes[index];
    if (node.mesh >= 0 && std::size_t(node.mesh) >= gltf.meshes.size()) {
        qWarning() << "EmapGLTFLoader: mesh index out of range:" << node.mesh;
        return false;
    }
    // Set before descending, so that a node listing itself or an ancestor as a child is caught and
    // the recursion ends.
    onPath[index] = 1;
    for (int child : node.children)
        if (!checkNode(gltf, child, onPath))
            return false;
    // Cleared on the way out so a sibling branch may reuse the node. The failure returns leave
    // marks set, which is harmless because checkModel then gives up and drops the vector.
    onPath[index] = 0;
    return true;
}

// Checks the accessors of all meshes, even those no scene node uses, so one bad index in an unused
// mesh still refuses the model. Nodes are checked only as far as the chosen scene reaches them.
// Buffer views, buffers and materials are not covered here; accessorData and buildModel test those
// where they use them.
bool checkModel(const tinygltf::Model& gltf, const tinygltf::Scene& scene)
{
    for (const tinygltf::Mesh& mesh : gltf.meshes)
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            for (const auto& [name, accessor] : prim.attributes)
                if (accessor < 0 || std::size_t(accessor) >= gltf.accessors.size()) {
                    qWarning() << "EmapGLTFLoader: accessor index out of range:" << accessor;
                    return false;
                }
            // A negative value means the primitive has no index accessor, which is valid;
            // buildModel then numbers the vertices itself.
            if (prim.indices >= 0 && std::size_t(prim.indices) >= gltf.accessors.size()) {
                qWarning() << "EmapGLTFLoader: accessor index out of range:" << prim.indices;
                return false;
            }
        }
    // One flag per node, shared by all roots; each successful checkNode call leaves it all zero
    // again for the next root.
    std::vector<char> onPath(gltf.nodes.size(), 0);
    for (int root : scene.nodes)
        if (!checkNode(gltf, root, onPath))
            return false;
    return true;
}

// One use of a mesh with its accumulated transform. A mesh referenced from several places in the
// tree yields several of these, each with GL buffers of its own.
struct MeshInstance {
    int mesh;
    Mat4 world;
};

// Walks depth first and appends to out. It indexes nodes unchecked and has no cycle test, so it
// must run only after checkNode accepted the same roots.
bool collectMeshNodes(const tinygltf::Model& gltf, int index, const Mat4& parent, std::vector<MeshInstance>& out)
{
    const tinygltf::Node& node = gltf.nodes[index];
    // The parent goes on the left: with the parent moved by (1, 0, 0) and the child by (0, 2, 0),
    // the child's origin lands at (1, 2, 0).
    const Mat4 world = gltfMultiply(parent, nodeLocalMatrix(node));
    if (node.mesh >= 0) {
        // Tested before appending, so exactly kMaxMeshInstances instances are accepted and one
        // more refuses the model.
        if (out.size() >= kMaxMeshInstances) {
            qWarning() << "EmapGLTFLoader: more than" << kMaxMeshInstances << "mesh instances";
            return false;
        }
        out.push_back({node.mesh, world});
    }
    // Reached for nodes without a mesh too, since their transform still applies to everything
    // below them.
    for (int child : node.children)
        if (!collectMeshNodes(gltf, child, world, out))
            return false;
    return true;
}

// Inverse transpose of the upper 3 x 3 (rows of the result as r[row][col]);
// false for a singular transform, whose normals fall back to (0, 1, 0).
bool normalMatrix(const Mat4& m, float r[3][3])
{
    // Reads m by (row, column) so the cofactor formulas below can be written in the usual notation
    // despite column-major storage.
    auto a = [&m](int row, int col) { return m[col * 4 + row]; };
    // The first-row cofactors serve twice, for the determinant and for the result's first row.
    // Scaling x by 2 gives c00 = 1 and det = 2, so normals get x halved while y and z keep a
    // factor of 1, which keeps them perpendicular to the stretched surface.
    const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    // Also rejects very small but regular transforms: a uniform scale of 1e-7 has a determinant of
    // 1e-21 and falls back as well.
    if (!std::isfinite(det) || std::fabs(det) < 1e-20f)
        return false;
    // The inverse transpose is the cofactor matrix divided by the determinant.
    r[0][0] = c00 / det;
    r[0][1] = c01 / det;
    r[0][2] = c02 / det;
    r[1][0] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) / det;
    r[1][1] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det;
    r[1][2] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) / det;
    r[2][0] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) / det;
    r[2][1] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det;
    r[2][2] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det;
    return true;
}

// Dropping the primitives runs their destructors and so frees GL objects, which means the context
// must be current whenever the model is not already empty.
void resetModel(EmapGLTFModel& model)
{
    model.primitives.clear();
    // Inverted bounds act as "nothing yet": the first vertex merged with min and max replaces both
    // ends.
    model.boundsMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    model.boundsMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    model.loaded = false;
}

// An attribute accessor is read only as float VEC3 (VEC2 for coordinates)
// lying inside its buffer with at least `vertices` elements.
bool attributeData(const tinygltf::Model& gltf, int index, int type, std::size_t vertices, const char* name,
                   AccessorData& out)
{
    // The index is used directly; checkModel has already checked it against the accessor list.
    const tinygltf::Accessor& accessor = gltf.accessors[index];
    if (accessor.componentType != int(kFloat) || accessor.type != type) {
        qWarning() << "EmapGLTFLoader:" << name << "accessor is not float" << (type == TINYGLTF_TYPE_VEC2 ? "VEC2" : "VEC3")
                   << "- skipping primitive";
        return false;
    }
    out = accessorData(gltf, accessor, false);
    // Extra elements are accepted and ignored. Fewer than the vertex count is refused, because the
    // build loop reads one element per vertex.
    if (!out.data || out.count < vertices) {
        qWarning() << "EmapGLTFLoader:" << name << "accessor lies outside its buffer - skipping primitive";
        return false;
    }
    return true;
}

} // namespace

// Also runs for primitives abandoned halfway through buildModel and for those releaseModel has
// already emptied, hence a test before each destroy.
EmapGLTFPrimitive::~EmapGLTFPrimitive()
{
    if (vertexArray.isCreated())
        vertexArray.destroy();
    if (vertexBuffer.isCreated())
        vertexBuffer.destroy();
    if (indexBuffer.isCreated())
        indexBuffer.destroy();
}

// Decides from its arguments alone, without touching GL. Types other than 32-bit, a missing
// context, desktop GL and the extension each lead to Keep.
EmapGLTFLoader::IndexPlan EmapGLTFLoader::planIndices(std::uint32_t indexType, bool haveContext, bool isOpenGLES,
                                                      bool hasUintExtension, int vertexCount)
{
    if (indexType != kUnsignedInt || !haveContext || !isOpenGLES || hasUintExtension)
        return IndexPlan::Keep;
    // 65535 vertices can be narrowed; 65536 cannot, and the primitive is skipped.
    return vertexCount < kIndexLimit16 ? IndexPlan::Narrow : IndexPlan::Skip;
}

bool EmapGLTFLoader::loadGLB(QOpenGLFunctions* functions, const QString& path, EmapGLTFModel& model)
{
    if (!functions) {
        qWarning() << "EmapGLTFLoader::loadGLB: null QOpenGLFunctions";
        return false;
    }
    // A leading colon marks a Qt resource, which exists only inside the program and is reachable
    // through QFile but not through ordinary file access. It is read whole and parsed from memory.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "EmapGLTFLoader: cannot open resource" << path;
            return false;
        }
        return loadGLBFromData(functions, file.readAll(), model);
    }
    tinygltf::TinyGLTF parser;
    tinygltf::Model gltf;
    std::string err;
    std::string warn;
    const bool ok = parser.LoadBinaryFromFile(&gltf, &err, &warn, path.toUtf8().toStdString());
    // Parser warnings are logged whether or not the load succeeded; only ok decides the outcome.
    if (!warn.empty())
        qWarning() << "EmapGLTFLoader warning:" << warn.c_str();
    if (!ok) {
        qWarning() << "EmapGLTFLoader: failed to load" << path << "-" << err.c_str();
        return false;
    }
    // gltf is local and owns the bytes being decoded. That suffices, because buildModel copies
    // what it needs into GL buffers before returning.
    return buildModel(functions, gltf, model);
}

bool EmapGLTFLoader::loadGLBFromData(QOpenGLFunctions* functions, const QByteArray& data, EmapGLTFModel& model)
{
    if (!functions) {
        qWarning() << "EmapGLTFLoader::loadGLBFromData: null QOpenGLFunctions";
        return false;
    }
    if (data.isEmpty()) {
        qWarning() << "EmapGLTFLoader::loadGLBFromData: empty data";
        return false;
    }
    tinygltf::TinyGLTF parser;
    tinygltf::Model gltf;
    std::string err;
    std::string warn;
    const bool ok = parser.LoadBinaryFromMemory(&gltf, &err, &warn,
                                                reinterpret_cast<const unsigned char*>(data.constData()),
                                                unsigned(data.size()), std::string());
    if (!warn.empty())
        qWarning() << "EmapGLTFLoader warning:" << warn.c_str();
    if (!ok) {
        qWarning() << "EmapGLTFLoader: failed to parse GLB from memory -" << err.c_str();
        return false;
    }
    return buildModel(functions, gltf, model);
}

bool EmapGLTFLoader::buildModel(QOpenGLFunctions* functions, const tinygltf::Model& gltf, EmapGLTFModel& model)
{
    // Done before any check, so a refused model leaves the caller with an empty one and not with
    // the previous content.
    resetModel(model);
    // A negative default scene means none was named, and the first is used. The range test below
    // covers both an empty scene list and a bad default index.
    const int sceneIndex = gltf.defaultScene < 0 ? 0 : gltf.defaultScene;
    if (std::size_t(sceneIndex) >= gltf.scenes.size()) {
        qWarning() << "EmapGLTFLoader: no scenes in model";
        return false;
    }
    const tinygltf::Scene& scene = gltf.scenes[sceneIndex];
    if (!checkModel(gltf, scene)) {
        qWarning() << "EmapGLTFLoader: model refused";
        return false;
    }

    // The tree is flattened completely before any GL object is made, so exceeding the instance
    // limit leaves nothing to undo.
    std::vector<MeshInstance> instances;
    for (int root : scene.nodes)
        if (!collectMeshNodes(gltf, root, identity(), instances)) {
            qWarning() << "EmapGLTFLoader: model refused";
            return false;
        }
    if (instances.empty()) {
        qWarning() << "EmapGLTFLoader: no mesh nodes found";
        return false;
    }

    // Without a current context both flags are false, and planIndices leaves the indices as they
    // are.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    const bool isES = context && context->isOpenGLES();
    const bool hasUintExt = context && context->hasExtension(QByteArrayLiteral("GL_OES_element_index_uint"));

    // World transforms are baked into the vertices, so a mesh used by two nodes is decoded and
    // uploaded twice. Inside this loop continue drops one primitive and goes on with the next.
    for (const MeshInstance& instance : instances) {
        for (const tinygltf::Primitive& prim : gltf.meshes[instance.mesh].primitives) {
            const auto posIt = prim.attributes.find("POSITION");
            if (posIt == prim.attributes.end()) {
                qWarning() << "EmapGLTFLoader: primitive missing POSITION";
                continue;
            }
            // The POSITION count sets the vertex count; the other attributes and the indices are
            // measured against it.
            const std::size_t n = gltf.accessors[posIt->second].count;
            AccessorData pos;
            if (!attributeData(gltf, posIt->second, TINYGLTF_TYPE_VEC3, n, "POSITION", pos))
                continue;
            // Vertex records are sized in bytes as int for upload.
            if (n > std::size_t(std::numeric_limits<int>::max()) / (kVertexFloats * sizeof(float))) {
                // With 32 bytes per vertex the limit is 67108863 vertices, which also keeps the
                // later casts of n and of the byte size to int in range.
                qWarning() << "EmapGLTFLoader: too many vertices - skipping primitive";
                continue;
            }
            // Stay null when the attribute is absent, and the loop then writes defaults. An
            // attribute that is present but unusable skips the whole primitive instead.
            AccessorData nrm;
            AccessorData tex;
            const auto nrmIt = prim.attributes.find("NORMAL");
            const auto texIt = prim.attributes.find("TEXCOORD_0");
            if (nrmIt != prim.attributes.end() && !attributeData(gltf, nrmIt->second, TINYGLTF_TYPE_VEC3, n, "NORMAL", nrm))
                continue;
            if (texIt != prim.attributes.end() &&
                !attributeData(gltf, texIt->second, TINYGLTF_TYPE_VEC2, n, "TEXCOORD_0", tex))
                continue;

            float nm[3][3];
            const bool haveNormalMatrix = normalMatrix(instance.world, nm);
            const Mat4& w = instance.world;
            std::vector<float> vertices(n * kVertexFloats);
            std::array<float, 3> lo{FLT_MAX, FLT_MAX, FLT_MAX};
            std::array<float, 3> hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = pos.data + i * pos.stride;
                const float x = readFloat(p), y = readFloat(p + 4), z = readFloat(p + 8);
                float* v = &vertices[i * kVertexFloats];
                for (int r = 0; r < 3; ++r) {
                    // Row r of the matrix sits at w[r], w[4 + r], w[8 + r], with the translation
                    // at w[12 + r]. A pure move by (5, 0, 0) takes (1, 2, 3) to (6, 2, 3). The
                    // bounds are taken after this step, so they are in world space.
                    v[r] = w[r] * x + w[4 + r] * y + w[8 + r] * z + w[12 + r];
                    lo[r] = std::min(lo[r], v[r]);
                    hi[r] = std::max(hi[r], v[r]);
                }
                // The upward normal stays in place unless a usable one is computed below.
                v[3] = 0.0f;
                v[4] = 1.0f;
                v[5] = 0.0f;
                if (nrm.data && haveNormalMatrix) {
                    const unsigned char* q = nrm.data + i * nrm.stride;
                    const float in[3] = {readFloat(q), readFloat(q + 4), readFloat(q + 8)};
                    float out[3];
                    for (int r = 0; r < 3; ++r)
                        out[r] = nm[r][0] * in[0] + nm[r][1] * in[1] + nm[r][2] * in[2];
                    // The inverse transpose changes lengths, so the normal is rescaled to 1. A
                    // zero, infinite or NaN length fails the test and keeps the default, avoiding
                    // a division that would put NaN into the buffer.
                    const float len2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
                    if (len2 > 0.0f && std::isfinite(len2)) {
                        const float len = std::sqrt(len2);
                        v[3] = out[0] / len;
                        v[4] = out[1] / len;
                        v[5] = out[2] / len;
                    }
                }
                if (tex.data) {
                    const unsigned char* q = tex.data + i * tex.stride;
                    v[6] = readFloat(q);
                    v[7] = readFloat(q + 4);
                } else {
                    v[6] = v[7] = 0.0f;
                }
            }
            if (n > 0)
                for (int r = 0; r < 3; ++r) {
                    model.boundsMin[r] = std::min(model.boundsMin[r], lo[r]);
                    model.boundsMax[r] = std::max(model.boundsMax[r], hi[r]);
                }

            // Indices, checked against the vertex count.
            QByteArray indexBytes;
            // indexBytes, indexType and indexCount describe one index array together; a change to
            // the element width must update bytes and type at once.
            std::uint32_t indexType = 0;
            std::size_t indexCount = 0;
            // Without indices the sequence 0, 1, ..., n - 1 is generated, so indexed and unindexed
            // primitives share the upload path below. Three vertices give 0, 1, 2 in six bytes.
            if (prim.indices < 0) {
                indexCount = n;
                if (n < std::size_t(kIndexLimit16)) {
                    indexType = kUnsignedShort;
                    indexBytes.resize(qsizetype(n * 2));
                    auto* out = reinterpret_cast<std::uint16_t*>(indexBytes.data());
                    for (std::size_t i = 0; i < n; ++i)
                        out[i] = std::uint16_t(i);
                } else {
                    // Too many vertices for 16 bits. On OpenGL ES without the extension,
                    // planIndices answers Skip for this case.
                    indexType = kUnsignedInt;
                    indexBytes.resize(qsizetype(n * 4));
                    auto* out = reinterpret_cast<std::uint32_t*>(indexBytes.data());
                    for (std::size_t i = 0; i < n; ++i)
                        out[i] = std::uint32_t(i);
                }
            } else {
                const tinygltf::Accessor& accessor = gltf.accessors[prim.indices];
                const std::uint32_t type = std::uint32_t(accessor.componentType);
                if (type != kUnsignedByte && type != kUnsignedShort && type != kUnsignedInt) {
                    qWarning() << "EmapGLTFLoader: unsupported index component type" << accessor.componentType;
                    continue;
                }
                // Indices are read as scalars of their component type, packed.
                tinygltf::Accessor scalar = accessor;
                // Forcing the scalar type makes the checked element exactly one component wide, so
                // the range verified by accessorData is the same count * size bytes that are
                // copied below.
                scalar.type = TINYGLTF_TYPE_SCALAR;
                const AccessorData idx = accessorData(gltf, scalar, true);
                // Dividing by 4, the widest index, keeps the byte size of the index buffer within
                // int.
                if (!idx.data || idx.count > std::size_t(std::numeric_limits<int>::max() / 4)) {
                    qWarning() << "EmapGLTFLoader: index accessor lies outside its buffer - skipping primitive";
                    continue;
                }
                indexType = type;
                indexCount = idx.count;
                const int size = componentSize(int(type));
                // A contiguous copy is right because the accessor was checked as packed, ignoring
                // any stride of the view.
                indexBytes = QByteArray(reinterpret_cast<const char*>(idx.data), qsizetype(idx.count * size));
                bool inRange = true;
                // Each index must name an existing vertex, or a draw would read beyond the vertex
                // buffer. The loop stops at the first bad one.
                for (std::size_t i = 0; i < idx.count && inRange; ++i) {
                    std::uint32_t value = 0;
                    // The cast matters where char is signed: byte 200 would otherwise read as -56
                    // and become a huge unsigned value.
                    if (size == 1)
                        value = std::uint8_t(indexBytes[qsizetype(i)]);
                    else if (size == 2) {
                        std::uint16_t s;
                        std::memcpy(&s, indexBytes.constData() + i * 2, 2);
                        value = s;
                    } else
                        std::memcpy(&value, indexBytes.constData() + i * 4, 4);
                    inRange = value < n;
                }
                if (!inRange) {
                    qWarning() << "EmapGLTFLoader: index beyond the" << n << "vertices - skipping primitive";
                    continue;
                }
            }

            switch (planIndices(indexType, context != nullptr, isES, hasUintExt, int(std::min<std::size_t>(n, INT_MAX)))) {
            case IndexPlan::Keep:
                break;
            case IndexPlan::Narrow: {
                qDebug("EmapGLTFLoader: downcasting GL_UNSIGNED_INT indices to GL_UNSIGNED_SHORT (%d indices, %d "
                       "vertices; ES2 without OES_element_index_uint)",
                       int(indexCount), int(n));
                QByteArray narrow(qsizetype(indexCount * 2), Qt::Uninitialized);
                // Loses nothing: the indices were generated or checked to be below n, and Narrow
                // is chosen only for n below 65536, so the upper 16 bits are zero.
                for (std::size_t i = 0; i < indexCount; ++i) {
                    std::uint32_t value;
                    std::memcpy(&value, indexBytes.constData() + i * 4, 4);
                    const std::uint16_t low = std::uint16_t(value & 0xffffu);
                    std::memcpy(narrow.data() + i * 2, &low, 2);
                }
                indexBytes = narrow;
                // Must change along with the bytes, or a draw would read pairs of 16-bit indices
                // as single 32-bit ones.
                indexType = kUnsignedShort;
                break;
            }
            case IndexPlan::Skip:
                qWarning().noquote() << "EmapGLTFLoader: mesh has" << n
                                     << "vertices, cannot downcast 32-bit indices to 16-bit on ES2 — skipping primitive";
                continue;
            }

            auto primitive = std::make_unique<EmapGLTFPrimitive>();
            primitive->indexCount = std::int32_t(indexCount);
            primitive->indexType = indexType;
            // A primitive without a valid material keeps the default grey. Only red, green and
            // blue are taken; a fourth factor is ignored.
            if (prim.material >= 0 && std::size_t(prim.material) < gltf.materials.size()) {
                const std::vector<double>& factor = gltf.materials[prim.material].pbrMetallicRoughness.baseColorFactor;
                if (factor.size() >= 3)
                    primitive->baseColor = {float(factor[0]), float(factor[1]), float(factor[2])};
            }
            // Bound before the buffers so that it records the attribute pointers and the index
            // buffer. Where vertex array objects are unavailable, create returns false and the
            // buffers are still filled.
            const bool vaoBound = primitive->vertexArray.create();
            if (vaoBound)
                primitive->vertexArray.bind();
            if (!primitive->vertexBuffer.create()) {
                qWarning() << "EmapGLTFLoader: failed to create VBO";
                if (vaoBound)
                    primitive->vertexArray.release();
                continue;
            }
            primitive->vertexBuffer.bind();
            primitive->vertexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
            primitive->vertexBuffer.allocate(vertices.data(), int(vertices.size() * sizeof(float)));
            constexpr int kStride = kVertexFloats * sizeof(float);
            // Attributes 0 and 1 have three floats, attribute 2 has two. Multiplying by 12 gives
            // the offsets 0, 12 and 24 within the 32-byte record, and the attribute numbers are
            // the shader locations a draw has to use.
            for (GLuint attribute = 0; attribute < 3; ++attribute) {
                functions->glEnableVertexAttribArray(attribute);
                functions->glVertexAttribPointer(attribute, attribute == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, kStride,
                                                 reinterpret_cast<const void*>(std::uintptr_t(attribute * 12)));
            }
            if (!primitive->indexBuffer.create()) {
                qWarning() << "EmapGLTFLoader: failed to create EBO";
                primitive->vertexBuffer.release();
                if (vaoBound)
                    primitive->vertexArray.release();
                continue; // the primitive's destructor frees the vertex buffer
            }
            primitive->indexBuffer.bind();
            primitive->indexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
            primitive->indexBuffer.allocate(indexBytes.constData(), int(indexBytes.size()));
            // The vertex array is released before the index buffer, because the index binding is
            // part of its state: unbinding the buffer first would detach it from the vertex array.
            if (vaoBound)
                primitive->vertexArray.release();
            else
                primitive->vertexBuffer.release();
            primitive->indexBuffer.release();
            primitive->ready = true;
            model.primitives.push_back(std::move(primitive));
        }
    }

    // Skipped primitives do not fail the load as long as one was built.
    model.loaded = !model.primitives.empty();
    if (!model.loaded)
        qWarning() << "EmapGLTFLoader: model contains no usable primitives";
    return model.loaded;
}

void EmapGLTFLoader::releaseModel(EmapGLTFModel& model)
{
    // Destroys the GL objects explicitly; the destructors run by resetModel then find nothing left
    // to free. The model can be filled again afterwards.
    for (auto& primitive : model.primitives) {
        if (primitive->vertexArray.isCreated())
            primitive->vertexArray.destroy();
        if (primitive->vertexBuffer.isCreated())
            primitive->vertexBuffer.destroy();
        if (primitive->indexBuffer.isCreated())
            primitive->indexBuffer.destroy();
        primitive->ready = false;
    }
    resetModel(model);
}
