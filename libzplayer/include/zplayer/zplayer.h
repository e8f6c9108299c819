// Public entry of libzplayer: the one exported factory.
// Objects come back as IQUnknown-derived interfaces with one reference the
// caller owns (see zcom/iqunknown.h for the reference rules).
#pragma once

#include <zcom/iqunknown.h>

#if defined(ZPLAYER_BUILDING_LIBRARY)
#define ZPLAYER_API __attribute__((visibility("default")))
#else
#define ZPLAYER_API
#endif

extern "C" {
// Creates an instance of class clsid and returns its interface iid in *out.
// 0 on success; 0xD1000005 for a null clsid, iid or out; 0xD100000C for a
// class this library does not provide (out untouched); otherwise the class
// factory's code (0xD1000004 for an interface the class lacks, out null).
ZPLAYER_API ZRESULT ZPlayerCreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out);

// Signature of ZPlayerCreateInstance for hosts that look it up with dlsym.
typedef ZRESULT (*PFN_ZPlayerCreateInstance)(const ZCLSID* clsid, const ZIID* iid, void** out);
}
