// Triangle meshes of the OpenGL viewer: the unit hemisphere of the virtual
// cameras (shared by every live virtual-camera scene of the process) and the
// flat grids of the full and dual panoramas, whose texture coordinates
// unwrap the fisheye picture. Vertices row after row, columns within a row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zfisheye {

class CFisheyeMesh {
public:
    virtual ~CFisheyeMesh() = default;
    // Fills positions, triangles and texture coordinates.
    virtual void Build() = 0;
    // Recomputes the texture coordinates only.
    virtual void UpdateTexCoords() = 0;

    // False when a buffer could not be allocated (the mesh is then unusable).
    bool IsAllocated() const { return m_positions && m_texCoords && m_triangles; }
    uint64_t VertexCount() const { return m_vertexCount; }
    uint64_t TriangleCount() const { return m_triangleCount; }
    const float* Positions() const { return m_positions.get(); }
    const float* TexCoords() const { return m_texCoords.get(); }
    const uint32_t* Triangles() const { return m_triangles.get(); }

protected:
    CFisheyeMesh(uint64_t vertices, uint64_t triangles, int32_t columns, int32_t rows);
    // Panorama pattern for one strip of rows starting at vertex first.
    void GridTriangles(uint32_t* out, uint32_t first, int32_t rows) const;

    uint64_t m_vertexCount;
    uint64_t m_triangleCount;
    std::shared_ptr<float[]> m_positions;
    std::shared_ptr<float[]> m_texCoords;
    std::shared_ptr<uint32_t[]> m_triangles;
    int32_t m_columns;
    int32_t m_rows;
};

class CFisheyeSouthernHemiSphereMesh : public CFisheyeMesh {
public:
    CFisheyeSouthernHemiSphereMesh(int32_t columns, int32_t rows);
    void Build() override;
    void UpdateTexCoords() override {} // the lens circle is the texture matrix's business
};

class CFisheyePanoramaMesh : public CFisheyeMesh {
public:
    using TexCoordFn = std::function<void(int32_t columns, int32_t rows, float* texCoords)>;
    CFisheyePanoramaMesh(int32_t columns, int32_t rows, TexCoordFn fn);
    void Build() override;
    void UpdateTexCoords() override;

private:
    TexCoordFn m_fn;
};

class CFisheyeDualPanoramaMesh : public CFisheyeMesh {
public:
    using TexCoordFn = std::function<void(int32_t columns, int32_t rows1, int32_t rows2, float* texCoords)>;
    CFisheyeDualPanoramaMesh(int32_t columns, int32_t rows1, int32_t rows2, TexCoordFn fn);
    void Build() override;
    void UpdateTexCoords() override;

private:
    int32_t m_rows2;
    TexCoordFn m_fn;
};

// The process-wide hemisphere (100 x 100), built on first demand and freed
// with its last holder; null when it cannot be allocated.
std::shared_ptr<const CFisheyeMesh> GetSharedHemisphere();

} // namespace zfisheye
