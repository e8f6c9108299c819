// Reference dewarp geometry in double precision, written from the lens and
// view descriptions (equidistant 180-degree lens centred in the picture,
// the two rotation forms, polar and latitude unwrappings, pan shift, quad
// layout), independent of the library's code. For an output pixel it gives
// the source point shown there, or says that none is.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace fisheyeref {

constexpr double kPi = 3.14159265358979323846;

struct Lens {
    int srcW, srcH;
    double rx, ry, latitude, excluded; // latitude in degrees
};

// A source point in pixels, and how far (in pixels) it lies inside the
// visible region (negative: outside, the pixel is black). A margin near 0
// marks points where a single-precision renderer may fairly decide either way.
struct Sample {
    double col, row;
    double margin;
    bool Visible() const { return margin >= 0; }
};

inline double Deg(double d)
{
    return d * kPi / 180.0;
}

// Picture point of a lens direction (lens axis -Z, +Y towards the top of the
// picture), with the eye offset widening the angle from the axis.
inline std::optional<Sample> LensPoint(const Lens& l, double X, double Y, double Z, double eye)
{
    const double len = std::sqrt(X * X + Y * Y + Z * Z);
    const double r = std::sqrt(X * X + Y * Y);
    if (r < 1e-12)
        return std::nullopt; // on the axis: the renderer's sample is undefined there
    const double theta = (1.0 + eye) * std::acos(-Z / len);
    const double rho = theta / (kPi / 2);
    const double u = l.rx * rho * X / r, v = l.ry * rho * Y / r;
    Sample s{(l.srcW - 1) * (u + 0.5), (l.srcH - 1) * (0.5 - v), 0};
    const double radiusPx = std::min(l.rx * (l.srcW - 1), l.ry * (l.srcH - 1));
    const double rim = (1.0 - rho) * radiusPx;
    const double edge = std::min({s.col, l.srcW - 1 - s.col, s.row, l.srcH - 1 - s.row});
    s.margin = std::min(rim, edge);
    return s;
}

enum class Mount { Wall = 0, Ceiling = 1, Table = 2 };

// Rotation, row by row, applied as a row vector: (x, y, z) M.
inline void Rotation(Mount m, double panDeg, double tiltDeg, double M[3][3])
{
    const double a = Deg(m == Mount::Ceiling ? 360.0 - panDeg : panDeg), b = Deg(tiltDeg);
    const double sA = std::sin(a), cA = std::cos(a), sB = std::sin(b), cB = std::cos(b);
    if (m == Mount::Wall) {
        const double W[3][3] = {{cA, 0, sA}, {-sA * sB, cB, cA * sB}, {-sA * cB, -sB, cA * cB}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                M[i][j] = W[i][j];
    } else {
        const double C[3][3] = {{cA, sA, 0}, {-sA * cB, cA * cB, sB}, {sA * sB, -cA * sB, cB}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                M[i][j] = C[i][j];
    }
}

struct VCam {
    Mount mount;
    double pan, tilt, roll; // degrees, as stored after the limits
    double eye, fov;        // eye offset and vertical field of view
};

// Pixel (i, j) of a w x h virtual-camera view of the given aspect.
inline std::optional<Sample> VCamPoint(const Lens& l, const VCam& v, int w, int h, double aspect, int i, int j)
{
    const double hh = std::tan(Deg(v.fov) / 2), hw = hh * aspect;
    double x = -hw + i * 2 * hw / (w - 1), y = hh - j * 2 * hh / (h - 1);
    if (v.mount != Mount::Wall && std::fabs(v.roll) > 1e-7) {
        // The view turned about its direction; the ceiling and table views
        // roll the picture the other way round from the angle.
        const double r = Deg(-v.roll);
        const double xr = x * std::cos(r) - y * std::sin(r), yr = x * std::sin(r) + y * std::cos(r);
        x = xr;
        y = yr;
    }
    double M[3][3];
    Rotation(v.mount, v.pan, v.tilt, M);
    const double z = -1.0;
    const double X = x * M[0][0] + y * M[1][0] + z * M[2][0];
    const double Y = x * M[0][1] + y * M[1][1] + z * M[2][1];
    const double Z = x * M[0][2] + y * M[1][2] + z * M[2][2];
    return LensPoint(l, X, Y, Z, v.eye);
}

// The pan shift in columns: the library's integer rule, in single precision
// with the product by the width first.
inline int32_t FullShift(int n, float pan)
{
    if (pan < 1.1920929e-7f)
        return 0;
    float a = std::fmod(pan, 360.0f);
    if (a < 0)
        a += 360.0f;
    return int32_t((float(n) * a) * 0.0027777778f);
}

// Point at normalised picture offset (X, Y) from the centre (Y up).
inline std::optional<Sample> PicturePoint(const Lens& l, double X, double Y)
{
    Sample s{(l.srcW - 1) * (X + 0.5), (l.srcH - 1) * (0.5 - Y), 0};
    s.margin = std::min((0.5 - std::fabs(X)) * (l.srcW - 1), (0.5 - std::fabs(Y)) * (l.srcH - 1));
    return s;
}

// Ring point of a ceiling (rim first, clockwise from 3 o'clock) or table
// (inner edge first, counter-clockwise) panorama: map column jm of n, row i of m.
inline std::optional<Sample> RingPoint(const Lens& l, bool ceiling, double turn, int jm, int n, int i, int m)
{
    const double t = m > 1 ? double(i) / (m - 1) : 0.0;
    const double f = ceiling ? 1.0 + t * (l.excluded - 1.0) : l.excluded + t * (1.0 - l.excluded);
    const double theta = ceiling ? turn - jm * turn / (n - 1) : jm * turn / (n - 1);
    return PicturePoint(l, l.rx * f * std::cos(theta), l.ry * f * std::sin(theta));
}

inline std::optional<Sample> FullPanoramaPoint(const Lens& l, Mount mount, float pan, int n, int m, int c, int i)
{
    const int32_t s = FullShift(n, pan);
    const int jm = (c + s) % n;
    return RingPoint(l, mount == Mount::Ceiling, 2 * kPi, jm, n, i, m);
}

// Dual panorama: the two strips together are one ring; pan (the scene's
// 360 - pan) shifts the ring, exchanging the strips from 180 degrees on.
inline std::optional<Sample> DualPanoramaPoint(const Lens& l, Mount mount, float angle, int n, int m, int c, int row)
{
    const int h = m / 2;
    if (row >= 2 * h)
        return Sample{0, 0, -100}; // the odd last row is black
    int32_t t = 0;
    if (!(angle < 1.1920929e-7f)) {
        float a = std::fmod(angle, 360.0f);
        if (a < 0)
            a += 360.0f;
        const float b = std::fmod(a, 180.0f);
        t = int32_t((b * float(n)) * 0.0055555557f) + (a >= 180.0f ? n : 0);
    }
    const bool lowerRow = row >= h;
    const int i = lowerRow ? row - h : row;
    int k = ((c - t + (lowerRow ? n : 0)) % (2 * n) + 2 * n) % (2 * n);
    const bool lowerStrip = k >= n;
    const int jm = lowerStrip ? k - n : k;
    auto p = RingPoint(l, mount == Mount::Ceiling, kPi, jm, n, i, h);
    if (!p || !lowerStrip)
        return p;
    // The lower strip shows the point opposite through the centre.
    return Sample{(l.srcW - 1) - p->col, (l.srcH - 1) - p->row, p->margin};
}

inline std::optional<Sample> WallPanoramaPoint(const Lens& l, int n, int m, int c, int j)
{
    const double lon = -kPi / 2 + c * kPi / (n - 1);
    const double L = Deg(l.latitude);
    const double lat = m > 1 ? -L + j * 2 * L / (m - 1) : -L;
    const double X = std::cos(lat) * std::sin(lon), Y = std::sin(lat), Z = std::cos(lat) * std::cos(lon);
    const double r = std::sqrt(X * X + Y * Y);
    if (r < 1e-12)
        return std::nullopt;
    const double theta = std::atan2(r, Z);
    const double u = l.rx * (2 / kPi) * theta * X / r, v = l.ry * (2 / kPi) * theta * Y / r;
    Sample s{(l.srcW - 1) * (u + 0.5), (l.srcH - 1) * (v + 0.5), 0};
    s.margin = std::min((0.5 - std::fabs(u)) * (l.srcW - 1), (0.5 - std::fabs(v)) * (l.srcH - 1));
    return s;
}

} // namespace fisheyeref
