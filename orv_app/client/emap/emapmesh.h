#pragma once

// One generated mesh of the 3-D e-map on the GPU (the map floor, the heading
// cylinder, the shadow disc and the field-of-view wedge), and the generators
// of their vertex data. The generators are plain arithmetic; building and
// destroying a mesh run on the render thread with its context current.

#include <QByteArray>
#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>

#include <cstdint>
#include <vector>

// Vertices and 16-bit indices of one mesh before upload.
struct EmapMeshData {
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
};

namespace emapmeshdata {

// Position, normal, texture coordinate (32 bytes a vertex). The image's
// top-left corner lies at (-w/2, 0, -h/2) once the texture is flipped on upload.
EmapMeshData floor(float width, float height);
// Position, normal (24 bytes): radius r along -z from 0 to -length, with caps.
EmapMeshData cylinder(float radius, float length);
// Position, alpha (16 bytes): a fan at height 0.001, alpha 0.3 at the centre, 0 at the rim.
EmapMeshData disc(float radius);
// Position, alpha (16 bytes): a fan of `degrees` opening around +x at height y0.
EmapMeshData wedge(float radius, float y0, float degrees);

inline constexpr int kFloorStride = 32;
inline constexpr int kCylinderStride = 24;
inline constexpr int kAlphaStride = 16;

} // namespace emapmeshdata

// Not copyable: it owns its GL objects. The vertex array object is created
// when the context supports it but plays no part in drawing: each draw binds
// the two buffers and sets its attribute pointers itself.
struct EmapMesh {
    QOpenGLVertexArrayObject vertexArray;
    QOpenGLBuffer vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indexBuffer{QOpenGLBuffer::IndexBuffer};
    int indexCount = 0;
    int indexType = 0x1403; // GL_UNSIGNED_SHORT
    bool ready = false;
    bool vertexArrayCreated = false;

    EmapMesh() = default;
    EmapMesh(const EmapMesh&) = delete;
    EmapMesh& operator=(const EmapMesh&) = delete;

    // Safe on an empty mesh.
    void destroy();
    // Creates, fills (static draw) and releases both buffers; false as soon as
    // one cannot be created. Does not destroy earlier content (the builds do).
    bool upload(const void* vertexBytes, int vertexByteCount, const std::uint16_t* indices, int count);
    bool upload(const EmapMeshData& data);

    // Each build destroys the previous content first; ready exactly when the upload succeeded.
    bool buildFloor(float width, float height);
    bool buildCylinder(float radius, float length);
    bool buildDisc(float radius);
    bool buildWedge(float radius, float y0, float degrees);
};
