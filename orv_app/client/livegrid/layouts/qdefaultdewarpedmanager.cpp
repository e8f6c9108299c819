/*
 * Builds lookup tables once in the constructor: view-type numbers by name, camera directions by
 * mount type and region, and grid layouts by template name. The directions are computed or listed
 * in code, while the layouts come from the JSON files of a folder. Unusable files are skipped one
 * by one, and lookups of unknown keys give a null pointer or zeros rather than an error.
 */
#include "livegrid/layouts/qdefaultdewarpedmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kWall = 1, kCeiling = 2, kTable = 4;

int integerOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    return d == double(int(d)) ? int(d) : 0;
}

} // namespace

QDefaultDewarpedManager::QDefaultDewarpedManager(QObject* parent, const QString& folder) : QObject(parent)
{
    // Must be filled before loadTemplates runs, which translates the templates' view-type names
    // through this table.
    m_viewTypes = {{QStringLiteral("NONE"), 0},
                   {QStringLiteral("VCAM"), 1},
                   {QStringLiteral("QUAD_VCAM"), 2},
                   {QStringLiteral("FISHEYE"), 4},
                   {QStringLiteral("DUAL_PANORAMA"), 8},
                   {QStringLiteral("FULL_PANORAMA_WIDE"), 16},
                   {QStringLiteral("FULL_PANORAMA_NARROW"), 32}};
    buildRegions();
    loadTemplates(folder);
}

void QDefaultDewarpedManager::buildRegions()
{
    for (int i = 0; i < kRegionCount; ++i) {
        // Regions are 30 degrees apart and start at 60: index 0 gives 60 and index 10 gives 0. The
        // table mount mirrors the pan, so index 0 becomes 120 there, with the tilt negated.
        const float a = float(double((i + 2) % kRegionCount) * (360.0 / kRegionCount));
        m_regions[kCeiling][i] = QVector3D(a, 70, 7);
        m_regions[kTable][i] = QVector3D(float(180.0 - double(a)), -70, 7);
    }
    // Pairs of pan and tilt in region order.
    static const float wall[kRegionCount][2] = {{70, 35},   {70, 0},   {70, -35}, {70, -55}, {0, -70}, {-70, -55},
                                                {-70, -35}, {-70, 0},  {-70, 35}, {-70, 55}, {0, 70},  {70, 55}};
    for (int i = 0; i < kRegionCount; ++i)
        m_regions[kWall][i] = QVector3D(wall[i][0], wall[i][1], 7);
}

void QDefaultDewarpedManager::loadTemplates(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The complete suffix starts at the first dot, so "a.json" is read but "a.b.json" is not.
        if (!entry.isFile() || entry.completeSuffix() != QLatin1String("json"))
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (text.isEmpty()) {
            qDebug() << "Cannot read json string from file.";
            continue;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (doc.isNull()) {
            qDebug() << "fromJson error:" << error.errorString();
            continue;
        }
        const QJsonObject top = doc.object();
        // Also catches a document whose top level is an array, since object() is empty then.
        if (top.isEmpty()) {
            qDebug() << "json object() empty";
            continue;
        }
        auto layout = std::make_shared<DewarpedLayoutInfo>();
        layout->cols = integerOf(top, "Cols");
        layout->rows = integerOf(top, "Rows");
        const QJsonArray cells = top.value(QLatin1String("Cell")).toArray();
        for (const QJsonValue& v : cells) {
            DewarpedCellInfo cell;
            // An entry that is not an object still adds a cell with default values, so later cells
            // keep their position in the list.
            if (v.isObject()) {
                const QJsonObject o = v.toObject();
                cell.col = integerOf(o, "Col");
                cell.colSpan = integerOf(o, "ColSpan");
                cell.row = integerOf(o, "Row");
                cell.rowSpan = integerOf(o, "RowSpan");
                cell.viewType = viewTypeValue(o.value(QLatin1String("ViewType")).toString());
                cell.regionIndex = integerOf(o, "RegionIndex");
            }
            layout->cells.append(cell);
        }
        // The key is the Name inside the file, not the file name; a later file with the same Name
        // replaces the earlier layout.
        m_layouts.insert(top.value(QLatin1String("Name")).toString(), layout);
    }
}

// Hands out the stored layout itself, shared with other callers, or null for an unknown name.
std::shared_ptr<DewarpedLayoutInfo> QDefaultDewarpedManager::findLayout(const QString& name) const
{
    return m_layouts.value(name);
}

QVector3D QDefaultDewarpedManager::regionPtz(int mountType, int regionIndex) const
{
    const auto mount = m_regions.constFind(mountType);
    if (mount == m_regions.constEnd())
        return {};
    // An index outside 0 to 11, such as the -1 of an undewarped cell, falls back to the zero
    // vector.
    return mount->value(regionIndex, QVector3D());
}
