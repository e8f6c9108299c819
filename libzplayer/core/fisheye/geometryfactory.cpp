// CGeometryFactory: offered by the class table, but no geometry kind is
// implemented; callers get "not implemented" and nothing is created.
#include "core/classtable.h"

#include <zcom/zcom_ext.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/zplayer_ids.h>

namespace zplayer {
namespace {

class CGeometryFactory : public IQGeometryFactory, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CGeometryFactory)
    ZCOM_INTERFACE_ENTRY(IQGeometryFactory)
    ZCOM_END_INTERFACE_MAP()

    ZRESULT CreateGeometry(int32_t, const void*, uint32_t, IQUnknown** out) override
    {
        if (!out)
            return ZCOM_E_POINTER;
        if (*out)
            return ZCOM_E_INVALIDARG;
        return ZCOM_E_NOTIMPL;
    }
};

ZPLAYER_REGISTER_CLASS(CLSID_GeometryFactory, &zcom_ext::CreateComObject<CGeometryFactory>);

} // namespace
} // namespace zplayer
