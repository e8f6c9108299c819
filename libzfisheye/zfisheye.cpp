// Exported factory of the fisheye dewarping library. No dewarping class is
// provided yet, so every request is answered with "class not available".
#include <zcom/iqunknown.h>

extern "C" __attribute__((visibility("default"))) ZRESULT ZFisheyeCreateInstance(const ZCLSID* clsid, const ZIID* iid,
                                                                                 void** out)
{
    if (!clsid || !iid || !out)
        return ZCOM_E_POINTER;
    return ZCOM_E_CLASS_NOT_AVAILABLE;
}
