#pragma once

// Binary glTF 2.0 (GLB) models of the 3-D e-map turned into GL buffers: one
// vertex and one index buffer per glTF primitive, the scene's node hierarchy
// baked into positions and normals, a base colour per primitive and the
// model's world-space bounding box. Parsing is tinygltf's; the scene walk,
// checks, vertex layout, index handling and upload are ours. Every call that
// makes or frees GL objects runs on the render thread with its context current.

#include <QByteArray>
#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>
#include <QString>

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLFunctions;
namespace tinygltf {
class Model;
}

// One drawable primitive. Vertices are 8 floats (32 bytes): position at 0,
// normal at 12, texture coordinate at 24. Deleting it frees its GL objects.
struct EmapGLTFPrimitive {
    QOpenGLVertexArrayObject vertexArray;
    QOpenGLBuffer vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indexBuffer{QOpenGLBuffer::IndexBuffer};
    std::int32_t indexCount = 0;
    std::uint32_t indexType = 0; // GL_UNSIGNED_BYTE, _SHORT or _INT
    std::array<float, 3> baseColor{0.8f, 0.8f, 0.8f};
    bool ready = false; // both buffers created and filled

    EmapGLTFPrimitive() = default;
    EmapGLTFPrimitive(const EmapGLTFPrimitive&) = delete;
    EmapGLTFPrimitive& operator=(const EmapGLTFPrimitive&) = delete;
    ~EmapGLTFPrimitive();
};

// Owned by the caller, one per loaded model.
struct EmapGLTFModel {
    std::vector<std::unique_ptr<EmapGLTFPrimitive>> primitives;
    std::array<float, 3> boundsMin{FLT_MAX, FLT_MAX, FLT_MAX};
    std::array<float, 3> boundsMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool loaded = false; // the last build produced at least one primitive
};

class EmapGLTFLoader {
public:
    // What becomes of 32-bit indices on the current context: kept, narrowed
    // to 16 bits (OpenGL ES without GL_OES_element_index_uint and fewer than
    // 65536 vertices) or the primitive skipped (the same with more vertices).
    enum class IndexPlan { Keep, Narrow, Skip };
    static IndexPlan planIndices(std::uint32_t indexType, bool haveContext, bool isOpenGLES, bool hasUintExtension,
                                 int vertexCount);

    // False on any failure; on a failure to read or parse the model is untouched.
    static bool loadGLB(QOpenGLFunctions* functions, const QString& path, EmapGLTFModel& model);
    static bool loadGLBFromData(QOpenGLFunctions* functions, const QByteArray& data, EmapGLTFModel& model);
    // Replaces the model's content; true when at least one primitive was built.
    // A model with a node, mesh or accessor index out of range, or a node met
    // twice on one path of its tree, is refused (the model is left empty);
    // a primitive whose data lies outside its buffer is skipped.
    static bool buildModel(QOpenGLFunctions* functions, const tinygltf::Model& gltf, EmapGLTFModel& model);
    // Frees the GL objects and empties the model.
    static void releaseModel(EmapGLTFModel& model);
};
