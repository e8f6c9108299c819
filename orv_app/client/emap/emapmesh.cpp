/*
 * Computes simple shapes as float vertices with 16-bit indices and uploads them to GL buffers.
 * Each build method frees the previous buffers, generates the shape on the CPU and passes it to
 * upload, so a mesh can be rebuilt in place with the context current. The shapes do not share one
 * vertex layout, and upload sets no attribute pointers, so drawing code must match the layout of
 * the shape it built.
 */
#include "emapmesh.h"

#include <cmath>

namespace emapmeshdata {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

// A rectangle centred on the origin in the plane y = 0; a 4 by 2 floor spans x from -2 to 2 and z
// from -1 to 1. Each vertex has position, normal and texture coordinate, eight floats.
EmapMeshData floor(float width, float height)
{
    const float a = width / 2.0f;
    const float b = height / 2.0f;
    EmapMeshData d;
    d.vertices = {
        -a, 0, -b, 0, 1, 0, 0, 1, //
        a,  0, -b, 0, 1, 0, 1, 1, //
        -a, 0, b,  0, 1, 0, 0, 0, //
        a,  0, b,  0, 1, 0, 1, 0,
    };
    // Both triangles run counter-clockwise seen from above, matching the upward normal.
    d.indices = {0, 2, 1, 1, 2, 3};
    return d;
}

// Runs from z = 0 to z = -l, six floats per vertex: position and normal. Rim points are stored
// again for the caps because their normals differ from the side's.
EmapMeshData cylinder(float r, float l)
{
    constexpr int kSegments = 8;
    EmapMeshData d;
    d.vertices.reserve(228);
    d.indices.reserve(96);
    auto vertex = [&d](float x, float y, float z, float nx, float ny, float nz) {
        d.vertices.insert(d.vertices.end(), {x, y, z, nx, ny, nz});
    };
    // Nine points per ring, the last repeating the first to close it: near ring 0 to 8, far ring 9
    // to 17. The fixed indices below depend on this order.
    for (float z : {0.0f, -l})
        for (int i = 0; i <= kSegments; ++i) {
            const float t = i * kTwoPi / kSegments;
            vertex(r * std::cos(t), r * std::sin(t), z, std::cos(t), std::sin(t), 0);
        }
    for (std::uint16_t i = 0; i < kSegments; ++i)
        d.indices.insert(d.indices.end(), {i, std::uint16_t(i + 9), std::uint16_t(i + 1), std::uint16_t(i + 1),
                                           std::uint16_t(i + 9), std::uint16_t(i + 10)});
    // Caps: the near one faces +z, the far one -z (wound the other way).
    vertex(0, 0, 0, 0, 0, 1);
    for (int i = 0; i <= kSegments; ++i) {
        const float t = i * kTwoPi / kSegments;
        vertex(r * std::cos(t), r * std::sin(t), 0, 0, 0, 1);
    }
    // Vertex 18 is the near centre and 19 to 27 its rim; the far cap follows with centre 28 and
    // rim 29 to 37.
    for (std::uint16_t i = 0; i < kSegments; ++i)
        d.indices.insert(d.indices.end(), {18, std::uint16_t(19 + i), std::uint16_t(20 + i)});
    vertex(0, 0, -l, 0, 0, -1);
    for (int i = 0; i <= kSegments; ++i) {
        const float t = i * kTwoPi / kSegments;
        vertex(r * std::cos(t), r * std::sin(t), -l, 0, 0, -1);
    }
    for (std::uint16_t i = 0; i < kSegments; ++i)
        d.indices.insert(d.indices.end(), {28, std::uint16_t(30 + i), std::uint16_t(29 + i)});
    return d;
}

// A fan of 16 triangles just above y = 0. The fourth float is 0.3 at the centre and 0 on the rim,
// so it fades outwards when interpolated.
EmapMeshData disc(float r)
{
    constexpr int kSegments = 16;
    constexpr float kHeight = 0.001f;
    EmapMeshData d;
    d.vertices.reserve(72);
    d.indices.reserve(48);
    d.vertices.insert(d.vertices.end(), {0, kHeight, 0, 0.3f});
    for (int i = 0; i <= kSegments; ++i) {
        const float p = i * kTwoPi / kSegments;
        d.vertices.insert(d.vertices.end(), {r * std::cos(p), kHeight, r * std::sin(p), 0});
    }
    for (std::uint16_t j = 0; j < kSegments; ++j)
        d.indices.insert(d.indices.end(), {0, std::uint16_t(j + 1), std::uint16_t(j + 2)});
    return d;
}

EmapMeshData wedge(float r, float y0, float degrees)
{
    constexpr int kSegments = 12;
    // Half the opening angle in radians. For 90 degrees, psi runs from -45 to 45 in steps of 7.5,
    // centred on +x.
    const float e = degrees / 2.0f * 0.017453292f;
    EmapMeshData d;
    d.vertices.reserve(56);
    d.indices.reserve(36);
    d.vertices.insert(d.vertices.end(), {0, y0, 0, 1});
    for (int i = 0; i <= kSegments; ++i) {
        const float psi = (float(i) / kSegments) * 2.0f * e - e;
        d.vertices.insert(d.vertices.end(), {r * std::cos(psi), y0, r * std::sin(psi), 0});
    }
    for (std::uint16_t j = 0; j < kSegments; ++j)
        d.indices.insert(d.indices.end(), {0, std::uint16_t(j + 1), std::uint16_t(j + 2)});
    return d;
}

} // namespace emapmeshdata

void EmapMesh::destroy()
{
    if (vertexArrayCreated)
        vertexArray.destroy();
    if (vertexBuffer.isCreated())
        vertexBuffer.destroy();
    if (indexBuffer.isCreated())
        indexBuffer.destroy();
    // Cleared so that a failed upload afterwards leaves the mesh marked as not ready.
    indexCount = 0;
    ready = false;
    vertexArrayCreated = false;
}

bool EmapMesh::upload(const void* vertexBytes, int vertexByteCount, const std::uint16_t* indices, int count)
{
    if (!vertexBuffer.create())
        return false;
    vertexBuffer.bind();
    vertexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    vertexBuffer.allocate(vertexBytes, vertexByteCount);
    vertexBuffer.release();
    if (!indexBuffer.create())
        return false;
    indexBuffer.bind();
    indexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    indexBuffer.allocate(indices, count * int(sizeof(std::uint16_t)));
    indexBuffer.release();
    indexCount = count;
    indexType = 0x1403;
    // A missing vertex array is not a failure; the flag tells destroy whether there is one to
    // free.
    vertexArrayCreated = vertexArray.create();
    ready = true;
    return true;
}

bool EmapMesh::upload(const EmapMeshData& data)
{
    return upload(data.vertices.data(), int(data.vertices.size() * sizeof(float)), data.indices.data(),
                  int(data.indices.size()));
}

bool EmapMesh::buildFloor(float width, float height)
{
    destroy();
    return upload(emapmeshdata::floor(width, height));
}

bool EmapMesh::buildCylinder(float radius, float length)
{
    destroy();
    return upload(emapmeshdata::cylinder(radius, length));
}

bool EmapMesh::buildDisc(float radius)
{
    destroy();
    return upload(emapmeshdata::disc(radius));
}

bool EmapMesh::buildWedge(float radius, float y0, float degrees)
{
    destroy();
    return upload(emapmeshdata::wedge(radius, y0, degrees));
}
