// CReferenceClock: the steady clock of the system, offered to hosts.
#include "core/classtable.h"
#include "core/clock/steadyclock.h"

#include <zcom/zcom_ext.h>
#include <zplayer/referenceclock.h>
#include <zplayer/zplayer_ids.h>

#include <chrono>

namespace zplayer {
namespace {

class CReferenceClock : public IQReferenceClock, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CReferenceClock)
    ZCOM_INTERFACE_ENTRY(IQReferenceClock)
    ZCOM_INTERFACE_ENTRY_NULL()
    ZCOM_END_INTERFACE_MAP()

    ZRESULT GetResolution(uint64_t* numerator, uint64_t* denominator) override
    {
        if (!numerator || !denominator)
            return ZCOM_E_POINTER;
        *numerator = 1;
        *denominator = 1000000000ull;
        return ZCOM_S_OK;
    }

    int64_t GetTime() override { return SteadyClockNs(); }
};

ZPLAYER_REGISTER_CLASS(CLSID_ReferenceClock, &zcom_ext::CreateComObject<CReferenceClock>);

} // namespace
} // namespace zplayer
