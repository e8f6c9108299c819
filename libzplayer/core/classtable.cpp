#include "core/classtable.h"

#include <zcom/result_codes.h>
#include <zplayer/zplayer_ids.h>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace zplayer {
namespace {

struct Row {
    ZCLSID clsid;
    ClassFactoryFn factory; // null: class not available
};

struct Table {
    std::shared_mutex mutex; // guards rows
    std::vector<Row> rows;

    Table()
    {
        // Search order of the table; some rows name classes this library never
        // provides and stay without a factory.
        const ZCLSID ids[] = {
            CLSID_MediaService,
            CLSID_MediaServer,
            CLSID_CenterServer,
            CLSID_ReferenceClock,
            CLSID_MediaPlayer,
            CLSID_MediaPlayer2,
            CLSID_MediaPlayer3,
            CLSID_PlaybackSnapshooterService,
            CLSID_PlaybackAnnouncementService,
            CLSID_MediaSnapshooterService,
            CLSID_MediaExporter,
            CLSID_WatermarkToolkit,
            CLSID_MediaToolkit,
            CLSID_ZoltMediaFileConverter,
            CLSID_NameList,
            CLSID_NullFisheyeProcessor,
            CLSID_FisheyeProcessorBrand1,
            CLSID_FisheyeProcessorBrand2,
            CLSID_ZoltFisheyeProcessor,
            CLSID_ZoltOGLFisheyeProcessor,
            CLSID_Unavailable21,
            CLSID_Unavailable22,
            CLSID_GeometryFactory,
        };
        for (const ZCLSID& id : ids)
            rows.push_back(Row{id, nullptr});
    }
};

constexpr int kFixedRows = 23;

// Built on first use, which the C++ runtime makes safe against concurrent
// first calls.
Table& GetTable()
{
    static Table table;
    return table;
}

} // namespace

ClassRegistrar::ClassRegistrar(const ZCLSID& clsid, ClassFactoryFn factory) noexcept
{
    Table& t = GetTable();
    std::unique_lock lock(t.mutex);
    for (Row& r : t.rows) {
        if (zcom::IsEqualGuid(r.clsid, clsid)) {
            r.factory = factory;
            return;
        }
    }
    try {
        t.rows.push_back(Row{clsid, factory});
    } catch (...) {
    }
}

ZRESULT CreateClassInstance(const ZCLSID* clsid, const ZIID* iid, void** out) noexcept
{
    // A null id would otherwise be read through; refuse it like a null out.
    if (!clsid || !iid || !out)
        return ZCOM_E_POINTER;
    ClassFactoryFn factory = nullptr;
    {
        Table& t = GetTable();
        std::shared_lock lock(t.mutex);
        bool found = false;
        for (const Row& r : t.rows) {
            if (zcom::IsEqualGuid(r.clsid, *clsid)) {
                factory = r.factory;
                found = true;
                break;
            }
        }
        if (!found)
            return ZCOM_E_CLASS_NOT_AVAILABLE;
    }
    if (!factory)
        return ZCOM_E_CLASS_NOT_AVAILABLE;
    return factory(iid, out);
}

int FixedClassRowCount() noexcept
{
    return kFixedRows;
}

} // namespace zplayer
