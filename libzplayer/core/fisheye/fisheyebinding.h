// Run-time binding of libzfisheye: loaded by name from the library folder on
// first demand, kept until process exit.
#pragma once

#include <zcom/zcom_types.h>

namespace zplayer {

using PFN_ZFisheyeCreateInstance = ZRESULT (*)(const ZCLSID* clsid, const ZIID* iid, void** out);

// slot must be empty (else ZCOM_E_FAIL, nothing loaded). On success *slot is
// ZFisheyeCreateInstance and the result is 0; a missing library or export
// gives ZCOM_E_FAIL every time it is asked for.
ZRESULT GetZFisheyeCreateInstance(PFN_ZFisheyeCreateInstance* slot);

// File the binding loads (tests).
const char* ZFisheyeLibraryFileName() noexcept;

} // namespace zplayer
