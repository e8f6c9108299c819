// Lane types and four-lane maths for the kernel builds. On x86-64 the vector
// maths comes from glibc's libmvec (the 8-lane declarations exist only where
// AVX is enabled, so no build passes a 256-bit vector through a call without
// it); a portable build (ZFISHEYE_PORTABLE, other processors) works the
// lanes one by one with the scalar maths.
#pragma once

#include <cmath>
#include <cstdint>

typedef float zf_f4 __attribute__((vector_size(16)));
typedef int32_t zf_i4 __attribute__((vector_size(16)));

#if defined(__SSE2__) && !defined(ZFISHEYE_PORTABLE)
#include <immintrin.h>

extern "C" {
zf_f4 _ZGVbN4v_sinf(zf_f4);
zf_f4 _ZGVbN4v_cosf(zf_f4);
zf_f4 _ZGVbN4v_acosf(zf_f4);
zf_f4 _ZGVbN4v_asinf(zf_f4);
zf_f4 _ZGVbN4vv_atan2f(zf_f4, zf_f4);
}

inline zf_f4 zf_sin4(zf_f4 x)
{
    return _ZGVbN4v_sinf(x);
}
inline zf_f4 zf_cos4(zf_f4 x)
{
    return _ZGVbN4v_cosf(x);
}
inline zf_f4 zf_acos4(zf_f4 x)
{
    return _ZGVbN4v_acosf(x);
}
inline zf_f4 zf_asin4(zf_f4 x)
{
    return _ZGVbN4v_asinf(x);
}
inline zf_f4 zf_atan2_4(zf_f4 y, zf_f4 x)
{
    return _ZGVbN4vv_atan2f(y, x);
}
inline zf_f4 zf_sqrt4(zf_f4 x)
{
    return _mm_sqrt_ps(x);
}
#else
#define ZF_LANEWISE(name, call)                                                                                        \
    inline zf_f4 name(zf_f4 x)                                                                                         \
    {                                                                                                                  \
        zf_f4 r;                                                                                                       \
        for (int k = 0; k < 4; ++k)                                                                                    \
            r[k] = call(x[k]);                                                                                         \
        return r;                                                                                                      \
    }
ZF_LANEWISE(zf_sin4, sinf)
ZF_LANEWISE(zf_cos4, cosf)
ZF_LANEWISE(zf_acos4, acosf)
ZF_LANEWISE(zf_asin4, asinf)
ZF_LANEWISE(zf_sqrt4, sqrtf)
#undef ZF_LANEWISE
inline zf_f4 zf_atan2_4(zf_f4 y, zf_f4 x)
{
    zf_f4 r;
    for (int k = 0; k < 4; ++k)
        r[k] = atan2f(y[k], x[k]);
    return r;
}
#endif

#if defined(__AVX__) && !defined(ZFISHEYE_PORTABLE)
typedef float zf_f8 __attribute__((vector_size(32)));
typedef int32_t zf_i8 __attribute__((vector_size(32)));
extern "C" {
zf_f8 _ZGVcN8v_sinf(zf_f8);
zf_f8 _ZGVcN8v_cosf(zf_f8);
zf_f8 _ZGVcN8v_acosf(zf_f8);
zf_f8 _ZGVcN8v_asinf(zf_f8);
zf_f8 _ZGVcN8vv_atan2f(zf_f8, zf_f8);
zf_f8 _ZGVdN8v_sinf(zf_f8);
zf_f8 _ZGVdN8v_cosf(zf_f8);
zf_f8 _ZGVdN8v_acosf(zf_f8);
zf_f8 _ZGVdN8v_asinf(zf_f8);
zf_f8 _ZGVdN8vv_atan2f(zf_f8, zf_f8);
}
#endif
