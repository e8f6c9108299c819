/*
 * Answers whether a camera model, looked up under its brand number, is listed in one of two
 * sections of an XML file. instance() builds the table on first use and load() fills it, handing
 * each section to readSection, which turns the hexadecimal brand and model texts into numbers with
 * hexValue. The queries then only look into the two hashes, so a brand that was not loaded simply
 * answers false.
 */
#include "serverobjects/camerawebpagetable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

CameraWebPageTable& CameraWebPageTable::instance()
{
    // The initialiser of a local static runs once, even with several threads calling.
    // applicationDirPath() needs the QCoreApplication, so the first call must come after it is
    // constructed. A failed load is not reported here; the lookups then work with what was read,
    // possibly nothing.
    static CameraWebPageTable* table = [] {
        auto* t = new CameraWebPageTable;
        t->load(QCoreApplication::applicationDirPath() + QStringLiteral("/CamWebPageException.xml"));
        return t;
    }();
    return *table;
}

int CameraWebPageTable::hexValue(const QString& text)
{
    bool ok = false;
    // Base 16 also accepts a leading 0x: "1F" and " 0x1f " both give 31, and "12" gives 18, not
    // 12.
    const uint value = text.trimmed().toUInt(&ok, 16);
    return ok ? int(value) : 0;
}

namespace {

// Reads the Brand elements of one section into `table`.
void readSection(QXmlStreamReader& xml, QHash<int, QSet<int>>& table)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Brand")) {
            // Skipping consumes the whole unknown element, so the loop stays on the level of the
            // Brand elements.
            xml.skipCurrentElement();
            continue;
        }
        const int brand = CameraWebPageTable::hexValue(xml.attributes().value(QLatin1String("ID")).toString());
        QSet<int> models;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Model"))
                models.insert(CameraWebPageTable::hexValue(xml.readElementText()));
            else
                xml.skipCurrentElement();
        }
        // insert() replaces, so if a brand number occurs twice in a section the later element wins
        // and the model sets are not merged.
        table.insert(brand, models);
    }
}

} // namespace

bool CameraWebPageTable::load(const QString& path)
{
    m_default.clear();
    m_forbidden.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != QLatin1String("CameraWebPageExceptionTable")) {
            // Raising an error on a foreign root element makes hasError() true below, so this case
            // returns false just like malformed XML.
            xml.raiseError(QStringLiteral("not a contact file"));
            break;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Default"))
                readSection(xml, m_default);
            else if (xml.name() == QLatin1String("Forbidden"))
                readSection(xml, m_forbidden);
            else
                xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        qDebug() << "CamWebPageException.xml:" << xml.errorString();
        return false;
    }
    return true;
}

bool CameraWebPageTable::isForbidden(int brand, int model) const
{
    auto it = m_forbidden.constFind(brand);
    return it != m_forbidden.constEnd() && it->contains(model);
}

bool CameraWebPageTable::isDefault(const QString& brandText, const QString& modelText) const
{
    auto it = m_default.constFind(hexValue(brandText));
    return it != m_default.constEnd() && it->contains(hexValue(modelText));
}
