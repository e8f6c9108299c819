// The viewer's meshes when the bookkeeping of a buffer's shared pointer cannot
// be allocated. The buffers themselves come from aligned_alloc, so the only
// operator new a mesh's construction makes is each buffer's control block;
// this program replaces the global operator new to make one of those fail.
// (A program of its own: no other test runs under these operators.)
#include <glmeshes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// While positive, counts operator new calls down; the one that brings it to
// zero throws std::bad_alloc.
std::atomic<int> g_failNewAt{0};

void* Allocate(std::size_t size)
{
    int n = g_failNewAt.load();
    while (n > 0 && !g_failNewAt.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using zfisheye::CFisheyeSouthernHemiSphereMesh;

// A whole hemisphere: every vertex on the unit sphere's southern half and
// every triangle index inside the mesh.
void ExpectWholeHemisphere(CFisheyeSouthernHemiSphereMesh& mesh)
{
    ASSERT_TRUE(mesh.IsAllocated());
    mesh.Build();
    const float* pos = mesh.Positions();
    for (uint64_t v = 0; v < mesh.VertexCount(); ++v) {
        const float x = pos[3 * v], y = pos[3 * v + 1], z = pos[3 * v + 2];
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f) << "vertex " << v;
        ASSERT_LE(z, 1e-6f) << "vertex " << v;
    }
    const uint32_t* tri = mesh.Triangles();
    for (uint64_t k = 0; k < mesh.TriangleCount() * 3; ++k)
        ASSERT_LT(tri[k], mesh.VertexCount()) << "index " << k;
}

// Each of the three buffers in turn (positions, texture coordinates,
// triangles) loses its control block: the mesh reports itself unallocated,
// the buffer is freed once, and the next mesh is whole.
TEST(MeshAllocation, FailedControlBlockLeavesMeshUnallocated)
{
    for (int buffer = 1; buffer <= 3; ++buffer) {
        SCOPED_TRACE(testing::Message() << "control block " << buffer << " fails");
        g_failNewAt = buffer;
        bool allocated = true;
        {
            CFisheyeSouthernHemiSphereMesh mesh(20, 10);
            allocated = mesh.IsAllocated();
        }
        const int left = g_failNewAt.exchange(0);
        EXPECT_EQ(left, 0) << "the mesh made fewer control blocks than expected";
        EXPECT_FALSE(allocated);

        CFisheyeSouthernHemiSphereMesh next(20, 10);
        ExpectWholeHemisphere(next);
    }
}

} // namespace
