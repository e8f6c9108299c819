/*
 * Fills lens tables from two server notices and answers lookups by model and frame size. A fisheye
 * update merges the customised list into the table's own map, then adopts a process-wide default
 * list that already covers the server's, or stores a new one under a fresh UUID. Lookup tries the
 * own map first, so a server's own values win over the shared ones. The projection table stands
 * alone: it is keyed by text that filling and lookup must build alike.
 */
#include "supporttables.h"

#include <QDebug>
#include <QMutex>
#include <QUuid>

#include <cmath>

using ArdunAgentData::SystemInformation::FisheyeCameraObj;
using ArdunAgentData::SystemInformation::FisheyeSupportObj;
using ArdunAgentData::SystemInformation::ProjectionSupportObj;

namespace {

// Held over the whole search and insert of an update, so two tables with the same defaults cannot
// both miss and store the list twice.
QMutex g_storeMutex;
QMap<QString, QArdunFisheyeSupportTable::ParamMap>& sharedStore()
{
    static QMap<QString, QArdunFisheyeSupportTable::ParamMap> store;
    return store;
}

// Merges the list into the map and returns whether at least one size was written, even with
// unchanged values. Sizes absent from the list stay, and a model without sizes gets no entry.
bool fillMap(const std::vector<std::shared_ptr<FisheyeCameraObj>>& list, QArdunFisheyeSupportTable::ParamMap& map)
{
    bool stored = false;
    for (const auto& brand : list) {
        if (!brand)
            continue;
        for (const auto& model : brand->model_list) {
            const QString umsid = QArdunFisheyeSupportTable::umsidOf(brand->brand_id, model.model_id);
            for (const auto& s : model.size_list) {
                map[umsid][{s.w, s.h}] = FisheyeDewarpParam::FromSize(s);
                stored = true;
            }
        }
    }
    return stored;
}

// True when every size of the list is in the map with the same values (a NaN
// never compares equal, so it never matches).
bool coveredBy(const std::vector<std::shared_ptr<FisheyeCameraObj>>& list,
               const QArdunFisheyeSupportTable::ParamMap& map)
{
    // A one-way test: extra sizes in the map do not matter, and a list without sizes is covered by
    // any map.
    for (const auto& brand : list) {
        if (!brand)
            continue;
        for (const auto& model : brand->model_list) {
            const auto sizes = map.constFind(QArdunFisheyeSupportTable::umsidOf(brand->brand_id, model.model_id));
            // A model without sizes may be missing: the loop below then does not run, so the end
            // iterator is not dereferenced.
            if (sizes == map.constEnd() && !model.size_list.empty())
                return false;
            for (const auto& s : model.size_list) {
                const auto p = sizes->constFind({s.w, s.h});
                if (p == sizes->constEnd() || !(*p == FisheyeDewarpParam::FromSize(s)))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

QString QArdunFisheyeSupportTable::umsidOf(const std::string& brandId, const std::string& modelId)
{
    return QString::fromStdString(brandId).mid(2) + QString::fromStdString(modelId).mid(2);
}

int QArdunFisheyeSupportTable::sharedStoreSize()
{
    QMutexLocker lock(&g_storeMutex);
    return int(sharedStore().size());
}

QArdunFisheyeSupportTable::QArdunFisheyeSupportTable(const FisheyeSupportObj& lists)
{
    updateFisheyeDewarpSetting(lists);
}

bool QArdunFisheyeSupportTable::updateFisheyeDewarpSetting(const FisheyeSupportObj& lists)
{
    const bool own = fillMap(lists.customized_camera_list, m_own);
    bool shared = false;
    {
        QMutexLocker lock(&g_storeMutex);
        auto& store = sharedStore();
        QString found;
        for (auto it = store.cbegin(); it != store.cend(); ++it) {
            if (coveredBy(lists.default_camera_list, it.value())) {
                found = it.key();
                break;
            }
        }
        if (found.isEmpty()) {
            found = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The entry is created even when the list holds no size; shared then stays false.
            shared = fillMap(lists.default_camera_list, store[found]);
        }
        m_sharedId = found;
    }
    qDebug() << "Update fisheye dewarp setting" << own << shared;
    // False can still leave working defaults: when a stored list was adopted and no customised
    // size came, nothing was written.
    return own || shared;
}

bool QArdunFisheyeSupportTable::lookup(const QString& umsid, int32_t w, int32_t h, FisheyeDewarpParam* out) const
{
    const auto find = [&](const ParamMap& map) {
        const auto sizes = map.constFind(umsid);
        if (sizes == map.constEnd())
            return false;
        const auto p = sizes->constFind({w, h});
        if (p == sizes->constEnd())
            return false;
        if (out)
            *out = *p;
        return true;
    };
    if (find(m_own))
        return true;
    {
        // The value is copied out under the lock, so no iterator into the shared store outlives
        // it.
        QMutexLocker lock(&g_storeMutex);
        const auto it = sharedStore().constFind(m_sharedId);
        if (it != sharedStore().constEnd() && find(it.value()))
            return true;
    }
    qDebug() << "Can't found fisheye dewarp parameter in table, Please check server side." << umsid << w << h;
    return false;
}

ArdunProjectionSupporTtable::ArdunProjectionSupporTtable(const ProjectionSupportObj& lists)
{
    fill(lists);
}

void ArdunProjectionSupporTtable::fill(const ProjectionSupportObj& lists)
{
    constexpr double kPi = 3.141592653589793;
    const auto rad = [](double deg) { return static_cast<float>(deg / 180.0 * kPi); };
    // Both lists share one map and the dynamic one comes last, so on an equal key its values
    // replace the earlier ones.
    for (const auto* list : {&lists.projection_camera_list, &lists.projection_dynamic_camera_list}) {
        for (const auto& entry : *list) {
            if (!entry)
                continue;
            for (const auto& model : entry->projection_list) {
                for (const auto& s : model.size_list) {
                    // The projection text is used as received, so lookup finds it only if it is
                    // written as 0x and eight lower-case hex digits: model 0x1a at 1920 by 1080 is
                    // 0x0000001a_1920x1080.
                    const QString key =
                        QString::fromStdString(model.projection) + QStringLiteral("_%1x%2").arg(s.w).arg(s.h);
                    // Centres and radii become fractions of the frame (640 of 1280 gives 0.5), and
                    // angles become radians (180 degrees gives about 3.14159).
                    const double w = s.w, h = s.h;
                    ProjectionParam p;
                    p.values[0] = static_cast<float>(s.left_center_x / w);
                    p.values[1] = static_cast<float>(s.left_center_y / h);
                    p.values[2] = static_cast<float>(s.left_radius_x / w);
                    p.values[3] = static_cast<float>(s.left_radius_y / h);
                    p.values[4] = rad(s.left_orientation);
                    p.values[5] = static_cast<float>(s.right_center_x / w);
                    p.values[6] = static_cast<float>(s.right_center_y / h);
                    p.values[7] = static_cast<float>(s.right_radius_x / w);
                    p.values[8] = static_cast<float>(s.right_radius_y / h);
                    p.values[9] = rad(s.right_orientation);
                    p.values[10] = rad(s.fov);
                    m_map.insert(key, p);
                }
            }
        }
    }
}

bool ArdunProjectionSupporTtable::lookup(uint32_t model, uint32_t w, int32_t h, ProjectionParam* out) const
{
    const QString key = QStringLiteral("0x%1_%2x%3").arg(model, 8, 16, QLatin1Char('0')).arg(w).arg(h);
    const auto it = m_map.constFind(key);
    if (it == m_map.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}
