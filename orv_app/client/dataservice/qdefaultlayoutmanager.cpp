#include "dataservice/qdefaultlayoutmanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

int number(const QXmlStreamAttributes& attributes, const char* name)
{
    bool ok = false;
    const int v = attributes.value(QLatin1String(name)).toInt(&ok);
    return ok ? v : 0;
}

// The template's root attributes and cells; false for a file that is not
// well-formed XML.
bool readTemplate(QFile& file, QDefaultLayoutManager::DefaultLayoutInfo& info)
{
    QXmlStreamReader xml(&file);
    QList<LayoutCellRect> cells;
    int depth = 0;
    bool inStack = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes a = xml.attributes();
            if (depth == 1) {
                info.name = a.value(QLatin1String("Name")).toString();
                info.cols = number(a, "Cols");
                info.rows = number(a, "Rows");
                info.type = number(a, "type");
                info.image = a.value(QLatin1String("image")).toString();
            } else if (depth == 2) {
                inStack = xml.name() == QLatin1String("LayoutCellStack");
            } else if (depth == 3 && inStack && xml.name() == QLatin1String("Cell")) {
                cells.append({number(a, "Col"), number(a, "ColSpan"), number(a, "Row"), number(a, "RowSpan")});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inStack = false;
            --depth;
        }
    }
    if (xml.hasError())
        return false;
    info.cells = cells;
    return true;
}

} // namespace

QDefaultLayoutManager::QDefaultLayoutManager(QObject* parent, const QString& folder) : QObject(parent)
{
    load(folder);
}

void QDefaultLayoutManager::load(const QString& folder)
{
    m_layouts.clear();
    const QDir dir(folder);
    qDebug() << "Default layouts path:" << dir.absolutePath();
    for (const QFileInfo& entry : dir.entryInfoList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase)) {
        if (entry.isDir())
            continue; // (the dewarped views' folder)
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto info = std::make_shared<DefaultLayoutInfo>();
        if (!readTemplate(file, *info))
            continue;
        // The first file in name order wins a type.
        if (!m_layouts.contains(info->type))
            m_layouts.insert(info->type, info);
    }
}

const QDefaultLayoutManager::DefaultLayoutInfo* QDefaultLayoutManager::findLayout(int type) const
{
    const auto it = m_layouts.constFind(type);
    return it == m_layouts.constEnd() ? nullptr : it->get();
}

int QDefaultLayoutManager::cellCount(int type) const
{
    const DefaultLayoutInfo* info = findLayout(type);
    return info ? int(info->cells.size()) : 0;
}
