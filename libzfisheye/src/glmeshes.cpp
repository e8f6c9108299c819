/*
 * Allocates and fills the position, texture-coordinate and index buffers the viewer draws.
 * Constructors fix the counts and allocate; Build then writes the contents, and for the panoramas
 * ends in UpdateTexCoords, which can be repeated alone when the lens setting changes. A failed
 * allocation leaves a null buffer instead of throwing, so IsAllocated has to be checked before
 * use. The hemisphere is shared between holders, while the panorama grids get their texture
 * coordinates from a callback given at construction.
 */
#include "glmeshes.h"

#include "kernels.h"

#include <cmath>
#include <mutex>
#include <new>

namespace zfisheye {
namespace {

template <class T> std::shared_ptr<T[]> AllocShared(uint64_t count)
{
    T* p = static_cast<T*>(kernels::AllocAligned(size_t(count) * sizeof(T), 16));
    if (!p)
        return nullptr;
    try {
        return std::shared_ptr<T[]>(p, [](T* q) { kernels::FreeAligned(q); });
    } catch (...) {
        // When the control block cannot be allocated the constructor has
        // already handed p to the deleter before throwing: freeing it here
        // again would be a double free.
        return nullptr;
    }
}

} // namespace

CFisheyeMesh::CFisheyeMesh(uint64_t vertices, uint64_t triangles, int32_t columns, int32_t rows)
    : m_vertexCount(vertices), m_triangleCount(triangles), m_positions(AllocShared<float>(vertices * 3)),
      m_texCoords(AllocShared<float>(vertices * 2)), m_triangles(AllocShared<uint32_t>(triangles * 3)),
      m_columns(columns), m_rows(rows)
{
}

void CFisheyeMesh::GridTriangles(uint32_t* out, uint32_t first, int32_t rows) const
{
    const uint32_t n = uint32_t(m_columns);
    for (int32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t c = 0; c + 1 < n; ++c) {
            // v is the cell's top-left vertex, v + n the one below. With n = 100 and first = 0,
            // row 1, column 0 gives 100, 200, 101 and 101, 200, 201, counter-clockwise seen from
            // +z.
            const uint32_t v = first + uint32_t(r) * n + c;
            const uint32_t tri[6] = {v, v + n, v + 1, v + 1, v + n, v + n + 1};
            for (uint32_t k : tri)
                *out++ = k;
        }
    }
}

CFisheyeSouthernHemiSphereMesh::CFisheyeSouthernHemiSphereMesh(int32_t columns, int32_t rows)
    : CFisheyeMesh(uint64_t(columns) * uint64_t(rows), uint64_t(rows - 1) * uint64_t(2 * columns - 2), columns, rows)
{
}

void CFisheyeSouthernHemiSphereMesh::Build()
{
    if (!IsAllocated())
        return;
    const int32_t n = m_columns, m = m_rows;
    // Latitude t runs from 0 at the rim to -pi/2 at the pole, azimuth a through a full turn, so
    // the last column repeats the first one's place and closes the seam. Both counts must be at
    // least 2.
    const float d = -1.5707964f / float(m - 1), da = 6.2831855f / float(n - 1);
    float* pos = m_positions.get();
    float* tex = m_texCoords.get();
    float t = 0.0f;
    for (int32_t r = 0; r < m; ++r, t += d) {
        // q falls linearly from 1 at the rim to 0 at the pole, so distance from the picture centre
        // follows the angle: t = -pi/4 gives q = 0.5, a texture radius of 0.25.
        const float q = 1.0f + t * 0.63661975f;
        const float ct = std::cos(t), st = std::sin(t);
        float a = 0.0f;
        for (int32_t c = 0; c < n; ++c, a += da) {
            const float ca = std::cos(a), sa = std::sin(a);
            *pos++ = ca * ct;
            *pos++ = sa * ct;
            *pos++ = st;
            *tex++ = 0.5f + ca * q * 0.5f;
            *tex++ = 0.5f - sa * q * 0.5f;
        }
    }
    uint32_t* out = m_triangles.get();
    const uint32_t un = uint32_t(n);
    for (int32_t r = 0; r + 1 < m; ++r) {
        for (uint32_t c = 0; c + 1 < un; ++c) {
            const uint32_t v = uint32_t(r) * un + c;
            // Wound the other way from GridTriangles, which makes the faces counter-clockwise seen
            // from inside the bowl.
            const uint32_t tri[6] = {v + un, v, v + un + 1, v + un + 1, v, v + 1};
            for (uint32_t k : tri)
                *out++ = k;
        }
    }
}

CFisheyePanoramaMesh::CFisheyePanoramaMesh(int32_t columns, int32_t rows, TexCoordFn fn)
    : CFisheyeMesh(uint64_t(columns) * uint64_t(rows), uint64_t(rows - 1) * uint64_t(2 * columns - 2), columns, rows),
      m_fn(std::move(fn))
{
}

void CFisheyePanoramaMesh::Build()
{
    if (!IsAllocated())
        return;
    const int32_t n = m_columns, m = m_rows;
    float* pos = m_positions.get();
    for (int32_t r = 0; r < m; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            *pos++ = -1.0f + float(c) * 2.0f / float(n - 1);
            *pos++ = 1.0f - float(r) * 2.0f / float(m - 1);
            *pos++ = 0.0f;
        }
    }
    GridTriangles(m_triangles.get(), 0, m);
    UpdateTexCoords();
}

void CFisheyePanoramaMesh::UpdateTexCoords()
{
    // Calling an empty std::function would throw, hence the test of m_fn.
    if (IsAllocated() && m_fn)
        m_fn(m_columns, m_rows, m_texCoords.get());
}

CFisheyeDualPanoramaMesh::CFisheyeDualPanoramaMesh(int32_t columns, int32_t rows1, int32_t rows2, TexCoordFn fn)
    : CFisheyeMesh(uint64_t(columns) * uint64_t(rows1 + rows2), uint64_t(2 * columns - 2) * uint64_t(rows1 + rows2 - 2),
                   columns, rows1),
      m_rows2(rows2), m_fn(std::move(fn))
{
}

void CFisheyeDualPanoramaMesh::Build()
{
    if (!IsAllocated())
        return;
    const int32_t n = m_columns, m1 = m_rows, m2 = m_rows2;
    float* pos = m_positions.get();
    for (int32_t r = 0; r < m1; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            *pos++ = -1.0f + float(c) * 2.0f / float(n - 1);
            *pos++ = 1.0f - float(r) / float(m1 - 1);
            *pos++ = 0.0f;
        }
    }
    // The lower strip starts again at y = 0 with its own vertices, so the two sides of the seam
    // can carry different texture coordinates.
    for (int32_t r = 0; r < m2; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            *pos++ = -1.0f + float(c) * 2.0f / float(n - 1);
            *pos++ = -float(r) / float(m2 - 1);
            *pos++ = 0.0f;
        }
    }
    uint32_t* tri = m_triangles.get();
    GridTriangles(tri, 0, m1);
    // Skips what the upper strip used: 100 columns and 50 rows take 49 * 198 * 3 = 29106 indices
    // and 5000 vertices.
    GridTriangles(tri + size_t(m1 - 1) * size_t(2 * n - 2) * 3, uint32_t(m1 * n), m2);
    UpdateTexCoords();
}

void CFisheyeDualPanoramaMesh::UpdateTexCoords()
{
    if (IsAllocated() && m_fn)
        m_fn(m_columns, m_rows, m_rows2, m_texCoords.get());
}

std::shared_ptr<const CFisheyeMesh> GetSharedHemisphere()
{
    static std::mutex mutex;
    // A weak reference, so the cache does not keep the mesh alive. The lock is held through Build,
    // so a second caller waits and gets the finished mesh.
    static std::weak_ptr<const CFisheyeMesh> last;
    std::lock_guard lock(mutex);
    if (auto live = last.lock())
        return live;
    std::shared_ptr<CFisheyeSouthernHemiSphereMesh> mesh;
    try {
        mesh = std::make_shared<CFisheyeSouthernHemiSphereMesh>(100, 100);
    } catch (...) {
        return nullptr;
    }
    if (!mesh->IsAllocated())
        return nullptr;
    mesh->Build();
    last = mesh;
    return mesh;
}

} // namespace zfisheye
