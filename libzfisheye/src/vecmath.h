// Lane types and the vector maths of glibc's libmvec for the kernel builds.
// Included by every kernel translation unit before its build namespace opens;
// the 8-lane declarations exist only where AVX is enabled, so no build passes
// a 256-bit vector through a call without it.
#pragma once

#include <immintrin.h>

#include <cstdint>

typedef float zf_f4 __attribute__((vector_size(16)));
typedef int32_t zf_i4 __attribute__((vector_size(16)));

extern "C" {
zf_f4 _ZGVbN4v_sinf(zf_f4);
zf_f4 _ZGVbN4v_cosf(zf_f4);
zf_f4 _ZGVbN4v_acosf(zf_f4);
zf_f4 _ZGVbN4v_asinf(zf_f4);
zf_f4 _ZGVbN4vv_atan2f(zf_f4, zf_f4);
}

#ifdef __AVX__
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
