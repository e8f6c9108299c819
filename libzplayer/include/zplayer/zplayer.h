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
// 0 on success; ZCOM_E_POINTER for a null clsid, iid or out; ZCOM_E_CLASS_NOT_AVAILABLE for a
// class this library does not provide (out untouched); otherwise the class
// factory's code (ZCOM_E_NOINTERFACE for an interface the class lacks, out null).
ZPLAYER_API ZRESULT ZPlayerCreateInstance(const ZCLSID* clsid, const ZIID* iid, void** out);

// Signature of ZPlayerCreateInstance for hosts that look it up with dlsym.
typedef ZRESULT (*PFN_ZPlayerCreateInstance)(const ZCLSID* clsid, const ZIID* iid, void** out);
}
